// The Syzygy tablebases through the program: loading and its messages, damaged
// table files, the console command against Debian's prober, the root ranking
// and the order of Syzygy and Gaviota in the search.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "captured_output.h"
#include "e2e_helpers.h"
#include "move_generation.h"
#include "search.h"
#include "syzygy.h"
#include "uci_options.h"

namespace {

namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool ADDRESS_SANITIZED = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool ADDRESS_SANITIZED = true;
#else
constexpr bool ADDRESS_SANITIZED = false;
#endif
#else
constexpr bool ADDRESS_SANITIZED = false;
#endif
#if defined(__SANITIZE_THREAD__)
constexpr bool THREAD_SANITIZED = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool THREAD_SANITIZED = true;
#else
constexpr bool THREAD_SANITIZED = false;
#endif
#else
constexpr bool THREAD_SANITIZED = false;
#endif
// The tests that make the library fault on purpose: both sanitizers catch
// the fault (or the longjmp out of its handler) before the program's own
// handler can, and report what the test means to happen.
constexpr bool FAULTS_REACH_THE_PROGRAM = !ADDRESS_SANITIZED && !THREAD_SANITIZED;

const std::string SYZYGY = SKELVORINE_SYZYGY_DIR;
const std::string FATHOM = "/usr/games/fathom";
const std::string GTB4 = "/usr/share/gaviotatb/gtb4";

class SyzygyEndToEnd : public EngineProcessTest {
protected:
    void SetUp() override {
        EngineProcessTest::SetUp();
        if (!fs::exists(SYZYGY + "/KQvK.rtbw"))
            GTEST_SKIP() << "no Syzygy tables in " << SYZYGY << " (set SKELVORINE_SYZYGY_DIR)";
    }

    // A directory of copies of the named tables (both files of each).
    fs::path copy_tables(const std::string& name, const std::vector<std::string>& tables) {
        fs::path dir = root / name;
        fs::create_directories(dir);
        for (const std::string& table : tables) {
            for (const char* suffix : {".rtbw", ".rtbz"}) {
                fs::copy_file(SYZYGY + "/" + table + suffix, dir / (table + suffix));
                fs::permissions(dir / (table + suffix), fs::perms::owner_write,
                                fs::perm_options::add);
            }
        }
        return dir;
    }

    std::string set_path(const std::string& path) {
        return "setoption name SyzygyPath value " + path + "\n";
    }
};

// Coordinate text of a move of the root position (none of them castles).
std::string coord(move_t move) {
    char text[8];
    move_to_coord_str(&root_data.root_pos, move, text);
    return text;
}

// The best move of the last search in the text.
std::string best_move(const std::string& text) {
    std::smatch match;
    std::string last;
    std::string::const_iterator from = text.begin();
    const std::regex bestmove("bestmove (\\S+)");
    while (std::regex_search(from, text.end(), match, bestmove)) {
        last = match[1];
        from = match.suffix().first;
    }
    return last;
}

struct fathom_answer_t {
    std::string wdl;
    int dtz = 0;
    std::set<std::string> winning, drawing;
};

// Debian's prober on one position; SAN move lists of its answer.
bool ask_fathom(const std::string& fen, fathom_answer_t* answer) {
    std::string command = FATHOM + " --path=" + SYZYGY + " '" + fen + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return false;
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) text.append(buffer, n);
    pclose(pipe);
    std::smatch match;
    if (!std::regex_search(text, match, std::regex("\\[WDL \"(\\w+)\"\\]"))) return false;
    answer->wdl = match[1];
    if (!std::regex_search(text, match, std::regex("\\[DTZ \"(-?\\d+)\"\\]"))) return false;
    answer->dtz = std::stoi(match[1]);
    auto moves = [&](const char* tag, std::set<std::string>* out) {
        std::smatch m;
        if (!std::regex_search(text, m, std::regex(std::string("\\[") + tag + " \"([^\"]*)\"\\]")))
            return;
        std::stringstream list(m[1].str());
        std::string move;
        while (std::getline(list, move, ',')) {
            move.erase(0, move.find_first_not_of(' '));
            if (!move.empty()) out->insert(move);
        }
    };
    moves("WinningMoves", &answer->winning);
    moves("DrawingMoves", &answer->drawing);
    return true;
}

