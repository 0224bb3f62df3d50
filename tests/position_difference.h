// Comparing two positions field by field: what taking back a move must
// restore, for the tests and the fuzz targets.
#pragma once

#include <algorithm>
#include <iterator>
#include <string>

#include "position.h"

// The first field in which two positions differ, or "" when none does. Not
// compared: the key history from the current ply on (the next move made there
// overwrites it), piece_index of empty squares, and list slots behind the
// terminators.
inline std::string position_difference(const position_t* a, const position_t* b) {
    if (a->board != a->board_storage + 64 || b->board != b->board_storage + 64) return "board";
    if (!std::equal(std::begin(a->board_storage), std::end(a->board_storage), b->board_storage))
        return "board_storage";
    for (color_t c = WHITE; c <= BLACK; ++c) {
        if (a->num_pieces[c] != b->num_pieces[c]) return "num_pieces";
        if (a->num_pawns[c] != b->num_pawns[c]) return "num_pawns";
        // Each list up to its terminator, in list order.
        if (!std::equal(a->pieces[c], a->pieces[c] + a->num_pieces[c] + 1, b->pieces[c]))
            return "pieces";
        if (!std::equal(a->pawns[c], a->pawns[c] + a->num_pawns[c] + 1, b->pawns[c]))
            return "pawns";
        if (a->piece_square_eval[c].midgame != b->piece_square_eval[c].midgame ||
            a->piece_square_eval[c].endgame != b->piece_square_eval[c].endgame)
            return "piece_square_eval";
    }
    if (!std::equal(std::begin(a->piece_count), std::end(a->piece_count), b->piece_count))
        return "piece_count";
    for (square_t sq = 0; sq < 128; ++sq)
        if (valid_board_index(sq) && a->board[sq] != EMPTY &&
            a->piece_index[sq] != b->piece_index[sq])
            return "piece_index";
    if (a->side_to_move != b->side_to_move) return "side_to_move";
    if (a->prev_move != b->prev_move) return "prev_move";
    if (a->ep_square != b->ep_square) return "ep_square";
    if (a->fifty_move_counter != b->fifty_move_counter) return "fifty_move_counter";
    if (a->ply != b->ply) return "ply";
    if (a->start_move_number != b->start_move_number) return "start_move_number";
    if (!std::equal(std::begin(a->material_eval), std::end(a->material_eval), b->material_eval))
        return "material_eval";
    if (a->castle_rights != b->castle_rights) return "castle_rights";
    if (a->chess960 != b->chess960) return "chess960";
    if (!std::equal(std::begin(a->king_home), std::end(a->king_home), b->king_home))
        return "king_home";
    for (color_t c = WHITE; c <= BLACK; ++c)
        if (!std::equal(std::begin(a->rook_home[c]), std::end(a->rook_home[c]), b->rook_home[c]))
            return "rook_home";
    if (a->is_check != b->is_check) return "is_check";
    if (a->check_square != b->check_square) return "check_square";
    if (a->hash != b->hash) return "hash";
    if (a->pawn_hash != b->pawn_hash) return "pawn_hash";
    if (a->material_hash != b->material_hash) return "material_hash";
    if (!std::equal(a->hash_history, a->hash_history + a->ply, b->hash_history))
        return "hash_history";
    return "";
}
