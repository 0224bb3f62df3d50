// The search's reports: the principal-variation lines it ranks and lengthens,
// the reporter it hands them to, and the win-draw-loss figures.
#include "search_report.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "format.h"
#include "search_record.h"
#include "search_threads.h"
#include "settings.h"
#include "trans_table.h"

namespace {

// Fitted by scripts/fit_wdl.py on the games in tests/data/wdl_fit.txt: the
// half-width a of the draw band and its softness b, cubics in
// x = min(max(ply, 12), 240) / 100 (the fitting games start after 12 plies).
// Output only: the search never reads these figures.
constexpr double WDL_A[4] = {106.983, -96.933, 156.429, -17.717};
constexpr double WDL_B[4] = {102.031, -137.544, 121.953, -25.364};
constexpr int WDL_MIN_PLY = 12;
constexpr int WDL_MAX_PLY = 240;

double cubic(const double (&c)[4], double x) { return ((c[3] * x + c[2]) * x + c[1]) * x + c[0]; }

}  // namespace

wdl_t score_to_wdl(int score, int ply, bare_kings_t bare) {
    if (is_mate_score(score)) return score > 0 ? wdl_t{1000, 0, 0} : wdl_t{0, 0, 1000};
    const double x = std::clamp(ply, WDL_MIN_PLY, WDL_MAX_PLY) / 100.0;
    double a = cubic(WDL_A, x);
    if (a < 0.0) a = 0.0;
    double b = cubic(WDL_B, x);
    if (b < 1.0) b = 1.0;
    const double win = 1.0 / (1.0 + std::exp((a - score) / b));
    const double loss = 1.0 / (1.0 + std::exp((a + score) / b));
    wdl_t wdl;
    wdl.win = bare.mover ? 0 : static_cast<int>(std::lround(win * 1000.0));
    wdl.loss = bare.other ? 0 : static_cast<int>(std::lround(loss * 1000.0));
    // Rounded up together past 1000, or to no draw at all: the smaller share
    // gives way first, then the larger, so that -score gives the mirror image.
    int& smaller = wdl.win < wdl.loss ? wdl.win : wdl.loss;
    int& larger = wdl.win < wdl.loss ? wdl.loss : wdl.win;
    if (wdl.win + wdl.loss > 1000) smaller = 1000 - larger;
    if (!bare.mover && !bare.other && wdl.win + wdl.loss == 1000) --larger;
    wdl.draw = 1000 - wdl.win - wdl.loss;
    return wdl;
}

int game_ply(const position_t* pos) {
    return 2 * (game_move_number(pos) - 1) + (pos->side_to_move == BLACK ? 1 : 0);
}

bare_kings_t bare_kings(const position_t* pos) {
    const color_t us = pos->side_to_move;
    const auto bare = [pos](color_t c) {
        return pos->num_pieces[c] == 1 && pos->num_pawns[c] == 0;
    };
    return {bare(us), bare(us ^ 1)};
}

int reported_mate_moves(int score) {
    int moves = (MATE_VALUE + 1 - abs_int(score)) / 2;
    return score < 0 ? -moves : moves;
}

namespace {

// Lengthens a line shorter than its depth with the moves the table holds for
// the positions after it, appended to `moves` from `length` on; returns the
// new length. A line the interface does not see is walked all the same while
// the search runs: a probe makes its entry current, which steers what the
// table replaces, and the search must not depend on how many lines are shown.
// After the search the table is only read.
int lengthen_from_table(search_data_t* search_data, const root_move_t* rm, move_t* moves,
                        int length, int depth, bool after_search) {
    position_t line;
    copy_position(&line, &search_data->root_pos);
    for (int k = 0; rm->pv[k] != NO_MOVE && line.ply < HASH_HISTORY_LENGTH; ++k) {
        undo_info_t undo;
        do_move(&line, rm->pv[k], &undo);
    }
    while (length < depth && length < MAX_SEARCH_PLY && line.ply < HASH_HISTORY_LENGTH) {
        const transposition_entry_t* entry =
            after_search ? peek_transposition(&search_data->table_user, &line)
                         : get_transposition(&search_data->table_user, &line);
        if (!entry || !is_move_legal(&line, entry->move)) break;
        move_t move = entry->move;
        moves[length++] = move;
        undo_info_t undo;
        do_move(&line, move, &undo);
    }
    return length;
}

// Reports the line of `rm`, the `number`th; its figures are read before the
// table is walked to lengthen it.
void report_line(search_data_t* search_data, const root_move_t* rm, int number, bool after_search) {
    search_line_t line;
    line.search_data = search_data;
    line.root_move = rm;
    line.number = number;
    line.elapsed = elapsed_time(&search_data->timer);
    line.nodes = total_nodes_searched(search_data);
    line.hashfull = get_hashfull(&search_data->table_user);
    move_t moves[MAX_SEARCH_PLY + 1];
    int length = 0;
    for (; rm->pv[length] != NO_MOVE; ++length) moves[length] = rm->pv[length];
    if (length < rm->depth)
        length = lengthen_from_table(search_data, rm, moves, length, rm->depth, after_search);
    moves[length] = NO_MOVE;
    line.moves = moves;
    search_reporter().line(&line);
}

}  // namespace

