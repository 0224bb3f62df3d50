// End-to-end tests with input no interface should send: binary garbage, NUL
// bytes, very long lines, absurd numbers. The program answers what it can,
// ignores the rest, and keeps reading commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "e2e_helpers.h"
#include "uci.h"

namespace {

const char* const START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
// The start position as `print` shows it: the last number counts the plies
// made since the position was set.
const char* const START_PRINTED = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
const std::regex BESTMOVE_LINE(
    "^bestmove ([a-h][1-8][a-h][1-8][nbrq]?)(?: ponder ([a-h][1-8][a-h][1-8][nbrq]?))?$");

// A bound for liveness only: every search here answers well within it.
constexpr int ANSWER_MS = 60000;

class HostileInputEndToEnd : public EngineProcessTest {
protected:
    // Runs the input and expects a normal end with nothing on standard error.
    std::vector<std::string> lines_of(const std::string& input) {
        return split_lines(reply(input));
    }
};

size_t count_equal(const std::vector<std::string>& lines, const std::string& text) {
    return static_cast<size_t>(std::count(lines.begin(), lines.end(), text));
}

// The answers of the bestmove lines, in order; fails on a malformed one.
std::vector<std::string> best_moves(const std::vector<std::string>& lines) {
    std::vector<std::string> moves;
    for (const std::string& line : lines) {
        if (line.rfind("bestmove", 0) != 0) continue;
        std::smatch m;
        if (!std::regex_match(line, m, BESTMOVE_LINE)) {
            ADD_FAILURE() << "malformed answer: " << line;
            continue;
        }
        moves.push_back(m[1]);
    }
    return moves;
}

// Lines of seeded random bytes, every value included (NUL, '\r', bytes above
// 127); no line holds a '\n' of its own.
std::vector<std::string> garbage_lines(unsigned seed, int count, size_t longest) {
    std::mt19937 random(seed);
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i) {
        std::string line(1 + random() % longest, '\0');
        for (char& byte : line) {
            byte = static_cast<char>(random() % 256);
            if (byte == '\n') byte = '\0';
        }
        lines.push_back(line);
    }
    return lines;
}

TEST_F(HostileInputEndToEnd, BinaryGarbageBetweenCommandsIsIgnored) {
    const std::vector<std::string> garbage = garbage_lines(7, 400, 300);
    std::string input;
    for (const std::string& line : garbage) input += line + "\nisready\n";
    input += "position startpos\ngo depth 3\n";
    std::vector<std::string> lines = lines_of(input);
    EXPECT_EQ(count_equal(lines, "readyok"), garbage.size());
    std::vector<std::string> answers = best_moves(lines);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_TRUE(legal_line(START_FEN, "", answers));
}

TEST_F(HostileInputEndToEnd, BinaryGarbageDuringASearchIsIgnored) {
    // Only stop, ponderhit, isready and quit are read during a search.
    std::string input = "go infinite\n";
    for (const std::string& line : garbage_lines(11, 100, 200)) input += line + "\n";
    input += "isready\nstop\nisready\n";
    std::vector<std::string> lines = lines_of(input);
    EXPECT_EQ(count_equal(lines, "readyok"), 2u);
    std::vector<std::string> answers = best_moves(lines);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_TRUE(legal_line(START_FEN, "", answers));
    EXPECT_EQ(lines.back(), "readyok");
}

// Commands of about 100 kB, each followed by a short one that shows the
// program is still reading.
TEST_F(HostileInputEndToEnd, LinesOfAHundredKilobytes) {
    const size_t size = 100 * 1000;
    struct long_line_case_t {
        std::string name;
        std::string line;
        std::string fen_after;  // the position the program then has
    };
    std::string many_moves = "position startpos moves e2e4";
    while (many_moves.size() < size) many_moves += " e7e5";  // illegal from the second on
    std::string searchmoves = "go depth 2 searchmoves";
    while (searchmoves.size() < size) searchmoves += " a2a3 h2h4";
    const long_line_case_t cases[] = {
        {"junk after the moves", "position startpos moves e2e4 " + std::string(size, 'x'),
         "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1"},
        {"one illegal move repeated", many_moves,
         "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2"},
        {"junk after a FEN",
         "position fen 8/8/8/4k3/8/8/8/4K2R w K - 0 1 " + std::string(size, '/'),
         "8/8/8/4k3/8/8/8/4K2R w K - 0 1"},
        {"a FEN of one long field", "position fen " + std::string(size, '1'), START_PRINTED},
        {"a long option value", "setoption name Book file value " + std::string(size, 'b'),
         START_PRINTED},
        {"a long option name", "setoption name " + std::string(size, 'n') + " value 1",
         START_PRINTED},
        {"isready then blanks", "isready" + std::string(size, ' '), START_PRINTED},
        // Leading white space, however long, is passed over: the command runs.
        {"blanks then a command", std::string(size, ' ') + "\t isready", START_PRINTED},
    };
    for (const long_line_case_t& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> lines =
            lines_of("position startpos\n" + c.line + "\nisready\nprint\n");
        ASSERT_FALSE(lines.empty());
        EXPECT_GE(count_equal(lines, "readyok"), 1u);
        bool found = false;
        for (const std::string& line : lines) found = found || line == "fen: " + c.fen_after;
        EXPECT_TRUE(found) << "no fen: " << c.fen_after;
    }
    // Over-long search moves: each move once, the search answers one of them.
    std::vector<std::string> answers = best_moves(lines_of(searchmoves + "\n"));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_TRUE(answers[0] == "a2a3" || answers[0] == "h2h4") << answers[0];
}

