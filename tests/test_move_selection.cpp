// The move selector: which moves each kind of node is served and in what
// order, the late-move reduction rules, and the PV cache with its sizing and
// statistics line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "captured_output.h"
#include "eval_material.h"
#include "format.h"
#include "move.h"
#include "move_generation.h"
#include "move_selection.h"
#include "output.h"
#include "perft.h"
#include "position.h"
#include "search.h"
#include "static_exchange_eval.h"
#include "uci_options.h"

namespace {

constexpr const char* KIWIPETE =
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
// Black to move and in check from the queen on e6.
constexpr const char* KIWIPETE_IN_CHECK =
    "r3k2r/p1pp1pb1/bn2Qnp1/2qPN3/1p2P3/2N5/PPPBBPPP/R3K2R b KQkq - 3 2";
// Captures of every kind for white: a pawn and a knight can take the queen on
// e5 (defended), the knight on g5 is an even trade, the pawn on d3 is free, the
// rook on a1 would lose itself for the bishop on a5 (defended by b6), the queen
// would lose itself for the pawn on b6 (defended by a7); h7 promotes on a free
// square.
constexpr const char* CAPTURES = "4k3/p6P/1p3p2/b3q1n1/3P4/3p1N2/8/RQ4K1 w - - 0 1";
// Only quiet moves, both castles among them.
constexpr const char* QUIET_ROOKS = "4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1";

constexpr uint64_t DEFAULT_PV_CACHE_BYTES = 32 * 1048576ULL;

// Whether text matches pattern, in which '#' stands for one or more digits
// and '@' for exactly one; every other character stands for itself.
bool matches_with_numbers(const std::string& text, const std::string& pattern) {
    size_t t = 0;
    for (char p : pattern) {
        if (p == '#') {
            if (t >= text.size() || !isdigit(static_cast<unsigned char>(text[t]))) return false;
            while (t < text.size() && isdigit(static_cast<unsigned char>(text[t]))) ++t;
        } else if (p == '@') {
            if (t >= text.size() || !isdigit(static_cast<unsigned char>(text[t]))) return false;
            ++t;
        } else {
            if (t >= text.size() || text[t] != p) return false;
            ++t;
        }
    }
    return t == text.size();
}

std::string capture_output(const std::function<void()>& body) {
    FILE* file = tmpfile();
    EXPECT_NE(file, nullptr);
    if (!file) return "";
    set_output_stream(file);
    body();
    set_output_stream(nullptr);
    std::string text;
    rewind(file);
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), file)) > 0) text.append(buffer, n);
    fclose(file);
    return text;
}

// Coordinate text of a move of standard chess, whose castling homes are those
// of the start position (no test here plays any other chess).
std::string move_text(move_t move) {
    static position_t start;
    if (start.board == nullptr) set_position(&start, START_FEN);
    char text[16];
    move_to_coord_str(&start, move, text);
    return text;
}

std::string line_text(const std::vector<move_t>& moves) {
    std::string text;
    for (move_t move : moves) text += move_text(move) + " ";
    return text;
}

std::vector<move_t> serve_all(move_selector_t* sel) {
    std::vector<move_t> moves;
    for (move_t move; (move = select_move(sel)) != NO_MOVE;) moves.push_back(move);
    return moves;
}

std::vector<move_t> serve(position_t* pos, int generator, move_t hash_move = NO_MOVE,
                          search_node_t* node = nullptr, int ply = 0) {
    move_selector_t sel;
    init_move_selector(&sel, &root_data, pos, generator, node, hash_move, 0, ply);
    return serve_all(&sel);
}

// What a caller that defers the legality test searches: the moves served with
// the test left out, less those it finds illegal.
std::vector<move_t> serve_testing_legality_last(position_t* pos, int generator, move_t hash_move,
                                                search_node_t* node, int ply) {
    move_selector_t sel;
    init_move_selector(&sel, &root_data, pos, generator, node, hash_move, 0, ply);
    defer_legality_test(&sel);
    std::vector<move_t> moves;
    for (move_t move; (move = select_move(&sel)) != NO_MOVE;)
        if (is_served_move_legal(&sel, move)) moves.push_back(move);
    return moves;
}

std::vector<move_t> legal_moves(position_t* pos) {
    move_t moves[MAX_MOVES];
    const int n = generate_legal_moves(pos, moves);
    return std::vector<move_t>(moves, moves + n);
}

std::vector<move_t> sorted(std::vector<move_t> moves) {
    std::sort(moves.begin(), moves.end());
    return moves;
}

// Every history value 0, killers and root moves cleared: a clean search record.
class MoveSelection : public testing::Test {
protected:
    void SetUp() override {
        init_search_data(&root_data);
        // The classic histories; the default search's have a test of their own.
        root_data.params = &CLASSIC_SEARCH_PARAMS;
        saved_multi_pv = options.multi_pv;
        init_pv_cache(&root_data.pv_cache, 1048576);
    }
    void TearDown() override {
        options.multi_pv = saved_multi_pv;
        root_data.params = &DEFAULT_SEARCH_PARAMS;
        init_search_data(&root_data);
        init_pv_cache(&root_data.pv_cache, DEFAULT_PV_CACHE_BYTES);
    }
    void set_fen(const char* fen) {
        bool ok = false;
        set_position(&pos, fen, &ok);
        ASSERT_TRUE(ok && is_position_playable(&pos)) << fen;
    }
    move_t move(const char* text) {
        const move_t m = coord_str_to_move(&pos, text);
        EXPECT_NE(m, NO_MOVE) << text;
        return m;
    }
    float& history(const char* text) { return root_data.history[history_index(move(text))]; }

