// Gaviota tablebases against the real three-man tables: the console command's
// distances checked against the probing library's own answers, the scores,
// directory lists, damaged files, the option hooks and the firm probe.
#include <gtb-probe.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "captured_output.h"
#include "gtb.h"
#include "output.h"
#include "position.h"
#include "uci_options.h"

namespace {

namespace fs = std::filesystem;

const std::string GTB4 = "/usr/share/gaviotatb/gtb4";

// Everything printed through the output module while it lives, read back as text.
std::vector<std::string> loaded_paths() {
    std::vector<std::string> list;
    const char* const* paths = gtb_paths();
    for (int i = 0; paths != nullptr && paths[i] != nullptr; ++i) list.push_back(paths[i]);
    return list;
}

std::string command_output(const char* fen) {
    position_t pos;
    set_position(&pos, fen);
    CapturedOutput out;
    gtb_command(&pos);
    return out.text();
}

bool hard_score(const char* fen, int* score) {
    position_t pos;
    set_position(&pos, fen);
    return probe_gtb_hard(&pos, score);
}

bool firm_score(const char* fen, int* score) {
    position_t pos;
    set_position(&pos, fen);
    return probe_gtb_firm(&pos, score);
}

// A fresh directory under the system's temporary directory, removed at the end.
class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "skelvorine_gtb_XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~TempDir() { fs::remove_all(path_); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

void write_bytes(const std::string& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary);
    out << bytes;
}

std::string read_bytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class Gtb : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(GTB4 + "/kqk.gtb.cp4")) GTEST_SKIP() << GTB4 << " is not installed";
        saved = options;
        options.verbosity = VERBOSITY_LOW;
        options.probe_pool_size = 2;
        options.gtb_cache_size = 32;
        set_gtb_path(GTB4.c_str());
        set_use_gtb("true");
        ASSERT_TRUE(gtb_loaded());
    }
    void TearDown() override {
        set_use_gtb("false");
        set_gtb_path(".");
        bool use_gtb = options.use_gtb;
        options = saved;
        options.use_gtb = use_gtb;
    }
    options_t saved;
};

const char* const KQK_WHITE = "4k3/8/8/8/8/8/8/3QK3 w - - 0 1";

// The pieces of one side for the library, king first.
struct side_t {
    std::vector<unsigned> squares;
    std::vector<unsigned char> pieces;
};

struct table_case_t {
    const char* fen;
    side_t white;
    side_t black;
    int outcome;  // for the side to move: 1 wins, -1 loses, 0 draw
};

