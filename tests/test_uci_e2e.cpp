// End-to-end tests of the command loop: the built program runs in a temporary
// working directory with command text on its standard input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_helpers.h"
#include "eval.h"
#include "position.h"
#include "search.h"
#include "uci.h"

namespace {

namespace fs = std::filesystem;

const std::string START_BOARD[8] = {
    "r n b q k b n r ", "p p p p p p p p ", ". . . . . . . . ", ". . . . . . . . ",
    ". . . . . . . . ", ". . . . . . . . ", "P P P P P P P P ", "R N B Q K B N R ",
};
const char* const AFTER_E2E4_FEN = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1";

// The pieces of one "print" reply.
struct print_reply_t {
    std::string fen;
    std::string hash;
    std::vector<std::string> board;
    std::vector<std::string> moves;
    std::vector<std::string> ordered_moves;
};

class UciEndToEnd : public EngineProcessTest {};

// Finds the print reply whose "fen:" line is the n-th in the lines.
print_reply_t parse_print(const std::string& text, int nth = 0) {
    std::vector<std::string> lines = split_lines(text);
    print_reply_t reply;
    size_t i = 0;
    for (int seen = -1; i < lines.size(); ++i) {
        if (lines[i].rfind("fen: ", 0) == 0 && ++seen == nth) break;
    }
    if (i + 10 > lines.size()) {
        ADD_FAILURE() << "no print reply " << nth << " in:\n" << text;
        return reply;
    }
    reply.fen = lines[i].substr(5);
    EXPECT_EQ(lines[i + 1].rfind("hash: ", 0), 0u) << lines[i + 1];
    reply.hash = lines[i + 1].substr(std::min<size_t>(6, lines[i + 1].size()));
    EXPECT_TRUE(std::regex_match(reply.hash, std::regex("[0-9a-f]+"))) << reply.hash;
    reply.board.assign(lines.begin() + i + 2, lines.begin() + i + 10);
    // The evaluation report may stand between the board and the move lines.
    size_t m = i + 10;
    while (m < lines.size() && lines[m].rfind("moves: ", 0) != 0) ++m;
    if (m + 1 >= lines.size() || lines[m + 1].rfind("ordered moves: ", 0) != 0) {
        ADD_FAILURE() << "no move lines after the board in:\n" << text;
        return reply;
    }
    reply.moves = split_words(lines[m].substr(7));
    reply.ordered_moves = split_words(lines[m + 1].substr(15));
    // Every move is followed by a blank.
    EXPECT_EQ(lines[m].back() == ' ', !reply.moves.empty()) << lines[m];
    EXPECT_EQ(lines[m + 1].back() == ' ', !reply.ordered_moves.empty()) << lines[m + 1];
    return reply;
}

std::set<std::string> as_set(const std::vector<std::string>& words) {
    return std::set<std::string>(words.begin(), words.end());
}

int count_of(const std::string& text, const std::string& word) {
    int count = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
        ++count;
    return count;
}

TEST_F(UciEndToEnd, BannerThenEndOfInputEndsWithStatusZero) {
    EXPECT_EQ(reply(""), "");
    EXPECT_EQ(reply("isready"), "readyok\n");  // last line without a line end
}

TEST_F(UciEndToEnd, ProtocolReplies) {
    const std::string id = "id name Skelvorine QX 1.7 \nid author " + std::string(ENGINE_AUTHOR) +
                           "\n" + UCI_OPTION_LINES + "uciok\n";
    EXPECT_EQ(reply("uci\nUCI\nUci\n"), id + id + id);
    EXPECT_EQ(reply("isready\nisreadyfoo\nISREADY\n"), "readyok\nreadyok\nreadyok\n");
    // Commands without a reply yet, an unknown word, an illegal move and an
    // empty line are all silent.
    EXPECT_EQ(reply("ucinewgame\nstop\nponderhit\nsetoption name Hash value 1\ndebug on\n"
                    "debug off\nnonsense\ne2e5\n\nisready\n"),
              "readyok\n");
}

TEST_F(UciEndToEnd, QuitEndsAtOnceWithStatusZero) {
    EXPECT_EQ(reply("isready\nquit\nisready\n"), "readyok\n");
    EXPECT_EQ(reply("QUIT\nisready\n"), "");
}

TEST_F(UciEndToEnd, PrintShowsBoardAndMoves) {
    print_reply_t start = parse_print(reply("print\n"));
    EXPECT_EQ(start.fen, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    EXPECT_EQ(start.board, std::vector<std::string>(START_BOARD, START_BOARD + 8));
    const std::set<std::string> start_moves = {"a3", "a4", "b3",  "b4",  "c3",  "c4", "d3",
                                               "d4", "e3", "e4",  "f3",  "f4",  "g3", "g4",
                                               "h3", "h4", "Na3", "Nc3", "Nf3", "Nh3"};
    EXPECT_EQ(start.moves.size(), 20u);
    EXPECT_EQ(as_set(start.moves), start_moves);
    EXPECT_EQ(start.ordered_moves.size(), 20u);
    EXPECT_EQ(as_set(start.ordered_moves), start_moves);

    // The same position reached by moves and set from FEN text: same board
    // and key, and the same FEN text, move number included.
    std::string text = reply(
        "position startpos moves e2e4 e7e5 g1f3\nprint\n"
        "position fen rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1 2\nprint\n");
    print_reply_t by_moves = parse_print(text, 0);
    print_reply_t by_fen = parse_print(text, 1);
    EXPECT_EQ(by_moves.fen, "rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1 2");
    EXPECT_EQ(by_fen.fen, "rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1 2");
    const std::vector<std::string> board = {
        "r n b q k b n r ", "p p p p . p p p ", ". . . . . . . . ", ". . . . p . . . ",
        ". . . . P . . . ", ". . . . . N . . ", "P P P P . P P P ", "R N B Q K B . R ",
    };
    EXPECT_EQ(by_moves.board, board);
    EXPECT_EQ(by_fen.board, board);
    EXPECT_EQ(by_moves.hash, by_fen.hash);
    const std::set<std::string> black_moves = {
        "a6",  "a5",  "b6",  "b5",  "c6",  "c5",  "d6",  "d5",  "f6",  "f5",
        "g6",  "g5",  "h6",  "h5",  "Na6", "Nc6", "Nf6", "Nh6", "Ne7", "Be7",
        "Bd6", "Bc5", "Bb4", "Ba3", "Qe7", "Qf6", "Qg5", "Qh4", "Ke7"};
    EXPECT_EQ(as_set(by_moves.moves), black_moves);
    EXPECT_EQ(as_set(by_moves.ordered_moves), black_moves);
    EXPECT_EQ(by_fen.moves, by_moves.moves);
}

TEST_F(UciEndToEnd, PositionCommandsAndConsoleMoves) {
    struct case_t {
        const char* commands;
        const char* fen;
    };
    const case_t cases[] = {
        {"position startpos moves e2e4", AFTER_E2E4_FEN},
        {"position   startpos   moves \t e2e4 ", AFTER_E2E4_FEN},
        {"e2e4", AFTER_E2E4_FEN},
        {"e2e4\ne2e4", AFTER_E2E4_FEN},  // no longer legal: ignored
        {"position startpos moves e2e4\nposition startpos",
         "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"},
        {"position startpos moves e2e4 a7a6 e4e5 d7d5",
         "rnbqkbnr/1pp1pppp/p7/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 3"},
        {"position fen 8/8/8/8/8/8/8/K6k b - - 4 60 moves h1g1 a1a2 g1f1",
         "8/8/8/8/8/8/K7/5k2 w - - 7 62"},
        {"position fen 8/8/8/8/8/8/8/K6k w - - 0 1 moves a1a2", "8/8/8/8/8/8/K7/7k b - - 1 1"},
        {"position fen 8/8/8/8/8/8/8/K6k", "8/8/8/8/8/8/8/K6k w - - 0 1"},
        {"position fen 8/P7/8/8/8/8/8/K6k w - - 0 1 moves a7a8q", "Q7/8/8/8/8/8/8/K6k b - - 0 1"},
        {"position fen 8/P7/8/8/8/8/8/K6k w - - 0 1 moves a7a8n h1g1",
         "N7/8/8/8/8/8/8/K5k1 w - - 1 2"},
        {"position startpos moves e2e4 e7e5 g1f3 b8c6 f1c4 g8f6 e1g1",
         "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQ1RK1 b kq - 5 4"},
        // Without startpos or fen the moves go on from the current position.
        {"position startpos moves e2e4\nposition moves e7e5",
         "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2"},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.commands);
        std::string text = reply(std::string(c.commands) + "\nprint\n");
        EXPECT_EQ(parse_print(text).fen, c.fen);
        EXPECT_EQ(text.find("Warning"), std::string::npos) << text;
    }
}

TEST_F(UciEndToEnd, BadMoveEndsTheMoveList) {
    std::string text = reply("position startpos moves e2e4 e7e5 e1e9 g1f3\nprint\n");
    const char* fen = "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2";
    const std::vector<std::string> board = {
        "r n b q k b n r ", "p p p p . p p p ", ". . . . . . . . ", ". . . . p . . . ",
        ". . . . P . . . ", ". . . . . . . . ", "P P P P . P P P ", "R N B Q K B N R ",
    };
    std::vector<std::string> lines = split_lines(text);
    ASSERT_GE(lines.size(), 11u) << text;
    EXPECT_EQ(lines[0], "Warning: could not parse e1e9 g1f3");
    EXPECT_EQ(lines[1], std::string("info string fen: ") + fen);
    EXPECT_TRUE(std::regex_match(lines[2], std::regex("info string hash: [0-9a-f]+"))) << lines[2];
    for (int i = 0; i < 8; ++i) EXPECT_EQ(lines[3 + i], "info string " + board[i]);
    // So is everything after the warning, the evaluation report included, up
    // to the reply of the next command.
    size_t report = 1;
    for (; report < lines.size() && lines[report].rfind("fen: ", 0) != 0; ++report)
        EXPECT_EQ(lines[report].rfind("info string ", 0), 0u) << lines[report];
    EXPECT_GT(report, 12u) << text;
    EXPECT_NE(text.find("\ninfo string final_score\t"), std::string::npos) << text;
    // g1f3 stayed unplayed.
    print_reply_t after = parse_print(text);
    EXPECT_EQ(after.fen, fen);
    EXPECT_EQ(after.board, board);
}

TEST_F(UciEndToEnd, Chess960ArenaCastlingTextReadsBack) {
    // An interface that echoes `bestmove` into its next position command
    // keeps the engine in step: the castling text written is read back.
    const std::string setup =
        "setoption name UCI_Chess960 value true\n"
        "setoption name Arena-style 960 castling value true\n";
    const std::string position = "position fen r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1";
    const struct {
        const char* castle;
        const char* fen;
    } cases[] = {
        {"e1g1", "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R4RK1 b ha - 1 1"},
        {"e1c1", "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/2KR3R b ha - 1 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.castle);
        const std::string searched =
            reply(setup + position + "\ngo depth 2 searchmoves " + c.castle + "\n");
        std::smatch best;
        ASSERT_TRUE(std::regex_search(searched, best, std::regex("\nbestmove (\\S+)"))) << searched;
        EXPECT_EQ(best[1].str(), c.castle);
        const std::string echoed =
            reply(setup + position + " moves " + best[1].str() + "\nprint\n");
        EXPECT_EQ(parse_print(echoed).fen, c.fen);
        EXPECT_EQ(echoed.find("Warning"), std::string::npos) << echoed;
    }
}

TEST_F(UciEndToEnd, RejectedFenKeepsThePreviousPosition) {
    struct case_t {
        const char* fen;
        std::vector<std::string> warnings;  // "module:line: " stands before each
    };
    const std::string invalid = "position.cpp:[0-9]+: Invalid FEN string";
    const std::string unplayable = "uci.cpp:[0-9]+: Illegal position in FEN string";
    const std::string bad_side = "position.cpp:[0-9]+: Illegal side to move in FEN string";
    const std::string stray_fen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNX w KQkq - 0 1";
    const case_t cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/0/PPPPPPPP/RNBQKBNR w KQkq - 0 1", {invalid}},
        {"rnbqkbnr/pppppppp/8/8/8/9/PPPPPPPP/RNBQKBNR w KQkq - 0 1", {invalid}},
        {"rnbqkbnrr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", {invalid}},
        {"4k4/8/8/8/8/8/8/4K3 w - - 0 1", {invalid}},
        {"8/8/8/8/8/8/8/8/K6k w - - 0 1", {invalid}},
        {"PPPPPPPP/PPPPPPPP/P7/8/8/8/8/K6k w - - 0 1", {invalid}},
        {"NNNNNNNN/NNNNNNNN/NNNNNNNN/NNNNNNNK/8/8/8/7k w - - 0 1", {invalid}},
        {stray_fen.c_str(),
         {"position.cpp:[0-9]+: Illegal character in FEN string",
          "position.cpp:[0-9]+: " + escape_regex(stray_fen + " moves e7e5")}},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq - 0 1", {bad_side}},
        {"8/8/8/8/8/8/8/K6k", {bad_side}},  // the side field is missing: "moves" follows
        {"8/8/8/8/8/8/8/8 w - - 0 1", {unplayable}},
        {"8/8/8/8/8/8/8/K7 w - - 0 1", {unplayable}},
        {"8/8/8/8/8/8/8/KK5k w - - 0 1", {unplayable}},
        {"k7/8/8/8/8/8/8/R6K w - - 0 1", {unplayable}},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.fen);
        std::string text = reply(std::string("position startpos moves e2e4\nposition fen ") +
                                 c.fen + " moves e7e5\nprint\n");
        std::vector<std::string> lines = split_lines(text);
        ASSERT_GT(lines.size(), c.warnings.size()) << text;
        for (size_t i = 0; i < c.warnings.size(); ++i) {
            EXPECT_TRUE(std::regex_match(lines[i], std::regex(c.warnings[i]))) << lines[i];
        }
        EXPECT_EQ(lines[c.warnings.size()].rfind("fen: ", 0), 0u) << text;
        // Neither the position nor the move after it was taken.
        EXPECT_EQ(parse_print(text).fen, AFTER_E2E4_FEN);
    }
}

