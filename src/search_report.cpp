// The search's reports: the principal-variation lines, the once-a-second
// progress line, the end-of-search statistics and the win-draw-loss figures.
#include "search_report.h"

#include <cinttypes>
#include <cmath>

#include "format.h"
#include "output.h"
#include "search_record.h"
#include "search_threads.h"
#include "settings.h"
#include "trans_table.h"

namespace {

// Fitted by scripts/fit_wdl.py on the games in tests/data/wdl_fit.txt:
// a(x) = A0 + A1 x and b(x) = B0 + B1 x with x = min(ply, 160) / 100, the
// score shifted by C. Output only: the search never reads these figures.
constexpr double WDL_A0 = -2.40, WDL_A1 = 113.50, WDL_B0 = 128.66, WDL_B1 = 6.91, WDL_C = 148.09;

}  // namespace

wdl_t score_to_wdl(int score, int ply) {
    if (is_mate_score(score)) return score > 0 ? wdl_t{1000, 0, 0} : wdl_t{0, 0, 1000};
    const double x = (ply < 0 ? 0 : (ply > 160 ? 160 : ply)) / 100.0;
    double a = WDL_A0 + WDL_A1 * x;
    if (a < 0.0) a = 0.0;
    double b = WDL_B0 + WDL_B1 * x;
    if (b < 1.0) b = 1.0;
    const double t = score - WDL_C;
    const double win = 1.0 / (1.0 + std::exp((a - t) / b));
    const double loss = 1.0 / (1.0 + std::exp((a + t) / b));
    wdl_t wdl;
    wdl.win = static_cast<int>(std::lround(win * 1000.0));
    wdl.loss = static_cast<int>(std::lround(loss * 1000.0));
    if (wdl.win + wdl.loss > 1000) wdl.loss = 1000 - wdl.win;
    wdl.draw = 1000 - wdl.win - wdl.loss;
    return wdl;
}

int game_ply(const position_t* pos) {
    return 2 * (game_move_number(pos) - 1) + (pos->side_to_move == BLACK ? 1 : 0);
}

void print_wdl(const options_t& settings, int score, const position_t* pos) {
    if (!settings.show_wdl) return;
    const wdl_t wdl = score_to_wdl(score, game_ply(pos));
    print_out(" wdl %d %d %d", wdl.win, wdl.draw, wdl.loss);
}

int reported_mate_moves(int score) {
    int moves = (MATE_VALUE + 1 - abs_int(score)) / 2;
    return score < 0 ? -moves : moves;
}

namespace {

// Lengthens a line shorter than its depth with the moves the table holds for
// the positions after it, printing them when `shown`. A line the interface
// does not see is walked all the same while the search runs: a probe makes its
// entry current, which steers what the table replaces, and the search must not
// depend on how many lines are printed. After the search the table is only
// read.
void lengthen_from_table(search_data_t* search_data, const root_move_t* rm, int printed, int depth,
                         bool shown, bool after_search) {
    position_t line;
    copy_position(&line, &search_data->root_pos);
    for (int k = 0; rm->pv[k] != NO_MOVE && line.ply < HASH_HISTORY_LENGTH; ++k) {
        undo_info_t undo;
        do_move(&line, rm->pv[k], &undo);
    }
    while (printed < depth && line.ply < HASH_HISTORY_LENGTH) {
        const transposition_entry_t* entry =
            after_search ? peek_transposition(&search_data->table_user, &line)
                         : get_transposition(&search_data->table_user, &line);
        if (!entry || !is_move_legal(&line, entry->move)) break;
        move_t move = entry->move;
        if (shown) print_coord_move(&line, move);
        undo_info_t undo;
        do_move(&line, move, &undo);
        ++printed;
    }
}

void print_line(search_data_t* search_data, const root_move_t* rm, int number, bool after_search) {
    const int depth = rm->depth;
    if (search_data->settings.verbosity > 0) {
        static char san[MAX_SEARCH_PLY * 8 + 8];
        position_t scratch;
        copy_position(&scratch, &search_data->root_pos);
        move_list_to_san_str(&scratch, rm->pv, san);
        print_out("info string sanpv %s\n", san);
    }
    int elapsed = elapsed_time(&search_data->timer);
    uint64_t nodes = total_nodes_searched(search_data);
    const char* bound = rm->score_type == SCORE_LOWERBOUND   ? " lowerbound"
                        : rm->score_type == SCORE_UPPERBOUND ? " upperbound"
                                                             : "";
    if (is_mate_score(rm->score))
        print_out("info multipv %d depth %d seldepth %d score mate %d", number, depth, rm->seldepth,
                  reported_mate_moves(rm->score));
    else
        print_out("info multipv %d depth %d seldepth %d score cp %d", number, depth, rm->seldepth,
                  rm->score);
    print_wdl(search_data->settings, rm->score, &search_data->root_pos);
    print_out("%s time %d nodes %" PRIu64, bound, elapsed + 1, nodes);
    if (search_data->settings.verbosity == 2)
        print_out(" qnodes %" PRIu64 " pvnodes %" PRIu64, search_data->qnodes_searched,
                  search_data->pvnodes_searched);
    uint64_t nps = nodes / static_cast<uint64_t>(elapsed + 2) * 1000;
    print_out(" nps %" PRIu64 " hashfull %d tbhits %d pv ", nps,
              get_hashfull(&search_data->table_user), search_data->tbhits);
    int printed = print_move_list(&search_data->root_pos, rm->pv);
    if (printed < depth) lengthen_from_table(search_data, rm, printed, depth, true, after_search);
    print_out("\n");
}

}  // namespace

