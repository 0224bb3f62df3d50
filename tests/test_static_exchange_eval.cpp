// Static exchange evaluation: a table of position, move and value covering
// defended and undefended captures, x-rays and the king rule, and the cheap
// sign wrapper, loss test and threshold test.
#include <gtest/gtest.h>

#include <ostream>
#include <random>

#include "format.h"
#include "move.h"
#include "move_generation.h"
#include "position.h"
#include "static_exchange_eval.h"

namespace {

struct SeeCase {
    const char* fen;
    const char* move;  // coordinate text, read against the legal moves
    int value;
};

void PrintTo(const SeeCase& c, std::ostream* out) { *out << c.move << " in " << c.fen; }

class StaticExchangeTest : public ::testing::TestWithParam<SeeCase> {};

const SeeCase see_cases[] = {
    // A pawn takes an undefended knight, then one defended by a pawn.
    {"4k3/8/8/3n4/4P3/8/8/4K3 w - - 0 1", "e4d5", 350},
    {"4k3/8/2p5/3n4/4P3/8/8/4K3 w - - 0 1", "e4d5", 350 - 85},
    // A queen takes a pawn defended by a pawn.
    {"4k3/8/2p5/3p4/8/8/8/3QK3 w - - 0 1", "d1d5", 85 - 1000},
    // Rook takes rook defended once; the rook behind joins through the x-ray.
    {"3r2k1/8/8/3r4/8/8/3R4/3R2K1 w - - 0 1", "d2d5", 500},
    {"3r2k1/8/8/3r4/8/8/3R4/6K1 w - - 0 1", "d2d5", 0},
    // The king recaptures only when the other side has no attacker left.
    {"8/8/8/3k4/3p4/8/8/3RK3 w - - 0 1", "d1d4", 85 - 500},
    {"8/8/8/3k4/3p4/5N2/8/3RK3 w - - 0 1", "d1d4", 85},
    // Quiet moves: onto a square an enemy pawn attacks, and onto a free one.
    {"4k3/8/2p5/8/8/2N5/8/4K3 w - - 0 1", "c3b5", -350},
    {"4k3/8/2p5/8/8/2N5/8/4K3 w - - 0 1", "c3a4", 0},
    {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", "e1d2", 0},
    // Knight takes rook, pawn takes knight, rook takes pawn.
    {"4k3/8/2p5/3r4/8/2N5/8/3RK3 w - - 0 1", "c3d5", 500 - 350 + 85},
    // Each side recaptures with its least valuable attacker: pawn before rook,
    // knight; Black stops after the pawn recapture.
    {"3rk3/8/2p5/3n4/4P3/2N5/8/4K3 w - - 0 1", "e4d5", 350 - 85},
    {"4k3/8/2p5/3r4/4P3/2N5/8/3RK3 w - - 0 1", "e4d5", 500},
    // Black's side of the board: the mover's colour starts the exchange.
    {"4k3/8/8/3p4/4P3/8/8/4K3 b - - 0 1", "d5e4", 85},
    {"4k3/8/8/3p4/4P3/5P2/8/4K3 b - - 0 1", "d5e4", 0},
    {"4k3/8/8/8/3p4/4P3/8/4K3 b - - 0 1", "d4e3", 85},
    // A pawn behind the capturing pawn on the diagonal joins as if it attacked.
    {"4k3/8/3p4/4n3/3P4/2P5/8/4K3 w - - 0 1", "d4e5", 350},
    {"4k3/8/3p4/4n3/3P4/8/8/4K3 w - - 0 1", "d4e5", 350 - 85},
    // En passant is valued as a capture of the pawn on the target square.
    {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", 85},
    {"4k3/2p5/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", 0},
    // Promotions are not valued: the pawn keeps its value on the target square.
    {"3rk3/2P5/8/8/8/8/8/4K3 w - - 0 1", "c7d8q", 500 - 85},
    {"3r4/2P5/8/8/8/8/8/4K2k w - - 0 1", "c7d8q", 500},
    // A king takes an undefended pawn.
    {"4k3/8/8/8/8/8/3p4/4K3 w - - 0 1", "e1d2", 85},
    // Sliders behind sliders of both sides on one file: White stops after the
    // rook recapture rather than lose the queen.
    {"3qk3/3r4/8/3p4/8/8/3R4/3QK3 w - - 0 1", "d2d5", 85 - 500},
};

TEST_P(StaticExchangeTest, ValueOfTheExchange) {
    const SeeCase& c = GetParam();
    position_t pos;
    set_position(&pos, c.fen);
    const move_t move = coord_str_to_move(&pos, c.move);
    ASSERT_NE(move, NO_MOVE) << c.move << " in " << c.fen;
    const hashkey_t hash = pos.hash;
    EXPECT_EQ(static_exchange_eval(&pos, move), c.value) << c.move << " in " << c.fen;
    EXPECT_EQ(pos.hash, hash);

    // The wrapper agrees in sign whenever it computes anything.
    const int sign = static_exchange_sign(&pos, move);
    if (sign != 1) {
        EXPECT_EQ(sign, c.value);
    }
    // The loss test, which may stop at the first recapture, agrees with it.
    EXPECT_EQ(static_exchange_loses(&pos, move), sign < 0);
    // So does the threshold test, which may stop at either bound, at every
    // threshold around the value.
    for (int threshold = sign - 1200; threshold <= sign + 1200; threshold += 5)
        EXPECT_EQ(static_exchange_below(&pos, move, threshold), sign < threshold)
            << c.move << " in " << c.fen << " below " << threshold;
}

INSTANTIATE_TEST_SUITE_P(EdgeCases, StaticExchangeTest, ::testing::ValuesIn(see_cases));

TEST(StaticExchangeSign, CheapCasesAnswerOne) {
    struct Case {
        const char* fen;
        const char* move;
    };
    const Case cases[] = {
        {"4k3/8/8/8/8/8/3p4/4K3 w - - 0 1", "e1d2"},      // king move
        {"4k3/8/8/2p5/8/8/8/4K3 b - - 0 1", "e8e7"},      // quiet king move
        {"4k3/8/2p5/3p4/4P3/8/8/4K3 w - - 0 1", "e4d5"},  // pawn takes pawn
        {"4k3/8/2p5/3b4/8/2N5/8/4K3 w - - 0 1", "c3d5"},  // knight takes bishop
        {"4k3/8/2p5/3q4/8/8/8/3RK3 w - - 0 1", "d1d5"},   // rook takes queen
        {"4k3/8/8/8/8/8/r7/R2K4 w - - 0 1", "a1a2"},      // rook takes rook
    };
    for (const Case& c : cases) {
        position_t pos;
        set_position(&pos, c.fen);
        const move_t move = coord_str_to_move(&pos, c.move);
        ASSERT_NE(move, NO_MOVE) << c.move << " in " << c.fen;
        EXPECT_EQ(static_exchange_sign(&pos, move), 1) << c.move << " in " << c.fen;
    }

    // The pawn-for-pawn trade loses nothing, but a bishop taking a defended
    // pawn is computed and loses.
    position_t pos;
    set_position(&pos, "4k3/8/2p5/3p4/8/5B2/8/4K3 w - - 0 1");
    const move_t bishop_takes = coord_str_to_move(&pos, "f3d5");
    ASSERT_NE(bishop_takes, NO_MOVE);
    EXPECT_EQ(static_exchange_sign(&pos, bishop_takes), 85 - 350);
}

// The threshold test against the full exchange, for every legal move of the
// positions along a fixed random walk from some busy middle games, at the
// pruning's thresholds (quiet moves: -15 d^2, captures: -100 d) and around
// each value.
TEST(StaticExchangeBelow, AgreesWithTheExchangeAlongRandomGames) {
    const char* const starts[] = {
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "r4rk1/1b2qppp/p1n1p3/1p6/1b1PN3/3BRN2/PP3PPP/R2Q2K1 b - - 7 16",
        "4rrk1/pp1n3p/3q2pQ/2p1pb2/2PP4/2P3N1/P2B2PP/4RRK1 b - - 7 19",
        "r1bq1r1k/b1p1npp1/p2p3p/1p6/3PP3/1B2NN2/PP3PPP/R2Q1RK1 w - - 1 16",
        "3q2k1/pb3p1p/4pbp1/2r5/PpN2N2/1P2P2P/5PP1/Q2R2K1 b - - 4 26",
    };
    std::mt19937 random(20240611);
    int compared = 0;
    for (const char* fen : starts) {
        position_t pos;
        set_position(&pos, fen);
        for (int ply = 0; ply < 40; ++ply) {
            move_t moves[MAX_MOVES];
            const int count = generate_legal_moves(&pos, moves);
            if (count == 0) break;
            for (int i = 0; i < count; ++i) {
                const move_t move = moves[i];
                const int sign = static_exchange_sign(&pos, move);
                const int thresholds[] = {-2000, -1000, -960, -735, -600,     -540,    -500, -400,
                                          -375,  -300,  -240, -200, -135,     -100,    -60,  -15,
                                          0,     1,     2,    sign, sign + 1, sign - 1};
                char text[16];
                move_to_coord_str(&pos, move, text);
                for (int threshold : thresholds) {
                    ASSERT_EQ(static_exchange_below(&pos, move, threshold), sign < threshold)
                        << text << " in " << fen << " after " << ply << " plies, below "
                        << threshold;
                    ++compared;
                }
            }
            undo_info_t undo;
            do_move(&pos, moves[random() % count], &undo);
        }
    }
    EXPECT_GT(compared, 20000);
}

}  // namespace
