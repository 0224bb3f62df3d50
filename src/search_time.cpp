// Time management, the limits of a search and the limited strength: when a
// search stops, how much time it plans to take, and which weaker answer it
// plays.
#include "search_time.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <ctime>

#include "format.h"
#include "move_generation.h"
#include "output.h"
#include "search_params.h"
#include "search_record.h"
#include "search_report.h"
#include "search_threads.h"
#include "settings.h"
#include "stopwatch.h"

namespace {

// The planned time with its bonus. In 64 bits, as are the bonuses: a target
// near the largest int (a clock or movetime of weeks) must not overflow.
int64_t planned_time(const search_data_t* search_data) {
    return static_cast<int64_t>(search_data->time_target) + search_data->time_bonus;
}

void raise_time_bonus(search_data_t* search_data, int64_t bonus) {
    if (bonus > INT_MAX) bonus = INT_MAX;
    if (bonus > search_data->time_bonus) search_data->time_bonus = static_cast<int>(bonus);
}

// Three iterations in a row, the last of depth 4 or more, found a mate, and
// the last one searched at least as deep as the mate is long: until then a
// shorter mate may lie beyond the horizon of the full-width search.
bool mate_is_settled(const search_data_t* search_data) {
    int d = static_cast<int>(search_data->current_depth);
    const int* s = search_data->scores_by_iteration;
    return d > 3 && is_mate_score(s[d]) && is_mate_score(s[d - 1]) && is_mate_score(s[d - 2]) &&
           MATE_VALUE - abs_int(s[d]) <= d;
}

// The obvious move ends the search once it takes nearly all of an iteration's
// nodes from the seventh on, but only after a fair part of the planned time:
// hard positions can look obvious to the quick iterations.
bool obvious_move_ends_search(search_data_t* search_data, int elapsed, uint64_t iteration_nodes) {
    if (search_data->current_depth < 7.0f || search_data->depth_limit < 127.0f ||
        search_data->node_limit != 0 || search_data->obvious_move == NO_MOVE ||
        iteration_nodes == 0 || search_data->time_target == 0)
        return false;
    if (static_cast<int64_t>(elapsed) * 100 <
        static_cast<int64_t>(search_data->time_target) * OBVIOUS_MOVE_TIME_SHARE)
        return false;
    uint64_t nodes = get_root_node_count(search_data, search_data->obvious_move);
    if (nodes * 100 < iteration_nodes * OBVIOUS_MOVE_NODE_SHARE) return false;
    if (search_data->settings.verbosity > 0)
        search_reporter().obvious_move_ends(&search_data->root_pos, search_data->obvious_move);
    return true;
}

// The level the budget and the margin are computed from. Games at 10+0.1
// against the limited stockfish showed the rating falling only about 0.6
// points per point of level below 2000 (levels 2000, 1700 and 1400 played at
// about 2000, 1865 and 1640), so the level falls that much faster.
int strength_level(int elo) {
    if (elo < STRENGTH_MIN_ELO) elo = STRENGTH_MIN_ELO;
    if (elo > STRENGTH_MAX_ELO) elo = STRENGTH_MAX_ELO;
    return STRENGTH_MAX_ELO - (STRENGTH_MAX_ELO - elo) * 5 / 3;
}

}  // namespace

bool should_stop_searching(search_data_t* search_data) {
    if (search_data->engine_status == ENGINE_ABORTED) return true;
    if (search_data->engine_status == ENGINE_PONDERING || search_data->infinite) return false;
    int elapsed = elapsed_time(&search_data->timer);
    if (search_data->time_limit != 0 && elapsed >= search_data->time_limit) return true;
    if (search_data->time_target != 0) {
        int64_t target = planned_time(search_data);
        if (elapsed >= target && search_data->root_move_index == 1) return true;
        if (!search_data->resolving_fail_high && elapsed > 4 * target) return true;
    }
    // `go nodes` counts the nodes of every thread, as the reports do.
    if (search_data->node_limit != 0)
        return total_nodes_searched(search_data) >= search_data->node_limit;
    return false;
}

void set_clock_limits(search_data_t* search_data, int time_ms, int inc_ms, int movestogo) {
    // In 64 bits: clocks of several days overflow time * 4 and target * 5.
    const int64_t time = time_ms, inc = inc_ms;
    int64_t target, limit;
    if (movestogo <= 0) {
        target = time / 30 + inc;
        limit = time / 5 > inc - 250 ? time / 5 : inc - 250;
    } else if (movestogo == 1) {
        target = time / 2;
        limit = time * 3 / 4 > time - 250 ? time * 3 / 4 : time - 250;
    } else {
        target = time / (movestogo < 20 ? movestogo : 20);
        limit = time * 4 / movestogo < time / 4 ? time * 4 / movestogo : time / 4;
    }
    if (options.ponder) target = target * 5 / 4 < limit ? target * 5 / 4 : limit;
    // The plan above already allows for 10 ms of delay on each move; a
    // longer "Move Overhead" is spent on every move, so it comes off the plan
    // and the hard limit, not only off the last reserve.
    const int64_t overhead = move_overhead_ms();
    const int64_t extra = overhead > 10 ? overhead - 10 : 0;
    target -= extra;
    limit -= extra;
    // The increment arrives only after the move, so neither the plan nor the
    // hard limit may use more than the time left on the clock, less a margin
    // for the interface's own delays. An empty or negative clock still gets
    // the shortest search that answers.
    int64_t reserve = time / 10 < 100 ? time / 10 : 100;
    int64_t cap = time - reserve - overhead;
    if (cap < 1) cap = 1;
    if (target > cap) target = cap;
    if (limit > cap) limit = cap;
    if (target < 1) target = 1;
    if (limit < 1) limit = 1;
    search_data->time_target = static_cast<int>(target);
    search_data->time_limit = static_cast<int>(limit);
}

