// The search in-process: the clock rule and the stop test, mate scores as
// reported, the main and quiescence searches on positions with known answers,
// repeatable node counts and the ply bound of the main search.
//
// A search polls standard input every 16384 nodes, here the test program's;
// every search below has a depth limit of its own, so an input that is
// closed lets it finish (searches driven by input are tested end to end).
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "captured_output.h"
#include "eval.h"
#include "format.h"
#include "move_generation.h"
#include "move_selection.h"
#include "output.h"
#include "position.h"
#include "search.h"
#include "search_report.h"
#include "search_time.h"
#include "trans_table.h"
#include "uci_options.h"
#include "uci_report.h"

namespace {

// White mates with a1a8 (the rook on b7 holds the seventh rank).
constexpr const char* MATE_IN_1 = "7k/1R6/8/8/8/8/8/R3K3 w - - 0 1";
// No mate in 1; b2b7 (or a1a7) first, then the other rook mates on the eighth.
constexpr const char* MATE_IN_2 = "7k/8/8/8/8/8/1R6/R3K3 w - - 0 1";
// Black's only move is Kb8, then White mates.
constexpr const char* MATED_IN_1 = "k7/3Q4/1K6/8/8/8/8/8 b - - 0 1";
// White is a rook down and mated soon, but d4xg7+ forces Kxg7, and White has
// no move left: the only move that does not lose (the rook on e8 keeps the
// back rank, so no check gives a perpetual).
constexpr const char* STALEMATE_TRAP = "4r2k/6pp/8/8/3Q4/8/2q5/K7 w - - 0 1";
// The side to move has no legal move: checkmated, and stalemated.
constexpr const char* CHECKMATED = "R6k/1R6/8/8/8/8/8/4K3 b - - 0 1";
constexpr const char* STALEMATED = "k7/2Q5/1K6/8/8/8/8/8 b - - 0 1";
// Queens on an open board: long sequences of checks and single replies.
constexpr const char* CHECKS = "6k1/5p2/6p1/8/8/1q6/5PP1/Q5K1 w - - 0 1";
constexpr uint64_t DEFAULT_PV_CACHE_BYTES = 32 * 1048576ULL;
constexpr const char* MIDDLEGAME = "r1bq1rk1/ppp1nppp/4n3/3p3Q/3P4/1BP1B3/PP1N2PP/R4RK1 w - - 1 16";

// Everything printed through the output module while it lives, read back as text.
std::string coord(move_t move) {
    char text[8];
    move_to_coord_str(&root_data.root_pos, move, text);
    return text;
}

// Whether the line, played from the position, is legal and ends in checkmate.
bool line_mates(const char* fen, const move_t* line) {
    position_t pos;
    set_position(&pos, fen);
    for (; *line != NO_MOVE; ++line) {
        if (!is_move_legal(&pos, *line)) return false;
        undo_info_t undo;
        do_move(&pos, *line, &undo);
    }
    move_t moves[MAX_MOVES];
    return is_check(&pos) && generate_legal_moves(&pos, moves) == 0;
}

// Leaves the search record, the options and the root as other tests expect them.
class Search : public ::testing::Test {
protected:
    void SetUp() override {
        saved_options = options;
        options.ponder = false;
        options.multi_pv = 1;
        options.verbosity = VERBOSITY_LOW;
        options.use_book = false;
        init_search_data(&root_data);
    }
    void TearDown() override {
        options = saved_options;
        init_search_data(&root_data);
        set_position(&root_data.root_pos, START_FEN);
    }

    // A fresh search of the position to the given depth, as `go depth` runs it.
    std::string search_to_depth(const char* fen, int depth) {
        CapturedOutput out;
        init_search_data(&root_data);
        set_position(&root_data.root_pos, fen);
        root_data.depth_limit = static_cast<float>(depth);
        deepening_search(&root_data, false);
        EXPECT_EQ(root_data.engine_status, ENGINE_IDLE);
        return out.text();
    }

