// End-to-end tests of the opening book through the protocol: the default book
// switched on by OwnBook, `go searchmoves` with the book, and book names that
// cannot be used.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "e2e_helpers.h"

namespace {

constexpr uint64_t START_KEY = 0x463b96181691fc9cULL;  // the start position's book key
constexpr int REPLY_MS = 60000;                        // liveness bound only

// A packed book move from coordinate text ("e2e4").
uint16_t pack(const std::string& text) {
    return static_cast<uint16_t>((text[2] - 'a') | (text[3] - '1') << 3 | (text[0] - 'a') << 6 |
                                 (text[1] - '1') << 9);
}

// A book of the start position alone with the moves and weights, in key order.
std::string start_book(const std::vector<std::pair<std::string, uint16_t>>& moves) {
    std::string bytes;
    for (const auto& [move, weight] : moves) {
        for (int i = 7; i >= 0; --i) bytes += static_cast<char>(START_KEY >> (8 * i));
        const uint16_t packed = pack(move);
        bytes += static_cast<char>(packed >> 8);
        bytes += static_cast<char>(packed);
        bytes += static_cast<char>(weight >> 8);
        bytes += static_cast<char>(weight);
        bytes += std::string(4, '\0');
    }
    return bytes;
}

class BookEndToEnd : public EngineProcessTest {
protected:
    // Sends `go ...` and returns the lines up to its bestmove; empty when none came.
    static std::vector<std::string> go(engine_session_t* session, const std::string& command) {
        session->send(command);
        if (!session->wait_for("^bestmove ", REPLY_MS)) return {};
        return session->take_lines();
    }
    static std::string best_move(const std::vector<std::string>& lines) {
        if (lines.empty()) return "";
        return split_words(lines.back()).at(1);
    }
    // A book answer comes with the depth-0 line and no search.
    static bool from_book(const std::vector<std::string>& lines) {
        for (const std::string& line : lines)
            if (line.rfind("info depth 0 nodes 0 score cp 0 pv ", 0) == 0) return true;
        return false;
    }
};

TEST_F(BookEndToEnd, DefaultBookServesTheListedSearchMoves) {
    // book.bin in the working directory is the default "Book file".
    write_file(work / "book.bin", start_book({{"e2e4", 3}, {"d2d4", 1}}));
    engine_session_t session(work, root / "stderr");
    ASSERT_TRUE(session.started());
    session.send("setoption name OwnBook value true");
    session.send("position startpos");

    std::vector<std::string> lines = go(&session, "go movetime 200");
    EXPECT_TRUE(from_book(lines)) << session.all_output();
    EXPECT_TRUE(best_move(lines) == "e2e4" || best_move(lines) == "d2d4") << best_move(lines);

    // Among the listed moves only d2d4 is in the book.
    for (int i = 0; i < 5; ++i) {
        lines = go(&session, "go movetime 200 searchmoves d2d4 g1f3");
        EXPECT_TRUE(from_book(lines)) << session.all_output();
        EXPECT_EQ(best_move(lines), "d2d4");
    }
    // None of them is: the listed moves are searched.
    lines = go(&session, "go movetime 200 searchmoves g1f3 b1c3");
    EXPECT_FALSE(from_book(lines)) << session.all_output();
    EXPECT_TRUE(best_move(lines) == "g1f3" || best_move(lines) == "b1c3") << best_move(lines);
    // The book is still on for a search without a list.
    lines = go(&session, "go movetime 200");
    EXPECT_TRUE(from_book(lines)) << session.all_output();

    session.send("quit");
    engine_run_t result;
    ASSERT_TRUE(session.wait_exit(&result, REPLY_MS));
    EXPECT_TRUE(result.exited);
}

// A book answer names a reply to ponder on, legal after the book move, as a
// searched answer does.
TEST_F(BookEndToEnd, BookAnswerNamesAPonderMove) {
    write_file(work / "book.bin", start_book({{"e2e4", 1}, {"g1f3", 1}}));
    engine_session_t session(work, root / "stderr");
    ASSERT_TRUE(session.started());
    session.send("setoption name OwnBook value true");
    session.send("position startpos");
    for (int i = 0; i < 4; ++i) {
        const std::vector<std::string> lines = go(&session, "go movetime 200");
        ASSERT_TRUE(from_book(lines)) << session.all_output();
        const std::vector<std::string> words = split_words(lines.back());
        ASSERT_EQ(words.size(), 4u) << lines.back();
        EXPECT_EQ(words[2], "ponder") << lines.back();
        EXPECT_TRUE(legal_line(START_FEN, "", {words[1], words[3]})) << lines.back();
    }
    session.send("quit");
    engine_run_t result;
    ASSERT_TRUE(session.wait_exit(&result, REPLY_MS));
    EXPECT_TRUE(result.exited);
}

TEST_F(BookEndToEnd, BooksThatCannotBeUsedAreNamed) {
    // A file under the first 127 characters of a longer name: the longer name
    // must not open it.
    const std::string long_name(200, 'b');
    write_file(work / long_name.substr(0, 127), start_book({{"e2e4", 1}}));
    const std::string text = reply(
        "setoption name Book file value missing.bin\n"
        "setoption name Book file value " +
        long_name +
        "\n"
        "book\n"
        "setoption name Book file value " +
        long_name.substr(0, 127) +
        "\n"
        "book\n");
    EXPECT_TRUE(std::regex_match(
        text, std::regex("info string Couldn't load book missing\\.bin: No such file or directory\n"
                         "uci_options\\.cpp:[0-9]+: Book file name longer than 127 characters, "
                         "book not changed\n"
                         "opening book not loaded\n"
                         "info string book move e2e4 weight 1\n"
                         "book move e2e4\n")))
        << text;
}

}  // namespace
