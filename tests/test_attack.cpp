// Attack tables and queries.
#include <gtest/gtest.h>

#include "attack.h"
#include "bitboard.h"
#include "position.h"

TEST(AttackTables, DifferenceIndexedEntries) {
    EXPECT_EQ(attack_data[A1 - C3].possible_attackers, B_FLAG | Q_FLAG);
    EXPECT_EQ(attack_data[A1 - C3].relative_direction, 17);
    EXPECT_EQ(attack_data[A1 - B2].possible_attackers, WP_FLAG | B_FLAG | Q_FLAG | K_FLAG);
    EXPECT_EQ(attack_data[A1 - B3].possible_attackers, N_FLAG);
    EXPECT_EQ(attack_data[A1 - B3].relative_direction, 33);
    EXPECT_EQ(distance(A1, H8), 7);
    EXPECT_EQ(distance(E4, E4), 0);
    EXPECT_EQ(distance(B1, C3), 2);
}

TEST(AttackTables, Bitboards) {
    EXPECT_EQ(in_front_mask[WHITE][square_to_index(E2)], 0x1010101010100000ULL);
    EXPECT_EQ(in_front_mask[BLACK][square_to_index(E2)], 0x10ULL);
    EXPECT_EQ(passed_mask[WHITE][square_to_index(A7)], 0x0300000000000000ULL);
    EXPECT_EQ(outpost_mask[WHITE][square_to_index(A7)], 0x0200000000000000ULL);
    EXPECT_EQ(passed_mask[WHITE][square_to_index(H8)], 0ULL);
}

TEST(AttackQueries, IsSquareAttacked) {
    struct case_t {
        const char* fen;
        square_t sq;
        color_t by;
        bool attacked;
    };
    const case_t cases[] = {
        {"4k3/8/8/8/4P3/8/8/4K3 w - - 0 1", D5, WHITE, true},
        {"4k3/8/8/8/4P3/8/8/4K3 w - - 0 1", E5, WHITE, false},
        {"4k3/8/8/8/4P3/8/8/4K3 w - - 0 1", D3, WHITE, false},
        {"4k3/8/8/8/4P3/8/8/4K3 w - - 0 1", F2, WHITE, true},   // king's neighbour
        {"4k3/8/8/8/8/8/R7/R3K3 w - - 0 1", A2, WHITE, true},   // defended square
        {"4k3/8/8/8/8/8/R7/R3K3 w - - 0 1", A8, WHITE, true},   // by the a2 rook
        {"4k3/8/8/8/8/8/N7/R3K3 w - - 0 1", A3, WHITE, false},  // knight blocks the rook
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", D7, BLACK, true},
    };
    for (const auto& c : cases) {
        position_t pos;
        set_position(&pos, c.fen);
        EXPECT_EQ(is_square_attacked(&pos, c.sq, c.by), c.attacked) << c.fen << " " << c.sq;
    }
}

TEST(AttackQueries, PinDirection) {
    struct case_t {
        const char* fen;
        square_t from;
        int expected;
    };
    const case_t cases[] = {
        {"4r2k/8/8/8/8/8/4N3/4K3 w - - 0 1", E2, -16},  // knight pinned on the file
        {"4r2k/8/8/8/4N3/8/4B3/4K3 w - - 0 1", E2, 0},  // two pieces in between
        {"4R2k/8/8/8/8/8/4N3/4K3 w - - 0 1", E2, 0},    // own rook behind
        {"7k/8/8/8/b7/8/2N5/3K4 w - - 0 1", C2, -15},   // pinned on the diagonal
        {"7k/8/8/8/8/r7/1N6/2K5 w - - 0 1", B2, 0},     // a rook does not pin on a diagonal
        {"4b2k/8/8/8/8/8/4N3/4K3 w - - 0 1", E2, 0},    // a bishop does not pin on a file
        {"7k/8/8/8/8/8/8/KN6 w - - 0 1", B1, 0},        // the line leaves the board
    };
    for (const auto& c : cases) {
        position_t pos;
        set_position(&pos, c.fen);
        EXPECT_EQ(pin_direction(&pos, c.from, pos.pieces[WHITE][0]), c.expected) << c.fen;
    }
}

// The pins found once agree with pin_direction for every piece of both sides:
// pins on ranks, files and both diagonals, two pieces in between, an enemy
// piece in between, the slider of the wrong kind, and several pins at once.
TEST(AttackQueries, FindPinsAgreesWithPinDirection) {
    const char* const fens[] = {
        "4r2k/8/8/8/8/8/4N3/4K3 w - - 0 1",
        "4r2k/8/8/8/4N3/8/4B3/4K3 w - - 0 1",
        "7k/8/8/8/b7/8/2N5/3K4 w - - 0 1",
        "7k/8/8/8/8/r7/1N6/2K5 w - - 0 1",
        "q3r2b/1P2P1P1/8/r1PK1N1q/8/1B1P1n2/b2Q3P/3r1k1b w - - 0 1",
        "4k3/3pnp2/2B3B1/q3Q2r/8/8/4R3/4K3 b - - 0 1",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "8/8/8/1k1pP2Q/8/8/8/4K3 b - - 0 1",
    };
    for (const char* fen : fens) {
        position_t pos;
        set_position(&pos, fen);
        for (color_t us : {WHITE, BLACK}) {
            pin_set_t pins;
            find_pins(&pos, us, &pins);
            int pinned = 0;
            for (square_t sq = 0; sq < 128; ++sq) {
                if (!valid_board_index(sq) || pos.board[sq] == EMPTY) continue;
                if (piece_color(pos.board[sq]) != us || sq == pos.pieces[us][0]) continue;
                const int expected = pin_direction(&pos, sq, pos.pieces[us][0]);
                EXPECT_EQ(pinned_direction(&pins, sq), expected) << fen << " square " << sq;
                if (expected) ++pinned;
            }
            EXPECT_EQ(pins.count, pinned) << fen;
        }
    }
}

TEST(AttackQueries, PieceAttacksNear) {
    position_t pos;
    set_position(&pos, "8/8/8/8/8/8/7k/R3K3 w - - 0 1");
    EXPECT_FALSE(piece_attacks_near(&pos, A1, H2));  // the king on e1 blocks the rank
    set_position(&pos, "4K3/8/8/8/8/8/7k/R7 w - - 0 1");
    EXPECT_TRUE(piece_attacks_near(&pos, A1, H2));
    set_position(&pos, "4K3/8/8/8/8/8/7k/RN6 w - - 0 1");
    EXPECT_FALSE(piece_attacks_near(&pos, A1, H2));
    set_position(&pos, "4K3/8/8/8/8/8/7k/R5N1 w - - 0 1");
    EXPECT_TRUE(piece_attacks_near(&pos, A1, H2));  // g1 itself may be occupied
}

TEST(AttackQueries, FindChecks) {
    struct case_t {
        const char* fen;
        int checks;
        square_t checker;
    };
    const case_t cases[] = {
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", 0, 0},   {"4k3/8/8/8/8/8/3p4/4K3 w - - 0 1", 1, D2},
        {"4k3/8/8/8/8/8/8/r3K3 w - - 0 1", 1, A1}, {"4k3/8/8/8/8/5n2/8/r3K3 w - - 0 1", 2, F3},
        {"8/8/8/8/8/8/8/3kK3 w - - 0 1", 0, 0},  // the enemy king does not count
    };
    for (const auto& c : cases) {
        position_t pos;
        set_position(&pos, c.fen);
        EXPECT_EQ(find_checks(&pos), c.checks) << c.fen;
        EXPECT_EQ(pos.check_square, c.checker) << c.fen;
    }
}
