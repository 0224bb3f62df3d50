// The staged move selector: each node gets its moves one at a time, the hash
// move before anything is generated, then a scored and sorted list; and the PV
// cache that remembers how much work each move of a PV node took.
#include "move_selection.h"

#include <cinttypes>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "cache_table.h"
#include "eval_material.h"
#include "output.h"
#include "settings.h"
#include "static_exchange_eval.h"

static_assert(sizeof(pv_cache_entry_t) == 3080, "the PV cache is sized in entries of 3080 bytes");

namespace {

// Phase sequences by generator. The leading PHASE_BEGIN is never served:
// generating always advances first, so init_move_selector lands on the first
// real phase.
constexpr selection_phase_t root_phases[] = {PHASE_BEGIN, PHASE_ROOT, PHASE_END};
constexpr selection_phase_t pv_phases[] = {PHASE_BEGIN, PHASE_TRANS, PHASE_PV, PHASE_END};
constexpr selection_phase_t nonpv_phases[] = {PHASE_BEGIN, PHASE_TRANS, PHASE_NON_PV, PHASE_END};
constexpr selection_phase_t escape_phases[] = {PHASE_BEGIN, PHASE_EVASIONS, PHASE_END};
constexpr selection_phase_t q_phases[] = {PHASE_BEGIN, PHASE_TRANS, PHASE_QSEARCH, PHASE_END};
constexpr selection_phase_t q_check_phases[] = {PHASE_BEGIN, PHASE_TRANS, PHASE_QSEARCH_CH,
                                                PHASE_END};

constexpr const selection_phase_t* phase_table[] = {
    root_phases, pv_phases, nonpv_phases, escape_phases, q_phases, q_check_phases,
};

constexpr int64_t HASH_MOVE_SCORE = 1000000000;
constexpr int64_t MATE_KILLER_SCORE = 999999999;
constexpr int64_t GOOD_CAPTURE_OFFSET = 800000000;
constexpr int64_t BAD_CAPTURE_OFFSET = -800000000;
constexpr int64_t KILLER_SCORE = 700000000;
constexpr int64_t QUEEN_PROMOTION_BONUS = 100;

// The entry of a key, counting the lookup. An entry whose key is 0 is empty,
// so a position whose hash happens to be 0 simply never finds itself.
pv_cache_entry_t* find_pv_cache_entry(pv_cache_t* pv_cache, hashkey_t key, bool* hit) {
    pv_cache_entry_t* entry = pv_cache->slot(key);
    *hit = false;
    if (entry->key == 0) {
        ++pv_cache->stats.misses;
        ++pv_cache->stats.filled;
    } else if (entry->key == key) {
        ++pv_cache->stats.hits;
        *hit = true;
    } else {
        ++pv_cache->stats.evictions;
    }
    return entry;
}

constexpr inline bool is_queen_promotion(move_t move) { return get_move_promote(move) == QUEEN; }
constexpr inline bool is_under_promotion(move_t move) {
    return is_move_promote(move) && !is_queen_promotion(move);
}
// Captures and queen promotions change the material; everything else is quiet.
constexpr inline bool is_tactical(move_t move) {
    return is_move_capture(move) || is_queen_promotion(move);
}

// Most valuable victim first, then least valuable attacker.
constexpr inline int64_t mvv_lva(move_t move) {
    return 6 * get_move_capture_type(move) - get_move_piece_type(move) + 5;
}

int64_t history_score(const move_selector_t* sel, move_t move) {
    if (sel->move_histories) return quiet_move_history(sel, move);
    return static_cast<int64_t>(sel->search->history[history_index(move)]);
}

// A capture's order: its victim and mover, and in the default search its
// history too, which may move a capture up to four steps of victim and mover.
int64_t capture_order(const move_selector_t* sel, move_t move) {
    if (!sel->move_histories) return mvv_lva(move);
    const int16_t history =
        sel->search->capture_history[piece_to_index(move)][get_move_capture_type(move)];
    return mvv_lva(move) * 1024 + history / sel->search->params->capture_history_scale;
}

// Insertion sort, highest score first. It must be stable: equal scores keep
// generation order, which makes the order of quiet moves with no history (and
// so perft and divide output) reproducible.
void sort_moves(move_t* moves, int64_t* scores, int count) {
    for (int i = 1; i < count; ++i) {
        const move_t move = moves[i];
        const int64_t score = scores[i];
        int j = i;
        for (; j > 0 && scores[j - 1] < score; --j) {
            moves[j] = moves[j - 1];
            scores[j] = scores[j - 1];
        }
        moves[j] = move;
        scores[j] = score;
    }
}

// Lazy selection. Most nodes cut after one to three moves, so the list is not
// sorted up front: each move is picked as the best of the rest when it is
// reached. The served order must be exactly that of a stable sort by score, so
// every entry carries a selection key that makes it unique: the score, then a
// bit for a capture whose exchange is not yet evaluated, then the generation
// index inverted, so that among equal scores the first generated wins. The
// exchange evaluation, the dear part of scoring, waits until a capture is the
// best of the rest: until then it holds the score it has if it wins, an upper
// bound, and the bit; a capture whose exchange loses falls back among the rest.
// After a few picks the node is one that searches most of its moves, and the
// rest are sorted at once.
constexpr int KEY_INDEX_BITS = 8;
constexpr int LAZY_PICKS_BEFORE_SORT = 3;
constexpr int64_t UNRESOLVED_KEY_BIT = int64_t{1} << KEY_INDEX_BITS;
static_assert(MAX_MOVES <= (1 << KEY_INDEX_BITS), "the key keeps the generation index in 8 bits");

constexpr inline int64_t selection_key(int64_t score, bool unresolved, int index) {
    return static_cast<int64_t>(static_cast<uint64_t>(score) << (KEY_INDEX_BITS + 1)) |
           (unresolved ? UNRESOLVED_KEY_BIT : 0) | ((MAX_MOVES - 1) - index);
}
// The arithmetic shift floors, so negative scores come back whole.
constexpr inline int64_t key_score(int64_t key) { return key >> (KEY_INDEX_BITS + 1); }
constexpr inline int key_index(int64_t key) {
    return (MAX_MOVES - 1) - static_cast<int>(key & (MAX_MOVES - 1));
}
constexpr inline bool key_is_unresolved(int64_t key) { return (key & UNRESOLVED_KEY_BIT) != 0; }

// The key of a main-search move. The hash move, then the mate killer; an
// under-promotion is a bad capture; a capture or queen promotion is good when
// it takes a piece at least as valuable as the attacker, which cannot lose
// material, and is otherwise left open for the exchange evaluation; then the
// killers and the history of the quiet moves.
int64_t main_search_key(const move_selector_t* sel, move_t move, int index) {
    int64_t score;
    bool unresolved = false;
    if (move == sel->hash_move[0]) {
        score = HASH_MOVE_SCORE;
    } else if (move == sel->mate_killer) {
        score = MATE_KILLER_SCORE;
    } else if (is_move_capture(move) || is_move_promote(move)) {
        if (is_under_promotion(move)) {
            score = capture_order(sel, move) + BAD_CAPTURE_OFFSET;
        } else {
            score = capture_order(sel, move) + GOOD_CAPTURE_OFFSET;
            unresolved = get_move_capture_type(move) < get_move_piece_type(move);
        }
    } else if (move == sel->killers[0]) {
        score = KILLER_SCORE;
    } else if (move == sel->killers[1]) {
        score = KILLER_SCORE - 1;
    } else if (move == sel->counter_move) {
        // Only the default search has one: it comes before the killers of
        // the node two plies up, which then move down a place.
        score = KILLER_SCORE - 2;
    } else if (move == sel->grandparent_killers[0]) {
        score = KILLER_SCORE - (sel->move_histories ? 3 : 2);
    } else if (move == sel->grandparent_killers[1]) {
        score = KILLER_SCORE - (sel->move_histories ? 4 : 3);
    } else {
        score = history_score(sel, move);
    }
    return selection_key(score, unresolved, index);
}

// The final key of a capture whose exchange was left open.
int64_t resolve_key(const move_selector_t* sel, move_t move, int64_t key) {
    const int index = key_index(key);
    const int64_t offset =
        static_exchange_loses(sel->pos, move) ? BAD_CAPTURE_OFFSET : GOOD_CAPTURE_OFFSET;
    return selection_key(capture_order(sel, move) + offset, false, index);
}

// Turns the keys from `begin` on into plain scores, in sorted order. The keys
// are unique, so the sort needs no stability of its own, and each names its
// move by generation index: the keys alone are sorted, and the moves follow.
void sort_rest(move_selector_t* sel, int begin) {
    move_t* moves = sel->moves + begin;
    int64_t* keys = sel->scores + begin;
    const int count = sel->moves_end - begin;
    move_t by_index[MAX_MOVES];
    // The largest key goes first, so that the insertion below needs no test
    // for the start of the list.
    int largest = 0;
    for (int i = 0; i < count; ++i) {
        if (key_is_unresolved(keys[i])) keys[i] = resolve_key(sel, moves[i], keys[i]);
        by_index[key_index(keys[i])] = moves[i];
        if (keys[i] > keys[largest]) largest = i;
    }
    const int64_t first = keys[largest];
    keys[largest] = keys[0];
    keys[0] = first;
    for (int i = 2; i < count; ++i) {
        const int64_t key = keys[i];
        int j = i;
        for (; keys[j - 1] < key; --j) keys[j] = keys[j - 1];
        keys[j] = key;
    }
    for (int i = 0; i < count; ++i) {
        moves[i] = by_index[key_index(keys[i])];
        keys[i] = key_score(keys[i]);
    }
    sel->lazy_begin = sel->moves_end;
}

// Brings the best of the rest to the current slot, as a plain score.
void pick_next(move_selector_t* sel) {
    const int current = sel->current_move_index;
    if (sel->lazy_picks >= LAZY_PICKS_BEFORE_SORT) {
        sort_rest(sel, current);
        return;
    }
    ++sel->lazy_picks;
    move_t* moves = sel->moves;
    int64_t* keys = sel->scores;
    const int end = sel->moves_end;
    for (;;) {
        int best = current;
        int64_t key = keys[current];
        for (int i = current + 1; i < end; ++i) {
            if (keys[i] > key) {
                key = keys[i];
                best = i;
            }
        }
        const move_t move = moves[best];
        if (key_is_unresolved(key)) {
            keys[best] = resolve_key(sel, move, key);
            continue;
        }
        moves[best] = moves[current];
        keys[best] = keys[current];
        moves[current] = move;
        keys[current] = key_score(key);
        break;
    }
    sel->lazy_begin = current + 1;
}

// Keys the moves from `begin` on for lazy selection.
void key_moves(move_selector_t* sel, int begin) {
    for (int i = begin; i < sel->moves_end; ++i)
        sel->scores[i] = main_search_key(sel, sel->moves[i], i - begin);
    sel->lazy_begin = begin;
}

void score_moves(move_selector_t* sel) { key_moves(sel, 0); }

void score_quiescence_moves(move_selector_t* sel) {
    for (int i = 0; i < sel->moves_end; ++i) {
        const move_t move = sel->moves[i];
        int64_t score;
        if (move == sel->hash_move[0]) {
            score = HASH_MOVE_SCORE;
        } else if (is_move_capture(move) || is_move_promote(move)) {
            score = mvv_lva(move) + (is_queen_promotion(move) ? QUEEN_PROMOTION_BONUS : 0);
        } else {
            score = history_score(sel, move);
        }
        sel->scores[i] = selection_key(score, false, i);
    }
    sel->lazy_begin = 0;
}

void generate_root_moves(move_selector_t* sel) {
    // Only the main thread keeps several lines; a helper keeps one.
    const bool by_score = sel->search->thread_id == 0 && multi_pv_lines(sel->search->settings) > 1;
    int count = 0;
    for (const root_move_t* root_move = sel->search->root_moves;
         root_move->move != NO_MOVE && count < MAX_MOVES - 1; ++root_move, ++count) {
        int64_t score;
        if (root_move->move == sel->hash_move[0]) {
            score = INT64_MAX;
        } else if (sel->depth <= 2) {
            score = root_move->qsearch_score;
        } else if (by_score) {
            score = root_move->score;
        } else {
            score = static_cast<int64_t>(root_move->nodes);
        }
        sel->moves[count] = root_move->move;
        sel->scores[count] = score;
    }
    sel->moves[count] = NO_MOVE;
    sel->moves_end = count;
    sort_moves(sel->moves, sel->scores, count);
}

// A PV node's moves. A cached entry only orders them: the list it holds ends
// where the node's last search stopped (a cutoff leaves the rest out), so the
// generated moves it does not hold follow, ordered as at any other node. Taking the
// cached list alone would drop legal moves from the next search of the node
// and from perft.
void generate_pv_moves(move_selector_t* sel) {
    bool hit;
    const pv_cache_entry_t* entry =
        find_pv_cache_entry(&sel->search->pv_cache, sel->pos->hash, &hit);
    sel->moves_end = generate_pseudo_moves(sel->pos, sel->moves);
    if (!hit) {
        score_moves(sel);
        return;
    }

    // Move the cached moves to the front in their cached order, with their
    // node counts as scores; the others keep generation order behind them
    // until they are scored and sorted on their own.
    int cached = 0;
    for (int c = 0; c < MAX_MOVES && entry->moves[c] != NO_MOVE; ++c) {
        for (int i = cached; i < sel->moves_end; ++i) {
            if (sel->moves[i] != entry->moves[c]) continue;
            for (int j = i; j > cached; --j) sel->moves[j] = sel->moves[j - 1];
            sel->moves[cached] = entry->moves[c];
            sel->scores[cached] = static_cast<int64_t>(entry->nodes[c]);
            ++cached;
            break;
        }
    }
    sort_moves(sel->moves, sel->scores, cached);

    key_moves(sel, cached);
}

// Advances to the next phase and fills its list.
void generate_moves(move_selector_t* sel) {
    ++sel->phase;
    sel->moves_end = 0;
    sel->current_move_index = 0;
    sel->lazy_picks = 0;
    sel->moves = sel->base_moves;
    sel->scores = sel->base_scores;
    sel->moves[0] = NO_MOVE;
    // Lists that are not keyed are served as they stand.
    sel->lazy_begin = MAX_MOVES;

    switch (*sel->phase) {
        case PHASE_END:
            break;
        case PHASE_ROOT:
            generate_root_moves(sel);
            break;
        case PHASE_TRANS:
            // The hash move and its NO_MOVE slot are already a list.
            sel->moves = sel->hash_move;
            sel->scores = nullptr;
            sel->moves_end = sel->hash_move[0] != NO_MOVE ? 1 : 0;
            break;
        case PHASE_EVASIONS:
            sel->moves_end = generate_evasions(sel->pos, sel->moves);
            if (!sel->unordered) score_moves(sel);
            break;
        case PHASE_PV:
            if (sel->unordered)
                sel->moves_end = generate_pseudo_moves(sel->pos, sel->moves);
            else
                generate_pv_moves(sel);
            break;
        case PHASE_NON_PV:
            sel->moves_end = generate_pseudo_moves(sel->pos, sel->moves);
            score_moves(sel);
            break;
        case PHASE_QSEARCH:
            sel->moves_end = generate_quiescence_moves(sel->pos, sel->moves, false);
            score_quiescence_moves(sel);
            break;
        case PHASE_QSEARCH_CH:
            sel->moves_end = generate_quiescence_moves(sel->pos, sel->moves, true);
            score_quiescence_moves(sel);
            break;
        default:
            SKV_CHECK_MSG(0, "0");
    }
    SKV_ASSERT_MSG(sel->moves[sel->moves_end] == 0, "sel->moves[sel->moves_end] == 0");
    SKV_ASSERT_MSG(sel->current_move_index == 0, "sel->current_move_index == 0");
}

// Many nodes cut at the hash move, before any generated move is tested, and
// a piece on no line through its king cannot be pinned: the pins are only
// looked for when a move first needs them.
bool is_generated_move_legal(move_selector_t* sel, move_t move) {
    const position_t* pos = sel->pos;
    const square_t from = get_move_from(move);
    const square_t king = pos->pieces[pos->side_to_move][0];
    if (from != king && !is_move_enpassant(move) &&
        !(attack_data[from - king].possible_attackers & Q_FLAG))
        return true;
    if (!sel->pins_found) {
        find_pins(sel->pos, sel->pos->side_to_move, &sel->pins);
        sel->pins_found = true;
    }
    return is_pseudo_move_legal(sel->pos, move, &sel->pins);
}

}  // namespace