    options_t saved_options;
};

struct clock_case_t {
    int time, inc, movestogo;
    bool ponder;
    int target, limit;
};

TEST_F(Search, ClockLimits) {
    const clock_case_t cases[] = {
        {60000, 0, 0, false, 2000, 12000},
        {60000, 1000, 1, false, 30000, 59750},
        {60000, 0, 40, false, 3000, 6000},
        {60000, 0, 10, false, 6000, 15000},
        {60000, 0, 0, true, 2500, 12000},
        {60000, 3000, 0, true, 6250, 12000},
        {60000, 12000, 0, true, 12000, 12000},  // the plan stretched no further than the limit
        // The increment arrives after the move: neither value may pass the time
        // left less its reserve, min(time / 10, 100) + 10.
        {1000, 5000, 0, false, 890, 890},
        {200, 0, 1, false, 100, 150},
        {300, 0, 1, false, 150, 225},
        {300, 0, 0, false, 10, 60},
        {20, 1000, 0, false, 8, 8},
        // An empty or overdrawn clock still gets the shortest search.
        {0, 0, 0, false, 1, 1},
        {0, 3000, 0, false, 1, 1},
        {-500, 0, 0, false, 1, 1},
        {5, 0, 2, false, 1, 1},
        // Clocks near the top of int: multi-day games.
        {INT_MAX, 0, 40, false, INT_MAX / 20, INT_MAX / 10},
        {INT_MAX, 0, 1, false, INT_MAX / 2, INT_MAX - 250},
        {INT_MAX, 0, 0, true, INT_MAX / 30 * 5 / 4, INT_MAX / 5},
        {INT_MAX, 0, 1, true, 1342177278, INT_MAX - 250},
        {INT_MAX, INT_MAX, 0, false, INT_MAX - 110, INT_MAX - 250},
    };
    for (const clock_case_t& c : cases) {
        options.ponder = c.ponder;
        options.move_overhead = 10;
        init_search_data(&root_data);
        set_clock_limits(&root_data, c.time, c.inc, c.movestogo);
        EXPECT_EQ(root_data.time_target, c.target)
            << c.time << " " << c.inc << " " << c.movestogo << " ponder " << c.ponder;
        EXPECT_EQ(root_data.time_limit, c.limit)
            << c.time << " " << c.inc << " " << c.movestogo << " ponder " << c.ponder;
    }
}

struct overhead_case_t {
    int overhead, time, inc;
    int target, limit;
};

// The "Move Overhead" beyond the 10 ms the plan allows for comes off both
// values on every move, and the whole overhead off the last reserve.
TEST_F(Search, ClockLimitsKeepTheMoveOverheadBack) {
    const overhead_case_t cases[] = {
        {10, 60000, 0, 2000, 12000},  // the default: the plan as without the option
        {0, 60000, 0, 2000, 12000},
        {0, 1000, 5000, 900, 900},  // only the reserve shrinks below 10
        {500, 60000, 0, 1510, 11510},
        {500, 2000, 0, 1, 1},  // 66 - 490 and 400 - 490: the shortest search
        {50, 1000, 10, 3, 160},
        {50, 3000, 1000, 1060, 710},  // both well below the cap 3000 - 100 - 50
        {5000, 10000, 0, 1, 1},
        {-7, 1000, 5000, 900, 900},  // a spin set out of range is held to 0..5000
        {9000, 10000, 0, 1, 1},
    };
    options.ponder = false;
    for (const overhead_case_t& c : cases) {
        options.move_overhead = c.overhead;
        init_search_data(&root_data);
        set_clock_limits(&root_data, c.time, c.inc, 0);
        EXPECT_EQ(root_data.time_target, c.target) << c.overhead << " " << c.time << " " << c.inc;
        EXPECT_EQ(root_data.time_limit, c.limit) << c.overhead << " " << c.time << " " << c.inc;
    }
    options.move_overhead = 10;
}

struct stop_case_t {
    const char* what;
    int status;
    bool infinite;
    int elapsed;
    int time_limit, time_target, time_bonus;
    int root_move_index;
    bool resolving_fail_high;
    uint64_t nodes, node_limit;
    bool stop;
};

TEST_F(Search, ShouldStopSearching) {
    const stop_case_t cases[] = {
        {"no limits", ENGINE_THINKING, false, 100000, 0, 0, 0, 0, false, 1000000, 0, false},
        {"stop arrived", ENGINE_ABORTED, false, 0, 0, 0, 0, 0, false, 0, 0, true},
        {"pondering", ENGINE_PONDERING, false, 9000, 1000, 500, 0, 1, false, 100, 10, false},
        {"infinite", ENGINE_THINKING, true, 9000, 1000, 500, 0, 1, false, 100, 10, false},
        {"limit reached", ENGINE_THINKING, false, 1000, 1000, 0, 0, 0, false, 0, 0, true},
        {"limit ahead", ENGINE_THINKING, false, 999, 1000, 0, 0, 0, false, 0, 0, false},
        {"target, second move", ENGINE_THINKING, false, 500, 0, 500, 0, 1, false, 0, 0, true},
        {"target, first move", ENGINE_THINKING, false, 500, 0, 500, 0, 0, false, 0, 0, false},
        {"target, third move", ENGINE_THINKING, false, 500, 0, 500, 0, 2, false, 0, 0, false},
        {"bonus extends target", ENGINE_THINKING, false, 500, 0, 400, 200, 1, false, 0, 0, false},
        {"four targets", ENGINE_THINKING, false, 2001, 0, 500, 0, 0, false, 0, 0, true},
        {"four targets exactly", ENGINE_THINKING, false, 2000, 0, 500, 0, 0, false, 0, 0, false},
        {"four targets, fail high", ENGINE_THINKING, false, 2001, 0, 500, 0, 0, true, 0, 0, false},
        {"four targets with bonus", ENGINE_THINKING, false, 2001, 0, 400, 200, 0, false, 0, 0,
         false},
        {"nodes reached", ENGINE_THINKING, false, 0, 0, 0, 0, 0, false, 5000, 5000, true},
        {"nodes ahead", ENGINE_THINKING, false, 0, 0, 0, 0, 0, false, 4999, 5000, false},
        {"nodes with time", ENGINE_THINKING, false, 10, 1000, 500, 0, 0, false, 5000, 5000, true},
    };
    for (const stop_case_t& c : cases) {
        init_search_data(&root_data);
        root_data.engine_status = c.status;
        root_data.infinite = c.infinite;
        root_data.timer.elapsed_millis = c.elapsed;  // a stopped clock reads its total
        root_data.time_limit = c.time_limit;
        root_data.time_target = c.time_target;
        root_data.time_bonus = c.time_bonus;
        root_data.root_move_index = c.root_move_index;
        root_data.resolving_fail_high = c.resolving_fail_high;
        root_data.nodes_searched = c.nodes;
        root_data.node_limit = c.node_limit;
        EXPECT_EQ(should_stop_searching(&root_data), c.stop) << c.what;
    }
}

// Between the stop tests of every 16384 nodes, the hard time limit alone is
// read every 1024 nodes, so that a short clock is not overrun by some 20 ms.
// Pondering and infinite searches wait for the full stop test; a node limit
// is compared at every node (below).
TEST_F(Search, HardTimeLimitIsReadEvery1024Nodes) {
    struct case_t {
        const char* what;
        engine_status_t status;
        bool infinite;
        uint64_t nodes_before;
        int elapsed, time_limit;
        uint64_t node_limit;
        bool aborted;
    };
    const case_t cases[] = {
        {"limit passed", ENGINE_THINKING, false, 1023, 30, 30, 0, true},
        {"limit ahead", ENGINE_THINKING, false, 1023, 29, 30, 0, false},
        {"between reads", ENGINE_THINKING, false, 1022, 30, 30, 0, false},
        {"no time limit", ENGINE_THINKING, false, 1023, 30, 0, 0, false},
        {"node limit only", ENGINE_THINKING, false, 2047, 0, 0, 2000, true},
        {"pondering", ENGINE_PONDERING, false, 1023, 30, 30, 0, false},
        {"infinite", ENGINE_THINKING, true, 1023, 30, 30, 0, false},
    };
    // A completed search leaves its first iteration completed, which the
    // limits wait for.
    search_to_depth(MATE_IN_1, 2);
    for (const case_t& c : cases) {
        root_data.engine_status = c.status;
        root_data.infinite = c.infinite;
        init_timer(&root_data.timer);
        root_data.timer.elapsed_millis = c.elapsed;  // a stopped clock reads its total
        root_data.time_limit = c.time_limit;
        root_data.time_target = 0;
        root_data.node_limit = c.node_limit;
        root_data.nodes_searched = c.nodes_before;
        open_node(&root_data, 1);
        EXPECT_EQ(root_data.engine_status == ENGINE_ABORTED, c.aborted) << c.what;
    }
    root_data.engine_status = ENGINE_IDLE;
}

// `go nodes` is compared at every node of the main thread, not only at its
// checkpoints (these node counts are none), so that one thread stops at the
// limit exactly. A pondering or an infinite search has no node limit, as in
// should_stop_searching.
TEST_F(Search, NodeLimitIsComparedAtEveryNode) {
    struct case_t {
        const char* what;
        engine_status_t status;
        bool infinite;
        uint64_t nodes_before, node_limit;
        bool aborted;
    };
    const case_t cases[] = {
        {"limit reached", ENGINE_THINKING, false, 1999, 2000, true},
        {"limit ahead", ENGINE_THINKING, false, 1998, 2000, false},
        {"limit passed", ENGINE_THINKING, false, 2500, 2000, true},
        {"no limit", ENGINE_THINKING, false, 1999, 0, false},
        {"pondering", ENGINE_PONDERING, false, 1999, 2000, false},
        {"infinite", ENGINE_THINKING, true, 1999, 2000, false},
    };
    // A completed search has an answer, which the limits wait for.
    search_to_depth(MATE_IN_1, 2);
    for (const case_t& c : cases) {
        root_data.engine_status = c.status;
        root_data.infinite = c.infinite;
        root_data.time_limit = 0;
        root_data.time_target = 0;
        root_data.node_limit = c.node_limit;
        root_data.nodes_searched = c.nodes_before;
        open_node(&root_data, 1);
        EXPECT_EQ(root_data.engine_status == ENGINE_ABORTED, c.aborted) << c.what;
    }
    root_data.engine_status = ENGINE_IDLE;
    root_data.infinite = false;
}

// A node limit holds from the first node: with one node the answer is the
// first legal move, before any root move has its quiescence score, and the
// last line reports that node and the move; the answer still names a reply.
TEST_F(Search, NodeLimitHoldsFromTheFirstNode) {
    CapturedOutput out;
    init_search_data(&root_data);
    set_position(&root_data.root_pos, MIDDLEGAME);
    root_data.node_limit = 1;
    deepening_search(&root_data, false);
    EXPECT_EQ(root_data.nodes_searched, 1u);
    move_t moves[MAX_MOVES];
    ASSERT_GT(generate_legal_moves(&root_data.root_pos, moves), 0);
    EXPECT_EQ(root_data.pv[0], moves[0]);
    const std::string text = out.text();
    EXPECT_TRUE(std::regex_match(
        text, std::regex("info depth 0 time [0-9]+ nodes 1 nps [0-9]+ pv " + coord(moves[0]) +
                         " \nbestmove " + coord(moves[0]) + " ponder [a-h][1-8][a-h][1-8]\n")))
        << text;
}

TEST_F(Search, MateScoresAreReportedInMoves) {
    const int cases[][2] = {
        {31999, 1},   {31998, 1},  {31997, 2},   {31995, 3},
        {-31998, -1}, {-32000, 0}, {-31997, -2}, {31873, 64},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(reported_mate_moves(c[0]), c[1]) << c[0];
    }
    EXPECT_TRUE(is_mate_score(31999));
    EXPECT_TRUE(is_mate_score(-31998));
    EXPECT_FALSE(is_mate_score(31872));
    EXPECT_FALSE(is_mate_score(-31872));
}

// The principal-variation line, a mate score in moves among its fields, and a
// line shorter than the depth continued from the transposition table with one
// blank after each move.
TEST_F(Search, PrincipalVariationLine) {
    clear_transposition_table(&root_data.table_user);
    set_position(&root_data.root_pos, MIDDLEGAME);
    position_t pos;
    copy_position(&pos, &root_data.root_pos);
    const move_t first = coord_str_to_move(&pos, "a1e1");
    ASSERT_NE(first, NO_MOVE);
    undo_info_t undo;
    do_move(&pos, first, &undo);
    const move_t second = coord_str_to_move(&pos, "f7f5");
    ASSERT_NE(second, NO_MOVE);
    put_transposition(&root_data.table_user, &pos, second, 3, 20, SCORE_EXACT, false, 0);

    root_data.root_moves[0].move = first;
    root_data.root_moves[0].pv[0] = first;
    root_data.root_moves[0].score = 31995;
    root_data.root_moves[0].seldepth = 7;
    root_data.root_moves[0].depth = 3;
    root_data.root_moves[1].move = NO_MOVE;
    root_data.current_depth = 3.0f;
    root_data.nodes_searched = 1000;
    CapturedOutput out;
    report_multipv(&root_data);
    // The clock never ran: time 1 and nodes / 2 per millisecond.
    EXPECT_EQ(out.text(),
              "info multipv 1 depth 3 seldepth 7 score mate 3 time 1 nodes 1000 nps 500000 "
              "hashfull " +
                  std::to_string(get_hashfull(&root_data.table_user)) +
                  " tbhits 0 pv a1e1 f7f5 \n");
    clear_transposition_table(&root_data.table_user);
}

// A line whose score is a bound says which, after the score, cp or mate alike.
TEST_F(Search, BoundScoresAreMarkedOnTheirLines) {
    set_position(&root_data.root_pos, MIDDLEGAME);
    const struct {
        int score;
        int score_type;
        const char* text;
    } cases[] = {
        {40, SCORE_EXACT, " score cp 40 time "},
        {75, SCORE_LOWERBOUND, " score cp 75 lowerbound time "},
        {-12, SCORE_UPPERBOUND, " score cp -12 upperbound time "},
        {mate_in(5), SCORE_LOWERBOUND, " score mate 3 lowerbound time "},
        {mated_in(4), SCORE_UPPERBOUND, " score mate -2 upperbound time "},
    };
    for (const auto& c : cases) {
        root_data.root_moves[0].move = coord_str_to_move(&root_data.root_pos, "a1e1");
        root_data.root_moves[0].pv[0] = root_data.root_moves[0].move;
        root_data.root_moves[0].pv[1] = NO_MOVE;
        root_data.root_moves[0].score = c.score;
        root_data.root_moves[0].score_type = c.score_type;
        root_data.root_moves[0].depth = 1;
        root_data.root_moves[1].move = NO_MOVE;
        root_data.current_depth = 1.0f;
        CapturedOutput out;
        report_multipv(&root_data);
        EXPECT_NE(out.text().find(c.text), std::string::npos) << out.text();
    }
}

// The search prints nothing itself: another reporter installed hears its lines
// and its answer, and standard output stays empty.
TEST_F(Search, ReportsThroughTheInstalledReporterOnly) {
    static std::vector<std::string> heard;
    heard.clear();
    search_reporter_t recording = uci_reporter;
    recording.line = [](const search_line_t* line) {
        char text[8];
        move_to_coord_str(&line->search_data->root_pos, line->moves[0], text);
        heard.push_back(std::string("line ") + text);
    };
    recording.bestmove = [](const position_t* pos, move_t best, move_t) {
        char text[8];
        move_to_coord_str(pos, best, text);
        heard.push_back(std::string("bestmove ") + text);
    };
    set_search_reporter(&recording);
    const std::string text = search_to_depth(MATE_IN_1, 2);
    set_search_reporter(&uci_reporter);
    EXPECT_EQ(text, "");
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.front(), "line a1a8");
    EXPECT_EQ(heard.back(), "bestmove a1a8");
}

