// Running the built program for end-to-end tests: a fixture that starts it in
// a temporary working directory with command text on its standard input.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "format.h"
#include "move.h"
#include "position.h"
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

inline std::vector<std::string> split_words(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// Whether the coordinate moves are legal one after the other from the FEN and
// the moves already played, checked with the engine's own move reader.
inline bool legal_line(const std::string& fen, const std::string& played,
                       const std::vector<std::string>& line) {
    position_t pos;
    set_position(&pos, fen.c_str());
    std::vector<std::string> moves = split_words(played);
    moves.insert(moves.end(), line.begin(), line.end());
    for (const std::string& text : moves) {
        const move_t move = coord_str_to_move(&pos, text.c_str());
        if (move == NO_MOVE) return false;
        char back[8];
        move_to_coord_str(&pos, move, back);
        if (text != back) return false;
        undo_info_t undo;
        do_move(&pos, move, &undo);
    }
    return true;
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
    "option name Verbosity type combo default low var low var medium var high\n"
    "option name SyzygyPath type string default <empty>\n"
    "option name SyzygyProbeDepth type spin default 1 min 1 max 100\n"
    "option name Syzygy50MoveRule type check default true\n"
    "option name SyzygyProbeLimit type spin default 7 min 0 max 7\n"
    "option name Move Overhead type spin default 10 min 0 max 5000\n"
    "option name UCI_ShowWDL type check default false\n"
    "option name UCI_LimitStrength type check default false\n"
    "option name UCI_Elo type spin default 1350 min 1350 max 2000\n"
    "option name Threads type spin default 1 min 1 max 64\n"
    "option name Classic type check default false\n"
    "option name Classic Evaluation type check default false\n";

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

// A program driven line by line while it runs: commands go to its standard
// input through a pipe when the test chooses, and its output is read as it
// arrives, so that a test can wait for one line before it sends the next.
// Standard error goes to a file beside the working directory.
class engine_session_t {
public:
    engine_session_t(const std::filesystem::path& work, const std::filesystem::path& err_path,
                     const std::vector<std::string>& args = {},
                     const std::string& binary = SKELVORINE_BINARY) {
        // A program that has ended must fail the next send, not kill the test.
        signal(SIGPIPE, SIG_IGN);
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0) return;
        if (pipe2(out, O_CLOEXEC) != 0) {
            close(in[0]);
            close(in[1]);
            return;
        }
        // Made before the fork: the child only calls what is safe there.
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(binary.c_str()));
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (chdir(work.c_str()) != 0 || err < 0) _exit(126);
            dup2(in[0], 0);
            dup2(out[1], 1);
            dup2(err, 2);
            // A hanging program is killed instead of stalling the test run.
            alarm(120);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        if (pid_ < 0) {
            close(in[1]);
            close(out[0]);
            return;
        }
        to_child_ = in[1];
        from_child_ = out[0];
    }

    engine_session_t(const engine_session_t&) = delete;
    engine_session_t& operator=(const engine_session_t&) = delete;

    ~engine_session_t() {
        close_input();
        if (from_child_ >= 0) close(from_child_);
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    bool started() const { return pid_ > 0 && to_child_ >= 0 && from_child_ >= 0; }

    // Writes the line and its line end; false when the program no longer reads.
    bool send(const std::string& line) {
        if (to_child_ < 0) return false;
        std::string text = line + "\n";
        for (size_t done = 0; done < text.size();) {
            ssize_t n = write(to_child_, text.data() + done, text.size() - done);
            if (n <= 0) return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }

    // Ends the program's standard input.
    void close_input() {
        if (to_child_ >= 0) close(to_child_);
        to_child_ = -1;
    }

    // The next line, after those already taken, that matches the pattern; the
    // lines before it are passed over. Nothing when the output ends first or
    // the time runs out.
    std::optional<std::string> wait_for(const std::string& pattern, int timeout_ms = 30000) {
        const std::regex re(pattern);
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        for (;;) {
            while (next_ < lines_.size()) {
                const std::string& line = lines_[next_++];
                if (std::regex_search(line, re)) return line;
            }
            if (!read_more(deadline)) return std::nullopt;
        }
    }

    // The lines passed by wait_for since the last call, the matched ones included.
    std::vector<std::string> take_lines() {
        std::vector<std::string> taken(lines_.begin() + static_cast<std::ptrdiff_t>(taken_),
                                       lines_.begin() + static_cast<std::ptrdiff_t>(next_));
        taken_ = next_;
        return taken;
    }

    // Reads the rest of the output and waits for the program to end; false when
    // it is still running after the time.
    bool wait_exit(engine_run_t* result, int timeout_ms = 30000) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (read_more(deadline)) {
        }
        for (;;) {
            int wait_status = 0;
            pid_t done = waitpid(pid_, &wait_status, WNOHANG);
            if (done == pid_) {
                reaped_ = true;
                result->exited = WIFEXITED(wait_status);
                result->status = result->exited ? WEXITSTATUS(wait_status) : -1;
                result->out = all_output();
                return true;
            }
            if (done < 0 || std::chrono::steady_clock::now() >= deadline) return false;
            usleep(10000);
        }
    }

    // Whether the program is still running.
    bool alive() {
        if (reaped_) return false;
        int wait_status = 0;
        if (waitpid(pid_, &wait_status, WNOHANG) != pid_) return true;
        reaped_ = true;
        return false;
    }

    std::string all_output() const {
        std::string text;
        for (const std::string& line : lines_) text += line + "\n";
        return text + partial_;
    }

private:
    pid_t pid_ = -1;
    int to_child_ = -1;
    int from_child_ = -1;
    bool reaped_ = false;
    bool output_ended_ = false;
    std::vector<std::string> lines_;
    std::string partial_;  // the start of a line whose end has not arrived
    size_t next_ = 0;      // lines before it are taken by wait_for
    size_t taken_ = 0;     // lines before it are handed out by take_lines

    // Reads what the program has printed, waiting until the deadline for it;
    // false when the output has ended or the time is up.
    bool read_more(std::chrono::steady_clock::time_point deadline) {
        if (output_ended_ || from_child_ < 0) return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd ready = {from_child_, POLLIN, 0};
        if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) return false;
        char buffer[4096];
        ssize_t n = read(from_child_, buffer, sizeof buffer);
        if (n <= 0) {
            output_ended_ = true;
            if (!partial_.empty()) lines_.push_back(partial_);
            partial_.clear();
            return false;
        }
        partial_.append(buffer, static_cast<size_t>(n));
        for (size_t end; (end = partial_.find('\n')) != std::string::npos;) {
            lines_.push_back(partial_.substr(0, end));
            partial_.erase(0, end + 1);
        }
        return true;
    }
};