void init_move_selector(move_selector_t* sel, search_data_t* search, position_t* pos, int generator,
                        search_node_t* search_node, move_t hash_move, int depth, int ply) {
    SKV_ASSERT(generator >= ROOT_GENERATOR && generator <= Q_CHECK_GENERATOR);
    SKV_ASSERT(search != nullptr);
    sel->search = search;
    sel->pos = pos;
    sel->pins_found = false;
    sel->unordered = false;
    sel->legality_deferred = false;
    sel->last_unchecked = false;
    // In check only the evasions count; the root keeps its own list.
    if (is_check(pos) && generator != ROOT_GENERATOR) generator = ESCAPE_GENERATOR;
    sel->generator = generator;
    sel->phase = phase_table[generator];
    sel->hash_move[0] = hash_move;
    sel->hash_move[1] = NO_MOVE;
    sel->depth = depth;
    sel->moves_so_far = 0;
    sel->quiet_moves_so_far = 0;
    sel->pv_index = 0;

    if (search_node) {
        sel->mate_killer = search_node->mate_killer;
        sel->killers[0] = search_node->killers[0];
        sel->killers[1] = search_node->killers[1];
        // Record 0 serves ply 1 and the root has none, so the node two plies
        // up (same side to move) has a record of its own from ply 3 on.
        if (ply >= 3) {
            sel->grandparent_killers[0] = (search_node - 2)->killers[0];
            sel->grandparent_killers[1] = (search_node - 2)->killers[1];
        } else {
            sel->grandparent_killers[0] = NO_MOVE;
            sel->grandparent_killers[1] = NO_MOVE;
        }
    } else {
        sel->mate_killer = NO_MOVE;
        sel->killers[0] = sel->killers[1] = NO_MOVE;
        sel->grandparent_killers[0] = sel->grandparent_killers[1] = NO_MOVE;
    }
    sel->move_histories = search->params->move_histories;
    sel->continuation[0] = sel->continuation[1] = nullptr;
    sel->counter_move = NO_MOVE;
    if (sel->move_histories && search_node) {
        const move_t last = search_node->move_in;
        const move_t before = ply >= 2 ? (search_node - 1)->move_in : NO_MOVE;
        if (last != NO_MOVE && last != NULL_MOVE) {
            sel->continuation[0] = search->continuation_history[piece_to_index(last)];
            sel->counter_move = search->counter_moves[piece_to_index(last)];
        }
        if (before != NO_MOVE && before != NULL_MOVE)
            sel->continuation[1] = search->continuation_history[piece_to_index(before)];
    }
    generate_moves(sel);
}

