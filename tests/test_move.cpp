// Making and taking back moves: the special moves, castling rights, Chess960
// castling arrangements and null moves.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "attack.h"
#include "captured_output.h"
#include "move.h"
#include "move_generation.h"
#include "position.h"
#include "uci_options.h"

namespace {

move_t find_move(position_t* pos, square_t from, square_t to, piece_type_t promote = 0) {
    move_t moves[MAX_MOVES];
    int n = generate_legal_moves(pos, moves);
    for (int i = 0; i < n; ++i)
        if (get_move_from(moves[i]) == from && get_move_to(moves[i]) == to &&
            get_move_promote(moves[i]) == promote)
            return moves[i];
    return NO_MOVE;
}

// Everything but the history entry of the current ply and the index entries of
// empty squares must come back after a move is taken back.
void expect_same_position(const position_t& a, const position_t& b) {
    EXPECT_EQ(0, std::memcmp(a.board_storage, b.board_storage, sizeof a.board_storage));
    EXPECT_EQ(0, std::memcmp(a.pieces, b.pieces, sizeof a.pieces));
    EXPECT_EQ(0, std::memcmp(a.pawns, b.pawns, sizeof a.pawns));
    EXPECT_EQ(0, std::memcmp(a.piece_count, b.piece_count, sizeof a.piece_count));
    for (square_t sq = 0; sq < 128; ++sq)
        if (valid_board_index(sq) && a.board[sq] != EMPTY) {
            EXPECT_EQ(a.piece_index[sq], b.piece_index[sq]);
        }
    EXPECT_EQ(a.num_pieces[0], b.num_pieces[0]);
    EXPECT_EQ(a.num_pieces[1], b.num_pieces[1]);
    EXPECT_EQ(a.num_pawns[0], b.num_pawns[0]);
    EXPECT_EQ(a.num_pawns[1], b.num_pawns[1]);
    EXPECT_EQ(a.side_to_move, b.side_to_move);
    EXPECT_EQ(a.prev_move, b.prev_move);
    EXPECT_EQ(a.ep_square, b.ep_square);
    EXPECT_EQ(a.fifty_move_counter, b.fifty_move_counter);
    EXPECT_EQ(a.ply, b.ply);
    EXPECT_EQ(a.material_eval[0], b.material_eval[0]);
    EXPECT_EQ(a.material_eval[1], b.material_eval[1]);
    EXPECT_EQ(a.piece_square_eval[0].midgame, b.piece_square_eval[0].midgame);
    EXPECT_EQ(a.piece_square_eval[1].endgame, b.piece_square_eval[1].endgame);
    EXPECT_EQ(a.castle_rights, b.castle_rights);
    EXPECT_EQ(a.is_check, b.is_check);
    EXPECT_EQ(a.check_square, b.check_square);
    EXPECT_EQ(a.hash, b.hash);
    EXPECT_EQ(a.pawn_hash, b.pawn_hash);
    EXPECT_EQ(a.material_hash, b.material_hash);
}

struct move_case_t {
    const char* fen;
    square_t from;
    square_t to;
    piece_type_t promote;
    // After the move: what stands on a square, and what the rights are.
    square_t probe_sq;
    piece_t probe_piece;
    square_t probe_sq2;
    piece_t probe_piece2;
    int rights_after;
};

class MoveCases : public ::testing::TestWithParam<move_case_t> {};

}  // namespace

TEST_P(MoveCases, MakeAndTakeBack) {
    const move_case_t& c = GetParam();
    position_t pos, before;
    set_position(&pos, c.fen);
    copy_position(&before, &pos);
    move_t move = find_move(&pos, c.from, c.to, c.promote);
    ASSERT_NE(move, NO_MOVE) << c.fen;
    undo_info_t undo;
    do_move(&pos, move, &undo);
    EXPECT_EQ(pos.board[c.probe_sq], c.probe_piece);
    EXPECT_EQ(pos.board[c.probe_sq2], c.probe_piece2);
    if (c.rights_after >= 0) {
        EXPECT_EQ(pos.castle_rights, c.rights_after);
    }
    EXPECT_EQ(pos.hash, hash_position(&pos));
    EXPECT_EQ(pos.pawn_hash, hash_pawns(&pos));
    EXPECT_EQ(pos.material_hash, hash_material(&pos));
    undo_move(&pos, move, &undo);
    expect_same_position(pos, before);
}

