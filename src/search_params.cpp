// The classic and the default sets of the search's numbers.
#include "search_params.h"

namespace {

constexpr search_params_t classic_params() {
    search_params_t p{};
    p.aspiration_min_depth = 6;
    p.aspiration_low[0] = -35;
    p.aspiration_low[1] = -75;
    p.aspiration_low[2] = -300;
    p.aspiration_high[0] = 35;
    p.aspiration_high[1] = 75;
    p.aspiration_high[2] = 300;
    p.root_lmr_min_moves = 10;
    p.check_extension = 1.0f;
    p.single_reply_extension = 1.0f;
    p.seventh_extension = 0.5f;
    p.null_move_margin = 199;
    p.null_reduction_base = 2.0f;
    p.null_reduction_offset = 2.0f;
    p.null_reduction_per_depth = 0.25f;
    p.null_eval_scale = 0.01f;
    p.null_eval_bonus = 1.5f;
    p.null_verify_reduction = 5.0f;
    p.razor_margin[0] = 300;
    p.razor_margin[1] = 300;
    p.razor_margin[2] = 300;
    p.razor_margin[3] = 325;
    p.razor_verify_margin[0] = 125;
    p.razor_verify_margin[1] = 125;
    p.razor_verify_margin[2] = 300;
    p.razor_verify_margin[3] = 300;
    p.iid_min_depth = 8.0f;
    p.iid_margin = 150;
    p.prune_max_depth = 5.0f;
    p.history_prune_depth = 3.0f;
    p.futility_base = 85;
    p.futility_per_move = 2;
    p.futility_linear = 15.0f;
    p.futility_quadratic = 2.0f;
    p.lmr_min_moves_pv = 10;
    p.lmr_min_moves_nonpv = 3;
    p.delta_margin = 65;
    p.quiet_check_margin = 150;
    return p;
}

constexpr search_params_t default_params() {
    search_params_t p = classic_params();
    p.full_static_eval = true;
    p.reverse_futility = true;
    p.reverse_futility_depth = 8;
    p.reverse_futility_margin = 80;
    p.late_move_pruning = true;
    p.lmp_depth = 8;
    p.lmp_base = 3;
    p.quiet_futility_depth = 8;
    p.quiet_futility_base = 90;
    p.quiet_futility_per_depth = 100;
    p.see_quiet_depth = 8;
    p.see_quiet_margin = 15;
    p.see_capture_depth = 6;
    p.see_capture_margin = 100;
    return p;
}

}  // namespace

const search_params_t CLASSIC_SEARCH_PARAMS = classic_params();
const search_params_t DEFAULT_SEARCH_PARAMS = default_params();
