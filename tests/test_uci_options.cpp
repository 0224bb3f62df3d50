// Option registry: the defaults applied at start-up, setoption texts and what
// each handler does with them, the debug command, and the registry's bounds.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <regex>
#include <string>

#include "book_poly.h"
#include "captured_output.h"
#include "eval_pawns.h"
#include "move.h"
#include "move_selection.h"
#include "output.h"
#include "position.h"
#include "search.h"
#include "search_threads.h"
#include "trans_table.h"
#include "uci.h"
#include "uci_options.h"

namespace {

constexpr uint64_t MB = uint64_t{1} << 20;

// Everything printed through the output module while it lives, read back as text.
// What set_uci_option printed for the text.
std::string set_option(const std::string& text) {
    CapturedOutput out;
    set_uci_option(text.c_str());
    return out.text();
}

// What the command loop printed for the line.
std::string command(const std::string& line) {
    CapturedOutput out;
    std::string copy = line;
    handle_uci_input(copy.data());
    return out.text();
}

// Entries of a cache whose entry count is the largest power of two that fits.
uint64_t entries_fitting(uint64_t bytes, uint64_t entry_size) {
    uint64_t entries = 2;
    while (entries * 2 * entry_size <= bytes) entries *= 2;
    return entries;
}

uint64_t tt_buckets_for_mb(uint64_t megabytes) { return transposition_buckets_for(megabytes * MB); }
uint64_t pawn_entries_for_mb(uint64_t megabytes) {
    return entries_fitting(megabytes * MB, sizeof(pawn_data_t));
}
uint64_t pv_entries_for_mb(uint64_t megabytes) {
    return entries_fitting(megabytes * MB, sizeof(pv_cache_entry_t));
}

const std::string OUT_OF_RANGE =
    "uci_options.cpp:[0-9]+: Option value out of range, using default\n";
const std::string INVALID = "info string Invalid option string\n";

// Every test starts and ends with the registry and tables as start-up leaves them.
class UciOptionsTest : public ::testing::Test {
protected:
    void SetUp() override { init_uci_options(); }
    void TearDown() override {
        CapturedOutput quiet;
        init_uci_options();
    }
};

TEST_F(UciOptionsTest, StartUpAppliesEveryDefault) {
    EXPECT_EQ(uci_option_count, 29);
    EXPECT_EQ(search_thread_count(), 1);
    EXPECT_FALSE(options.classic);
    EXPECT_FALSE(options.classic_eval);
    EXPECT_FALSE(options.limit_strength);
    EXPECT_EQ(options.elo, 1350);
    EXPECT_FALSE(options.show_wdl);
    EXPECT_EQ(options.move_overhead, 10);
    EXPECT_EQ(options.multi_pv, 1);
    EXPECT_EQ(options.output_delay, 2000);
    EXPECT_EQ(options.verbosity, VERBOSITY_LOW);
    EXPECT_EQ(options.gtb_cache_size, 32);
    EXPECT_EQ(options.probe_pool_size, 2);
    EXPECT_FALSE(options.ponder);
    EXPECT_FALSE(options.use_book);
    EXPECT_FALSE(book_is_loaded());
    EXPECT_FALSE(is_out_of_book());
    EXPECT_FALSE(options.chess960);
    EXPECT_FALSE(options.arena_castle);
    EXPECT_FALSE(options.use_gtb);
    EXPECT_FALSE(options.use_scorpio_bb);
    EXPECT_EQ(options.syzygy_probe_depth, 1);
    EXPECT_TRUE(options.syzygy_50_move_rule);
    EXPECT_EQ(options.syzygy_probe_limit, 7);
    EXPECT_STREQ(get_option_string("SyzygyPath"), "<empty>");
    // The handlers sized the tables: 64 MiB, 1 MiB and 32 MiB.
    EXPECT_EQ(get_num_transposition_buckets(), tt_buckets_for_mb(64));
    EXPECT_EQ(root_data.eval_caches.pawns.count, pawn_entries_for_mb(1));
    EXPECT_EQ(static_cast<uint64_t>(static_cast<int>(root_data.pv_cache.count)),
              pv_entries_for_mb(32));
    // Values read back as set; the paths carry their slash.
    EXPECT_STREQ(get_option_string("Hash"), "64");
    EXPECT_STREQ(get_option_string("Book file"), "book.bin");
    EXPECT_STREQ(get_option_string("Gaviota tablebase path"), "./");
    EXPECT_STREQ(get_option_string("Scorpio bitbase path"), "./");
    EXPECT_STREQ(get_option_string("verbosity"), "low");
}

TEST_F(UciOptionsTest, SizedTablesTakeTheirSizeOrWarnAndUseTheDefault) {
    struct case_t {
        const char* text;
        std::string output;  // a regular expression
        const char* stored;  // what get_option_string returns afterwards
        uint64_t megabytes;  // the size the table gets
    };
    const std::string too_long(300, '9');
    const case_t cases[] = {
        {"hash value 128", "", "128", 128},  // names match in any case
        {"HASH value 2", "", "2", 2},
        {"Hash value 1", "", "1", 1},
        {"Hash value 0", OUT_OF_RANGE, "0", 64},
        {"Hash value 4097", OUT_OF_RANGE, "4097", 64},
        {"Hash value -5", OUT_OF_RANGE, "-5", 64},
        {"Hash value 2147483648", OUT_OF_RANGE, "2147483648", 64},    // beyond int
        {"Hash value -2147483649", OUT_OF_RANGE, "-2147483649", 64},  // below int
        {"Hash value 16MB", "", "16MB", 16},                          // the leading number
        {"Hash value    3", "", "3", 3},                              // blanks before it skipped
        {"Hash value abc", OUT_OF_RANGE, "abc", 64},
        {"Hash value ", OUT_OF_RANGE, "", 64},  // an empty value
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.text);
        // From a size that no case gives, so that each case shows its own effect.
        set_option("Hash value 5");
        std::string text = set_option(c.text);
        EXPECT_TRUE(std::regex_match(text, std::regex(c.output))) << text;
        EXPECT_STREQ(get_option_string("Hash"), c.stored);
        EXPECT_EQ(get_num_transposition_buckets(), tt_buckets_for_mb(c.megabytes));
    }

