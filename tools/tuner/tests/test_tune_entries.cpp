// The packed entries: what they keep of a trace, what they refuse, their
// shuffled order, and the held-out split by game.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "tune_entries.h"
#include "tune_files.h"

namespace {

// A trace at the edges of what an entry holds: counts at both ends of the signed 16-bit range,
// indices out of order, a term with a midgame count of 0, and different values for the two sides.
// The largest index, 700, sets the weight count expected below.
tune_trace_t sample_trace() {
    return {
        {{3, 2, -1}, {700, -32768, 32767}, {0, 0, 5}}, -120, 45, 17, {1024, 333}, true, false, -87};
}

// A failed ASSERT returns from this helper only, and the calling test goes on. It is needed before
// the loop, which indexes both lists with t.
void expect_same_trace(const tune_trace_t& a, const tune_trace_t& b) {
    ASSERT_EQ(a.terms.size(), b.terms.size());
    for (std::size_t t = 0; t < a.terms.size(); t++) {
        EXPECT_EQ(a.terms[t].index, b.terms[t].index);
        EXPECT_EQ(a.terms[t].midgame, b.terms[t].midgame);
        EXPECT_EQ(a.terms[t].endgame, b.terms[t].endgame);
    }
    EXPECT_EQ(a.midgame_offset, b.midgame_offset);
    EXPECT_EQ(a.endgame_offset, b.endgame_offset);
    EXPECT_EQ(a.phase, b.phase);
    EXPECT_EQ(a.scale[0], b.scale[0]);
    EXPECT_EQ(a.scale[1], b.scale[1]);
    EXPECT_EQ(a.cannot_win_own, b.cannot_win_own);
    EXPECT_EQ(a.cannot_win_other, b.cannot_win_other);
    EXPECT_EQ(a.eval, b.eval);
}

TEST(TuneEntries, KeepEverythingOfATrace) {
    tune_entries_t set;
    const tune_trace_t first = sample_trace();
    tune_trace_t second{{{1, 1, 1}}, 0, 0, 0, {0, 1024}, false, true, 12};
    ASSERT_EQ(add_tune_entry(&set, &first, true, 0.5), "");
    ASSERT_EQ(add_tune_entry(&set, &second, false, 1.0), "");
    EXPECT_EQ(set.entries.size(), 2u);
    // The entries share one list of terms, three from the first trace and one from the second. The
    // weight count is the largest index plus one, 700 + 1, and the second trace with its index 1
    // does not lower it.
    EXPECT_EQ(set.terms.size(), 4u);
    EXPECT_EQ(set.weight_count, 701);
    expect_same_trace(tune_entry_trace(&set, 0), first);
    expect_same_trace(tune_entry_trace(&set, 1), second);
    // The first entry was added with Black to move, which gives -1; White to move gives 1.
    EXPECT_EQ(tune_white_sign(&set.entries[0]), -1);
    EXPECT_EQ(tune_white_sign(&set.entries[1]), 1);
    // Both 0.5 and 1.0 are exact in a float, so comparing for equality is sound.
    EXPECT_EQ(set.entries[0].result, 0.5f);
    EXPECT_EQ(set.entries[1].result, 1.0f);
}

TEST(TuneEntries, RefuseWhatTheyCannotHold) {
    struct refusal_t {
        const char* what;
        // Changes one thing in a valid trace or its result, so a refusal can only come from that
        // change. The lambdas capture nothing, which lets them convert to this plain function
        // pointer.
        void (*spoil)(tune_trace_t*, double*);
        const char* message;
    };
    // Several rows lie one step past a limit: the sample's counts of 32767 and -32768 are
    // accepted, 32768 and -32769 are not. The row with an index twice gives the last term the
    // index 3 that the first already has.
    const refusal_t refusals[] = {
        {"phase 25", [](tune_trace_t* t, double*) { t->phase = 25; }, "phase"},
        {"phase -1", [](tune_trace_t* t, double*) { t->phase = -1; }, "phase"},
        {"scale below 0", [](tune_trace_t* t, double*) { t->scale[1] = -1; }, "scale"},
        {"scale above 16 bits", [](tune_trace_t* t, double*) { t->scale[0] = 40000; }, "scale"},
        {"index 65536", [](tune_trace_t* t, double*) { t->terms[0].index = 65536; }, "index"},
        {"index -1", [](tune_trace_t* t, double*) { t->terms[0].index = -1; }, "index"},
        {"count 32768", [](tune_trace_t* t, double*) { t->terms[1].midgame = 32768; }, "count"},
        {"count -32769", [](tune_trace_t* t, double*) { t->terms[2].endgame = -32769; }, "count"},
        {"an index twice", [](tune_trace_t* t, double*) { t->terms[2].index = 3; }, "twice"},
        {"result 1.5", [](tune_trace_t*, double* r) { *r = 1.5; }, "result"},
        {"result not a number", [](tune_trace_t*, double* r) { *r = std::nan(""); }, "result"},
    };
    for (const refusal_t& r : refusals) {
        tune_trace_t trace = sample_trace();
        double result = 1.0;
        r.spoil(&trace, &result);
        tune_entries_t set;
        const std::string message = add_tune_entry(&set, &trace, false, result);
        EXPECT_NE(message.find(r.message), std::string::npos) << r.what << ": " << message;
        // A refused trace must leave nothing behind, even when the fault is in its last term, as
        // with the count of -32769, and the terms before it were good.
        EXPECT_TRUE(set.entries.empty() && set.terms.empty()) << r.what;
    }
}

TEST(TuneEntries, ShuffleKeepsEachEntryWithItsTerms) {
    tune_entries_t set;
    for (int i = 0; i < 50; i++) {
        // Everything in the trace follows from i, so a shuffled entry can be checked against its
        // own evaluation. For i = 30 the index is 30, the midgame count 31 and the phase 5; an
        // entry pointing at another's terms would not match.
        tune_trace_t trace{{{i, i + 1, -i}}, 0, 0, i % 25, {1024, 1024}, false, false, i};
        ASSERT_EQ(add_tune_entry(&set, &trace, false, 0.0), "");
    }
    // Copied before either shuffle, so both start from the same order and the same seed has to
    // lead both to the same result.
    tune_entries_t again = set;
    shuffle_tune_entries(&set, 5);
    shuffle_tune_entries(&again, 5);
    int moved = 0;
    std::set<int> seen;
    for (std::size_t i = 0; i < set.entries.size(); i++) {
        const tune_trace_t trace = tune_entry_trace(&set, i);
        EXPECT_EQ(trace.terms[0].index, trace.eval);
        EXPECT_EQ(trace.terms[0].midgame, trace.eval + 1);
        EXPECT_EQ(trace.phase, trace.eval % 25);
        EXPECT_EQ(again.entries[i].eval, set.entries[i].eval);
        moved += trace.eval != static_cast<int>(i);
        seen.insert(trace.eval);
    }
    // Fifty different evaluations mean that no entry was lost or overwritten by another. A random
    // order leaves about one entry in its place on average, so asking for more than 25 moved ones
    // leaves wide room.
    EXPECT_EQ(seen.size(), 50u);
    EXPECT_GT(moved, 25);
}

// Writes `games` games of `positions` positions each, the game's number as
// each position's evaluation, so that a read-back entry tells its game.
std::string write_games(int games, int positions) {
    const std::string path =
        ::testing::TempDir() + "tuner_split_" + std::to_string(getpid()) + ".txt";
    std::ofstream out(path);
    // This comment line and the blank line after every seventh game are there for the reader to
    // pass over; taken for positions or errors, they would upset the counts in the split test.
    out << "# games for the split\n";
    for (int g = 0; g < games; g++) {
        for (int p = 0; p < positions; p++) {
            tune_trace_t trace{{{p, 1, 1}}, 0, 0, 24, {1024, 1024}, false, false, g};
            // The side to move alternates within a game, while the game's name stays the same for
            // all its positions; the split goes by that name.
            out << format_trace_line(numbered_name("game-", g), &trace, p % 2 == 1, 0.5) << "\n";
        }
        if (g % 7 == 0) out << "\n";
    }
    // The stream is closed as the function returns, so the caller finds the file complete.
    return path;
}

// The games (by evaluation) of a set and how many positions each has.
std::map<int, int> games_of(const tune_entries_t* set) {
    // A game not yet in the map starts at 0, so a game without positions in this set has no entry
    // at all.
    std::map<int, int> games;
    for (const tune_entry_t& e : set->entries) games[e.eval]++;
    return games;
}

TEST(TuneEntries, HeldOutTenthKeepsGamesTogetherAndIsReproducible) {
    const int games = 2000, positions = 6;
    const std::string path = write_games(games, positions);
    std::map<uint64_t, std::map<int, int>> held_by_seed;
    for (uint64_t seed : {0ull, 1ull, 123456789ull}) {
        tune_entries_t training, held_out;
        std::string error;
        ASSERT_TRUE(read_trace_file(path, seed, &training, &held_out, &error)) << error;
        const std::map<int, int> trained = games_of(&training), held = games_of(&held_out);
        // Together with the check below that no trained game is also held out, this puts each of
        // the 2000 games on exactly one side. The count of 6 then shows that none was divided.
        EXPECT_EQ(trained.size() + held.size(), static_cast<std::size_t>(games));
        for (const auto& [game, count] : trained) {
            EXPECT_EQ(count, positions) << "game " << game;
            EXPECT_EQ(held.count(game), 0u) << "game " << game << " on both sides";
            // The reader's split has to agree with is_held_out_game, asked with the same name and
            // seed.
            EXPECT_FALSE(is_held_out_game(numbered_name("game-", game), seed));
        }
        for (const auto& [game, count] : held) {
            EXPECT_EQ(count, positions) << "game " << game;
            EXPECT_TRUE(is_held_out_game(numbered_name("game-", game), seed));
        }
        // A tenth, give or take (the standard deviation is some 13 games).
        EXPECT_GT(held.size(), 150u) << "seed " << seed;
        // The expected number is 2000 / 10 = 200, so the bounds lie 50 games away on either side,
        // nearly four standard deviations.
        EXPECT_LT(held.size(), 250u) << "seed " << seed;

        tune_entries_t training_again, held_out_again;
        ASSERT_TRUE(read_trace_file(path, seed, &training_again, &held_out_again, &error));
        // Reading the same file with the same seed must hold out the same games, while the
        // comparisons after the loop show that another seed picks others.
        EXPECT_EQ(games_of(&held_out_again), held);
        held_by_seed[seed] = held;
    }
    EXPECT_NE(held_by_seed[0], held_by_seed[1]);
    EXPECT_NE(held_by_seed[1], held_by_seed[123456789]);
    std::remove(path.c_str());
}

}  // namespace