void init_counting_selector(move_selector_t* sel, position_t* pos) {
    sel->search = nullptr;
    sel->pos = pos;
    sel->pins_found = false;
    sel->unordered = true;
    sel->legality_deferred = false;
    sel->last_unchecked = false;
    sel->generator = is_check(pos) ? ESCAPE_GENERATOR : PV_GENERATOR;
    sel->phase = phase_table[sel->generator];
    sel->hash_move[0] = NO_MOVE;
    sel->hash_move[1] = NO_MOVE;
    sel->depth = 0;
    sel->moves_so_far = 0;
    sel->quiet_moves_so_far = 0;
    sel->pv_index = 0;
    sel->mate_killer = NO_MOVE;
    sel->killers[0] = sel->killers[1] = NO_MOVE;
    sel->grandparent_killers[0] = sel->grandparent_killers[1] = NO_MOVE;
    sel->move_histories = false;
    sel->continuation[0] = sel->continuation[1] = nullptr;
    sel->counter_move = NO_MOVE;
    generate_moves(sel);
}

void defer_legality_test(move_selector_t* sel) { sel->legality_deferred = true; }

bool is_served_move_legal(move_selector_t* sel, move_t move) {
    SKV_ASSERT_MSG(sel->moves_so_far > 0, "sel->moves_so_far > 0");
    return !sel->last_unchecked || is_generated_move_legal(sel, move);
}