TEST_F(HostileInputEndToEnd, AbsurdNumbersInSetoption) {
    // Spins get numbers far beyond any range, negative numbers and words; the
    // program warns or clamps, then searches as usual.
    const char* const spins[] = {
        "Hash",
        "MultiPV",
        "Gaviota tablebase cache size",
        "Endgame database thread pool size",
        "Pawn cache size",
        "PV cache size",
        "Output Delay",
    };
    const char* const values[] = {
        "-1",
        "0",
        "-2147483649",
        "2147483648",
        "99999999999999999999999",
        "-99999999999999999999999",
        "1e9",
        "0x10",
        "twelve",
        "",
        "  7  ",
    };
    std::string input;
    for (const char* name : spins) {
        for (const char* value : values)
            input += std::string("setoption name ") + name + " value " + value + "\n";
    }
    input +=
        "setoption name Verbosity value -1\nsetoption name Ponder value 99\n"
        "setoption name UCI_Chess960 value \xff\xfe\n";
    input += "isready\nposition startpos moves e2e4\ngo depth 4\nisready\n";
    engine_run_t result = run(input);
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    std::vector<std::string> lines = split_lines(after_banner(result.out));
    EXPECT_EQ(count_equal(lines, "readyok"), 2u);
    std::vector<std::string> answers = best_moves(lines);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_TRUE(legal_line(START_FEN, "e2e4", answers));
}

TEST_F(HostileInputEndToEnd, AbsurdGoNumbersStillAnswer) {
    // Each search ends by itself: where a number would allow a very long
    // search, a node limit beside it ends the search instead. White is to
    // move, so the white clock is the one that counts.
    const char* const gos[] = {
        "go wtime -5 btime -5",
        "go wtime -99999999999999999999 btime -99999999999999999999 winc -99999999999999999999",
        "go wtime 99999999999999999999 btime 99999999999999999999 nodes 20000",
        "go wtime 100 winc 99999999999999999999",
        "go wtime 1000 movestogo -3",
        "go wtime 1000 movestogo 99999999999999999999",
        "go wtime 1000 movestogo 0",
        "go wtime abc btime xyz",
        "go movetime -1",
        "go movetime -99999999999999999999",
        "go movetime 99999999999999999999 nodes 20000",
        "go movetime 0 depth 2",
        "go movetime 0",
        "go movetime",
        "go depth",
        "go depth -5",
        "go depth 0",
        "go depth 99999999999999999999 nodes 20000",
        "go nodes -7",
        "go nodes 0",
        "go nodes 99999999999999999999999 depth 3",
        "go mate -3 depth 3",
        "go mate 99999999999999999999 depth 3",
        "go depth 3 searchmoves e2e5 zz",
        "go depth 3 searchmoves e2e4 e2e4 e2e4",
        "go depth 3 searchmoves",
        "go depth 2 depth 9",
    };
    // A search reads only stop, ponderhit, isready and quit, so each `go`
    // waits for the answer to the one before.
    engine_session_t session(work, root / "stderr");
    ASSERT_TRUE(session.started());
    for (const char* go : gos) {
        SCOPED_TRACE(go);
        ASSERT_TRUE(session.send("position startpos"));
        ASSERT_TRUE(session.send(go));
        std::optional<std::string> answer = session.wait_for("^bestmove", ANSWER_MS);
        ASSERT_TRUE(answer.has_value()) << session.all_output();
        std::vector<std::string> best = best_moves({*answer});
        ASSERT_EQ(best.size(), 1u);
        EXPECT_TRUE(legal_line(START_FEN, "", best)) << *answer;
    }
    ASSERT_TRUE(session.send("isready"));
    EXPECT_TRUE(session.wait_for("^readyok$", ANSWER_MS).has_value());
    session.close_input();
    engine_run_t result;
    ASSERT_TRUE(session.wait_exit(&result, ANSWER_MS));
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(read_file(root / "stderr"), "");
}

TEST_F(HostileInputEndToEnd, ThousandsOfPositionCommandsAndTokens) {
    // Many commands in a row, each replacing the last, with junk tokens after
    // thousands of moves; the program ends up in the last position.
    std::string input;
    for (int i = 0; i < 2000; ++i) {
        input += "position startpos moves g1f3 g8f6 f3g1 f6g8 ";
        for (int j = 0; j < 20; ++j) input += "\x01\x7f junk ";
        input += "\n";
    }
    std::string moves = "position startpos moves";
    for (int i = 0; i < 400; ++i) moves += " g1f3 g8f6 f3g1 f6g8";
    input += moves + " e2e4" + std::string(5000, ' ') + "e7e5\nprint\ngo depth 2\n";
    std::vector<std::string> lines = lines_of(input);
    bool found = false;
    for (const std::string& line : lines)
        found =
            found || line == "fen: rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 802";
    EXPECT_TRUE(found);
    std::string played;
    for (int i = 0; i < 400; ++i) played += " g1f3 g8f6 f3g1 f6g8";
    std::vector<std::string> answers = best_moves(lines);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_TRUE(legal_line(START_FEN, played + " e2e4 e7e5", answers));
}

}  // namespace
