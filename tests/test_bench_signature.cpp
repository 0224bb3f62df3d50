// The search's signature: the node total of `bench` at a fixed depth. It is the
// same in every build (64 and 32 bits, g++ and clang, with or without
// assertions) and changes only when the search's behaviour is meant to change;
// then tests/data/bench_signature.txt is updated in the same commit.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>

#include "e2e_helpers.h"
#include "eval_params.h"

namespace {

constexpr int SIGNATURE_DEPTH = 8;

class BenchSignature : public EngineProcessTest {};

// The node total a bench printed, or "" when it printed none.
std::string bench_total(const std::string& text) {
    std::smatch match;
    if (!std::regex_search(text, match, std::regex("(^|\n)aggregate nodes ([0-9]+) time ")))
        return "";
    return match[2].str();
}

std::string recorded_signature() {
    std::string text = read_file(std::string(SKELVORINE_TEST_DATA) + "/bench_signature.txt");
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

}  // namespace

TEST_F(BenchSignature, NodeTotalMatchesTheRecordedSignature) {
    const std::string expected = recorded_signature();
    ASSERT_FALSE(expected.empty());

    std::string text = reply("bench " + std::to_string(SIGNATURE_DEPTH) + "\n");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(text, match, std::regex("\naggregate nodes ([0-9]+) time ")))
        << text.substr(text.size() > 2000 ? text.size() - 2000 : 0);
    EXPECT_EQ(match[1].str(), expected);
}

// Nothing a process has learnt before (an earlier bench, a search of its own)
// changes the signature, and the position set before the bench is still set.
TEST_F(BenchSignature, RepeatsInOneProcessAfterOtherSearches) {
    const std::string expected = recorded_signature();
    engine_session_t session(work, root / "stderr");
    ASSERT_TRUE(session.started());
    const std::string bench = "bench " + std::to_string(SIGNATURE_DEPTH);
    const std::string signature = "^aggregate nodes " + expected + " time ";
    const std::string user_fen = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1";
    const std::string steps[][2] = {
        {"position fen " + user_fen, ""},
        {bench, signature},
        {"go depth 9", "^bestmove "},
        {bench, signature},
        {bench, signature},
        {"print", "^fen: "},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step[0]);
        ASSERT_TRUE(session.send(step[0]));
        if (step[1].empty()) continue;
        // A bench line that is not the signature fails at once.
        std::optional<std::string> line =
            session.wait_for(step[1] == signature ? "^aggregate nodes " : step[1], 120000);
        ASSERT_TRUE(line.has_value()) << session.all_output();
        EXPECT_TRUE(std::regex_search(*line, std::regex(step[1]))) << *line;
        if (step[0] == "print") {
            EXPECT_EQ(line->rfind("fen: " + user_fen.substr(0, user_fen.size() - 3), 0), 0u)
                << *line;
        }
    }
}

// The classic search and evaluation are kept exactly behind "Classic": its
// bench prints, line for line, what the engine printed before the default
// search went beyond it (times and speeds aside).
TEST_F(BenchSignature, ClassicBenchPrintsTheClassicOutputLineForLine) {
    std::string text =
        reply("setoption name Classic value true\nbench " + std::to_string(SIGNATURE_DEPTH) + "\n");
    text = std::regex_replace(text, std::regex(" time [0-9]+"), " time _");
    text = std::regex_replace(text, std::regex(" nps [0-9]+"), " nps _");
    text = std::regex_replace(text, std::regex("(^|\n)time: [0-9]+"), "$1time: _");
    // The lines a long search prints by the clock (the once-a-second progress
    // and the current root move) come or not with the machine's speed: a
    // sanitizer build on a loaded machine prints them where the record has none.
    text = std::regex_replace(text, std::regex("(^|\n)info (time|currmove) [^\n]*"), "$1");
    text = std::regex_replace(text, std::regex("\n\n+"), "\n");
    const std::string expected =
        read_file(std::string(SKELVORINE_TEST_DATA) + "/bench_classic_output.txt");
    ASSERT_FALSE(expected.empty());
    std::istringstream got(text), want(expected);
    std::string got_line, want_line;
    int line = 0;
    while (std::getline(want, want_line)) {
        ++line;
        ASSERT_TRUE(std::getline(got, got_line)) << "the output ends before line " << line;
        ASSERT_EQ(got_line, want_line) << "at line " << line;
    }
    EXPECT_FALSE(std::getline(got, got_line))
        << "more output after line " << line << ": " << got_line;
}

// The default search's node total with the classic weights: the signature
// of the default search as long as its weights were the classic numbers.
// It changes with the default search, never with the default weights.
constexpr const char* CLASSIC_EVALUATION_SIGNATURE = "131387";

// "Classic Evaluation" plays the default search with the classic weights:
// not the classic search, and not the default search's tree either, since
// the default weights are tuned away from the classic numbers.
TEST_F(BenchSignature, ClassicEvaluationRunsTheDefaultSearchWithTheClassicWeights) {
    ASSERT_FALSE(same_eval_params(&DEFAULT_EVAL_PARAMS, &CLASSIC_EVAL_PARAMS));
    const std::string bench = "bench " + std::to_string(SIGNATURE_DEPTH) + "\n";
    const std::string total =
        bench_total(reply("setoption name Classic Evaluation value true\n" + bench));
    ASSERT_FALSE(total.empty());
    const std::string classic_total =
        bench_total(read_file(std::string(SKELVORINE_TEST_DATA) + "/bench_classic_output.txt"));
    ASSERT_FALSE(classic_total.empty());
    EXPECT_NE(total, classic_total);
    EXPECT_EQ(total, CLASSIC_EVALUATION_SIGNATURE);
    EXPECT_NE(total, recorded_signature());
}