const table_case_t TABLE_CASES[] = {
    {"4k3/8/8/8/8/8/8/3QK3 w - - 0 1",
     {{tb_E1, tb_D1}, {tb_KING, tb_QUEEN}},
     {{tb_E8}, {tb_KING}},
     1},
    {"4k3/8/8/8/8/8/8/3QK3 b - - 0 1",
     {{tb_E1, tb_D1}, {tb_KING, tb_QUEEN}},
     {{tb_E8}, {tb_KING}},
     -1},
    {"3qk3/8/8/8/8/8/8/4K3 w - - 0 1",
     {{tb_E1}, {tb_KING}},
     {{tb_E8, tb_D8}, {tb_KING, tb_QUEEN}},
     -1},
    {"3qk3/8/8/8/8/8/8/4K3 b - - 0 1",
     {{tb_E1}, {tb_KING}},
     {{tb_E8, tb_D8}, {tb_KING, tb_QUEEN}},
     1},
    {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1",
     {{tb_E1, tb_A1}, {tb_KING, tb_ROOK}},
     {{tb_E8}, {tb_KING}},
     1},
    {"4k3/8/8/8/8/8/8/R3K3 b - - 0 1",
     {{tb_E1, tb_A1}, {tb_KING, tb_ROOK}},
     {{tb_E8}, {tb_KING}},
     -1},
    {"r3k3/8/8/8/8/8/8/4K3 w - - 0 1",
     {{tb_E1}, {tb_KING}},
     {{tb_E8, tb_A8}, {tb_KING, tb_ROOK}},
     -1},
    {"r3k3/8/8/8/8/8/8/4K3 b - - 0 1",
     {{tb_E1}, {tb_KING}},
     {{tb_E8, tb_A8}, {tb_KING, tb_ROOK}},
     1},
    // King on the sixth rank in front of its pawn: a win whoever moves.
    {"3k4/8/3K4/3P4/8/8/8/8 w - - 0 1",
     {{tb_D6, tb_D5}, {tb_KING, tb_PAWN}},
     {{tb_D8}, {tb_KING}},
     1},
    {"3k4/8/3K4/3P4/8/8/8/8 b - - 0 1",
     {{tb_D6, tb_D5}, {tb_KING, tb_PAWN}},
     {{tb_D8}, {tb_KING}},
     -1},
    {"8/8/8/8/3p4/3k4/8/3K4 w - - 0 1",
     {{tb_D1}, {tb_KING}},
     {{tb_D3, tb_D4}, {tb_KING, tb_PAWN}},
     -1},
    {"8/8/8/8/3p4/3k4/8/3K4 b - - 0 1",
     {{tb_D1}, {tb_KING}},
     {{tb_D3, tb_D4}, {tb_KING, tb_PAWN}},
     1},
    // A rook pawn against the king in its corner, and a lone minor piece: draws.
    {"k7/8/8/8/8/8/P7/K7 w - - 0 1", {{tb_A1, tb_A2}, {tb_KING, tb_PAWN}}, {{tb_A8}, {tb_KING}}, 0},
    {"4k3/8/8/8/8/8/8/2B1K3 b - - 0 1",
     {{tb_E1, tb_C1}, {tb_KING, tb_BISHOP}},
     {{tb_E8}, {tb_KING}},
     0},
    {"1n2k3/8/8/8/8/8/8/4K3 w - - 0 1",
     {{tb_E1}, {tb_KING}},
     {{tb_E8, tb_B8}, {tb_KING, tb_KNIGHT}},
     0},
};

// The library's own signed distance to mate for the side to move, probed directly.
bool library_distance(const table_case_t& c, unsigned side_to_move, int* distance) {
    std::vector<unsigned> ws = c.white.squares, bs = c.black.squares;
    std::vector<unsigned char> wp = c.white.pieces, bp = c.black.pieces;
    ws.push_back(tb_NOSQUARE);
    bs.push_back(tb_NOSQUARE);
    wp.push_back(tb_NOPIECE);
    bp.push_back(tb_NOPIECE);
    unsigned info = 0, plies = 0;
    if (!tb_probe_hard(side_to_move, tb_NOSQUARE, tb_NOCASTLE, ws.data(), bs.data(), wp.data(),
                       bp.data(), &info, &plies))
        return false;
    int mover_mates =
        info == tb_DRAW ? 0 : ((info == tb_WMATE) == (side_to_move == tb_WHITE_TO_MOVE) ? 1 : -1);
    *distance = mover_mates * static_cast<int>(plies);
    return true;
}

TEST_F(Gtb, ConsoleCommandPrintsTheLibrarysSignedDistanceToMate) {
    for (const table_case_t& c : TABLE_CASES) {
        SCOPED_TRACE(c.fen);
        position_t pos;
        set_position(&pos, c.fen);
        int expected = 0;
        ASSERT_TRUE(library_distance(c, static_cast<unsigned>(pos.side_to_move), &expected));
        EXPECT_EQ(expected > 0 ? 1 : expected < 0 ? -1 : 0, c.outcome);
        EXPECT_EQ(command_output(c.fen), "score: " + std::to_string(expected) + "\n");

        // The search's score: 32000 less the plies for a win, their negation
        // for a loss, 0 for a draw (still a hit), always from the mover's view.
        int score = 12345;
        ASSERT_TRUE(probe_gtb_hard(&pos, &score));
        int mate = expected > 0 ? 32000 - expected : expected < 0 ? -32000 - expected : 0;
        EXPECT_EQ(score, mate);
    }
}