    position_t pos;
    int saved_multi_pv = 1;
};

// The selector reads history, killers and root moves from the search record;
// every search starts them from zero, and keeps the root position.
TEST_F(MoveSelection, SearchDataResetKeepsOnlyTheRootPosition) {
    set_position(&root_data.root_pos, KIWIPETE);
    const hashkey_t hash = root_data.root_pos.hash;
    root_data.history[100] = 5.0f;
    root_data.search_stack[7].killers[1] = 1234;
    root_data.root_moves[0].move = 77;
    root_data.current_root_move = &root_data.root_moves[0];
    root_data.nodes_searched = 99;
    root_data.engine_status = ENGINE_THINKING;
    root_data.node_limit = 1000;
    root_data.depth_limit = 3.0f;
    root_data.time_limit = 5000;
    root_data.time_target = 2500;
    root_data.infinite = true;
    root_data.timer.elapsed_millis = 42;
    root_data.timer.running = true;

    init_search_data(&root_data);
    EXPECT_EQ(root_data.root_pos.hash, hash);
    EXPECT_EQ(root_data.root_pos.board, root_data.root_pos.board_storage + 64);
    EXPECT_EQ(root_data.root_pos.board[E1], WK);
    EXPECT_EQ(root_data.history[100], 0.0f);
    EXPECT_EQ(root_data.search_stack[7].killers[1], NO_MOVE);
    EXPECT_EQ(root_data.root_moves[0].move, NO_MOVE);
    EXPECT_EQ(root_data.current_root_move, nullptr);
    EXPECT_EQ(root_data.nodes_searched, 0u);
    EXPECT_EQ(root_data.engine_status, ENGINE_IDLE);
    EXPECT_EQ(root_data.node_limit, 0u);
    EXPECT_EQ(root_data.depth_limit, 0.0f);
    EXPECT_EQ(root_data.time_limit, 0);
    EXPECT_EQ(root_data.time_target, 0);
    EXPECT_FALSE(root_data.infinite);
    EXPECT_EQ(elapsed_time(&root_data.timer), 0);
    EXPECT_FALSE(root_data.timer.running);
    set_position(&root_data.root_pos, START_FEN);
}

TEST_F(MoveSelection, InCheckEveryGeneratorServesTheEvasionsOnly) {
    // Each with a hash move that is no evasion, which is never served:
    // castling, and en-passant captures that leave the king in check (in
    // positions set from FEN that legal play cannot reach).
    const struct {
        const char* fen;
        move_t no_evasion;
    } cases[] = {
        {KIWIPETE_IN_CHECK, create_move_castle(E8, G8, BK)},
        {"7k/8/2b5/3pP3/4K3/8/8/8 w - d6 0 1", create_move_enpassant(E5, D6, WP, BP)},
        {"4k3/8/4K3/5pP1/5n2/8/8/3r4 w - f6 0 1", create_move_enpassant(G5, F6, WP, BP)},
        {"1b5k/8/8/2Pp4/6p1/4n3/7K/r7 w - d6 0 1", create_move(H2, G1, WK, EMPTY)},
    };
    for (const auto& c : cases) {
        set_fen(c.fen);
        const std::vector<move_t> evasions = legal_moves(&pos);
        ASSERT_FALSE(evasions.empty());
        ASSERT_EQ(std::count(evasions.begin(), evasions.end(), c.no_evasion), 0) << c.fen;
        for (int generator : {PV_GENERATOR, NONPV_GENERATOR, Q_GENERATOR, Q_CHECK_GENERATOR}) {
            EXPECT_EQ(sorted(serve(&pos, generator, c.no_evasion)), sorted(evasions))
                << c.fen << " generator " << generator;
            // An evasion given as hash move comes first, because of its score.
            for (move_t hash : evasions) {
                const std::vector<move_t> served = serve(&pos, generator, hash);
                ASSERT_FALSE(served.empty());
                EXPECT_EQ(served.front(), hash) << move_text(hash);
                EXPECT_EQ(sorted(served), sorted(evasions)) << move_text(hash);
            }
        }
    }
}

TEST_F(MoveSelection, SingleReplyOnlyWithExactlyOneEvasion) {
    struct {
        const char* fen;
        bool single;
    } cases[] = {
        {"k7/8/8/8/8/8/1R3PPP/r5K1 w - - 0 1", true},      // only Rb1 blocks
        {"1b5k/8/8/2Pp4/6p1/4n3/7K/r7 w - d6 0 1", true},  // only cxd6 (e.p.) blocks
        {KIWIPETE_IN_CHECK, false},
        {KIWIPETE, false},  // not in check: no evasion phase at all
    };
    for (const auto& c : cases) {
        set_fen(c.fen);
        move_selector_t sel;
        init_move_selector(&sel, &root_data, &pos, NONPV_GENERATOR, nullptr, NO_MOVE, 3, 1);
        EXPECT_EQ(has_single_reply(&sel), c.single) << c.fen;
    }
}

// The hash move comes first and is skipped when the generated list brings it
// again, whichever legal move it is.
TEST_F(MoveSelection, HashMoveIsServedFirstAndOnlyOnce) {
    for (const char* fen : {KIWIPETE, CAPTURES, QUIET_ROOKS}) {
        set_fen(fen);
        const std::vector<move_t> legal = legal_moves(&pos);
        for (int generator : {PV_GENERATOR, NONPV_GENERATOR}) {
            for (move_t hash : legal) {
                const std::vector<move_t> served = serve(&pos, generator, hash);
                ASSERT_FALSE(served.empty());
                EXPECT_EQ(served.front(), hash) << fen << " " << move_text(hash);
                EXPECT_EQ(sorted(served), sorted(legal)) << fen << " " << move_text(hash);
            }
        }
    }
}