TEST_F(UciEndToEnd, RejectedFenKeepsTheCastlingGeometry) {
    // The rejected text reads castling rights with the king on b1 and rooks on
    // the e-file before its check fails; castling in the kept position must
    // still find the king and rook where standard chess has them.
    std::string text = reply(
        "position startpos moves e2e4 e7e5 g1f3 b8c6 f1c4 g8f6\n"
        "position fen rk2r3/1R6/8/8/8/8/8/1K2R3 w Kk - 0 1\n"
        "e1g1\nprint\n");
    EXPECT_TRUE(
        std::regex_search(text, std::regex("uci.cpp:[0-9]+: Illegal position in FEN string")))
        << text;
    EXPECT_EQ(parse_print(text).fen,
              "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQ1RK1 b kq - 5 4");
}

TEST_F(UciEndToEnd, ConsoleCommandsKeepTheChess960Position) {
    // bench, perftsuite and epd read standard positions of their own; the
    // engine's Chess960 position castles from its own homes afterwards
    // (perft 2 of it is 439 by another engine's count) and writes them back.
    const std::string fen = "1r3kr1/8/8/8/8/8/8/1R3KR1 b GBgb - 0 1";
    write_file(work / "suite.epd", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1 ;D1 26\n");
    write_file(work / "tests.epd", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - bm O-O; id \"castle\";\n");
    for (const char* command : {"bench 1", "perftsuite suite.epd", "epd tests.epd 1"}) {
        SCOPED_TRACE(command);
        const std::string text = reply("setoption name UCI_Chess960 value true\nposition fen " +
                                       fen + "\n" + command + "\nperft 2\nprint\n");
        std::smatch count;
        ASSERT_TRUE(std::regex_search(text, count, std::regex("\n(\\d+) nodes, elapsed time")))
            << text;
        EXPECT_EQ(count[1].str(), "439");
        EXPECT_EQ(parse_print(count.suffix().str()).fen, fen);
    }
}

TEST_F(UciEndToEnd, LongLinesAreKeptWholeUpToTheLimit) {
    // A line of exactly the limit is one command; one character more is cut
    // with a warning, and what is cut off is never run as a command of its own.
    const std::string warning_line = "uci.cpp:[0-9]+: Input line too long; the rest is ignored\n";
    std::string exact = "isready" + std::string(MAX_LINE_BYTES - 7, ' ');
    EXPECT_EQ(reply(exact + "\nisready\n"), "readyok\nreadyok\n");
    EXPECT_TRUE(std::regex_match(reply(exact + "x\nisready\n"),
                                 std::regex(warning_line + "readyok\nreadyok\n")));
    std::string huge =
        std::string(MAX_LINE_BYTES, 'x') + " isready" + std::string(MAX_LINE_BYTES, 'y');
    EXPECT_TRUE(
        std::regex_match(reply(huge + "\nisready\n"), std::regex(warning_line + "readyok\n")));
}

TEST_F(UciEndToEnd, NulBytesAndCarriageReturns) {
    // A NUL byte ends the command text; a "\r\n" line end counts as "\n".
    const char raw[] = "isready\0garbage\n\0isready\nisready\r\n";
    EXPECT_EQ(reply(std::string(raw, sizeof raw - 1)), "readyok\nreadyok\n");
    write_file(work / "suite.epd",
               "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1 ;D1 20 ;D2 400\n");
    std::string text = reply("perftsuite suite.epd\r\nposition startpos moves e2e4\r\nprint\r\n");
    EXPECT_NE(text.find("Tests completed. 1/1 tests passed in "), std::string::npos) << text;
    EXPECT_EQ(parse_print(text).fen, AFTER_E2E4_FEN);
}

TEST_F(UciEndToEnd, TooManyMovesAreRefusedAtTheHistoryBound) {
    const int bound = HASH_HISTORY_LENGTH - MAX_SEARCH_PLY - 8;
    static_assert((HASH_HISTORY_LENGTH - MAX_SEARCH_PLY - 8) % 4 == 0,
                  "the knights must be home at the bound");
    std::string command = "position startpos moves";
    for (int i = 0; i < 750; ++i) command += " g1f3 g8f6 f3g1 f6g8";
    std::string text =
        reply(command + "\nisready\nprint\ng1f3\nprint\ngo depth 3\nposition startpos\nprint\n");
    std::vector<std::string> lines = split_lines(text);
    ASSERT_GE(lines.size(), 2u) << text;
    EXPECT_TRUE(std::regex_match(
        lines[0],
        std::regex("uci.cpp:[0-9]+: Too many moves in position command; the rest is ignored")));
    EXPECT_EQ(lines[1], "readyok");
    const std::string at_bound = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - " +
                                 std::to_string(bound) + " " + std::to_string(1 + bound / 2);
    EXPECT_EQ(parse_print(text, 0).fen, at_bound);
    // A console move is refused at the bound too; the search still has room.
    EXPECT_TRUE(std::regex_search(
        text, std::regex("uci.cpp:[0-9]+: Too many moves; the move is not played")));
    EXPECT_EQ(parse_print(text, 1).fen, at_bound);
    EXPECT_TRUE(std::regex_search(
        text,
        std::regex(
            "\nbestmove [a-h][1-8][a-h][1-8][nbrq]?( ponder [a-h][1-8][a-h][1-8][nbrq]?)?\n")));
    EXPECT_EQ(parse_print(text, 2).fen, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    EXPECT_EQ(count_of(text, "Too many moves"), 2);
}

// The answers of the bestmove lines, in order.
std::vector<std::string> best_moves(const std::vector<std::string>& lines) {
    std::vector<std::string> moves;
    for (const std::string& line : lines) {
        std::vector<std::string> words = split_words(line);
        if (words.size() >= 2 && words[0] == "bestmove") moves.push_back(words[1]);
    }
    return moves;
}

// The lines that are not search reports.
std::vector<std::string> without_info(const std::vector<std::string>& lines) {
    std::vector<std::string> kept;
    for (const std::string& line : lines)
        if (line.rfind("info ", 0) != 0) kept.push_back(line);
    return kept;
}

// Lines that arrive during a search, all in one piece with the `go`: the
// search obeys stop and isready at once and runs the others after its answer,
// in order, also when the input ends behind them.
TEST_F(UciEndToEnd, CommandsDuringASearchRunAfterItsAnswer) {
    struct case_t {
        const char* name;
        std::string input;
        std::vector<std::string> played;  // the moves before each answer, from the start
        std::vector<std::string> fens;    // what the print commands show, in order
        std::vector<std::string> other;   // the lines that are not reports, answers or boards
    };
    const case_t cases[] = {
        {"a new position and go behind a stop",
         "go infinite\nposition startpos moves e2e4 e7e5\nstop\ngo depth 3\n",
         {"", "e2e4 e7e5"},
         {},
         {}},
        {"held lines before the end of the input",
         "go depth 5\nposition startpos moves d2d4\ngo depth 2\nprint\n",
         {"", "d2d4"},
         {"rnbqkbnr/pppppppp/8/8/3P4/8/PPP1PPPP/RNBQKBNR b KQkq - 0 1"},
         {}},
        {"isready at once, and behind a stop after the answer",
         "go infinite\nisready\nposition startpos moves g1f3\nstop\nisready\nprint\n",
         {""},
         {"rnbqkbnr/pppppppp/8/8/8/5N2/PPPPPPPP/RNBQKB1R b KQkq - 1 1"},
         {"readyok", "bestmove", "readyok"}},
        {"a held go that searches until its own stop",
         "go infinite\nstop\nposition startpos moves e2e4\ngo infinite\nstop\n",
         {"", "e2e4"},
         {},
         {}},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> lines = split_lines(reply(c.input));
        std::vector<std::string> answers = best_moves(lines);
        ASSERT_EQ(answers.size(), c.played.size()) << c.input;
        for (size_t i = 0; i < answers.size(); ++i)
            EXPECT_TRUE(legal_line(START_FEN, c.played[i], {answers[i]}))
                << i << ": " << answers[i];
        std::vector<std::string> fens, other;
        for (const std::string& line : without_info(lines)) {
            if (line.rfind("fen: ", 0) == 0) fens.push_back(line.substr(5));
            if (!c.other.empty() && (line == "readyok" || line.rfind("bestmove", 0) == 0))
                other.push_back(line == "readyok" ? line : "bestmove");
        }
        EXPECT_EQ(fens, c.fens);
        EXPECT_EQ(other, c.other);
    }
}

// The same through a pipe, in one write, as an interface sends it.
TEST_F(UciEndToEnd, PositionAndGoBehindAStopInOneWrite) {
    engine_session_t session(work, root / "stderr");
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.send("isready"));
    ASSERT_TRUE(session.wait_for("^readyok$"));
    ASSERT_TRUE(
        session.send("go infinite\nposition startpos moves e2e4 e7e5 g1f3\nstop\ngo depth 3"));
    std::optional<std::string> first = session.wait_for("^bestmove ");
    std::optional<std::string> second = session.wait_for("^bestmove ");
    ASSERT_TRUE(first && second) << session.all_output();
    EXPECT_TRUE(legal_line(START_FEN, "", {split_words(*first)[1]})) << *first;
    EXPECT_TRUE(legal_line(START_FEN, "e2e4 e7e5 g1f3", {split_words(*second)[1]})) << *second;
    session.close_input();
    engine_run_t result;
    ASSERT_TRUE(session.wait_exit(&result));
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(read_file(root / "stderr"), "");
}

// A flood of lines during a search: what finds no room is dropped with one
// message, and so is every later line until the held ones have run, so that
// no command runs after one sent before it was lost.
TEST_F(UciEndToEnd, AFloodDuringASearchIsBounded) {
    struct case_t {
        const char* name;
        std::string held;  // one line, repeated
        int count;
    };
    const case_t cases[] = {
        {"many short lines", "position startpos moves e2e4", MAX_HELD_LINES + 44},
        {"lines of a hundred kilobytes",
         "position startpos moves e2e4 " + std::string(100 * 1000, 'x'), 4},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.name);
        engine_session_t session(work, root / "stderr");
        ASSERT_TRUE(session.started());
        ASSERT_TRUE(session.send("go infinite"));
        ASSERT_TRUE(session.wait_for("^info multipv 1 depth 3 ")) << session.all_output();
        std::string flood;
        for (int i = 0; i < c.count; ++i) flood += c.held + "\n";
        ASSERT_TRUE(session.send(flood + "position startpos moves d2d4\nisready"));
        ASSERT_TRUE(session.wait_for("^readyok$")) << session.all_output();
        ASSERT_TRUE(session.send("stop\nprint\nposition startpos moves d2d4\nprint\nisready"));
        ASSERT_TRUE(session.wait_for("^readyok$")) << session.all_output();
        const std::vector<std::string> lines = split_lines(session.all_output());
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](const std::string& line) {
                                    return line.rfind("info string Too many commands", 0) == 0;
                                }),
                  1);
        std::vector<std::string> fens;
        for (const std::string& line : lines)
            if (line.rfind("fen: ", 0) == 0) fens.push_back(line.substr(5));
        // The held lines ran (e2e4), the d2d4 behind the flood did not; once
        // they had run, lines are taken again.
        EXPECT_EQ(fens, (std::vector<std::string>{
                            AFTER_E2E4_FEN,
                            "rnbqkbnr/pppppppp/8/8/3P4/8/PPP1PPPP/RNBQKBNR b KQkq - 0 1"}));
        EXPECT_EQ(best_moves(lines).size(), 1u);
        session.close_input();
        engine_run_t result;
        ASSERT_TRUE(session.wait_exit(&result));
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(read_file(root / "stderr"), "");
    }
}