// A mate is a score only when it comes no later than the hundredth half-move
// of the fifty-move counter; the console command still prints the distance.
TEST_F(Gtb, MatesTheFiftyMoveRuleMayForbidAreNoScores) {
    struct fifty_case_t {
        const char* fen;
        bool scored;
        int score;  // when scored
        const char* command;
    };
    // King and rook against king: White mates in 29 plies, or Black to move
    // is mated in 30.
    const fifty_case_t cases[] = {
        {"8/8/8/3k4/8/8/8/KR6 w - - 0 1", true, 31971, "score: 29\n"},
        {"8/8/8/3k4/8/8/8/KR6 w - - 71 1", true, 31971, "score: 29\n"},  // mates on the 100th
        {"8/8/8/3k4/8/8/8/KR6 w - - 72 1", false, 0, "score: 29 (beyond the fifty-move rule)\n"},
        {"8/8/8/3k4/8/8/8/KR6 w - - 80 1", false, 0, "score: 29 (beyond the fifty-move rule)\n"},
        {"8/8/8/3k4/8/8/8/KR6 b - - 70 1", true, -31970, "score: -30\n"},
        {"8/8/8/3k4/8/8/8/KR6 b - - 71 1", false, 0, "score: -30 (beyond the fifty-move rule)\n"},
        // The hundredth half-move gave mate: a mate, not a draw.
        {"k7/1Q6/1K6/8/8/8/8/8 b - - 100 1", true, -32000, "score: 0\n"},
        // A draw is a draw whatever the counter.
        {"4k3/8/8/8/8/8/8/2B1K3 b - - 99 1", true, 0, "score: 0\n"},
    };
    for (const fifty_case_t& c : cases) {
        SCOPED_TRACE(c.fen);
        int hard = 12345;
        EXPECT_EQ(hard_score(c.fen, &hard), c.scored);
        // The hard probe has put the position into the cache.
        int firm = 12345;
        EXPECT_EQ(firm_score(c.fen, &firm), c.scored);
        if (c.scored) {
            EXPECT_EQ(hard, c.score);
            EXPECT_EQ(firm, c.score);
        }
        EXPECT_EQ(command_output(c.fen), c.command);
    }
}

TEST_F(Gtb, PositionsTheTablesDoNotHoldAreLookupFailures) {
    const char* const positions[] = {
        "4k3/8/8/8/8/8/8/R2QK3 w - - 0 1",                           // four men, no such table
        "4k3/8/8/8/8/8/8/R3K3 w Q - 0 1",                            // castling is never in a table
        "4k3/4p3/8/8/8/8/4P3/R2QK3 w - - 0 1",                       // six men
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",  // the start
    };
    for (const char* fen : positions) {
        SCOPED_TRACE(fen);
        EXPECT_EQ(command_output(fen), "Tablebase lookup failed\n");
        int score;
        EXPECT_FALSE(hard_score(fen, &score));
        EXPECT_FALSE(firm_score(fen, &score));
    }
}

TEST_F(Gtb, ConsoleCommandWithTheTablebasesOffSaysSo) {
    set_use_gtb("false");
    EXPECT_EQ(command_output(KQK_WHITE), "Gaviota TBs not loaded\n");
    int score;
    EXPECT_FALSE(hard_score(KQK_WHITE, &score));
    EXPECT_FALSE(firm_score(KQK_WHITE, &score));
}

TEST_F(Gtb, DirectoryListsKeepTheNonEmptyPiecesThatCanBeRead) {
    TempDir empty;
    const std::string missing = empty.path() + "/missing";
    struct path_case_t {
        std::string paths;
        std::vector<std::string> expected;  // each directory with its own slash
    };
    const path_case_t cases[] = {
        {GTB4, {GTB4 + "/"}},
        {GTB4 + "/", {GTB4 + "/"}},
        // A separator at the end adds nothing, least of all the root.
        {GTB4 + ";", {GTB4 + "/"}},
        {";" + missing + ";;" + GTB4 + ";", {GTB4 + "/"}},
        {empty.path() + ";" + GTB4, {empty.path() + "/", GTB4 + "/"}},
        {GTB4 + ";" + empty.path() + "/;" + missing, {GTB4 + "/", empty.path() + "/"}},
    };
    for (const path_case_t& c : cases) {
        SCOPED_TRACE("paths \"" + c.paths + "\"");
        std::string text = c.paths;
        ASSERT_TRUE(load_gtb(text.c_str(), 0));
        EXPECT_EQ(text, c.paths);  // the caller's text is left alone
        EXPECT_EQ(loaded_paths(), c.expected);
        bool has_tables = false;
        for (const std::string& p : c.expected) has_tables |= p.rfind(GTB4, 0) == 0;
        int score;
        EXPECT_EQ(hard_score(KQK_WHITE, &score), has_tables);
    }
}

