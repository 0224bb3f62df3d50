// End-to-end tests of the search through the built program: every form of
// `go`, the commands obeyed while it searches, how it ends, the format of its
// reports, and the bench and epd commands. Searches that depend on input
// arriving while they run are driven line by line.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_helpers.h"
#include "format.h"
#include "move.h"
#include "move_generation.h"
#include "position.h"
#include "settings.h"

namespace {

constexpr const char* START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
constexpr const char* MIDDLEGAME = "r1bq1rk1/ppp1nppp/4n3/3p3Q/3P4/1BP1B3/PP1N2PP/R4RK1 w - - 1 16";
// The best move of depth 7, searched first at depth 8, scores there less than
// the move it replaced had scored at depth 7: the line reported must still be
// that of the move answered.
constexpr const char* BEST_MOVE_CHANGES = "4r1k1/ppq3pp/3b4/2pP4/2Q1p3/4B1P1/PP5P/R5K1 b - - 0 20";
// White mates with a1a8.
constexpr const char* MATE_IN_1 = "7k/1R6/8/8/8/8/8/R3K3 w - - 0 1";
// White mates in two moves, not in one.
constexpr const char* MATE_IN_2 = "7k/8/8/8/8/8/1R6/R3K3 w - - 0 1";
// Mates in two (h6h7) and in three (f3f8) with a single mating first move,
// which the search proves only after more nodes than it searches between two
// reads of its input.
constexpr const char* MATE_IN_2_SACRIFICE =
    "r1bq2rk/pp3pbp/2p1p1pQ/7P/3P4/2PB1N2/PP3PPR/2KR4 w - - 0 1";
constexpr const char* MATE_IN_3_SACRIFICE = "r3q1kr/ppp5/3p2pQ/8/3PP1b1/5R2/PPP3P1/5RK1 w - - 0 1";
constexpr const char* CHECKMATED = "R6k/1R6/8/8/8/8/8/4K3 b - - 0 1";
constexpr const char* STALEMATED = "k7/2Q5/1K6/8/8/8/8/8 b - - 0 1";
// White's only legal move is Kxb2.
constexpr const char* SINGLE_REPLY = "k7/8/8/8/8/8/1q6/K7 w - - 0 1";
// Sixteen queens: the quiescence scores of the root moves alone take seconds,
// and the first iteration longer.
constexpr const char* QUEENS = "k7/qqqqqqq1/1q6/8/8/6Q1/1QQQQQQQ/7K w - - 0 1";

// Generous bounds for liveness only: a search that should answer does so well within them.
constexpr int ANSWER_MS = 60000;
constexpr int PROMPT_MS = 10000;

const std::string MOVE = "[a-h][1-8][a-h][1-8][nbrq]?";
const std::regex BESTMOVE("^bestmove (" + MOVE + ")(?: ponder (" + MOVE + "))?$");
const std::regex PV_LINE(
    "^info multipv 1 depth ([0-9]+) seldepth ([0-9]+) score (cp|mate) (-?[0-9]+)"
    "(?: lowerbound| upperbound)? time ([0-9]+) "
    "nodes ([0-9]+) nps ([0-9]+) hashfull ([0-9]+) tbhits ([0-9]+) pv ((?:" +
    MOVE + " )+)$");

std::string position_command(const std::string& fen, const std::string& moves) {
    return "position fen " + fen + (moves.empty() ? "" : " moves " + moves);
}

struct search_answer_t {
    std::string best;
    std::string ponder;  // empty without a ponder move
    std::vector<std::string> pv_lines;
    int last_depth = 0;
    std::string last_score;  // "cp N" or "mate N" of the last line
};

// Checks the principal-variation lines and the bestmove line of one search
// (the lines up to and including bestmove) and returns what they said.
search_answer_t check_search_output(const std::vector<std::string>& lines, const std::string& fen,
                                    const std::string& played) {
    search_answer_t answer;
    std::vector<std::string> last_pv;
    for (const std::string& line : lines) {
        std::smatch m;
        if (line.rfind("info multipv", 0) == 0) {
            if (!std::regex_match(line, m, PV_LINE)) {
                ADD_FAILURE() << "malformed line: " << line;
                continue;
            }
            answer.pv_lines.push_back(line);
            const int depth = std::stoi(m[1]);
            EXPECT_GE(depth, std::max(answer.last_depth, 1)) << line;
            answer.last_depth = depth;
            answer.last_score = m[3].str() + " " + m[4].str();
            const uint64_t time = std::stoull(m[5]), nodes = std::stoull(m[6]),
                           nps = std::stoull(m[7]);
            EXPECT_GE(time, 1u) << line;
            EXPECT_EQ(nps, nodes / (time + 1) * 1000) << line;
            EXPECT_LE(std::stoi(m[8]), 1000) << line;
            EXPECT_EQ(m[9], "0") << line;
            last_pv = split_words(m[10]);
            EXPECT_TRUE(legal_line(fen, played, last_pv)) << "illegal line: " << line;
        } else if (std::regex_match(line, m, BESTMOVE)) {
            answer.best = m[1];
            answer.ponder = m[2];
        } else if (line.rfind("info time", 0) == 0) {
            // The once-a-second progress line.
            if (!std::regex_match(
                    line, m,
                    std::regex(
                        "^info time ([0-9]+) nodes ([0-9]+) nps ([0-9]+) hashfull ([0-9]+)$"))) {
                ADD_FAILURE() << "malformed line: " << line;
                continue;
            }
            const uint64_t time = std::stoull(m[1]);
            EXPECT_GE(time, 1000u) << line;
            EXPECT_EQ(std::stoull(m[3]), std::stoull(m[2]) / time * 1000) << line;
        }
    }
    EXPECT_FALSE(answer.best.empty()) << "no bestmove";
    EXPECT_FALSE(answer.pv_lines.empty()) << "no principal variation";
    std::vector<std::string> answered = {answer.best};
    if (!answer.ponder.empty()) answered.push_back(answer.ponder);
    EXPECT_TRUE(legal_line(fen, played, answered)) << answer.best << " " << answer.ponder;
    // The answer is the line last reported.
    if (!last_pv.empty()) {
        EXPECT_EQ(answer.best, last_pv[0]);
        if (!answer.ponder.empty() && last_pv.size() > 1) {
            EXPECT_EQ(answer.ponder, last_pv[1]);
        }
    }
    return answer;
}

class SearchEndToEnd : public EngineProcessTest {
protected:
    std::unique_ptr<engine_session_t> start() {
        auto session = std::make_unique<engine_session_t>(work, root / "stderr");
        EXPECT_TRUE(session->started());
        // Past the banner, whatever its lines.
        session->send("isready");
        EXPECT_TRUE(session->wait_for("^readyok$", PROMPT_MS));
        session->take_lines();
        return session;
    }

