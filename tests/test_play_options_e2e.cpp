// End-to-end tests of the options for play and analysis beyond the original
// eighteen: the move overhead, the mate search, win-draw-loss figures and the
// limited strength, each set through setoption and seen in the search's lines.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <regex>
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

}  // namespace