TEST_F(SyzygyEndToEnd, LoadingSaysWhatItFound) {
    struct case_t {
        const char* name;
        std::string paths;  // "$T" is the full table directory, "$R" the test's own
        std::string expected;
    };
    const std::string found_all =
        "info string Syzygy tablebases: 35 WDL and 35 DTZ tables found, up to 4 men\n";
    fs::create_directories(root / "empty");
    copy_tables("three", {"KQvK", "KRvK"});
    const case_t cases[] = {
        {"all tables", "$T", found_all},
        {"a trailing slash and an empty piece", "$T/::", found_all},
        {"the same directory twice counts its tables once", "$T:$T", found_all},
        {"a missing directory", "$R/none",
         "info string Syzygy directory $R/none left out: cannot read it (No such file or "
         "directory)\ninfo string Syzygy tablebases not loaded: no usable table found in "
         "$R/none\n"},
        {"a directory without tables", "$R/empty",
         "info string Syzygy tablebases not loaded: no usable table found in $R/empty\n"},
        {"a missing directory beside good ones", "$R/none:$R/three",
         "info string Syzygy directory $R/none left out: cannot read it (No such file or "
         "directory)\ninfo string Syzygy tablebases: 2 WDL and 2 DTZ tables found, up to 3 "
         "men\n"},
        {"empty unloads", "", ""},
        {"<empty> unloads", "<empty>", ""},
    };
    for (const case_t& c : cases) {
        auto expand = [&](std::string text) {
            for (auto [key, value] :
                 {std::pair<std::string, std::string>{"$T", SYZYGY}, {"$R", root.string()}}) {
                for (size_t at; (at = text.find(key)) != std::string::npos;)
                    text.replace(at, key.size(), value);
            }
            return text;
        };
        EXPECT_EQ(reply(set_path(expand(c.paths))), expand(c.expected)) << c.name;
    }
}

// A damaged file leaves its directory out and the engine playing legal moves.
TEST_F(SyzygyEndToEnd, DamagedTableFilesLeaveTheirDirectoryOut) {
    struct case_t {
        const char* name;
        void (*damage)(const fs::path& file);
        const char* why;
    };
    const case_t cases[] = {
        {"wrong magic",
         [](const fs::path& file) {
             std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
             out.write("\x00\x01", 2);
         },
         "wrong header"},
        {"cut short", [](const fs::path& file) { fs::resize_file(file, fs::file_size(file) - 7); },
         "wrong size"},
        {"empty", [](const fs::path& file) { fs::resize_file(file, 0); }, "wrong size"},
        {"a directory",
         [](const fs::path& file) {
             fs::remove(file);
             fs::create_directory(file);
         },
         "not a regular file"},
        {"a pipe",
         [](const fs::path& file) {
             fs::remove(file);
             ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
         },
         "wrong size"},
    };
    int n = 0;
    for (const case_t& c : cases) {
        fs::path good = copy_tables("good" + std::to_string(n), {"KRvK"});
        fs::path bad = copy_tables("bad" + std::to_string(n), {"KQvKR"});
        ++n;
        c.damage(bad / "KQvKR.rtbw");
        const std::string text = reply(set_path(bad.string() + ":" + good.string()) +
                                       "position fen 8/8/8/8/8/2k5/8/KQ5r w - - 0 1\n"
                                       "syzygy\ngo depth 5\n");
        const std::string expected = "info string Syzygy directory " + bad.string() +
                                     " left out: damaged table file KQvKR.rtbw (";
        EXPECT_NE(text.find(expected), std::string::npos) << c.name << ":\n" << text;
        EXPECT_NE(text.find("tables found, up to 3 men\n"), std::string::npos) << c.name;
        EXPECT_NE(text.find("Position not in the Syzygy tablebases\n"), std::string::npos)
            << c.name;
        EXPECT_TRUE(legal_line("8/8/8/8/8/2k5/8/KQ5r w - - 0 1", "", {best_move(text)})) << c.name;
    }
}

