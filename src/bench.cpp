// The `bench` command. Its node total at a fixed depth is the search's
// signature: it changes only when the search's behaviour is meant to change.
#include "bench.h"

#include <cinttypes>

#include "eval.h"
#include "eval_cache.h"
#include "move_selection.h"
#include "output.h"
#include "position.h"
#include "search.h"
#include "search_threads.h"
#include "stopwatch.h"
#include "trans_table.h"

namespace {

const char* const BENCH_POSITIONS[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r4rk1/1b2qppp/p1n1p3/1p6/1b1PN3/3BRN2/PP3PPP/R2Q2K1 b - - 7 16",
    "4r1k1/ppq3pp/3b4/2pP4/2Q1p3/4B1P1/PP5P/R5K1 b - - 0 20",
    "4rrk1/pp1n3p/3q2pQ/2p1pb2/2PP4/2P3N1/P2B2PP/4RRK1 b - - 7 19",
    "rq3rk1/ppp2ppp/1bnpb3/3N2B1/3NP3/7P/PPPQ1PP1/2KR3R w - - 7 14",
    "r1bq1r1k/1pp1n1pp/1p1p4/4p2Q/4Pp2/1BNP4/PPP2PPP/3R1RK1 w - - 2 14",
    "r3r1k1/2p2ppp/p1p1bn2/8/1q2P3/2NPQN2/PPP3PP/R4RK1 b - - 2 15",
    "r1bbk1nr/pp3p1p/2n5/1N4p1/2Np1B2/8/PPP2PPP/2KR1B1R w kq - 0 13",
    "r1bq1rk1/ppp1nppp/4n3/3p3Q/3P4/1BP1B3/PP1N2PP/R4RK1 w - - 1 16",
    "4r1k1/r1q2ppp/ppp2n2/4P3/5Rb1/1N1BQ3/PPP3PP/R5K1 w - - 1 17",
    "2rqkb1r/ppp2p2/2npb1p1/1N1Nn2p/2P1PP2/8/PP2B1PP/R1BQK2R b KQ - 0 11",
    "r1bq1r1k/b1p1npp1/p2p3p/1p6/3PP3/1B2NN2/PP3PPP/R2Q1RK1 w - - 1 16",
    "3r1rk1/p5pp/bpp1pp2/8/q1PP1P2/b3P3/P2NQRPP/1R2B1K1 b - - 6 22",
    "r1q2rk1/2p1bppp/2Pp4/p6b/Q1PNp3/4B3/PP1R1PPP/2K4R w - - 2 18",
    "4k2r/1pb2ppp/1p2p3/1R1p4/3P4/2r1PN2/P4PPP/1R4K1 b - - 3 22",
    "3q2k1/pb3p1p/4pbp1/2r5/PpN2N2/1P2P2P/5PP1/Q2R2K1 b - - 4 26",
};

}  // namespace

uint64_t benchmark(int depth) {
    // The signature is that of a fresh process: nothing learnt in earlier
    // searches (the table, the PV cache, history and killers, which
    // init_search_data and a new game clear) may steer the first position's search, and
    // the evaluation cache starts empty so that its statistics and the time
    // are those of a fresh process too.
    // The weights the searches will take, already for the boards printed
    // before them.
    take_eval_settings(&root_data, options);
    position_t users_position;
    copy_position(&users_position, &root_data.root_pos);
    clear_transposition_table(&root_data.table_user);
    set_transposition_age(0, &root_data.table_user);
    clear_cache_table(&root_data.pv_cache);
    clear_cache_table(&root_data.eval_caches.scores);
    init_search_data(&root_data);

    search_timer_t timer;
    init_timer(&timer);
    uint64_t total = 0;
    for (const char* fen : BENCH_POSITIONS) {
        init_search_data(&root_data);
        start_new_game();
        set_position(&root_data.root_pos, fen);
        print_board(&root_data.eval_caches, &root_data.root_pos, false);
        start_timer(&timer);
        int before = elapsed_time(&timer);
        root_data.time_limit = 0;
        root_data.time_target = 0;
        root_data.depth_limit = static_cast<float>(depth);
        deepening_search(&root_data, false);
        stop_timer(&timer);
        print_out("time: %d\ndepth: %d\nnodes: %" PRIu64 "\n", elapsed_time(&timer) - before,
                  static_cast<int>(root_data.current_depth), total_nodes_searched(&root_data));
        total += total_nodes_searched(&root_data);
    }
    int elapsed = elapsed_time(&timer);
    print_out("aggregate nodes %" PRIu64 " time %d nps %" PRIu64 "\n", total, elapsed,
              total / static_cast<uint64_t>(elapsed + 1) * 1000);
    copy_position(&root_data.root_pos, &users_position);
    return total;
}