TEST_F(MoveSelection, HashMoveThatDoesNotFitIsDropped) {
    set_fen(KIWIPETE);
    const std::vector<move_t> legal = legal_moves(&pos);
    struct {
        const char* what;
        move_t move;
    } cases[] = {
        {"piece no longer there", create_move(E2, E4, WP, EMPTY)},
        {"victim changed", create_move(F3, F6, WQ, BQ)},
        {"path blocked", create_move(A1, A3, WR, EMPTY)},
        {"other side's move", create_move(E7, D6, BQ, EMPTY)},
    };
    for (const auto& c : cases) {
        for (int generator : {PV_GENERATOR, NONPV_GENERATOR, Q_GENERATOR}) {
            const std::vector<move_t> served = serve(&pos, generator, c.move);
            EXPECT_EQ(std::count(served.begin(), served.end(), c.move), 0) << c.what;
            if (generator != Q_GENERATOR) {
                EXPECT_EQ(sorted(served), sorted(legal)) << c.what;
            }
        }
    }
}

TEST_F(MoveSelection, StartPositionComesInGenerationOrder) {
    set_fen(START_FEN);
    move_t generated[MAX_MOVES];
    const int n = generate_pseudo_moves(&pos, generated);
    const std::vector<move_t> expected(generated, generated + n);
    EXPECT_EQ(serve(&pos, PV_GENERATOR), expected);
    EXPECT_EQ(serve(&pos, NONPV_GENERATOR), expected);
}

// The full order of a main-search node: hash move, mate killer, winning and
// even captures by victim then attacker, killers, grandparent killers, quiet
// moves by history (ties in generation order), then losing captures and
// under-promotions.
TEST_F(MoveSelection, MainSearchOrder) {
    set_fen(CAPTURES);
    search_node_t stack[3] = {};
    stack[0].killers[0] = move("a1a2");
    stack[0].killers[1] = move("a1a3");
    stack[2].killers[0] = move("g1h1");
    stack[2].killers[1] = move("b1c1");
    stack[2].mate_killer = move("f3d2");
    history("g1g2") = 500.0f;
    history("f3h4") = 100.9f;
    history("f3e1") = -50.0f;

    const std::vector<move_t> head = {
        move("f3d2"),                                             // mate killer
        move("d4e5"),  move("f3e5"), move("f3g5"), move("b1d3"),  // by MVV/LVA
        move("h7h8q"),                                            // safe promotion
        move("g1h1"),  move("b1c1"), move("a1a2"), move("a1a3"),  // killers
        move("g1g2"),  move("f3h4"),                              // history
    };
    const std::vector<move_t> tail = {
        move("f3e1"),                                 // negative history
        move("a1a5"),  move("b1b6"),                  // losing captures
        move("h7h8n"), move("h7h8b"), move("h7h8r"),  // under-promotions
    };
    // The quiet moves without history keep the generator's order.
    std::vector<move_t> expected = head;
    move_t generated[MAX_MOVES];
    const int n = generate_pseudo_moves(&pos, generated);
    const std::vector<move_t> legal = legal_moves(&pos);
    for (int i = 0; i < n; ++i) {
        const move_t m = generated[i];
        if (std::find(legal.begin(), legal.end(), m) == legal.end()) continue;
        if (std::find(head.begin(), head.end(), m) != head.end()) continue;
        if (std::find(tail.begin(), tail.end(), m) != tail.end()) continue;
        expected.push_back(m);
    }
    expected.insert(expected.end(), tail.begin(), tail.end());

    for (int generator : {PV_GENERATOR, NONPV_GENERATOR}) {
        const std::vector<move_t> served = serve(&pos, generator, NO_MOVE, &stack[2], 3);
        EXPECT_EQ(line_text(served), line_text(expected)) << generator;
    }

    // Below ply 3 the node two plies up has no record: no grandparent killers.
    const std::vector<move_t> served = serve(&pos, NONPV_GENERATOR, NO_MOVE, &stack[2], 2);
    const auto at = [&](const char* text) {
        return std::find(served.begin(), served.end(), move(text)) - served.begin();
    };
    EXPECT_GT(at("a1a2"), at("f3h4"));
    EXPECT_GT(at("a1a3"), at("f3h4"));
}

// The default search orders by its own histories: a capture's history may
// put it before a capture of the same victim by a lesser piece, the
// counter-move to the last move follows the node's killers, and the quiet
// moves go by their history of squares plus the continuation histories of
// the last move and the one before it.
TEST_F(MoveSelection, DefaultSearchOrderByTheHistories) {
    root_data.params = &DEFAULT_SEARCH_PARAMS;
    set_fen(CAPTURES);
    search_node_t stack[3] = {};
    stack[2].killers[0] = move("g1h1");
    stack[2].killers[1] = move("b1c1");
    // Any moves stand for the last two: the histories are indexed by piece
    // and square.
    const move_t last = move("a1a4"), before = move("g1f1");
    stack[2].move_in = last;
    stack[1].move_in = before;
    root_data.counter_moves[piece_to_index(last)] = move("b1b4");
    root_data.capture_history[piece_to_index(move("f3e5"))][QUEEN] = 8000;
    root_data.butterfly_history[butterfly_index(move("g1g2"))] = 300;
    root_data.continuation_history[piece_to_index(before)][piece_to_index(move("f3h4"))] = 200;
    root_data.continuation_history[piece_to_index(last)][piece_to_index(move("f3h4"))] = 200;
    root_data.continuation_history[piece_to_index(last)][piece_to_index(move("b1a2"))] = -100;

    for (int generator : {PV_GENERATOR, NONPV_GENERATOR}) {
        SCOPED_TRACE(generator);
        const std::vector<move_t> served = serve(&pos, generator, NO_MOVE, &stack[2], 3);
        const auto at = [&](const char* text) {
            return std::find(served.begin(), served.end(), move(text)) - served.begin();
        };
        EXPECT_LT(at("f3e5"), at("d4e5"));
        EXPECT_EQ(at("b1c1") + 1, at("b1b4"));
        EXPECT_EQ(at("b1b4") + 1, at("f3h4"));
        EXPECT_EQ(at("f3h4") + 1, at("g1g2"));
        EXPECT_LT(at("a1a3"), at("b1a2"));
    }
    // Without the histories the counter-move is a plain quiet move.
    root_data.params = &CLASSIC_SEARCH_PARAMS;
    const std::vector<move_t> served = serve(&pos, NONPV_GENERATOR, NO_MOVE, &stack[2], 3);
    const auto at = [&](const char* text) {
        return std::find(served.begin(), served.end(), move(text)) - served.begin();
    };
    EXPECT_GT(at("b1b4"), at("b1c1") + 1);
    EXPECT_GT(at("f3e5"), at("d4e5"));
}