    // Sends the position and the `go`, waits for the answer and checks it.
    search_answer_t go(engine_session_t* session, const std::string& fen, const std::string& played,
                       const std::string& go_command) {
        EXPECT_TRUE(session->send(position_command(fen, played)));
        EXPECT_TRUE(session->send(go_command));
        if (!session->wait_for("^bestmove", ANSWER_MS)) {
            ADD_FAILURE() << go_command << ": no bestmove in:\n" << session->all_output();
            return {};
        }
        return check_search_output(session->take_lines(), fen, played);
    }

    // After a search has answered: the program still reads commands.
    void expect_alive(engine_session_t* session) {
        EXPECT_TRUE(session->send("isready"));
        EXPECT_TRUE(session->wait_for("^readyok$", PROMPT_MS));
        EXPECT_TRUE(session->alive());
        session->take_lines();
    }

    std::string err() { return read_file(root / "stderr"); }
};

struct go_case_t {
    const char* fen;
    const char* played;
    const char* go;
    int last_depth;                 // 0: any
    std::set<std::string> answers;  // empty: any legal move
};

// Every limit of `go` ends the search by itself with a legal answer; clock
// fields are those of the side to move.
TEST_F(SearchEndToEnd, EveryGoFormAnswersALegalMove) {
    const go_case_t cases[] = {
        {START, "", "go depth 5", 5, {}},
        {START, "", "go depth 1", 1, {}},
        {BEST_MOVE_CHANGES, "", "go depth 8", 8, {}},
        {START, "e2e4 e7e5", "go nodes 30000", 0, {}},
        {START, "", "go nodes 0", 2, {}},
        {MIDDLEGAME, "", "go movetime 300", 0, {}},
        {START, "", "go wtime 3000 btime 3000 winc 50 binc 50 movestogo 5", 0, {}},
        {START, "e2e4", "go wtime 100000 btime 2000 winc 0 binc 100", 0, {}},
        {START, "e2e4", "go wtime 0 btime 0", 0, {}},
        {START, "", "go wtime 1000 winc 5000", 0, {}},
        {START, "", "go searchmoves a2a3 h2h4 depth 5", 5, {"a2a3", "h2h4"}},
        {MIDDLEGAME, "", "go searchmoves g2g3 depth 3", 3, {"g2g3"}},
        // `mate` is kept but does not limit the search; the mate ends it.
        {MATE_IN_2, "", "go mate 2", 0, {}},
        {MATE_IN_1, "", "go depth 6", 0, {"a1a8"}},
    };
    std::unique_ptr<engine_session_t> session = start();
    for (const go_case_t& c : cases) {
        SCOPED_TRACE(c.go);
        search_answer_t answer = go(session.get(), c.fen, c.played, c.go);
        if (c.last_depth != 0) {
            EXPECT_EQ(answer.last_depth, c.last_depth);
        }
        if (!c.answers.empty()) {
            EXPECT_EQ(c.answers.count(answer.best), 1u) << answer.best;
        }
    }
    session->take_lines();
    expect_alive(session.get());
    session->close_input();
    engine_run_t result;
    ASSERT_TRUE(session->wait_exit(&result, PROMPT_MS));
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(err(), "");
}

// Double Fischer random chess, each side castling with files of its own: the
// answers and lines are legal by those rules (read here in Chess960 mode as
// well), and castling is found where it is the one good move: White's
// king-side castle and Black's queen-side castle each mate, and no other move
// does.
TEST_F(SearchEndToEnd, DoubleFischerRandomAnswersAreLegal) {
    const struct {
        const char* fen;
        const char* played;
        const char* answer;  // "": any legal move
    } cases[] = {
        {"bqrbknrn/pppppppp/8/8/8/8/PPPPPPPP/NRKNBBQR w BHcg - 0 1", "", ""},
        {"bqrbknrn/pppppppp/8/8/8/8/PPPPPPPP/NRKNBBQR w BHcg - 0 1", "d1e3 f8e6", ""},
        {"rkrbbqnn/pppppppp/8/8/8/8/PPPPPPPP/NBBQNRKR w HFca - 0 1", "", ""},
        {"2r1k1r1/pppppppp/8/8/8/8/PPPPPPPP/1RK4R w BHcg - 0 1", "c1b1", ""},
        {"2r2k1r/pp1bppbp/2n3p1/q1pp4/3P1B2/2P1PN2/PP1Q1PPP/RK2R3 w KQkq - 0 1", "", ""},
        {"4rk1r/ppppp1pp/8/8/8/1Q6/PPP3PP/6KR w Heh - 0 1", "", "g1h1"},
        {"rk3br1/ppp1pppp/8/8/1q6/8/PPP1PPPP/2RK3R b HCga - 0 1", "", "b8a8"},
    };
    const bool saved_chess960 = options.chess960;
    options.chess960 = true;  // for the legality checks made here
    std::unique_ptr<engine_session_t> session = start();
    EXPECT_TRUE(session->send("setoption name UCI_Chess960 value true"));
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.fen) + " moves " + c.played);
        const search_answer_t answer = go(session.get(), c.fen, c.played, "go depth 6");
        if (*c.answer != '\0') {
            EXPECT_EQ(answer.best, c.answer);
            EXPECT_EQ(answer.last_score, "mate 1");
        }
    }
    options.chess960 = saved_chess960;
    expect_alive(session.get());
    session->close_input();
    engine_run_t result;
    ASSERT_TRUE(session->wait_exit(&result, PROMPT_MS));
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(err(), "");
}

// The legal replies in the position after the moves played and the answer.
int replies_after(const std::string& fen, const std::string& played, const std::string& answer) {
    position_t pos;
    set_position(&pos, fen.c_str());
    std::vector<std::string> moves = split_words(played);
    moves.push_back(answer);
    for (const std::string& text : moves) {
        const move_t move = coord_str_to_move(&pos, text.c_str());
        if (move == NO_MOVE) return -1;
        undo_info_t undo;
        do_move(&pos, move, &undo);
    }
    move_t replies[MAX_MOVES];
    return generate_legal_moves(&pos, replies);
}