move_t select_move(move_selector_t* sel) {
    sel->last_unchecked = false;
    for (;;) {
        const selection_phase_t phase = *sel->phase;
        if (phase == PHASE_END) return NO_MOVE;
        if (phase != PHASE_TRANS)
            SKV_ASSERT_MSG(sel->current_move_index <= sel->moves_end,
                           "sel->current_move_index <= sel->moves_end");
        if (sel->current_move_index >= sel->lazy_begin && sel->current_move_index < sel->moves_end)
            pick_next(sel);
        const move_t move = sel->moves[sel->current_move_index];
        if (move == NO_MOVE) {
            SKV_ASSERT_MSG(*sel->phase != PHASE_END, "*sel->phase != PHASE_END");
            generate_moves(sel);
            continue;
        }
        ++sel->current_move_index;

        switch (phase) {
            case PHASE_ROOT:
            case PHASE_EVASIONS:
                break;
            case PHASE_TRANS:
                if (!is_plausible_move_legal(sel->pos, move)) continue;
                // The hash move is searched first whatever it is, so it does
                // not count towards the quiet moves that may be reduced.
                ++sel->moves_so_far;
                return move;
            case PHASE_PV:
            case PHASE_NON_PV:
                if (move == sel->hash_move[0] || !is_generated_move_legal(sel, move)) continue;
                break;
            case PHASE_QSEARCH:
            case PHASE_QSEARCH_CH:
                if (is_move_promote(move) && !is_queen_promotion(move)) continue;
                if (move == sel->hash_move[0]) continue;
                if (sel->legality_deferred) {
                    sel->last_unchecked = true;
                    break;
                }
                if (!is_generated_move_legal(sel, move)) continue;
                break;
            default:
                SKV_CHECK_MSG(0, "0");
        }
        ++sel->moves_so_far;
        if (!is_tactical(move)) ++sel->quiet_moves_so_far;
        return move;
    }
}

