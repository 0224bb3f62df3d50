// End-to-end tests of the options for play and analysis beyond the original
// eighteen: the move overhead, the mate search, win-draw-loss figures and the
// limited strength, each set through setoption and seen in the search's lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "e2e_helpers.h"

namespace {

// Generous bounds for liveness only: a search that should answer does so well within them.
constexpr int ANSWER_MS = 60000;
constexpr int PROMPT_MS = 10000;

constexpr const char* START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
constexpr const char* MIDDLEGAME = "r1bq1rk1/ppp1nppp/4n3/3p3Q/3P4/1BP1B3/PP1N2PP/R4RK1 w - - 1 16";

const std::string MOVE = "[a-h][1-8][a-h][1-8][nbrq]?";
const std::regex BESTMOVE("^bestmove (" + MOVE + ")(?: ponder (" + MOVE + "))?$");

int milliseconds_since(std::chrono::steady_clock::time_point start) {
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now() - start)
                                .count());
}

class PlayOptionsEndToEnd : public EngineProcessTest {
protected:
    std::unique_ptr<engine_session_t> start(const std::vector<std::string>& setup = {}) {
        auto session = std::make_unique<engine_session_t>(work, root / "stderr");
        EXPECT_TRUE(session->started());
        for (const std::string& line : setup) session->send(line);
        session->send("isready");
        EXPECT_TRUE(session->wait_for("^readyok$", PROMPT_MS));
        session->take_lines();
        return session;
    }

    // The bestmove line of a search, with the lines before it in `lines`.
    std::string search(engine_session_t* session, const std::string& position,
                       const std::string& go, std::vector<std::string>* lines = nullptr) {
        session->send(position);
        session->send(go);
        const std::optional<std::string> answer = session->wait_for("^bestmove", ANSWER_MS);
        EXPECT_TRUE(answer) << go << ": no bestmove in:\n" << session->all_output();
        std::vector<std::string> taken = session->take_lines();
        if (lines != nullptr) *lines = taken;
        return answer ? *answer : std::string();
    }
};

// The overhead is kept back from the clock on every move: with 2 s left and
// 500 ms of overhead the answer leaves more than the overhead on the clock.
TEST_F(PlayOptionsEndToEnd, MoveOverheadKeepsTimeBack) {
    std::unique_ptr<engine_session_t> session = start({"setoption name Move Overhead value 500"});
    for (const char* fen : {START, MIDDLEGAME}) {
        SCOPED_TRACE(fen);
        const auto sent = std::chrono::steady_clock::now();
        const std::string answer =
            search(session.get(), std::string("position fen ") + fen, "go wtime 2000 btime 2000");
        EXPECT_LT(milliseconds_since(sent), 1200);
        std::smatch m;
        EXPECT_TRUE(std::regex_match(answer, m, BESTMOVE)) << answer;
    }
}

// Positions of the test suite whose shortest mate the full search settles at
// the distance given, with the only mating first move.
struct mate_case_t {
    const char* fen;
    int moves;
    const char* mating_move;
};
const mate_case_t MATES[] = {
    {"r1bq2rk/pp3pbp/2p1p1pQ/7P/3P4/2PB1N2/PP3PPR/2KR4 w - - 0 1", 2, "h6h7"},
    {"r3q1kr/ppp5/3p2pQ/8/3PP1b1/5R2/PPP3P1/5RK1 w - - 0 1", 3, "f3f8"},
    {"r3r2k/2R3pp/pp1q1p2/8/3P3R/7P/PP3PP1/3Q2K1 w - - 0 1", 4, "h4h7"},
    {"3q1rk1/p4pp1/2pb3p/3p4/6Pr/1PNQ4/P1PB1PP1/4RRK1 b - - 0 1", 5, "d6h2"},
    {"r6k/p1Q4p/2p1b1rq/4p3/B3P3/4P3/PPP3P1/4RRK1 b - - 0 1", 5, "g6g2"},
};

// The last score of the principal-variation lines.
std::string last_score(const std::vector<std::string>& lines) {
    static const std::regex score(" score ((?:cp|mate) -?[0-9]+)");
    std::string last;
    std::smatch m;
    for (const std::string& line : lines)
        if (line.rfind("info multipv", 0) == 0 && std::regex_search(line, m, score)) last = m[1];
    return last;
}

