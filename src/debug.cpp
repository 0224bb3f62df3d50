// Self-checks of the position and move invariants, always compiled in, and the
// fatal assertion that every module's checks end in.
#include "debug.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// The result points into the argument instead of a copy, so it lives as long as `path` does. A
// null path gives an empty string, a path without a slash comes back whole, and "src/" gives an
// empty name.
const char* source_basename(const char* path) {
    if (path == nullptr) return "";
    const char* slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

void assertion_failed(const char* expression, const char* file, unsigned line,
                      const char* function) {
    // Straight to the standard streams: the message must get out even when the
    // output module is redirected or is itself what broke.
    fprintf(stdout, "Assertion failed: %s, module %s, line %u, function %s\n", expression,
            source_basename(file), line, function);
    // abort() need not flush stdio buffers, so a message still held for a pipe or a file could be
    // lost without this.
    fflush(stdout);
    fprintf(stderr, "Assertion failed: %s, module %s, line %u, function %s\n", expression,
            source_basename(file), line, function);
    fflush(stderr);
    // Never returns, so the code after a failed check can rely on the condition having held.
    abort();
}

namespace {

// Bounds are folded into the checks of the invariants themselves, so that a
// corrupt record fails with the invariant's message instead of reading outside
// its arrays.
bool in_range(int value, int limit) { return value >= 0 && value < limit; }

}  // namespace

// Compares the board with the piece lists in both directions, then the piece counts, and the
// stored keys last, so that a broken list is reported as such and not as a hash mismatch.
void _check_board_validity(const position_t* pos) {
    // Slot 0 of each piece list belongs to the king. The bounds test stands first because the
    // square is then used as a board index.
    SKV_CHECK_MSG(
        valid_board_index(pos->pieces[WHITE][0]) && pos->board[pos->pieces[WHITE][0]] == WK,
        "pos->board[pos->pieces[WHITE][0]] == WK");
    SKV_CHECK_MSG(
        valid_board_index(pos->pieces[BLACK][0]) && pos->board[pos->pieces[BLACK][0]] == BK,
        "pos->board[pos->pieces[BLACK][0]] == BK");
    SKV_CHECK(pos->num_pawns[WHITE] <= 8);
    SKV_CHECK(pos->num_pawns[BLACK] <= 8);

    int my_piece_count[16] = {};
    // Ranks are 16 apart, so the walk from 0x00 to 0x77 also crosses gaps such as 0x08 to 0x0f,
    // which the mask test skips before the board is read.
    for (square_t sq = A1; sq <= H8; ++sq) {
        if (!valid_board_index(sq) || pos->board[sq] == EMPTY) continue;
        const piece_t piece = pos->board[sq];
        // Must precede the lookups below: a code under 16 gives side 0 or 1 and a valid counter.
        // BN, 10, gives side 1 and type 2.
        SKV_CHECK_MSG(in_range(piece, 16), "pos->board[sq] < 16");
        const color_t side = piece_color(piece);
        // Pawns and other pieces are numbered in separate lists, so a pawn and the king of one
        // side may both have index 0.
        if (piece_type(piece) == PAWN) {
            SKV_CHECK_MSG(in_range(pos->piece_index[sq], MAX_PAWN_ENTRIES) &&
                              pos->pawns[side][pos->piece_index[sq]] == sq,
                          "pos->pawns[side][pos->piece_index[sq]] == sq");
        } else {
            SKV_CHECK_MSG(in_range(pos->piece_index[sq], MAX_PIECE_ENTRIES) &&
                              pos->pieces[side][pos->piece_index[sq]] == sq,
                          "pos->pieces[side][pos->piece_index[sq]] == sq");
        }
        ++my_piece_count[piece];
    }
    SKV_CHECK(my_piece_count[WK] == 1);
    SKV_CHECK(my_piece_count[BK] == 1);
    // Empty squares were skipped above, so piece_count[EMPTY] has to be 0.
    for (int i = 0; i < 16; ++i) {
        SKV_CHECK(my_piece_count[i] == pos->piece_count[i]);
    }

    // These lengths bound the loops below. A negative pawn count passes the <= 8 checks above but
    // fails here.
    SKV_CHECK_MSG(in_range(pos->num_pieces[WHITE], MAX_PIECE_ENTRIES) &&
                      in_range(pos->num_pieces[BLACK], MAX_PIECE_ENTRIES) &&
                      in_range(pos->num_pawns[WHITE], MAX_PAWN_ENTRIES) &&
                      in_range(pos->num_pawns[BLACK], MAX_PAWN_ENTRIES),
                  "list lengths within the lists");
    // The other direction, from list to board index. A square listed twice fails, since
    // piece_index can match only one of its two slots.
    for (int i = 0; i < pos->num_pieces[0]; ++i) {
        SKV_CHECK_MSG(
            valid_board_index(pos->pieces[0][i]) && pos->piece_index[pos->pieces[0][i]] == i,
            "pos->piece_index[pos->pieces[0][i]] == i");
    }
    for (int i = 0; i < pos->num_pawns[0]; ++i) {
        SKV_CHECK_MSG(
            valid_board_index(pos->pawns[0][i]) && pos->piece_index[pos->pawns[0][i]] == i,
            "pos->piece_index[pos->pawns[0][i]] == i");
    }
    for (int i = 0; i < pos->num_pieces[1]; ++i) {
        SKV_CHECK_MSG(
            valid_board_index(pos->pieces[1][i]) && pos->piece_index[pos->pieces[1][i]] == i,
            "pos->piece_index[pos->pieces[1][i]] == i");
    }
    for (int i = 0; i < pos->num_pawns[1]; ++i) {
        SKV_CHECK_MSG(
            valid_board_index(pos->pawns[1][i]) && pos->piece_index[pos->pawns[1][i]] == i,
            "pos->piece_index[pos->pawns[1][i]] == i");
    }

    SKV_CHECK(hash_position(pos) == pos->hash);
    SKV_CHECK(hash_pawns(pos) == pos->pawn_hash);
    SKV_CHECK(hash_material(pos) == pos->material_hash);
}

// Call this before the move is made: the moving piece must still stand on its from square.
void _check_move_validity(const position_t* pos, move_t move) {
    const square_t from = get_move_from(move);
    const square_t to = get_move_to(move);
    const piece_t piece = get_move_piece(move);
    const piece_t capture = get_move_capture(move);
    SKV_CHECK_MSG(valid_board_index(from) && valid_board_index(to),
                  "!((from) & 0x88) && !((to) & 0x88)");
    SKV_CHECK(pos->board[from] == piece);
    // An en passant victim does not stand on the target square, so that move goes to the branch
    // that wants the square empty. Chess960 castling is exempt there, because the king may end
    // where it or its rook already stood.
    if (capture != EMPTY && !is_move_enpassant(move)) {
        SKV_CHECK(pos->board[to] == capture);
    } else if (!(pos->chess960 && is_move_castle(move))) {
        SKV_CHECK(pos->board[to] == EMPTY);
    }
}

// The same key comparison as in _check_board_validity, without the walk over board and lists.
void _check_position_hash(const position_t* pos) { SKV_CHECK(hash_position(pos) == pos->hash); }

void _check_pseudo_move_legality(position_t* pos, move_t move) {
    const bool legal = is_move_legal(pos, move);
    const bool pseudo_legal = is_pseudo_move_legal(pos, move);
    SKV_CHECK(legal == pseudo_legal);
}

// Plays the line by recursion and takes it back in reverse: for moves a, b, NO_MOVE it does a,
// does b, undoes b, undoes a. The list must end in NO_MOVE, the only thing that stops the
// recursion.
void _check_line(position_t* pos, move_t* moves) {
    if (*moves == NO_MOVE) return;
    // Each depth keeps its own undo record, which has to survive until the deeper moves are taken
    // back.
    undo_info_t undo;
    if (*moves == NULL_MOVE) {
        do_nullmove(pos, &undo);
        _check_line(pos, moves + 1);
        undo_nullmove(pos, &undo);
    } else {
        do_move(pos, *moves, &undo);
        _check_line(pos, moves + 1);
        undo_move(pos, *moves, &undo);
    }
}