// Blanks and tabs before and between words, words in capitals, and blanks
// behind an option value, as interfaces send them.
TEST_F(UciEndToEnd, WhiteSpaceAndCaseAsInterfacesSendThem) {
    const std::string id = "id name Skelvorine QX 1.7 \nid author " + std::string(ENGINE_AUTHOR) +
                           "\n" + UCI_OPTION_LINES + "uciok\n";
    EXPECT_EQ(reply("  \t uci\n\tisready \n"), id + "readyok\n");
    // The board, side, castling and en-passant fields of the position set.
    auto placement = [&](const std::string& input) {
        const std::vector<std::string> fields = split_words(parse_print(reply(input)).fen);
        std::string text;
        for (size_t i = 0; i < 4 && i < fields.size(); ++i) text += (i > 0 ? " " : "") + fields[i];
        return text;
    };
    EXPECT_EQ(placement("  position   startpos \t moves  e2e4\t  e7e5  \n\tprint\n"),
              "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq -");
    EXPECT_EQ(placement("POSITION FEN 8/8/8/4k3/8/8/8/4K2R w K - 0 1   MOVES e1g1\nprint\n"),
              "8/8/8/4k3/8/8/8/5RK1 b - -");

    // A depth in capitals limits the search: the input ends during it, and a
    // search without a limit would end the program without an answer.
    std::vector<std::string> lines = split_lines(reply("GO   DEPTH\t1\n"));
    EXPECT_EQ(best_moves(lines).size(), 1u);
    for (const std::string& line : lines)
        EXPECT_EQ(line.rfind("info multipv 1 depth 3 ", 0), std::string::npos) << line;
    EXPECT_EQ(best_moves(split_lines(reply(" go  movetime  50 \n"))).size(), 1u);

    // An option value that must match a word exactly, with blanks behind it:
    // verbosity high shows the board before the search.
    std::string text = reply("setoption name Verbosity value high \t\ngo depth 1\n");
    EXPECT_NE(text.find("info string fen: "), std::string::npos) << text;
    // A name of several words with runs of blanks, a value with a blank
    // inside, and blanks behind it that are not part of the file name.
    EXPECT_EQ(reply("setoption  name  Book   file value my openings.ctg \t \n"),
              "info string Couldn't load book my openings.ctg\n");
}