TEST_F(MoveSelection, QuiescenceServesCapturesAndQueenPromotionsOnly) {
    set_fen(CAPTURES);
    const std::vector<move_t> served = serve(&pos, Q_GENERATOR);
    // Captures by victim and attacker without any exchange test; the queen
    // promotion first thanks to its bonus.
    const std::vector<move_t> head = {move("h7h8q"), move("d4e5"), move("f3e5"), move("a1a5"),
                                      move("f3g5")};
    ASSERT_EQ(served.size(), head.size() + 2) << line_text(served);
    EXPECT_EQ(std::vector<move_t>(served.begin(), served.begin() + 5), head) << line_text(served);
    EXPECT_EQ(sorted({served[5], served[6]}), sorted({move("b1d3"), move("b1b6")}));

    // With checks, the quiet checks that are legal come on top.
    move_t checks[MAX_MOVES];
    const int n = generate_quiet_checks(&pos, checks);
    std::vector<move_t> expected = served;
    for (int i = 0; i < n; ++i)
        if (is_move_legal(&pos, checks[i])) expected.push_back(checks[i]);
    ASSERT_GT(expected.size(), served.size());
    EXPECT_EQ(sorted(serve(&pos, Q_CHECK_GENERATOR)), sorted(expected));

    // A quiet hash move is still served, first.
    const std::vector<move_t> with_hash = serve(&pos, Q_GENERATOR, move("g1h1"));
    ASSERT_FALSE(with_hash.empty());
    EXPECT_EQ(with_hash.front(), move("g1h1"));
    EXPECT_EQ(with_hash.size(), served.size() + 1);
}

TEST_F(MoveSelection, PruningIsOnlyConsideredForPlainQuietMoves) {
    set_fen(CAPTURES);
    move_selector_t sel;
    init_move_selector(&sel, &root_data, &pos, NONPV_GENERATOR, nullptr, NO_MOVE, 3, 1);
    EXPECT_TRUE(should_try_prune(&sel, move("g1h1")));
    EXPECT_FALSE(should_try_prune(&sel, move("d4e5")));
    EXPECT_FALSE(should_try_prune(&sel, move("h7h8q")));
    EXPECT_FALSE(should_try_prune(&sel, move("h7h8n")));
    set_fen(QUIET_ROOKS);
    init_move_selector(&sel, &root_data, &pos, NONPV_GENERATOR, nullptr, NO_MOVE, 3, 1);
    EXPECT_TRUE(should_try_prune(&sel, move("a1a5")));
    EXPECT_FALSE(should_try_prune(&sel, move("e1g1")));
}

// Reductions by the order in which the moves are served: the first two quiet
// moves (a hash move served first does not count) are never reduced, nor are
// castles and killers; later ones by 1 ply, or 2 with a negative history.
TEST_F(MoveSelection, LateMoveReductions) {
    set_fen(QUIET_ROOKS);
    struct step_t {
        const char* move;
        float reduction;
    };
    const auto run = [&](move_selector_t* sel, const std::vector<step_t>& steps) {
        for (const step_t& step : steps) {
            const move_t served = select_move(sel);
            ASSERT_EQ(move_text(served), step.move);
            EXPECT_EQ(lmr_reduction(sel, served), step.reduction) << step.move;
        }
    };

    history("e1g1") = 50.0f;
    history("h1h5") = 40.0f;
    history("a1a4") = 30.0f;
    history("h1h4") = 20.0f;
    history("h1h8") = -5.0f;
    history("e1c1") = 10.0f;
    move_selector_t sel;
    init_move_selector(&sel, &root_data, &pos, NONPV_GENERATOR, nullptr, NO_MOVE, 5, 3);
    run(&sel, {{"e1g1", 0}, {"h1h5", 0}, {"a1a4", 1.0f}, {"h1h4", 1.0f}, {"e1c1", 0}});
    std::vector<move_t> rest;
    for (move_t m; (m = select_move(&sel)) != NO_MOVE;) {
        const float reduction = lmr_reduction(&sel, m);
        EXPECT_EQ(reduction, m == move("h1h8") ? 2.0f : 1.0f) << move_text(m);
        rest.push_back(m);
    }
    ASSERT_FALSE(rest.empty());
    EXPECT_EQ(rest.back(), move("h1h8"));

    // The quiet hash move does not count towards the first two.
    init_move_selector(&sel, &root_data, &pos, NONPV_GENERATOR, nullptr, move("h1h2"), 5, 3);
    run(&sel, {{"h1h2", 0}, {"e1g1", 0}, {"h1h5", 0}, {"a1a4", 1.0f}});

    // Killers are never reduced, even when the PV cache serves them late.
    init_move_selector(&sel, &root_data, &pos, PV_GENERATOR, nullptr, NO_MOVE, 5, 3);
    uint64_t nodes = 1000;
    for (move_t m; (m = select_move(&sel)) != NO_MOVE;)
        add_pv_move(&sel, m, m == move("a1a2") ? 0 : nodes--);
    commit_pv_moves(&sel);
    search_node_t node = {};
    node.killers[0] = move("a1a2");
    init_move_selector(&sel, &root_data, &pos, PV_GENERATOR, &node, NO_MOVE, 5, 1);
    int served = 0;
    move_t last = NO_MOVE;
    float last_reduction = -1;
    for (move_t m; (m = select_move(&sel)) != NO_MOVE; ++served) {
        last = m;
        last_reduction = lmr_reduction(&sel, m);
        if (m != move("a1a2")) {
            EXPECT_EQ(last_reduction, served < 2 || is_move_castle(m) ? 0.0f : 1.0f)
                << move_text(m);
        }
    }
    ASSERT_EQ(last, move("a1a2"));
    EXPECT_GT(served, 3);
    EXPECT_EQ(last_reduction, 0.0f);
}

