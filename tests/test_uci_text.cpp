// The tokenizer shared by the command loop, the input poll of a search and
// the option parser: white space and case as interfaces send them.
#include <gtest/gtest.h>

#include <string>

#include "uci.h"
#include "uci_text.h"

namespace {

// The rest of the text after the match, or "(none)" when there is no match.
std::string after(const char* rest) { return rest == nullptr ? "(none)" : rest; }

TEST(UciText, KeywordsMatchInAnyCaseAndOverTheirLength) {
    struct case_t {
        const char* text;
        const char* keyword;
        const char* rest;
    };
    const case_t cases[] = {
        {"go depth 1", "go", " depth 1"},
        {"GO DEPTH 1", "go", " DEPTH 1"},
        {"isreadyX", "isready", "X"},
        {"isread", "isready", "(none)"},
        {"", "go", "(none)"},
        // A blank of the keyword stands for any run of white space.
        {"setoption name Hash", "setoption name", " Hash"},
        {"SetOption \t  Name\tHash", "setoption name", "\tHash"},
        {"setoptionname Hash", "setoption name", "(none)"},
        {"Book   file value x", "Book file", " value x"},
        {"Book\tfile", "Book file", ""},
        {"Bookfile", "Book file", "(none)"},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.keyword);
        EXPECT_EQ(after(match_keyword(c.text, c.keyword)), c.rest);
    }
}

TEST(UciText, WordsAreWholeTokens) {
    EXPECT_TRUE(token_is("infinite", "infinite"));
    EXPECT_TRUE(token_is("INFINITE\tdepth", "infinite"));
    EXPECT_FALSE(token_is("infinitely", "infinite"));
    EXPECT_FALSE(token_is("infinit", "infinite"));
    EXPECT_EQ(after(skip_space(" \t\r\n x")), "x");
    EXPECT_EQ(after(skip_token("e2e4\te7e5")), "\te7e5");

    // "value" counts only standing on its own, and as written.
    EXPECT_EQ(after(find_word(" value true", "value")), "value true");
    EXPECT_EQ(after(find_word("value\ttrue", "value")), "value\ttrue");
    EXPECT_EQ(after(find_word(" values x value y", "value")), "value y");
    EXPECT_EQ(after(find_word(" myvalue x", "value")), "(none)");
    EXPECT_EQ(after(find_word(" value", "value")), "(none)");
    EXPECT_EQ(after(find_word(" VALUE x", "value")), "(none)");

    const char* padded = "my book.bin \t ";
    EXPECT_EQ(std::string(padded, trim_end(padded)), "my book.bin");
    EXPECT_EQ(trim_end(""), std::string());
}

TEST(UciText, CommandsAreReadPastLeadingWhiteSpace) {
    struct case_t {
        const char* line;
        uci_command_t command;
        const char* arguments;
    };
    const case_t cases[] = {
        {"uci", COMMAND_UCI, ""},
        {"  \tUCI", COMMAND_UCI, ""},
        {"ucinewgame", COMMAND_UCINEWGAME, ""},
        {"isready", COMMAND_ISREADY, ""},
        {"\t isreadyplease", COMMAND_ISREADY, "please"},
        {"   GO   DEPTH  1", COMMAND_GO, "   DEPTH  1"},
        {"\tposition startpos", COMMAND_POSITION, " startpos"},
        {"setoption   name  Hash value 1", COMMAND_SETOPTION, "  Hash value 1"},
        {"setoption Hash", COMMAND_OTHER, "setoption Hash"},
        {" stop ", COMMAND_STOP, " "},
        {"\tSTOP", COMMAND_STOP, ""},
        {"ponderhit", COMMAND_PONDERHIT, ""},
        {"quit", COMMAND_QUIT, ""},
        {"debug on", COMMAND_DEBUG, " on"},
        {"  perft 3", COMMAND_OTHER, "perft 3"},
        {" e2e4", COMMAND_OTHER, "e2e4"},
        {"", COMMAND_OTHER, ""},
        {" \t ", COMMAND_OTHER, ""},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.line);
        const char* arguments = nullptr;
        EXPECT_EQ(read_command(c.line, &arguments), c.command);
        EXPECT_EQ(after(arguments), c.arguments);
    }
}

TEST(UciText, GoParametersInAnyCaseAndSpacing) {
    go_parameters_t go;
    read_go_parameters(" DEPTH 1", &go);
    EXPECT_TRUE(go.has_depth);
    EXPECT_EQ(go.depth, 1);

    read_go_parameters("\twtime  60000\tbtime 1000 WINC 5 binc 7 MovesToGo 30 ", &go);
    EXPECT_TRUE(go.has_wtime && go.has_btime);
    EXPECT_EQ(go.wtime, 60000);
    EXPECT_EQ(go.btime, 1000);
    EXPECT_EQ(go.winc, 5);
    EXPECT_EQ(go.binc, 7);
    EXPECT_EQ(go.movestogo, 30);
    EXPECT_FALSE(go.has_depth || go.has_nodes || go.has_movetime || go.infinite || go.ponder);

    read_go_parameters(" Ponder INFINITE nodes 5000 mate -3 movetime 0", &go);
    EXPECT_TRUE(go.ponder && go.infinite);
    EXPECT_EQ(go.nodes, 5000);
    EXPECT_EQ(go.mate, -3);
    EXPECT_TRUE(go.has_movetime);
    EXPECT_EQ(go.movetime, 0);

    // The first of repeated keywords counts; a keyword without a number is 0,
    // and the word after it is read as a word of its own.
    read_go_parameters(" depth 2 depth 9", &go);
    EXPECT_EQ(go.depth, 2);
    read_go_parameters(" depth nodes 40", &go);
    EXPECT_TRUE(go.has_depth);
    EXPECT_EQ(go.depth, 0);
    EXPECT_EQ(go.nodes, 40);

    // Keywords are whole words: "ponderhit" and "depth3" are neither.
    read_go_parameters(" ponderhit depth3 infinitely", &go);
    EXPECT_FALSE(go.ponder || go.has_depth || go.infinite);

    read_go_parameters(" searchmoves e2e4  d2d4 DEPTH 3", &go);
    ASSERT_NE(go.searchmoves, nullptr);
    EXPECT_EQ(std::string(go.searchmoves), "e2e4  d2d4 DEPTH 3");
    EXPECT_EQ(go.depth, 3);
    read_go_parameters("", &go);
    EXPECT_EQ(go.searchmoves, nullptr);
}

}  // namespace
