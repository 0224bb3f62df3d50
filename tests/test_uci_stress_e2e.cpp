// End-to-end stress of the command loop: a few hundred rapid commands through
// a pipe, searches cut short at every point by stop, isready and ponderhit,
// options and positions between them, and runs that end mid-search. Every
// isready must get one readyok and every go one bestmove with a legal move,
// in order, and the program must end as it should. (scripts/stress_uci.sh is
// the long version of this test.)
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "e2e_helpers.h"
#include "format.h"
#include "move.h"
#include "move_generation.h"
#include "position.h"

namespace {

// Generous bounds for liveness only: every awaited answer comes well within them.
constexpr int ANSWER_MS = 60000;

constexpr const char* START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
constexpr const char* KIWIPETE =
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
constexpr const char* MIDDLEGAME = "r1bq1rk1/ppp1nppp/4n3/3p3Q/3P4/1BP1B3/PP1N2PP/R4RK1 w - - 1 16";

// The positions searched in turn: ordinary ones with castling and en passant,
// promotions, few men, and roots without a legal move (bestmove (none)).
const char* const POSITIONS[] = {
    START,
    KIWIPETE,
    "4k3/1P6/8/8/8/8/6p1/4K3 w - - 0 1",
    "8/8/8/8/8/3k4/8/3KQ3 w - - 0 1",
    "R6k/1R6/8/8/8/8/8/4K3 b - - 0 1",
    "k7/2Q5/1K6/8/8/8/8/8 b - - 0 1",
};

// Sent as it stands, except WAIT_READY: the next lines go only once every
// isready so far is answered, so that they reach a search that is known to be
// running (an isready answered mid-search proves it).
constexpr const char* WAIT_READY = "<wait for readyok>";

// The command patterns sent on a position, each line as soon as the one
// before it is written. Searches that have no end of their own are always
// released by stop or ponderhit.
const std::vector<const char*> PATTERNS[] = {
    {"go infinite", "stop"},
    {"go infinite", "isready", WAIT_READY, "stop"},
    {"go", "isready", WAIT_READY, "isready", "stop"},
    {"go depth 4", "isready", "stop"},
    {"go depth 2"},
    {"go nodes 5000", "isready", "stop"},
    {"go nodes 1", "stop"},
    {"go movetime 20", "isready"},
    {"go wtime 300 btime 300 winc 10 binc 10", "isready"},
    {"go ponder wtime 500 btime 500 winc 0 binc 0", "ponderhit"},
    {"go ponder wtime 500 btime 500", "isready", WAIT_READY, "ponderhit", "isready"},
    {"go ponder", "isready", WAIT_READY, "stop"},
    {"stop", "stop", "ponderhit", "isready"},
    {"ucinewgame", "isready", "go depth 1"},
    {"setoption name Hash value 2", "setoption name Clear Hash", "isready", "go nodes 2000"},
    {"setoption name MultiPV value 3", "go depth 3", "stop"},
    {"setoption name MultiPV value 1", "setoption name Output Delay value 0", "go movetime 5"},
    {"setoption name Ponder value true", "go wtime 200 btime 200", "ponderhit", "stop"},
    {"setoption name Ponder value false", "go infinite", "ponderhit", "isready", WAIT_READY,
     "stop"},
};

// The coordinate moves legal after the FEN and the moves played from it.
std::vector<std::string> legal_moves_after(const std::string& fen,
                                           const std::vector<std::string>& played) {
    position_t pos;
    set_position(&pos, fen.c_str());
    for (const std::string& text : played) {
        const move_t move = coord_str_to_move(&pos, text.c_str());
        if (move == NO_MOVE) return {};
        undo_info_t undo;
        do_move(&pos, move, &undo);
    }
    move_t moves[MAX_MOVES];
    const int count = generate_legal_moves(&pos, moves);
    std::vector<std::string> texts;
    for (int i = 0; i < count; ++i) {
        char text[8];
        move_to_coord_str(&pos, moves[i], text);
        texts.push_back(text);
    }
    return texts;
}

std::string position_command(const std::string& fen, const std::vector<std::string>& played) {
    std::string command = fen == START ? "position startpos" : "position fen " + fen;
    if (!played.empty()) command += " moves";
    for (const std::string& move : played) command += " " + move;
    return command;
}

struct searched_t {
    std::string fen;
    std::vector<std::string> played;
    std::string go;
};

// What was sent and what came back, checked line by line as the output arrives.
class protocol_tracker_t {
public:
    explicit protocol_tracker_t(engine_session_t* session) : session_(session) {}