namespace {

// The order the selector served before it picked moves lazily, kept here as the
// reference: every move scored up front (each capture's exchange evaluated),
// the list sorted stably, then served with the same skips. The served order and
// the scores that late-move reductions read must not depart from it.
struct served_t {
    move_t move;
    int64_t score;
    bool operator==(const served_t&) const = default;
};

int64_t reference_mvv_lva(move_t m) {
    return 6 * get_move_capture_type(m) - get_move_piece_type(m) + 5;
}
bool reference_is_tactical(move_t m) { return is_move_capture(m) || get_move_promote(m) == QUEEN; }

int64_t reference_main_score(position_t* pos, move_t m, move_t hash, const search_node_t* node,
                             int ply) {
    const move_t none[2] = {NO_MOVE, NO_MOVE};
    const move_t* killers = node ? node->killers : none;
    const move_t* grand = node && ply >= 3 ? (node - 2)->killers : none;
    if (m == hash) return 1000000000;
    if (node && m == node->mate_killer) return 999999999;
    if (is_move_promote(m) && get_move_promote(m) != QUEEN) return reference_mvv_lva(m) - 800000000;
    if (reference_is_tactical(m)) {
        if (get_move_capture_type(m) >= get_move_piece_type(m) || static_exchange_sign(pos, m) >= 0)
            return reference_mvv_lva(m) + 800000000;
        return reference_mvv_lva(m) - 800000000;
    }
    if (m == killers[0]) return 700000000;
    if (m == killers[1]) return 699999999;
    if (m == grand[0]) return 699999998;
    if (m == grand[1]) return 699999997;
    return static_cast<int64_t>(root_data.history[history_index(m)]);
}

int64_t reference_quiescence_score(move_t m, move_t hash) {
    if (m == hash) return 1000000000;
    if (is_move_capture(m) || is_move_promote(m))
        return reference_mvv_lva(m) + (get_move_promote(m) == QUEEN ? 100 : 0);
    return static_cast<int64_t>(root_data.history[history_index(m)]);
}

void reference_stable_sort(std::vector<served_t>* list) {
    std::stable_sort(list->begin(), list->end(),
                     [](const served_t& a, const served_t& b) { return a.score > b.score; });
}

// Without a PV cache entry for the position (the cached head is ordered by
// node counts alone and is not picked lazily).
std::vector<served_t> reference_order(position_t* pos, int generator, move_t hash,
                                      const search_node_t* node, int ply) {
    std::vector<served_t> served;
    const bool in_check = is_check(pos);
    if (in_check) generator = ESCAPE_GENERATOR;
    if (!in_check && is_plausible_move_legal(pos, hash)) served.push_back({hash, 0});

    move_t moves[MAX_MOVES];
    int n;
    const bool quiescence = generator == Q_GENERATOR || generator == Q_CHECK_GENERATOR;
    if (in_check)
        n = generate_evasions(pos, moves);
    else if (quiescence)
        n = generate_quiescence_moves(pos, moves, generator == Q_CHECK_GENERATOR);
    else
        n = generate_pseudo_moves(pos, moves);
    std::vector<served_t> list;
    for (int i = 0; i < n; ++i) {
        const int64_t score = quiescence && !in_check
                                  ? reference_quiescence_score(moves[i], hash)
                                  : reference_main_score(pos, moves[i], hash, node, ply);
        list.push_back({moves[i], score});
    }
    reference_stable_sort(&list);
    for (const served_t& entry : list) {
        if (!in_check) {
            if (quiescence && is_move_promote(entry.move) && get_move_promote(entry.move) != QUEEN)
                continue;
            if (entry.move == hash || !is_move_legal(pos, entry.move)) continue;
        }
        served.push_back(entry);
    }
    return served;
}

// What the selector serves, with the score each move had when it was served
// (0 for the hash move, which has none).
std::vector<served_t> served_with_scores(position_t* pos, int generator, move_t hash,
                                         search_node_t* node, int ply) {
    move_selector_t sel;
    init_move_selector(&sel, &root_data, pos, generator, node, hash, 0, ply);
    std::vector<served_t> served;
    for (move_t m; (m = select_move(&sel)) != NO_MOVE;) {
        const int64_t score =
            sel.moves == sel.hash_move ? 0 : sel.scores[sel.current_move_index - 1];
        served.push_back({m, score});
    }
    return served;
}

std::string served_text(const std::vector<served_t>& served) {
    std::string text;
    for (const served_t& entry : served)
        text += move_text(entry.move) + "(" + std::to_string(entry.score) + ") ";
    return text;
}

}  // namespace

