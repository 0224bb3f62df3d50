// The search's reports as the interface prints them: the info lines, the
// principal-variation lines, the statistics and the `bestmove` line.
#include "uci_report.h"

#include <cinttypes>

#include "format.h"
#include "output.h"
#include "search_record.h"
#include "search_threads.h"
#include "trans_table.h"

namespace {

// " wdl W D L" after a score when "UCI_ShowWDL" is on; nothing otherwise.
void print_wdl(const options_t& settings, int score, const position_t* pos) {
    if (!settings.show_wdl) return;
    // The shares depend on the game ply and on bare_kings as well as the score, so the position
    // passed in must be the one the score belongs to.
    const wdl_t wdl = score_to_wdl(score, game_ply(pos), bare_kings(pos));
    print_out(" wdl %d %d %d", wdl.win, wdl.draw, wdl.loss);
}

void print_iteration(int depth) { print_out("info depth %d\n", depth); }

void print_current_move(const position_t* pos, move_t move, int number) {
    // Eight bytes hold the longest coordinate move, five characters such as e7e8q, with its NUL.
    char text[8];
    move_to_coord_str(pos, move, text);
    print_out("info currmove %s currmovenumber %d\n", text, number);
}

void print_aspiration_window(int alpha, int beta) {
    print_out("info string aspiration window alpha %d beta %d\n", alpha, beta);
}

void print_fail_high_research(const position_t* pos, move_t move) {
    char text[8];
    move_to_coord_str(pos, move, text);
    print_out("info string fail high, research %s\n", text);
}

void print_root_failed(bool low, int alpha, int beta) {
    print_out("info string Root search failed %s, alpha %d beta %d\n", low ? "low" : "high", alpha,
              beta);
}

void print_obvious_move(const position_t* pos, move_t move) {
    // NO_MOVE is handled before the conversion, so the move writer is only reached with a real
    // move.
    if (move == NO_MOVE) {
        print_out("info string no obvious move\n");
        return;
    }
    char text[8];
    move_to_coord_str(pos, move, text);
    print_out("info string candidate obvious move %s \n", text);
}

void print_obvious_move_ends(const position_t* pos, move_t move) {
    char text[8];
    move_to_coord_str(pos, move, text);
    print_out("info string obvious move %s ends the search\n", text);
}

// Builds one info line from several print_out calls and ends it only at the last one, so nothing
// else may print in between. The SAN line is complete before the info line starts.
void print_line(const search_line_t* line) {
    const search_data_t* search_data = line->search_data;
    const root_move_t* rm = line->root_move;
    if (search_data->settings.verbosity > 0) {
        // Static storage keeps this large buffer off the stack, but all calls share it, so two
        // calls must not overlap.
        static char san[MAX_SEARCH_PLY * 8 + 8];
        position_t scratch;
        // The SAN writer works on a copy, so the root position stays as it is for the score shares
        // and the move list below.
        copy_position(&scratch, &search_data->root_pos);
        move_list_to_san_str(&scratch, rm->pv, san);
        print_out("info string sanpv %s\n", san);
    }
    // Chosen here but printed after the wdl figures, just before the time; an exact score leaves
    // it empty.
    const char* bound = rm->score_type == SCORE_LOWERBOUND   ? " lowerbound"
                        : rm->score_type == SCORE_UPPERBOUND ? " upperbound"
                                                             : "";
    if (is_mate_score(rm->score))
        print_out("info multipv %d depth %d seldepth %d score mate %d", line->number, rm->depth,
                  rm->seldepth, reported_mate_moves(rm->score));
    else
        print_out("info multipv %d depth %d seldepth %d score cp %d", line->number, rm->depth,
                  rm->seldepth, rm->score);
    print_wdl(search_data->settings, rm->score, &search_data->root_pos);
    print_out("%s time %d nodes %" PRIu64, bound, line->elapsed + 1, line->nodes);
    // Needs exactly 2, while the SAN line above appears for any verbosity over 0.
    if (search_data->settings.verbosity == 2)
        print_out(" qnodes %" PRIu64 " pvnodes %" PRIu64, search_data->qnodes_searched,
                  search_data->pvnodes_searched);
    // Adding 2 keeps the divisor above zero when no time has passed. Dividing before multiplying
    // gives whole thousands: 1999 nodes at elapsed 8 give 1999 / 10 = 199, printed as 199000.
    uint64_t nps = line->nodes / static_cast<uint64_t>(line->elapsed + 2) * 1000;
    print_out(" nps %" PRIu64 " hashfull %d tbhits %d pv ", nps, line->hashfull,
              search_data->tbhits);
    print_move_list(&search_data->root_pos, line->moves);
    print_out("\n");
}

// The line for an answer without a search: depth 0 and no score, with the moves taken from
// search_data->pv. Time and speed use the same offsets as print_line.
void print_unsearched_answer(const search_data_t* search_data, int elapsed, uint64_t nodes) {
    print_out("info depth 0 time %d nodes %" PRIu64 " nps %" PRIu64 " pv ", elapsed + 1, nodes,
              nodes / static_cast<uint64_t>(elapsed + 2) * 1000);
    print_move_list(&search_data->root_pos, search_data->pv);
    print_out("\n");
}

void print_search_progress(const search_data_t* search_data, int elapsed) {
    const uint64_t nodes = total_nodes_searched(search_data);
    print_out("info time %d nodes %" PRIu64, elapsed, nodes);
    if (search_data->settings.verbosity == 2)
        print_out(" qnodes %" PRIu64 " pvnodes %" PRIu64, search_data->qnodes_searched,
                  search_data->pvnodes_searched);
    // Here elapsed is printed unchanged, and only the divisor is raised to 1 when it is zero.
    uint64_t nps = nodes / static_cast<uint64_t>(elapsed > 0 ? elapsed : 1) * 1000;
    print_out(" nps %" PRIu64 " hashfull %d\n", nps, get_hashfull(&search_data->table_user));
}

void print_selection_shares(uint64_t node_count, const int* stats) {
    int32_t n = static_cast<int32_t>(static_cast<uint32_t>(node_count));
    int sum = 0;
    for (int k = 0; k < 15; ++k) sum += stats[k];
    // With no nodes the divisor becomes 1, which avoids dividing by zero.
    float total = n != 0 ? static_cast<float>(n) : 1.0f;
    print_out("%.2f ", static_cast<double>(static_cast<float>(n - sum) / total));
    for (int k = 0; k < 15; ++k) {
        float share = static_cast<float>(stats[k]) / total;
        print_out("%.2f ", static_cast<double>(share));
        // A share below 0.005 ends the list only if the next count is no larger, so a small count
        // before a bigger one does not hide it.
        if (share < 0.005f && stats[k + 1] <= stats[k]) break;
    }
}

void print_search_stats(const search_data_t* search_data) {
    int d = static_cast<int>(search_data->current_depth);
    // The loops below include index d, so it is held to the last valid entry.
    if (d >= MAX_SEARCH_PLY) d = MAX_SEARCH_PLY - 1;
    print_out("info string transposition cutoffs ");
    for (int i = 0; i <= d; ++i) print_out("%d ", search_data->transposition_cutoffs[i]);
    // Each list ends without a line end, so the next heading starts with one.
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
    // Exact results are not counted separately but derived from the depth: depth 12 with 3 fail
    // highs and 2 fail lows gives 7.
    print_out("info string root fail highs %d fail lows %d exact results %d\n",
              search_data->root_fail_highs, search_data->root_fail_lows,
              d - search_data->root_fail_highs - search_data->root_fail_lows);
}

void print_time_figures(int time_target, int time_limit, int elapsed) {
    print_out("info string time target %d time limit %d elapsed time %d\n", time_target, time_limit,
              elapsed);
}

void print_book_answer(const options_t& settings, const position_t* pos, move_t move) {
    char text[8];
    move_to_coord_str(pos, move, text);
    print_out("info depth 0 nodes 0 score cp 0");
    print_wdl(settings, 0, pos);
    print_out(" pv %s\n", text);
}

// Without a legal move, being in check means mate, a certain loss of 1000 in 1000; otherwise it is
// stalemate, a certain draw.
void print_no_move_answer(const options_t& settings, bool in_check) {
    print_out(in_check ? "info depth 0 score mate 0" : "info depth 0 score cp 0");
    if (settings.show_wdl) print_out(in_check ? " wdl 0 0 1000" : " wdl 0 1000 0");
    print_out("\n");
}

// Without a best move the ponder move is ignored; without a ponder move that part of the line is
// left out.
void print_bestmove(const position_t* pos, move_t best, move_t ponder) {
    if (best == NO_MOVE) {
        print_out("bestmove (none)\n");
        return;
    }
    char best_text[8], ponder_text[8];
    move_to_coord_str(pos, best, best_text);
    if (ponder == NO_MOVE) {
        print_out("bestmove %s\n", best_text);
        return;
    }
    move_to_coord_str(pos, ponder, ponder_text);
    print_out("bestmove %s ponder %s\n", best_text, ponder_text);
}

}  // namespace

// The entries are matched to the fields by position, so their order must follow search_reporter_t.
// Several functions share a signature, such as print_fail_high_research and print_obvious_move,
// and swapping those would still compile.
const search_reporter_t uci_reporter = {
    print_iteration,          print_current_move,   print_aspiration_window,
    print_fail_high_research, print_root_failed,    print_obvious_move,
    print_obvious_move_ends,  print_line,           print_unsearched_answer,
    print_search_progress,    print_search_stats,   print_time_figures,
    print_book_answer,        print_no_move_answer, print_bestmove,
};