TEST_F(UciEndToEnd, PerftAndDivide) {
    std::vector<std::string> lines =
        split_lines(reply("perft 3\ndivide 2\nperft\nperft 0\nperft 200\n"));
    ASSERT_EQ(lines.size(), 25u);
    EXPECT_TRUE(std::regex_match(lines[0], std::regex("8902 nodes, elapsed time [0-9]+ ms")))
        << lines[0];
    std::set<std::string> moves;
    const std::regex move_line("([a-h][1-8][a-h][1-8]):       20");
    for (int i = 1; i <= 20; ++i) {
        std::smatch match;
        EXPECT_TRUE(std::regex_match(lines[i], match, move_line)) << lines[i];
        if (!match.empty()) moves.insert(match[1]);
    }
    const std::set<std::string> start_moves = {
        "a2a3", "a2a4", "b2b3", "b2b4", "c2c3", "c2c4", "d2d3", "d2d4", "e2e3", "e2e4",
        "f2f3", "f2f4", "g2g3", "g2g4", "h2h3", "h2h4", "b1a3", "b1c3", "g1f3", "g1h3"};
    EXPECT_EQ(moves, start_moves);
    EXPECT_TRUE(
        std::regex_match(lines[21], std::regex("20 moves, 400 nodes, elapsed time [0-9]+ ms")))
        << lines[21];
    EXPECT_TRUE(std::regex_match(lines[22], std::regex("20 nodes, elapsed time [0-9]+ ms")))
        << lines[22];
    EXPECT_TRUE(std::regex_match(lines[23], std::regex("1 nodes, elapsed time [0-9]+ ms")))
        << lines[23];
    // A depth beyond what the history and the stack allow is refused.
    EXPECT_TRUE(std::regex_match(lines[24], std::regex("uci.cpp:[0-9]+: Perft depth out of range")))
        << lines[24];
}

