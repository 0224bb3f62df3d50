// Running the built program for end-to-end tests: a fixture that starts it in
// a temporary working directory with command text on its standard input.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "uci.h"

struct engine_run_t {
    std::string out;
    std::string err;
    bool exited;  // ended by exit or return from main, not by a signal
    int status;
};

inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void write_file(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

inline std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

inline std::string escape_regex(const std::string& text) {
    static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    return std::regex_replace(text, special, R"(\$&)");
}

// The build date and time as the banner and the warning log print them.
inline const std::string BUILD_STAMP =
    R"([A-Z][a-z]{2} [ 0-9][0-9] [0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2})";

// The option lines of the uci reply, in the order an interface receives them.
inline const std::string UCI_OPTION_LINES =
    "option name Hash type spin default 64 min 1 max 4096\n"
    "option name Clear Hash type button\n"
    "option name Ponder type check default false\n"
    "option name MultiPV type spin default 1 min 1 max 256\n"
    "option name OwnBook type check default false\n"
    "option name Book file type string default book.bin\n"
    "option name UCI_Chess960 type check default false\n"
    "option name Arena-style 960 castling type check default false\n"
    "option name Use Gaviota tablebases type check default false\n"
    "option name Gaviota tablebase path type string default .\n"
    "option name Gaviota tablebase cache size type spin default 32 min 0 max 4096\n"
    "option name Endgame database thread pool size type spin default 2 min 0 max 16\n"
    "option name Use Scorpio bitbases type check default false\n"
    "option name Scorpio bitbase path type string default .\n"
    "option name Pawn cache size type spin default 1 min 1 max 128\n"
    "option name PV cache size type spin default 32 min 1 max 1024\n"
    "option name Output Delay type spin default 2000 min 0 max 1000000\n"
    "option name Verbosity type combo default low var low var medium var high\n";

// Each test runs the program in a fresh directory of its own ("work", its
// working directory, beside the files that hold its standard streams).
class EngineProcessTest : public ::testing::Test {
protected:
    std::filesystem::path root;
    std::filesystem::path work;

    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "skelvorine_e2e_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        work = root / "work";
        std::filesystem::create_directory(work);
    }

    void TearDown() override { std::filesystem::remove_all(root); }

    engine_run_t run(const std::string& input, const std::vector<std::string>& args = {}) {
        const std::filesystem::path in_path = root / "stdin", out_path = root / "stdout",
                                    err_path = root / "stderr";
        write_file(in_path, input);
        pid_t pid = fork();
        if (pid == 0) {
            if (chdir(work.c_str()) != 0) _exit(126);
            int in = open(in_path.c_str(), O_RDONLY);
            int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (in < 0 || out < 0 || err < 0) _exit(126);
            dup2(in, 0);
            dup2(out, 1);
            dup2(err, 2);
            // A hanging program is killed instead of stalling the test run.
            alarm(120);
            std::vector<char*> argv;
            argv.push_back(const_cast<char*>(SKELVORINE_BINARY));
            for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
            argv.push_back(nullptr);
            execv(SKELVORINE_BINARY, argv.data());
            _exit(127);
        }
        engine_run_t result{};
        int wait_status = 0;
        EXPECT_EQ(waitpid(pid, &wait_status, 0), pid);
        result.exited = WIFEXITED(wait_status);
        result.status = result.exited ? WEXITSTATUS(wait_status) : -1;
        result.out = read_file(out_path);
        result.err = read_file(err_path);
        return result;
    }

    // Runs the program, expects it to end normally with status 0 after the
    // banner, and returns what it printed after the banner.
    std::string reply(const std::string& input, const std::vector<std::string>& args = {}) {
        engine_run_t result = run(input, args);
        EXPECT_TRUE(result.exited) << result.err;
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "");
        return after_banner(result.out);
    }

    static std::string after_banner(const std::string& out) {
        const std::regex banner("Skelvorine QX 1\\.7 , by " + escape_regex(ENGINE_AUTHOR) +
                                "\nCompiled " + BUILD_STAMP + ", using:\n" +
                                escape_regex(__VERSION__) + "\n");
        std::smatch match;
        if (!std::regex_search(out, match, banner, std::regex_constants::match_continuous)) {
            ADD_FAILURE() << "no banner at the start of:\n" << out.substr(0, 300);
            return out;
        }
        return match.suffix();
    }
};