// Searched with 38500 nodes and the classic weights ("Classic Evaluation"),
// the root fails high at depth 11 and the limit ends the search before the
// window is widened: the line answered holds the answer alone. Where the
// root fails high depends on the evaluation; the classic weights stay.
constexpr const char* FAIL_HIGH_AT_THE_LIMIT =
    "rq3rk1/ppp2ppp/1bnpb3/3N2B1/3NP3/7P/PPPQ1PP1/2KR3R w - - 7 14";

// Whenever the position after the answer has a legal reply the answer names
// one to ponder on, legal there, also when the search's line ends with the
// answer (a fail high, a depth-1 search, a drawn ending after the answer);
// an answer that mates leaves none.
TEST_F(SearchEndToEnd, PonderMoveWheneverTheAnswerLeavesAReply) {
    const struct {
        const char* fen;
        const char* go;
        bool one_move_line;    // the search's last line holds the answer alone
        bool classic_weights;  // searched with "Classic Evaluation" on
    } cases[] = {
        {FAIL_HIGH_AT_THE_LIMIT, "go nodes 38500", true, true},
        {START, "go depth 1", true, false},
        {MIDDLEGAME, "go depth 1", true, false},
        {SINGLE_REPLY, "go depth 3", true, false},  // Kxb2 leaves the two kings
        {MATE_IN_1, "go depth 4", false, false},
        {MATE_IN_1, "go depth 1", false, false},
        {START, "go depth 6", false, false},
    };
    std::unique_ptr<engine_session_t> session = start();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.fen) + " " + c.go +
                     (c.classic_weights ? ", classic weights" : ""));
        session->send(std::string("setoption name Classic Evaluation value ") +
                      (c.classic_weights ? "true" : "false"));
        session->send("ucinewgame");
        search_answer_t answer = go(session.get(), c.fen, "", c.go);
        ASSERT_FALSE(answer.best.empty());
        if (c.one_move_line) {
            // The case still shows what it is here for.
            ASSERT_FALSE(answer.pv_lines.empty());
            const std::string& last = answer.pv_lines.back();
            EXPECT_EQ(split_words(last.substr(last.find(" pv ") + 4)).size(), 1u) << last;
        }
        const int replies = replies_after(c.fen, "", answer.best);
        ASSERT_GE(replies, 0) << answer.best;
        if (replies == 0) {
            EXPECT_EQ(answer.ponder, "") << answer.best;
        } else {
            ASSERT_NE(answer.ponder, "") << answer.best;
            EXPECT_TRUE(legal_line(c.fen, "", {answer.best, answer.ponder}))
                << answer.best << " " << answer.ponder;
        }
    }
}

// `go movetime N` asks for a search of N ms: the answer comes neither well
// before that time nor long after it, unless nothing is left to decide.
TEST_F(SearchEndToEnd, MoveTimeIsSpent) {
    struct movetime_case_t {
        const char* fen;
        const char* played;
        int movetime;
        bool in_full;  // else the answer comes well before the time
    };
    const movetime_case_t cases[] = {
        {MIDDLEGAME, "", 300, true},        {START, "e2e4", 300, true},
        {BEST_MOVE_CHANGES, "", 300, true}, {START, "", 100, true},
        {MIDDLEGAME, "", 1000, true},       {SINGLE_REPLY, "", 10000, false},
        {MATE_IN_1, "", 10000, false},
    };
    std::unique_ptr<engine_session_t> session = start();
    for (const movetime_case_t& c : cases) {
        const std::string go_command = "go movetime " + std::to_string(c.movetime);
        SCOPED_TRACE(std::string(c.fen) + " " + go_command);
        const auto sent = std::chrono::steady_clock::now();
        go(session.get(), c.fen, c.played, go_command);
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now() - sent)
                                 .count();
        if (c.in_full) {
            EXPECT_GE(elapsed, c.movetime * 9 / 10);
            EXPECT_LT(elapsed, c.movetime + 700);
        } else {
            EXPECT_LT(elapsed, c.movetime / 4);
        }
    }
}

// Any legal move is an answer, and the best root move by its quiescence score
// is one before the first iteration completes: the shortest limits hold from
// the start of the search, however long its first iteration would take.
TEST_F(SearchEndToEnd, ShortLimitsHoldFromTheStart) {
    std::vector<std::string> fens = {QUEENS};
    for (const char* suite : {"/wac.epd", "/wac_short.epd"}) {
        for (const std::string& line :
             split_lines(read_file(std::string(SKELVORINE_TEST_DATA) + suite))) {
            std::vector<std::string> fields = split_words(line);
            if (fields.size() < 4) continue;
            fens.push_back(fields[0] + " " + fields[1] + " " + fields[2] + " " + fields[3] +
                           " 0 1");
        }
    }
    ASSERT_GT(fens.size(), 300u);
    // Far more than the limits, for a loaded machine; far less than a search
    // of the queens position that ignores them.
    constexpr int MARGIN_MS = 500;
    struct limit_case_t {
        const char* go;
        int limit_ms;
    };
    const limit_case_t limits[] = {{"go wtime 10 btime 10", 10}, {"go movetime 5", 5}};
    std::unique_ptr<engine_session_t> session = start();
    int slowest = 0;
    for (const limit_case_t& limit : limits) {
        for (const std::string& fen : fens) {
            SCOPED_TRACE(fen + " " + limit.go);
            session->send(position_command(fen, ""));
            const auto sent = std::chrono::steady_clock::now();
            session->send(limit.go);
            const std::optional<std::string> answer = session->wait_for("^bestmove", ANSWER_MS);
            ASSERT_TRUE(answer) << session->all_output();
            const int elapsed =
                static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now() - sent)
                                     .count());
            slowest = std::max(slowest, elapsed);
            EXPECT_LT(elapsed, limit.limit_ms + MARGIN_MS);
            std::smatch m;
            ASSERT_TRUE(std::regex_match(*answer, m, BESTMOVE)) << *answer;
            std::vector<std::string> line = {m[1]};
            if (m[2].matched) line.push_back(m[2]);
            EXPECT_TRUE(legal_line(fen, "", line)) << *answer;
            session->take_lines();
        }
    }
    RecordProperty("slowest_answer_ms", slowest);
    // The node limit too holds from the start.
    session->send(position_command(QUEENS, ""));
    const auto sent = std::chrono::steady_clock::now();
    session->send("go nodes 1");
    const std::optional<std::string> answer = session->wait_for("^bestmove", ANSWER_MS);
    ASSERT_TRUE(answer);
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::steady_clock::now() - sent)
                  .count(),
              MARGIN_MS);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(*answer, m, BESTMOVE)) << *answer;
    EXPECT_TRUE(legal_line(QUEENS, "", {m[1]})) << *answer;
    expect_alive(session.get());
}