TEST_F(UciEndToEnd, HelpText) {
    const std::string help =
        "Skelvorine is a chess engine that follows the UCI protocol, as described\n"
        "at https://www.shredderchess.com/chess-info/features/uci-universal-chess-interface.html. "
        "In addition to the  \n"
        "standard UCI commands, Skelvorine understands some non-standard commands:\n"
        "\n"
        "    print    \tPrint the current position, along with some evaluation info.\n"
        "    perft <n>\tPrint the number of positions that could be reached from the              "
        "\tcurrent position in exactly <n> moves.\n"
        "    divide <n>\tThe same as perft, but break numbers down by root move.\n"
        "    see <move>\tPrint the static exchange evaluation score of the given move.\n"
        "    bench <depth>\n"
        "             \tSearch a fixed set of positions to the given depth, and\n"
        "             \treport the total nodes searched and time taken.\n"
        "    perftsuite <filename>\n"
        "             \tRun a suite of perft tests from a file in the format\n"
        "             \tdescribed at https://www.chessprogramming.org/Perft_Results\n"
        "   epd <filename> <time>\n"
        "             \tRead the given epd file, and search each position for <time>\n"
        "             \tseconds.\n"
        "   book      \tPrint book information for the current position.\n"
        "             \tUses the currently loaded book.\n"
        "   help      \tPrint this help message.\n";
    EXPECT_EQ(reply("help\n?\nHELP\n"), help + help + help);
}

