// Perft through the move selector: the published suite, Chess960 castling
// counts checked against an independent engine, and the exact text of the
// perft, divide and perftsuite commands.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "move.h"
#include "move_generation.h"
#include "output.h"
#include "perft.h"
#include "position.h"
#include "position_difference.h"
#include "search.h"
#include "uci_options.h"

namespace {

// Deeper counts take minutes in a sanitizer build; the perftsuite command
// runs them in full.
constexpr int MAX_UNIT_TEST_DEPTH = 4;

struct perft_line_t {
    int line_number;
    std::string fen;
    std::vector<std::pair<int, uint64_t>> counts;
};

std::vector<perft_line_t> read_perft_file(const std::string& path) {
    std::vector<perft_line_t> lines;
    std::ifstream in(path);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        size_t semi = line.find(';');
        if (semi == std::string::npos) continue;
        perft_line_t entry{number, line.substr(0, semi), {}};
        for (; semi != std::string::npos; semi = line.find(';', semi + 1)) {
            int depth = 0;
            uint64_t count = 0;
            if (sscanf(line.c_str() + semi + 1, "D%d %" SCNu64, &depth, &count) == 2)
                entry.counts.emplace_back(depth, count);
        }
        lines.push_back(entry);
    }
    return lines;
}

std::string line_name(const testing::TestParamInfo<perft_line_t>& info) {
    return "line_" + std::to_string(info.param.line_number);
}

// Whether text matches pattern, in which '#' stands for one or more digits
// and '@' for exactly one; every other character stands for itself.
bool matches_with_numbers(const std::string& text, const std::string& pattern) {
    size_t t = 0;
    for (char p : pattern) {
        if (p == '#') {
            if (t >= text.size() || !isdigit(static_cast<unsigned char>(text[t]))) return false;
            while (t < text.size() && isdigit(static_cast<unsigned char>(text[t]))) ++t;
        } else if (p == '@') {
            if (t >= text.size() || !isdigit(static_cast<unsigned char>(text[t]))) return false;
            ++t;
        } else {
            if (t >= text.size() || text[t] != p) return false;
            ++t;
        }
    }
    return t == text.size();
}

// Runs `body` with the program's output sent to a temporary file and returns it.
std::string capture_output(const std::function<void()>& body) {
    FILE* file = tmpfile();
    EXPECT_NE(file, nullptr);
    if (!file) return "";
    set_output_stream(file);
    body();
    set_output_stream(nullptr);
    std::string text;
    rewind(file);
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), file)) > 0) text.append(buffer, n);
    fclose(file);
    return text;
}

void set_fen(position_t* pos, const char* fen) {
    bool ok = false;
    set_position(pos, fen, &ok);
    ASSERT_TRUE(ok) << fen;
    ASSERT_TRUE(is_position_playable(pos)) << fen;
}

// Counts every line of a file up to MAX_UNIT_TEST_DEPTH and checks the
// position is left exactly as it was found.
void check_counts(const perft_line_t& line) {
    static position_t pos;
    set_fen(&pos, line.fen.c_str());
    const hashkey_t hash = pos.hash;
    int checked = 0;
    for (const auto& [depth, expected] : line.counts) {
        if (depth > MAX_UNIT_TEST_DEPTH) continue;
        EXPECT_EQ(perft(&pos, depth), expected) << line.fen << " depth " << depth;
        ++checked;
    }
    EXPECT_GT(checked, 0) << "no count up to depth " << MAX_UNIT_TEST_DEPTH;
    EXPECT_EQ(pos.hash, hash);
    EXPECT_EQ(pos.ply, 0);
}

class PerftSuite : public testing::TestWithParam<perft_line_t> {};