// `go mate N` answers as soon as it has proved a mate in N moves or fewer;
// asked for more moves than the mate needs it reports the mate it proved.
TEST_F(PlayOptionsEndToEnd, MateSearchAnswersTheMate) {
    std::unique_ptr<engine_session_t> session = start();
    for (const mate_case_t& c : MATES) {
        for (int asked : {c.moves, c.moves + 2}) {
            SCOPED_TRACE(std::string(c.fen) + " go mate " + std::to_string(asked));
            std::vector<std::string> lines;
            const std::string answer = search(session.get(), std::string("position fen ") + c.fen,
                                              "go mate " + std::to_string(asked), &lines);
            std::smatch m;
            ASSERT_TRUE(std::regex_match(answer, m, BESTMOVE)) << answer;
            const std::string score = last_score(lines);
            ASSERT_EQ(score.rfind("mate ", 0), 0u) << score;
            const int reported = std::stoi(score.substr(5));
            EXPECT_GE(reported, 1);
            EXPECT_LE(reported, asked);
            if (asked == c.moves) {
                EXPECT_EQ(reported, c.moves);
                EXPECT_EQ(std::string(m[1]), c.mating_move);
            }
        }
    }
}

// Without a mate short enough and without other limits the search runs on
// until `stop`; with other limits it obeys them.
TEST_F(PlayOptionsEndToEnd, MateSearchWithoutAMateWaitsForStop) {
    struct wait_case_t {
        const char* fen;
        const char* go;
    };
    const wait_case_t cases[] = {
        {MIDDLEGAME, "go mate 3"},
        {START, "go mate 1"},
        {MATES[2].fen, "go mate 3"},  // a mate in 4 is no answer to a mate in 3
    };
    std::unique_ptr<engine_session_t> session = start();
    for (const wait_case_t& c : cases) {
        SCOPED_TRACE(std::string(c.fen) + " " + c.go);
        session->send(std::string("position fen ") + c.fen);
        session->send(c.go);
        EXPECT_FALSE(session->wait_for("^bestmove", 1500));
        session->send("isready");
        EXPECT_TRUE(session->wait_for("^readyok$", PROMPT_MS));
        session->send("stop");
        const std::optional<std::string> answer = session->wait_for("^bestmove", PROMPT_MS);
        ASSERT_TRUE(answer) << session->all_output();
        std::smatch m;
        EXPECT_TRUE(std::regex_match(*answer, m, BESTMOVE)) << *answer;
        session->take_lines();
    }
    for (const char* go : {"go mate 3 movetime 300", "go mate 3 depth 5", "go mate 3 nodes 20000",
                           "go mate 3 wtime 3000 btime 3000"}) {
        SCOPED_TRACE(go);
        const std::string answer =
            search(session.get(), std::string("position fen ") + MIDDLEGAME, go);
        std::smatch m;
        EXPECT_TRUE(std::regex_match(answer, m, BESTMOVE)) << answer;
    }
}

// With "UCI_ShowWDL" on every score is followed by its win-draw-loss figures,
// which sum to 1000 and are sure for a mate; off, no line has them.
TEST_F(PlayOptionsEndToEnd, ShowWdlFollowsEveryScore) {
    struct wdl_case_t {
        const char* fen;
        const char* go;
        const char* sure;  // the figures of a decided position, or nullptr
    };
    const wdl_case_t cases[] = {
        {START, "go depth 6", nullptr},
        {MIDDLEGAME, "go movetime 300", nullptr},
        {MATES[0].fen, "go mate 2", "1000 0 0"},
        {"k7/3Q4/1K6/8/8/8/8/8 b - - 0 1", "go depth 4", "0 0 1000"},   // mated in one
        {"R6k/1R6/8/8/8/8/8/4K3 b - - 0 1", "go depth 4", "0 0 1000"},  // checkmated
        {"k7/2Q5/1K6/8/8/8/8/8 b - - 0 1", "go depth 4", "0 1000 0"},   // stalemated
    };
    const std::regex score_wdl(
        " score (?:cp|mate) -?[0-9]+ wdl ([0-9]+) ([0-9]+) ([0-9]+)"
        "(?: lowerbound| upperbound)? ");
    for (bool on : {true, false}) {
        std::unique_ptr<engine_session_t> session =
            start({std::string("setoption name UCI_ShowWDL value ") + (on ? "true" : "false")});
        for (const wdl_case_t& c : cases) {
            SCOPED_TRACE(std::string(c.fen) + " " + c.go + (on ? " on" : " off"));
            std::vector<std::string> lines;
            search(session.get(), std::string("position fen ") + c.fen, c.go, &lines);
            int scored = 0;
            for (const std::string& line : lines) {
                if (line.find(" score ") == std::string::npos) continue;
                ++scored;
                std::smatch m;
                if (!on) {
                    EXPECT_EQ(line.find("wdl"), std::string::npos) << line;
                    continue;
                }
                const std::string text = line + " ";
                ASSERT_TRUE(std::regex_search(text, m, score_wdl)) << line;
                EXPECT_EQ(std::stoi(m[1]) + std::stoi(m[2]) + std::stoi(m[3]), 1000) << line;
                if (c.sure != nullptr) {
                    const std::string figures = m.str(1) + " " + m.str(2) + " " + m.str(3);
                    EXPECT_EQ(figures, c.sure) << line;
                }
            }
            EXPECT_GT(scored, 0);
        }
    }
}