// Cut short at a size the format allows, a table passes the checks of its
// size and magic bytes. Its header says how long it must be, so it is refused
// at load. Were it not, the library's read past its end would fault only
// where nothing is mapped after the file: the kernel may place each new
// mapping right below the one before, and then the bytes after a cut table
// are another table's, read without a fault into wrong answers. Either way
// the engine must play on and say why.
TEST_F(SyzygyEndToEnd, TablesCutShortAtAPlausibleSizeAreGivenUp) {
    fs::path dir = copy_tables("cut", {"KQvKR", "KRvKP"});
    for (const char* name : {"KQvKR.rtbw", "KQvKR.rtbz", "KRvKP.rtbw", "KRvKP.rtbz"}) {
        uintmax_t size = fs::file_size(dir / name);
        fs::resize_file(dir / name, size / 3 / 64 * 64 + 16);
    }
    std::string input = set_path(dir.string());
    // A position whose probe reads past the end of the cut KQvKR.rtbw, then
    // every placement of the black king and rook against Ka1 Qb1.
    input += "position fen 2r5/8/8/8/3Q4/8/8/1K2k3 w - - 0 1\nsyzygy\n";
    for (int king = 0; king < 64; ++king) {
        for (int rook = 0; rook < 64; ++rook) {
            if (king == rook || king < 2 || rook < 2) continue;
            char board[8][9] = {};
            for (int rank = 0; rank < 8; ++rank) memset(board[rank], '1', 8);
            board[0][0] = 'K';
            board[0][1] = 'Q';
            board[king / 8][king % 8] = 'k';
            board[rook / 8][rook % 8] = 'r';
            std::string fen;
            for (int rank = 7; rank >= 0; --rank)
                fen += std::string(board[rank]) + (rank ? "/" : "");
            input += "position fen " + fen + (rook % 2 ? " w" : " b") + " - - 0 1\nsyzygy\n";
        }
    }
    input += "position fen 8/8/8/3p4/8/2k5/8/KR6 w - - 0 1\ngo depth 6\n";
    const std::string text = reply(input);
    EXPECT_TRUE(legal_line("8/8/8/3p4/8/2k5/8/KR6 w - - 0 1", "", {best_move(text)}));
    const bool given_up =
        text.find("info string Syzygy tablebases given up: a table file is damaged") !=
        std::string::npos;
    const std::regex refusal("info string Syzygy directory " + escape_regex(dir.string()) +
                             " left out: damaged table file K(QvKR|RvKP)\\.rtb[wz] \\(wrong size: "
                             "\\d+ bytes, (shorter than its header|its header implies \\d+)\\)\n");
    const bool refused = std::regex_search(text, refusal);
    EXPECT_TRUE(given_up || refused) << text.substr(0, 2000);
    if (refused) {
        // The tables never answered.
        EXPECT_EQ(text.find("syzygy wdl"), std::string::npos) << text.substr(0, 2000);
    }
    if (given_up) {
        // Given up for the run: a new path is refused with a reason.
        EXPECT_NE(reply(input + set_path(SYZYGY)).find("given up after a damaged table file"),
                  std::string::npos);
    }
}

// Every size a cut KRvKP file can have inside its header, and some past it,
// each in a directory of its own beside a sound one: the cut file is named
// when its directory is left out, the sound tables answer, and the search
// plays on at one and at three threads.
TEST_F(SyzygyEndToEnd, TablesCutAtAnySizeAreRefusedAtLoad) {
    struct case_t {
        const char* name;
        uintmax_t from, to;             // every size 16 past a multiple of 64 between
        std::vector<uintmax_t> beyond;  // and these, past the end of the header
    };
    const case_t cases[] = {
        {"KRvKP.rtbw", 3600, 17936, {60048, 179344}},
        {"KRvKP.rtbz", 3856, 9680, {100048, 193360}},
    };
    fs::path good = copy_tables("good", {"KRvK"});
    const std::string fen = "8/8/8/3p4/8/2k5/8/KR6 w - - 0 1";
    const std::string sound = "8/8/8/8/8/2k5/8/KR6 w - - 0 1";
    std::vector<std::pair<fs::path, std::string>> cut;  // directory, expected refusal
    for (const case_t& c : cases) {
        std::vector<uintmax_t> sizes = c.beyond;
        for (uintmax_t size = c.from; size <= c.to; size += 64) sizes.push_back(size);
        for (uintmax_t size : sizes) {
            fs::path dir = root / ("cut-" + std::string(c.name) + "-" + std::to_string(size));
            fs::create_directories(dir);
            fs::copy_file(SYZYGY + "/" + c.name, dir / c.name);
            fs::permissions(dir / c.name, fs::perms::owner_write, fs::perm_options::add);
            fs::resize_file(dir / c.name, size);
            cut.emplace_back(dir, "info string Syzygy directory " + dir.string() +
                                      " left out: damaged table file " + c.name +
                                      " (wrong size: " + std::to_string(size) + " bytes, ");
        }
    }
    for (int threads : {1, 3}) {
        // One search at a time: lines that arrive during a search wait for
        // it in a queue of bounded length.
        engine_session_t session(work, root / "stderr");
        ASSERT_TRUE(session.started());
        session.send("setoption name Threads value " + std::to_string(threads));
        for (const auto& [dir, refusal] : cut) {
            session.send("setoption name SyzygyPath value " + dir.string() + ":" + good.string());
            session.send("position fen " + fen);
            session.send("syzygy");
            session.send("go depth 5");
            ASSERT_TRUE(session.wait_for("^bestmove ").has_value()) << session.all_output();
            session.send("position fen " + sound);
            session.send("syzygy");
        }
        session.send("quit");
        engine_run_t result;
        ASSERT_TRUE(session.wait_exit(&result));
        EXPECT_TRUE(result.exited && result.status == 0) << result.status;
        EXPECT_EQ(read_file(root / "stderr"), "");
        const std::string text = after_banner(result.out);
        // What each directory brought: its refusal, the sound table's count,
        // the cut table's position not found, the search, and a position
        // the sound table holds.
        size_t at = 0;
        for (const auto& [dir, refusal] : cut) {
            ASSERT_EQ(text.compare(at, refusal.size(), refusal), 0)
                << threads << " threads: " << text.substr(at, 300);
            size_t next = text.find("info string Syzygy directory ", at + refusal.size());
            const std::string part = text.substr(at, next - at);
            at = next;
            const std::string why =
                std::to_string(threads) + " threads, " + dir.string() + ":\n" + part;
            EXPECT_NE(part.find("\ninfo string Syzygy tablebases: 1 WDL and 1 DTZ tables found, "
                                "up to 3 men\nPosition not in the Syzygy tablebases\n"),
                      std::string::npos)
                << why;
            EXPECT_TRUE(legal_line(fen, "", {best_move(part)})) << why;
            EXPECT_NE(part.find("\nsyzygy wdl Win dtz "), std::string::npos) << why;
            EXPECT_EQ(part.find("given up"), std::string::npos) << why;
        }
        EXPECT_EQ(at, std::string::npos) << threads << " threads";
    }
}