TEST_F(UciEndToEnd, StaticExchangeCommand) {
    EXPECT_EQ(reply("see e2e4\nsee e2e5\nsee\n"),
              "see: 0\nsee: no legal move e2e5\nsee: no legal move \n");
    EXPECT_EQ(reply("position fen 4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1\nsee e4d5\n"),
              "see: " + std::to_string(material_values[BP]) + "\n");
}

TEST_F(UciEndToEnd, GoAnswersWithABestMove) {
    std::string text =
        reply("go depth 3\nposition fen k7/1Q6/1K6/8/8/8/8/8 b - - 0 1\ngo depth 3\n");
    EXPECT_TRUE(std::regex_search(
        text,
        std::regex(
            "(^|\n)bestmove [a-h][1-8][a-h][1-8][nbrq]?( ponder [a-h][1-8][a-h][1-8][nbrq]?)?\n")))
        << text;
    EXPECT_TRUE(std::regex_search(text, std::regex("\nbestmove \\(none\\)\n$"))) << text;
}

TEST_F(UciEndToEnd, StartupScript) {
    write_file(work / "skelvorine.rc", "position startpos moves e2e4\nisready");
    std::string text = reply("print\n");
    EXPECT_EQ(text.rfind("Reading input script...\nreadyok\ndone.\nfen: ", 0), 0u) << text;
    EXPECT_EQ(parse_print(text).fen, AFTER_E2E4_FEN);

    // A script named on the command line replaces the default one; a missing
    // one is not an error and prints nothing.
    write_file(work / "other.rc", "uci\n");
    EXPECT_EQ(reply("isready\n", {"other.rc"}),
              "Reading input script...\nid name Skelvorine QX 1.7 \nid author " +
                  std::string(ENGINE_AUTHOR) + "\n" + UCI_OPTION_LINES + "uciok\ndone.\nreadyok\n");
    EXPECT_EQ(reply("isready\n", {"missing.rc"}), "readyok\n");
    // quit in the script ends the program before standard input is read.
    write_file(work / "quit.rc", "isready\nquit\n");
    EXPECT_EQ(reply("isready\nisready\n", {"quit.rc"}), "Reading input script...\nreadyok\n");
}