TEST_F(SearchEndToEnd, MateScoresInMoves) {
    std::unique_ptr<engine_session_t> session = start();
    EXPECT_EQ(go(session.get(), MATE_IN_1, "", "go depth 4").last_score, "mate 1");
    EXPECT_EQ(go(session.get(), MATE_IN_2, "", "go depth 5").last_score, "mate 2");
    // Black can only step aside before White mates.
    search_answer_t mated = go(session.get(), "k7/3Q4/1K6/8/8/8/8/8 b - - 0 1", "", "go depth 4");
    EXPECT_EQ(mated.last_score, "mate -1");
    EXPECT_EQ(mated.best, "a8b8");
}

// White mates in three with d4e5. The table meets the position's successors at
// many distances from the root, in one search and the next: each must read the
// mate counted from where it stands, or the reported distance drifts. Both
// searches; the default one reports the mate six iterations later: it finds
// it through a failed window, and its narrower windows take more iterations
// to open.
TEST_F(SearchEndToEnd, MateDistanceHoldsAcrossSearches) {
    const char* kqk = "6k1/3Q4/8/8/3K4/8/8/8 w - - 16 9";
    for (const bool classic : {true, false}) {
        SCOPED_TRACE(classic ? "Classic" : "default search");
        const std::string setup = classic ? "setoption name Classic value true\n" : "";
        const int later = classic ? 0 : 6;
        const auto go_depth = [&](int depth) {
            std::string command = "go depth ";
            command += std::to_string(depth + later);
            return command;
        };
        std::smatch m;
        const std::string fresh =
            reply(setup + position_command(kqk, "") + "\n" + go_depth(11) + "\n");
        ASSERT_TRUE(std::regex_search(
            fresh, m, std::regex("score (mate -?[0-9]+) [^\n]*\nbestmove (" + MOVE + ")")))
            << fresh;
        EXPECT_EQ(m[1], "mate 3");
        EXPECT_EQ(m[2], "d4e5");

        std::unique_ptr<engine_session_t> session = start();
        if (classic) session->send("setoption name Classic value true");
        struct {
            const char* played;
            int depth;
            const char* score;
        } const searches[] = {
            {"", 12, "mate 3"},          {"", 11, "mate 3"},
            {"d4e5 g8f8", 11, "mate 2"}, {"d4e5 g8f8 e5f6 f8g8", 11, "mate 1"},
            {"", 14, "mate 3"},
        };
        for (const auto& c : searches) {
            SCOPED_TRACE(std::string(c.played) + " " + go_depth(c.depth));
            search_answer_t answer = go(session.get(), kqk, c.played, go_depth(c.depth));
            EXPECT_EQ(answer.last_score, c.score);
            if (c.played[0] == '\0') {
                EXPECT_EQ(answer.best, "d4e5");
            }
        }
    }
}

// With no legal move there is nothing to search: the score of the position
// and "bestmove (none)".
TEST_F(SearchEndToEnd, RootWithoutLegalMoves) {
    EXPECT_EQ(reply(position_command(CHECKMATED, "") + "\ngo depth 3\n"),
              "info depth 0 score mate 0\nbestmove (none)\n");
    EXPECT_EQ(reply(position_command(STALEMATED, "") + "\ngo movetime 100\n"),
              "info depth 0 score cp 0\nbestmove (none)\n");
    EXPECT_EQ(reply(position_command(START, "f2f3 e7e5 g2g4 d8h4") + "\ngo nodes 1\n"),
              "info depth 0 score mate 0\nbestmove (none)\n");

    // An infinite search answers only when told to stop, also here.
    std::unique_ptr<engine_session_t> session = start();
    session->send(position_command(CHECKMATED, ""));
    session->send("go infinite");
    EXPECT_TRUE(session->wait_for("^info depth 0 score mate 0$", PROMPT_MS));
    EXPECT_FALSE(session->wait_for("^bestmove", 500));
    session->send("stop");
    EXPECT_EQ(session->wait_for("^bestmove", PROMPT_MS).value_or(""), "bestmove (none)");
    expect_alive(session.get());

    // A mate search has no mate to find here: with the input still open it
    // answers at once, with the lines a search with a depth limit prints.
    for (const char* fen : {CHECKMATED, STALEMATED}) {
        SCOPED_TRACE(fen);
        session->send(position_command(fen, ""));
        session->send("go depth 3");
        ASSERT_TRUE(session->wait_for("^bestmove", PROMPT_MS)) << session->all_output();
        const std::vector<std::string> limited = session->take_lines();
        session->send(position_command(fen, ""));
        session->send("go mate 3");
        ASSERT_TRUE(session->wait_for("^bestmove", PROMPT_MS)) << session->all_output();
        EXPECT_EQ(session->take_lines(), limited);
        // Pondering, it answers on `ponderhit`, as a pondering search with a
        // depth limit does.
        session->send(position_command(fen, ""));
        session->send("go ponder mate 3");
        session->send("ponderhit");
        ASSERT_TRUE(session->wait_for("^bestmove", PROMPT_MS)) << session->all_output();
        EXPECT_EQ(session->take_lines(), limited);
    }
    expect_alive(session.get());
}

