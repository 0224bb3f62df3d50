// End-to-end tests of the parallel search through the built program: the
// number of threads changed between searches, the table cleared under them,
// the commands that end a search with helpers running, the node limit counted
// over all threads, and a single thread that still searches the signature tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "e2e_helpers.h"

namespace {

constexpr const char* START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
constexpr const char* MIDDLEGAME = "r1bq1rk1/ppp1nppp/4n3/3p3Q/3P4/1BP1B3/PP1N2PP/R4RK1 w - - 1 16";
// Positions of every phase: openings, sharp middlegames, an ending with
// passed pawns, a mate to find, a single legal reply, and few pieces.
const char* const POSITIONS[] = {
    START,
    MIDDLEGAME,
    "r4rk1/1b2qppp/p1n1p3/1p6/1b1PN3/3BRN2/PP3PPP/R2Q2K1 b - - 7 16",
    "4r1k1/ppq3pp/3b4/2pP4/2Q1p3/4B1P1/PP5P/R5K1 b - - 0 20",
    "r1bbk1nr/pp3p1p/2n5/1N4p1/2Np1B2/8/PPP2PPP/2KR1B1R w kq - 0 13",
    "2rqkb1r/ppp2p2/2npb1p1/1N1Nn2p/2P1PP2/8/PP2B1PP/R1BQK2R b KQ - 0 11",
    "3q2k1/pb3p1p/4pbp1/2r5/PpN2N2/1P2P2P/5PP1/Q2R2K1 b - - 4 26",
    "8/5pk1/6p1/3P4/1p6/1P3PK1/8/8 w - - 0 50",
    "7k/8/8/8/8/8/1R6/R3K3 w - - 0 1",
    "k7/8/8/8/8/8/1q6/K7 w - - 0 1",
    "8/8/4k3/8/2p5/2K5/8/3B4 w - - 0 60",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
};

constexpr int ANSWER_MS = 120000;

const std::regex BESTMOVE("^bestmove ([a-h][1-8][a-h][1-8][nbrq]?)(?: ponder \\S+)?$");

class SearchThreadsEndToEnd : public EngineProcessTest {
protected:
    std::unique_ptr<engine_session_t> start() {
        auto session = std::make_unique<engine_session_t>(work, root / "stderr");
        EXPECT_TRUE(session->started());
        return session;
    }
    std::string err() { return read_file(root / "stderr"); }
};

// The answers among the lines, each checked as a legal move of the FEN.
std::vector<std::string> legal_answers(const std::vector<std::string>& lines,
                                       const std::vector<std::string>& fens) {
    std::vector<std::string> moves;
    for (const std::string& line : lines) {
        std::smatch m;
        if (line.rfind("bestmove", 0) != 0) continue;
        if (!std::regex_match(line, m, BESTMOVE)) {
            ADD_FAILURE() << "malformed answer: " << line;
            continue;
        }
        const size_t i = moves.size();
        if (i < fens.size()) {
            EXPECT_TRUE(legal_line(fens[i], "", {m[1].str()})) << fens[i] << ": " << line;
        }
        moves.push_back(m[1].str());
    }
    return moves;
}

}  // namespace

// Every `go` answers exactly once with a legal move while the thread count
// goes up and down between searches and the table is cleared under them.
TEST_F(SearchThreadsEndToEnd, EveryGoAnswersOnceWhileThreadsChange) {
    struct step_t {
        const char* setup;  // sent before the search, may be empty
        const char* fen;
        const char* go;
    };
    const step_t steps[] = {
        {"", START, "go depth 6"},
        {"setoption name Threads value 8", MIDDLEGAME, "go depth 8"},
        {"setoption name Clear Hash", MIDDLEGAME, "go nodes 100000"},
        {"ucinewgame", POSITIONS[3], "go movetime 300"},
        {"setoption name Threads value 2", POSITIONS[4], "go wtime 2000 btime 2000"},
        {"setoption name Threads value 64", POSITIONS[8], "go depth 7"},
        {"setoption name Threads value 1", POSITIONS[5], "go depth 7"},
        {"setoption name Threads value 3", POSITIONS[9], "go depth 5"},
        {"setoption name Threads value 0", POSITIONS[2], "go depth 6"},    // held to 1
        {"setoption name Threads value 999", POSITIONS[7], "go depth 6"},  // held to 64
    };
    std::string input;
    std::vector<std::string> fens;
    for (const step_t& step : steps) {
        if (step.setup[0] != '\0') input += std::string(step.setup) + "\n";
        input += std::string("position fen ") + step.fen + "\n" + step.go + "\n";
        fens.push_back(step.fen);
    }
    const std::vector<std::string> lines = split_lines(reply(input));
    EXPECT_EQ(legal_answers(lines, fens).size(), std::size(steps));
}

