// The weights file the tuner writes for the engine: from the record's own
// names and today's default weights it is today's file, byte for byte, and
// the names that cannot be a record's are refused.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "eval_params.h"
#include "tune_params_file.h"

namespace {

std::string file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << path;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void record_weights(const eval_params_t* params, std::vector<std::string>* names,
                    std::vector<double>* values) {
    for (int w = 0; w < EVAL_PARAM_COUNT; w++) {
        names->push_back(eval_param_name(w));
        values->push_back(get_eval_param(params, w));
    }
}

TEST(TuneParamsFile, TodaysDefaultWeightsGiveTodaysFile) {
    std::vector<std::string> names;
    std::vector<double> values;
    record_weights(&DEFAULT_EVAL_PARAMS, &names, &values);
    std::string text, error;
    ASSERT_TRUE(format_eval_params_file(names, values, &text, &error)) << error;
    const std::string today = file_text(SKELVORINE_SOURCE_DIR "/src/eval_params_default.cpp");
    ASSERT_FALSE(today.empty());
    if (text != today) {
        // The first line that differs, for the reader.
        std::istringstream a(text), b(today);
        std::string line_a, line_b;
        int number = 0;
        while (true) {
            const bool more_a = static_cast<bool>(std::getline(a, line_a));
            const bool more_b = static_cast<bool>(std::getline(b, line_b));
            number++;
            if (!more_a && !more_b) break;
            if (line_a != line_b || more_a != more_b) {
                ADD_FAILURE() << "line " << number << ": written '" << line_a << "', today '"
                              << line_b << "'";
                break;
            }
        }
        FAIL() << "the written file differs from src/eval_params_default.cpp";
    }
}

// Values are rounded, and a value with more digits wraps a long row the way
// clang-format would, within 100 columns.
TEST(TuneParamsFile, RoundsAndWrapsLongRows) {
    std::vector<std::string> names;
    std::vector<double> values;
    record_weights(&CLASSIC_EVAL_PARAMS, &names, &values);
    for (int w = 0; w < EVAL_PARAM_COUNT; w++) {
        if (names[w].rfind("king_attack_scale[", 0) == 0) values[w] = -12345.4;
        if (names[w] == "tempo[1]") values[w] = 2.5;  // halves away from zero
        if (names[w] == "tempo[0]") values[w] = -7.6;
    }
    std::string text, error;
    ASSERT_TRUE(format_eval_params_file(names, values, &text, &error)) << error;
    EXPECT_NE(text.find("    .tempo = {-8, 3},\n"), std::string::npos);
    std::istringstream lines(text);
    std::vector<std::string> scale_lines;
    for (std::string line; std::getline(lines, line);) {
        EXPECT_LE(line.size(), 100u) << line;
        if (line.rfind("    .king_attack_scale = {", 0) == 0 || !scale_lines.empty())
            scale_lines.push_back(line);
        if (!scale_lines.empty() && line.find("},") != std::string::npos) break;
    }
    // 16 values of 8 characters after a head of 26: two lines, the second
    // aligned after the brace.
    ASSERT_EQ(scale_lines.size(), 2u);
    EXPECT_EQ(scale_lines[1].find_first_not_of(' '), 26u) << scale_lines[1];
    EXPECT_EQ(scale_lines[1].substr(scale_lines[1].size() - 8), "-12345},");
}

TEST(TuneParamsFile, RefusesNamesThatAreNoRecord) {
    struct case_t {
        std::vector<std::string> names;
        const char* message;
    };
    const case_t cases[] = {
        {{"a", "b[1]", "b[0]"}, "b[1] is out of its field's order"},
        {{"a[0]", "a[1]", "c", "a[2]"}, "the field a comes twice, apart"},
        {{"a[0][0]", "a[0][1]", "a[1][0]"}, "the field a lists 3 weights of 4"},
        {{"a[0]", "a[0][1]"}, "has another rank"},
        {{"a", "b[x]"}, "'b[x]' is not FIELD or FIELD[i]"},
        {{"a", "a"}, "the field a is listed more than once"},
    };
    for (const case_t& c : cases) {
        std::string text, error;
        EXPECT_FALSE(format_eval_params_file(c.names, std::vector<double>(c.names.size(), 1.0),
                                             &text, &error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

}  // namespace