INSTANTIATE_TEST_SUITE_P(
    SpecialMoves, MoveCases,
    ::testing::Values(
        // en passant removes the pawn behind the target
        move_case_t{"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", E5, D6, 0, D5, EMPTY, D6, WP, 0},
        // promotion with capture
        move_case_t{"1r2k3/P7/8/8/8/8/8/4K3 w - - 0 1", A7, B8, QUEEN, B8, WQ, A7, EMPTY, 0},
        // capture of the h8 rook clears BLACK_OO
        move_case_t{"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", H1, H8, 0, H8, WR, H1, EMPTY,
                    WHITE_OOO | BLACK_OOO},
        // a king move clears both rights of its side
        move_case_t{"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", E1, F1, 0, F1, WK, E1, EMPTY,
                    BLACK_OO | BLACK_OOO},
        move_case_t{"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", E1, G1, 0, G1, WK, F1, WR,
                    BLACK_OO | BLACK_OOO},
        move_case_t{"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", E8, C8, 0, C8, BK, D8, BR,
                    WHITE_OO | WHITE_OOO}));

TEST(Move, DoubleStepSetsEnPassantOnlyBesideAPawn) {
    position_t pos, from_fen;
    set_position(&pos, START_FEN);
    undo_info_t undo;
    do_move(&pos, find_move(&pos, E2, E4), &undo);
    EXPECT_EQ(pos.ep_square, 0);
    set_position(&from_fen, "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1");
    EXPECT_EQ(pos.hash, from_fen.hash);
    set_position(&pos, "4k3/8/8/8/3p4/8/4P3/4K3 w - - 0 1");
    do_move(&pos, find_move(&pos, E2, E4), &undo);
    EXPECT_EQ(pos.ep_square, E3);
    EXPECT_EQ(pos.hash, hash_position(&pos));
}

TEST(Move, Chess960CastlingArrangements) {
    struct case_t {
        const char* fen;
        square_t king_from;
        square_t king_to;
        square_t rook_to;
    };
    const case_t cases[] = {
        {"4k3/8/8/8/8/8/8/6KR w K - 0 1", G1, G1, F1},    // the king stays on g1
        {"4k3/8/8/8/8/8/8/5KR1 w K - 0 1", F1, G1, F1},   // king and rook swap
        {"4k3/8/8/8/8/8/8/1R1K4 w Q - 0 1", D1, C1, D1},  // the rook ends where the king was
        {"4k3/8/8/8/8/8/8/RK6 w Q - 0 1", B1, C1, D1},
    };
    options.chess960 = true;
    for (const auto& c : cases) {
        position_t pos, before;
        set_position(&pos, c.fen);
        copy_position(&before, &pos);
        move_t moves[MAX_MOVES];
        int n = generate_legal_moves(&pos, moves);
        move_t castle = NO_MOVE;
        for (int i = 0; i < n; ++i)
            if (is_move_castle(moves[i])) castle = moves[i];
        ASSERT_NE(castle, NO_MOVE) << c.fen;
        EXPECT_EQ(get_move_from(castle), c.king_from);
        EXPECT_EQ(get_move_to(castle), c.king_to);
        undo_info_t undo;
        do_move(&pos, castle, &undo);
        EXPECT_EQ(pos.board[c.king_to], WK) << c.fen;
        EXPECT_EQ(pos.board[c.rook_to], WR) << c.fen;
        EXPECT_EQ(pos.num_pieces[WHITE], 2);
        EXPECT_EQ(pos.hash, hash_position(&pos));
        undo_move(&pos, castle, &undo);
        expect_same_position(pos, before);
    }
    options.chess960 = false;
}