namespace {

// Sorts the root moves and reports the first `shown` of `lines` lines; the
// others are only lengthened from the table, as a reported line is.
const root_move_t* order_lines(search_data_t* search_data, int lines_depth, move_t answer,
                               int shown, int lines) {
    root_move_t* moves = search_data->root_moves;
    int count = 0;
    while (moves[count].move != NO_MOVE) ++count;
    // Stable insertion sort by score, highest first: equal scores keep their
    // order in the root list.
    for (int i = 1; i < count; ++i) {
        root_move_t moving = moves[i];
        int j = i;
        while (j > 0 && moves[j - 1].score < moving.score) {
            moves[j] = moves[j - 1];
            --j;
        }
        moves[j] = moving;
    }
    // The move answered goes before the others, which keep their order.
    const bool after_search = answer != NO_MOVE;
    for (int i = 1; after_search && i < count; ++i) {
        if (moves[i].move != answer) continue;
        root_move_t moving = moves[i];
        for (int j = i; j > 0; --j) moves[j] = moves[j - 1];
        moves[0] = moving;
        break;
    }
    // The lines are those of one iteration: a move not searched in it yet has
    // only an older score, of another depth, and one that failed low against
    // the lines has none.
    const root_move_t* first = nullptr;
    int j = 0;
    for (int i = 0; i < count && j < lines; ++i) {
        root_move_t* rm = &moves[i];
        if (rm->depth < lines_depth || rm->depth == 0 || rm->score <= -SCORE_INFINITY) continue;
        if (++j == 1) first = rm;
        if (j <= shown) {
            report_line(search_data, rm, j, after_search);
            continue;
        }
        move_t line[MAX_SEARCH_PLY + 1];
        int length = 0;
        for (; rm->pv[length] != NO_MOVE; ++length) line[length] = rm->pv[length];
        if (length < rm->depth)
            lengthen_from_table(search_data, rm, line, length, rm->depth, false);
    }
    return first;
}

}  // namespace

const root_move_t* report_multipv(search_data_t* search_data) {
    return report_multipv(search_data, static_cast<int>(search_data->current_depth));
}

const root_move_t* report_multipv(search_data_t* search_data, int lines_depth, move_t answer) {
    // The search may keep more lines than the interface asked to see (a
    // limited strength draws its answer among several): those are not reported.
    const int shown = shown_pv_lines(search_data->settings);
    const int lines = answer != NO_MOVE ? shown : multi_pv_lines(search_data->settings);
    return order_lines(search_data, lines_depth, answer, shown, lines);
}

const root_move_t* rank_root_lines(search_data_t* search_data) {
    return order_lines(search_data, static_cast<int>(search_data->current_depth), NO_MOVE, 0, 1);
}

namespace {

void report_nothing_at_depth(int) {}
void report_nothing_for_move(const position_t*, move_t) {}
void report_nothing_for_current_move(const position_t*, move_t, int) {}
void report_nothing_for_window(int, int) {}
void report_nothing_for_failure(bool, int, int) {}
void report_nothing_for_line(const search_line_t*) {}
void report_nothing_for_answer(const search_data_t*, int, uint64_t) {}
void report_nothing_for_progress(const search_data_t*, int) {}
void report_nothing_for_search(const search_data_t*) {}
void report_nothing_for_times(int, int, int) {}
void report_nothing_for_book(const options_t&, const position_t*, move_t) {}
void report_nothing_for_no_move(const options_t&, bool) {}
void report_nothing_for_bestmove(const position_t*, move_t, move_t) {}

// The reporter before one is installed: it says nothing.
const search_reporter_t silent_reporter = {
    report_nothing_at_depth,     report_nothing_for_current_move, report_nothing_for_window,
    report_nothing_for_move,     report_nothing_for_failure,      report_nothing_for_move,
    report_nothing_for_move,     report_nothing_for_line,         report_nothing_for_answer,
    report_nothing_for_progress, report_nothing_for_search,       report_nothing_for_times,
    report_nothing_for_book,     report_nothing_for_no_move,      report_nothing_for_bestmove,
};

std::atomic<const search_reporter_t*> installed_reporter{&silent_reporter};

}  // namespace

void set_search_reporter(const search_reporter_t* reporter) {
    installed_reporter = reporter != nullptr ? reporter : &silent_reporter;
}

const search_reporter_t& search_reporter() { return *installed_reporter.load(); }

void report_unsearched_answer(search_data_t* search_data) {
    const int elapsed = elapsed_time(&search_data->timer);
    search_reporter().unsearched_answer(search_data, elapsed, total_nodes_searched(search_data));
}

void report_search_progress(search_data_t* search_data, int elapsed) {
    search_reporter().progress(search_data, elapsed);
}

void report_search_stats(search_data_t* search_data) { search_reporter().statistics(search_data); }
