// Making and taking back moves: the special moves, castling rights, Chess960
// castling arrangements and null moves.
#include <gtest/gtest.h>

#include <cstring>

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
    // The file of a wing without a right keeps whatever the FEN reader left in
    // it, here the king's file or the file of the other side's rook: a move
    // from or to a home must still clear the right that home belongs to.
    struct case_t {
        const char* fen;
        square_t from;
        square_t to;
    };
    const case_t cases[] = {
        {"kr6/8/8/8/8/8/8/4K3 b b - 0 1", A8, A7},      // the king steps off
        {"1kr5/8/8/8/8/8/8/2R1K3 w Cc - 0 1", C1, C8},  // the rook is taken
        {"1kr5/8/8/8/8/8/8/2R1K3 b Cc - 0 1", C8, C7},  // the rook moves
    };
    options.chess960 = true;
    for (const auto& c : cases) {
        position_t pos;
        {
            CapturedOutput warnings;  // White's rights are dropped with a warning
            set_position(&pos, c.fen);
        }
        EXPECT_EQ(pos.castle_rights, BLACK_OO) << c.fen;
        const move_t move = find_move(&pos, c.from, c.to);
        ASSERT_NE(move, NO_MOVE) << c.fen;
        undo_info_t undo;
        do_move(&pos, move, &undo);
        EXPECT_EQ(pos.castle_rights, 0) << c.fen;
        EXPECT_EQ(pos.hash, hash_position(&pos)) << c.fen;
    }
    options.chess960 = false;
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