TEST(Move, Chess960RightsGoWithTheirPieces) {
    // The file of a wing without a right keeps the standard file, which may
    // be the king's own (a8 below): a move from or to a home must still clear
    // exactly the rights that home belongs to. Each colour has homes of its
    // own, also on one file: White's queen-side rook and Black's king-side
    // rook both start on the c-file, both rights stand (no warning), and a
    // move from or to c1 or c8 clears only the right of that square's rook.
    struct case_t {
        const char* fen;
        square_t from;
        square_t to;
        int rights_before;
        int rights_after;
    };
    const case_t cases[] = {
        // The king steps off.
        {"kr6/8/8/8/8/8/8/4K3 b b - 0 1", A8, A7, BLACK_OO, 0},
        // A rook takes the other: both rights go.
        {"1kr5/8/8/8/8/8/8/2R1K3 w Cc - 0 1", C1, C8, WHITE_OOO | BLACK_OO, 0},
        // Black's rook moves: White's right stays.
        {"1kr5/8/8/8/8/8/8/2R1K3 b Cc - 0 1", C8, C7, WHITE_OOO | BLACK_OO, WHITE_OOO},
    };
    options.chess960 = true;
    for (const auto& c : cases) {
        position_t pos;
        {
            CapturedOutput warnings;
            set_position(&pos, c.fen);
            EXPECT_EQ(warnings.text(), "") << c.fen;
        }
        EXPECT_EQ(pos.castle_rights, c.rights_before) << c.fen;
        const move_t move = find_move(&pos, c.from, c.to);
        ASSERT_NE(move, NO_MOVE) << c.fen;
        undo_info_t undo;
        do_move(&pos, move, &undo);
        EXPECT_EQ(pos.castle_rights, c.rights_after) << c.fen;
        EXPECT_EQ(pos.hash, hash_position(&pos)) << c.fen;
    }
    options.chess960 = false;
}