TEST_F(Gtb, ListsWithNoUsableDirectoryFailAtEveryVerbosity) {
    TempDir temp;
    const std::string missing = temp.path() + "/missing";
    const std::string other = temp.path() + "/other/";
    struct list_case_t {
        std::string paths;
        std::string left_out;  // the lines naming the directories left out
    };
    const list_case_t cases[] = {
        {"", ""},
        {";;", ""},
        {missing, "info string Gaviota TB directory " + missing + "/ left out: cannot read it\n"},
        {missing + ";" + other + ";", "info string Gaviota TB directory " + missing +
                                          "/ left out: cannot read it\n"
                                          "info string Gaviota TB directory " +
                                          other + " left out: cannot read it\n"},
    };
    for (int verbosity : {VERBOSITY_LOW, VERBOSITY_MEDIUM, VERBOSITY_HIGH}) {
        for (const list_case_t& c : cases) {
            SCOPED_TRACE("verbosity " + std::to_string(verbosity) + ", paths \"" + c.paths + "\"");
            options.verbosity = verbosity;
            {
                CapturedOutput out;
                EXPECT_FALSE(load_gtb(c.paths.c_str(), 0));
                EXPECT_EQ(
                    out.text(),
                    c.left_out + "info string failed to load Gaviota TBs: no usable directory\n");
            }
            EXPECT_FALSE(gtb_loaded());
            EXPECT_EQ(gtb_paths(), nullptr);
            EXPECT_FALSE(tb_is_initialized());
            EXPECT_EQ(command_output(KQK_WHITE), "Gaviota TBs not loaded\n");
        }
    }
    options.verbosity = VERBOSITY_LOW;
}

TEST_F(Gtb, DirectoriesWithDamagedTableFilesAreLeftOut) {
    const std::string good = read_bytes(GTB4 + "/kqk.gtb.cp4");
    ASSERT_GT(good.size(), 64u);
    std::string wrong_index_end = good;
    wrong_index_end[34] = '\x42';  // the index would end far past the file
    std::string backwards_index = good;
    backwards_index[44] = '\0';  // the second block offset before the first
    backwards_index[45] = '\0';
    struct damage_t {
        const char* what;
        std::string bytes;
    };
    const damage_t damages[] = {
        {"empty", ""},
        {"cut inside the header", good.substr(0, 30)},
        {"cut inside the index", good.substr(0, 50)},
        {"index end past the file", wrong_index_end},
        {"offsets going backwards", backwards_index},
        {"not a table at all", std::string(5000, '\x5a')},
    };
    for (const damage_t& d : damages) {
        SCOPED_TRACE(d.what);
        TempDir bad;
        write_bytes(bad.path() + "/kqk.gtb.cp4", d.bytes);
        CapturedOutput out;
        ASSERT_FALSE(load_gtb(bad.path().c_str(), 0));
        EXPECT_EQ(out.text(), "info string Gaviota TB directory " + bad.path() +
                                  "/ left out: damaged table file kqk.gtb.cp4\n"
                                  "info string failed to load Gaviota TBs: no usable directory\n");
        EXPECT_TRUE(loaded_paths().empty());
        int score;
        EXPECT_FALSE(hard_score(KQK_WHITE, &score));

        // A sound directory after it still serves the table.
        ASSERT_TRUE(load_gtb((bad.path() + ";" + GTB4).c_str(), 0));
        EXPECT_EQ(loaded_paths(), std::vector<std::string>{GTB4 + "/"});
        EXPECT_TRUE(hard_score(KQK_WHITE, &score));
    }
}

