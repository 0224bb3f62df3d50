// Move generation checked against published perft counts with a plain
// legal-move recursion (independent of the move selector), and the fixed order
// in which the generators emit moves.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "attack.h"
#include "move.h"
#include "move_generation.h"
#include "position.h"
#include "uci_options.h"

namespace {

uint64_t legal_perft(position_t* pos, int depth) {
    move_t moves[MAX_MOVES];
    int n = generate_legal_moves(pos, moves);
    if (depth <= 1) return depth <= 0 ? 1 : static_cast<uint64_t>(n);
    uint64_t total = 0;
    for (int i = 0; i < n; ++i) {
        undo_info_t undo;
        do_move(pos, moves[i], &undo);
        total += legal_perft(pos, depth - 1);
        undo_move(pos, moves[i], &undo);
    }
    return total;
}

struct suite_line_t {
    std::string fen;
    std::vector<std::pair<int, uint64_t>> counts;
};

std::vector<suite_line_t> read_suite(const std::string& path) {
    std::vector<suite_line_t> lines;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        size_t semi = line.find(';');
        if (semi == std::string::npos) continue;
        suite_line_t entry{line.substr(0, semi), {}};
        while (semi != std::string::npos) {
            int depth = 0;
            unsigned long long count = 0;
            if (sscanf(line.c_str() + semi + 1, "D%d %llu", &depth, &count) == 2)
                entry.counts.emplace_back(depth, count);
            semi = line.find(';', semi + 1);
        }
        lines.push_back(entry);
    }
    return lines;
}

}  // namespace

TEST(MoveGeneration, LegalPerftMatchesPublishedCountsToDepthThree) {
    auto lines = read_suite(std::string(SKELVORINE_TEST_DATA) + "/perftsuite.epd");
    ASSERT_GT(lines.size(), 100u);
    position_t pos;
    for (const auto& line : lines) {
        bool ok = false;
        set_position(&pos, line.fen.c_str(), &ok);
        ASSERT_TRUE(ok) << line.fen;
        for (auto [depth, count] : line.counts) {
            if (depth > 3) continue;
            EXPECT_EQ(legal_perft(&pos, depth), count) << line.fen << " depth " << depth;
        }
    }
}

TEST(MoveGeneration, StartPositionOrder) {
    position_t pos;
    set_position(&pos, START_FEN);
    move_t moves[MAX_MOVES];
    int n = generate_pseudo_moves(&pos, moves);
    ASSERT_EQ(n, 20);
    EXPECT_EQ(moves[n], NO_MOVE);
    const move_t expected_first[] = {
        create_move(B1, A3, WN, EMPTY), create_move(B1, C3, WN, EMPTY),
        create_move(G1, F3, WN, EMPTY), create_move(G1, H3, WN, EMPTY),
        create_move(A2, A3, WP, EMPTY), create_move(A2, A4, WP, EMPTY),
    };
    for (int i = 0; i < 6; ++i) EXPECT_EQ(moves[i], expected_first[i]) << i;
}

TEST(MoveGeneration, PromotionOrderQuietLowFirstCapturesHighFirst) {
    position_t pos;
    set_position(&pos, "1r5k/P7/8/8/8/8/8/K7 w - - 0 1");
    move_t moves[MAX_MOVES];
    int n = generate_piece_captures(&pos, moves);
    ASSERT_EQ(n, 8);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(moves[i], create_move_promote(A7, A8, WP, EMPTY, KNIGHT + i));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(moves[4 + i], create_move_promote(A7, B8, WP, BR, QUEEN - i));
}

TEST(MoveGeneration, EvasionCases) {
    struct case_t {
        const char* fen;
        int count;
    };
    // Double check: king moves only; knight check: no blocks; pinned piece
    // never evades; en passant of a checking pawn.
    const case_t cases[] = {
        {"4k3/8/8/8/8/5n2/8/r3K3 w - - 0 1", 2},    // rook and knight: double check
        {"4k3/8/8/8/8/3n4/8/R3K3 w - - 0 1", 4},    // knight check: no block, no capture
        {"4r2k/8/8/8/1b6/8/4R3/4K3 w - - 0 1", 3},  // the pinned rook may not block
        {"8/8/8/2k5/3Pp3/8/8/4K3 b - d3 0 1", 9},   // en passant takes the checking pawn
        {"8/8/8/4k3/3Pp3/8/8/K3R3 b - d3 0 1", 7},  // the capturing pawn is pinned
    };
    position_t pos;
    for (const auto& c : cases) {
        set_position(&pos, c.fen);
        ASSERT_TRUE(is_check(&pos)) << c.fen;
        move_t moves[MAX_MOVES];
        int n = generate_evasions(&pos, moves);
        EXPECT_EQ(n, static_cast<int>(legal_perft(&pos, 1))) << c.fen;
        EXPECT_EQ(n, c.count) << c.fen;
    }
}