// `go mate N` without other limits has an end of its own, the mate or its
// deepest iteration: at the end of the input it finishes and answers, and
// only with the input open does it wait for `stop` after its last iteration.
TEST_F(SearchEndToEnd, MateSearchAnswersAtTheEndOfInput) {
    struct mate_case_t {
        const char* fen;
        const char* go;
        const char* answer;  // nullptr: any legal move
        const char* score;
        int last_depth;  // 0: any
    };
    const mate_case_t cases[] = {
        {MATE_IN_2_SACRIFICE, "go mate 2", "h6h7", "mate 2", 0},
        {MATE_IN_3_SACRIFICE, "go mate 3", "f3f8", "mate 3", 0},
        // No mate in one: the search runs out of depth, still sure of the
        // mate in two.
        {MATE_IN_2, "go mate 1", nullptr, "mate 2", 127},
    };
    for (const mate_case_t& c : cases) {
        SCOPED_TRACE(std::string(c.fen) + " " + c.go);
        const std::vector<std::string> lines =
            split_lines(reply(position_command(c.fen, "") + "\n" + c.go + "\n"));
        const search_answer_t answer = check_search_output(lines, c.fen, "");
        if (c.answer != nullptr) {
            EXPECT_EQ(answer.best, c.answer);
        }
        EXPECT_EQ(answer.last_score, c.score);
        if (c.last_depth != 0) {
            EXPECT_EQ(answer.last_depth, c.last_depth);
        }
    }

    // With the input open the search without a mate short enough waits after
    // its last iteration until `stop`, or until the input ends.
    for (bool close : {false, true}) {
        SCOPED_TRACE(close ? "end of input" : "stop");
        std::unique_ptr<engine_session_t> session = start();
        session->send(position_command(MATE_IN_2, ""));
        session->send("go mate 1");
        ASSERT_TRUE(session->wait_for("^info multipv 1 depth 127 ", ANSWER_MS))
            << session->all_output();
        EXPECT_FALSE(session->wait_for("^bestmove", 500));
        if (close) {
            session->close_input();
        } else {
            session->send("stop");
        }
        ASSERT_TRUE(session->wait_for("^bestmove", PROMPT_MS)) << session->all_output();
        check_search_output(session->take_lines(), MATE_IN_2, "");
        if (close) {
            engine_run_t result;
            ASSERT_TRUE(session->wait_exit(&result, PROMPT_MS));
            EXPECT_TRUE(result.exited);
            EXPECT_EQ(result.status, 0);
        } else {
            expect_alive(session.get());
        }
    }
    EXPECT_EQ(err(), "");
}

// `go infinite` runs until `stop`; meanwhile `isready` is answered at once and
// every other command waits, in order, until the search has answered.
TEST_F(SearchEndToEnd, InfiniteSearchHoldsOtherCommandsUntilItAnswers) {
    std::unique_ptr<engine_session_t> session = start();
    session->send(position_command(START, ""));
    session->send("go infinite");
    // After a second the progress line appears among the reports.
    ASSERT_TRUE(session->wait_for("^info time ", ANSWER_MS)) << session->all_output();
    session->send("uci");
    session->send("position startpos moves h2h4");
    session->send("go depth 2");
    session->send("print");
    session->send("isready");
    ASSERT_TRUE(session->wait_for("^readyok$", ANSWER_MS)) << session->all_output();
    std::vector<std::string> during = session->take_lines();
    for (const std::string& line : during) {
        EXPECT_TRUE(line.rfind("info ", 0) == 0 || line == "readyok") << line;
    }
    session->send("stop");
    ASSERT_TRUE(session->wait_for("^bestmove", PROMPT_MS)) << session->all_output();
    std::vector<std::string> lines = during;
    std::vector<std::string> rest = session->take_lines();
    lines.insert(lines.end(), rest.begin(), rest.end());
    check_search_output(lines, START, "");
    // Then the held commands run in the order they came: the uci reply, the
    // search of the new position, and the board after it.
    ASSERT_TRUE(session->wait_for("^uciok$", PROMPT_MS)) << session->all_output();
    for (const std::string& line : session->take_lines()) {
        EXPECT_TRUE(line.rfind("id ", 0) == 0 || line.rfind("option ", 0) == 0 || line == "uciok")
            << line;
    }
    ASSERT_TRUE(session->wait_for("^bestmove", PROMPT_MS)) << session->all_output();
    check_search_output(session->take_lines(), START, "h2h4");
    EXPECT_TRUE(
        session->wait_for("^fen: rnbqkbnr/pppppppp/8/8/7P/8/PPPPPPP1/RNBQKBNR b ", PROMPT_MS));
    session->send("isready");
    ASSERT_TRUE(session->wait_for("^readyok$", PROMPT_MS));
    expect_alive(session.get());
}

// A search that may not answer on its own waits for its release even when it
// has found the mate and run out of depth; STOP in capitals stops it.
TEST_F(SearchEndToEnd, InfiniteAndPonderingSearchesWaitAfterAMate) {
    std::unique_ptr<engine_session_t> session = start();
    session->send(position_command(MATE_IN_1, ""));
    session->send("go infinite");
    ASSERT_TRUE(session->wait_for("^info multipv 1 depth 127 .* score mate 1 ", ANSWER_MS))
        << session->all_output();
    EXPECT_FALSE(session->wait_for("^bestmove", 500));
    session->send("STOP");
    EXPECT_EQ(session->wait_for("^bestmove", PROMPT_MS).value_or(""), "bestmove a1a8");

    session->send(position_command(MATE_IN_1, ""));
    session->send("go ponder wtime 1000 btime 1000");
    ASSERT_TRUE(session->wait_for("^info multipv 1 depth 127 .* score mate 1 ", ANSWER_MS))
        << session->all_output();
    EXPECT_FALSE(session->wait_for("^bestmove", 500));
    session->send("ponderhit");
    EXPECT_EQ(session->wait_for("^bestmove", PROMPT_MS).value_or(""), "bestmove a1a8");
    expect_alive(session.get());

    // The end of the input while it waits ends the program without an answer.
    session->send(position_command(MATE_IN_1, ""));
    session->send("go infinite");
    ASSERT_TRUE(session->wait_for("^info multipv 1 depth 127 ", ANSWER_MS))
        << session->all_output();
    session->close_input();
    engine_run_t result;
    ASSERT_TRUE(session->wait_exit(&result, PROMPT_MS));
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0);
    EXPECT_FALSE(session->wait_for("^bestmove", 0));
}

// A pondering search goes on until `ponderhit` turns it into a timed search
// (which then ends by its clock) or `stop` ends it.
TEST_F(SearchEndToEnd, PonderhitAndStopEndPondering) {
    std::unique_ptr<engine_session_t> session = start();
    for (const char* release : {"ponderhit", "stop"}) {
        SCOPED_TRACE(release);
        session->send(position_command(START, "e2e4 e7e5"));
        session->send("go ponder wtime 2000 btime 2000 winc 0 binc 0");
        ASSERT_TRUE(session->wait_for("^info multipv 1 depth 6 ", ANSWER_MS))
            << session->all_output();
        session->send("isready");
        ASSERT_TRUE(session->wait_for("^readyok$", ANSWER_MS));
        session->send(release);
        ASSERT_TRUE(session->wait_for("^bestmove", ANSWER_MS)) << session->all_output();
        check_search_output(session->take_lines(), START, "e2e4 e7e5");
    }
    expect_alive(session.get());
}

