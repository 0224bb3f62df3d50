// The win-draw-loss model of the search reports: sure results for mates, per
// mille figures that sum to 1000 and follow the score.
#include <gtest/gtest.h>

#include "score.h"
#include "search_report.h"

namespace {

TEST(SearchReport, WdlOfMatesIsSure) {
    for (int ply : {0, 40, 300}) {
        const wdl_t mating = score_to_wdl(mate_in(5), ply);
        EXPECT_EQ(mating.win, 1000);
        EXPECT_EQ(mating.draw + mating.loss, 0);
        const wdl_t mated = score_to_wdl(mated_in(2), ply);
        EXPECT_EQ(mated.loss, 1000);
        EXPECT_EQ(mated.win + mated.draw, 0);
    }
}

TEST(SearchReport, WdlSumsToAThousandAndFollowsTheScore) {
    for (int ply : {-3, 0, 20, 80, 160, 500}) {
        wdl_t last{-1, 0, 1001};
        for (int score = -3000; score <= 3000; score += 25) {
            const wdl_t wdl = score_to_wdl(score, ply);
            EXPECT_EQ(wdl.win + wdl.draw + wdl.loss, 1000) << score << " at ply " << ply;
            EXPECT_GE(wdl.win, 0);
            EXPECT_GE(wdl.draw, 0);
            EXPECT_GE(wdl.loss, 0);
            EXPECT_GE(wdl.win, last.win) << score << " at ply " << ply;
            EXPECT_LE(wdl.loss, last.loss) << score << " at ply " << ply;
            last = wdl;
        }
        EXPECT_EQ(score_to_wdl(3000, ply).win, 1000);
        EXPECT_EQ(score_to_wdl(-3000, ply).loss, 1000);
    }
    // Later in the game an even score is more often a draw.
    EXPECT_GT(score_to_wdl(150, 120).draw, score_to_wdl(150, 10).draw);
}

}  // namespace