namespace {

// The moves the rules allow, found without the evasion generator and without
// the fast legality test: every generated move is made, and kept only if the
// mover's king is then safe.
std::vector<move_t> moves_by_the_rules(position_t* pos) {
    move_t moves[MAX_MOVES];
    int n = generate_piece_captures(pos, moves);
    n += generate_pseudo_quiet_moves(pos, moves + n);
    std::vector<move_t> legal;
    for (int i = 0; i < n; ++i)
        if (is_move_legal(pos, moves[i])) legal.push_back(moves[i]);
    std::sort(legal.begin(), legal.end());
    return legal;
}

// Walks the tree to `depth` and compares, at every node, the legal moves with
// the rules' moves, and outside check the fast legality tests with the slow one.
void expect_generators_follow_the_rules(position_t* pos, int depth, const std::string& fen) {
    move_t moves[MAX_MOVES];
    const int n = generate_legal_moves(pos, moves);
    std::vector<move_t> legal(moves, moves + n);
    std::sort(legal.begin(), legal.end());
    EXPECT_EQ(legal, moves_by_the_rules(pos)) << fen << " at ply " << pos->ply;
    EXPECT_EQ(count_legal_moves(pos), n) << fen << " at ply " << pos->ply;
    if (!is_check(pos)) {
        move_t pseudo[MAX_MOVES];
        const int count = generate_pseudo_moves(pos, pseudo);
        pin_set_t pins;
        find_pins(pos, pos->side_to_move, &pins);
        for (int i = 0; i < count; ++i) {
            const bool rules = is_move_legal(pos, pseudo[i]);
            EXPECT_EQ(is_pseudo_move_legal(pos, pseudo[i]), rules) << fen << " move " << pseudo[i];
            EXPECT_EQ(is_pseudo_move_legal(pos, pseudo[i], &pins), rules)
                << fen << " move " << pseudo[i] << " (pins found once)";
            EXPECT_EQ(is_plausible_move_legal(pos, pseudo[i]), rules)
                << fen << " move " << pseudo[i];
        }
    }
    if (depth <= 1) return;
    for (int i = 0; i < n; ++i) {
        undo_info_t undo;
        do_move(pos, moves[i], &undo);
        expect_generators_follow_the_rules(pos, depth - 1, fen);
        undo_move(pos, moves[i], &undo);
    }
}

}  // namespace

TEST(MoveGeneration, EnPassantInCheckFollowsTheRules) {
    struct case_t {
        const char* fen;
        int count;
        move_t ep;  // the en-passant capture
        bool legal;
    };
    // Positions that legal play cannot reach, set from FEN all the same: the
    // capture of the checking pawn uncovers the bishop behind it; the capture
    // blocks a bishop's check and is the only move; the capture leaves a
    // knight's check standing; the capture uncovers a bishop behind the pawn.
    // Then the reachable kinds: the capture takes the checker, and the
    // capturing pawn is pinned.
    const case_t cases[] = {
        {"7k/8/2b5/3pP3/4K3/8/8/8 w - d6 0 1", 6, create_move_enpassant(E5, D6, WP, BP), false},
        {"1b5k/8/8/2Pp4/6p1/4n3/7K/r7 w - d6 0 1", 1, create_move_enpassant(C5, D6, WP, BP), true},
        {"4k3/8/4K3/5pP1/5n2/8/8/3r4 w - f6 0 1", 3, create_move_enpassant(G5, F6, WP, BP), false},
        {"8/8/8/2k5/3Pp3/8/8/4K1B1 b - d3 0 1", 7, create_move_enpassant(E4, D3, BP, WP), false},
        {"8/8/8/2k5/3Pp3/8/8/4K3 b - d3 0 1", 9, create_move_enpassant(E4, D3, BP, WP), true},
        {"8/8/8/4k3/3Pp3/8/8/K3R3 b - d3 0 1", 7, create_move_enpassant(E4, D3, BP, WP), false},
    };
    position_t pos;
    for (const auto& c : cases) {
        bool ok = false;
        set_position(&pos, c.fen, &ok);
        ASSERT_TRUE(ok && is_check(&pos)) << c.fen;
        ASSERT_NE(pos.ep_square, 0) << c.fen;
        move_t moves[MAX_MOVES];
        const int n = generate_evasions(&pos, moves);
        EXPECT_EQ(n, c.count) << c.fen;
        EXPECT_EQ(std::count(moves, moves + n, c.ep) == 1, c.legal) << c.fen;
        EXPECT_EQ(is_move_legal(&pos, c.ep), c.legal) << c.fen;
        expect_generators_follow_the_rules(&pos, 3, c.fen);
    }
}