// `quit` and the end of the input while a search runs end the program with
// status 0: at once for a search that has no end of its own, after the answer
// for one that has.
TEST_F(SearchEndToEnd, QuitAndEndOfInputDuringASearch) {
    struct end_case_t {
        const char* go;
        bool close;  // end the input (else send quit)
        bool answers;
    };
    const end_case_t cases[] = {
        {"go infinite", false, false},
        {"go movetime 2000", false, false},
        {"go infinite", true, false},
        {"go ponder wtime 5000 btime 5000", true, false},
        {"go", true, false},
        {"go movetime 1500", true, true},
        {"go wtime 3000 btime 3000", true, true},
        {"go nodes 400000", true, true},
        {"go depth 9", true, true},
        // A mate search with other limits ends by them; a pondering one
        // waits for `ponderhit` (without a mate short enough in the
        // position, a mate search without other limits would search on for
        // a long time: the end of input for it is tested on mates).
        {"go mate 3 depth 9", true, true},
        {"go mate 2 movetime 1500", true, true},
        {"go ponder mate 3", true, false},
    };
    for (const end_case_t& c : cases) {
        SCOPED_TRACE(std::string(c.go) + (c.close ? ", end of input" : ", quit"));
        std::unique_ptr<engine_session_t> session = start();
        session->send(position_command(MIDDLEGAME, ""));
        session->send(c.go);
        ASSERT_TRUE(session->wait_for("^info multipv 1 depth [2-4] ", ANSWER_MS))
            << session->all_output();
        if (c.close) {
            session->close_input();
        } else {
            session->send("quit");
        }
        engine_run_t result;
        ASSERT_TRUE(session->wait_exit(&result, ANSWER_MS));
        EXPECT_TRUE(result.exited);
        EXPECT_EQ(result.status, 0);
        std::vector<std::string> lines = split_lines(after_banner(result.out));
        const size_t answers =
            static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
                return l.rfind("bestmove", 0) == 0;
            }));
        EXPECT_EQ(answers, c.answers ? 1u : 0u) << result.out;
        if (c.answers) check_search_output(lines, MIDDLEGAME, "");
        EXPECT_EQ(err(), "");
    }
}

// A move far better than every other by the quiescence scores (taking back
// the queen) is a candidate; a search with neither depth nor node limit ends
// for it when it takes nearly all of an iteration's nodes, from the seventh
// iteration on, once a quarter of the planned time is used and never sooner.
TEST_F(SearchEndToEnd, ObviousMoveEndsTheSearchEarly) {
    const char* recapture = "rnb1kbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBqKBNR w KQkq - 0 3";
    std::unique_ptr<engine_session_t> session = start();
    session->send("setoption name Verbosity value high");
    session->send(position_command(recapture, ""));
    session->send("go wtime 60000 btime 60000");
    EXPECT_TRUE(session->wait_for("^info string candidate obvious move e1d1 $", ANSWER_MS));
    EXPECT_TRUE(session->wait_for("^info string obvious move e1d1 ends the search$", ANSWER_MS))
        << session->all_output();
    const std::optional<std::string> times =
        session->wait_for("^info string time target ", ANSWER_MS);
    ASSERT_TRUE(times) << session->all_output();
    std::smatch m;
    ASSERT_TRUE(std::regex_match(
        *times, m,
        std::regex("info string time target 2000 time limit 12000 elapsed time ([0-9]+)")))
        << *times;
    EXPECT_GE(std::stoi(m[1]), 2000 / 4);
    EXPECT_TRUE(session->wait_for("^bestmove e1d1( |$)", ANSWER_MS)) << session->all_output();
    int last_depth = 0;
    for (const std::string& line : session->take_lines())
        if (std::regex_search(line, m, std::regex("^info multipv 1 depth ([0-9]+) ")))
            last_depth = std::stoi(m[1]);
    EXPECT_GE(last_depth, 7);
    session->send("setoption name Verbosity value medium");

    // A depth limit keeps the search going to its depth.
    search_answer_t answer = go(session.get(), recapture, "", "go depth 10");
    EXPECT_EQ(answer.last_depth, 10);
    EXPECT_EQ(answer.best, "e1d1");

    session->send(position_command(START, ""));
    session->send("go depth 3");
    EXPECT_TRUE(session->wait_for("^info string no obvious move$", ANSWER_MS));
    EXPECT_TRUE(session->wait_for("^bestmove", ANSWER_MS));
}

// In this rook ending (WAC.041, where Ka5 or Kc5 wins) the check Rf8+ stands
// out by the quiescence scores and takes nearly all the nodes of the quick
// iterations, but it is wrong: a test-suite search of a second must not end
// for it before a quarter of its time is used.
TEST_F(SearchEndToEnd, ObviousMoveWaitsForAQuarterOfThePlannedTime) {
    // The queen check is the obvious move from the first iterations on, and
    // the rule used to answer it after a few milliseconds; it may end the
    // search only once a quarter of the second is spent.
    write_file(work / "queen_check.epd",
               "3R1rk1/8/5Qpp/2p5/2P1p1q1/P3P3/1P2PK2/8 b - - bm Qh4+; id \"WAC.025\";\n");
    const std::string text =
        reply("setoption name Verbosity value medium\nepd queen_check.epd 1\n");
    EXPECT_NE(text.find("info string candidate obvious move g4h4 \n"), std::string::npos) << text;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(text, m, std::regex("\n(OK|--) / ([0-9]+\\.[0-9]{2})s\n")))
        << text;
    EXPECT_EQ(m[1], "OK") << text;
    // Only a forced mate may end the search before a quarter of the budget.
    const std::string before_answer = text.substr(0, static_cast<size_t>(m.position(0)));
    const size_t last_score = before_answer.rfind(" score ");
    ASSERT_NE(last_score, std::string::npos) << text;
    if (before_answer.compare(last_score, 12, " score mate ") != 0) {
        EXPECT_GE(std::stod(m[2]), 0.25) << text;
    }
}

