// The search's signature: the node total of `bench` at a fixed depth. It is the
// same in every build (64 and 32 bits, g++ and clang, with or without
// assertions) and changes only when the search's behaviour is meant to change;
// then tests/data/bench_signature.txt is updated in the same commit.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "e2e_helpers.h"

namespace {

constexpr int SIGNATURE_DEPTH = 8;

class BenchSignature : public EngineProcessTest {};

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
