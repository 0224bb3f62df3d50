// Fuzz target: arbitrary text read as FEN, in standard chess and in Chess960.
// A position the engine accepts keeps every invariant through each move
// generator, making and taking back each legal move, the move selector, the
// evaluation and SEE, and reads back the same from its own FEN. Through the
// `position fen` command, text that is rejected leaves the current position
// (castling geometry included) as it was.
#include <cctype>
#include <string>

#include "eval_caches_fixture.h"
#include "fuzz_support.h"
#include "move_selection.h"
#include "static_exchange_eval.h"
#include "uci.h"

namespace {

// Whether two positions castle alike: the same rules, and the same files for
// the king and rook of every right (a file that no right uses may differ).
bool same_geometry_for(uint8_t rights, const position_t* a, const position_t* b) {
    if (a->chess960 != b->chess960) return false;
    for (color_t c = WHITE; c <= BLACK; ++c) {
        const bool king_side = rights & (WHITE_OO << c);
        const bool queen_side = rights & (WHITE_OOO << c);
        if ((king_side || queen_side) && a->king_home[c] != b->king_home[c]) return false;
        if (king_side && a->rook_home[c][KING_SIDE] != b->rook_home[c][KING_SIDE]) return false;
        if (queen_side && a->rook_home[c][QUEEN_SIDE] != b->rook_home[c][QUEEN_SIDE]) return false;
    }
    return true;
}

// Every generator against the legal move list and the legality tests; the
// legal list is also what captures and quiet moves filtered by is_move_legal give.
void check_generators(position_t* pos, const move_t* legal, int legal_count) {
    move_t captures[MAX_MOVES], quiets[MAX_MOVES], combined[MAX_MOVES];
    const int capture_count = generate_piece_captures(pos, captures);
    const int quiet_count = generate_pseudo_quiet_moves(pos, quiets);
    FUZZ_CHECK(capture_count + quiet_count < MAX_MOVES, fuzz_fen(pos));
    for (int i = 0; i < capture_count; ++i) {
        _check_move_validity(pos, captures[i]);
        FUZZ_CHECK(is_move_capture(captures[i]) || is_move_promote(captures[i]),
                   fuzz_where(pos, captures[i]));
    }
    for (int i = 0; i < quiet_count; ++i) {
        _check_move_validity(pos, quiets[i]);
        FUZZ_CHECK(!is_move_capture(quiets[i]) && !is_move_promote(quiets[i]),
                   fuzz_where(pos, quiets[i]));
    }

    std::copy(captures, captures + capture_count, combined);
    std::copy(quiets, quiets + quiet_count, combined + capture_count);
    const int combined_count = capture_count + quiet_count;
    int reference_count = 0;
    for (int i = 0; i < combined_count; ++i) {
        const bool listed = fuzz_contains(legal, legal_count, combined[i]);
        FUZZ_CHECK(is_move_legal(pos, combined[i]) == listed, fuzz_where(pos, combined[i]));
        reference_count += listed ? 1 : 0;
    }
    FUZZ_CHECK(reference_count == legal_count, fuzz_fen(pos) + " legal " +
                                                   std::to_string(legal_count) + " reference " +
                                                   std::to_string(reference_count));
    for (int i = 0; i < legal_count; ++i) {
        FUZZ_CHECK(std::count(legal, legal + legal_count, legal[i]) == 1,
                   fuzz_where(pos, legal[i]));
        _check_move_validity(pos, legal[i]);
    }

    move_t pseudo[MAX_MOVES], quiescence[MAX_MOVES];
    const int pseudo_count = generate_pseudo_moves(pos, pseudo);
    if (is_check(pos)) {
        move_t evasions[MAX_MOVES];
        const int evasion_count = generate_evasions(pos, evasions);
        FUZZ_CHECK(evasion_count == legal_count && std::equal(legal, legal + legal_count, evasions),
                   fuzz_fen(pos));
        FUZZ_CHECK(pseudo_count == legal_count && std::equal(legal, legal + legal_count, pseudo),
                   fuzz_fen(pos));
        for (bool checks : {false, true}) {
            const int count = generate_quiescence_moves(pos, quiescence, checks);
            FUZZ_CHECK(count == legal_count && std::equal(legal, legal + legal_count, quiescence),
                       fuzz_fen(pos));
        }
        return;
    }

    FUZZ_CHECK(
        pseudo_count == combined_count && std::equal(pseudo, pseudo + pseudo_count, combined),
        fuzz_fen(pos));
    for (int i = 0; i < pseudo_count; ++i) {
        _check_pseudo_move_legality(pos, pseudo[i]);
        FUZZ_CHECK(is_plausible_move_legal(pos, pseudo[i]) == is_move_legal(pos, pseudo[i]),
                   fuzz_where(pos, pseudo[i]));
    }

    move_t quiet_checks[MAX_MOVES];
    const int check_count = generate_quiet_checks(pos, quiet_checks);
    FUZZ_CHECK(capture_count + check_count < MAX_MOVES, fuzz_fen(pos));
    for (int i = 0; i < check_count; ++i) {
        const move_t move = quiet_checks[i];
        _check_move_validity(pos, move);
        FUZZ_CHECK(fuzz_contains(quiets, quiet_count, move), fuzz_where(pos, move));
        if (!is_move_legal(pos, move)) continue;
        undo_info_t undo;
        do_move(pos, move, &undo);
        const bool gives_check = is_check(pos);
        undo_move(pos, move, &undo);
        FUZZ_CHECK(gives_check, "quiet check that gives none: " + fuzz_where(pos, move));
    }
    int count = generate_quiescence_moves(pos, quiescence, false);
    FUZZ_CHECK(count == capture_count && std::equal(captures, captures + capture_count, quiescence),
               fuzz_fen(pos));
    count = generate_quiescence_moves(pos, quiescence, true);
    FUZZ_CHECK(count == capture_count + check_count &&
                   std::equal(captures, captures + capture_count, quiescence) &&
                   std::equal(quiet_checks, quiet_checks + check_count, quiescence + capture_count),
               fuzz_fen(pos));
}

// The move selector serves each legal move once, whatever hash move it is given.
void check_selector(position_t* pos, const move_t* legal, int legal_count, move_t hash_move) {
    move_selector_t selector;
    init_move_selector(&selector, &root_data, pos, PV_GENERATOR, nullptr, hash_move, 0, 0);
    move_t served[MAX_MOVES];
    int served_count = 0;
    for (move_t move = select_move(&selector); move != NO_MOVE; move = select_move(&selector)) {
        FUZZ_CHECK(served_count < legal_count, "selector serves too many moves: " + fuzz_fen(pos));
        FUZZ_CHECK(fuzz_contains(legal, legal_count, move),
                   "selector serves an illegal move: " + fuzz_where(pos, move) + " hash move " +
                       fuzz_move_text(pos, hash_move));
        FUZZ_CHECK(!fuzz_contains(served, served_count, move),
                   "selector serves a move twice: " + fuzz_where(pos, move));
        served[served_count++] = move;
    }
    FUZZ_CHECK(served_count == legal_count, "selector leaves moves out: " + fuzz_fen(pos));
}

// Move words of a neighbouring position (the same side to move, after one of
// its moves and a null move) tested here as a hash move would be.
void check_foreign_moves(position_t* pos, const move_t* legal, int legal_count) {
    if (is_check(pos)) return;
    static position_t before;
    copy_position(&before, pos);
    for (int i = 0; i < legal_count; ++i) {
        undo_info_t undo, null_undo;
        do_move(pos, legal[i], &undo);
        const bool gives_check = is_check(pos);
        if (!gives_check) {
            do_nullmove(pos, &null_undo);
            move_t other[MAX_MOVES];
            const int other_count = fuzz_legal_moves(pos, other);
            for (int j = 0; j < legal_count; ++j)
                FUZZ_CHECK(is_plausible_move_legal(pos, legal[j]) ==
                               fuzz_contains(other, other_count, legal[j]),
                           "after " + fuzz_move_text(pos, legal[i]) +
                               " and a null move: " + fuzz_where(pos, legal[j]));
            undo_nullmove(pos, &null_undo);
            undo_move(pos, legal[i], &undo);
            for (int j = 0; j < other_count; ++j)
                FUZZ_CHECK(is_plausible_move_legal(pos, other[j]) ==
                               fuzz_contains(legal, legal_count, other[j]),
                           fuzz_where(pos, other[j]));
            if (other_count > 0) check_selector(pos, legal, legal_count, other[0]);
        } else {
            undo_move(pos, legal[i], &undo);
        }
        FUZZ_CHECK(position_difference(pos, &before).empty(), fuzz_where(pos, legal[i]));
    }
}

// Each legal move made and taken back: the position after it keeps every
// invariant, and taking it back restores every field.
void check_make_unmake(position_t* pos, const move_t* legal, int legal_count) {
    static position_t before;
    copy_position(&before, pos);
    for (int i = 0; i < legal_count; ++i) {
        const move_t move = legal[i];
        FUZZ_CHECK(is_move_legal(pos, move), fuzz_where(pos, move));
        if (!is_check(pos)) FUZZ_CHECK(is_plausible_move_legal(pos, move), fuzz_where(pos, move));
        fuzz_check_move_effect(pos, move);
        undo_info_t undo;
        do_move(pos, move, &undo);
        fuzz_check_position(pos);
        FUZZ_CHECK(pos->prev_move == move && pos->ply == before.ply + 1, fuzz_fen(pos));
        undo_move(pos, move, &undo);
        const std::string difference = position_difference(pos, &before);
        FUZZ_CHECK(difference.empty(), difference + " not restored after " + fuzz_where(pos, move));
    }
    if (!is_check(pos)) {
        undo_info_t undo;
        do_nullmove(pos, &undo);
        fuzz_check_position(pos);
        undo_nullmove(pos, &undo);
        const std::string difference = position_difference(pos, &before);
        FUZZ_CHECK(difference.empty(),
                   difference + " not restored after a null move: " + fuzz_fen(pos));
    }
}

// The evaluation is a finite score, mirrors to the same score, and SEE stays
// between losing the mover and winning the victim.
void check_eval_and_see(position_t* pos, const move_t* legal, int legal_count) {
    eval_data_t ed;
    const int32_t score = full_eval(test_caches(), pos, &ed);
    FUZZ_CHECK(!is_mate_score(score) && score > -SCORE_INFINITY && score < SCORE_INFINITY,
               fuzz_fen(pos) + " eval " + std::to_string(score));
    _check_eval_symmetry(test_caches(), pos, score);
    const int32_t simple = simple_eval(test_caches(), pos);
    FUZZ_CHECK(!is_mate_score(simple), fuzz_fen(pos) + " simple eval " + std::to_string(simple));
    is_draw(pos);

    for (int i = 0; i < legal_count; ++i) {
        const move_t move = legal[i];
        if (is_move_castle(move)) continue;
        const int see = static_exchange_eval(pos, move);
        const int victim = material_values[get_move_capture(move)];
        const int mover = material_values[get_move_piece(move)];
        FUZZ_CHECK(see <= victim && see >= victim - mover,
                   fuzz_where(pos, move) + " see " + std::to_string(see));
        const int sign = static_exchange_sign(pos, move);
        FUZZ_CHECK(sign == 1 || sign == see, fuzz_where(pos, move));
    }
}

// Move text of each legal move reads back as the same move.
void check_move_text(position_t* pos, const move_t* legal, int legal_count) {
    for (int i = 0; i < legal_count; ++i) {
        const move_t move = legal[i];
        fuzz_check_san_round_trip(pos, move);
        char coord[16];
        move_to_coord_str(pos, move, coord);
        FUZZ_CHECK(coord_str_to_move(pos, coord) == move, fuzz_where(pos, move) + " text " + coord);
    }
}

// The position's FEN reads back to the same keys, geometry and FEN.
void check_fen_round_trip(const position_t* pos) {
    static position_t again;
    const std::string fen = fuzz_fen(pos);
    bool ok = false;
    set_position(&again, fen.c_str(), &ok);
    FUZZ_CHECK(ok, fen);
    FUZZ_CHECK(fuzz_fen(&again) == fen, fen + " reads back as " + fuzz_fen(&again));
    FUZZ_CHECK(again.hash == pos->hash && again.pawn_hash == pos->pawn_hash &&
                   again.material_hash == pos->material_hash,
               fen);
    FUZZ_CHECK(again.is_check == pos->is_check && again.ep_square == pos->ep_square &&
                   again.castle_rights == pos->castle_rights &&
                   again.fifty_move_counter == pos->fifty_move_counter,
               fen);
    FUZZ_CHECK(same_geometry_for(pos->castle_rights, pos, &again), fen);
}

// A line of a few plies, with a null move among them, made and taken back by
// _check_line, which asserts on the way; the position comes back whole.
void check_line(position_t* pos) {
    static position_t before;
    copy_position(&before, pos);
    move_t line[9];
    undo_info_t undo[8];
    int length = 0;
    for (; length < 8; ++length) {
        move_t legal[MAX_MOVES];
        const int count = fuzz_legal_moves(pos, legal);
        if (length == 3 && !is_check(pos)) {
            line[length] = NULL_MOVE;
            do_nullmove(pos, &undo[length]);
            continue;
        }
        if (count == 0) break;
        line[length] = legal[(length * 7) % count];
        do_move(pos, line[length], &undo[length]);
    }
    line[length] = NO_MOVE;
    for (int i = length - 1; i >= 0; --i) {
        if (line[i] == NULL_MOVE)
            undo_nullmove(pos, &undo[i]);
        else
            undo_move(pos, line[i], &undo[i]);
    }
    _check_line(pos, line);
    const std::string difference = position_difference(pos, &before);
    FUZZ_CHECK(difference.empty(), difference + " not restored after a line: " + fuzz_fen(pos));
}

void check_playable(position_t* pos) {
    fuzz_check_position(pos);
    move_t legal[MAX_MOVES];
    const int legal_count = fuzz_legal_moves(pos, legal);
    check_generators(pos, legal, legal_count);
    check_make_unmake(pos, legal, legal_count);
    check_selector(pos, legal, legal_count, NO_MOVE);
    check_foreign_moves(pos, legal, legal_count);
    check_eval_and_see(pos, legal, legal_count);
    check_move_text(pos, legal, legal_count);
    check_line(pos);
    check_fen_round_trip(pos);
}

// The text straight into set_position.
void check_direct(const char* text) {
    static position_t pos;
    bool ok = false;
    const char* end = set_position(&pos, text, &ok);
    FUZZ_CHECK(end >= text && end <= text + strlen(text), "set_position stopped outside the text");
    if (!ok) return;
    FUZZ_CHECK(pos.hash == hash_position(&pos) && pos.pawn_hash == hash_pawns(&pos) &&
                   pos.material_hash == hash_material(&pos),
               fuzz_fen(&pos));
    if (is_position_playable(&pos)) {
        check_playable(&pos);
    } else {
        // Not playable (castling may read otherwise with two kings of a
        // colour), but its board and side to move read back as written.
        static position_t again;
        const std::string fen = fuzz_fen(&pos);
        bool again_ok = false;
        set_position(&again, fen.c_str(), &again_ok);
        const std::string written = fuzz_fen(&again);
        FUZZ_CHECK(again_ok && written.substr(0, written.find(' ', written.find(' ') + 1)) ==
                                   fen.substr(0, fen.find(' ', fen.find(' ') + 1)),
                   fen + " reads back as " + written);
    }
}

// The text as the rest of a `position fen` command line, as the command loop
// hands it over: no newline, NUL bytes behind it.
void check_position_command(const char* text) {
    std::string line = "position fen ";
    for (const char* p = text; *p != '\0' && *p != '\n'; ++p) line += *p;
    // The command loop drops a trailing '\r' too.
    while (line.back() == '\r') line.pop_back();
    const std::string fen_text(line, strlen("position fen "));

    handle_uci_input(const_cast<char*>("position startpos"));
    static position_t before;
    copy_position(&before, &root_data.root_pos);

    // What the command should make of it.
    static position_t expected;
    const char* start = fen_text.c_str();
    while (isspace(static_cast<unsigned char>(*start))) ++start;
    bool ok = false;
    const char* rest = set_position(&expected, start, &ok);
    const bool accepted = ok && is_position_playable(&expected);
    while (isspace(static_cast<unsigned char>(*rest))) ++rest;
    const bool has_moves = strncasecmp(rest, "moves", 5) == 0;
    const std::string expected_fen = accepted ? fuzz_fen(&expected) : "";

    std::string buffer = line;
    buffer.append(8, '\0');
    handle_uci_input(buffer.data());
    fuzz_check_position(&root_data.root_pos);
    if (!accepted) {
        const std::string difference = position_difference(&root_data.root_pos, &before);
        FUZZ_CHECK(difference.empty(), difference + " changed by a rejected position: " + line);
    } else if (!has_moves) {
        FUZZ_CHECK(fuzz_fen(&root_data.root_pos) == expected_fen, line);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_start_engine();
    fuzz_text_t text(data, size);
    for (bool chess960 : {false, true}) {
        options.chess960 = chess960;
        check_direct(text.get());
        check_position_command(text.get());
    }
    options.chess960 = false;
    return 0;
}