TEST_F(SearchEndToEnd, Bench) {
    const std::string text = reply("bench 4\n");
    const std::vector<std::string> lines = split_lines(text);
    const std::regex group("time: ([0-9]+)\ndepth: ([0-9]+)\nnodes: ([0-9]+)\n");
    uint64_t total = 0;
    int groups = 0;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), group);
         it != std::sregex_iterator(); ++it) {
        ++groups;
        EXPECT_EQ((*it)[2], "4");
        total += std::stoull((*it)[3]);
    }
    EXPECT_EQ(groups, 16);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.rfind("fen: ", 0) == 0; }),
              16);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return std::regex_match(l, BESTMOVE); }),
              16);
    std::smatch m;
    ASSERT_FALSE(lines.empty());
    ASSERT_TRUE(std::regex_match(lines.back(), m,
                                 std::regex("aggregate nodes ([0-9]+) time ([0-9]+) nps ([0-9]+)")))
        << lines.back();
    EXPECT_EQ(std::stoull(m[1]), total);
    EXPECT_EQ(std::stoull(m[3]), total / (std::stoull(m[2]) + 1) * 1000);
    // The position set before stays the root.
    const std::string after =
        reply("position fen 8/8/8/2k5/8/8/8/3QK3 w - - 0 1\nbench 1\nprint\n");
    EXPECT_NE(after.rfind("\nfen: 8/8/8/2k5/8/8/8/3QK3 w - - "), std::string::npos) << after;
    EXPECT_EQ(after.find("fen: 8/8/8/2k5"), after.rfind("fen: 8/8/8/2k5")) << after;
}

TEST_F(SearchEndToEnd, EpdTestSuite) {
    const std::string suite = std::string(SKELVORINE_TEST_DATA) + "/wac_short.epd";
    const std::string text = reply("epd " + suite + " 1\n");
    // Each test: its number and id, a tab, the search's own lines, then the verdict.
    const std::regex test("(?:^|\n)([0-9]+): ([^\t\n]*)\t(?:info |bestmove |parse error)");
    std::vector<std::string> ids;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), test);
         it != std::sregex_iterator(); ++it) {
        EXPECT_EQ(std::stoi((*it)[1]), static_cast<int>(ids.size()) + 1);
        ids.push_back((*it)[2]);
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"WAC.001", "WAC.004", "WAC.009", "no best move"}));
    const std::regex verdict("\n(OK|--) / [0-9]+\\.[0-9]{2}s\n");
    int verdicts = 0, passed = 0;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), verdict);
         it != std::sregex_iterator(); ++it) {
        ++verdicts;
        passed += (*it)[1] == "OK";
    }
    EXPECT_EQ(verdicts, 3) << text;
    EXPECT_NE(text.find("4: no best move\tparse error: couldn't read best move\n"),
              std::string::npos)
        << text;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(
        text, m,
        std::regex("\nTests completed\\. ([0-9]+)/4 tests passed in [0-9]+\\.[0-9]{2}s\\.\n$")))
        << text;
    EXPECT_EQ(std::stoi(m[1]), passed);
    EXPECT_GE(passed, 2) << text;  // mates the search finds at once

    EXPECT_EQ(reply("epd missing.epd 1\n"),
              "Couldn't open epd test file missing.epd: No such file or directory\n");
    EXPECT_EQ(reply("epd\n"), "Couldn't open epd test file : No such file or directory\n");
}

// Lines without a valid position are reported and skipped, the others tested;
// the position the command started from is the current one again afterwards.
TEST_F(SearchEndToEnd, EpdSkipsLinesWithoutAValidPosition) {
    write_file(work / "suite.epd",
               "rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - bm e4; id \"digit 9\";\n"
               "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNX w KQkq - bm e4; id \"letter\";\n"
               "8/8/8/8/8/8/8/8 w - - bm e4; id \"no kings\";\n"
               "\n"
               "6k1/5ppp/8/8/8/8/8/R5K1 w - - bm Ra8#; id \"mate\";\n"
               "k7/8/8/8/8/8/8/R6K w - - bm Ra2; id \"black in check\";\n");
    const std::string text = reply("position startpos moves e2e4\nepd suite.epd 1\nprint\n");
    for (int line : {1, 2, 3, 6})
        EXPECT_NE(text.find("line " + std::to_string(line) + " skipped: no valid position\n"),
                  std::string::npos)
            << line << ":\n"
            << text;
    size_t skipped = 0;
    for (size_t at = text.find("skipped"); at != std::string::npos;
         at = text.find("skipped", at + 1))
        ++skipped;
    EXPECT_EQ(skipped, 4u) << text;
    EXPECT_NE(text.find("\n1: mate\t"), std::string::npos) << text;
    EXPECT_TRUE(std::regex_search(
        text, std::regex("\nTests completed\\. 1/1 tests passed in [0-9]+\\.[0-9]{2}s\\.\n")))
        << text;
    // The last board printed is the command's starting position, with keys
    // and move lines: the print after the suite works on a whole position.
    const size_t last = text.rfind("\nfen: ");
    ASSERT_NE(last, std::string::npos) << text;
    EXPECT_EQ(text.substr(last + 1, text.find('\n', last + 1) - last - 1),
              "fen: rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1");
    EXPECT_NE(text.find("\nmoves: ", last), std::string::npos) << text;
    EXPECT_NE(text.find("\nordered moves: ", last), std::string::npos) << text;
}

}  // namespace

// With several lines the answer is the best of them, not the last one searched.
TEST_F(SearchEndToEnd, MultiPvAnswersTheBestLine) {
    for (const char* lines : {"3", "256", "0"}) {
        std::string text = reply(std::string("setoption name MultiPV value ") + lines +
                                 "\nposition fen 4k3/8/8/3q4/8/8/3Q4/4K3 w - - 0 1\ngo depth 6\n");
        EXPECT_NE(text.find("\nbestmove d2d5"), std::string::npos) << "MultiPV " << lines << "\n"
                                                                   << text;
    }
}