    // A number of 300 digits is out of range, and only 127 of them are kept.
    std::string text = set_option("Hash value " + too_long);
    EXPECT_TRUE(std::regex_match(text, std::regex(OUT_OF_RANGE))) << text;
    EXPECT_EQ(std::string(get_option_string("Hash")), too_long.substr(0, 127));
    EXPECT_EQ(get_num_transposition_buckets(), tt_buckets_for_mb(64));

    // The other two sized tables, with their own limits.
    EXPECT_EQ(set_option("Pawn cache size value 4"), "");
    EXPECT_EQ(root_data.eval_caches.pawns.count, pawn_entries_for_mb(4));
    text = set_option("Pawn cache size value 129");
    EXPECT_TRUE(std::regex_match(text, std::regex(OUT_OF_RANGE))) << text;
    EXPECT_EQ(root_data.eval_caches.pawns.count, pawn_entries_for_mb(1));
    EXPECT_EQ(set_option("pv cache size value 1024"), "");
    EXPECT_EQ(static_cast<uint64_t>(static_cast<int>(root_data.pv_cache.count)),
              pv_entries_for_mb(1024));
    text = set_option("PV cache size value 0");
    EXPECT_TRUE(std::regex_match(text, std::regex(OUT_OF_RANGE))) << text;
    EXPECT_EQ(static_cast<uint64_t>(static_cast<int>(root_data.pv_cache.count)),
              pv_entries_for_mb(32));
}

TEST_F(UciOptionsTest, ClearHashEmptiesTheTable) {
    position_t pos;
    set_position(&pos, START_FEN);
    for (const char* text : {"Clear Hash", "clear hash value anything"}) {
        SCOPED_TRACE(text);
        put_transposition(&root_data.table_user, &pos, create_move(E2, E4, WP, EMPTY), 5, 10,
                          SCORE_EXACT, false, 0);
        ASSERT_NE(get_transposition(&root_data.table_user, &pos), nullptr);
        EXPECT_EQ(set_option(text), "");
        EXPECT_EQ(get_transposition(&root_data.table_user, &pos), nullptr);
    }
    // The size stays as it was.
    EXPECT_EQ(get_num_transposition_buckets(), tt_buckets_for_mb(64));
}

