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

}  // namespace

TEST_F(BenchSignature, NodeTotalMatchesTheRecordedSignature) {
    std::string expected = read_file(std::string(SKELVORINE_TEST_DATA) + "/bench_signature.txt");
    while (!expected.empty() && (expected.back() == '\n' || expected.back() == '\r')) expected.pop_back();
    ASSERT_FALSE(expected.empty());

    std::string text = reply("bench " + std::to_string(SIGNATURE_DEPTH) + "\n");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(text, match, std::regex("\naggregate nodes ([0-9]+) time ")))
        << text.substr(text.size() > 2000 ? text.size() - 2000 : 0);
    EXPECT_EQ(match[1].str(), expected);
}