// Damages a copy of KRvKP.rtbw or .rtbz inside, its size intact: the first
// symbol of the first table's code is made of itself, twice, and the
// library, working out the symbols' lengths, follows it until its stack runs
// out.
void make_first_symbol_of_itself(const fs::path& file) {
    std::fstream io(file, std::ios::in | std::ios::out | std::ios::binary);
    // The magic bytes and a byte of flags, then for each of the 4 files of
    // the leading pawn an order byte and the codes of the 4 men; the first
    // table's code starts on the next even byte, 26.
    const std::streamoff table = 26;
    unsigned char lengths[2];  // its longest and shortest symbol
    io.seekg(table + 8);
    io.read(reinterpret_cast<char*>(lengths), 2);
    // 10 bytes, a base for each length, the number of symbols, the symbols.
    io.seekp(table + 10 + 2 * (lengths[0] - lengths[1] + 1) + 2);
    io.write("\0\0\0", 3);
    ASSERT_TRUE(io.good()) << file;
}

// A table damaged inside passes the checks at load: the library's fault on
// its first probe gives the tables up, on whichever thread it comes, and the
// engine plays on without them.
TEST_F(SyzygyEndToEnd, ATableDamagedInsideIsGivenUpOnItsFirstProbe) {
    if (!FAULTS_REACH_THE_PROGRAM) GTEST_SKIP() << "a sanitizer handles the library's fault";
    struct case_t {
        const char* file;
        int threads;
        std::string fen;
        const char* command;  // "syzygy", or a search
    };
    // The last position has five men: the tables are first probed in the
    // search, by any of its threads.
    const std::string in_tables = "8/8/8/3p4/8/2k5/8/KR6 w - - 0 1";
    const std::string before_a_capture = "8/8/8/1n1p4/8/2k5/8/KR6 w - - 0 1";
    const case_t cases[] = {
        {"KRvKP.rtbw", 1, in_tables, "syzygy"},
        {"KRvKP.rtbw", 1, in_tables, "go depth 6"},
        {"KRvKP.rtbw", 3, in_tables, "go depth 6"},
        {"KRvKP.rtbw", 3, before_a_capture, "go depth 6"},
        {"KRvKP.rtbz", 1, in_tables, "syzygy"},
        {"KRvKP.rtbz", 1, in_tables, "go depth 6"},
        {"KRvKP.rtbz", 3, in_tables, "go depth 6"},
    };
    int n = 0;
    for (const case_t& c : cases) {
        const std::string name =
            std::string(c.file) + ", " + std::to_string(c.threads) + " threads, " + c.command;
        fs::path dir = copy_tables("damaged" + std::to_string(n++), {"KRvKP"});
        make_first_symbol_of_itself(dir / c.file);
        const std::string text = reply("setoption name Threads value " + std::to_string(c.threads) +
                                       "\n" + set_path(dir.string()) + "position fen " + c.fen +
                                       "\n" + c.command + "\n" + "go depth 4\n" + set_path(SYZYGY));
        EXPECT_NE(text.find("info string Syzygy tablebases: 1 WDL and 1 DTZ tables found"),
                  std::string::npos)
            << name << ":\n"
            << text;
        EXPECT_NE(text.find("info string Syzygy tablebases given up: a table file is damaged "
                            "(the library read past its end)\n"),
                  std::string::npos)
            << name << ":\n"
            << text;
        EXPECT_TRUE(legal_line(c.fen, "", {best_move(text)})) << name << ":\n" << text;
        EXPECT_NE(text.find("info string Syzygy tablebases not loaded: given up after a damaged "
                            "table file; restart the engine\n"),
                  std::string::npos)
            << name << ":\n"
            << text;
    }
}