    int isready_sent = 0;
    int readyok_seen = 0;
    int go_sent = 0;
    int bestmove_seen = 0;
    int commands_sent = 0;
    std::deque<searched_t> pending;    // searches not yet answered, in order
    std::vector<std::string> answers;  // their answers, in order

    void send(const std::string& line, const std::string& fen = "",
              const std::vector<std::string>& played = {}) {
        EXPECT_TRUE(session_->send(line)) << line;
        ++commands_sent;
        if (line == "isready") ++isready_sent;
        if (line.rfind("go", 0) == 0) {
            ++go_sent;
            pending.push_back({fen, played, line});
        }
    }

    // Reads lines until the condition holds; false when the output ends or
    // the liveness bound passes first.
    template <typename condition_t>
    bool read_until(condition_t done) {
        while (!done()) {
            std::optional<std::string> line = session_->wait_for("", ANSWER_MS);
            if (!line) return false;
            received(*line);
        }
        return true;
    }

    // Takes the output that has already arrived, to its end.
    void read_rest() {
        while (std::optional<std::string> line = session_->wait_for("", 0)) received(*line);
    }

    bool settle() {
        return read_until([this] { return pending.empty() && readyok_seen == isready_sent; });
    }

    void received(const std::string& line) {
        EXPECT_EQ(line.find(".cpp:"), std::string::npos) << "warning: " << line;
        if (line == "readyok") {
            ++readyok_seen;
            EXPECT_LE(readyok_seen, isready_sent) << "readyok without an isready";
        } else if (line.rfind("bestmove ", 0) == 0) {
            ++bestmove_seen;
            if (pending.empty()) {
                ADD_FAILURE() << line << " without a go";
                return;
            }
            const searched_t search = pending.front();
            pending.pop_front();
            const std::vector<std::string> words = split_words(line);
            const std::string best = words.size() > 1 ? words[1] : "";
            const std::vector<std::string> legal = legal_moves_after(search.fen, search.played);
            if (legal.empty()) {
                EXPECT_EQ(best, "(none)") << search.go << " on " << search.fen;
            } else {
                EXPECT_NE(std::find(legal.begin(), legal.end(), best), legal.end())
                    << line << " after " << search.go << " on "
                    << position_command(search.fen, search.played);
            }
            answers.push_back(best);
        }
    }

private:
    engine_session_t* session_;
};

class UciStressEndToEnd : public EngineProcessTest {
protected:
    std::unique_ptr<engine_session_t> start() {
        auto session = std::make_unique<engine_session_t>(work, root / "stderr");
        EXPECT_TRUE(session->started());
        return session;
    }