// The usage text of --help and -h.
const std::string USAGE_TEXT =
    "Usage: skelvorine [SCRIPT | --help | --version]\n"
    "Skelvorine is a UCI chess engine: a chess interface starts it and talks to it\n"
    "on standard input and output (\"help\" there lists the console commands).\n"
    "SCRIPT is a file of commands run before standard input is read\n"
    "(default: skelvorine.rc in the working directory, if there is one).\n";

// --help, -h and --version answer at once and end: no banner, no start-up
// script, no input read (the input would answer readyok).
TEST_F(UciEndToEnd, HelpAndVersionFlagsAnswerAndEnd) {
    write_file(work / "skelvorine.rc", "isready\n");
    write_file(work / "other.rc", "isready\n");
    const struct {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"--help"}, USAGE_TEXT},
        {{"-h"}, USAGE_TEXT},
        {{"--version"}, "Skelvorine QX 1.7\n"},
        // Only the first argument is looked at, as for a script name.
        {{"--version", "other.rc"}, "Skelvorine QX 1.7\n"},
        {{"--help", "--version"}, USAGE_TEXT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
        engine_run_t result = run("isready\nuci\n", c.args);
        EXPECT_TRUE(result.exited);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, "");
    }
}

// Any other first argument, flag-like or not, names the start-up script: a
// missing one is silent, one that is no file is refused with a word, and
// "./--help" runs a script that happens to be called --help.
TEST_F(UciEndToEnd, FlagLikeArgumentsNameTheStartUpScript) {
    EXPECT_EQ(reply("isready\n", {"--frobnicate"}), "readyok\n");
    EXPECT_EQ(reply("isready\n", {"--"}), "readyok\n");
    EXPECT_EQ(reply("isready\n", {"-"}), "readyok\n");
    write_file(work / "--frobnicate", "isready\n");
    EXPECT_EQ(reply("isready\n", {"--frobnicate"}),
              "Reading input script...\nreadyok\ndone.\nreadyok\n");
    fs::create_directory(work / "--verbose");
    EXPECT_EQ(reply("isready\n", {"--verbose"}),
              "info string start-up script --verbose not read: not a regular file\nreadyok\n");
    write_file(work / "--help", "isready\n");
    EXPECT_EQ(reply("isready\n", {"./--help"}),
              "Reading input script...\nreadyok\ndone.\nreadyok\n");
}