// `stop`, `quit` and the end of the input each end a search with helpers
// running: the program answers once when it should and always exits cleanly.
TEST_F(SearchThreadsEndToEnd, StopQuitAndEndOfInputDuringAParallelSearch) {
    struct end_case_t {
        int threads;
        const char* go;
        const char* end;  // "stop", "quit" or "" for the end of the input
        bool answers;
    };
    const end_case_t cases[] = {
        {8, "go infinite", "stop", true},  {4, "go ponder wtime 5000 btime 5000", "stop", true},
        {8, "go infinite", "quit", false}, {4, "go movetime 3000", "quit", false},
        {8, "go infinite", "", false},     {8, "go depth 10", "", true},
        {4, "go movetime 1000", "", true},
    };
    for (const end_case_t& c : cases) {
        SCOPED_TRACE(std::to_string(c.threads) + " threads, " + c.go + ", " +
                     (c.end[0] != '\0' ? c.end : "end of input"));
        std::unique_ptr<engine_session_t> session = start();
        session->send("setoption name Threads value " + std::to_string(c.threads));
        session->send(std::string("position fen ") + MIDDLEGAME);
        session->send(c.go);
        ASSERT_TRUE(session->wait_for("^info multipv 1 depth [2-5] ", ANSWER_MS))
            << session->all_output();
        if (c.end[0] != '\0') {
            session->send(c.end);
            if (std::string(c.end) == "stop") {
                ASSERT_TRUE(session->wait_for("^bestmove ", ANSWER_MS)) << session->all_output();
                session->send("isready");
                ASSERT_TRUE(session->wait_for("^readyok$", ANSWER_MS));
            }
        }
        session->close_input();
        engine_run_t result;
        ASSERT_TRUE(session->wait_exit(&result, ANSWER_MS));
        EXPECT_TRUE(result.exited);
        EXPECT_EQ(result.status, 0);
        const std::vector<std::string> lines = split_lines(after_banner(result.out));
        EXPECT_EQ(legal_answers(lines, {MIDDLEGAME}).size(), c.answers ? 1u : 0u) << result.out;
        EXPECT_EQ(err(), "");
    }
}

// Eight threads search position after position, each to a depth and with the
// table kept between them; every search answers a legal move.
TEST_F(SearchThreadsEndToEnd, EightThreadsSearchManyPositions) {
    std::string input = "setoption name Threads value 8\nsetoption name Hash value 16\n";
    std::vector<std::string> fens;
    for (int round = 0; round < 2; ++round) {
        for (const char* fen : POSITIONS) {
            input += std::string("position fen ") + fen + "\ngo depth " +
                     std::to_string(6 + round) + "\n";
            fens.push_back(fen);
        }
    }
    const std::vector<std::string> lines = split_lines(reply(input));
    EXPECT_EQ(legal_answers(lines, fens).size(), fens.size());
}

// `go nodes` counts the nodes of all threads, as the reports do: no report of
// a search limited to N nodes shows many more, which a limit on the main
// thread's own nodes would allow with helpers searching beside it. A search
// that runs without helpers (a limited strength) reports its own nodes, not
// those the helpers counted in the search before.
TEST_F(SearchThreadsEndToEnd, NodeLimitsCountEveryThreadOfTheSearch) {
    struct limit_case_t {
        const char* before;   // commands before the search measured
        int searches_before;  // the searches among them
        const char* go;
        uint64_t most;  // the most nodes a report may show
    };
    const limit_case_t cases[] = {
        {"", 0, "go nodes 400000", 600000},
        {"go depth 11\nsetoption name UCI_LimitStrength value true\n", 1,
         "go wtime 10000 btime 10000", 20000},
    };
    const std::regex nodes(" nodes ([0-9]+) ");
    for (const limit_case_t& c : cases) {
        SCOPED_TRACE(c.go);
        const std::vector<std::string> lines =
            split_lines(reply(std::string("setoption name Threads value 4\nposition fen ") +
                              MIDDLEGAME + "\n" + c.before + c.go + "\n"));
        // Only the lines after the earlier searches' answers belong to the search measured.
        auto from = lines.begin();
        for (int i = 0; i < c.searches_before; ++i) {
            from = std::find_if(from, lines.end(),
                                [](const std::string& l) { return l.rfind("bestmove", 0) == 0; });
            ASSERT_NE(from, lines.end());
            ++from;
        }
        const std::vector<std::string> measured(from, lines.end());
        EXPECT_EQ(legal_answers(measured, {MIDDLEGAME}).size(), 1u);
        int reports = 0;
        for (const std::string& line : measured) {
            std::smatch m;
            if (line.rfind("info multipv", 0) != 0 || !std::regex_search(line, m, nodes)) continue;
            ++reports;
            EXPECT_LE(std::stoull(m[1].str()), c.most) << line;
        }
        EXPECT_GT(reports, 0);
    }
}