// The legality test with the pins found once per node, against making each
// move: en passant that uncovers a rook or queen along the rank of both pawns
// (one piece or two between king and slider, the pawn pinned on a diagonal),
// pieces pinned on files, ranks and diagonals that move along the line, off it,
// or take the pinner; a piece that shields the king twice over; king moves
// along a slider's line and into a pawn's attack; castling, in standard chess
// and Chess960 (the rook on the king's destination, a slider behind the rook).
TEST(MoveGeneration, PinsFoundOnceFollowTheRules) {
    struct case_t {
        const char* fen;
        bool chess960;
        move_t move;  // a move whose legality turns on the test
        bool legal;
    };
    const case_t cases[] = {
        {"8/8/8/K2pP2r/8/8/8/7k w - d6 0 1", false, create_move_enpassant(E5, D6, WP, BP), false},
        {"8/8/8/KN1pP2r/8/8/8/7k w - d6 0 1", false, create_move_enpassant(E5, D6, WP, BP), true},
        {"8/8/8/1k1pP2Q/8/8/8/4K3 b - - 0 1", false, NO_MOVE, false},
        {"8/8/8/8/k2Pp2Q/8/8/4K3 b - d3 0 1", false, create_move_enpassant(E4, D3, BP, WP), false},
        {"7k/8/8/2b5/3pP3/8/5K2/8 b - e3 0 1", false, create_move_enpassant(D4, E3, BP, WP), true},
        {"7k/8/8/1b6/8/3P4/8/5K2 w - - 0 1", false, NO_MOVE, false},
        {"k7/8/8/4r3/8/4R3/8/4K3 w - - 0 1", false, create_move(E3, E5, WR, BR), true},
        {"k7/8/8/4r3/8/4R3/8/4K3 w - - 0 1", false, create_move(E3, D3, WR, EMPTY), false},
        {"k7/8/8/8/8/8/8/K1N4r w - - 0 1", false, create_move(C1, B3, WN, EMPTY), false},
        {"k7/8/8/8/3b4/8/1P6/K7 w - - 0 1", false, create_move(B2, B3, WP, EMPTY), false},
        {"k7/8/8/8/8/2b5/1P6/K7 w - - 0 1", false, create_move(B2, C3, WP, BB), true},
        {"4r2k/8/8/8/8/8/4P3/4K3 w - - 0 1", false, create_move(E2, E4, WP, EMPTY), true},
        {"7k/8/8/8/3q4/8/1B6/K7 w - - 0 1", false, create_move(B2, C3, WB, EMPTY), true},
        {"k7/8/8/8/8/2q5/1Q6/K7 w - - 0 1", false, create_move(B2, C3, WQ, BQ), true},
        {"k7/8/8/8/8/8/r7/4K3 w - - 0 1", false, create_move(E1, E2, WK, EMPTY), false},
        {"k7/8/8/8/8/3p4/8/4K3 w - - 0 1", false, create_move(E1, E2, WK, EMPTY), false},
        {"4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", false, create_move_castle(E1, G1, WK), true},
        {"4k3/8/8/8/8/6r1/8/R3K2R w KQ - 0 1", false, create_move_castle(E1, G1, WK), false},
        {"1r2k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", false, create_move_castle(E1, C1, WK), true},
        {"4k3/8/8/8/8/8/8/qR1K3R w KQ - 0 1", true, NO_MOVE, false},
        {"4k3/8/8/8/8/8/8/1R4KR w KQ - 0 1", true, create_move_castle(G1, G1, WK), true},
        {"4k3/8/8/8/8/8/8/r1R1K3 w Q - 0 1", true, create_move_castle(E1, C1, WK), false},
    };
    const bool saved_chess960 = options.chess960;
    position_t pos;
    for (const auto& c : cases) {
        options.chess960 = c.chess960;
        bool ok = false;
        set_position(&pos, c.fen, &ok);
        ASSERT_TRUE(ok && is_position_playable(&pos) && !is_check(&pos)) << c.fen;
        if (c.move != NO_MOVE) {
            move_t moves[MAX_MOVES];
            const int n = generate_pseudo_moves(&pos, moves);
            ASSERT_EQ(std::count(moves, moves + n, c.move), 1) << c.fen;
            pin_set_t pins;
            find_pins(&pos, pos.side_to_move, &pins);
            EXPECT_EQ(is_move_legal(&pos, c.move), c.legal) << c.fen;
            EXPECT_EQ(is_pseudo_move_legal(&pos, c.move, &pins), c.legal) << c.fen;
        }
        expect_generators_follow_the_rules(&pos, 3, c.fen);
    }
    options.chess960 = saved_chess960;
}