// Positions along random games from openings, middle games full of captures and
// checks, and promotions, each node with random history values (many of them
// equal, so that generation order decides), killers, mate killers and hash
// moves drawn from its own moves, captures among them: every generator must
// serve the reference order, move for move and score for score.
TEST_F(MoveSelection, LazySelectionServesTheFullSortOrder) {
    const char* const fens[] = {
        START_FEN,
        KIWIPETE,
        KIWIPETE_IN_CHECK,
        CAPTURES,
        "r1bq1rk1/pp2bppp/2n1pn2/2pp4/3P4/2PBPN2/PP1N1PPP/R1BQ1RK1 w - - 0 8",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
        "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
        "2q1r1k1/1P3ppp/8/3Q4/8/8/5PPP/1R4K1 w - - 0 1",
    };
    const float history_values[] = {0.0f, 0.0f, 0.0f, 7.0f, 7.0f, -3.0f, 250.5f, 90000.0f};
    std::mt19937 random(12345);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    int nodes = 0;
    for (const char* fen : fens) {
        for (int game = 0; game < 4; ++game) {
            set_fen(fen);
            for (int ply = 0; ply < 30; ++ply) {
                move_t moves[MAX_MOVES];
                const int n = generate_pseudo_moves(&pos, moves);
                const std::vector<move_t> legal = legal_moves(&pos);
                if (legal.empty()) break;
                init_search_data(&root_data);
                for (int i = 0; i < n; ++i)
                    root_data.history[history_index(moves[i])] = history_values[pick(8)];
                auto any_move = [&]() { return pick(4) == 0 ? NO_MOVE : moves[pick(n)]; };
                search_node_t stack[3] = {};
                for (search_node_t& node : stack) {
                    node.killers[0] = any_move();
                    node.killers[1] = any_move();
                    node.mate_killer = any_move();
                }
                const move_t hash = any_move();
                for (int generator :
                     {PV_GENERATOR, NONPV_GENERATOR, Q_GENERATOR, Q_CHECK_GENERATOR}) {
                    for (int node_ply : {2, 3}) {
                        clear_cache_table(&root_data.pv_cache);
                        const auto expected =
                            reference_order(&pos, generator, hash, &stack[2], node_ply);
                        const auto served =
                            served_with_scores(&pos, generator, hash, &stack[2], node_ply);
                        ASSERT_EQ(served_text(served), served_text(expected))
                            << fen << " game " << game << " ply " << ply << " generator "
                            << generator;
                        // Testing legality after serving keeps the moves and their order.
                        clear_cache_table(&root_data.pv_cache);
                        ASSERT_EQ(line_text(serve_testing_legality_last(&pos, generator, hash,
                                                                        &stack[2], node_ply)),
                                  line_text(serve(&pos, generator, hash, &stack[2], node_ply)))
                            << fen << " game " << game << " ply " << ply << " generator "
                            << generator;
                        ++nodes;
                    }
                }
                // Without a search record: no killers at all.
                clear_cache_table(&root_data.pv_cache);
                ASSERT_EQ(served_text(served_with_scores(&pos, NONPV_GENERATOR, hash, nullptr, 0)),
                          served_text(reference_order(&pos, NONPV_GENERATOR, hash, nullptr, 0)))
                    << fen;
                undo_info_t undo;
                do_move(&pos, legal[static_cast<size_t>(pick(static_cast<int>(legal.size())))],
                        &undo);
            }
        }
    }
    EXPECT_GT(nodes, 1000);
}

// A PV node whose position is in the PV cache serves the cached moves first by
// their node counts, and the moves the entry does not hold after them in the
// reference order.
TEST_F(MoveSelection, LazySelectionBehindCachedPvMoves) {
    set_fen(KIWIPETE);
    history("e2a6") = 40.0f;
    history("g2g3") = 40.0f;
    search_node_t stack[3] = {};
    stack[2].killers[0] = move("a1b1");
    move_selector_t sel;
    init_move_selector(&sel, &root_data, &pos, PV_GENERATOR, &stack[2], NO_MOVE, 0, 3);
    const move_t cached[] = {move("d5e6"), move("e5f7"), move("a2a3")};
    const uint64_t nodes[] = {50, 900, 50};
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(select_move(&sel), NO_MOVE);
        add_pv_move(&sel, cached[i], nodes[i]);
    }
    commit_pv_moves(&sel);

    std::vector<served_t> expected = {{move("e5f7"), 900}, {move("d5e6"), 50}, {move("a2a3"), 50}};
    for (const served_t& entry : reference_order(&pos, PV_GENERATOR, NO_MOVE, &stack[2], 3))
        if (std::find(std::begin(cached), std::end(cached), entry.move) == std::end(cached))
            expected.push_back(entry);
    EXPECT_EQ(served_text(served_with_scores(&pos, PV_GENERATOR, NO_MOVE, &stack[2], 3)),
              served_text(expected));
}

