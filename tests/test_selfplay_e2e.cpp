// End-to-end tests of the `selfplay` command: the built program plays short
// games against itself and prints labelled positions.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

#include "e2e_helpers.h"
#include "position.h"
#include "score.h"

namespace {

// Three openings (one of them Black to move), a comment and a blank line.
const std::string OPENINGS =
    "# openings for the tests\n"
    "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4\n"
    "\n"
    "rnbqkb1r/pp2pppp/3p1n2/8/3NP3/8/PPP2PPP/RNBQKB1R w KQkq - 1 5\n"
    "rnbqkbnr/pp1ppppp/8/2p5/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1 2\n";

// Third argument of every run that play() starts, so two runs compared by the tests differ only in
// seed, first game or number of games.
constexpr int NODES = 1000;

// The four fields of a position line; the result stays text, since it is later compared with the
// label derived from the game's own line.
struct selfplay_line_t {
    std::string fen;
    std::string result;
    int score;
    long game;
};

// lines_of_game grows with each position line, while positions takes over a game's entries only
// once that game's own line has been read.
struct selfplay_run_t {
    std::vector<std::string> lines;  // all lines after the banner
    std::vector<selfplay_line_t> positions;
    std::map<long, std::vector<std::string>> lines_of_game;  // the position lines as printed
};

// A line ending in "| 0.5 | -12 | 3" yields the label "0.5", score -12 and game 3, with all the
// text before them as the FEN.
const std::regex POSITION_LINE(R"(^(.+) \| (1\.0|0\.5|0\.0) \| (-?[0-9]+) \| ([0-9]+)$)");
// Groups 1, 2 and 4 (game, result, position count) are checked in play(). The reasons for the end
// form a closed list, so a new reason would fail as an unknown line until it is added here.
const std::regex GAME_LINE(
    R"(^info string selfplay game ([0-9]+) result (1-0|0-1|1/2-1/2) plies ([0-9]+) positions ([0-9]+) end (checkmate|stalemate|fifty moves|repetition|material|length|adjudicated win|adjudicated draw)$)");
const std::regex DONE_LINE(R"(^info string selfplay done games ([0-9]+) positions ([0-9]+)$)");

class SelfplayEndToEnd : public EngineProcessTest {
protected:
    void SetUp() override {
        EngineProcessTest::SetUp();
        write_file(work / "openings.epd", OPENINGS);
    }

