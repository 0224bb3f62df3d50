// The tuner's text files: trace lines read and written, the faults they
// report, the weight list, the fragment of fitted weights and the data lines.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "tune_files.h"

namespace {

// Checks the tuner's text formats by comparing parsed fields, exact output and fault messages. The
// line parsers return an empty string on success and the fault otherwise, while the file readers
// return a bool and put a message with the path in error. Tests that need a whole file write it
// through temporary_file, use the returned path and remove the file themselves. The process id in
// the name keeps test processes that run side by side from overwriting each other's files.
std::string temporary_file(const std::string& name, const std::string& text) {
    const std::string path =
        ::testing::TempDir() + "tuner_" + name + "_" + std::to_string(getpid()) + ".txt";
    // The stream is a temporary that ends with this statement, which flushes and closes the file
    // before a reader opens it.
    std::ofstream(path) << text;
    return path;
}

TEST(TuneFiles, TraceLineReadsEveryField) {
    std::string game;
    tune_trace_t trace{};
    // This and the result start at values the line does not hold, so a field the parser leaves
    // unset shows up.
    bool black = false;
    double result = -1;
    // Double spaces, a tab, a plus sign and a trailing carriage return must all be accepted. After
    // the ten leading fields each term reads index:midgame:endgame.
    ASSERT_EQ(parse_trace_line("g17 0.5 b 13 1024 512 3 -25 +40 -7 5:1:-2  9:0:3\t12:-1:0\r", &game,
                               &trace, &black, &result),
              "");
    EXPECT_EQ(game, "g17");
    EXPECT_EQ(result, 0.5);
    EXPECT_TRUE(black);
    EXPECT_EQ(trace.phase, 13);
    EXPECT_EQ(trace.scale[0], 1024);
    EXPECT_EQ(trace.scale[1], 512);
    // Flags 3 sets both bits, so this does not tell which bit belongs to which side.
    EXPECT_TRUE(trace.cannot_win_own && trace.cannot_win_other);
    EXPECT_EQ(trace.midgame_offset, -25);
    EXPECT_EQ(trace.endgame_offset, 40);
    EXPECT_EQ(trace.eval, -7);
    ASSERT_EQ(trace.terms.size(), 3u);
    EXPECT_EQ(trace.terms[0].index, 5);
    EXPECT_EQ(trace.terms[0].endgame, -2);
    EXPECT_EQ(trace.terms[2].index, 12);
    EXPECT_EQ(trace.terms[2].midgame, -1);

    // Written back, the line reads the same.
    const std::string line = format_trace_line(game, &trace, black, result);
    // The writer normalises: +40 becomes 40, fields are parted by one space and the carriage
    // return is gone.
    EXPECT_EQ(line, "g17 0.5 b 13 1024 512 3 -25 40 -7 5:1:-2 9:0:3 12:-1:0");
    tune_trace_t again{};
    ASSERT_EQ(parse_trace_line(line, &game, &again, &black, &result), "");
    EXPECT_EQ(again.terms.size(), 3u);
    EXPECT_EQ(again.eval, -7);
    // A position without terms is a line of ten fields.
    ASSERT_EQ(parse_trace_line("x 1 w 0 1024 1024 0 3 4 4", &game, &trace, &black, &result), "");
    // The trace still held three terms from the first parse, so the parser has to clear them.
    EXPECT_TRUE(trace.terms.empty());
}

TEST(TuneFiles, BadTraceLinesSayWhatIsWrong) {
    struct bad_t {
        const char* line;
        const char* message;
    };
    // Each line breaks a single field, and the expected text is only part of the message. Flags
    // stop at 3, the eval must fit its integer type, and a term needs exactly three whole numbers.
    const bad_t cases[] = {
        {"g1 1 w 24 1024 1024 0 0 0", "no eval field"},
        {"g1", "no result field"},
        {"g1 2 w 24 1024 1024 0 0 0 0", "result '2'"},
        {"g1 win w 24 1024 1024 0 0 0 0", "result 'win'"},
        {"g1 1 white 24 1024 1024 0 0 0 0", "side to move 'white'"},
        {"g1 1 w 2.5 1024 1024 0 0 0 0", "phase '2.5'"},
        {"g1 1 w 24 1024 x 0 0 0 0", "scale1 'x'"},
        {"g1 1 w 24 1024 1024 4 0 0 0", "flags '4'"},
        {"g1 1 w 24 1024 1024 0 0 0 99999999999", "eval '99999999999'"},
        {"g1 1 w 24 1024 1024 0 0 0 0 5:1", "term '5:1'"},
        {"g1 1 w 24 1024 1024 0 0 0 0 5:1:2:3", "term '5:1:2:3'"},
        {"g1 1 w 24 1024 1024 0 0 0 0 a:1:2", "term 'a:1:2'"},
        {"g1 1 w 24 1024 1024 0 0 0 0 5::2", "term '5::2'"},
    };
    for (const bad_t& c : cases) {
        std::string game;
        tune_trace_t trace{};
        // Neither this nor the result is read after a failed parse, so they need no start value.
        bool black;
        double result;
        const std::string message = parse_trace_line(c.line, &game, &trace, &black, &result);
        EXPECT_NE(message.find(c.message), std::string::npos) << c.line << ": " << message;
    }
}

TEST(TuneFiles, TraceFileFaultsNameTheLine) {
    const std::string path =
        temporary_file("faults",
                       "# two good positions, then one with a count too large\n"
                       "a 1 w 24 1024 1024 0 0 0 0 1:1:1\n\nb 0 b 0 1024 1024 0 0 0 0\n"
                       "c 0 b 0 1024 1024 0 0 0 0 1:40000:0\n");
    tune_entries_t training, held_out;
    std::string error;
    EXPECT_FALSE(read_trace_file(path, 0, &training, &held_out, &error));
    EXPECT_EQ(error, path + ":5: a count does not fit 16 bits");
    // Positions read before the fault stay in the sets although the call fails. The sum leaves
    // open which set each one went to.
    EXPECT_EQ(training.entries.size() + held_out.entries.size(), 2u);
    std::remove(path.c_str());
    // With the file gone the fault is about opening it, so the message carries no line number.
    EXPECT_FALSE(read_trace_file(path, 0, &training, &held_out, &error));
    EXPECT_EQ(error, path + ": cannot be opened");
}

TEST(TuneFiles, WeightListNamesValuesAndFixedOnes) {
    const std::string path =
        temporary_file("weights",
                       "# name value [fixed]\npawn_mg 100 fixed\npawn_eg 120.5\n\nknight_mg\n"
                       "knight_eg -3e1\n");
    tune_weight_list_t list;
    std::string error;
    ASSERT_TRUE(read_weight_list(path, &list, &error)) << error;
    EXPECT_EQ(list.names,
              (std::vector<std::string>{"pawn_mg", "pawn_eg", "knight_mg", "knight_eg"}));
    // A name without a value, as knight_mg, gets 0, and exponents are read, so -3e1 is -30.
    EXPECT_EQ(list.values, (std::vector<double>{100, 120.5, 0, -30}));
    EXPECT_EQ(list.fixed, (std::vector<uint8_t>{1, 0, 0, 0}));

    // A trailing star matches by prefix, and weights fixed earlier stay fixed.
    EXPECT_TRUE(fix_weights_by_name(&list, "knight*", &error));
    EXPECT_EQ(list.fixed, (std::vector<uint8_t>{1, 0, 1, 1}));
    EXPECT_TRUE(fix_weights_by_name(&list, "pawn_eg", &error));
    EXPECT_EQ(list.fixed, (std::vector<uint8_t>{1, 1, 1, 1}));
    // Without a star the whole name must match: pawn begins two names but equals neither.
    EXPECT_FALSE(fix_weights_by_name(&list, "pawn", &error));
    EXPECT_EQ(error, "no weight is called pawn");
    std::remove(path.c_str());

    // The messages follow straight after the path. The same list goes into every read, so names
    // from an earlier one must not turn up as duplicates.
    const std::pair<const char*, const char*> bad[] = {
        {"a 1\nb one\n", ":2: the value 'one' is not a number"},
        {"a 1 fixd\n", ":1: expected NAME [VALUE [fixed]]"},
        {"a 1 fixed more\n", ":1: expected NAME [VALUE [fixed]]"},
        {"a 1\nb 2\na 3\n", ":3: the name a is listed twice"},
    };
    for (const auto& [text, message] : bad) {
        const std::string bad_path = temporary_file("bad_weights", text);
        EXPECT_FALSE(read_weight_list(bad_path, &list, &error)) << text;
        EXPECT_EQ(error, bad_path + message) << text;
        std::remove(bad_path.c_str());
    }

    // Without a list file the weights are named by index and start at 0.
    const tune_weight_list_t plain = default_weight_list(3);
    EXPECT_EQ(plain.names, (std::vector<std::string>{"w0", "w1", "w2"}));
    EXPECT_EQ(plain.values, (std::vector<double>(3, 0.0)));
}

TEST(TuneFiles, FragmentHasALinePerWeightInTheGivenFormat) {
    const std::vector<std::string> names = {"pawn_mg", "pawn_eg", "doubled"};
    const std::vector<double> values = {100.4, 119.5, -12.6};
    std::ostringstream plain, custom;
    write_weights_fragment(plain, names, values, TUNE_DEFAULT_LINE_FORMAT);
    // Values are rounded to whole numbers, not cut off: 119.5 gives 120 and -12.6 gives -13.
    EXPECT_EQ(plain.str(), "    .pawn_mg = 100,\n    .pawn_eg = 120,\n    .doubled = -13,\n");
    // A placeholder is replaced wherever it occurs, an unknown one such as {oops} stays as
    // written, and each weight ends with a newline that the format does not contain.
    write_weights_fragment(custom, names, values, "{name}[{index}] {value}; // {name} {oops}");
    EXPECT_EQ(custom.str(),
              "pawn_mg[0] 100; // pawn_mg {oops}\npawn_eg[1] 120; // pawn_eg {oops}\n"
              "doubled[2] -13; // doubled {oops}\n");
}

TEST(TuneFiles, DataLinesOfTheGenerator) {
    tune_data_line_t data{};
    ASSERT_EQ(parse_data_line("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1 | 0.5 | "
                              "-23 | 000417",
                              &data),
              "");
    EXPECT_EQ(data.fen, "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1");
    EXPECT_EQ(data.result, 0.5);
    EXPECT_EQ(data.score, -23);
    // The game is kept as text, so its leading zeros survive.
    EXPECT_EQ(data.game, "000417");

    // Too few and too many fields give the same fault. A result of 0.7 is a number but no game
    // result, the score must be whole, and a field of blanks counts as empty.
    const std::pair<const char*, const char*> bad[] = {
        {"8/8/8/8/8/8/8/K6k w - - 0 1 | 1.0 | 5", "four fields"},
        {"8/8/8/8/8/8/8/K6k w - - 0 1 | 1.0 | 5 | 3 | 4", "four fields"},
        {" | 1.0 | 5 | 3", "FEN is empty"},
        {"8/8/8/8/8/8/8/K6k w - - 0 1 | 0.7 | 5 | 3", "result '0.7'"},
        {"8/8/8/8/8/8/8/K6k w - - 0 1 | 1-0 | 5 | 3", "result '1-0'"},
        {"8/8/8/8/8/8/8/K6k w - - 0 1 | 1.0 | 5.5 | 3", "score '5.5'"},
        {"8/8/8/8/8/8/8/K6k w - - 0 1 | 1.0 | 5 |  ", "game is empty"},
    };
    for (const auto& [line, message] : bad) {
        const std::string fault = parse_data_line(line, &data);
        EXPECT_NE(fault.find(message), std::string::npos) << line << ": " << fault;
    }
}

}  // namespace