TEST(Move, PositionsWithOtherCastlingHomesCastleSideBySide) {
    // A Chess960 position, its copy, and a standard position read after both:
    // each castles from its own homes by its own rules, whichever was read
    // last, also while a castle stands made on another.
    struct game_t {
        position_t* pos;
        square_t king_from;
        square_t rook_from[2];  // king side, queen side
    };
    static position_t chess960, copy, standard;
    const bool saved_chess960 = options.chess960;
    options.chess960 = true;
    set_position(&chess960, "1r4kr/8/8/8/8/8/8/1R4KR w HBhb - 0 1");
    copy_position(&copy, &chess960);
    options.chess960 = false;
    set_position(&standard, "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    options.chess960 = saved_chess960;
    const game_t games[] = {
        {&chess960, G1, {H1, B1}},
        {&standard, E1, {H1, A1}},
        {&copy, G1, {H1, B1}},
    };
    static position_t before[3];
    for (int wing = 0; wing < 2; ++wing) {
        const square_t king_to = wing == 0 ? G1 : C1;
        const square_t rook_to = wing == 0 ? F1 : D1;
        move_t castles[3];
        undo_info_t undo[3];
        for (int g = 0; g < 3; ++g) {
            SCOPED_TRACE("game " + std::to_string(g) + " wing " + std::to_string(wing));
            position_t* pos = games[g].pos;
            copy_position(&before[g], pos);
            castles[g] = find_move(pos, games[g].king_from, king_to);
            ASSERT_TRUE(is_move_castle(castles[g]));
            do_move(pos, castles[g], &undo[g]);
            EXPECT_EQ(pos->board[king_to], WK);
            EXPECT_EQ(pos->board[rook_to], WR);
            const square_t rook_from = games[g].rook_from[wing];
            if (rook_from != king_to && rook_from != rook_to) {
                EXPECT_EQ(pos->board[rook_from], EMPTY);
            }
            const square_t other_rook = games[g].rook_from[1 - wing];
            EXPECT_EQ(pos->board[other_rook], WR);
            EXPECT_EQ(pos->castle_rights, BLACK_OO | BLACK_OOO);
            EXPECT_EQ(pos->hash, hash_position(pos));
        }
        for (int g = 2; g >= 0; --g) {
            undo_move(games[g].pos, castles[g], &undo[g]);
            expect_same_position(*games[g].pos, before[g]);
        }
    }
}

TEST(Move, NullMoveRestoresEverything) {
    position_t pos, before;
    set_position(&pos, "rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e3 3 1");
    copy_position(&before, &pos);
    undo_info_t undo;
    do_nullmove(&pos, &undo);
    EXPECT_EQ(pos.side_to_move, WHITE);
    EXPECT_EQ(pos.ep_square, 0);
    EXPECT_EQ(pos.fifty_move_counter, 4);
    EXPECT_EQ(pos.prev_move, NULL_MOVE);
    EXPECT_EQ(pos.hash, hash_position(&pos));
    undo_nullmove(&pos, &undo);
    expect_same_position(pos, before);
}

namespace {

// The reference for gives_check: make the move and look.
bool checks_when_made(position_t* pos, move_t move) {
    undo_info_t undo;
    do_move(pos, move, &undo);
    const bool check = is_check(pos);
    const int count = pos->is_check;
    const square_t checker = pos->check_square;
    EXPECT_EQ(find_checks(pos), count);
    EXPECT_EQ(pos->check_square, checker);
    undo_move(pos, move, &undo);
    return check;
}

// Chess960 mode, put back afterwards.
class GivesCheck : public ::testing::Test {
protected:
    void SetUp() override { saved_chess960 = options.chess960; }
    void TearDown() override { options.chess960 = saved_chess960; }
    bool saved_chess960 = false;
};

// Counts of the checking moves met in a walk, by the way they check, so that
// a walk can show it met every way.
struct check_kinds_t {
    uint64_t moves = 0;
    uint64_t direct = 0;
    uint64_t discovered = 0;  // the checker is not the man that moved
    uint64_t double_check = 0;
    uint64_t promotion = 0;
    uint64_t enpassant = 0;
    uint64_t castle = 0;
};

// Compares gives_check and key_after_move with making the move for every
// pseudo-legal move of every position down to the depth; the walk goes on
// through legal moves only, since gives_check asks that the side not to move
// is not in check.
void compare_checks(position_t* pos, int depth, check_kinds_t* kinds, const char* fen) {
    move_t moves[MAX_MOVES];
    const int n = generate_pseudo_moves(pos, moves);
    for (int i = 0; i < n; ++i) {
        const move_t move = moves[i];
        const hashkey_t predicted_key = key_after_move(pos, move);
        undo_info_t undo;
        do_move(pos, move, &undo);
        ASSERT_EQ(pos->hash, predicted_key)
            << fen << " move from " << get_move_from(move) << " to " << get_move_to(move);
        ASSERT_EQ(pos->hash, hash_position(pos)) << fen << " move from " << get_move_from(move);
        const bool check = is_check(pos);
        const int count = pos->is_check;
        const square_t checker = pos->check_square;
        // do_move finds the checks from what the move changed; the full
        // search over the checking side's men must agree, checker included.
        ASSERT_EQ(find_checks(pos), count) << fen << " move from " << get_move_from(move);
        ASSERT_EQ(pos->check_square, checker) << fen << " move from " << get_move_from(move);
        undo_move(pos, move, &undo);
        ASSERT_EQ(gives_check(pos, move), check)
            << fen << " after " << pos->ply << " plies, move from " << get_move_from(move) << " to "
            << get_move_to(move);
        ++kinds->moves;
        if (check) {
            if (count == 2) ++kinds->double_check;
            if (checker == get_move_to(move) && count == 1)
                ++kinds->direct;
            else
                ++kinds->discovered;
            if (is_move_promote(move)) ++kinds->promotion;
            if (is_move_enpassant(move)) ++kinds->enpassant;
            if (is_move_castle(move)) ++kinds->castle;
        }
        if (depth > 1 && is_move_legal(pos, move)) {
            do_move(pos, move, &undo);
            compare_checks(pos, depth - 1, kinds, fen);
            undo_move(pos, move, &undo);
            if (testing::Test::HasFatalFailure()) return;
        }
    }
}

void compare_checks_in_file(const char* path, int depth, check_kinds_t* kinds) {
    std::ifstream in(path);
    ASSERT_TRUE(in) << path;
    std::string line;
    int positions = 0;
    while (std::getline(in, line)) {
        const std::string fen = line.substr(0, line.find(';'));
        if (fen.empty()) continue;
        position_t pos;
        set_position(&pos, fen.c_str());
        compare_checks(&pos, depth, kinds, fen.c_str());
        if (testing::Test::HasFatalFailure()) return;
        ++positions;
    }
    EXPECT_GT(positions, 10) << path;
}

}  // namespace

TEST_F(GivesCheck, AgreesWithMakingTheMove) {
    // The man that moves, a line that its square opens, a pawn taken en
    // passant, a promotion, the rook of a castling, and a move that stays on
    // the line it would open.
    struct case_t {
        const char* fen;
        bool chess960;
        square_t from;
        square_t to;
        piece_type_t promote;
        bool check;
    };
    const case_t cases[] = {
        {"4k3/8/8/1N6/8/8/8/4K3 w - - 0 1", false, B5, D6, 0, true},
        {"4k3/8/8/1N6/8/8/8/4K3 w - - 0 1", false, B5, A7, 0, false},
        {"7k/8/8/8/8/8/1N6/B3K3 w - - 0 1", false, B2, D3, 0, true},
        {"4k3/8/8/8/8/8/4P3/4R1K1 w - - 0 1", false, E2, E4, 0, false},
        {"4k3/8/8/8/8/8/4K3/4R3 w - - 0 1", false, E2, D2, 0, true},
        {"4k3/8/8/8/8/8/4K3/4R3 w - - 0 1", false, E2, E3, 0, false},
        {"8/7k/8/8/8/3R4/8/1B1K4 w - - 0 1", false, D3, D5, 0, true},
        // The man that leaves the line checks as well: double check.
        {"8/7k/8/8/8/3R4/8/1B1K4 w - - 0 1", false, D3, D7, 0, true},
        {"7k/8/8/4N3/8/8/8/B3K3 w - - 0 1", false, E5, F7, 0, true},
        // The pawn goes through its own square to check along the file.
        {"8/1P6/8/8/8/8/8/1k2K3 w - - 0 1", false, B7, B8, QUEEN, true},
        {"8/1P6/8/8/8/8/8/1k2K3 w - - 0 1", false, B7, B8, ROOK, true},
        {"8/1P6/8/8/8/8/8/1k2K3 w - - 0 1", false, B7, B8, BISHOP, false},
        {"8/1P1k4/8/8/8/8/8/4K3 w - - 0 1", false, B7, B8, KNIGHT, true},
        {"8/1P1k4/8/8/8/8/8/4K3 w - - 0 1", false, B7, B8, QUEEN, false},
        {"2r5/1P1k4/8/8/8/8/8/4K3 w - - 0 1", false, B7, C8, KNIGHT, false},
        {"2r5/1P6/3k4/8/8/8/8/4K3 w - - 0 1", false, B7, C8, BISHOP, false},
        {"2r5/1P6/k7/8/8/8/8/4K3 w - - 0 1", false, B7, C8, BISHOP, true},
        {"2r5/1P6/8/3k4/8/8/8/4K3 w - - 0 1", false, B7, C8, QUEEN, false},
        {"2r5/1P6/8/8/8/8/2k5/4K3 w - - 0 1", false, B7, C8, ROOK, true},
        // En passant: the pawn that lands, the pawn taken, and both squares
        // emptied on one rank.
        {"8/4k3/8/3pP3/8/8/8/4K3 w - d6 0 2", false, E5, D6, 0, true},
        {"6k1/8/8/3pP3/8/8/B7/4K3 w - d6 0 2", false, E5, D6, 0, true},
        {"8/8/8/R2pP2k/8/8/8/4K3 w - d6 0 2", false, E5, D6, 0, true},
        {"8/8/8/R2pP2k/8/8/8/4K3 w - - 0 2", false, E5, E6, 0, false},
        // The pawn lands on the file that the pawn taken had closed.
        {"4r1k1/8/8/8/3pP3/8/8/3RK3 b - e3 0 2", false, D4, E3, 0, false},
        {"4k3/8/8/8/3Pp3/8/8/4K3 b - d3 0 2", false, E4, D3, 0, false},
        {"4k3/8/8/8/3Pp3/8/2K5/8 b - d3 0 2", false, E4, D3, 0, true},
        // Castling: the rook checks, also across the square the king left.
        {"5k2/8/8/8/8/8/8/4K2R w K - 0 1", false, E1, G1, 0, true},
        {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", false, E1, G1, 0, false},
        {"8/8/8/8/8/8/8/k3K2R w K - 0 1", false, E1, G1, 0, true},
        {"8/8/8/8/8/8/8/R3K2k w Q - 0 1", false, E1, C1, 0, true},
        {"r3k3/8/8/8/8/8/8/3K4 b q - 0 1", false, E8, C8, 0, true},
        {"r3k3/8/8/8/8/8/8/4K3 b q - 0 1", false, E8, C8, 0, false},
        // Chess960: the king stays, king and rook swap, the rook ends where
        // the king stood, and a rook that checks across both emptied homes.
        {"5k2/8/8/8/8/8/8/6KR w K - 0 1", true, G1, G1, 0, true},
        {"5k2/8/8/8/8/8/8/5KR1 w K - 0 1", true, F1, G1, 0, true},
        {"3k4/8/8/8/8/8/8/1R1K4 w Q - 0 1", true, D1, C1, 0, true},
        {"7k/8/8/8/8/8/8/1R1K4 w Q - 0 1", true, D1, C1, 0, false},
        {"8/8/8/8/8/8/8/4RK1k w Q - 0 1", true, F1, C1, 0, true},
        {"8/8/8/8/8/8/8/3R1K1k w Q - 0 1", true, F1, C1, 0, true},
        {"8/8/8/8/8/8/8/3R1KBk w Q - 0 1", true, F1, C1, 0, false},
    };
    for (const case_t& c : cases) {
        options.chess960 = c.chess960;
        position_t pos;
        set_position(&pos, c.fen);
        const move_t move = find_move(&pos, c.from, c.to, c.promote);
        ASSERT_NE(move, NO_MOVE) << c.fen;
        EXPECT_EQ(checks_when_made(&pos, move), c.check) << c.fen << " (the case itself)";
        EXPECT_EQ(gives_check(&pos, move), c.check) << c.fen;
        const hashkey_t predicted_key = key_after_move(&pos, move);
        undo_info_t undo;
        do_move(&pos, move, &undo);
        EXPECT_EQ(pos.hash, predicted_key) << c.fen << " (key after the move)";
        undo_move(&pos, move, &undo);
    }
}

TEST_F(GivesCheck, AgreesWithMakingTheMoveThroughThePerftPositions) {
    check_kinds_t kinds;
    options.chess960 = false;
    compare_checks_in_file(SKELVORINE_TEST_DATA "/perftsuite.epd", 3, &kinds);
    ASSERT_FALSE(HasFatalFailure());
    options.chess960 = true;
    compare_checks_in_file(SKELVORINE_TEST_DATA "/perft960.epd", 3, &kinds);
    ASSERT_FALSE(HasFatalFailure());
    // The walk met every way of checking but en passant, which the cases
    // above cover.
    EXPECT_GT(kinds.moves, 500000u);
    EXPECT_GT(kinds.direct, 0u);
    EXPECT_GT(kinds.discovered, 0u);
    EXPECT_GT(kinds.double_check, 0u);
    EXPECT_GT(kinds.promotion, 0u);
    EXPECT_GT(kinds.castle, 0u);
}
