// The win-draw-loss model of the search reports: sure results for mates, per
// mille figures that sum to 1000, follow the score and are the same for
// either side, a draw share that never vanishes while both sides can still
// win, and none of it for a bare king.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "position.h"
#include "score.h"
#include "search_report.h"

namespace {

constexpr bare_kings_t NONE_BARE{false, false};

TEST(SearchReport, WdlOfMatesIsSure) {
    for (int ply : {0, 40, 300}) {
        const wdl_t mating = score_to_wdl(mate_in(5), ply, NONE_BARE);
        EXPECT_EQ(mating.win, 1000);
        EXPECT_EQ(mating.draw + mating.loss, 0);
        const wdl_t mated = score_to_wdl(mated_in(2), ply, NONE_BARE);
        EXPECT_EQ(mated.loss, 1000);
        EXPECT_EQ(mated.win + mated.draw, 0);
    }
}

TEST(SearchReport, WdlSumsToAThousandFollowsTheScoreAndIsSymmetric) {
    for (int ply : {-3, 0, 20, 80, 160, 500}) {
        wdl_t last{-1, 0, 1001};
        for (int score = -3000; score <= 3000; score += 25) {
            SCOPED_TRACE(std::to_string(score) + " at ply " + std::to_string(ply));
            const wdl_t wdl = score_to_wdl(score, ply, NONE_BARE);
            EXPECT_EQ(wdl.win + wdl.draw + wdl.loss, 1000);
            EXPECT_GE(wdl.win, 0);
            EXPECT_GE(wdl.draw, 1);  // both sides have men beside their kings
            EXPECT_GE(wdl.loss, 0);
            EXPECT_GE(wdl.win, last.win);
            EXPECT_LE(wdl.loss, last.loss);
            last = wdl;
            // The side to move's win is the other side's loss.
            const wdl_t mirrored = score_to_wdl(-score, ply, NONE_BARE);
            EXPECT_EQ(wdl.win, mirrored.loss);
            EXPECT_EQ(wdl.draw, mirrored.draw);
        }
        const wdl_t even = score_to_wdl(0, ply, NONE_BARE);
        EXPECT_EQ(even.win, even.loss) << "at ply " << ply;
        EXPECT_EQ(score_to_wdl(3000, ply, NONE_BARE).win, 999);
        EXPECT_EQ(score_to_wdl(-3000, ply, NONE_BARE).loss, 999);
    }
    // Later in the game an even score is more often a draw.
    EXPECT_GT(score_to_wdl(50, 120, NONE_BARE).draw, score_to_wdl(50, 10, NONE_BARE).draw);
}

// The engine's figures are the model of the committed fit: its summary's
// cubics, evaluated as the fitting script does, at every score and ply.
TEST(SearchReport, WdlIsTheModelOfTheCommittedFit) {
    std::ifstream summary(std::string(SKELVORINE_TEST_DATA) + "/wdl_fit.txt");
    ASSERT_TRUE(summary.good());
    double a[4] = {}, b[4] = {};
    bool read_a = false, read_b = false;
    for (std::string line; std::getline(summary, line);) {
        std::istringstream in(line);
        std::string name;
        in >> name;
        double* c = name == "a" ? a : (name == "b" ? b : nullptr);
        if (c == nullptr) continue;
        in >> c[0] >> c[1] >> c[2] >> c[3];
        ASSERT_FALSE(in.fail()) << line;
        (c == a ? read_a : read_b) = true;
    }
    ASSERT_TRUE(read_a && read_b);
    const auto cubic = [](const double* c, double x) {
        return ((c[3] * x + c[2]) * x + c[1]) * x + c[0];
    };
    for (int ply : {0, 12, 13, 40, 99, 160, 240, 400}) {
        const double x = std::min(std::max(ply, 12), 240) / 100.0;
        const double band = std::max(cubic(a, x), 0.0), softness = std::max(cubic(b, x), 1.0);
        for (int score = -800; score <= 800; score += 10) {
            const double win = 1.0 / (1.0 + std::exp((band - score) / softness));
            const double loss = 1.0 / (1.0 + std::exp((band + score) / softness));
            const wdl_t wdl = score_to_wdl(score, ply, NONE_BARE);
            EXPECT_NEAR(wdl.win, 1000 * win, 1.0) << score << " at ply " << ply;
            EXPECT_NEAR(wdl.loss, 1000 * loss, 1.0) << score << " at ply " << ply;
        }
    }
}

// A bare king cannot win: its share goes to the draw, and against it the
// stronger side may be sure of winning.
TEST(SearchReport, ABareKingNeverWins) {
    for (int ply : {0, 80, 200}) {
        for (int score = -1500; score <= 1500; score += 100) {
            SCOPED_TRACE(std::to_string(score) + " at ply " + std::to_string(ply));
            const wdl_t full = score_to_wdl(score, ply, NONE_BARE);
            const wdl_t mover_bare = score_to_wdl(score, ply, {true, false});
            EXPECT_EQ(mover_bare.win, 0);
            EXPECT_NEAR(mover_bare.loss, full.loss, 1);  // the floor of the draw share aside
            EXPECT_EQ(mover_bare.win + mover_bare.draw + mover_bare.loss, 1000);
            const wdl_t other_bare = score_to_wdl(score, ply, {false, true});
            EXPECT_EQ(other_bare.loss, 0);
            EXPECT_EQ(other_bare.win + other_bare.draw + other_bare.loss, 1000);
            const wdl_t both_bare = score_to_wdl(score, ply, {true, true});
            EXPECT_EQ(both_bare.draw, 1000);
        }
    }
    EXPECT_EQ(score_to_wdl(3000, 100, {false, true}).win, 1000);
}

TEST(SearchReport, BareKingsAreSeenFromTheSideToMove) {
    struct bare_case_t {
        const char* fen;
        bool mover;
        bool other;
    };
    const bare_case_t cases[] = {
        {"8/8/8/8/8/8/k7/K6Q w - - 0 1", false, true},
        {"8/8/8/8/8/8/k7/K6Q b - - 0 1", true, false},
        {"8/8/8/8/8/8/kp6/K7 w - - 0 1", true, false},  // a pawn is a man
        {"8/8/8/8/8/8/k7/K7 w - - 0 1", true, true},
        {START_FEN, false, false},
    };
    for (const bare_case_t& c : cases) {
        position_t pos;
        bool ok = false;
        set_position(&pos, c.fen, &ok);
        ASSERT_TRUE(ok) << c.fen;
        const bare_kings_t bare = bare_kings(&pos);
        EXPECT_EQ(bare.mover, c.mover) << c.fen;
        EXPECT_EQ(bare.other, c.other) << c.fen;
    }
}

}  // namespace