// `go nodes N` ends the search close to N, as fixed-node games and data
// generation need: every thread adds its nodes to a shared count every 1024 of
// its own, and the main thread compares its own at every node, so T threads
// search at least N and fewer than N + T * 1024 nodes, and one thread exactly
// N. The last line before the answer reports that count and the move
// answered, also when the limit struck before any iteration had a line.
// `go nodes 0` keeps its meaning: the shortest search that answers from a
// search, its first iteration (depth 2), with any number of threads.
TEST_F(SearchThreadsEndToEnd, NodeLimitEndsTheSearchCloseToIt) {
    const uint64_t limits[] = {1, 100, 1000, 20000, 100000};
    // A line of the answer, or one of depth 0 when no root move had a line.
    const std::regex final_line(
        "^info (?:multipv 1 )?depth ([0-9]+) .*? nodes ([0-9]+) .* pv "
        "([a-h][1-8][a-h][1-8][nbrq]?) .*$");
    for (const int threads : {1, 3}) {
        for (const char* fen : {START, MIDDLEGAME}) {
            SCOPED_TRACE(std::string(fen) + ", threads " + std::to_string(threads));
            std::string input = "setoption name Threads value " + std::to_string(threads) + "\n";
            for (const uint64_t n : limits)
                input +=
                    std::string("position fen ") + fen + "\ngo nodes " + std::to_string(n) + "\n";
            input += std::string("position fen ") + fen + "\ngo nodes 0\n";
            const std::vector<std::string> lines = split_lines(reply(input));
            EXPECT_EQ(legal_answers(lines, std::vector<std::string>(6, fen)).size(), 6u);
            size_t search = 0;
            for (size_t i = 0; i < lines.size(); ++i) {
                if (lines[i].rfind("bestmove", 0) != 0) continue;
                const bool nodes_zero = search == std::size(limits);
                const uint64_t n = nodes_zero ? 0 : limits[search];
                ++search;
                SCOPED_TRACE("go nodes " + std::to_string(n));
                std::smatch m, answer;
                ASSERT_GT(i, 0u);
                ASSERT_TRUE(std::regex_match(lines[i - 1], m, final_line)) << lines[i - 1];
                ASSERT_TRUE(std::regex_match(lines[i], answer, BESTMOVE)) << lines[i];
                EXPECT_EQ(answer[1].str(), m[3].str()) << lines[i - 1];
                const uint64_t nodes = std::stoull(m[2].str());
                if (nodes_zero) {
                    EXPECT_EQ(m[1].str(), "2") << lines[i - 1];
                    continue;
                }
                EXPECT_GE(nodes, n) << lines[i - 1];
                if (threads == 1) {
                    EXPECT_EQ(nodes, n) << lines[i - 1];
                } else {
                    EXPECT_LT(nodes, n + static_cast<uint64_t>(threads) * 1024) << lines[i - 1];
                }
            }
            EXPECT_EQ(search, std::size(limits) + 1);
        }
    }
}

// Back at one thread after parallel searches, `bench` gives the signature
// again: the helpers leave nothing behind that steers the single search.
TEST_F(SearchThreadsEndToEnd, OneThreadAgainSearchesTheSignatureTree) {
    std::string signature = read_file(std::string(SKELVORINE_TEST_DATA) + "/bench_signature.txt");
    while (!signature.empty() && (signature.back() == '\n' || signature.back() == '\r'))
        signature.pop_back();
    const std::string text =
        reply(std::string("setoption name Threads value 6\nposition fen ") + MIDDLEGAME +
              "\ngo depth 10\nsetoption name Threads value 1\nbench 8\n");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(text, m, std::regex("\naggregate nodes ([0-9]+) time ")));
    EXPECT_EQ(m[1].str(), signature);
}
