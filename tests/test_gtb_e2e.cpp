// Gaviota tablebases through the program: the search's mate scores against
// the fifty-move counter, with the real three-man tables.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "e2e_helpers.h"
#include "format.h"
#include "move.h"
#include "move_generation.h"
#include "position.h"

namespace {

namespace fs = std::filesystem;

const std::string GTB4 = "/usr/share/gaviotatb/gtb4";
constexpr int DEPTH = 12;

class GtbEndToEnd : public EngineProcessTest {
protected:
    void SetUp() override {
        EngineProcessTest::SetUp();
        if (!fs::exists(GTB4 + "/krk.gtb.cp4")) GTEST_SKIP() << GTB4 << " is not installed";
    }
};

// The commands that load the tables and read every position after one move
// from `fen` into their cache with the blocking probe of "gtb", so that the
// search's probes of them cannot miss.
std::string load_and_warm(const std::string& fen) {
    std::string input = "setoption name Gaviota tablebase path value " + GTB4 +
                        "\nsetoption name Use Gaviota tablebases value true\n";
    position_t pos;
    set_position(&pos, fen.c_str());
    move_t moves[256];
    int n = generate_legal_moves(&pos, moves);
    for (int i = 0; i < n; ++i) {
        char text[8];
        move_to_coord_str(&pos, moves[i], text);
        input += "position fen " + fen + " moves " + text + "\ngtb\n";
    }
    return input;
}

// King and rook against king: White mates in 15 moves (29 plies); with Black
// to move Black is mated in 15 (30 plies). The mate is the search's only
// while it comes by the hundredth half-move of the fifty-move counter.
TEST_F(GtbEndToEnd, MatesAreReportedOnlyWithinTheFiftyMoveRule) {
    struct fifty_case_t {
        const char* fen;
        const char* mate;  // the score of the last depth, or nullptr: no mate at any depth
    };
    const fifty_case_t cases[] = {
        {"8/8/8/3k4/8/8/8/KR6 w - - 0 1", "mate 15"},
        {"8/8/8/3k4/8/8/8/KR6 w - - 71 1", "mate 15"},  // mates on the hundredth half-move
        {"8/8/8/3k4/8/8/8/KR6 w - - 72 1", nullptr},
        {"8/8/8/3k4/8/8/8/KR6 w - - 80 1", nullptr},  // twenty plies left: a draw
        {"8/8/8/3k4/8/8/8/KR6 b - - 70 1", "mate -15"},
        {"8/8/8/3k4/8/8/8/KR6 b - - 71 1", nullptr},
    };
    const std::regex depth_line("^info multipv 1 depth ([0-9]+) .* score (cp|mate) (-?[0-9]+) ");
    const std::regex bestmove("^bestmove (\\S+)");
    for (const fifty_case_t& c : cases) {
        SCOPED_TRACE(c.fen);
        const std::string out = reply(load_and_warm(c.fen) + "position fen " + c.fen +
                                      "\ngo depth " + std::to_string(DEPTH) + "\n");
        std::string last_score, best;
        int last_depth = 0;
        bool mate_seen = false;
        for (const std::string& line : split_lines(out)) {
            std::smatch match;
            if (std::regex_search(line, match, depth_line)) {
                last_depth = std::stoi(match[1]);
                last_score = match[2].str() + " " + match[3].str();
                mate_seen |= match[2] == "mate";
            } else if (std::regex_search(line, match, bestmove)) {
                best = match[1];
            }
        }
        EXPECT_EQ(last_depth, DEPTH) << out;
        EXPECT_TRUE(legal_line(c.fen, "", {best})) << out;
        if (c.mate != nullptr)
            EXPECT_EQ(last_score, c.mate) << out;
        else
            EXPECT_FALSE(mate_seen) << out;
    }
}

}  // namespace
