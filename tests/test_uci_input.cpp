// The lines a search holds back for the command loop: their order, their
// bound, and what happens once the bound is reached.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "uci_input.h"

namespace {

// Runs the held lines as the command loop would, returning their texts.
std::vector<std::string> take_all() {
    static line_buffer_t buffer;
    std::vector<std::string> texts;
    for (char* text = take_held_line(&buffer); text != nullptr; text = take_held_line(&buffer))
        texts.push_back(text);
    return texts;
}

class HeldLinesTest : public ::testing::Test {
protected:
    void SetUp() override { take_all(); }
    void TearDown() override { take_all(); }
};

TEST_F(HeldLinesTest, LinesComeBackInOrderAndWhole) {
    EXPECT_EQ(hold_line("position startpos moves e2e4"), HOLD_KEPT);
    EXPECT_EQ(hold_line("go depth 3"), HOLD_KEPT);
    EXPECT_EQ(held_line_count(), 2);
    // Static like the command loop's own buffers: a buffer that has grown
    // keeps its storage for the next line.
    static line_buffer_t buffer{};
    EXPECT_STREQ(take_held_line(&buffer), "position startpos moves e2e4");
    // A line held while the first runs goes behind the second.
    EXPECT_EQ(hold_line("print"), HOLD_KEPT);
    EXPECT_EQ(take_all(), (std::vector<std::string>{"go depth 3", "print"}));
    EXPECT_EQ(take_held_line(&buffer), nullptr);
}

TEST_F(HeldLinesTest, TextsKeepTheirOrderWhileTheRoomIsReused) {
    // Lines of a quarter of the room, taken and held in turn, so that the
    // texts are moved to the front again and again.
    const size_t size = MAX_HELD_BYTES / 4 - 1;
    std::vector<std::string> expected;
    static line_buffer_t buffer{};
    for (int i = 0; i < 20; ++i) {
        std::string text = std::to_string(i) + std::string(size - 3, 'a' + i % 26);
        ASSERT_EQ(hold_line(text.c_str()), HOLD_KEPT) << i;
        expected.push_back(text);
        if (held_line_count() == 3) {
            ASSERT_EQ(std::string(take_held_line(&buffer)), expected.front()) << i;
            expected.erase(expected.begin());
        }
    }
    EXPECT_EQ(take_all(), expected);
}

TEST_F(HeldLinesTest, AFullHoldDropsEveryLaterLineUntilItHasRun) {
    struct case_t {
        const char* name;
        int lines;          // held before the line that finds no room
        std::string fill;   // the text of each of them
        std::string extra;  // the line that finds no room
    };
    const case_t cases[] = {
        {"too many lines", MAX_HELD_LINES, "isready", "print"},
        {"too many bytes", 2, std::string(100 * 1000, 'x'), std::string(100 * 1000, 'y')},
        {"one line longer than the room", 0, "", std::string(MAX_HELD_BYTES, 'z')},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < c.lines; ++i) ASSERT_EQ(hold_line(c.fill.c_str()), HOLD_KEPT) << i;
        EXPECT_EQ(hold_line(c.extra.c_str()), HOLD_FULL);
        // A short line would fit again, but it was sent after a lost one.
        EXPECT_EQ(hold_line("go depth 1"), HOLD_DROPPED);
        EXPECT_EQ(held_line_count(), c.lines);
        EXPECT_EQ(take_all(), std::vector<std::string>(static_cast<size_t>(c.lines), c.fill));
        EXPECT_EQ(hold_line("go depth 1"), HOLD_KEPT);
        EXPECT_EQ(take_all(), std::vector<std::string>{"go depth 1"});
    }
}

}  // namespace
