// Polyglot books: keys, Debian's gnuchess book against what the polyglot tool
// dumps from it, handmade books for the move mapping and the weighted draw,
// damaged books, and the book front end (opening by name, the book command).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "book_ctg.h"
#include "book_poly.h"
#include "captured_output.h"
#include "format.h"
#include "move.h"
#include "move_generation.h"
#include "output.h"
#include "position.h"
#include "uci_options.h"

namespace {

namespace fs = std::filesystem;

const char* const DEBIAN_BOOK = "/usr/share/games/gnuchess/book.bin";

// Everything printed through the output module while it lives, read back as text.
struct book_record_t {
    uint64_t key;
    uint16_t move;
    uint16_t weight;
};

// A packed move from coordinate text ("e2e4", "a7a8n").
uint16_t pack(const std::string& text) {
    const int from_file = text[0] - 'a', from_rank = text[1] - '1';
    const int to_file = text[2] - 'a', to_rank = text[3] - '1';
    int promotion = 0;
    if (text.size() > 4) promotion = static_cast<int>(std::string("nbrq").find(text[4])) + 1;
    return static_cast<uint16_t>(to_file | to_rank << 3 | from_file << 6 | from_rank << 9 |
                                 promotion << 12);
}

std::string coord(const position_t* pos, move_t move) {
    char text[8];
    move_to_coord_str(pos, move, text);
    return text;
}

// The position after coordinate moves from a FEN (the start position by default).
void play(position_t* pos, const std::string& moves, const char* fen = START_FEN) {
    set_position(pos, fen);
    std::istringstream in(moves);
    for (std::string text; in >> text;) {
        const move_t move = coord_str_to_move(pos, text.c_str());
        ASSERT_NE(move, NO_MOVE) << text;
        undo_info_t undo;
        do_move(pos, move, &undo);
    }
}

hashkey_t key_after(const std::string& moves, const char* fen = START_FEN) {
    position_t pos;
    play(&pos, moves, fen);
    return book_key(&pos);
}

// Saves the option fields the book functions change; gives each test its own
// directory.
class BookPoly : public ::testing::Test {
protected:
    void SetUp() override {
        saved_options_ = options;
        dir_ = fs::temp_directory_path() /
               ("skelvorine_book_poly_" + std::to_string(getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override {
        options = saved_options_;
        init_poly_book("");
        fs::remove_all(dir_);
    }

    // Writes the records, sorted by key as the format wants unless told not to,
    // followed by `tail` (bytes that make no whole entry).
    std::string write_book(std::vector<book_record_t> records, const std::string& tail = "",
                           bool sort = true) {
        if (sort)
            std::stable_sort(
                records.begin(), records.end(),
                [](const book_record_t& a, const book_record_t& b) { return a.key < b.key; });
        std::string bytes;
        for (const book_record_t& r : records) {
            for (int i = 7; i >= 0; --i) bytes += static_cast<char>(r.key >> (8 * i));
            bytes += static_cast<char>(r.move >> 8);
            bytes += static_cast<char>(r.move);
            bytes += static_cast<char>(r.weight >> 8);
            bytes += static_cast<char>(r.weight);
            bytes += std::string(4, '\0');
        }
        return write_file("book.bin", bytes + tail);
    }
    std::string write_file(const std::string& name, const std::string& bytes) {
        const fs::path path = dir_ / name;
        std::ofstream out(path, std::ios::binary);
        out << bytes;
        return path.string();
    }

    fs::path dir_;

private:
    options_t saved_options_;
};

TEST_F(BookPoly, KeysOfThePublishedExamples) {
    // The examples of the published format; the en-passant file counts only
    // when a pawn can take (after f7f5 and after c2c4, not after e2e4).
    const struct {
        const char* moves;
        hashkey_t key;
    } cases[] = {
        {"", 0x463b96181691fc9cULL},
        {"e2e4", 0x823c9b50fd114196ULL},
        {"e2e4 d7d5", 0x0756b94461c50fb0ULL},
        {"e2e4 d7d5 e4e5", 0x662fafb965db29d4ULL},
        {"e2e4 d7d5 e4e5 f7f5", 0x22a48b5a8e47ff78ULL},
        {"e2e4 d7d5 e4e5 f7f5 e1e2", 0x652a607ca3f242c1ULL},
        {"e2e4 d7d5 e4e5 f7f5 e1e2 e8f7", 0x00fdd303c946bdd9ULL},
        {"a2a4 b7b5 h2h4 b5b4 c2c4", 0x3c8123ea7b067637ULL},
        {"a2a4 b7b5 h2h4 b5b4 c2c4 b4c3 a1a3", 0x5c3f9b829b279560ULL},
    };
    for (const auto& c : cases) EXPECT_EQ(key_after(c.moves), c.key) << c.moves;
    // Set from FEN text, the key is the same as after the moves.
    position_t pos;
    set_position(&pos, "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
    EXPECT_EQ(book_key(&pos), 0x823c9b50fd114196ULL);
}

// The legal move written so in SAN, check marks aside. (The SAN reader takes
// a leading b for a bishop, so the dump's b-pawn moves are matched this way.)
move_t legal_move_with_san(position_t* pos, std::string san) {
    auto plain = [](std::string text) {
        while (!text.empty() && (text.back() == '+' || text.back() == '#')) text.pop_back();
        return text;
    };
    san = plain(san);
    move_t moves[MAX_MOVES];
    generate_legal_moves(pos, moves);
    for (const move_t* m = moves; *m != NO_MOVE; ++m) {
        char text[16];
        move_to_san_str(pos, *m, text);
        if (plain(text) == san) return *m;
    }
    return NO_MOVE;
}

// The expected book moves: tests/data/gnuchess_book_polyglot.txt, what the
// polyglot tool's dump of Debian's book shows, as (position moves, SAN{pct%} lines).
std::vector<std::pair<std::string, std::vector<std::string>>> read_dump_expectations() {
    std::ifstream in(std::string(SKELVORINE_TEST_DATA) + "/gnuchess_book_polyglot.txt");
    std::vector<std::pair<std::string, std::vector<std::string>>> positions;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        if (line.rfind("position", 0) == 0) {
            positions.push_back({line.size() > 9 ? line.substr(9) : "", {}});
        } else if (!positions.empty()) {
            positions.back().second.push_back(line);
        }
    }
    return positions;
}

TEST_F(BookPoly, DebianBookAgreesWithThePolyglotDump) {
    if (!fs::exists(DEBIAN_BOOK))
        GTEST_SKIP() << DEBIAN_BOOK << " is not installed (gnuchess-book)";
    ASSERT_TRUE(init_poly_book(DEBIAN_BOOK));
    EXPECT_EQ(poly_book_entries(), static_cast<int64_t>(fs::file_size(DEBIAN_BOOK) / 16));
    const auto expectations = read_dump_expectations();
    ASSERT_EQ(expectations.size(), 7u);
    bool saw_castling[4] = {false, false, false, false};  // white O-O, O-O-O, black O-O, O-O-O

    for (const auto& [moves, dump] : expectations) {
        SCOPED_TRACE("position after '" + moves + "'");
        position_t pos;
        play(&pos, moves);
        // Each dump line is the move in SAN with its share of the weights, rounded.
        std::vector<std::pair<std::string, int>> expected;
        for (const std::string& line : dump) {
            const size_t brace = line.find('{');
            const std::string san = line.substr(0, brace);
            const move_t move = legal_move_with_san(&pos, san);
            ASSERT_NE(move, NO_MOVE) << san;
            expected.push_back({coord(&pos, move), std::stoi(line.substr(brace + 1))});
            if (is_move_castle(move))
                saw_castling[2 * pos.side_to_move + (is_move_castle_long(move) ? 1 : 0)] = true;
        }

        int64_t index = find_book_key(book_key(&pos));
        ASSERT_GE(index, 0);
        std::vector<std::pair<std::string, int>> weights;
        int total = 0;
        poly_book_entry_t entry;
        for (; read_book_entry(index, &entry) && entry.key == book_key(&pos); ++index) {
            const move_t move = book_move_to_move(&pos, entry.move);
            ASSERT_NE(move, NO_MOVE);
            weights.push_back({coord(&pos, move), entry.weight});
            total += entry.weight;
        }
        ASSERT_GT(total, 0);
        std::vector<std::pair<std::string, int>> shares;
        for (const auto& [move, weight] : weights)
            shares.push_back({move, static_cast<int>(std::lround(100.0 * weight / total))});
        EXPECT_EQ(shares, expected);

        // The probe lists the same moves with their weights and plays one of them.
        CapturedOutput out;
        const move_t chosen = get_poly_book_move(&pos);
        std::string listing;
        for (const auto& [move, weight] : weights)
            listing += "info string book move " + move + " weight " + std::to_string(weight) + "\n";
        EXPECT_EQ(out.text(), listing);
        bool listed = false;
        for (const auto& [move, weight] : weights) listed = listed || move == coord(&pos, chosen);
        EXPECT_TRUE(listed) << coord(&pos, chosen);
    }
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(saw_castling[i]) << "castling case " << i;

    // A position that is not in the book.
    position_t pos;
    play(&pos, "a2a3 h7h6 h2h3 a7a6");
    EXPECT_EQ(find_book_key(book_key(&pos)), -1);
    CapturedOutput out;
    EXPECT_EQ(get_poly_book_move(&pos), NO_MOVE);
    EXPECT_EQ(out.text(), "");
}

TEST_F(BookPoly, PackedMovesMapToLegalMoves) {
    const struct {
        const char* fen;
        bool chess960;
        const char* packed;
        const char* expected;  // as the engine prints it with UCI_Chess960 as given; "" for none
        bool castle;
    } cases[] = {
        // Promotions: the packed piece plus one is the engine's type.
        {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", false, "a7a8n", "a7a8n", false},
        {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", false, "a7a8b", "a7a8b", false},
        {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", false, "a7a8r", "a7a8r", false},
        {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", false, "a7a8q", "a7a8q", false},
        {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", false, "a7a8", "", false},
        {"4k3/8/8/8/8/8/P7/4K3 w - - 0 1", false, "a2a3q", "", false},
        // Castling is stored as the king taking its own rook.
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", false, "e1h1", "e1g1", true},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", false, "e1a1", "e1c1", true},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", false, "e8h8", "e8g8", true},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", false, "e8a8", "e8c8", true},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", false, "e1g1", "", false},
        {"r3k2r/8/8/8/8/8/8/R3K2R w Qkq - 0 1", false, "e1h1", "", false},
        // Chess960: the rooks' home files decide; the engine prints king takes rook.
        {"1r4kr/8/8/8/8/8/8/1R4KR w KQkq - 0 1", true, "g1h1", "g1h1", true},
        {"1r4kr/8/8/8/8/8/8/1R4KR w KQkq - 0 1", true, "g1b1", "g1b1", true},
        {"1r4kr/8/8/8/8/8/8/1R4KR b KQkq - 0 1", true, "g8b8", "g8b8", true},
        {"rk5r/8/8/8/8/8/8/RK5R w KQkq - 0 1", true, "b1a1", "b1a1", true},
        {"rk5r/8/8/8/8/8/8/RK5R w KQkq - 0 1", true, "b1h1", "b1h1", true},
        {"rk5r/8/8/8/8/8/8/RK5R w KQkq - 0 1", true, "b1c1", "b1c1", false},
        // Double Fischer random: each side's castles by its own rooks' files.
        {"2r1k1r1/pppppppp/8/8/8/8/PPPPPPPP/1RK4R w BHcg - 0 1", true, "c1h1", "c1h1", true},
        {"2r1k1r1/pppppppp/8/8/8/8/PPPPPPPP/1RK4R w BHcg - 0 1", true, "c1b1", "c1b1", true},
        {"2r1k1r1/pppppppp/8/8/8/8/PPPPPPPP/1RK4R b BHcg - 0 1", true, "e8g8", "e8g8", true},
        {"2r1k1r1/pppppppp/8/8/8/8/PPPPPPPP/1RK4R b BHcg - 0 1", true, "e8c8", "e8c8", true},
        {"2r1k1r1/pppppppp/8/8/8/8/PPPPPPPP/1RK4R b BHcg - 0 1", true, "e8h8", "", false},
        {"1rk3r1/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1", true, "e1a1", "e1a1", true},
        {"1rk3r1/pppppppp/8/8/8/8/PPPPPPPP/R3K2R b KQkq - 0 1", true, "c8g8", "c8g8", true},
        {"1rk3r1/pppppppp/8/8/8/8/PPPPPPPP/R3K2R b KQkq - 0 1", true, "c8b8", "c8b8", true},
        // Not legal here.
        {START_FEN, false, "e2e5", "", false},
        {START_FEN, false, "e7e5", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.fen) + " " + c.packed);
        options.chess960 = c.chess960;
        position_t pos;
        set_position(&pos, c.fen);
        const move_t move = book_move_to_move(&pos, pack(c.packed));
        if (*c.expected == '\0') {
            EXPECT_EQ(move, NO_MOVE) << coord(&pos, move);
            continue;
        }
        ASSERT_NE(move, NO_MOVE);
        EXPECT_EQ(coord(&pos, move), c.expected);
        EXPECT_EQ(is_move_castle(move), c.castle);
    }
}

TEST_F(BookPoly, DoubleFischerRandomCastlesComeFromTheBook) {
    // A book of double Fischer random positions, castling stored as the king
    // taking its own rook: each side's book castle is played from its own
    // homes (the start arrangement castles once a knight is out of the way).
    const char* const dfrc_start = "bqrbknrn/pppppppp/8/8/8/8/PPPPPPPP/NRKNBBQR w BHcg - 0 1";
    const char* const open_wings = "2r1k1r1/pppppppp/8/8/8/8/PPPPPPPP/1RK4R w BHcg - 0 1";
    const struct {
        const char* fen;
        const char* moves;  // played from the FEN before the book is asked
        const char* packed;
        square_t king_to;
    } cases[] = {
        {open_wings, "", "c1b1", C1},
        {open_wings, "c1h1", "e8c8", C8},
        {dfrc_start, "d1e3 f8e6", "c1b1", C1},
        {dfrc_start, "d1e3 f8e6 c1b1", "e8g8", G8},
    };
    options.chess960 = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.fen) + " moves " + c.moves + " book " + c.packed);
        position_t pos;
        play(&pos, c.moves, c.fen);
        ASSERT_TRUE(init_poly_book(write_book({{book_key(&pos), pack(c.packed), 1}}).c_str()));
        CapturedOutput out;
        const move_t move = get_poly_book_move(&pos);
        ASSERT_TRUE(is_move_castle(move)) << coord(&pos, move);
        EXPECT_EQ(get_move_to(move), c.king_to);
        EXPECT_EQ(coord(&pos, move), c.packed);
    }
}

TEST_F(BookPoly, DrawsInProportionToTheWeights) {
    const hashkey_t start = key_after("");
    const struct {
        const char* name;
        std::vector<std::pair<const char*, uint16_t>> moves;
    } cases[] = {
        {"small weights", {{"e2e4", 1}, {"d2d4", 2}, {"g1f3", 0}, {"c2c4", 5}}},
        {"weight 0 first", {{"g1f3", 0}, {"e2e4", 3}, {"d2d4", 1}}},
        // Totals that a 16-bit sum would wrap (to 65534, and to exactly 0).
        {"wrapping total", {{"e2e4", 65535}, {"d2d4", 65535}}},
        {"total of 65536", {{"e2e4", 32768}, {"d2d4", 16384}, {"c2c4", 16384}}},
        // A stored move that is not legal takes no share.
        {"illegal move", {{"e2e5", 1000}, {"e2e4", 1}, {"d2d4", 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<book_record_t> records;
        double total = 0;
        for (const auto& [move, weight] : c.moves) {
            records.push_back({start, pack(move), weight});
            if (std::string(move) != "e2e5") total += weight;
        }
        ASSERT_TRUE(init_poly_book(write_book(records).c_str()));
        srandom(20240611);
        position_t pos;
        set_position(&pos, START_FEN);
        constexpr int DRAWS = 20000;
        std::map<std::string, int> chosen;
        {
            CapturedOutput out;
            for (int i = 0; i < DRAWS; ++i) chosen[coord(&pos, get_poly_book_move(&pos))]++;
        }
        for (const auto& [move, weight] : c.moves) {
            const std::string text = move;
            if (text == "e2e5" || weight == 0) {
                EXPECT_EQ(chosen.count(text), 0u) << text;
                continue;
            }
            // Within five standard deviations of the expected count.
            const double p = weight / total;
            const double sigma = std::sqrt(DRAWS * p * (1 - p));
            EXPECT_NEAR(chosen[text], DRAWS * p, 5 * sigma + 1) << text;
        }
        EXPECT_EQ(chosen.count("(none)"), 0u);
    }
}

// A `go searchmoves` list: the draw is among the listed book moves only, and
// a book without any of them gives no move.
TEST_F(BookPoly, MoveFilterLimitsTheDrawToTheListedMoves) {
    const hashkey_t start = key_after("");
    ASSERT_TRUE(init_poly_book(
        write_book(
            {{start, pack("e2e4"), 60000}, {start, pack("d2d4"), 1}, {start, pack("c2c4"), 1}})
            .c_str()));
    position_t pos;
    set_position(&pos, START_FEN);
    const auto listed = [&](const std::vector<std::string>& texts) {
        std::vector<move_t> moves;
        for (const std::string& text : texts)
            moves.push_back(coord_str_to_move(&pos, text.c_str()));
        moves.push_back(NO_MOVE);
        return moves;
    };
    const struct {
        std::vector<std::string> filter;
        std::vector<std::string> allowed;  // empty: no book move
    } cases[] = {
        {{"d2d4", "g1f3"}, {"d2d4"}},
        {{"c2c4", "d2d4"}, {"c2c4", "d2d4"}},
        {{"g1f3", "b1c3"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter[0] + " " + c.filter[1]);
        const std::vector<move_t> filter = listed(c.filter);
        set_book_move_filter(filter.data());
        std::map<std::string, int> chosen;
        {
            CapturedOutput out;
            for (int i = 0; i < 200; ++i) chosen[coord(&pos, get_poly_book_move(&pos))]++;
        }
        set_book_move_filter(nullptr);
        if (c.allowed.empty()) {
            EXPECT_EQ(chosen["(none)"], 200);
            continue;
        }
        int total = 0;
        for (const std::string& move : c.allowed) total += chosen[move];
        EXPECT_EQ(total, 200);
    }
    // Lifted, the heavy move is back.
    CapturedOutput out;
    int e4 = 0;
    for (int i = 0; i < 50; ++i) e4 += coord(&pos, get_poly_book_move(&pos)) == "e2e4";
    EXPECT_GT(e4, 40);
}

TEST_F(BookPoly, ListsEveryStoredMoveAndFindsTheEndsOfTheFile) {
    // The start position has the lowest key of this book and the position
    // after 1.e4 the highest; a partial entry at the end is ignored.
    const hashkey_t start = key_after("");
    const hashkey_t after_e4 = key_after("e2e4");
    std::vector<book_record_t> records = {
        {start, pack("e2e4"), 7},    {start, pack("e2e5"), 3},    {start, pack("g1f3"), 0},
        {after_e4, pack("c7c5"), 2}, {after_e4, pack("e7e5"), 0},
    };
    for (hashkey_t k = 1; k <= 20; ++k) {
        records.push_back({start + k * ((after_e4 - start) / 21), pack("a2a3"), 1});
    }
    ASSERT_LT(start, after_e4);
    ASSERT_TRUE(init_poly_book(write_book(records, std::string(15, '\x7f')).c_str()));
    EXPECT_EQ(poly_book_entries(), 25);
    EXPECT_EQ(find_book_key(start), 0);
    EXPECT_EQ(find_book_key(after_e4), 23);
    EXPECT_EQ(find_book_key(start + 1), -1);
    EXPECT_EQ(find_book_key(after_e4 + 1), -1);
    EXPECT_EQ(find_book_key(0), -1);

    position_t pos;
    set_position(&pos, START_FEN);
    srandom(1);
    {
        CapturedOutput out;
        EXPECT_EQ(coord(&pos, get_poly_book_move(&pos)), "e2e4");
        EXPECT_EQ(out.text(),
                  "info string book move e2e4 weight 7\n"
                  "info string book move (none) weight 3\n"
                  "info string book move g1f3 weight 0\n");
    }
    play(&pos, "e2e4");
    {
        CapturedOutput out;
        EXPECT_EQ(coord(&pos, get_poly_book_move(&pos)), "c7c5");
        EXPECT_EQ(out.text(),
                  "info string book move c7c5 weight 2\n"
                  "info string book move e7e5 weight 0\n");
    }
    // Every stored weight 0: the moves are listed, none is played.
    ASSERT_TRUE(
        init_poly_book(write_book({{start, pack("e2e4"), 0}, {start, pack("d2d4"), 0}}).c_str()));
    set_position(&pos, START_FEN);
    CapturedOutput out;
    EXPECT_EQ(get_poly_book_move(&pos), NO_MOVE);
    EXPECT_EQ(out.text(),
              "info string book move e2e4 weight 0\n"
              "info string book move d2d4 weight 0\n");
}

TEST_F(BookPoly, DamagedBooksGiveNoMove) {
    // Sixteen positions to probe: the start, and after each of a few moves.
    std::vector<position_t> positions(8);
    const char* lines[] = {"",          "e2e4", "d2d4",           "e2e4 e7e5",
                           "g1f3 d7d5", "c2c4", "e2e4 c7c5 g1f3", "a2a4"};
    for (int i = 0; i < 8; ++i) play(&positions[static_cast<size_t>(i)], lines[i]);

    // Missing file.
    EXPECT_FALSE(init_poly_book((dir_ / "missing.bin").c_str()));
    EXPECT_EQ(poly_book_entries(), 0);
    // A directory opens on Linux but is no book.
    EXPECT_FALSE(init_poly_book(dir_.c_str()));
    EXPECT_EQ(poly_book_entries(), 0);
    for (position_t& pos : positions) EXPECT_EQ(get_poly_book_move(&pos), NO_MOVE);

    // Shorter than one entry, empty, and cut inside an entry.
    const hashkey_t start = key_after("");
    for (const std::string& bytes :
         {std::string("\x46\x3b\x96\x18\x16\x91", 6), std::string(), std::string(15, '\0')}) {
        ASSERT_TRUE(init_poly_book(write_file("short.bin", bytes).c_str()));
        EXPECT_EQ(poly_book_entries(), 0);
        for (position_t& pos : positions) EXPECT_EQ(get_poly_book_move(&pos), NO_MOVE);
    }
    ASSERT_TRUE(init_poly_book(write_book({{start, pack("e2e4"), 1}},
                                          std::string("\x46\x3b\x96\x18\x16\x91\xfc\x9c\x03", 9))
                                   .c_str()));
    EXPECT_EQ(poly_book_entries(), 1);

    // Random bytes: whatever the search lands on, every move that comes out
    // is legal and nothing reads outside the file.
    std::string noise(16 * 4096 + 5, '\0');
    uint64_t state = 12345;
    for (char& c : noise) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        c = static_cast<char>(state >> 56);
    }
    // One entry of the noise carries the start position's key, so that a
    // search which happens to land on it decodes whatever move follows.
    for (int i = 0; i < 8; ++i)
        noise[static_cast<size_t>(16 * 2048 + i)] = static_cast<char>(start >> (56 - 8 * i));
    ASSERT_TRUE(init_poly_book(write_file("noise.bin", noise).c_str()));
    EXPECT_EQ(poly_book_entries(), 4096);
    CapturedOutput out;
    for (position_t& pos : positions) {
        const move_t move = get_poly_book_move(&pos);
        if (move != NO_MOVE) {
            EXPECT_TRUE(is_move_legal(&pos, move));
        }
    }
    // Unsorted entries: the lower-bound search still ends.
    std::vector<book_record_t> unsorted;
    for (hashkey_t k = 0; k < 100; ++k)
        unsorted.push_back({(k * 0x9e3779b97f4a7c15ULL), pack("e2e4"), 1});
    unsorted.push_back({start, pack("e2e4"), 1});
    ASSERT_TRUE(init_poly_book(write_book(unsorted, "", false).c_str()));
    for (position_t& pos : positions) {
        const move_t move = get_poly_book_move(&pos);
        if (move != NO_MOVE) {
            EXPECT_TRUE(is_move_legal(&pos, move));
        }
    }
}

TEST_F(BookPoly, LoadBookChoosesTheReaderByName) {
    const std::string poly = write_book({{key_after(""), pack("d2d4"), 3}});
    // Neither a pipe nor a directory is a book; the pipe, with no writer,
    // would block a reader for good.
    const std::string pipe = (dir_ / "pipe.bin").string();
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const std::string folder = (dir_ / "folder.bin").string();
    fs::create_directory(folder);
    // A CTG book whose three names are pipes.
    const std::string pipe_ctg = (dir_ / "pipe.ctg").string();
    for (const char* suffix : {".ctg", ".cto", ".ctb"})
        ASSERT_EQ(mkfifo((dir_ / (std::string("pipe") + suffix)).c_str(), 0600), 0);
    const struct {
        std::string name;
        bool loaded;
        move_t (*reader)(position_t*);
        std::string printed;
    } cases[] = {
        {poly, true, get_poly_book_move, ""},
        {(dir_ / "missing.bin").string(), false, get_poly_book_move,
         "info string Couldn't load book " + (dir_ / "missing.bin").string() +
             ": No such file or directory\n"},
        {pipe, false, get_poly_book_move,
         "info string Couldn't load book " + pipe + ": not a regular file\n"},
        {folder, false, get_poly_book_move,
         "info string Couldn't load book " + folder + ": not a regular file\n"},
        {"/dev/zero", false, get_poly_book_move,
         "info string Couldn't load book /dev/zero: not a regular file\n"},
        // Only a lower-case ending makes a CTG book.
        {(dir_ / "missing.ctg").string(), false, ctg_get_book_move,
         "info string Couldn't load book " + (dir_ / "missing.ctg").string() + "\n"},
        {(dir_ / "missing.CTG").string(), false, get_poly_book_move,
         "info string Couldn't load book " + (dir_ / "missing.CTG").string() +
             ": No such file or directory\n"},
        {"ctg", false, ctg_get_book_move, "info string Couldn't load book ctg\n"},
        {pipe_ctg, false, ctg_get_book_move, "info string Couldn't load book " + pipe_ctg + "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        set_out_of_book(true);
        CapturedOutput out;
        EXPECT_EQ(load_book(c.name.c_str()), c.loaded);
        EXPECT_EQ(book_is_loaded(), c.loaded);
        EXPECT_EQ(book_reader(), c.reader);
        EXPECT_FALSE(is_out_of_book());
        EXPECT_EQ(out.text(), c.printed);
    }
}

TEST_F(BookPoly, BookCommand) {
    position_t pos;
    set_position(&pos, START_FEN);
    {
        unload_book();
        CapturedOutput out;
        book_command(&pos);
        EXPECT_EQ(out.text(), "opening book not loaded\n");
    }
    {
        CapturedOutput out;
        load_book((dir_ / "missing.bin").c_str());
        book_command(&pos);
        EXPECT_EQ(out.text(), "info string Couldn't load book " + (dir_ / "missing.bin").string() +
                                  ": No such file or directory\nopening book not loaded\n");
    }
    const hashkey_t start = key_after("");
    ASSERT_TRUE(
        load_book(write_book({{start, pack("d2d4"), 3}, {start, pack("e2e4"), 0}}).c_str()));
    {
        CapturedOutput out;
        book_command(&pos);
        EXPECT_EQ(out.text(),
                  "info string book move d2d4 weight 3\n"
                  "info string book move e2e4 weight 0\n"
                  "book move d2d4\n");
    }
    // Out of book: nothing after the list of stored moves, here none.
    play(&pos, "e2e4");
    CapturedOutput out;
    book_command(&pos);
    EXPECT_EQ(out.text(), "");
}

}  // namespace