// The start position is even: the draw is its likeliest result, ahead of a
// win for either side, and its draw share is the one the engine's own games
// show for even positions.
TEST_F(PlayOptionsEndToEnd, ShowWdlOfTheStartPositionIsEven) {
    std::unique_ptr<engine_session_t> session = start({"setoption name UCI_ShowWDL value true"});
    std::vector<std::string> lines;
    search(session.get(), std::string("position fen ") + START, "go depth 8", &lines);
    const std::regex score_wdl(" score cp (-?[0-9]+) wdl ([0-9]+) ([0-9]+) ([0-9]+) ");
    std::smatch m;
    std::string last;
    for (const std::string& line : lines) {
        const std::string text = line + " ";
        if (std::regex_search(text, m, score_wdl)) last = text;
    }
    ASSERT_TRUE(std::regex_search(last, m, score_wdl)) << "no scored line";
    EXPECT_LT(std::max(std::stoi(m[2]), std::stoi(m[4])), std::stoi(m[3])) << last;
    EXPECT_GE(std::stoi(m[3]), 400) << last;
}

// The largest node count of the lines.
uint64_t most_nodes(const std::vector<std::string>& lines) {
    static const std::regex nodes(" nodes ([0-9]+)");
    uint64_t most = 0;
    std::smatch m;
    for (const std::string& line : lines)
        if (std::regex_search(line, m, nodes)) most = std::max<uint64_t>(most, std::stoull(m[1]));
    return most;
}

// With a limited strength a search spends no more than the rating's nodes,
// whatever the clock, and answers a legal move; pondering, it still waits for
// `ponderhit` once the nodes are spent.
TEST_F(PlayOptionsEndToEnd, LimitStrengthHoldsTheNodeBudget) {
    struct strength_case_t {
        int elo;
        uint64_t budget;  // the nodes the rating allows, as strength_node_budget gives them
    };
    const strength_case_t cases[] = {{1350, 534}, {1700, 11968}, {2000, 172126}};
    for (const strength_case_t& c : cases) {
        SCOPED_TRACE("UCI_Elo " + std::to_string(c.elo));
        std::unique_ptr<engine_session_t> session =
            start({"setoption name UCI_LimitStrength value true",
                   "setoption name UCI_Elo value " + std::to_string(c.elo)});
        for (const char* fen : {START, MIDDLEGAME}) {
            std::vector<std::string> lines;
            const std::string answer = search(session.get(), std::string("position fen ") + fen,
                                              "go wtime 600000 btime 600000", &lines);
            std::smatch m;
            ASSERT_TRUE(std::regex_match(answer, m, BESTMOVE)) << answer;
            EXPECT_TRUE(legal_line(fen, "", {m[1]})) << answer;
            EXPECT_LE(most_nodes(lines), c.budget + 16);
            EXPECT_GT(most_nodes(lines), c.budget / 2);
        }
        session->send(std::string("position fen ") + MIDDLEGAME);
        session->send("go ponder wtime 600000 btime 600000");
        EXPECT_FALSE(session->wait_for("^bestmove", 1500));
        session->send("ponderhit");
        const std::optional<std::string> answer = session->wait_for("^bestmove", PROMPT_MS);
        ASSERT_TRUE(answer) << session->all_output();
        std::smatch m;
        EXPECT_TRUE(std::regex_match(*answer, m, BESTMOVE)) << *answer;
        EXPECT_LE(most_nodes(session->take_lines()), c.budget + 16);
    }
}