// The legal-move count that perft takes at its last ply, at every node two
// plies deep from every suite position, ordinary and Chess960.
TEST(MoveGeneration, CountedMovesAreTheLegalMoves) {
    const struct {
        const char* file;
        bool chess960;
    } suites[] = {{"/perftsuite.epd", false}, {"/perft960.epd", true}};
    const bool saved_chess960 = options.chess960;
    position_t pos;
    for (const auto& suite : suites) {
        options.chess960 = suite.chess960;
        const auto lines = read_suite(std::string(SKELVORINE_TEST_DATA) + suite.file);
        ASSERT_GE(lines.size(), 10u) << suite.file;
        for (const auto& line : lines) {
            bool ok = false;
            set_position(&pos, line.fen.c_str(), &ok);
            ASSERT_TRUE(ok) << line.fen;
            move_t moves[MAX_MOVES];
            const int n = generate_legal_moves(&pos, moves);
            EXPECT_EQ(count_legal_moves(&pos), n) << line.fen;
            for (int i = 0; i < n; ++i) {
                undo_info_t undo;
                do_move(&pos, moves[i], &undo);
                move_t replies[MAX_MOVES];
                EXPECT_EQ(count_legal_moves(&pos), generate_legal_moves(&pos, replies))
                    << line.fen << " after " << moves[i];
                undo_move(&pos, moves[i], &undo);
            }
        }
    }
    options.chess960 = saved_chess960;
}

TEST(MoveGeneration, QuietChecksGiveCheck) {
    // A shielding piece between the enemy king and a piece of ours checks by
    // stepping aside only when the piece behind is a slider, not our king or
    // a pawn behind it on the line.
    struct case_t {
        const char* fen;
        int checks;
    };
    const case_t cases[] = {
        {"2kbK3/8/8/8/8/8/8/8 b - - 0 1", 0},      // king, bishop, enemy king on a rank
        {"8/8/8/4k3/3N4/2P5/8/4K3 w - - 0 1", 2},  // pawn behind: Nc6+ and Nf3+ only
        {"8/8/8/4k3/3N4/2B5/8/4K3 w - - 0 1", 8},  // bishop behind: every knight move
    };
    position_t pos;
    for (const case_t& c : cases) {
        set_position(&pos, c.fen);
        move_t checks[MAX_MOVES];
        const int n = generate_quiet_checks(&pos, checks);
        int legal = 0;
        for (int i = 0; i < n; ++i) {
            // Pseudo-legal: a king step next to the other king is in the list.
            if (!is_move_legal(&pos, checks[i])) continue;
            ++legal;
            undo_info_t undo;
            do_move(&pos, checks[i], &undo);
            EXPECT_TRUE(is_check(&pos)) << c.fen << " move " << std::hex << checks[i];
            undo_move(&pos, checks[i], &undo);
        }
        EXPECT_EQ(legal, c.checks) << c.fen;
    }
}
