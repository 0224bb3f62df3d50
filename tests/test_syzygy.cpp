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
#include <vector>

#include "e2e_helpers.h"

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

// Cut short at a size the format allows, a table passes the checks; the
// library's read past its end gives the tables up, and the engine plays on.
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
    // Whether the read past the cut file faults depends on what is mapped
    // after it: in the 64-bit program nothing is; under AddressSanitizer and
    // in the 32-bit program other mappings follow, and nothing faults there.
    if (!ADDRESS_SANITIZED && sizeof(void*) == 8) {
        EXPECT_TRUE(given_up) << text.substr(0, 2000);
    }
    if (given_up) {
        // Given up for the run: a new path is refused with a reason.
        EXPECT_NE(reply(input + set_path(SYZYGY)).find("given up after a damaged table file"),
                  std::string::npos);
    }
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

TEST_F(SyzygyEndToEnd, WithoutTablesTheCommandSaysSo) {
    EXPECT_EQ(reply("syzygy\n"), "Syzygy tablebases not loaded\n");
    EXPECT_EQ(reply(set_path(SYZYGY) + "position startpos\nsyzygy\n"),
              "info string Syzygy tablebases: 35 WDL and 35 DTZ tables found, up to 4 men\n"
              "Position not in the Syzygy tablebases\n");
}

}  // namespace