TEST_F(UciOptionsTest, PlainOptionsStoreIntoTheOptionsRecord) {
    struct case_t {
        const char* text;
        const char* option;
        const char* stored;
        bool (*holds)();  // the options record afterwards
        // What is printed, as a regular expression: only switching the book on
        // says something, when the default book is not in the directory.
        std::string printed = "";
    };
    const case_t cases[] = {
        {"Ponder value true", "Ponder", "true", [] { return options.ponder; }},
        {"Ponder value false", "Ponder", "false", [] { return !options.ponder; }},
        // Only the whole word "true", in any case, switches a check on.
        {"Ponder value TRUE", "Ponder", "TRUE", [] { return options.ponder; }},
        {"Ponder value True", "Ponder", "True", [] { return options.ponder; }},
        {"ponder value it is true", "Ponder", "it is true", [] { return !options.ponder; }},
        {"Ponder value untrue", "Ponder", "untrue", [] { return !options.ponder; }},
        {"Ponder value truex", "Ponder", "truex", [] { return !options.ponder; }},
        {"Ponder value tru", "Ponder", "tru", [] { return !options.ponder; }},
        {"Ponder value ", "Ponder", "", [] { return !options.ponder; }},
        {"UCI_Chess960 value untrue", "UCI_Chess960", "untrue", [] { return !options.chess960; }},
        {"Arena-style 960 castling value truex", "Arena-style 960 castling", "truex",
         [] { return !options.arena_castle; }},
        {"Use Gaviota tablebases value untrue", "Use Gaviota tablebases", "untrue",
         [] { return !options.use_gtb; }},
        {"Use Scorpio bitbases value truex", "Use Scorpio bitbases", "truex",
         [] { return !options.use_scorpio_bb; }},
        {"OwnBook value true", "OwnBook", "true", [] { return options.use_book; },
         "(info string Couldn't load book book\\.bin: .*\n)?"},
        {"uci_chess960 value true", "UCI_Chess960", "true", [] { return options.chess960; }},
        {"Arena-style 960 castling value true", "Arena-style 960 castling", "true",
         [] { return options.arena_castle; }},
        {"MultiPV value 3", "MultiPV", "3", [] { return options.multi_pv == 3; }},
        // Plain spins are not held to their limits, but a number beyond int
        // is held to int instead of overflowing.
        {"MultiPV value 300", "MultiPV", "300", [] { return options.multi_pv == 300; }},
        {"MultiPV value 99999999999999999999", "MultiPV", "99999999999999999999",
         [] { return options.multi_pv == INT_MAX; }},
        {"Output Delay value -99999999999999999999", "Output Delay", "-99999999999999999999",
         [] { return options.output_delay == INT_MIN; }},
        // A value without a number leaves the setting alone.
        {"Output Delay value soon", "Output Delay", "soon",
         [] { return options.output_delay == 2000; }},
        {"Output Delay value 0", "Output Delay", "0", [] { return options.output_delay == 0; }},
        {"Verbosity value HIGH", "Verbosity", "HIGH", [] { return options.verbosity == 2; }},
        {"Verbosity value medium", "Verbosity", "medium", [] { return options.verbosity == 1; }},
        {"Verbosity value loud", "Verbosity", "loud", [] { return options.verbosity == 0; }},
        {"Verbosity value ", "Verbosity", "", [] { return options.verbosity == 0; }},
        // The endgame-database spins keep their number without a range test.
        {"Gaviota tablebase cache size value 5000", "Gaviota tablebase cache size", "5000",
         [] { return options.gtb_cache_size == 5000; }},
        {"Endgame database thread pool size value 4", "Endgame database thread pool size", "4",
         [] { return options.probe_pool_size == 4; }},
        // A name that begins with another option's name is found whole:
        // "Classic Evaluation" is not "Classic" with a word after it.
        {"Classic Evaluation value true", "Classic Evaluation", "true",
         [] { return options.classic_eval && !options.classic; }},
        {"classic  evaluation value true", "Classic Evaluation", "true",
         [] { return options.classic_eval && !options.classic; }},
        {"Classic value true", "Classic", "true",
         [] { return options.classic && !options.classic_eval; }},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.text);
        init_uci_options();
        const std::string printed = set_option(c.text);
        EXPECT_TRUE(std::regex_match(printed, std::regex(c.printed))) << printed;
        EXPECT_STREQ(get_option_string(c.option), c.stored);
        EXPECT_TRUE(c.holds());
    }
}