// The answer is the top line printed last, at every number of lines and
// threads. Of lines with equal scores the sort put one on top while the answer
// kept the one searched first: from the start position with three lines the
// top line said b1c3 and the answer was g1f3; the same in the fifth position
// at depth 6 (c7b6 shown, c7a5 played). With a high verbosity the lines are
// printed once more at the end, after an unfinished iteration too (the node
// limits end the search inside one), and the top one must still be the answer.
// The SAN line before each line gives the moves that are the line's own: a
// line of one move is lengthened from the table when printed, and its answer
// need not have a ponder move.
TEST_F(SearchEndToEnd, TheAnswerIsTheTopLinePrintedLast) {
    const char* const fens[] = {
        START,
        MIDDLEGAME,
        "r1bbk1nr/pp3p1p/2n5/1N4p1/2Np1B2/8/PPP2PPP/2KR1B1R w kq - 0 13",
        "3q2k1/pb3p1p/4pbp1/2r5/PpN2N2/1P2P2P/5PP1/Q2R2K1 b - - 4 26",
        BEST_MOVE_CHANGES,
    };
    const char* const limits[] = {"go depth 6", "go depth 8", "go nodes 100000"};
    const std::regex top_line("^info multipv 1 depth .* pv ((?:" + MOVE + " )+)$");
    const std::regex san_line("^info string sanpv (.*)$");
    for (const char* threads : {"1", "2"}) {
        for (const char* verbosity : {"medium", "high"}) {
            SCOPED_TRACE(std::string("Threads ") + threads + ", Verbosity " + verbosity);
            std::string input = std::string("setoption name Threads value ") + threads +
                                "\nsetoption name Verbosity value " + verbosity + "\n";
            std::vector<std::string> searches;
            for (int lines = 1; lines <= 4; ++lines) {
                input += "setoption name MultiPV value " + std::to_string(lines) + "\n";
                for (const char* fen : fens) {
                    for (const char* limit : limits) {
                        input += position_command(fen, "") + "\n" + limit + "\n";
                        searches.push_back("MultiPV " + std::to_string(lines) + ", " + fen + ", " +
                                           limit);
                    }
                }
            }
            const std::string text = reply(input);
            size_t answered = 0;
            std::vector<std::string> line;  // the top line printed last, as printed
            size_t own_moves = 0;           // how many of its moves are its own
            size_t last_san_moves = 0;
            for (const std::string& l : split_lines(text)) {
                std::smatch m;
                if (std::regex_match(l, m, san_line)) {
                    last_san_moves = split_words(m[1]).size();
                } else if (std::regex_match(l, m, top_line)) {
                    line = split_words(m[1]);
                    own_moves = last_san_moves;
                } else if (std::regex_match(l, m, BESTMOVE)) {
                    const std::string search =
                        answered < searches.size() ? searches[answered] : "?";
                    ++answered;
                    if (line.empty()) {
                        ADD_FAILURE() << search << ": no line before " << l;
                        continue;
                    }
                    EXPECT_EQ(m[1], line[0]) << search;
                    if (own_moves >= 2) {
                        EXPECT_EQ(m[2], line[1]) << search;
                    }
                    line.clear();
                }
            }
            EXPECT_EQ(answered, searches.size()) << text;
        }
    }
}

// The root fails high on its aspiration window at depth 11, where the mate
// comes into sight: that line is a lower bound and says so; exact lines carry
// no bound.
TEST_F(SearchEndToEnd, RootFailHighLinesAreLowerBounds) {
    const std::string text =
        reply(position_command("6k1/3Q4/8/8/3K4/8/8/8 w - - 16 9", "") + "\ngo depth 12\n");
    const std::regex line(
        "^info multipv 1 depth ([0-9]+) .* score (?:cp|mate) -?[0-9]+( \\w+)? time ");
    int lower = 0, exact = 0;
    for (const std::string& l : split_lines(text)) {
        std::smatch m;
        if (!std::regex_search(l, m, line)) continue;
        if (m[2] == " lowerbound")
            ++lower;
        else if (m[2] == "")
            ++exact;
        else
            ADD_FAILURE() << l;
    }
    EXPECT_GE(lower, 1) << text;
    EXPECT_GE(exact, 1) << text;
    // The last line, of the mate, is exact.
    EXPECT_TRUE(std::regex_search(text, std::regex("score mate 3 time [^\n]*\nbestmove d4e5")))
        << text;
}

// With three lines, alpha was the score of the last line searched: a later
// move that beat it raised alpha above the other lines, and a move between
// them then failed low and was lost. Searched alone to depth 5 by the
// classic search, d5f6 scores 220 and c2c4 -6; the lines had shown c2c4 in
// place of d5f6. (The root is the same in both searches; the scores are the
// classic search's.)
TEST_F(SearchEndToEnd, MultiPvKeepsEachMoveThatBelongsAmongTheLines) {
    const std::string text =
        reply("setoption name Classic value true\nsetoption name MultiPV value 3\n" +
              position_command("r1k5/1p3q2/1Qpb4/3N1p2/5Pp1/3P2Pp/PPPK3P/4R3 w - - 0 1", "") +
              "\ngo depth 5\n");
    const std::regex line(
        "^info multipv ([0-9]+) depth ([0-9]+) .* score cp (-?[0-9]+)(?: \\w+)? time .* pv "
        "(" +
        MOVE + ")");
    std::map<std::string, int> last;  // the lines printed last, by move
    std::vector<int> order;           // their scores in printed order
    for (const std::string& l : split_lines(text)) {
        std::smatch m;
        if (!std::regex_search(l, m, line)) continue;
        if (m[1] == "1") {
            last.clear();
            order.clear();
        }
        // Lines are numbered in order, without gaps.
        EXPECT_EQ(std::stoi(m[1]), static_cast<int>(order.size()) + 1) << l;
        last[m[4]] = std::stoi(m[3]);
        order.push_back(std::stoi(m[3]));
        EXPECT_LE(std::stoi(m[2]), 5) << l;
    }
    ASSERT_EQ(last.size(), 3u) << text;
    EXPECT_EQ(last.count("d5c3"), 1u) << text;
    EXPECT_EQ(last.count("d5f6"), 1u) << text;
    EXPECT_EQ(last.count("c2c4"), 0u) << text;
    EXPECT_TRUE(std::is_sorted(order.rbegin(), order.rend())) << text;
}

// A line is printed only for a move searched in the current iteration: at its
// start the moves not yet searched have older scores, and in the first one
// none at all, which must not show up as lines of the new depth.
TEST_F(SearchEndToEnd, MultiPvLinesAreThoseOfTheCurrentIteration) {
    const std::string text =
        reply("setoption name MultiPV value 4\n" + position_command(START, "") + "\ngo depth 5\n");
    const std::regex line("^info multipv ([0-9]+) depth ([0-9]+) ");
    int depth = 0;
    for (const std::string& l : split_lines(text)) {
        std::smatch m;
        if (!std::regex_search(l, m, line)) continue;
        if (m[1] == "1") depth = std::stoi(m[2]);
        EXPECT_EQ(std::stoi(m[2]), depth) << l;
    }
    EXPECT_EQ(depth, 5) << text;
    EXPECT_EQ(text.find("depth 2 seldepth 0 score cp 0 "), std::string::npos) << text;
}