namespace {

// Sorts the root moves and prints the first `shown` of `lines` lines; the
// others are only lengthened from the table, as a printed line is.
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
            print_line(search_data, rm, j, after_search);
            continue;
        }
        int length = 0;
        while (rm->pv[length] != NO_MOVE) ++length;
        if (length < rm->depth)
            lengthen_from_table(search_data, rm, length, rm->depth, false, false);
    }
    return first;
}

}  // namespace

const root_move_t* print_multipv(search_data_t* search_data) {
    return print_multipv(search_data, static_cast<int>(search_data->current_depth));
}

const root_move_t* print_multipv(search_data_t* search_data, int lines_depth, move_t answer) {
    // The search may keep more lines than the interface asked to see (a
    // limited strength draws its answer among several): those are not printed.
    const int shown = shown_pv_lines(search_data->settings);
    const int lines = answer != NO_MOVE ? shown : multi_pv_lines(search_data->settings);
    return order_lines(search_data, lines_depth, answer, shown, lines);
}

const root_move_t* rank_root_lines(search_data_t* search_data) {
    return order_lines(search_data, static_cast<int>(search_data->current_depth), NO_MOVE, 0, 1);
}

void print_unsearched_answer(search_data_t* search_data) {
    const int elapsed = elapsed_time(&search_data->timer);
    const uint64_t nodes = total_nodes_searched(search_data);
    print_out("info depth 0 time %d nodes %" PRIu64 " nps %" PRIu64 " pv ", elapsed + 1, nodes,
              nodes / static_cast<uint64_t>(elapsed + 2) * 1000);
    print_move_list(&search_data->root_pos, search_data->pv);
    print_out("\n");
}

void print_search_progress(search_data_t* search_data, int elapsed) {
    const uint64_t nodes = total_nodes_searched(search_data);
    print_out("info time %d nodes %" PRIu64, elapsed, nodes);
    if (search_data->settings.verbosity == 2)
        print_out(" qnodes %" PRIu64 " pvnodes %" PRIu64, search_data->qnodes_searched,
                  search_data->pvnodes_searched);
    uint64_t nps = nodes / static_cast<uint64_t>(elapsed > 0 ? elapsed : 1) * 1000;
    print_out(" nps %" PRIu64 " hashfull %d\n", nps, get_hashfull(&search_data->table_user));
}

namespace {

void print_selection_shares(uint64_t node_count, const int* stats) {
    int32_t n = static_cast<int32_t>(static_cast<uint32_t>(node_count));
    int sum = 0;
    for (int k = 0; k < 15; ++k) sum += stats[k];
    float total = n != 0 ? static_cast<float>(n) : 1.0f;
    print_out("%.2f ", static_cast<double>(static_cast<float>(n - sum) / total));
    for (int k = 0; k < 15; ++k) {
        float share = static_cast<float>(stats[k]) / total;
        print_out("%.2f ", static_cast<double>(share));
        if (share < 0.005f && stats[k + 1] <= stats[k]) break;
    }
}

}  // namespace

void print_search_stats(search_data_t* search_data) {
    int d = static_cast<int>(search_data->current_depth);
    if (d >= MAX_SEARCH_PLY) d = MAX_SEARCH_PLY - 1;
    print_out("info string transposition cutoffs ");
    for (int i = 0; i <= d; ++i) print_out("%d ", search_data->transposition_cutoffs[i]);
    print_out("\ninfo string nullmove cutoffs ");
    for (int i = 0; i <= d; ++i) print_out("%d ", search_data->nullmove_cutoffs[i]);
    print_out("\ninfo string razoring attempts/cutoffs by depth %d/%d %d/%d %d/%d\n",
              search_data->razor_attempts[0], search_data->razor_cutoffs[0],
              search_data->razor_attempts[1], search_data->razor_cutoffs[1],
              search_data->razor_attempts[2], search_data->razor_cutoffs[2]);
    print_out("info string move selection ");
    print_selection_shares(search_data->nodes_searched, search_data->move_selection_stats);
    print_out("\ninfo string pv move selection ");
    print_selection_shares(search_data->pvnodes_searched, search_data->pv_move_selection_stats);
    print_out("\ninfo string scores by iteration ");
    for (int i = 0; i <= d; ++i) print_out("%d ", search_data->scores_by_iteration[i]);
    print_out("\n");
    if (search_data->obvious_move != NO_MOVE) print_out("info string this move seemed obvious\n");
    print_out("info string root fail highs %d fail lows %d exact results %d\n",
              search_data->root_fail_highs, search_data->root_fail_lows,
              d - search_data->root_fail_highs - search_data->root_fail_lows);
}