// `go mate N` is answered once a completed iteration proves a mate in N moves
// or fewer: a mate score for the side to move, from an iteration at least as
// deep as the mate is long, so that no pruned defence can hide behind it.
bool mate_search_is_done(const search_data_t* search_data) {
    if (search_data->mate_search <= 0) return false;
    int d = static_cast<int>(search_data->current_depth);
    int s = search_data->scores_by_iteration[d];
    if (!is_mate_score(s) || s <= 0) return false;
    int plies = MATE_VALUE - s;
    return plies <= d && (plies + 1) / 2 <= search_data->mate_search;
}

// Applies the time rules after a completed iteration; true ends the search.
bool iteration_end_rules(search_data_t* search_data, uint64_t iteration_nodes) {
    // A fixed move time is spent in full unless nothing is left to decide.
    if (search_data->fixed_time)
        return search_data->root_moves[1].move == NO_MOVE || mate_is_settled(search_data);
    int elapsed = elapsed_time(&search_data->timer);
    int64_t target = planned_time(search_data);
    int d = static_cast<int>(search_data->current_depth);
    const int* s = search_data->scores_by_iteration;
    if (search_data->current_depth < 6.0f) {
        search_data->time_bonus = 0;
    } else {
        int64_t instability = search_data->root_instability;
        raise_time_bonus(search_data, search_data->time_target * instability / 2);
    }
    // The obvious move is tried first: the rules that end the search end it
    // alike, and so its report does not depend on another rule holding too.
    if (obvious_move_ends_search(search_data, elapsed, iteration_nodes)) return true;
    if (search_data->time_target != 0) {
        const search_params_t& params = *search_data->params;
        if (params.stability_time && iteration_nodes != 0) {
            // A best move that stays, and takes most of the nodes, needs less
            // of the planned time; one that changes, or shares them, more.
            const int stable =
                search_data->best_move_stability < 4 ? search_data->best_move_stability : 4;
            const double share =
                static_cast<double>(get_root_node_count(search_data, search_data->pv[0])) /
                static_cast<double>(iteration_nodes);
            double scale = params.stability_scale[stable] * (params.node_share_base - share) *
                           params.node_share_factor;
            if (scale < params.time_scale_min) scale = params.time_scale_min;
            if (scale > params.time_scale_max) scale = params.time_scale_max;
            if (static_cast<double>(elapsed) >
                static_cast<double>(target) * params.stability_time_share * scale)
                return true;
        } else if (target - elapsed < target * 60 / 100) {
            return true;
        }
    }
    if (mate_is_settled(search_data)) return true;
    if (elapsed >= target / 3 && d > 4 && s[d] < s[d - 1]) {
        int factor = s[d] >= s[d - 1] - 25 ? 1 : (s[d] >= s[d - 1] - 50 ? 3 : 7);
        raise_time_bonus(search_data, static_cast<int64_t>(factor) * search_data->time_target);
    }
    return false;
}

// A weaker player's answer: one of the root moves whose score of the last
// completed iteration, or of the unfinished one after it (which searches the
// best moves first), lies within the margin of the best, the better ones
// more likely.
// A mate for the side to move is always played, and no move into a mate is
// chosen that the best move avoids.
void choose_weaker_move(search_data_t* search_data, int depth) {
    const int margin = strength_margin(search_data->settings.elo);
    int best = -SCORE_INFINITY;
    for (const root_move_t* rm = search_data->root_moves; rm->move != NO_MOVE; ++rm)
        if (rm->depth >= depth && rm->score > best) best = rm->score;
    if (margin <= 0 || best <= -SCORE_INFINITY || (is_mate_score(best) && best > 0)) return;
    static uint64_t state = 0;
    if (state == 0) state = static_cast<uint64_t>(time(nullptr)) * 0x9e3779b97f4a7c15ULL | 1;
    double weights[MAX_MOVES], total = 0.0;
    int count = 0;
    for (const root_move_t* rm = search_data->root_moves; rm->move != NO_MOVE; ++rm, ++count) {
        weights[count] = 0.0;
        if (rm->depth < depth || rm->score <= -SCORE_INFINITY || best - rm->score > margin ||
            (is_mate_score(rm->score) && rm->score < 0))
            continue;
        weights[count] = std::exp(-(best - rm->score) * 3.0 / margin);
        total += weights[count];
    }
    if (total <= 0.0) return;
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    double pick = static_cast<double>(state >> 11) / 9007199254740992.0 * total;
    for (int i = 0; i < count; ++i) {
        if (weights[i] <= 0.0) continue;
        pick -= weights[i];
        if (pick <= 0.0 || i == count - 1) {
            search_data->pv[0] = search_data->root_moves[i].move;
            copy_line(search_data->pv + 1, search_data->root_moves[i].pv + 1);
            return;
        }
    }
}

uint64_t strength_node_budget(int elo) {
    // Unlimited at 10+0.1 the engine plays at about 2070 on the scale of the
    // limited stockfish, with some 250000 nodes a move; each halving of the
    // nodes, with the wider draw that comes with it, costs some 130 points
    // of level.
    return static_cast<uint64_t>(250000.0 * std::pow(2.0, (strength_level(elo) - 2070) / 130.0));
}

int strength_margin(int elo) { return (STRENGTH_MAX_ELO - strength_level(elo)) / 7; }