    // Runs `selfplay` and checks every line it printed: the position lines
    // of each game, then the game's own line with their count and result,
    // then the closing line; nothing else.
    selfplay_run_t play(int games, long seed, long first) {
        // The order of the arguments matters: file, games, nodes, seed, first game number. play(1,
        // 11, 2) sends "selfplay openings.epd 1 1000 11 2".
        const std::string command = "selfplay openings.epd " + std::to_string(games) + " " +
                                    std::to_string(NODES) + " " + std::to_string(seed) + " " +
                                    std::to_string(first);
        selfplay_run_t run;
        run.lines = split_lines(reply("setoption name Hash value 1\n" + command + "\n"));
        // Positions of the game still open. A game's result is printed after its positions, so
        // their labels can be checked only when its own line arrives.
        std::vector<selfplay_line_t> pending;
        long expected_game = first;
        bool done = false;
        long total = 0;
        for (const std::string& line : run.lines) {
            SCOPED_TRACE(line);
            EXPECT_FALSE(done) << "a line after the closing line";
            std::smatch m;
            if (std::regex_match(line, m, POSITION_LINE)) {
                selfplay_line_t position{m[1], m[2], std::stoi(m[3]), std::stol(m[4])};
                EXPECT_EQ(position.game, expected_game);
                EXPECT_FALSE(is_mate_score(position.score));
                // One object serves all lines and calls, so each check relies on set_position
                // having filled it from the current FEN.
                static position_t pos;
                bool ok = false;
                set_position(&pos, position.fen.c_str(), &ok);
                EXPECT_TRUE(ok && is_position_playable(&pos));
                EXPECT_FALSE(is_check(&pos));
                pending.push_back(position);
                run.lines_of_game[position.game].push_back(line);
            } else if (std::regex_match(line, m, GAME_LINE)) {
                EXPECT_EQ(std::stol(m[1]), expected_game);
                EXPECT_EQ(std::stoul(m[4]), pending.size());
                // GAME_LINE admits just three results, so whatever is neither "1-0" nor "0-1" is a
                // draw. The label is White's result, whichever side is to move in the position.
                const std::string result = m[2] == "1-0" ? "1.0" : (m[2] == "0-1" ? "0.0" : "0.5");
                for (const selfplay_line_t& position : pending) EXPECT_EQ(position.result, result);
                total += static_cast<long>(pending.size());
                run.positions.insert(run.positions.end(), pending.begin(), pending.end());
                // Emptied so that the next game's count and labels are checked against its own
                // positions alone.
                pending.clear();
                ++expected_game;
            } else if (std::regex_match(line, m, DONE_LINE)) {
                EXPECT_EQ(std::stol(m[1]), games);
                EXPECT_EQ(std::stol(m[2]), total);
                done = true;
            } else {
                ADD_FAILURE() << "a line that is neither a position nor a game's end";
            }
        }
        EXPECT_TRUE(done);
        EXPECT_TRUE(pending.empty());
        // Catches missing or surplus game lines even if the closing line claims the right number:
        // play(2, 11, 0) must end with 2 here.
        EXPECT_EQ(expected_game, first + games);
        return run;
    }
};

// The lines of two games are well formed, and the same in a second process;
// a game is the same when it is played alone, and another seed or another
// game number gives another game.
TEST_F(SelfplayEndToEnd, GamesAreReproducibleByNumberAndSeed) {
    const selfplay_run_t run = play(2, 11, 0);
    EXPECT_GT(run.positions.size(), 0u);
    EXPECT_EQ(run.lines_of_game.size(), 2u) << "each game writes positions";
    // Compares the complete output, game lines and closing line included, so no line may hold a
    // time or anything else that varies between runs.
    EXPECT_EQ(play(2, 11, 0).lines, run.lines);

    // Starts at game 1, so its lines carry the same game number as in the run of two and can be
    // compared whole.
    const selfplay_run_t second_alone = play(1, 11, 1);
    ASSERT_EQ(run.lines_of_game.count(1), 1u);
    EXPECT_EQ(second_alone.lines_of_game.at(1), run.lines_of_game.at(1));

    // Keeps just the text before the first " | ". Whole lines end in the game number, so those of
    // games 0 and 2 would differ even if the same moves were played.
    auto fens = [](const std::vector<std::string>& lines) {
        std::vector<std::string> result;
        for (const std::string& line : lines) result.push_back(line.substr(0, line.find(" | ")));
        return result;
    };
    // Not const, because operator[] on a map, used below, may insert an entry.
    selfplay_run_t third = play(1, 11, 2);
    for (const auto& [game, lines] : run.lines_of_game)
        EXPECT_NE(fens(third.lines_of_game[2]), fens(lines)) << "game " << game;
    selfplay_run_t other_seed = play(1, 12, 0);
    EXPECT_NE(fens(other_seed.lines_of_game[0]), fens(run.lines_of_game.at(0)));
}

// A command that cannot run says why, and the engine goes on.
TEST_F(SelfplayEndToEnd, BadCommandsAreRefusedWithAMessage) {
    // The first line is no FEN at all and the second is a board without kings, so neither offers a
    // position to start from.
    write_file(work / "no_positions.epd", "not a position\n8/8/8/8/8/8/8/8 w - - 0 1\n");
    std::filesystem::create_directory(work / "folder");
    // The source line number is left open, so edits to uci.cpp don't break the pattern.
    const std::string usage = "^uci\\.cpp:[0-9]+: Usage: selfplay ";
    struct bad_case_t {
        std::string setup;
        std::string command;
        std::string reply;  // a pattern of the line that says why
    };
    // The usage cases cover missing arguments, zero games or nodes, a word for a number, a
    // negative first game, a surplus argument and a seed of twenty nines, beyond 64 bits. Patterns
    // for files that cannot be opened stop after the colon, leaving the reason that follows open.
    const std::vector<bad_case_t> cases = {
        {"", "selfplay", usage},
        {"", "selfplay openings.epd", usage},
        {"", "selfplay openings.epd 2 100", usage},
        {"", "selfplay openings.epd 0 100 1", usage},
        {"", "selfplay openings.epd 2 0 1", usage},
        {"", "selfplay openings.epd 2 x 1", usage},
        {"", "selfplay openings.epd 2 100 1 -1", usage},
        {"", "selfplay openings.epd 2 100 1 0 more", usage},
        {"", "selfplay openings.epd 2 100 99999999999999999999", usage},
        {"", "selfplay missing.epd 1 100 1",
         "^info string selfplay error: could not open openings file missing\\.epd: "},
        {"", "selfplay folder 1 100 1",
         "^info string selfplay error: could not open openings file folder: "},
        {"", "selfplay no_positions.epd 1 100 1",
         "^info string selfplay error: no playable position in openings file no_positions\\.epd$"},
        {"setoption name Threads value 2\n", "selfplay openings.epd 1 100 1",
         "^info string selfplay error: set Threads to 1 first"},
    };
    for (const bad_case_t& c : cases) {
        SCOPED_TRACE(c.command);
        // The isready comes after the refused command, so the readyok checked below shows that the
        // engine still reads its input.
        const std::string out = reply(c.setup + c.command + "\nisready\n");
        const std::regex why(c.reply);
        bool said = false;
        for (const std::string& line : split_lines(out))
            said = said || std::regex_search(line, why);
        EXPECT_TRUE(said) << out;
        // The separator occurs in every position line, so its absence means that no position was
        // printed.
        EXPECT_EQ(out.find(" | "), std::string::npos) << out;
        EXPECT_NE(out.find("readyok\n"), std::string::npos) << out;
    }
}

}  // namespace