// The weakest rating answers from several root moves over many searches; the
// limit off, the same searches answer one move (from an empty table: what an
// earlier search left there may change the default search's answer).
TEST_F(PlayOptionsEndToEnd, LimitStrengthVariesTheAnswer) {
    for (bool limited : {true, false}) {
        std::unique_ptr<engine_session_t> session =
            start({std::string("setoption name UCI_LimitStrength value ") +
                   (limited ? "true" : "false")});
        std::set<std::string> answers;
        for (int i = 0; i < 30; ++i) {
            session->send("ucinewgame");
            session->send("setoption name Clear Hash");
            const std::string answer =
                search(session.get(), std::string("position fen ") + START, "go nodes 1000");
            answers.insert(answer.substr(0, answer.find(" ponder")));
        }
        if (limited)
            EXPECT_GT(answers.size(), 2u);
        else
            EXPECT_EQ(answers.size(), 1u);
    }
}

// A limited strength searches several lines to draw its answer among them,
// but the interface sees only the lines "MultiPV" asks for, and the last line
// shown first is the line of the move played. Many searches of the weakest
// ratings answer moves other than the best, whose line must then be shown.
TEST_F(PlayOptionsEndToEnd, LimitStrengthShowsTheLinesAskedFor) {
    const std::regex pv_line("^info multipv ([0-9]+) depth [0-9]+ .* pv ((?:" + MOVE + " )+)$");
    for (int elo : {1350, 1700, 2000}) {
        for (int lines_asked : {1, 2}) {
            SCOPED_TRACE("UCI_Elo " + std::to_string(elo) + " MultiPV " +
                         std::to_string(lines_asked));
            std::unique_ptr<engine_session_t> session =
                start({"setoption name UCI_LimitStrength value true",
                       "setoption name UCI_Elo value " + std::to_string(elo),
                       "setoption name MultiPV value " + std::to_string(lines_asked)});
            int second_lines = 0;
            for (const char* fen : {START, MIDDLEGAME}) {
                for (int i = 0; i < (elo == 1350 ? 6 : 2); ++i) {
                    session->send("ucinewgame");
                    std::vector<std::string> lines;
                    const std::string answer = search(
                        session.get(), std::string("position fen ") + fen, "go depth 20", &lines);
                    std::smatch m;
                    ASSERT_TRUE(std::regex_match(answer, m, BESTMOVE)) << answer;
                    const std::string best = m[1], ponder = m[2];
                    std::vector<std::string> first_line;
                    for (const std::string& line : lines) {
                        if (!std::regex_match(line, m, pv_line)) continue;
                        const int number = std::stoi(m[1]);
                        EXPECT_GE(number, 1) << line;
                        EXPECT_LE(number, lines_asked) << line;
                        EXPECT_TRUE(legal_line(fen, "", split_words(m[2]))) << line;
                        if (number == 1) first_line = split_words(m[2]);
                        if (number == 2) ++second_lines;
                    }
                    ASSERT_FALSE(first_line.empty()) << answer;
                    EXPECT_EQ(first_line[0], best) << answer;
                    if (!ponder.empty() && first_line.size() > 1) {
                        EXPECT_EQ(first_line[1], ponder) << answer;
                    }
                }
            }
            if (lines_asked == 2) {
                EXPECT_GT(second_lines, 0);
            }
        }
    }
}

}  // namespace

// A limited strength plays the classic search whatever "Classic" says, so
// that its levels keep the calibration they were measured with: the same
// nodes at every iteration with "Classic" on and off. The default search at
// full strength searches other trees, which shows the comparison can fail.
TEST_F(PlayOptionsEndToEnd, LimitStrengthPlaysTheClassicSearch) {
    const std::regex nodes(" nodes ([0-9]+) ");
    const auto node_counts = [&](const std::vector<std::string>& setup) {
        std::unique_ptr<engine_session_t> session = start(setup);
        std::vector<std::string> counts;
        for (const char* fen : {START, MIDDLEGAME}) {
            session->send("ucinewgame");
            std::vector<std::string> lines;
            search(session.get(), std::string("position fen ") + fen, "go depth 7", &lines);
            std::smatch m;
            for (const std::string& line : lines)
                if (line.rfind("info ", 0) == 0 && line.find(" pv ") != std::string::npos &&
                    std::regex_search(line, m, nodes))
                    counts.push_back(m[1]);
        }
        EXPECT_FALSE(counts.empty());
        return counts;
    };
    for (int elo : {1350, 2000}) {
        SCOPED_TRACE("UCI_Elo " + std::to_string(elo));
        const std::vector<std::string> limited = {
            "setoption name UCI_LimitStrength value true",
            "setoption name UCI_Elo value " + std::to_string(elo)};
        std::vector<std::string> classic = limited;
        classic.push_back("setoption name Classic value true");
        EXPECT_EQ(node_counts(limited), node_counts(classic));
    }
    EXPECT_NE(node_counts({}), node_counts({"setoption name Classic value true"}));
}