    std::string err() { return read_file(root / "stderr"); }
};

// Every pattern once on every position, the patterns in an order that puts
// each after many others; the positions move on by the answers, as in a game.
TEST_F(UciStressEndToEnd, RapidCommandPatternsAreAnsweredInOrder) {
    std::unique_ptr<engine_session_t> session = start();
    protocol_tracker_t tracker(session.get());
    tracker.send("uci");
    tracker.send("isready");
    ASSERT_TRUE(tracker.settle()) << session->all_output();

    constexpr size_t POSITION_COUNT = sizeof POSITIONS / sizeof POSITIONS[0];
    constexpr size_t PATTERN_COUNT = sizeof PATTERNS / sizeof PATTERNS[0];
    constexpr size_t STRIDE = 7;
    // Without common factors the steps meet every pair of pattern and position.
    static_assert(std::gcd(POSITION_COUNT, PATTERN_COUNT) == 1 &&
                  std::gcd(STRIDE, PATTERN_COUNT) == 1);
    std::vector<std::vector<std::string>> played(POSITION_COUNT);
    for (size_t step = 0; step < POSITION_COUNT * PATTERN_COUNT; ++step) {
        const size_t pattern = (step * STRIDE) % PATTERN_COUNT;
        const size_t which = step % POSITION_COUNT;
        SCOPED_TRACE("pattern " + std::to_string(pattern) + " on position " +
                     std::to_string(which));
        const std::string fen = POSITIONS[which];
        tracker.send(position_command(fen, played[which]));
        const size_t answered = tracker.answers.size();
        for (const char* line : PATTERNS[pattern]) {
            if (std::string(line) == WAIT_READY) {
                ASSERT_TRUE(tracker.read_until([&tracker] {
                    return tracker.readyok_seen == tracker.isready_sent;
                })) << "no readyok during the search:\n"
                    << session->all_output();
                // A bare go may end by itself (a mate found, an obvious move,
                // a root without moves); infinite and pondering searches may not.
                const std::string go = PATTERNS[pattern][0];
                if (go.find("infinite") != std::string::npos ||
                    go.find("ponder") != std::string::npos) {
                    EXPECT_EQ(tracker.pending.size(), 1u) << "the search ended by itself";
                }
            } else {
                tracker.send(line, fen, played[which]);
            }
        }
        ASSERT_TRUE(tracker.settle()) << "hang:\n" << session->all_output();
        // On by the answer, then back to the start of the position now and then.
        if (tracker.answers.size() > answered && tracker.answers.back() != "(none)")
            played[which].push_back(tracker.answers.back());
        if (played[which].size() >= 12 || legal_moves_after(fen, played[which]).empty())
            played[which].clear();
    }
    EXPECT_EQ(tracker.bestmove_seen, tracker.go_sent);
    EXPECT_EQ(tracker.readyok_seen, tracker.isready_sent);
    EXPECT_GT(tracker.commands_sent, 300);

    // Nothing at all comes after quit.
    const size_t printed = session->all_output().size();
    tracker.send("quit");
    engine_run_t result;
    ASSERT_TRUE(session->wait_exit(&result, ANSWER_MS));
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out.substr(printed), "");
    EXPECT_EQ(err(), "");
}

// The end of the input right behind a search: one with a limit of its own
// finishes and answers, then the program ends; one without (infinite,
// pondering, a bare go) ends the program at once without an answer. An
// isready that came before the end is answered either way, and so is a
// ponderhit's search, which has its clock. (A bare go may end by itself, by a
// mate, an obvious move or a root without moves, before it reads the end of
// the input: the positions here have large trees and none of these.)
TEST_F(UciStressEndToEnd, EndOfInputRightAfterASearchStarts) {
    struct end_case_t {
        const char* fen;
        std::vector<const char*> lines;
        bool answers;
    };
    const end_case_t cases[] = {
        {START, {"go depth 3"}, true},
        {KIWIPETE, {"go nodes 20000", "isready"}, true},
        {MIDDLEGAME, {"go movetime 30", "isready", "isready"}, true},
        {START, {"go wtime 500 btime 500 winc 10 binc 10"}, true},
        {KIWIPETE, {"go ponder wtime 500 btime 500", "ponderhit"}, true},
        {MIDDLEGAME, {"go infinite", "isready"}, false},
        {START, {"go ponder wtime 500 btime 500"}, false},
        {KIWIPETE, {"go ponder"}, false},
        {MIDDLEGAME, {"go", "isready"}, false},
        {START, {"isready"}, false},
    };
    for (const end_case_t& c : cases) {
        SCOPED_TRACE(std::string(c.lines[0]) + " on " + c.fen);
        std::unique_ptr<engine_session_t> session = start();
        protocol_tracker_t tracker(session.get());
        tracker.send(position_command(c.fen, {}));
        for (const char* line : c.lines) tracker.send(line, c.fen);
        const int searches = tracker.go_sent;
        session->close_input();
        engine_run_t result;
        ASSERT_TRUE(session->wait_exit(&result, ANSWER_MS)) << "still running";
        EXPECT_TRUE(result.exited);
        EXPECT_EQ(result.status, 0);
        tracker.read_rest();
        EXPECT_EQ(tracker.readyok_seen, tracker.isready_sent) << result.out;
        EXPECT_EQ(tracker.bestmove_seen, c.answers ? searches : 0) << result.out;
        EXPECT_EQ(err(), "");
    }
}

}  // namespace