TEST_F(MoveSelection, RootOrder) {
    set_fen(START_FEN);
    struct {
        const char* move;
        uint64_t nodes;
        int score;
        int qsearch_score;
    } roots[] = {
        {"e2e4", 100, -5, 30},
        {"d2d4", 300, 20, 10},
        {"g1f3", 200, 40, 20},
        {"a2a3", 50, 10, -10},
    };
    int i = 0;
    for (const auto& r : roots) {
        root_data.root_moves[i].move = move(r.move);
        root_data.root_moves[i].nodes = r.nodes;
        root_data.root_moves[i].score = r.score;
        root_data.root_moves[i].qsearch_score = r.qsearch_score;
        ++i;
    }
    struct {
        int depth;
        int multi_pv;
        move_t hash;
        std::vector<const char*> order;
    } cases[] = {
        {1, 1, NO_MOVE, {"e2e4", "g1f3", "d2d4", "a2a3"}},
        {2, 3, NO_MOVE, {"e2e4", "g1f3", "d2d4", "a2a3"}},
        {3, 1, NO_MOVE, {"d2d4", "g1f3", "e2e4", "a2a3"}},
        {3, 2, NO_MOVE, {"g1f3", "d2d4", "a2a3", "e2e4"}},
        {2, 1, move("a2a3"), {"a2a3", "e2e4", "g1f3", "d2d4"}},
        {7, 1, move("a2a3"), {"a2a3", "d2d4", "g1f3", "e2e4"}},
    };
    for (const auto& c : cases) {
        options.multi_pv = c.multi_pv;
        take_settings(&root_data);  // as a search takes them when it starts
        move_selector_t sel;
        init_move_selector(&sel, &root_data, &pos, ROOT_GENERATOR, nullptr, c.hash, c.depth, 0);
        std::vector<move_t> expected;
        for (const char* text : c.order) expected.push_back(move(text));
        EXPECT_EQ(line_text(serve_all(&sel)), line_text(expected))
            << "depth " << c.depth << " multipv " << c.multi_pv;
    }
}

// Counters of the statistics line, read back from its text.
struct pv_cache_stats_t {
    int entries, filled, evictions, hits, misses;
    double fill_rate, hit_rate, miss_rate;
};

pv_cache_stats_t read_pv_cache_stats() {
    const std::string text = capture_output([] { print_pv_cache_stats(&root_data.pv_cache); });
    EXPECT_TRUE(matches_with_numbers(text,
                                     "info string pv cache entries # filled # (#.@@%) evictions # "
                                     "hits # (#.@@%) misses # (#.@@%)\n"))
        << text;
    pv_cache_stats_t s = {};
    EXPECT_EQ(
        sscanf(text.c_str(),
               "info string pv cache entries %d filled %d (%lf%%) evictions %d hits %d (%lf%%) "
               "misses %d (%lf%%)",
               &s.entries, &s.filled, &s.fill_rate, &s.evictions, &s.hits, &s.hit_rate, &s.misses,
               &s.miss_rate),
        8)
        << text;
    return s;
}

TEST_F(MoveSelection, PvCacheReturnsMovesByTheirNodeCounts) {
    set_fen(KIWIPETE);
    const std::vector<move_t> legal = legal_moves(&pos);
    // Commit the node twice with different counts: the second store wins.
    std::vector<move_t> by_nodes;
    for (int pass = 0; pass < 2; ++pass) {
        move_selector_t sel;
        init_move_selector(&sel, &root_data, &pos, PV_GENERATOR, nullptr, NO_MOVE, 5, 1);
        std::vector<move_t> served;
        for (move_t m; (m = select_move(&sel)) != NO_MOVE;) {
            // Distinct counts in a scrambled order.
            add_pv_move(&sel, m, 1000 + (served.size() * 17 + pass * 5) % legal.size() * 10);
            served.push_back(m);
        }
        ASSERT_EQ(sorted(served), sorted(legal));
        commit_pv_moves(&sel);
        by_nodes = served;
        std::vector<uint64_t> nodes(sel.pv_nodes, sel.pv_nodes + sel.pv_index);
        std::vector<size_t> index(served.size());
        for (size_t i = 0; i < index.size(); ++i) index[i] = i;
        std::stable_sort(index.begin(), index.end(),
                         [&](size_t a, size_t b) { return nodes[a] > nodes[b]; });
        for (size_t i = 0; i < index.size(); ++i) by_nodes[i] = served[index[i]];
    }
    EXPECT_EQ(line_text(serve(&pos, PV_GENERATOR)), line_text(by_nodes));

    // A hash move still comes first and only once.
    const move_t hash = by_nodes[10];
    std::vector<move_t> expected = by_nodes;
    expected.erase(expected.begin() + 10);
    expected.insert(expected.begin(), hash);
    EXPECT_EQ(line_text(serve(&pos, PV_GENERATOR, hash)), line_text(expected));
    // Non-PV nodes do not use the cache.
    EXPECT_NE(line_text(serve(&pos, NONPV_GENERATOR)), line_text(by_nodes));
}

// A node cut off after a few moves stores only those. They lead the next
// time, and the moves never searched still follow: losing them would leave
// legal moves unsearched and make perft wrong.
TEST_F(MoveSelection, PvCacheEntryOfACutNodeKeepsTheOtherMoves) {
    set_fen(KIWIPETE);
    const std::vector<move_t> legal = legal_moves(&pos);
    move_selector_t sel;
    init_move_selector(&sel, &root_data, &pos, PV_GENERATOR, nullptr, NO_MOVE, 5, 1);
    std::vector<move_t> searched;
    for (int i = 0; i < 3; ++i) {
        searched.push_back(select_move(&sel));
        add_pv_move(&sel, searched.back(), 10 + i);
    }
    commit_pv_moves(&sel);

    const std::vector<move_t> served = serve(&pos, PV_GENERATOR);
    ASSERT_EQ(sorted(served), sorted(legal));
    EXPECT_EQ(std::vector<move_t>(served.begin(), served.begin() + 3),
              (std::vector<move_t>{searched[2], searched[1], searched[0]}));
    EXPECT_EQ(perft(&pos, 2), 2039u);
}

