// Scorpio bitbases through a stand-in library built with the tests: the
// arguments of a probe, the scores of its answers, and loading, reloading and
// failing to load the library.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "captured_output.h"
#include "egbb.h"
#include "output.h"
#include "position.h"
#include "uci_options.h"

namespace {

namespace fs = std::filesystem;

const std::string STUB_DIR = SKELVORINE_EGBB_STUB_DIR;
const std::string STUB_FILE = STUB_DIR + (sizeof(void*) == 8 ? "/egbbso64.so" : "/egbbso.so");

class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "skelvorine_egbb_XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~TempDir() { fs::remove_all(path_); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

std::string failure(const std::string& path) {
    return "info string Failed to load egbb from " + path + ".\n";
}

using load_record_t = const char* (*)(int* cache_size, int* load_options, int* loads);
using last_probe_t = int (*)(int* args);

// The tests hold the stand-in open themselves, to read its records; the
// engine's own handle to it comes and goes with open_egbb and close_egbb.
class Egbb : public ::testing::Test {
protected:
    void SetUp() override {
        stub = dlopen(STUB_FILE.c_str(), RTLD_NOW);
        ASSERT_NE(stub, nullptr) << dlerror();
        load_record = reinterpret_cast<load_record_t>(dlsym(stub, "egbb_stub_load_record"));
        last_probe = reinterpret_cast<last_probe_t>(dlsym(stub, "egbb_stub_last_probe"));
        ASSERT_NE(load_record, nullptr);
        ASSERT_NE(last_probe, nullptr);
        saved_use = options.use_scorpio_bb;
    }
    void TearDown() override {
        set_use_scorpio_bb("false");
        set_scorpio_path(".");
        options.use_scorpio_bb = saved_use;
        if (stub != nullptr) dlclose(stub);
    }
    int loads() {
        int cache, option, count;
        load_record(&cache, &option, &count);
        return count;
    }
    void* stub = nullptr;
    load_record_t load_record = nullptr;
    last_probe_t last_probe = nullptr;
    bool saved_use = false;
};

TEST_F(Egbb, OpeningCallsTheLoadEntryPointWithTheDirectoryAndCache) {
    struct open_case_t {
        std::string path;
        int cache_size;
        int expected_cache;
    };
    const open_case_t cases[] = {
        {STUB_DIR + "/", 0, 4194304},
        {STUB_DIR, 0, 4194304},  // the slash is added, not the file name glued on
        {STUB_DIR + "/", 1000000, 1000000},
    };
    for (const open_case_t& c : cases) {
        SCOPED_TRACE(c.path);
        int before = loads();
        CapturedOutput out;
        ASSERT_TRUE(open_egbb(c.path.c_str(), c.cache_size));
        EXPECT_EQ(out.text(), "");
        EXPECT_TRUE(egbb_loaded());
        int cache, option, count;
        std::string path = load_record(&cache, &option, &count);
        EXPECT_EQ(count, before + 1);
        EXPECT_EQ(path, STUB_DIR + "/");
        EXPECT_EQ(cache, c.expected_cache);
        EXPECT_EQ(option, 2);
    }
    close_egbb();
    EXPECT_FALSE(egbb_loaded());
}

TEST_F(Egbb, ProbesPassKingsThenPairsAndScoreTheAnswers) {
    ASSERT_TRUE(open_egbb((STUB_DIR + "/").c_str(), 0));
    struct probe_case_t {
        const char* fen;
        int ply;
        int args[9];  // as the library must receive them
        bool found;
        int score;
    };
    const probe_case_t cases[] = {
        // One pair for the queen, White (2) or Black (8); the rest (0, 0).
        {"4k3/8/8/8/8/8/8/3QK3 w - - 0 1", 6, {0, 4, 60, 2, 3, 0, 0, 0, 0}, true, 5031},
        {"4k3/8/8/8/8/8/8/3QK3 b - - 0 1", 6, {1, 4, 60, 2, 3, 0, 0, 0, 0}, true, -5031},
        {"3qk3/8/8/8/8/8/8/4K3 w - - 0 1", 0, {0, 4, 60, 8, 59, 0, 0, 0, 0}, true, -5037},
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", 0, {0, 4, 60, 3, 0, 0, 0, 0, 0}, true, 5050},
        // White's pieces before Black's.
        {"4k3/8/8/8/8/8/8/R3K1n1 b - - 0 1", 3, {1, 4, 60, 3, 0, 11, 6, 0, 0}, true, 5009},
        // Five men: the piece, then White's pawn, then Black's; a draw is a hit.
        {"4k3/1p6/8/8/8/8/1P6/R3K3 w - - 0 1", 9, {0, 4, 60, 3, 0, 6, 9, 12, 49}, true, 0},
        // A position the library cannot answer (99999).
        {"4k3/8/8/8/8/8/8/2Q1K3 w - - 0 1", 0, {0, 4, 60, 2, 2, 0, 0, 0, 0}, false, 0},
    };
    for (const probe_case_t& c : cases) {
        SCOPED_TRACE(c.fen);
        position_t pos;
        set_position(&pos, c.fen);
        int score = 777;
        int args[9];
        int probes_before = last_probe(args);
        EXPECT_EQ(probe_egbb(&pos, &score, c.ply), c.found);
        EXPECT_EQ(last_probe(args), probes_before + 1);
        for (int i = 0; i < 9; ++i) EXPECT_EQ(args[i], c.args[i]) << "argument " << i;
        if (c.found) {
            EXPECT_EQ(score, c.score);
        }
    }
}

TEST_F(Egbb, CastlingRightsAndEnPassantAreNotAskedOf) {
    // The bitbases know neither; the same men without them are answered.
    ASSERT_TRUE(open_egbb((STUB_DIR + "/").c_str(), 0));
    const char* const fens[] = {
        "4k3/8/8/8/8/8/8/R3K3 w Q - 0 1",
        "4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 1",
    };
    for (const char* fen : fens) {
        SCOPED_TRACE(fen);
        position_t pos;
        set_position(&pos, fen);
        int args[9];
        int probes_before = last_probe(args);
        int score;
        EXPECT_FALSE(probe_egbb(&pos, &score, 0));
        EXPECT_EQ(last_probe(args), probes_before);
    }
    position_t pos;
    set_position(&pos, "4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
    int score;
    EXPECT_TRUE(probe_egbb(&pos, &score, 0));
}

TEST_F(Egbb, ALibraryThatCannotBeLoadedLeavesTheBitbasesOff) {
    TempDir without;
    TempDir garbage;
    for (const char* name : {"/egbbso64.so", "/egbbso.so"})
        std::ofstream(garbage.path() + name) << "not a library";
    // A real library without the two entry points.
    TempDir other;
    Dl_info zlib_info;
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&zlibVersion), &zlib_info), 0);
    fs::create_symlink(zlib_info.dli_fname, other.path() + "/egbbso64.so");
    fs::create_symlink(zlib_info.dli_fname, other.path() + "/egbbso.so");

    const std::string long_path(5000, 'x');
    const std::string paths[] = {
        without.path() + "/",
        garbage.path() + "/",
        other.path() + "/",
        STUB_FILE,  // naming the file itself is not a directory holding it
        long_path,
    };
    position_t pos;
    set_position(&pos, "4k3/8/8/8/8/8/8/3QK3 w - - 0 1");
    for (const std::string& path : paths) {
        SCOPED_TRACE(path.substr(0, 100));
        ASSERT_TRUE(open_egbb((STUB_DIR + "/").c_str(), 0));
        CapturedOutput out;
        EXPECT_FALSE(open_egbb(path.c_str(), 0));
        EXPECT_EQ(out.text(), failure(path));
        EXPECT_FALSE(egbb_loaded());
        int score;
        EXPECT_FALSE(probe_egbb(&pos, &score, 0));
    }
}