TEST_F(Gtb, NonRegularFilesUnderATableNameAreLeftOut) {
    TempDir bad;
    // The library would block for ever reading a pipe.
    ASSERT_EQ(mkfifo((bad.path() + "/krk.gtb.cp4").c_str(), 0600), 0);
    CapturedOutput out;
    ASSERT_FALSE(load_gtb(bad.path().c_str(), 0));
    EXPECT_TRUE(loaded_paths().empty());
    EXPECT_NE(out.text().find("damaged table file krk.gtb.cp4"), std::string::npos);
}

TEST_F(Gtb, DamageInsideTheCompressedBlocksDoesNotBringTheProgramDown) {
    std::string damaged = read_bytes(GTB4 + "/kqk.gtb.cp4");
    for (size_t i = 80; i < damaged.size(); i += 97)
        damaged[i] = static_cast<char>(damaged[i] ^ 0xa5);
    TempDir bad;
    write_bytes(bad.path() + "/kqk.gtb.cp4", damaged);
    ASSERT_TRUE(load_gtb(bad.path().c_str(), 0));
    EXPECT_EQ(loaded_paths(), std::vector<std::string>{bad.path() + "/"});
    // Whatever the decoder makes of it, every probe returns.
    for (const table_case_t& c : TABLE_CASES) {
        int score;
        hard_score(c.fen, &score);
    }
}

TEST_F(Gtb, OptionHooksLoadReloadAndUnload) {
    EXPECT_EQ(loaded_paths(), std::vector<std::string>{GTB4 + "/"});  // the slash appended

    // The switch is on only for exactly "true", in any case.
    set_use_gtb("true ");
    EXPECT_FALSE(options.use_gtb);
    EXPECT_FALSE(gtb_loaded());
    EXPECT_FALSE(tb_is_initialized());
    set_gtb_path(GTB4.c_str());  // while off: stored, not loaded
    EXPECT_FALSE(gtb_loaded());
    set_use_gtb("TRUE");
    EXPECT_TRUE(options.use_gtb);
    EXPECT_TRUE(gtb_loaded());

    // A path change while on reloads from the new directories; with none
    // left the tablebases are not loaded.
    int score;
    {
        CapturedOutput out;
        set_gtb_path("/nonexistent/gtb");
    }
    EXPECT_FALSE(gtb_loaded());
    EXPECT_FALSE(hard_score(KQK_WHITE, &score));
    set_gtb_path((GTB4 + ";;/nonexistent").c_str());
    EXPECT_TRUE(hard_score(KQK_WHITE, &score));
    // The list reaches the library as given, each directory with its slash.
    set_gtb_path((GTB4 + ";").c_str());
    EXPECT_EQ(loaded_paths(), std::vector<std::string>{GTB4 + "/"});

    // Cache sizes in megabytes, 0 (or a negative number) meaning 32.
    struct cache_case_t {
        int megabytes;
        size_t bytes;
    };
    for (const cache_case_t& c : {cache_case_t{5, 5242880}, cache_case_t{0, 33554432},
                                  cache_case_t{-3, 33554432}, cache_case_t{1, 1048576}}) {
        SCOPED_TRACE(c.megabytes);
        set_gtb_cache_size(c.megabytes);
        EXPECT_EQ(options.gtb_cache_size, c.megabytes);
        TB_STATS stats;
        tbstats_get(&stats);
        EXPECT_EQ(stats.dtm_cachesize + stats.wdl_cachesize, c.bytes);
    }

    // Pool sizes, held to 0..16, rebuild the pool.
    set_gtb_path(GTB4.c_str());
    options.verbosity = VERBOSITY_MEDIUM;
    struct pool_case_t {
        int threads;
        int started;
    };
    for (const pool_case_t& c : {pool_case_t{3, 3}, pool_case_t{0, 0}, pool_case_t{40, 16},
                                 pool_case_t{-1, 0}, pool_case_t{2, 2}}) {
        SCOPED_TRACE(c.threads);
        CapturedOutput out;
        set_probe_pool_size(c.threads);
        EXPECT_EQ(out.text(), "info string loaded Gaviota TBs with a pool of " +
                                  std::to_string(c.started) + " threads\n");
    }
    {
        CapturedOutput out;
        set_gtb_path("/nonexistent/gtb");
        EXPECT_EQ(out.text(),
                  "info string Gaviota TB directory /nonexistent/gtb/ left out: cannot read it\n"
                  "info string failed to load Gaviota TBs: no usable directory\n");
    }
    options.verbosity = VERBOSITY_LOW;

    set_use_gtb("false");
    EXPECT_FALSE(gtb_loaded());
    EXPECT_EQ(gtb_paths(), nullptr);
    EXPECT_FALSE(tb_is_initialized());
    EXPECT_FALSE(hard_score(KQK_WHITE, &score));
    set_use_gtb("false");  // unloading twice is harmless
    EXPECT_FALSE(gtb_loaded());
}