TEST_F(MoveSelection, PvCacheCountsLookupsAndStores) {
    // The one-entry stand-in, which a cache gets when no allocation succeeds:
    // every other position evicts.
    table_allocator = [](size_t, size_t) -> void* { return nullptr; };
    capture_output([] { init_pv_cache(&root_data.pv_cache, DEFAULT_PV_CACHE_BYTES); });
    table_allocator = std::calloc;
    const pv_cache_stats_t before = read_pv_cache_stats();
    EXPECT_EQ(before.entries, 1);

    set_fen(KIWIPETE);
    // The lookup happens when the selector reaches its PV phase, after the
    // hash move; the store looks the entry up again.
    move_selector_t sel;
    init_move_selector(&sel, &root_data, &pos, PV_GENERATOR, nullptr, NO_MOVE, 5, 1);
    const move_t first = select_move(&sel);  // miss, fill
    add_pv_move(&sel, first, 1);
    commit_pv_moves(&sel);  // miss, fill
    init_move_selector(&sel, &root_data, &pos, PV_GENERATOR, nullptr, NO_MOVE, 5, 1);
    EXPECT_EQ(select_move(&sel), first);  // hit
    set_fen(START_FEN);
    init_move_selector(&sel, &root_data, &pos, PV_GENERATOR, nullptr, NO_MOVE, 5, 1);
    select_move(&sel);  // eviction
    // In check the node neither looks up nor stores.
    set_fen(KIWIPETE_IN_CHECK);
    init_move_selector(&sel, &root_data, &pos, PV_GENERATOR, nullptr, NO_MOVE, 5, 1);
    const move_t evasion = select_move(&sel);
    add_pv_move(&sel, evasion, 1);
    commit_pv_moves(&sel);

    const pv_cache_stats_t after = read_pv_cache_stats();
    EXPECT_EQ(after.misses - before.misses, 2);
    EXPECT_EQ(after.filled - before.filled, 2);
    EXPECT_EQ(after.hits - before.hits, 1);
    EXPECT_EQ(after.evictions - before.evictions, 1);
    const auto percent = [](double value) {
        char text[32];
        snprintf(text, sizeof(text), "%.2f", value);
        return std::stod(text);
    };
    EXPECT_DOUBLE_EQ(after.fill_rate, percent(100.0 * after.filled / after.entries));
    EXPECT_DOUBLE_EQ(after.hit_rate, percent(100.0 * after.hits / (after.hits + after.misses)));
    EXPECT_DOUBLE_EQ(after.miss_rate, percent(100.0 * after.misses / (after.hits + after.misses)));
}

TEST_F(MoveSelection, PvCacheSizing) {
    struct {
        uint64_t bytes;
        int entries;
    } cases[] = {
        // Like every cache table, never fewer than two entries.
        {1024, 2},
        {6159, 2},
        {6160, 2},
        {12319, 2},
        {12320, 4},
        {1048576, 256},
        {32 * 1048576, 8192},
    };
    for (const auto& c : cases) {
        init_pv_cache(&root_data.pv_cache, c.bytes);
        EXPECT_EQ(static_cast<int>(root_data.pv_cache.count), c.entries) << c.bytes;
    }
}

// An allocator that fails for anything above `limit` bytes, counting its calls.
uint64_t pv_allocation_limit = 0;
int pv_allocation_attempts = 0;
void* limited_calloc(size_t count, size_t size) {
    ++pv_allocation_attempts;
    if (static_cast<uint64_t>(count) * size > pv_allocation_limit) return nullptr;
    return std::calloc(count, size);
}

TEST_F(MoveSelection, PvCacheHalvesUntilAnAllocationSucceedsAndSaysSo) {
    const uint64_t entry_bytes = sizeof(pv_cache_entry_t);
    const struct {
        uint64_t limit;
        int entries;
        int attempts;
    } cases[] = {
        {1048576, 256, 6},  // 8192, 4096, ..., 512 entries fail; 256 fit
        {0, 1, 13},         // nothing fits: the one static entry
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit);
        pv_allocation_limit = c.limit;
        pv_allocation_attempts = 0;
        table_allocator = limited_calloc;
        std::string text;
        {
            CapturedOutput out;
            init_pv_cache(&root_data.pv_cache, DEFAULT_PV_CACHE_BYTES);
            text = out.text();
        }
        table_allocator = std::calloc;
        EXPECT_EQ(static_cast<int>(root_data.pv_cache.count), c.entries);
        EXPECT_EQ(pv_allocation_attempts, c.attempts);
        EXPECT_EQ(text, "info string could not allocate " + std::to_string(8192 * entry_bytes) +
                            " bytes for the PV cache table, using " + std::to_string(c.entries) +
                            " entries\n");
        // The smaller cache still orders: the move that took most nodes
        // comes first next time.
        set_fen(KIWIPETE);
        move_selector_t sel;
        init_move_selector(&sel, &root_data, &pos, PV_GENERATOR, nullptr, NO_MOVE, 5, 1);
        std::vector<move_t> searched;
        for (int i = 0; i < 3; ++i) {
            searched.push_back(select_move(&sel));
            add_pv_move(&sel, searched.back(), 10 + i);
        }
        commit_pv_moves(&sel);
        init_move_selector(&sel, &root_data, &pos, PV_GENERATOR, nullptr, NO_MOVE, 5, 1);
        EXPECT_EQ(select_move(&sel), searched[2]);
    }
    // A cache that fits prints nothing.
    CapturedOutput out;
    init_pv_cache(&root_data.pv_cache, DEFAULT_PV_CACHE_BYTES);
    EXPECT_EQ(out.text(), "");
}

}  // namespace