TEST_F(Egbb, OptionHooksOpenReopenAndClose) {
    position_t pos;
    set_position(&pos, "4k3/8/8/8/8/8/8/3QK3 w - - 0 1");
    int score;
    TempDir without;

    set_scorpio_path(STUB_DIR.c_str());
    EXPECT_FALSE(egbb_loaded());  // stored only while the switch is off
    int before = loads();
    set_use_scorpio_bb("True");
    EXPECT_TRUE(options.use_scorpio_bb);
    EXPECT_TRUE(egbb_loaded());
    EXPECT_EQ(loads(), before + 1);
    EXPECT_TRUE(probe_egbb(&pos, &score, 0));
    {
        int cache, option, count;
        EXPECT_EQ(std::string(load_record(&cache, &option, &count)), STUB_DIR + "/");
        EXPECT_EQ(cache, 4194304);
    }

    // A new path while on opens again from there; failing, the switch stays
    // on but nothing answers.
    {
        CapturedOutput out;
        set_scorpio_path(without.path().c_str());
        EXPECT_EQ(out.text(), failure(without.path() + "/"));
    }
    EXPECT_TRUE(options.use_scorpio_bb);
    EXPECT_FALSE(egbb_loaded());
    EXPECT_FALSE(probe_egbb(&pos, &score, 0));
    set_scorpio_path((STUB_DIR + "/").c_str());
    EXPECT_TRUE(egbb_loaded());

    set_use_scorpio_bb("true please");
    EXPECT_FALSE(options.use_scorpio_bb);
    EXPECT_FALSE(egbb_loaded());
    EXPECT_FALSE(probe_egbb(&pos, &score, 0));
    set_use_scorpio_bb("false");
    EXPECT_FALSE(egbb_loaded());
}

}  // namespace
