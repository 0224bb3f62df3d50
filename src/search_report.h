// The search's reports: the principal-variation lines it ranks and lengthens,
// the reporter it hands them to, and the win-draw-loss figures.
#pragma once

#include <cstdint>

#include "common.h"
#include "move.h"
#include "position.h"
#include "settings.h"

struct search_data_t;

// The info lines of the current iteration's principal variations, the
// progress line of a long search, and the statistics at verbosity 2, all
// handed to the installed reporter.
// The lines are those of the root moves searched at `lines_depth` or deeper,
// as many as "MultiPV" asks for, best score first; report_multipv without a
// depth takes the current iteration's. Both sort the root moves in place and
// return the root move of the first line reported (nullptr when none is),
// which the search answers: the line shown first is the move played. With
// `answer`, the move chosen after the search (a limited strength's), that
// move's line comes first and the table is read without being touched.
struct root_move_t;
const root_move_t* report_multipv(search_data_t* search_data);
const root_move_t* report_multipv(search_data_t* search_data, int lines_depth,
                                  move_t answer = NO_MOVE);
// A helper thread's report_multipv(search_data), which reports nothing: the
// root moves sorted alike (the next iteration's order breaks its ties on
// theirs), the table walked alike for the one line a helper keeps, and its
// root move returned.
const root_move_t* rank_root_lines(search_data_t* search_data);

// One principal-variation line as the search reports it: the figures are
// taken before the table is walked for the moves that lengthen the line.
struct search_line_t {
    const search_data_t* search_data;
    const root_move_t* root_move;
    int number;  // 1 for the first line
    int elapsed;
    uint64_t nodes;
    int hashfull;
    const move_t* moves;  // the root move's line lengthened from the table, NO_MOVE ended
};

// What the search tells the interface, which formats and prints it; the
// search prints nothing itself.
struct search_reporter_t {
    // A new iteration of depth `depth` starts.
    void (*iteration)(int depth);
    // The root move `move` is searched, the `number`th of the iteration.
    void (*current_move)(const position_t* pos, move_t move, int number);
    void (*aspiration_window)(int alpha, int beta);
    // A root move beat the null window and is searched again with a full one.
    void (*fail_high_research)(const position_t* pos, move_t move);
    // The iteration ended outside its window: below it when `low`.
    void (*root_failed)(bool low, int alpha, int beta);
    // The obvious move found before the search, NO_MOVE when there is none.
    void (*obvious_move)(const position_t* pos, move_t move);
    // The obvious move ends the search early.
    void (*obvious_move_ends)(const position_t* pos, move_t move);
    void (*line)(const search_line_t* line);
    // The answer of a search that a limit ended before any root move had a
    // line: depth 0, the time and nodes so far and the move.
    void (*unsearched_answer)(const search_data_t* search_data, int elapsed, uint64_t nodes);
    // The once-a-second progress line of a long search.
    void (*progress)(const search_data_t* search_data, int elapsed);
    // The statistics after a search at verbosity 2.
    void (*statistics)(const search_data_t* search_data);
    void (*time_figures)(int time_target, int time_limit, int elapsed);
    // The answer taken from the book, before its `bestmove`.
    void (*book_answer)(const options_t& settings, const position_t* pos, move_t move);
    // The answer of a position without a legal move: mated when `in_check`.
    void (*no_move_answer)(const options_t& settings, bool in_check);
    // The `bestmove` line; `best` NO_MOVE for "(none)", `ponder` NO_MOVE for none.
    void (*bestmove)(const position_t* pos, move_t best, move_t ponder);
};
// Installs the reporter the search calls (kept, not copied); until one is
// installed the search reports nothing.
void set_search_reporter(const search_reporter_t* reporter);
const search_reporter_t& search_reporter();
// The unsearched answer, the progress line and the statistics, through the
// reporter.
void report_unsearched_answer(search_data_t* search_data);
void report_search_progress(search_data_t* search_data, int elapsed);
void report_search_stats(search_data_t* search_data);

// A score as the interface reads it: "cp N", or "mate N" in moves.
int reported_mate_moves(int score);

// Expected result of a score, in per mille from the side to move's view.
struct wdl_t {
    int win;
    int draw;
    int loss;
};
// Which sides have nothing but their king, from the side to move's view.
struct bare_kings_t {
    bool mover;
    bool other;
};
// The model fitted on the engine's own games (scripts/fit_wdl.py): the score
// in centipawns at the game's ply, symmetric (the win share of s is the loss
// share of -s). A mate score is a sure result. A side with a bare king cannot
// win, so its win share counts as a draw; while both sides have more, the draw
// share is at least one per mille.
wdl_t score_to_wdl(int score, int game_ply, bare_kings_t bare);
// The game ply of a position: 0 before White's first move.
int game_ply(const position_t* pos);
bare_kings_t bare_kings(const position_t* pos);