TEST_F(UciOptionsTest, StringAndPathValuesAreKeptWithinTheirField) {
    struct case_t {
        std::string text;
        const char* option;
        std::string stored;
    };
    const std::string long_name(200, 'b');
    const case_t cases[] = {
        {"Book file value openings.ctg", "Book file", "openings.ctg"},
        {"Book file value my opening book.bin", "Book file", "my opening book.bin"},
        {"Book file value   padded.bin", "Book file", "padded.bin"},
        {"Book file value value book.bin", "Book file", "value book.bin"},  // the first "value "
        {"Book file value ", "Book file", ""},
        {"Scorpio bitbase path value /data/egbb", "Scorpio bitbase path", "/data/egbb/"},
        {"Scorpio bitbase path value /data/egbb/", "Scorpio bitbase path", "/data/egbb/"},
        {"Gaviota tablebase path value /my tables", "Gaviota tablebase path", "/my tables/"},
        // A full field gives up its last character to the slash.
        {"Gaviota tablebase path value " + long_name, "Gaviota tablebase path",
         long_name.substr(0, 126) + "/"},
        {"Use Gaviota tablebases value true", "Use Gaviota tablebases", "true"},
        {"Use Scorpio bitbases value true", "Use Scorpio bitbases", "true"},
        // Blanks behind a value are the interface's, not the value's; runs of
        // white space between the words of a name still name it.
        {"Book file value my opening book.bin \t ", "Book file", "my opening book.bin"},
        {"Book  \t file value\tpadded.bin", "Book file", "padded.bin"},
        {"Scorpio bitbase path value /data/egbb  ", "Scorpio bitbase path", "/data/egbb/"},
        {"Use   Gaviota tablebases value true ", "Use Gaviota tablebases", "true"},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.text);
        // Opening the named books and databases may report that they are
        // missing; the stored text is what matters here.
        set_option(c.text);
        EXPECT_EQ(std::string(get_option_string(c.option)), c.stored);
    }
    // The switches compare the whole value with "true".
    EXPECT_TRUE(options.use_gtb);
    set_option("Verbosity value high \t");
    EXPECT_EQ(options.verbosity, VERBOSITY_HIGH);
    set_option("Use Gaviota tablebases value false");
    set_option("Use Scorpio bitbases value false");
    EXPECT_FALSE(options.use_gtb);
    EXPECT_FALSE(options.use_scorpio_bb);
}

// A book name longer than the field is refused whole, never opened cut short;
// one that fits exactly is opened. Both name the same book here, through
// runs of slashes.
TEST_F(UciOptionsTest, BookNamesTheFieldCannotHoldAreRefused) {
    const std::string book = "/usr/share/games/gnuchess/book.bin";
    if (access(book.c_str(), R_OK) != 0)
        GTEST_SKIP() << book << " is not installed (gnuchess-book)";
    const auto padded = [](size_t length) {
        const std::string tail = "usr/share/games/gnuchess/book.bin";
        return std::string(length - tail.size(), '/') + tail;
    };
    const std::string fits = padded(OPTION_TEXT_LENGTH - 1);
    const std::string too_long = padded(OPTION_TEXT_LENGTH);

    EXPECT_EQ(set_option("Book file value " + fits), "");
    EXPECT_TRUE(book_is_loaded());
    EXPECT_EQ(std::string(get_option_string("Book file")), fits);

    EXPECT_EQ(set_option("Book file value /nonexistent/book.bin"),
              "info string Couldn't load book /nonexistent/book.bin: No such file or directory\n");
    EXPECT_FALSE(book_is_loaded());
    const std::string warning = set_option("Book file value " + too_long);
    EXPECT_TRUE(std::regex_match(
        warning, std::regex("uci_options\\.cpp:[0-9]+: Book file name longer than 127 "
                            "characters, book not changed\n")))
        << warning;
    EXPECT_FALSE(book_is_loaded());
    EXPECT_STREQ(get_option_string("Book file"), "/nonexistent/book.bin");
}