using SyzygyDeathTest = SyzygyEndToEnd;

// Loads the tables of `dir`, probes them on a thread of its own making and
// ends the process with 0 when that probe failed and gave the tables up.
void probe_on_a_new_thread(const fs::path& dir) {
    if (!load_syzygy(dir.c_str())) _exit(2);
    position_t pos;
    set_position(&pos, "8/8/8/3p4/8/2k5/8/KR6 w - - 0 1");
    bool probed = true;
    std::thread prober([&] {
        int wdl;
        probed = probe_syzygy_wdl(&pos, &wdl);
    });
    prober.join();
    _exit(!probed && syzygy_max_men() == 0 ? 0 : 1);
}

// Not only the search's threads: any thread that probes gets a stack for
// the fault handler at its first call into the library.
TEST_F(SyzygyDeathTest, AFaultOnAnyThreadEndsOnlyItsCall) {
    if (!FAULTS_REACH_THE_PROGRAM) GTEST_SKIP() << "a sanitizer handles the library's fault";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    fs::path dir = copy_tables("damaged", {"KRvKP"});
    make_first_symbol_of_itself(dir / "KRvKP.rtbw");
    EXPECT_EXIT(probe_on_a_new_thread(dir), ::testing::ExitedWithCode(0), "");
}

TEST_F(SyzygyEndToEnd, CommandAgreesWithDebiansProber) {
    if (!fs::exists(FATHOM)) GTEST_SKIP() << FATHOM << " is not installed (Debian: fathom)";
    std::ifstream file(std::string(SKELVORINE_TEST_DATA) + "/syzygy_positions.txt");
    std::vector<std::pair<std::string, bool>> positions;  // FEN, side to move mated
    for (std::string line; std::getline(file, line);) {
        if (line.empty() || line[0] == '#') continue;
        size_t mark = line.find(" ; mated");
        positions.emplace_back(line.substr(0, mark), mark != std::string::npos);
    }
    ASSERT_GE(positions.size(), 70u);
    std::string input = set_path(SYZYGY);
    for (const auto& [fen, mated] : positions) input += "position fen " + fen + "\nsyzygy\n";
    std::vector<std::string> lines = split_lines(reply(input));
    ASSERT_EQ(lines.size(), positions.size() + 1);
    const std::regex answer("syzygy wdl (\\w+) dtz (-?\\d+)");
    for (size_t i = 0; i < positions.size(); ++i) {
        const auto& [fen, mated] = positions[i];
        std::smatch match;
        ASSERT_TRUE(std::regex_match(lines[i + 1], match, answer)) << fen << ": " << lines[i + 1];
        fathom_answer_t expected;
        ASSERT_TRUE(ask_fathom(fen, &expected)) << fen;
        int dtz = std::stoi(match[2]);
        if (mated) {
            // The prober labels a mated side to move a win; the tables say lost.
            EXPECT_EQ(match[1], "Loss") << fen;
            EXPECT_EQ(dtz, 0) << fen;
            continue;
        }
        EXPECT_EQ(match[1], expected.wdl) << fen;
        EXPECT_EQ(std::abs(dtz), std::abs(expected.dtz)) << fen;
        const bool winning = expected.wdl == "Win" || expected.wdl == "CursedWin";
        const bool losing = expected.wdl == "Loss" || expected.wdl == "BlessedLoss";
        EXPECT_TRUE(winning ? dtz > 0 : (losing ? dtz < 0 : dtz == 0)) << fen << " " << dtz;
    }
}

