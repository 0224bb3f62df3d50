// CTG books, written by the test writer: signatures (flip, mirror, trailers,
// padding), every move code, lookups with the weights from the statistics and
// the draw, and damaged books.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "book_ctg.h"
#include "book_poly.h"
#include "captured_output.h"
#include "ctg_writer.h"
#include "format.h"
#include "move.h"
#include "move_generation.h"
#include "output.h"
#include "position.h"
#include "uci_options.h"

namespace {

namespace fs = std::filesystem;

// Everything printed through the output module while it lives, read back as text.
// Coordinate text of a move of standard chess, whose castling homes are those
// of the start position (the books hold no other chess).
std::string coord(move_t move) {
    static position_t start;
    if (start.board == nullptr) set_position(&start, START_FEN);
    char text[8];
    move_to_coord_str(&start, move, text);
    return text;
}

// Cuts the result to the length that ctg_signature reports, so comparing two of these vectors
// compares their lengths as well as their bytes.
std::vector<uint8_t> engine_signature(const char* fen) {
    position_t pos;
    set_position(&pos, fen);
    uint8_t bytes[CTG_SIGNATURE_BYTES];
    const int length = ctg_signature(&pos, bytes);
    return std::vector<uint8_t>(bytes, bytes + length);
}

// The FEN text after a coordinate move.
std::string fen_after(const std::string& fen, const char* move_text) {
    position_t pos;
    set_position(&pos, fen.c_str());
    const move_t move = coord_str_to_move(&pos, move_text);
    EXPECT_NE(move, NO_MOVE) << fen << " " << move_text;
    // do_move needs somewhere to store its undo data; it is dropped because the position is a
    // local copy that is never taken back.
    undo_info_t undo;
    do_move(&pos, move, &undo);
    char text[256];
    position_to_fen_str(&pos, text);
    return text;
}

// An entry for the position after the move, with its statistics.
ctg_test_position_t child(const std::string& fen, const char* move, uint32_t a, uint32_t b,
                          uint32_t c, uint8_t recommendation = 0) {
    // The codes are not filled in here, so the entry holds statistics but no moves: it can be
    // weighed as the target of a move, but offers none itself.
    ctg_test_position_t p;
    p.fen = fen_after(fen, move);
    p.count_a = a;
    p.count_b = b;
    p.count_c = c;
    p.recommendation = recommendation;
    return p;
}

// The open book and the global options outlive a single test, so the fixture saves the options
// first, and afterwards closes the book, restores the options and deletes the files, in that
// order.
class BookCtg : public ::testing::Test {
protected:
    void SetUp() override {
        saved_options_ = options;
        // Process id and test name together keep test processes that run side by side out of each
        // other's files.
        dir_ = fs::temp_directory_path() /
               ("skelvorine_book_ctg_" + std::to_string(getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override {
        {
            CapturedOutput out;  // closes the book; its failure message is not wanted here
            init_ctg_book("");
        }
        // Restored only after the book is closed, so that nothing the closing call writes to the
        // options is left for the next test.
        options = saved_options_;
        fs::remove_all(dir_);
    }
    // Tests that open several books in a row reuse the default name; a case that depends on a file
    // being absent has to pass a name of its own.
    std::string save(const ctg_test_files_t& files, const char* name = "book") {
        return ctg_test_save(dir_ / name, files);
    }
    // Opens the files as the book, quietly; true when it loaded.
    bool open(const ctg_test_files_t& files) {
        // This capture ends on return, so a later probe sees only what the lookup itself prints.
        CapturedOutput out;
        return init_ctg_book(save(files).c_str());
    }
    // The book move of the position, with what the reader printed.
    move_t probe(const char* fen, std::string* printed = nullptr) {
        position_t pos;
        set_position(&pos, fen);
        CapturedOutput out;
        const move_t move = ctg_get_book_move(&pos);
        if (printed) *printed = out.text();
        // Each move found is checked for legality here, so tests that ignore the result, such as
        // the one with random files, still fail on an illegal move.
        if (move != NO_MOVE) {
            EXPECT_TRUE(is_move_legal(&pos, move)) << coord(move);
        }
        return move;
    }

    fs::path dir_;

private:
    options_t saved_options_;
};

// Compares the engine's encoder with the separate one in the test writer, then checks the header
// byte: the low five bits hold the length in bytes, 0x40 marks a castling trailer and 0x20 an en
// passant one. For the start position 164 + 4 bits make 21 bytes, and the header makes 22.
TEST_F(BookCtg, SignaturesMatchTheWriter) {
    const struct {
        const char* fen;
        int length;     // 0: not checked
        uint8_t flags;  // header bits above the length
    } cases[] = {
        // Start: castling nibble 15 in a 4-bit trailer after 164 board bits.
        {START_FEN, 22, 0x40},
        // Black to move: the board is read upside down with the colours exchanged.
        {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1", 0, 0x40},
        // Only the other side may castle, or one wing each.
        {"r3k2r/8/8/8/8/8/8/3K4 w kq - 0 1", 0, 0x40},
        {"r3k3/8/8/8/8/8/8/4K2R b Kq - 0 1", 0, 0x40},
        // Kings on the d-file without castling rights: read mirrored; on the e-file: not.
        {"3k4/8/8/8/8/8/2P5/3K4 w - - 0 1", 0, 0},
        {"4k3/8/8/8/8/8/2P5/4K3 w - - 0 1", 0, 0},
        {"3k4/2p5/8/8/8/8/8/4K3 b - - 0 1", 0, 0},
        // En passant: the file in a 3-bit trailer, alone or before the castling bits.
        {"4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 1", 0, 0x20},
        {"rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 3", 0, 0x60},
        {"rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3", 0, 0x60},
        {"3k4/8/8/8/3pP3/8/8/3K4 b - e3 0 1", 0, 0x20},
        {"4k3/8/8/3Pp3/8/8/8/2K5 w - e6 0 1", 0, 0x20},
        // Board bits ending a byte, no trailer: one zero byte more.
        {"4k3/8/8/8/8/8/PPP5/4K3 w - - 0 1", 12, 0},
        // A crowded board.
        {"r1bqk2r/pppp1ppp/2n2n2/1Bb1p3/4P3/2NP1N2/PPP2PPP/R1BQK2R b KQkq - 0 5", 0, 0x40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fen);
        const std::vector<uint8_t> expected = ctg_test_signature(c.fen);
        const std::vector<uint8_t> signature = engine_signature(c.fen);
        EXPECT_EQ(signature, expected);
        ASSERT_FALSE(signature.empty());
        EXPECT_EQ(signature[0] & 0x1f, static_cast<int>(signature.size()));
        EXPECT_EQ(signature[0] & 0xe0, c.flags);
        // Most rows leave the length at 0; it is then checked only against the writer's signature
        // and the header.
        if (c.length) {
            EXPECT_EQ(static_cast<int>(signature.size()), c.length);
        }
        EXPECT_EQ(ctg_signature_hash(signature.data(), static_cast<int>(signature.size())),
                  ctg_test_hash(expected));
    }
    EXPECT_EQ(engine_signature(START_FEN)[0], 22 + 0x40);
    // Here the 12 bytes are the header, ten full bytes of board and the added zero byte.
    EXPECT_EQ(engine_signature("4k3/8/8/8/8/8/PPP5/4K3 w - - 0 1").back(), 0);

    // Positions that differ only by the colour flip, or by the mirror, share
    // their signature.
    const std::pair<const char*, const char*> same[] = {
        {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1",
         "rnbqkbnr/pppp1ppp/8/4p3/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"},
        {"3k4/8/8/8/8/8/2P5/3K4 w - - 0 1", "4k3/8/8/8/8/8/5P2/4K3 w - - 0 1"},
        {"3k4/8/8/8/3pP3/8/8/3K4 b - e3 0 1", "4k3/8/8/8/3Pp3/8/8/4K3 b - d3 0 1"},
        {"4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 1", "4k3/8/8/3Pp3/8/8/8/4K3 w - e6 0 1"},
    };
    // Both sides come from the engine, so this shows only that the two readings agree; the loop
    // above is what ties the bytes themselves to the writer.
    for (const auto& [a, b] : same)
        EXPECT_EQ(engine_signature(a), engine_signature(b)) << a << " / " << b;
}

// The move codes, piece by piece and in the published order (code: file
// shift, rank shift); code 249 is the second queen's missing (6, 0).
const char* const MOVE_CODES[] = {
    "P1 236:0,1 219:0,2 139:1,1 12:7,1",
    "P2 4:0,1 98:0,2 150:1,1 209:7,1",
    "P3 85:0,1 155:0,2 124:1,1 39:7,1",
    "P4 207:0,1 230:0,2 235:1,1 6:7,1",
    "P5 187:0,1 95:0,2 0:1,1 222:7,1",
    "P6 203:0,1 177:0,2 45:1,1 130:7,1",
    "P7 24:0,1 200:0,2 92:1,1 199:7,1",
    "P8 163:0,1 74:0,2 20:1,1 36:7,1",
    "N1 52:1,2 138:1,6 54:2,1 233:2,7 247:6,1 15:6,7 133:7,2 218:7,6",
    "N2 76:1,2 42:1,6 210:2,1 224:2,7 211:6,1 1:6,7 243:7,2 48:7,6",
    "B1 46:1,1 38:1,7 193:2,2 178:2,6 13:3,3 60:3,5 106:4,4 102:5,3 21:5,5 195:6,2 58:6,6 "
    "27:7,1 18:7,7",
    "B2 245:1,1 114:1,7 194:2,2 121:2,6 185:3,3 204:3,5 159:4,4 202:5,3 50:5,5 34:6,2 9:6,6 "
    "84:7,1 29:7,7",
    "R1 129:0,1 232:0,2 122:0,3 153:0,4 135:0,5 80:0,6 225:0,7 127:1,0 205:2,0 152:3,0 239:4,0 "
    "110:5,0 82:6,0 134:7,0",
    "R2 125:0,1 244:0,2 227:0,3 197:0,4 165:0,5 123:0,6 105:0,7 196:1,0 169:2,0 14:3,0 173:4,0 "
    "181:5,0 216:6,0 33:7,0",
    "Q1 5:0,1 157:0,2 148:0,3 55:0,4 183:0,5 154:0,6 253:0,7 47:1,0 241:1,1 66:1,7 116:2,0 "
    "162:2,2 128:2,6 49:3,0 69:3,3 75:3,5 229:4,0 231:4,4 57:5,0 126:5,3 40:5,5 41:6,0 217:6,2 "
    "97:6,6 143:7,0 215:7,1 237:7,7",
    "Q2 77:0,1 189:0,2 160:0,3 176:0,4 198:0,5 26:0,6 249:6,0 201:0,7 248:1,0 146:1,1 99:1,7 "
    "3:2,0 251:2,2 171:2,6 250:3,0 174:3,3 59:3,5 8:4,0 56:4,4 188:5,0 254:5,3 65:5,5 142:6,2 "
    "35:6,6 240:7,0 238:7,1 111:7,7",
    "K1 19:0,1 10:0,7 190:1,0 103:1,1 68:1,7 151:7,0 223:7,1 140:7,7",
};

// One item of the table: "98:0,2" on line P2 becomes code 98, piece P, index 2, no file shift and
// two ranks. The index counts pieces of that kind from 1 in scan order. Shifts run from 0 to 7 and
// wrap, so 7 stands for one step back.
struct move_code_t {
    int code;
    char piece;
    int index;
    int file_shift;
    int rank_shift;
};

std::vector<move_code_t> read_move_codes() {
    std::vector<move_code_t> codes;
    // Items are split at white space, so a table string continued on the next source line must end
    // in a space, or two items would run together.
    for (const char* line : MOVE_CODES) {
        std::istringstream in(line);
        std::string head;
        in >> head;
        for (std::string item; in >> item;) {
            move_code_t c;
            // The first word of the line, such as "N2", applies to each item after it.
            c.piece = head[0];
            c.index = head[1] - '0';
            sscanf(item.c_str(), "%d:%d,%d", &c.code, &c.file_shift, &c.rank_shift);
            codes.push_back(c);
        }
    }
    return codes;
}

// A position, White to move and its king on the e- to h-files, in which the
// code's piece moves from `from` to `to` (files and ranks 0-7); the other
// pieces of its kind stand before it in the file-by-file scan.
struct code_layout_t {
    char board[8][8];  // [file][rank], ' ' for empty
    int from_file, from_rank, to_file, to_rank;
};

// Writes the board as FEN, rank 8 first. A flip turns the ranks over, swaps the colours and gives
// Black the move, so the code's piece still belongs to the side to move; a mirror reverses the
// files. No castling rights are written, which lets the king's file decide whether the engine
// reads the board mirrored.
std::string layout_fen(const char board[8][8], bool flip, bool mirror) {
    std::string fen;
    for (int row = 7; row >= 0; --row) {
        int empty = 0;
        for (int f = 0; f < 8; ++f) {
            char c = board[mirror ? 7 - f : f][flip ? 7 - row : row];
            // Empty squares must leave the loop before the colour swap below, which would turn a
            // space into a zero character.
            if (c == ' ') {
                ++empty;
                continue;
            }
            // A run of empty squares is written as one digit, before the next piece or at the end
            // of the rank.
            if (empty) fen += static_cast<char>('0' + empty);
            empty = 0;
            // Bit 0x20 is the difference between upper and lower case in ASCII, so this turns 'P'
            // into 'p' and back.
            if (flip) c = static_cast<char>(c ^ 0x20);
            fen += c;
        }
        if (empty) fen += static_cast<char>('0' + empty);
        if (row) fen += '/';
    }
    return fen + (flip ? " b - - 0 1" : " w - - 0 1");
}

// Tells whether a shift, after wrapping round the board, is still a real move of the piece. Takes
// the signed distances, not the 0 to 7 shifts of the table.
bool geometry_fits(char piece, int from_file, int from_rank, int dx, int dy) {
    const int ax = std::abs(dx), ay = std::abs(dy);
    switch (piece) {
        case 'P':
            // No promotions: the rank after the move is at most the seventh.
            if (dx == 0 && dy == 2) return from_rank == 1;
            // Ranks count from 0, so a start on 1 to 5 ends on 6 at the latest.
            return dy == 1 && ax <= 1 && from_rank >= 1 && from_rank <= 5;
        case 'N':
            return (ax == 1 && ay == 2) || (ax == 2 && ay == 1);
        case 'B':
            return ax == ay && ax != 0;
        case 'R':
            // Exactly one distance may be zero; a piece that stays where it is fails because both
            // are.
            return (ax == 0) != (ay == 0);
        case 'Q':
            return (ax == ay && ax != 0) || ((ax == 0) != (ay == 0));
        case 'K':
            // The king has to start on the e- to h-files: without castling rights, a king on the
            // other half makes the engine read the board mirrored, and the code would then mean
            // another move.
            return std::max(ax, ay) == 1 && from_file >= 4;
    }
    return false;
}

// Searches for a position that exercises one code: for each start square in scan order it places
// the earlier pieces of the same kind, then both kings, and takes the first position in which the
// engine generates the wanted move. The layout is written only on success.
bool find_layout(const move_code_t& c, code_layout_t* layout) {
    for (int from = 0; from < 64; ++from) {
        // Squares count file by file, as in the scan: 10 is file 1, rank 2, which is b3.
        const int ff = from / 8, fr = from % 8;
        // The shift wraps here: from file 4 a shift of 7 gives 11 % 8 = 3, so dx becomes -1.
        const int tf = (ff + c.file_shift) % 8, tr = (fr + c.rank_shift) % 8;
        const int dx = tf - ff, dy = tr - fr;
        if (!geometry_fits(c.piece, ff, fr, dx, dy)) continue;
        // Squares that helpers and kings must leave free: start, target and, for pieces that
        // slide, all squares between them.
        bool used[8][8] = {};
        used[ff][fr] = used[tf][tr] = true;
        const int steps = std::max(std::abs(dx), std::abs(dy));
        if (c.piece != 'N') {
            for (int s = 1; s < steps; ++s)
                used[ff + s * (dx > 0) - s * (dx < 0)][fr + s * (dy > 0) - s * (dy < 0)] = true;
        }
        char board[8][8];
        for (auto& file : board)
            for (char& square : file) square = ' ';
        board[ff][fr] = c.piece;
        // A pawn moves diagonally only when it captures, so the target needs an enemy piece.
        if (c.piece == 'P' && dx != 0) board[tf][tr] = 'n';  // something to take
        // The piece with index n needs n - 1 of its kind before it. Only squares below the start
        // square are tried, since a helper after it would not change its number. P8 moving one
        // square ahead first fits on b3, behind pawns on a2 to a7 and b2.
        int helpers = c.index - 1;
        for (int sq = 0; sq < from && helpers > 0; ++sq) {
            const int f = sq / 8, r = sq % 8;
            // Pawns cannot stand on the first or last rank.
            if (used[f][r] || (c.piece == 'P' && (r == 0 || r == 7))) continue;
            board[f][r] = c.piece;
            used[f][r] = true;
            --helpers;
        }
        // Too few free squares before this start; a later one offers more.
        if (helpers > 0) continue;
        // Squares 32 to 63 are the e- to h-files, where the board is not read mirrored.
        for (int wk = 32; wk < 64; ++wk) {
            // For a king code the moving piece is the king itself, already on the board, so only
            // its own square will do.
            if (c.piece == 'K' && wk != from) continue;
            if (c.piece != 'K' && (used[wk / 8][wk % 8] || board[wk / 8][wk % 8] != ' ')) continue;
            for (int bk = 0; bk < 64; ++bk) {
                if (bk == wk || used[bk / 8][bk % 8] || board[bk / 8][bk % 8] != ' ') continue;
                // Kings next to each other are never legal, so these pairs are skipped before the
                // costlier checks.
                if (std::abs(bk / 8 - wk / 8) <= 1 && std::abs(bk % 8 - wk % 8) <= 1) continue;
                char trial[8][8];
                // A fresh copy for each pair of kings, so that a rejected pair leaves nothing
                // behind on the board.
                memcpy(trial, board, sizeof trial);
                trial[wk / 8][wk % 8] = 'K';
                trial[bk / 8][bk % 8] = 'k';
                position_t pos;
                bool ok = false;
                set_position(&pos, layout_fen(trial, false, false).c_str(), &ok);
                // The kings are placed without regard to checks, so the engine has to accept the
                // position before its moves are generated.
                if (!ok || !is_position_playable(&pos)) continue;
                move_t moves[MAX_MOVES];
                generate_legal_moves(&pos, moves);
                for (const move_t* m = moves; *m != NO_MOVE; ++m) {
                    if (get_move_from(*m) == create_square(ff, fr) &&
                        get_move_to(*m) == create_square(tf, tr) && !is_move_castle(*m)) {
                        memcpy(layout->board, trial, sizeof trial);
                        layout->from_file = ff;
                        layout->from_rank = fr;
                        layout->to_file = tf;
                        layout->to_rank = tr;
                        return true;
                    }
                }
            }
        }
    }
    return false;
}

TEST_F(BookCtg, EveryMoveCodeMovesItsPiece) {
    const std::vector<move_code_t> codes = read_move_codes();
    // Pawns 8 x 4, knights 2 x 8, bishops 2 x 13, rooks 2 x 14, queens 2 x 27 and the king 8: 32 +
    // 16 + 26 + 28 + 54 + 8 = 164.
    ASSERT_EQ(codes.size(), 164u);
    bool listed[256] = {};
    for (const move_code_t& c : codes) {
        SCOPED_TRACE("code " + std::to_string(c.code));
        // Two entries with the same number would mean a slip in the table; the marks also serve
        // the check of unused codes further down.
        ASSERT_FALSE(listed[c.code]);
        listed[c.code] = true;
        code_layout_t layout;
        ASSERT_TRUE(find_layout(c, &layout));
        // The same layout as White and as Black to move, and mirrored.
        for (int variant = 0; variant < 4; ++variant) {
            // Bit 0 of the variant selects the flip and bit 1 the mirror, so 3 is both. The code
            // stays the same in all four; only the squares on the real board change.
            const bool flip = variant & 1, mirror = variant & 2;
            const std::string fen = layout_fen(layout.board, flip, mirror);
            SCOPED_TRACE(fen);
            position_t pos;
            set_position(&pos, fen.c_str());
            // Takes a layout square to the board of this variant: with flip and mirror, e2 is (4,
            // 1) and becomes (3, 6), which is d7.
            auto real = [&](int f, int r) {
                return create_square(mirror ? 7 - f : f, flip ? 7 - r : r);
            };
            const move_t move = byte_to_move(&pos, c.code);
            ASSERT_NE(move, NO_MOVE);
            EXPECT_EQ(get_move_from(move), real(layout.from_file, layout.from_rank));
            EXPECT_EQ(get_move_to(move), real(layout.to_file, layout.to_rank));
            EXPECT_FALSE(is_move_castle(move));
        }
    }

    // Castling has two codes of its own.
    const struct {
        const char* fen;
        int code;
        const char* expected;  // "" for no move
    } castles[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", 107, "e1g1"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", 246, "e1c1"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", 107, "e8g8"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", 246, "e8c8"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w Qkq - 0 1", 107, ""},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQk - 0 1", 246, ""},
    };
    // Both colours share the two codes, since Black's board is read flipped. In the last two rows
    // king and rook stand at home, but the right is missing, so no move may come back.
    for (const auto& c : castles) {
        SCOPED_TRACE(std::string(c.fen) + " code " + std::to_string(c.code));
        position_t pos;
        set_position(&pos, c.fen);
        const move_t move = byte_to_move(&pos, c.code);
        if (*c.expected == '\0') {
            EXPECT_EQ(move, NO_MOVE);
        } else {
            EXPECT_TRUE(is_move_castle(move));
            EXPECT_EQ(coord(move), c.expected);
        }
    }
    // Marking these two leaves 256 - 164 - 2 = 90 codes that must not give a move.
    listed[107] = listed[246] = true;

    // Codes without a move, pieces that are not there, and moves that are not
    // legal give no move.
    position_t pos;
    set_position(&pos, START_FEN);
    for (int code = 0; code < 256; ++code) {
        if (!listed[code]) {
            EXPECT_EQ(byte_to_move(&pos, code), NO_MOVE) << code;
        }
    }
    // With bare kings, a code for any other piece has nothing to move.
    set_position(&pos, "4k3/8/8/8/8/8/8/4K3 w - - 0 1");
    for (const move_code_t& c : codes) {
        if (c.piece != 'K') {
            EXPECT_EQ(byte_to_move(&pos, c.code), NO_MOVE) << c.code;
        }
    }
    set_position(&pos, "4k3/4r3/8/8/8/8/4N3/4K3 w - - 0 1");  // the knight is pinned
    // Code 52 takes the first knight one file and two ranks on, from e2 to f4, off the file on
    // which it shields its king from the rook.
    EXPECT_EQ(byte_to_move(&pos, 52), NO_MOVE);
    set_position(&pos, "4k3/8/8/8/8/8/8/4K2N w - - 0 1");  // h1 + (1, 2) wraps to a3
    EXPECT_EQ(byte_to_move(&pos, 52), NO_MOVE);
    set_position(&pos, "4k3/8/8/8/8/8/8/4K3 w - - 0 1");  // e1 + (0, 7) wraps to e8
    EXPECT_EQ(byte_to_move(&pos, 10), NO_MOVE);
    // A promotion is to a queen.
    set_position(&pos, "8/P3k3/8/8/8/8/8/4K3 w - - 0 1");
    EXPECT_EQ(coord(byte_to_move(&pos, 236)), "a7a8q");
}

// Follows the weight of a move from the statistics of the position it leads to. The root has seven
// codes but only five lines are printed: a2a3 leads to a position that is not in the book, and the
// last code gives no move.
TEST_F(BookCtg, WeighsMovesByTheStatisticsOfTheirPositions) {
    const std::string start = START_FEN;
    std::vector<ctg_test_position_t> book;
    ctg_test_position_t root;
    root.fen = start;
    // e2e4, d2d4, g1f3, c2c4, b2b3, a2a3, then a code without a move.
    root.codes = {95, 230, 243, 155, 4, 236, 2};
    book.push_back(root);
    book.push_back(child(start, "e2e4", 10, 20, 30));         // (30 + 40) / 60
    book.push_back(child(start, "d2d4", 100, 100, 100, 64));  // never
    book.push_back(child(start, "g1f3", 1, 1, 1, 128));       // (1 + 2) / 3, times 128
    book.push_back(child(start, "c2c4", 1, 0, 1));            // two games
    book.push_back(child(start, "b2b3", 5, 1, 0));            // C + 2B is 2
    ASSERT_TRUE(open(ctg_test_book(book)));

    std::string printed;
    const move_t move = probe(START_FEN, &printed);
    // The quotient is scaled by 100000 and cut: 70 / 60 gives 116666. For g1f3, 3 / 3 gives
    // 100000, times 128. The zeros come from the recommendation for d2d4, too few games for c2c4
    // and too low a C + 2B for b2b3.
    EXPECT_EQ(printed,
              "info string book move e2e4 weight 116666\n"
              "info string book move d2d4 weight 0\n"
              "info string book move g1f3 weight 12800000\n"
              "info string book move c2c4 weight 0\n"
              "info string book move b2b3 weight 0\n");
    // The choice is random, but only these two moves have a weight above zero.
    EXPECT_TRUE(coord(move) == "e2e4" || coord(move) == "g1f3") << coord(move);

    position_t pos;
    set_position(&pos, START_FEN);
    ctg_entry_t entry;
    ASSERT_TRUE(position_to_ctg_signature(&pos, &entry));
    // All stored codes count, including those that lead to no usable move.
    EXPECT_EQ(entry.num_moves, 7);
    set_position(&pos, fen_after(start, "e2e4").c_str());
    ASSERT_TRUE(position_to_ctg_signature(&pos, &entry));
    EXPECT_EQ(entry.num_moves, 0);
    EXPECT_EQ(entry.count_a, 10u);
    EXPECT_EQ(entry.count_b, 20u);
    EXPECT_EQ(entry.count_c, 30u);
    // Starts at a value other than NO_MOVE, so the check below shows that the call wrote to it
    // even though it failed.
    move_t none = 1;
    EXPECT_FALSE(ctg_pick_move(&pos, &entry, &none));
    EXPECT_EQ(none, NO_MOVE);
    set_position(&pos, fen_after(start, "a2a3").c_str());
    // A position without an entry fails the lookup itself, unlike the one after e2e4, which is
    // found but has no moves.
    EXPECT_FALSE(position_to_ctg_signature(&pos, &entry));
}

TEST_F(BookCtg, FindsPositionsUnderFlipMirrorAndTrailers) {
    const struct {
        const char* name;
        const char* fen;
        std::vector<uint8_t> codes;
        const char* good;   // the move whose position is in the book with good statistics
        const char* never;  // a move whose position is recommended against; "" for none
        bool enpassant;
    } cases[] = {
        {"black to move",
         "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1",
         {95, 155},
         "e7e5",
         "c7c5",
         false},
        {"mirrored", "3k4/8/8/8/8/8/2P5/3K4 w - - 0 1", {236, 219}, "c2c3", "c2c4", false},
        {"black, mirrored", "8/2pk4/8/8/8/8/8/4K3 b - - 0 1", {236, 151}, "c7c6", "d7e7", false},
        {"en passant", "4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 1", {139, 236}, "d4e3", "d4d3", true},
        {"en passant, mirrored",
         "3k4/8/8/8/3pP3/8/8/3K4 b - e3 0 1",
         {12, 236},
         "d4e3",
         "d4d3",
         true},
        {"castling", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", {107, 246}, "e1g1", "e1c1", false},
        {"padding byte", "4k3/8/8/8/8/8/PPP5/4K3 w - - 0 1", {4, 98}, "b2b3", "b2b4", false},
    };
    // In "black, mirrored" the king on d7 is read as standing on e2. Code 151 shifts file 4 by 7
    // to file 3, giving d2, which maps back to e7.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ctg_test_position_t> book;
        ctg_test_position_t root;
        root.fen = c.fen;
        root.codes = c.codes;
        book.push_back(root);
        book.push_back(child(c.fen, c.good, 0, 3, 4));
        if (*c.never) book.push_back(child(c.fen, c.never, 0, 3, 4, 64));
        ASSERT_TRUE(open(ctg_test_book(book)));
        std::string printed;
        const move_t move = probe(c.fen, &printed);
        EXPECT_EQ(coord(move), c.good);
        // The same capture d4e3 is code 139 (one file up) when read directly and 12 (one file
        // down) when the king on the d-file has the board mirrored.
        EXPECT_EQ(is_move_enpassant(move), c.enpassant);
        // The counts 0, 3, 4 give (4 + 2 x 3) / 7, scaled and cut to 142857. The second move has
        // the same counts, so only its recommendation brings it to 0 and leaves a single move to
        // draw.
        std::string expected = std::string("info string book move ") + c.good + " weight 142857\n";
        if (*c.never) expected += std::string("info string book move ") + c.never + " weight 0\n";
        EXPECT_EQ(printed, expected);
    }
}

TEST_F(BookCtg, DrawsInProportionToTheWeights) {
    const std::string start = START_FEN;
    std::vector<ctg_test_position_t> book;
    ctg_test_position_t root;
    root.fen = start;
    root.codes = {95, 230, 243};  // e2e4, d2d4, g1f3
    book.push_back(root);
    book.push_back(child(start, "e2e4", 0, 0, 10));      // 100000
    book.push_back(child(start, "d2d4", 10, 0, 10));     // 50000
    // Its counts alone would give 20 / 10, the highest weight of the three, so a single draw of
    // this move would show that the recommendation was ignored.
    book.push_back(child(start, "g1f3", 0, 10, 0, 64));  // never
    ASSERT_TRUE(open(ctg_test_book(book)));
    // A fixed seed makes the draws, and so the outcome, repeatable.
    srandom(777);
    position_t pos;
    set_position(&pos, START_FEN);
    constexpr int DRAWS = 6000;
    std::map<std::string, int> chosen;
    {
        CapturedOutput out;
        for (int i = 0; i < DRAWS; ++i) chosen[coord(ctg_get_book_move(&pos))]++;
    }
    EXPECT_EQ(chosen.count("g1f3"), 0u);
    EXPECT_EQ(chosen.count("(none)"), 0u);
    // The standard deviation of a binomial count: the square root of 6000 x 2/9, about 36.5. Five
    // of them allow roughly 183 either side of 4000 and 2000.
    const double sigma = std::sqrt(DRAWS * (2.0 / 3) * (1.0 / 3));
    EXPECT_NEAR(chosen["e2e4"], DRAWS * 2.0 / 3, 5 * sigma);
    EXPECT_NEAR(chosen["d2d4"], DRAWS * 1.0 / 3, 5 * sigma);
}

TEST_F(BookCtg, MoveFilterLimitsTheDrawToTheListedMoves) {
    const std::string start = START_FEN;
    ctg_test_position_t root;
    root.fen = start;
    root.codes = {95, 230};  // e2e4, d2d4
    ASSERT_TRUE(open(
        ctg_test_book({root, child(start, "e2e4", 0, 0, 10), child(start, "d2d4", 10, 0, 10)})));
    position_t pos;
    set_position(&pos, START_FEN);
    // A filter is a list ended by NO_MOVE. g1f3 is legal but not in the book, so it must add
    // nothing to the draw.
    const move_t d4[] = {coord_str_to_move(&pos, "d2d4"), coord_str_to_move(&pos, "g1f3"), NO_MOVE};
    const move_t none[] = {coord_str_to_move(&pos, "g1f3"), NO_MOVE};
    CapturedOutput out;
    set_book_move_filter(d4);
    // Without the filter e2e4 would come up about two times in three, so a hundred draws leave no
    // room for luck.
    for (int i = 0; i < 100; ++i) EXPECT_EQ(coord(ctg_get_book_move(&pos)), "d2d4");
    // When no book move is listed, the lookup finds nothing rather than falling back to the whole
    // book.
    set_book_move_filter(none);
    EXPECT_EQ(ctg_get_book_move(&pos), NO_MOVE);
    // The filter stays in force from call to call, so it has to be cleared here or it would reach
    // later tests in the same process.
    set_book_move_filter(nullptr);
    EXPECT_NE(ctg_get_book_move(&pos), NO_MOVE);
}

TEST_F(BookCtg, LoadsThroughTheBookFrontEnd) {
    const std::string start = START_FEN;
    ctg_test_position_t root;
    root.fen = start;
    root.codes = {230};
    const std::string name = save(ctg_test_book({root, child(start, "d2d4", 1, 1, 1)}));
    ASSERT_TRUE(load_book(name.c_str()));
    EXPECT_EQ(book_reader(), ctg_get_book_move);
    position_t pos;
    set_position(&pos, START_FEN);
    CapturedOutput out;
    book_command(&pos);
    EXPECT_EQ(out.text(), "info string book move d2d4 weight 100000\nbook move d2d4\n");
}

// A book for the start position alone, with e2e4 leading to a good position.
std::vector<ctg_test_position_t> small_book() {
    // The only move has a weight above zero, so an undamaged copy always answers e2e4. The damage
    // tests rely on that as their starting point.
    const std::string start = START_FEN;
    ctg_test_position_t root;
    root.fen = start;
    root.codes = {95};
    return {root, child(start, "e2e4", 1, 1, 1)};
}

TEST_F(BookCtg, MissingFilesAndBadBoundsFailToLoad) {
    const ctg_test_files_t good = ctg_test_book(small_book());
    struct bad_case_t {
        const char* name;
        const char* missing;  // suffix of a file to delete
        std::vector<uint8_t> ctb;
    };
    std::vector<uint8_t> inverted = good.ctb;
    inverted[7] = 40;  // low 40 above high
    inverted[8] = inverted[9] = inverted[10] = inverted[11] = 0;
    inverted[11] = 39;
    const bad_case_t cases[] = {
        {"no .ctg", ".ctg", good.ctb},
        {"no .cto", ".cto", good.ctb},
        {"no .ctb", ".ctb", good.ctb},
        {"short .ctb", "", std::vector<uint8_t>(good.ctb.begin(), good.ctb.begin() + 11)},
        {"low above high", "", inverted},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ctg_test_files_t files = good;
        files.ctb = c.ctb;
        const std::string name = save(files, c.name);
        if (*c.missing) fs::remove((dir_ / c.name).string() + c.missing);
        CapturedOutput out;
        EXPECT_FALSE(load_book(name.c_str()));
        EXPECT_FALSE(book_is_loaded());
        EXPECT_EQ(out.text(), "info string Couldn't load book " + name + "\n");
        EXPECT_EQ(probe(START_FEN), NO_MOVE);
    }
    // The good book loads, and a failed load afterwards leaves no book open.
    ASSERT_TRUE(open(good));
    EXPECT_EQ(coord(probe(START_FEN)), "e2e4");
    {
        CapturedOutput out;
        EXPECT_FALSE(init_ctg_book((dir_ / "gone.ctg").c_str()));
    }
    EXPECT_EQ(probe(START_FEN), NO_MOVE);
}

// The page offset of the only page, and where its first entry starts.
constexpr size_t FIRST_PAGE = 4096;

// Each block damages a copy of one good book. Opening still succeeds every time, because the
// damage is met only during a lookup, which must then give no move or, where the entry can still
// be reached, the right one.
TEST_F(BookCtg, DamagedIndexAndPagesGiveNoMove) {
    const ctg_test_files_t good = ctg_test_book(small_book());
    ASSERT_TRUE(open(good));
    ASSERT_EQ(coord(probe(START_FEN)), "e2e4");

    // Page numbers past the pages, empty slots, an index cut short.
    {
        ctg_test_files_t files = good;
        // The slots follow a 16-byte header, four big-endian bytes each. Those starting with 0xff
        // are empty and stay so; the others now name page 1000, far past the end.
        for (size_t at = 16; at + 4 <= files.cto.size(); at += 4) {
            if (files.cto[at] != 0xff) ctg_test_put_big_endian(&files.cto, at, 1000, 4);
        }
        ASSERT_TRUE(open(files));
        EXPECT_EQ(probe(START_FEN), NO_MOVE);
        files.cto.assign(good.cto.size(), 0xff);
        ASSERT_TRUE(open(files));
        EXPECT_EQ(probe(START_FEN), NO_MOVE);
        // Only the header is left, so there is no slot to read at all.
        files.cto.resize(16);
        ASSERT_TRUE(open(files));
        EXPECT_EQ(probe(START_FEN), NO_MOVE);
        files = good;
        // The first page starts at 4096, so just 100 bytes of it remain.
        files.ctg.resize(4096 + 100);
        ASSERT_TRUE(open(files));
        EXPECT_EQ(probe(START_FEN), NO_MOVE);
    }
    // Bounds far wider than the index: slots past its end count as empty.
    {
        ctg_test_files_t files = good;
        ctg_test_put_big_endian(&files.ctb, 4, 0, 4);
        ctg_test_put_big_endian(&files.ctb, 8, 0xffffffff, 4);
        ASSERT_TRUE(open(files));
        EXPECT_EQ(coord(probe(START_FEN)), "e2e4");
        EXPECT_EQ(probe("rnbqkbnr/pppppppp/8/8/8/5N2/PPPPPPPP/RNBQKB1R b KQkq - 1 1"), NO_MOVE);
    }

    // Entries of the start position's page, found by their signature.
    const std::vector<uint8_t> root = ctg_test_signature(START_FEN);
    auto find_entry = [&](const ctg_test_files_t& files, const std::vector<uint8_t>& signature) {
        for (size_t at = 0; at + signature.size() <= files.ctg.size(); ++at)
            if (std::equal(signature.begin(), signature.end(),
                           files.ctg.begin() + static_cast<std::ptrdiff_t>(at)))
                return at;
        // Zero means not found; the check against FIRST_PAGE below catches it. The explicit type
        // is needed because both returns of the lambda must agree.
        return size_t{0};
    };
    const size_t root_at = find_entry(good, root);
    ASSERT_GT(root_at, FIRST_PAGE);
    const size_t move_count_at = root_at + root.size();
    // The byte counts itself plus two bytes for each move, so one move gives 3 and a valid count
    // is always odd.
    ASSERT_EQ(good.ctg[move_count_at], 3);

    // An even move count byte, a count of entries far beyond the page, and
    // a signature that no longer matches with that count.
    {
        ctg_test_files_t files = good;
        files.ctg[move_count_at] = 2;
        ASSERT_TRUE(open(files));
        EXPECT_EQ(probe(START_FEN), NO_MOVE);
        files = good;
        const size_t page = root_at - (root_at % 4096);
        // The first two bytes of a page hold its number of entries, now 65535. The start position
        // is still found because the scan reaches it before it leaves the page.
        files.ctg[page] = files.ctg[page + 1] = 0xff;
        ASSERT_TRUE(open(files));
        EXPECT_EQ(coord(probe(START_FEN)), "e2e4");
        // With the signature changed no entry matches, so the scan goes on under the false count
        // and has to stop at the end of the page. The length in the first byte is untouched.
        files.ctg[root_at + 5] ^= 0x10;
        ASSERT_TRUE(open(files));
        EXPECT_EQ(probe(START_FEN), NO_MOVE);
    }

    // The entry moved to the end of its page, alone behind empty 33-byte
    // entries: found while it fits, not when it would run past the page.
    {
        // Signature, count byte, one move of two bytes and 33 bytes of statistics: 22 + 1 + 2 + 33
        // = 58.
        const size_t length = root.size() + 1 + 2 + 33;
        std::vector<uint8_t> entry(
            good.ctg.begin() + static_cast<std::ptrdiff_t>(root_at),
            good.ctg.begin() + static_cast<std::ptrdiff_t>(root_at + length));
        for (int fillers : {122, 123}) {
            SCOPED_TRACE(fillers);
            ctg_test_files_t files = good;
            const size_t page = root_at - (root_at % 4096);
            std::fill(files.ctg.begin() + static_cast<std::ptrdiff_t>(page),
                      files.ctg.begin() + static_cast<std::ptrdiff_t>(page + 4096), 0);
            ctg_test_put_big_endian(&files.ctg, page, static_cast<uint32_t>(fillers + 1), 2);
            // Entries begin after a 4-byte page header. With 122 fillers the entry starts at 4030
            // and ends at 4088, inside the 4096 bytes; with 123 it starts at 4063 and would end at
            // 4121.
            const size_t at = page + 4 + 33 * static_cast<size_t>(fillers);
            // Copying stops at the end of the page. With 123 fillers 33 bytes still fit, which
            // includes the whole signature, so the entry matches and must be refused for its
            // length alone.
            for (size_t i = 0; i < length && at + i < page + 4096; ++i)
                files.ctg[at + i] = entry[i];
            ASSERT_TRUE(open(files));
            position_t pos;
            set_position(&pos, START_FEN);
            ctg_entry_t found;
            EXPECT_EQ(position_to_ctg_signature(&pos, &found), fillers == 122);
        }
    }

    // More moves than an entry holds: the moves after the fiftieth are left out.
    {
        const std::string start = START_FEN;
        for (bool late : {false, true}) {
            std::vector<ctg_test_position_t> book = small_book();
            // Sixty codes without a move, one of which becomes e2e4: at index 0 it is read, at
            // index 55 it lies beyond the fifty that are kept.
            book[0].codes.assign(60, 2);
            book[0].codes[late ? 55 : 0] = 95;
            ASSERT_TRUE(open(ctg_test_book(book)));
            EXPECT_EQ(probe(START_FEN) == NO_MOVE, late);
        }
    }
}

TEST_F(BookCtg, RandomFilesNeverCrash) {
    // A fixed seed, so a round that fails can be repeated exactly.
    uint64_t state = 99;
    auto noise = [&](size_t size) {
        std::vector<uint8_t> bytes(size);
        for (uint8_t& b : bytes) {
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
            // Takes the top byte, because the low bits of such a generator repeat after short
            // periods.
            b = static_cast<uint8_t>(state >> 56);
        }
        return bytes;
    };
    const char* fens[] = {
        START_FEN,
        "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1",
        "3k4/8/8/8/3pP3/8/8/3K4 b - e3 0 1",
        "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1",
        "4k3/8/8/8/8/8/PPP5/4K3 w - - 0 1",
    };
    for (int round = 0; round < 20; ++round) {
        ctg_test_files_t files;
        files.ctg = noise(4096 * 9);
        files.cto = noise(16 + 4 * 256);
        // Every slot names one of the eight pages, with random contents.
        for (size_t at = 16; at + 4 <= files.cto.size(); at += 4)
            ctg_test_put_big_endian(&files.cto, at, files.cto[at] % 9, 4);
        files.ctb = noise(12);
        ctg_test_put_big_endian(&files.ctb, 4, 0, 4);
        // The upper bound alternates between 255, which matches the 256 slots, and the largest
        // value, which lets lookups point far past them. With the lower bound at 0 the file always
        // loads.
        ctg_test_put_big_endian(&files.ctb, 8, round % 2 ? 255 : 0xffffffff, 4);
        ASSERT_TRUE(open(files));
        // What is found does not matter; the probe itself checks that any move made from the noise
        // is legal.
        for (const char* fen : fens) probe(fen);
    }
}

}  // namespace