TEST_F(Search, FindsMatesAndStalemate) {
    search_to_depth(MATE_IN_1, 4);
    EXPECT_EQ(coord(root_data.pv[0]), "a1a8");
    EXPECT_EQ(root_data.pv[1], NO_MOVE);
    EXPECT_EQ(root_data.best_score, mate_in(1));

    std::string text = search_to_depth(MATE_IN_2, 5);
    EXPECT_EQ(root_data.best_score, mate_in(3));
    EXPECT_TRUE(line_mates(MATE_IN_2, root_data.pv)) << text;
    EXPECT_NE(text.find(" score mate 2 "), std::string::npos) << text;

    text = search_to_depth(MATED_IN_1, 4);
    EXPECT_EQ(coord(root_data.pv[0]), "a8b8");
    EXPECT_EQ(root_data.best_score, mated_in(2));
    EXPECT_TRUE(line_mates(MATED_IN_1, root_data.pv)) << text;
    EXPECT_NE(text.find(" score mate -1 "), std::string::npos) << text;

    search_to_depth(STALEMATE_TRAP, 5);
    EXPECT_EQ(coord(root_data.pv[0]), "d4g7");
    EXPECT_EQ(root_data.best_score, 0);
}

// The reply to ponder on after an answer whose line holds no second move: the
// table's move where it is legal after the answer, else the best reply by a
// one-ply look; none after a mate or a stalemate. The table is only read.
TEST_F(Search, ExpectedReplyAfterTheAnswer) {
    const struct {
        const char* fen;
        const char* answer;
        const char* stored;  // the table's move after the answer, or nullptr
        const char* reply;   // "" for none
    } cases[] = {
        {MATE_IN_1, "a1a8", nullptr, ""},
        {"8/8/8/8/8/8/5K2/7k w - - 0 1", "f2f1", nullptr, "h1h2"},  // the only reply
        {"7k/5K2/8/6P1/8/8/8/8 w - - 0 1", "g5g6", nullptr, ""},    // stalemate
        // The queen taken back rather than a quiet move, unless the table
        // holds another move legal there.
        {"3qk3/8/8/3r4/8/8/8/3QK3 w - - 0 1", "d1d5", nullptr, "d8d5"},
        {"3qk3/8/8/3r4/8/8/8/3QK3 w - - 0 1", "d1d5", "e8e7", "e8e7"},
        {"3qk3/8/8/3r4/8/8/8/3QK3 w - - 0 1", "d1d5", "e2e4", "d8d5"},  // not legal there
        // A reply that mates before one that wins a pawn.
        {"B5k1/5ppp/8/8/8/8/r1P2PPP/6K1 w - - 0 1", "a8b7", nullptr, "a2a1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.fen) + " " + c.answer);
        clear_transposition_table(&root_data.table_user);
        position_t root;
        set_position(&root, c.fen);
        const move_t answer = coord_str_to_move(&root, c.answer);
        ASSERT_NE(answer, NO_MOVE);
        position_t after;
        copy_position(&after, &root);
        undo_info_t undo;
        do_move(&after, answer, &undo);
        if (c.stored != nullptr) {
            move_t stored = coord_str_to_move(&after, c.stored);
            if (stored == NO_MOVE) stored = create_move(E2, E4, WP, EMPTY);
            put_transposition(&root_data.table_user, &after, stored, 5, 0, SCORE_EXACT, false, 0);
        }
        const move_t reply = expected_reply(&root_data, &root, answer);
        EXPECT_EQ(reply == NO_MOVE ? std::string() : coord(reply), c.reply);
        if (reply != NO_MOVE) {
            EXPECT_TRUE(is_move_legal(&after, reply));
        }
    }
    clear_transposition_table(&root_data.table_user);
}

// Also below the root: mated at the node's own ply, stalemate a draw, in the
// main search and in the quiescence search alike.
TEST_F(Search, NodeWithoutLegalMoves) {
    position_t pos;
    for (int ply : {1, 2, 5}) {
        search_node_t* record = &root_data.search_stack[ply - 1];
        set_position(&pos, CHECKMATED);
        EXPECT_EQ(search(&root_data, &pos, record, ply, -SCORE_INFINITY, SCORE_INFINITY, 3.0f),
                  mated_in(ply));
        EXPECT_EQ(search(&root_data, &pos, record, ply, -100, -99, 1.0f), mated_in(ply));
        EXPECT_EQ(quiesce(&root_data, &pos, record, ply, -SCORE_INFINITY, SCORE_INFINITY, 0.0f),
                  mated_in(ply));
        EXPECT_EQ(record->pv[ply], NO_MOVE);
        // (At a null window the side a queen down is razored before its moves
        // are generated.)
        set_position(&pos, STALEMATED);
        EXPECT_EQ(search(&root_data, &pos, record, ply, -SCORE_INFINITY, SCORE_INFINITY, 3.0f), 0);
        EXPECT_EQ(search(&root_data, &pos, record, ply, -100, 100, 1.0f), 0);
        EXPECT_EQ(record->pv[ply], NO_MOVE);
    }
}

// The default search's histories and its corrections of the static score
// outlast a search and serve the next one of the same game; a new game
// forgets them as its first search starts, and so does a search by the
// classic numbers, which keep none.
TEST_F(Search, HistoriesLastUntilANewGame) {
    const auto learnt = [] {
        const auto any = [](const auto& table) {
            const auto* first = reinterpret_cast<const unsigned char*>(&table);
            return std::any_of(first, first + sizeof table, [](unsigned char b) { return b != 0; });
        };
        return any(root_data.butterfly_history) && any(root_data.continuation_history) &&
               any(root_data.correction_history);
    };
    const struct {
        bool new_game;
        const search_params_t* next;
        bool kept;
    } cases[] = {
        {false, &DEFAULT_SEARCH_PARAMS, true},
        {true, &DEFAULT_SEARCH_PARAMS, false},
        {false, &CLASSIC_SEARCH_PARAMS, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.new_game ? "a new game" : "the same game") + ", " +
                     (c.next == &CLASSIC_SEARCH_PARAMS ? "classic" : "default") + " numbers next");
        start_new_game();
        search_to_depth(MIDDLEGAME, 8);
        ASSERT_TRUE(learnt());
        const int limit =
            DEFAULT_SEARCH_PARAMS.correction_limit * DEFAULT_SEARCH_PARAMS.correction_grain;
        for (const auto& side : root_data.correction_history)
            for (const int32_t value : side) ASSERT_LE(std::abs(value), limit);
        // The next search starts.
        if (c.new_game) start_new_game();
        root_data.params = c.next;
        prepare_histories(&root_data);
        EXPECT_EQ(learnt(), c.kept);
        root_data.params = &DEFAULT_SEARCH_PARAMS;
    }
}

