// End-to-end tests of the options: the option lines of the uci reply and the
// replies to setoption and debug, from the interface and from a start-up script.
#include <gtest/gtest.h>

#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include "e2e_helpers.h"
#include "trans_table.h"
#include "uci.h"

namespace {

// Feeds command text to the engine program and compares what it prints with expected text, so the
// options are checked from the outside. Most tests call reply for the output alone; the log test
// calls run because it also needs the exit status. Expected output comes in two forms that must
// not be mixed: literal text, compared whole or passed through escape_regex, and ready-made
// patterns such as OUT_OF_RANGE. Effects that setoption does not print are read from a later
// search, through its hash statistics and its verbosity-dependent lines.
class UciOptionsEndToEnd : public EngineProcessTest {};

// A regular expression, not literal text: the dot is escaped and the source line number is left
// open, so edits to uci_options.cpp don't break the tests. Join it to other patterns as it is;
// escaping it again would make it match nothing useful.
const std::string OUT_OF_RANGE =
    "uci_options\\.cpp:[0-9]+: Option value out of range, using default\n";

// Literal text, including the space before the first newline. It holds dots, so it has to go
// through escape_regex before it becomes part of a pattern.
std::string uci_reply() {
    return "id name Skelvorine QX 1.7 \nid author " + std::string(ENGINE_AUTHOR) + "\n" +
           UCI_OPTION_LINES + "uciok\n";
}

// The eighteen options in their order, then the extensions.
TEST_F(UciOptionsEndToEnd, UciReplyListsEveryOptionInOrder) {
    // Spelled out line by line instead of built from UCI_OPTION_LINES. The second half of the test
    // compares with that constant, so a change to the constant alone cannot pass unnoticed.
    const std::vector<std::string> expected = {
        "id name Skelvorine QX 1.7 ",
        "id author " + std::string(ENGINE_AUTHOR),
        "option name Hash type spin default 64 min 1 max 4096",
        "option name Clear Hash type button",
        "option name Ponder type check default false",
        "option name MultiPV type spin default 1 min 1 max 256",
        "option name OwnBook type check default false",
        "option name Book file type string default book.bin",
        "option name UCI_Chess960 type check default false",
        "option name Arena-style 960 castling type check default false",
        "option name Use Gaviota tablebases type check default false",
        "option name Gaviota tablebase path type string default .",
        "option name Gaviota tablebase cache size type spin default 32 min 0 max 4096",
        "option name Endgame database thread pool size type spin default 2 min 0 max 16",
        "option name Use Scorpio bitbases type check default false",
        "option name Scorpio bitbase path type string default .",
        "option name Pawn cache size type spin default 1 min 1 max 128",
        "option name PV cache size type spin default 32 min 1 max 1024",
        "option name Output Delay type spin default 2000 min 0 max 1000000",
        "option name Verbosity type combo default low var low var medium var high",
        "option name SyzygyPath type string default <empty>",
        "option name SyzygyProbeDepth type spin default 1 min 1 max 100",
        "option name Syzygy50MoveRule type check default true",
        "option name SyzygyProbeLimit type spin default 7 min 0 max 7",
        "option name Move Overhead type spin default 10 min 0 max 5000",
        "option name UCI_ShowWDL type check default false",
        "option name UCI_LimitStrength type check default false",
        "option name UCI_Elo type spin default 1350 min 1350 max 2000",
        "option name Threads type spin default 1 min 1 max 64",
        "option name Classic type check default false",
        "option name Classic Evaluation type check default false",
        "uciok",
    };
    const std::vector<std::string> lines = split_lines(reply("uci\n"));
    // Stops the test on a wrong count, since the loop below indexes lines by the size of expected
    // and would read past the end of a shorter reply.
    ASSERT_EQ(lines.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(lines[i], expected[i]) << "line " << i;

    // The listing shows the defaults, not the values set since.
    const std::string text = reply(
        "setoption name Hash value 128\nsetoption name Verbosity value high\n"
        "setoption name Book file value other.bin\nuci\n");
    // The book is opened as soon as its option is set, so its error precedes the uci reply, while
    // the Hash and Verbosity commands print nothing. The test relies on there being no other.bin
    // for the engine to find.
    EXPECT_EQ(text, "info string Couldn't load book other.bin: No such file or directory\n" +
                        uci_reply());
}

TEST_F(UciOptionsEndToEnd, SetoptionAndDebugReplies) {
    struct case_t {
        std::string input;
        std::string output;  // a regular expression
    };
    // Well over the 127 characters that the expected message gives as the limit for a book file
    // name.
    const std::string long_value(300, 'v');
    // Where setoption or debug should be silent, a closing isready gives the row something to
    // match: a lone readyok shows that the commands before it printed nothing. Thus "hash" in
    // lower case is accepted, as an unknown name would be reported, and the verbosity "loud" is
    // dropped without a message. The value 99999999999999999999 exceeds even an unsigned 64-bit
    // integer, about 1.8e19, and must still give the ordinary range warning.
    const case_t cases[] = {
        {"setoption name hash value 128\nisready\n", "readyok\n"},
        {"setoption name Hash value 0\nuci\n", OUT_OF_RANGE + escape_regex(uci_reply())},
        {"setoption name Hash value -1\nsetoption name Hash value 99999999999999999999\n",
         OUT_OF_RANGE + OUT_OF_RANGE},
        {"setoption name Clear Hash\nisready\n", "readyok\n"},
        {"setoption name Ponder\n", "info string Invalid option string\n"},
        {"setoption name Hash value\n", "info string Invalid option string\n"},
        {"setoption name Nonsense value 1\n",
         "info string Could not recognize option string Nonsense value 1\n"},
        {"setoption name\nsetoption name \n",
         "(info string Could not recognize option string \n){2}"},
        {"setoption name Book file value my openings.ctg\nsetoption name Book file value " +
             long_value + "\nisready\n",
         "info string Couldn't load book my openings.ctg\n"
         "uci_options\\.cpp:[0-9]+: Book file name longer than 127 characters, book not "
         "changed\nreadyok\n"},
        {"setoption name Scorpio bitbase path value /data/egbb\nisready\n", "readyok\n"},
        {"setoption name Verbosity value HIGH\nsetoption name Verbosity value loud\nisready\n",
         "readyok\n"},
        {"debug on\ndebug off\nDEBUG ON\ndebug nonsense\nisready\n", "readyok\n"},
    };
    for (const case_t& c : cases) {
        // Cut to 80 characters so that the 300-character book name doesn't flood a failure
        // message.
        SCOPED_TRACE(c.input.substr(0, 80));
        const std::string text = reply(c.input);
        // regex_match must consume the whole output, so an extra or missing line fails the row;
        // regex_search would let it through.
        EXPECT_TRUE(std::regex_match(text, std::regex(c.output))) << text;
    }
}

TEST_F(UciOptionsEndToEnd, OutOfRangeWarningGoesToTheLog) {
    // 500 lies above the option's maximum of 128, which triggers the one warning expected in the
    // log.
    engine_run_t result = run("setoption name Pawn cache size value 500\n");
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0);
    std::smatch stamp;
    // The stamp differs from build to build, so it is taken from the program's own output. The
    // added parentheses open first, which keeps the whole stamp in group 1 even if BUILD_STAMP has
    // groups of its own.
    ASSERT_TRUE(
        std::regex_search(result.out, stamp, std::regex("Compiled (" + BUILD_STAMP + "),")));
    // A blank line, the build stamp, then the warning as printed.
    std::string entry = "\n";
    // The stamp is literal text and needs escaping; OUT_OF_RANGE is already a pattern.
    entry += escape_regex(stamp.str(1)) + "\n" + OUT_OF_RANGE;
    const std::string log = read_file(work / "skelvorine.log");
    EXPECT_TRUE(std::regex_match(log, std::regex(entry))) << log;
}

TEST_F(UciOptionsEndToEnd, LargestHashIsAllocatedInFull) {
    // 4096 MiB is more than a 32-bit byte count holds; the table takes it
    // whole on a 64-bit machine, with no fallback message. A 32-bit program
    // falls back to a smaller table and says so.
    const std::string expected = sizeof(void*) >= 8 ? "readyok\n"
                                                    : "info string hash table of 4096 MB could not "
                                                      "be allocated; using [0-9]+ MB\nreadyok\n";
    // The expected text above follows the pointer size of this test program, so it fits the engine
    // only if both are built for the same width.
    const std::string text = reply("setoption name Hash value 4096\nisready\n");
    EXPECT_TRUE(std::regex_match(text, std::regex(expected))) << text;
}

// The entry count of the transposition table's statistics line, which the
// search prints at its end with the verbosity high; -1 when there is none.
long long hash_entries_reported(const std::string& text) {
    std::smatch match;
    if (!std::regex_search(text, match, std::regex("\ninfo string hash entries ([0-9]+) "))) {
        // No real entry count is negative, so a missing statistics line fails the callers'
        // comparisons instead of passing by chance.
        return -1;
    }
    return std::stoll(match.str(1));
}

// Uses the table's own sizing function, so the expectation follows any rounding to whole buckets.
// The shift turns MiB into bytes, 64 becoming 67108864, and the 64-bit parameter keeps sizes from
// 4096 up from overflowing.
long long hash_entries_for_mb(uint64_t megabytes) {
    return static_cast<long long>(TRANSPOSITION_BUCKET_ENTRIES *
                                  transposition_buckets_for(megabytes << 20));
}

TEST_F(UciOptionsEndToEnd, HashSizeAndVerbosityReachTheSearch) {
    // Without debug on, the statistics line would be missing and the count -1. This first check
    // covers the default size of 64.
    EXPECT_EQ(hash_entries_reported(reply("debug on\ngo depth 1\n")), hash_entries_for_mb(64));
    EXPECT_EQ(hash_entries_reported(reply("setoption name Hash value 2\ndebug on\ngo depth 1\n")),
              hash_entries_for_mb(2));

    struct case_t {
        const char* commands;
        bool board;  // the root position as info string lines, verbosity high
        bool sanpv;  // the principal variation in SAN, verbosity medium or high
    };
    // The first row expects neither line although earlier replies switched debug on, so each reply
    // has to start from the default options. The last row shows that an unknown verbosity doesn't
    // keep the previous one: after high, "loud" leaves the output as quiet as low.
    const case_t cases[] = {
        {"", false, false},
        {"debug on\n", true, true},
        {"debug on\ndebug off\n", false, false},
        {"setoption name Verbosity value HIGH\n", true, true},
        {"setoption name Verbosity value medium\n", false, true},
        {"setoption name Verbosity value high\nsetoption name Verbosity value loud\n", false,
         false},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.commands);
        const std::string text = reply(std::string(c.commands) + "go depth 1\n");
        EXPECT_EQ(text.find("info string fen: ") != std::string::npos, c.board) << text;
        EXPECT_EQ(text.find("info string sanpv ") != std::string::npos, c.sanpv) << text;
        // Proves that the search ran to its answer, so a missing fen or sanpv line is due to the
        // verbosity and not to a search that never happened.
        EXPECT_NE(text.find("\nbestmove "), std::string::npos) << text;
    }
}