TEST_F(UciEndToEnd, WarningsAreAppendedToTheLog) {
    write_file(work / "skelvorine.log", "earlier run\n");
    engine_run_t result =
        run("position fen 8/8/8/8/8/8/8/8 w - - 0 1\nposition fen 8/8/8/8/8/8/8/K7\n");
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0);
    std::smatch stamp;
    ASSERT_TRUE(
        std::regex_search(result.out, stamp, std::regex("Compiled (" + BUILD_STAMP + "),")));
    std::string entry = "\n";
    entry += escape_regex(stamp.str(1)) + "\nuci\\.cpp:[0-9]+: Illegal position in FEN string\n";
    std::string log = read_file(work / "skelvorine.log");
    EXPECT_TRUE(std::regex_match(log, std::regex("earlier run\n" + entry + entry))) << log;
    std::string warnings = after_banner(result.out);
    EXPECT_TRUE(std::regex_match(
        warnings, std::regex("(uci\\.cpp:[0-9]+: Illegal position in FEN string\n){2}")))
        << warnings;

    // A directory under the log's name is refused, with a word on why the
    // warning is on the output only.
    fs::remove(work / "skelvorine.log");
    fs::create_directory(work / "skelvorine.log");
    EXPECT_TRUE(std::regex_match(reply("position fen 8/8/8/8/8/8/8/8\nisready\n"),
                                 std::regex("uci\\.cpp:[0-9]+: Illegal position in FEN string\n"
                                            "info string warning log skelvorine\\.log not written: "
                                            "not a regular file\nreadyok\n")));
}

}  // namespace