// `go depth 1` is answered by a depth-1 search, reported as depth 1. (`go
// nodes 0`, the first iteration, is tested through the program: it is a
// depth limit of the `go` command.)
TEST_F(Search, ShortestSearchesAnswerASearchedMove) {
    const std::string depth_one = search_to_depth(MATE_IN_1, 1);
    EXPECT_EQ(root_data.current_depth, 1.0f);
    EXPECT_EQ(coord(root_data.pv[0]), "a1a8");
    EXPECT_NE(depth_one.find("info multipv 1 depth 1 "), std::string::npos) << depth_one;
    EXPECT_EQ(depth_one.find(" depth 2 "), std::string::npos) << depth_one;
}

// The same search twice from the same start visits the same nodes and answers
// the same line. What outlives a search is reset: the transposition table
// (its generation too, since empty slots compete for replacement by age), the
// PV cache, and the histories of the game (a new game forgets them).
TEST_F(Search, FixedDepthSearchIsRepeatable) {
    uint64_t nodes[2];
    std::vector<move_t> lines[2];
    std::string outputs[2];
    for (int run = 0; run < 2; ++run) {
        clear_transposition_table(&root_data.table_user);
        set_transposition_age(0, &root_data.table_user);
        init_pv_cache(&root_data.pv_cache, DEFAULT_PV_CACHE_BYTES);
        start_new_game();
        outputs[run] = search_to_depth(MIDDLEGAME, 8);
        nodes[run] = root_data.nodes_searched;
        for (const move_t* m = root_data.pv; *m != NO_MOVE; ++m) lines[run].push_back(*m);
    }
    EXPECT_EQ(nodes[0], nodes[1]);
    EXPECT_EQ(lines[0], lines[1]);
    // The reports differ only in their clock readings.
    const std::regex clock(" (time|nps) [0-9]+");
    EXPECT_EQ(std::regex_replace(outputs[0], clock, ""), std::regex_replace(outputs[1], clock, ""));
    EXPECT_GT(nodes[0], 1000u);
    EXPECT_EQ(root_data.current_depth, 8.0f);
    // The root position is restored after the search.
    position_t start;
    set_position(&start, MIDDLEGAME);
    EXPECT_EQ(root_data.root_pos.hash, start.hash);
    EXPECT_EQ(coord(root_data.pv[0]).size(), 4u);
    clear_transposition_table(&root_data.table_user);
}