TEST_F(UciOptionsEndToEnd, StartUpScriptSetsOptionsBeforeTheInterfaceSpeaks) {
    // The size is in place before the first command from standard input.
    write_file(work / "hash.rc",
               "setoption name Hash value 128\nsetoption name Verbosity value high\n");
    const std::string sized = reply("go depth 1\n", {"hash.rc"});
    // rfind with position 0 tests for a prefix: the script is finished, without output of its own,
    // before the search prints anything.
    EXPECT_EQ(sized.rfind("Reading input script...\ndone.\n", 0), 0u) << sized;
    // Depends on both script lines, as the count is printed only with the verbosity high.
    EXPECT_EQ(hash_entries_reported(sized), hash_entries_for_mb(128));

    // This script is picked up by its name, with no argument given. It is written after the first
    // run so that it cannot affect that one.
    write_file(work / "skelvorine.rc",
               "setoption name Hash value 128\nsetoption name Pawn cache size value 500\n"
               "isready\n");
    const std::string text = reply("isready\n");
    // The readyok before "done." answers the isready in the script, the one after it the isready
    // from standard input. The warning between them shows that script values get the same range
    // check.
    EXPECT_TRUE(std::regex_match(text, std::regex(escape_regex("Reading input script...\n") +
                                                  OUT_OF_RANGE + "readyok\ndone.\nreadyok\n")))
        << text;
}

}  // namespace