// The root moves are ranked by the tables: a win is kept, a draw not lost.
TEST_F(SyzygyEndToEnd, RootMovesKeepTheBestResult) {
    if (!fs::exists(FATHOM)) GTEST_SKIP() << FATHOM << " is not installed (Debian: fathom)";
    const char* fens[] = {
        "8/8/8/8/8/2k5/8/KQ5r w - - 0 1",    // KQvKR
        "8/8/8/8/8/1k6/2p5/K1R5 b - - 0 1",  // KRvKP
        "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1",   // KPvK: some moves draw
        "8/8/8/8/8/5k2/4p3/4K3 w - - 0 1",   // KvKP: the pawn must go
        "1k6/8/1K6/1P6/8/8/8/8 w - - 0 1",   // KPvK
        "8/1N6/8/8/8/k5K1/B7/8 w - - 0 1",   // KBNvK
        "8/8/8/8/8/8/k1K5/1r2R3 w - - 0 1",  // KRvKR: the rook hangs
    };
    for (const char* fen : fens) {
        fathom_answer_t expected;
        ASSERT_TRUE(ask_fathom(fen, &expected)) << fen;
        const std::string text =
            reply(set_path(SYZYGY) + "position fen " + fen + "\ngo depth 4\nprint\n");
        std::string move = best_move(text);
        ASSERT_TRUE(legal_line(fen, "", {move})) << fen << " " << move;
        bool won = expected.wdl == "Win";
        bool drawn =
            expected.wdl == "Draw" || expected.wdl == "CursedWin" || expected.wdl == "BlessedLoss";
        // Compare by the result after the move: the tables, asked through the engine.
        const std::string after =
            reply(set_path(SYZYGY) + "position fen " + fen + " moves " + move + "\nsyzygy\n");
        std::smatch match;
        ASSERT_TRUE(std::regex_search(after, match, std::regex("syzygy wdl (\\w+)"))) << after;
        if (won) {
            EXPECT_EQ(match[1], "Loss") << fen << " " << move;
        }
        if (drawn) {
            EXPECT_NE(match[1], "Win") << fen << " " << move;
        }
    }
}

// Black to move draws only with Ra7 (c7a7), which pins the queen's reply to
// the king's defence; every other rook move loses to a fork or a skewer.
constexpr const char* ONLY_RA7_DRAWS = "8/2r5/8/8/K6k/8/1Q6/8 b - - 0 1";

// Whether every line the program printed shows the drawing move first.
bool lines_start_with(const std::string& text, const std::string& move) {
    for (const std::string& line : split_lines(text)) {
        size_t at = line.find(" pv ");
        if (line.rfind("info multipv ", 0) == 0 && line.compare(at + 4, move.size(), move) != 0)
            return false;
    }
    return true;
}

// Once the tables have ranked the root, only the kept moves are answered or
// shown, whatever ends the search: a limited strength's node budget (spent
// before the first iteration at the lowest levels), its choice among the root
// moves, several lines, helpers of the parallel search, or `stop`.
TEST_F(SyzygyEndToEnd, OnlyTheRankedRootMovesAreAnswered) {
    struct case_t {
        int elo;  // 0: full strength
        int multi_pv;
        int threads;
        const char* go;
    };
    const case_t cases[] = {
        {1350, 1, 1, "go wtime 10000 btime 10000"},
        {1350, 1, 1, "go depth 3"},
        {1350, 1, 1, "go infinite\nstop"},
        {1350, 3, 1, "go wtime 10000 btime 10000"},
        {1450, 1, 1, "go wtime 10000 btime 10000"},
        {1600, 2, 1, "go wtime 10000 btime 10000"},
        {1800, 1, 1, "go depth 8"},
        {2000, 4, 1, "go wtime 10000 btime 10000"},
        {2000, 1, 1, "go infinite\nstop"},
        {0, 1, 1, "go infinite\nstop"},
        {0, 3, 1, "go depth 6"},
        {0, 3, 2, "go depth 8"},
    };
    for (const case_t& c : cases) {
        std::string input = set_path(SYZYGY);
        if (c.elo != 0)
            input += "setoption name UCI_LimitStrength value true\nsetoption name UCI_Elo value " +
                     std::to_string(c.elo) + "\n";
        input += "setoption name MultiPV value " + std::to_string(c.multi_pv) + "\n";
        input += "setoption name Threads value " + std::to_string(c.threads) + "\n";
        input += std::string("position fen ") + ONLY_RA7_DRAWS + "\n" + c.go + "\n";
        const std::string text = reply(input);
        const std::string name = "Elo " + std::to_string(c.elo) + ", MultiPV " +
                                 std::to_string(c.multi_pv) + ", Threads " +
                                 std::to_string(c.threads) + ", " + c.go;
        EXPECT_EQ(best_move(text), "c7a7") << name << ":\n" << text;
        EXPECT_TRUE(lines_start_with(text, "c7a7")) << name << ":\n" << text;
    }
}