// The default book is opened when "OwnBook" is switched on, not at start-up;
// a book that is open already is not opened again.
TEST_F(UciOptionsTest, OwnBookOpensTheNamedBook) {
    {
        CapturedOutput out;
        init_uci_options();
        EXPECT_EQ(out.text(), "");
    }
    EXPECT_FALSE(book_is_loaded());
    EXPECT_EQ(set_option("Book file value /nonexistent/a.bin"),
              "info string Couldn't load book /nonexistent/a.bin: No such file or directory\n");
    EXPECT_EQ(set_option("OwnBook value true"),
              "info string Couldn't load book /nonexistent/a.bin: No such file or directory\n");
    EXPECT_EQ(set_option("OwnBook value false"), "");
    const std::string book = "/usr/share/games/gnuchess/book.bin";
    if (access(book.c_str(), R_OK) != 0) return;
    set_option("Book file value " + book);
    unload_book();  // as after start-up
    EXPECT_EQ(set_option("OwnBook value true"), "");
    EXPECT_TRUE(book_is_loaded());
    EXPECT_EQ(book_reader(), get_poly_book_move);
    set_out_of_book(true);
    EXPECT_EQ(set_option("OwnBook value true"), "");
    EXPECT_TRUE(is_out_of_book());  // still the same book, not reopened
}

TEST_F(UciOptionsTest, BadTextsChangeNothingAndSaySo) {
    struct case_t {
        std::string text;
        std::string output;
    };
    const std::string long_text(3000, 'x');
    const case_t cases[] = {
        {"Nonsense value 3", "info string Could not recognize option string Nonsense value 3\n"},
        {"  Nonsense", "info string Could not recognize option string Nonsense\n"},
        {"", "info string Could not recognize option string \n"},
        {long_text, "info string Could not recognize option string " + long_text + "\n"},
        // A value needs "value" and its blank.
        {"Hash", INVALID},
        {"Hash value", INVALID},
        {"Hash 128", INVALID},
        {"Ponder", INVALID},
        {"Book file", INVALID},
        {"Verbosity VALUE high", INVALID},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        set_option("Hash value 2");
        set_option("Verbosity value medium");
        EXPECT_EQ(set_option(c.text), c.output);
        EXPECT_STREQ(get_option_string("Hash"), "2");
        EXPECT_EQ(get_num_transposition_buckets(), tt_buckets_for_mb(2));
        EXPECT_EQ(options.verbosity, VERBOSITY_MEDIUM);
        EXPECT_STREQ(get_option_string("Book file"), "book.bin");
    }
}

TEST_F(UciOptionsTest, CommandLoopPassesSetoptionAndDebug) {
    EXPECT_EQ(command("setoption name Hash value 3"), "");
    EXPECT_EQ(get_num_transposition_buckets(), tt_buckets_for_mb(3));
    EXPECT_EQ(command("SETOPTION NAME multipv value 4"), "");
    EXPECT_EQ(options.multi_pv, 4);
    EXPECT_EQ(command("setoption name   Output Delay value 7"), "");
    EXPECT_EQ(options.output_delay, 7);
    // Nothing after "name", or just a blank: no option is named.
    EXPECT_EQ(command("setoption name"), "info string Could not recognize option string \n");
    EXPECT_EQ(command("setoption name "), "info string Could not recognize option string \n");
    EXPECT_EQ(command("setoption name Hash value"), INVALID);

    struct case_t {
        const char* line;
        int verbosity;
        const char* stored;
    };
    const case_t cases[] = {
        {"debug on", VERBOSITY_HIGH, "high"},        {"debug off", VERBOSITY_LOW, "low"},
        {"DEBUG   ON", VERBOSITY_HIGH, "high"},      {"debug\toff", VERBOSITY_LOW, "low"},
        {"debug maybe", VERBOSITY_MEDIUM, "medium"}, {"debug", VERBOSITY_MEDIUM, "medium"},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.line);
        set_option("Verbosity value medium");
        EXPECT_EQ(command(c.line), "");
        EXPECT_EQ(options.verbosity, c.verbosity);
        EXPECT_STREQ(get_option_string("Verbosity"), c.stored);
    }
}