float lmr_reduction(move_selector_t* sel, move_t move) {
    SKV_ASSERT_MSG(sel->moves[sel->current_move_index - 1] == move,
                   "sel->moves[sel->current_move_index-1] == move");
    if (sel->quiet_moves_so_far <= 2 || is_tactical(move) || is_move_castle(move) ||
        move == sel->killers[0] || move == sel->killers[1])
        return 0;
    // Only the hash move has no ordering score, and it is served before any
    // quiet move has been counted.
    const int64_t score = sel->scores ? sel->scores[sel->current_move_index - 1] : 0;
    return score < 0 ? 2.0f : 1.0f;
}

int quiet_move_history(const move_selector_t* sel, move_t move) {
    const int to = piece_to_index(move);
    int value = sel->search->butterfly_history[butterfly_index(move)];
    if (sel->continuation[0]) value += sel->continuation[0][to];
    if (sel->continuation[1]) value += sel->continuation[1][to];
    return value;
}

bool is_refutation_move(const move_selector_t* sel, move_t move) {
    return move == sel->killers[0] || move == sel->killers[1] || move == sel->counter_move;
}

bool should_try_prune(move_selector_t*, move_t move) {
    return !is_move_capture(move) && !is_move_promote(move) && !is_move_castle(move);
}

bool has_single_reply(move_selector_t* sel) {
    return *sel->phase == PHASE_EVASIONS && sel->moves_end == 1;
}