// The ranking and the answer armed before the first iteration, in-process.
class SyzygyRootRanking : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(SYZYGY + "/KQvK.rtbw"))
            GTEST_SKIP() << "no Syzygy tables in " << SYZYGY << " (set SKELVORINE_SYZYGY_DIR)";
        saved_options = options;
        options.verbosity = VERBOSITY_LOW;
        options.use_book = false;
        options.multi_pv = 1;
        CapturedOutput out;
        ASSERT_TRUE(load_syzygy(SYZYGY.c_str()));
        init_search_data(&root_data);
    }
    void TearDown() override {
        if (IsSkipped()) return;
        unload_syzygy();
        options = saved_options;
        init_search_data(&root_data);
        set_position(&root_data.root_pos, START_FEN);
    }

    // The root moves of the position, listed and scored as a search starts.
    int list_root_moves(const char* fen) {
        init_search_data(&root_data);
        set_position(&root_data.root_pos, fen);
        move_t moves[MAX_MOVES];
        int n = generate_legal_moves(&root_data.root_pos, moves);
        for (int i = 0; i < n; ++i) init_root_move(&root_data, &root_data.root_moves[i], moves[i]);
        root_data.root_moves[n].move = NO_MOVE;
        return n;
    }

    options_t saved_options;
};

// The kept moves lead in their order, and nothing of the dropped ones stays
// behind the end of the list, for a later reader to take for a root move.
TEST_F(SyzygyRootRanking, DroppedMovesLeaveNoSlotBehind) {
    struct case_t {
        const char* fen;
        std::vector<std::string> kept;  // empty: some, not all
    };
    const case_t cases[] = {
        {ONLY_RA7_DRAWS, {"c7a7"}},
        {"8/8/8/8/8/2k5/8/KQ5r w - - 0 1", {"b1h1"}},  // only Qxh1 wins
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", {}},       // several moves draw
    };
    for (const case_t& c : cases) {
        const int n = list_root_moves(c.fen);
        std::vector<move_t> before;
        for (int i = 0; i < n; ++i) before.push_back(root_data.root_moves[i].move);
        EXPECT_EQ(rank_syzygy_root_moves(&root_data), n) << c.fen;
        std::vector<std::string> kept;
        size_t from = 0;
        int count = 0;
        for (; root_data.root_moves[count].move != NO_MOVE; ++count) {
            const root_move_t& rm = root_data.root_moves[count];
            kept.push_back(coord(rm.move));
            while (from < before.size() && before[from] != rm.move) ++from;
            EXPECT_LT(from, before.size()) << c.fen << ": " << coord(rm.move) << " out of order";
            EXPECT_EQ(rm.pv[0], rm.move) << c.fen;
        }
        if (!c.kept.empty()) {
            EXPECT_EQ(kept, c.kept) << c.fen;
        } else {
            EXPECT_GT(count, 1) << c.fen;
            EXPECT_LT(count, n) << c.fen;
        }
        for (int i = count; i < n; ++i) {
            const root_move_t& rm = root_data.root_moves[i];
            EXPECT_EQ(rm.move, NO_MOVE) << c.fen << ": slot " << i;
            EXPECT_EQ(rm.pv[0], NO_MOVE) << c.fen << ": slot " << i;
            EXPECT_EQ(rm.qsearch_score, 0) << c.fen << ": slot " << i;
        }
    }
}

// A search that ends before its first iteration answers the move armed from
// the root moves' quiescence scores: a kept one, with the root scored in full
// and with its scoring cut short at any point.
TEST_F(SyzygyRootRanking, AnswerBeforeTheFirstIterationIsAKeptMove) {
    options.limit_strength = true;
    options.elo = 1350;
    const int n = list_root_moves(ONLY_RA7_DRAWS);
    ASSERT_GT(n, 10);
    for (uint64_t budget : {1, 20, 50, 100, 150, 200, 300, 400, 500, 600}) {
        CapturedOutput out;
        init_search_data(&root_data);
        set_position(&root_data.root_pos, ONLY_RA7_DRAWS);
        root_data.depth_limit = 20.0f;
        root_data.strength_nodes = budget;
        deepening_search(&root_data, false);
        EXPECT_EQ(coord(root_data.pv[0]), "c7a7") << "budget " << budget << ":\n" << out.text();
        EXPECT_NE(out.text().find("bestmove c7a7"), std::string::npos) << out.text();
    }
}