TEST_F(UciOptionsTest, LeavingChess960DropsTheRightsStandardChessCannotUse) {
    // A Chess960 position stays current when the option is switched off; its
    // rights with the king or a rook off the standard squares go, with a warning.
    struct case_t {
        const char* fen;
        int rights;  // after leaving Chess960
    };
    const case_t cases[] = {
        {"rk5r/8/8/8/8/8/8/RK5R w AHah - 0 1", 0},
        {"r3k1r1/8/8/8/8/8/8/R3K1R1 w GAga - 0 1", WHITE_OOO | BLACK_OOO},
        {"r3k2r/8/8/8/8/8/8/R3K2R w HAha - 0 1", WHITE_OO | WHITE_OOO | BLACK_OO | BLACK_OOO},
    };
    const std::string warning = "position.cpp:[0-9]+: inconsistent castling rights\n";
    const position_t* root = &root_data.root_pos;
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.fen);
        EXPECT_EQ(command("setoption name UCI_Chess960 value true"), "");
        EXPECT_EQ(command(std::string("position fen ") + c.fen), "");
        EXPECT_EQ(root->castle_rights, WHITE_OO | WHITE_OOO | BLACK_OO | BLACK_OOO);
        EXPECT_TRUE(root->chess960);
        const std::string text = command("setoption name UCI_Chess960 value false");
        EXPECT_TRUE(std::regex_match(text, std::regex(c.rights == 0x0f ? "" : warning))) << text;
        EXPECT_FALSE(root->chess960);  // the position follows the standard rules from now on
        EXPECT_EQ(root->castle_rights, c.rights);
        EXPECT_EQ(root->hash, hash_position(root));
    }
    command("position startpos");
}

TEST_F(UciOptionsTest, StartUpScriptSetsTheHashSize) {
    FILE* script = tmpfile();
    ASSERT_NE(script, nullptr);
    fputs("setoption name Hash value 128\n", script);
    rewind(script);
    {
        CapturedOutput out;
        uci_loop(script);
        EXPECT_EQ(out.text(), "");
    }
    fclose(script);
    EXPECT_EQ(get_num_transposition_buckets(), tt_buckets_for_mb(128));
}

TEST_F(UciOptionsTest, ListingFollowsTheRegistry) {
    // An option added later is listed last, with its default applied at once.
    static int setting = 0;
    static const char* const choices[] = {"a", "b", "c", "d", "e", "f", "g", "h",
                                          "i", "j", "k", "l", "m", "n", "o", nullptr};
    add_uci_option("Test spin", OPTION_SPIN, "-3", -10, 10, nullptr, &setting, default_handler);
    add_uci_option("Test combo", OPTION_COMBO, "o", 0, 0, choices, nullptr, default_handler);
    EXPECT_EQ(setting, -3);
    EXPECT_EQ(uci_option_count, 31);

    CapturedOutput out;
    print_uci_options();
    const std::string text = out.text();
    const std::string tail =
        "option name SyzygyProbeLimit type spin default 7 min 0 max 7\n"
        "option name Move Overhead type spin default 10 min 0 max 5000\n"
        "option name UCI_ShowWDL type check default false\n"
        "option name UCI_LimitStrength type check default false\n"
        "option name UCI_Elo type spin default 1350 min 1350 max 2000\n"
        "option name Threads type spin default 1 min 1 max 64\n"
        "option name Classic type check default false\n"
        "option name Classic Evaluation type check default false\n"
        "option name Test spin type spin default -3 min -10 max 10\n"
        "option name Test combo type combo default o var a var b var c var d var e var f var g "
        "var h var i var j var k var l var m var n var o\n";
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

// Death tests run first and alone, as gtest wants them.
class UciOptionsDeathTest : public UciOptionsTest {};

TEST_F(UciOptionsDeathTest, FullRegistryIsAnInternalError) {
    static int setting = 0;
    char name[32];
    auto fill = [&] {
        for (int i = uci_option_count; i < MAX_UCI_OPTIONS; ++i) {
            snprintf(name, sizeof name, "Filler %03d", i);
            add_uci_option(name, OPTION_SPIN, "1", 0, 2, nullptr, &setting, default_handler);
        }
    };
    fill();
    EXPECT_EQ(uci_option_count, MAX_UCI_OPTIONS);
#ifdef SKELVORINE_ASSERTIONS
    EXPECT_DEATH(
        add_uci_option("One too many", OPTION_SPIN, "1", 0, 2, nullptr, &setting, default_handler),
        "the option registry is full");
#else
    add_uci_option("One too many", OPTION_SPIN, "1", 0, 2, nullptr, &setting, default_handler);
    EXPECT_EQ(uci_option_count, MAX_UCI_OPTIONS);
#endif
}

}  // namespace