TEST_P(PerftSuite, MatchesPublishedCounts) { check_counts(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Standard, PerftSuite,
                         testing::ValuesIn(read_perft_file(SKELVORINE_TEST_DATA "/perftsuite.epd")),
                         line_name);

// Chess960 counts were taken with another engine in Chess960 mode ("go perft"):
// start arrangements with king and rooks off their usual files, castling where
// the king or the rook already stands on its destination, and a rook that
// shields the king's destination until it moves.
class Perft960 : public testing::TestWithParam<perft_line_t> {
protected:
    void SetUp() override {
        saved_chess960 = options.chess960;
        options.chess960 = true;
    }
    void TearDown() override { options.chess960 = saved_chess960; }
    bool saved_chess960 = false;
};

TEST_P(Perft960, MatchesReferenceCounts) { check_counts(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Chess960, Perft960,
                         testing::ValuesIn(read_perft_file(SKELVORINE_TEST_DATA "/perft960.epd")),
                         line_name);

// Double Fischer random chess: each side has an arrangement of its own, so the
// two colours castle with different files (Shredder and X-FEN fields, counts
// from another engine in Chess960 mode, to depth 5): start arrangements, both
// sides free to castle at once, one side with the standard homes, an inner
// rook named by its file, a castle blocked by an attack on the king's path.
INSTANTIATE_TEST_SUITE_P(DoubleFischerRandom, Perft960,
                         testing::ValuesIn(read_perft_file(SKELVORINE_TEST_DATA "/dfrc.epd")),
                         line_name);

TEST(Perft, PositionsWithOtherCastlingHomesCountSideBySide) {
    // Each position counts by its own castling homes and rules, whatever was
    // read since and whatever the option says now (counts from another engine).
    static position_t chess960, copy, standard;
    const bool saved_chess960 = options.chess960;
    options.chess960 = true;
    set_fen(&chess960, "1r3kr1/8/8/8/8/8/8/1R3KR1 b GBgb - 0 1");
    copy_position(&copy, &chess960);
    options.chess960 = false;
    set_fen(&standard, "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    for (bool option : {false, true}) {
        options.chess960 = option;
        EXPECT_EQ(perft(&chess960, 3), 9836u) << option;
        EXPECT_EQ(perft(&standard, 3), 13744u) << option;
        EXPECT_EQ(perft(&copy, 3), 9836u) << option;
    }
    options.chess960 = saved_chess960;
}

TEST(Perft, DepthZeroCountsThePositionItself) {
    position_t pos;
    set_fen(&pos, START_FEN);
    EXPECT_EQ(perft(&pos, 0), 1u);
    EXPECT_EQ(perft(&pos, -3), 1u);
}

TEST(Perft, PositionWithoutMovesHasNoLeaves) {
    struct {
        const char* what;
        const char* fen;
    } cases[] = {
        {"checkmate", "rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3"},
        {"stalemate", "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1"},
    };
    for (const auto& c : cases) {
        position_t pos;
        set_fen(&pos, c.fen);
        for (int depth = 1; depth <= 3; ++depth) EXPECT_EQ(perft(&pos, depth), 0u) << c.what;
    }
}

// Divide's lines must add up to perft, including in check, where the moves
// come from the evasion generator.
TEST(Perft, DivideLinesAddUpToPerft) {
    const char* fens[] = {
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "r3k2r/p1pp1pb1/bn2Qnp1/2qPN3/1p2P3/2N5/PPPBBPPP/R3K2R b KQkq - 3 2",
        "8/8/8/2k5/2pP4/8/B7/4K3 b - d3 0 3",
    };
    for (const char* fen : fens) {
        position_t pos;
        set_fen(&pos, fen);
        const uint64_t expected = perft(&pos, 3);
        uint64_t total = 0;
        const std::string text = capture_output([&] { total = divide(&pos, 3); });
        EXPECT_EQ(total, expected) << fen;

        // Lines "<move>: <count right-aligned in 8 columns>", then the summary.
        uint64_t sum = 0;
        int lines = 0;
        size_t start = 0;
        for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
            const std::string line = text.substr(start, end - start);
            char move[8];
            uint64_t count;
            ASSERT_EQ(sscanf(line.c_str(), "%7[a-h1-8nbrq]: %" SCNu64, move, &count), 2) << line;
            EXPECT_EQ(line.size(), strlen(move) + 2 + 8) << line;
            sum += count;
            ++lines;
        }
        EXPECT_EQ(sum, expected) << fen;
        move_t legal[MAX_MOVES];
        const int legal_count = generate_legal_moves(&pos, legal);
        EXPECT_EQ(lines, legal_count) << fen;
        const std::string summary =
            std::to_string(legal_count) + " moves, " + std::to_string(expected) + " nodes";
        EXPECT_TRUE(text.size() >= summary.size() &&
                    text.compare(text.size() - summary.size(), summary.size(), summary) == 0)
            << text;
    }
}

TEST(PerftCommand, PrintsCountAndTimeOnOneLine) {
    position_t pos;
    set_fen(&pos, START_FEN);
    const std::string text = capture_output([&] { perft_command(&pos, 3, false); });
    EXPECT_TRUE(matches_with_numbers(text, "8902 nodes, elapsed time # ms\n")) << text;
}

TEST(PerftCommand, DivideListsMovesThenSummary) {
    position_t pos;
    set_fen(&pos, START_FEN);
    const std::string text = capture_output([&] { perft_command(&pos, 2, true); });
    const std::string head = "b1a3:       20\nb1c3:       20\ng1f3:       20\n";
    EXPECT_EQ(text.substr(0, head.size()), head);
    const size_t tail = text.find("\nh2h4:       20\n");
    ASSERT_NE(tail, std::string::npos) << text;
    EXPECT_TRUE(matches_with_numbers(text.substr(tail),
                                     "\nh2h4:       20\n20 moves, 400 nodes, elapsed time # ms\n"))
        << text;
}

TEST(PerftCommand, RefusesDepthsBeyondTheStack) {
    position_t pos;
    set_fen(&pos, START_FEN);
    const std::string text = capture_output([&] { perft_command(&pos, 100000, false); });
    EXPECT_NE(text.find("perft depth too large"), std::string::npos) << text;
    EXPECT_EQ(text.find("nodes"), std::string::npos) << text;
}

class PerftSuiteCommand : public testing::Test {
protected:
    // One file per test and process, so that parallel runs never share one.
    void SetUp() override {
        path = testing::TempDir() + "skelvorine_" +
               testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
               std::to_string(getpid()) + ".epd";
    }
    void TearDown() override { std::remove(path.c_str()); }
    void write_file(const std::string& text) {
        std::ofstream out(path);
        out << text;
    }
    std::string path;
};

TEST_F(PerftSuiteCommand, ReportsEachEntryAndTheSummary) {
    write_file(
        "4k3/8/8/8/8/8/8/4K2R w K - 0 1 ;D1 15 ;D2 66\n"
        "no entries on this line\n"
        "\n"
        "4k3/8/8/8/8/8/8/R3K3 w Q - 0 1 ;D1 16 ;D2 70 ;D3 1287\n"
        "8/8/8/8/8/8/8/8 w - - 0 1 ;D1 0\n"
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1 ;X1 5 ;D1 20");

    // The suite works on a position of its own: the engine's position stays
    // as it was.
    static position_t before;
    copy_position(&before, &root_data.root_pos);
    const std::string text = capture_output([&] { perft_suite(path.c_str()); });
    EXPECT_EQ(position_difference(&root_data.root_pos, &before), "");

    const std::string expected =
        "Test 1: 4k3/8/8/8/8/8/8/4K2R w K - 0 1 \n"
        "\tDepth 1:              15 -- SUCCESS / #.@@s\n"
        "\tDepth 2:              66 -- SUCCESS / #.@@s\n"
        "Test 2: 4k3/8/8/8/8/8/8/R3K3 w Q - 0 1 \n"
        "\tDepth 1:              16 -- SUCCESS / #.@@s\n"
        "\tDepth 2:              71 expected              70 -- FAIL / #.@@s\n"
        "\tDepth 3:            1287 -- SUCCESS / #.@@s\n"
        "Test 3: 8/8/8/8/8/8/8/8 w - - 0 1 \n"
        "\tInvalid position, test skipped -- FAIL\n"
        "Test 4: rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1 \n"
        "\tMalformed entry, ignored\n"
        "\tDepth 1:              20 -- SUCCESS / #.@@s\n"
        "Tests completed. 2/4 tests passed in #.@@s.\n";
    EXPECT_TRUE(matches_with_numbers(text, expected)) << text;
}

TEST_F(PerftSuiteCommand, UnreadableFileGivesOneMessage) {
    const std::string missing = path + ".missing";
    const std::string text = capture_output([&] { perft_suite(missing.c_str()); });
    EXPECT_EQ(text, "Couldn't open perft test file " + missing + ": No such file or directory\n");
}

}  // namespace
