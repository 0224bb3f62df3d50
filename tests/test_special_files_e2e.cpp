// End-to-end tests of names that are not regular files: a book, a start-up
// script or a warning log that is a named pipe, a directory or a device is
// refused with a message and never stalls the program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "e2e_helpers.h"

namespace {

namespace fs = std::filesystem;

// Far beyond what a free program needs, and short of the helper's kill.
constexpr int REPLY_MS = 20000;

// The kinds of non-files, each made under a name in the working directory.
struct special_file_t {
    const char* kind;
    std::function<bool(const fs::path&)> make;
};

const special_file_t SPECIAL_FILES[] = {
    {"named pipe", [](const fs::path& path) { return mkfifo(path.c_str(), 0600) == 0; }},
    {"directory", [](const fs::path& path) { return fs::create_directory(path); }},
    {"device", [](const fs::path& path) { return symlink("/dev/zero", path.c_str()) == 0; }},
};

class SpecialFilesEndToEnd : public EngineProcessTest {
protected:
    // Starts the program, sends the lines and waits for the answer to a final
    // isready; the output up to it, or nothing when the program stalled.
    std::optional<std::string> answer(const std::vector<std::string>& lines,
                                      const std::vector<std::string>& args = {}) {
        engine_session_t session(work, root / "stderr", args);
        if (!session.started()) return std::nullopt;
        for (const std::string& line : lines) session.send(line);
        session.send("isready");
        if (!session.wait_for("^readyok$", REPLY_MS)) return std::nullopt;
        session.send("go depth 2");
        if (!session.wait_for("^bestmove ", REPLY_MS)) return std::nullopt;
        return session.all_output();
    }
    void remove_from_work(const std::string& name) { fs::remove_all(work / name); }
};

TEST_F(SpecialFilesEndToEnd, BookThatIsNoFileIsRefused) {
    for (const special_file_t& special : SPECIAL_FILES) {
        SCOPED_TRACE(special.kind);
        ASSERT_TRUE(special.make(work / "book.bin"));
        // The default book at start-up, then asked for by OwnBook.
        std::optional<std::string> out = answer({"uci", "setoption name OwnBook value true"});
        ASSERT_TRUE(out) << "the program stalled";
        EXPECT_NE(out->find("\nuciok\n"), std::string::npos) << *out;
        EXPECT_NE(out->find("\ninfo string Couldn't load book book.bin: not a regular file\n"),
                  std::string::npos)
            << *out;
        remove_from_work("book.bin");
    }
}

TEST_F(SpecialFilesEndToEnd, StartUpScriptThatIsNoFileIsRefused) {
    for (const special_file_t& special : SPECIAL_FILES) {
        SCOPED_TRACE(special.kind);
        // The default script, and one named on the command line.
        ASSERT_TRUE(special.make(work / "skelvorine.rc"));
        ASSERT_TRUE(special.make(work / "other.rc"));
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{}, std::vector<std::string>{"other.rc"}}) {
            const std::string name = args.empty() ? "skelvorine.rc" : "other.rc";
            std::optional<std::string> out = answer({}, args);
            ASSERT_TRUE(out) << "the program stalled on " << name;
            EXPECT_NE(out->find("\ninfo string start-up script " + name +
                                " not read: not a regular file\n"),
                      std::string::npos)
                << *out;
            EXPECT_EQ(out->find("Reading input script"), std::string::npos) << *out;
        }
        remove_from_work("skelvorine.rc");
        remove_from_work("other.rc");
    }
}

TEST_F(SpecialFilesEndToEnd, TestSuiteThatIsNoFileIsRefused) {
    for (const special_file_t& special : SPECIAL_FILES) {
        SCOPED_TRACE(special.kind);
        ASSERT_TRUE(special.make(work / "suite.epd"));
        std::optional<std::string> out = answer({"epd suite.epd 1", "perftsuite suite.epd"});
        ASSERT_TRUE(out) << "the program stalled";
        for (const char* command : {"epd", "perft"})
            EXPECT_NE(out->find(std::string("Couldn't open ") + command +
                                " test file suite.epd: not a regular file\n"),
                      std::string::npos)
                << *out;
        remove_from_work("suite.epd");
    }
}

TEST_F(SpecialFilesEndToEnd, WarningLogThatIsNoFileIsRefused) {
    const std::string refused =
        "\ninfo string warning log skelvorine.log not written: not a regular file\n";
    for (const special_file_t& special : SPECIAL_FILES) {
        SCOPED_TRACE(special.kind);
        ASSERT_TRUE(special.make(work / "skelvorine.log"));
        std::optional<std::string> out = answer({"position fen 8/8/8/8/8/8/8/8"});
        ASSERT_TRUE(out) << "the program stalled";
        EXPECT_NE(out->find("Illegal position in FEN string" + refused), std::string::npos) << *out;
        remove_from_work("skelvorine.log");
    }

    // A pipe with a reader opens without waiting, and is still no log: the
    // reader gets nothing.
    ASSERT_EQ(mkfifo((work / "skelvorine.log").c_str(), 0600), 0);
    const int reader = open((work / "skelvorine.log").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    std::optional<std::string> out = answer({"position fen 8/8/8/8/8/8/8/8"});
    ASSERT_TRUE(out) << "the program stalled";
    EXPECT_NE(out->find(refused), std::string::npos) << *out;
    char byte;
    EXPECT_LE(read(reader, &byte, 1), 0);
    close(reader);
}

}  // namespace