void add_pv_move(move_selector_t* sel, move_t move, uint64_t nodes) {
    if (sel->generator == ESCAPE_GENERATOR) return;
    SKV_ASSERT(sel->pv_index < MAX_MOVES - 1);
    sel->pv_moves[sel->pv_index] = move;
    sel->pv_nodes[sel->pv_index] = nodes;
    ++sel->pv_index;
    SKV_ASSERT_MSG(sel->pv_index == sel->moves_so_far, "sel->pv_index == sel->moves_so_far");
}

void commit_pv_moves(move_selector_t* sel) {
    if (sel->generator == ESCAPE_GENERATOR) return;
    SKV_ASSERT_MSG(sel->pv_index == sel->moves_so_far, "sel->pv_index == sel->moves_so_far");
    bool hit;
    pv_cache_entry_t* entry = find_pv_cache_entry(&sel->search->pv_cache, sel->pos->hash, &hit);
    entry->key = sel->pos->hash;
    int i = 0;
    for (; i < sel->pv_index && i < MAX_MOVES - 1; ++i) {
        SKV_ASSERT_MSG(sel->pv_moves[i], "sel->pv_moves[i]");
        entry->moves[i] = sel->pv_moves[i];
        entry->nodes[i] = sel->pv_nodes[i];
    }
    entry->moves[i] = NO_MOVE;
}

// A smaller cache than asked for only orders fewer nodes.
void init_pv_cache(pv_cache_t* pv_cache, uint64_t max_bytes) {
    resize_cache_table(pv_cache, "PV cache", max_bytes);
}

void print_pv_cache_stats(const pv_cache_t* pv_cache) {
    print_cache_stats("pv cache", pv_cache->count, &pv_cache->stats);
}