TEST_F(Gtb, WithoutWorkersTheFirmProbeFindsOnlyWhatIsCached) {
    set_probe_pool_size(0);
    int score;
    for (int i = 0; i < 50; ++i) {
        sched_yield();
        ASSERT_FALSE(firm_score(KQK_WHITE, &score));
    }
    int hard;
    ASSERT_TRUE(hard_score(KQK_WHITE, &hard));  // reads the block into the cache
    ASSERT_TRUE(firm_score(KQK_WHITE, &score));
    EXPECT_EQ(score, hard);
}

TEST_F(Gtb, AFirmProbeMissLoadsThePositionInTheBackground) {
    set_probe_pool_size(1);
    int score = 0;
    ASSERT_FALSE(firm_score(KQK_WHITE, &score));  // a fresh cache: nothing there yet
    // Each later miss finds the worker busy or starts it again; one of them
    // finds the block the worker read. Bounded so that a fault fails, not hangs.
    bool found = false;
    for (long i = 0; i < 20000000 && !found; ++i) {
        found = firm_score(KQK_WHITE, &score);
        if (!found) sched_yield();
    }
    ASSERT_TRUE(found);
    int hard;
    ASSERT_TRUE(hard_score(KQK_WHITE, &hard));
    EXPECT_EQ(score, hard);
}

// Kings on e1 and e8, one White piece on `square` (0..63 from a1), Black to
// move: legal wherever the piece stands, a check included.
std::string three_men_fen(char piece, int square) {
    char board[8][8];
    for (auto& rank : board)
        for (char& c : rank) c = '.';
    board[0][4] = 'K';
    board[7][4] = 'k';
    board[square / 8][square % 8] = piece;
    std::string fen;
    for (int rank = 7; rank >= 0; --rank) {
        int empty = 0;
        for (int file = 0; file < 8; ++file) {
            if (board[rank][file] == '.') {
                ++empty;
                continue;
            }
            if (empty > 0) fen += static_cast<char>('0' + empty);
            empty = 0;
            fen += board[rank][file];
        }
        if (empty > 0) fen += static_cast<char>('0' + empty);
        if (rank > 0) fen += '/';
    }
    return fen + " b - - 0 1";
}

TEST_F(Gtb, FirmHitsAgreeWithHardProbesWhileWorkersRead) {
    // Many positions of three tables probed firmly again and again while the
    // workers fill the cache: every hit must be the position's own answer.
    std::vector<std::string> fens;
    for (char piece : {'Q', 'R', 'N'}) {
        for (int square = 0; square < 64; ++square) {
            if (square != 4 && square != 60) fens.push_back(three_men_fen(piece, square));
        }
    }
    auto check_hits = [&](int* hits) {
        for (const std::string& fen : fens) {
            int firm = 0, hard = 0;
            if (!firm_score(fen.c_str(), &firm)) continue;
            ++*hits;
            ASSERT_TRUE(hard_score(fen.c_str(), &hard)) << fen;
            ASSERT_EQ(firm, hard) << fen;
        }
    };
    int hits = 0;
    for (int round = 0; round < 20; ++round) ASSERT_NO_FATAL_FAILURE(check_hits(&hits));
    // Once read by hard probes every position is a firm hit.
    for (const std::string& fen : fens) {
        int score;
        ASSERT_TRUE(hard_score(fen.c_str(), &score)) << fen;
    }
    hits = 0;
    ASSERT_NO_FATAL_FAILURE(check_hits(&hits));
    EXPECT_EQ(hits, static_cast<int>(fens.size()));
}

}  // namespace