// The main search stops at ply 124 with the static score, so that long
// sequences of checks and single replies stay inside the 128 records of the
// stack; deep searches of such positions run through.
TEST_F(Search, MainSearchStaysWithinTheStack) {
    position_t pos;
    set_position(&pos, CHECKS);
    eval_data_t ed;
    const int static_score = full_eval(&root_data.eval_caches, &pos, &ed);
    for (int ply : {124, 125, 127}) {
        EXPECT_EQ(search(&root_data, &pos, &root_data.search_stack[ply - 1], ply, -SCORE_INFINITY,
                         SCORE_INFINITY, 10.0f),
                  static_score)
            << ply;
    }
    // Near the bound, every extension and quiescence ply still has its record.
    const int score = search(&root_data, &pos, &root_data.search_stack[115], 116, -SCORE_INFINITY,
                             SCORE_INFINITY, 12.0f);
    EXPECT_GT(score, -SCORE_INFINITY);
    EXPECT_LT(score, SCORE_INFINITY);
    EXPECT_EQ(pos.hash, hash_position(&pos));

    clear_transposition_table(&root_data.table_user);
    search_to_depth(CHECKS, 12);
    EXPECT_TRUE(is_move_legal(&root_data.root_pos, root_data.pv[0]));
    clear_transposition_table(&root_data.table_user);
}

}  // namespace