// A capture into a smaller ending that the tables settle: the search below it
// ends on the table's result, so its line holds the answer alone. The answer
// still names a reply to ponder on, legal after it.
TEST_F(SyzygyEndToEnd, TableAnswersNameAPonderMove) {
    const struct {
        const char* fen;
        const char* answer;
    } cases[] = {
        {"8/8/8/8/8/2k5/8/KQ5r w - - 0 1", "b1h1"},    // KQvKR: Qxh1 leaves KQvK
        {"8/8/8/8/8/8/k1K5/1r2R3 w - - 0 1", "e1b1"},  // KRvKR: Rxb1 leaves KRvK
    };
    const std::regex bestmove("\nbestmove (\\S+) ponder (\\S+)\n");
    for (const auto& c : cases) {
        for (const char* go : {"go depth 1", "go depth 4"}) {
            SCOPED_TRACE(std::string(c.fen) + " " + go);
            const std::string text =
                reply(set_path(SYZYGY) + "position fen " + c.fen + "\n" + go + "\n");
            std::smatch match;
            ASSERT_TRUE(std::regex_search(text, match, bestmove)) << text;
            EXPECT_EQ(match[1], c.answer) << text;
            EXPECT_TRUE(legal_line(c.fen, "", {match[1], match[2]})) << text;
        }
    }
}

// Syzygy's WDL decides in the search; where Gaviota is on too, its distance
// to mate replaces a win they agree on, so the line shows a mate.
TEST_F(SyzygyEndToEnd, GaviotaRefinesSyzygyWinsWithTheDistanceToMate) {
    if (!fs::exists(GTB4 + "/kqk.gtb.cp4")) GTEST_SKIP() << GTB4 << " is not installed";
    const std::string fen = "8/8/8/8/8/2k5/8/KQ5r w - - 0 1";
    const std::string search = "position fen " + fen + "\ngo depth 3\n";
    const std::string syzygy_only = reply(set_path(SYZYGY) + search);
    EXPECT_NE(syzygy_only.find(" score cp 318"), std::string::npos) << syzygy_only;
    EXPECT_EQ(syzygy_only.find(" score mate"), std::string::npos) << syzygy_only;
    // The hard probe of "gtb" puts the position after Qxh1 into Gaviota's cache.
    const std::string both =
        reply(set_path(SYZYGY) + "setoption name Gaviota tablebase path value " + GTB4 +
              "\nsetoption name Use Gaviota tablebases value true\n" + "position fen " + fen +
              " moves b1h1\ngtb\n" + search);
    EXPECT_NE(both.find(" score mate "), std::string::npos) << both;
    EXPECT_EQ(best_move(both), "b1h1");
}

// Twenty plies left on the fifty-move counter: Syzygy calls the rook ending a
// cursed win, and Gaviota's mate in 15 is too long to be the search's score.
TEST_F(SyzygyEndToEnd, GaviotaMatesBeyondTheFiftyMoveRuleAreNotReported) {
    if (!fs::exists(GTB4 + "/krk.gtb.cp4")) GTEST_SKIP() << GTB4 << " is not installed";
    const std::string fen = "8/8/8/3k4/8/8/8/KR6 w - - 80 1";
    const std::string out =
        reply(set_path(SYZYGY) + "setoption name Gaviota tablebase path value " + GTB4 +
              "\nsetoption name Use Gaviota tablebases value true\nposition fen " + fen +
              "\nsyzygy\ngtb\ngo depth 12\n");
    EXPECT_NE(out.find("syzygy wdl CursedWin dtz 29\n"), std::string::npos) << out;
    EXPECT_NE(out.find(" depth 12 "), std::string::npos) << out;
    EXPECT_EQ(out.find(" score mate"), std::string::npos) << out;
    EXPECT_TRUE(legal_line(fen, "", {best_move(out)})) << out;
}

TEST_F(SyzygyEndToEnd, WithoutTablesTheCommandSaysSo) {
    EXPECT_EQ(reply("syzygy\n"), "Syzygy tablebases not loaded\n");
    EXPECT_EQ(reply(set_path(SYZYGY) + "position startpos\nsyzygy\n"),
              "info string Syzygy tablebases: 35 WDL and 35 DTZ tables found, up to 4 men\n"
              "Position not in the Syzygy tablebases\n");
}

}  // namespace
