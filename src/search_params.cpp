// The classic and the default sets of the search's numbers.
#include "search_params.h"

namespace {

// Builds two complete sets of search numbers, and the second is derived from the first. The
// classic set starts from a value-initialized struct, so a switch or number not assigned here
// keeps its zero or false value, or the initializer its declaration gives it. The default set
// copies that result and overwrites part of it. An edit to a classic value therefore also reaches
// the default set wherever that set does not assign the field again.
constexpr search_params_t classic_params() {
    search_params_t p{};
    p.aspiration_min_depth = 6;
    p.aspiration_steps = 3;
    p.obvious_move_margin = 249;
    // Lower and upper offsets come in mirrored pairs by index, for example -75 and 75 at index 1.
    // Only indexes 0 to 2 are filled, matching the step count of 3.
    p.aspiration_low[0] = -35;
    p.aspiration_low[1] = -75;
    p.aspiration_low[2] = -300;
    p.aspiration_high[0] = 35;
    p.aspiration_high[1] = 75;
    p.aspiration_high[2] = 300;
    p.root_lmr_min_moves = 11;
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
    p.null_verify_min_depth = 0.0f;
    p.razor_max_depth = 3.5f;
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
    p.iid_reduction = 2.0f;
    p.iid_nonpv_share = 0.5f;
    p.prune_max_depth = 5.0f;
    p.history_prune_depth = 3.0f;
    p.futility_base = 85;
    p.futility_per_move = 2;
    p.futility_linear = 15.0f;
    p.futility_quadratic = 2.0f;
    p.lmr_min_moves_pv = 10;
    p.lmr_min_moves_nonpv = 3;
    p.delta_margin = 65;
    p.delta_min_pieces = 3;
    p.quiet_check_margin = 150;
    return p;
}

constexpr search_params_t default_params() {
    // The copy has to come first, since later it would undo the assignments below. Deleting one of
    // them brings back the classic value: the razor margins, not assigned here, stay 300, 300, 300
    // and 325.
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
    p.move_histories = true;
    p.history_bonus_per_depth = 150;
    p.history_bonus_offset = 100;
    p.history_bonus_max = 1500;
    p.history_pruning_depth = 3;
    p.history_pruning_margin = 2000;
    p.capture_history_scale = 4;
    p.singular_extensions = true;
    p.singular_min_depth = 8;
    p.singular_entry_slack = 3;
    p.singular_margin_per_depth = 2;
    p.singular_depth_divisor = 2;
    p.singular_extension = 1.0f;
    // Replaces the inherited 199; without this line the classic margin would remain in force
    // beside the depth switch set next.
    p.null_move_margin = 0;
    p.null_move_by_depth = true;
    p.null_reduction_base = 3.0f;
    p.null_depth_divisor = 3.0f;
    p.null_eval_divisor = 200;
    p.null_eval_cap = 3;
    p.null_verify_min_depth = 12.0f;
    // Must agree with the table and loop below, which fill five entries. The classic set gave
    // values to only three.
    p.aspiration_steps = 5;
    p.aspiration_research = false;
    p.aspiration_mate_opens = true;
    const int steps[5] = {16, 32, 70, 150, 400};
    for (int i = 0; i < 5; ++i) {
        // One table feeds both sides, so the offsets stay symmetric: i = 3 gives -150 and 150. The
        // first three classic pairs are overwritten.
        p.aspiration_low[i] = -steps[i];
        p.aspiration_high[i] = steps[i];
    }
    p.probcut = true;
    p.probcut_min_depth = 5;
    p.probcut_entry_slack = 3;
    p.probcut_margin = 150;
    p.probcut_reduction = 4.0f;
    p.quiescence_exchange_futility = false;
    p.quiescence_futility_margin = 100;
    // The switch is off in this set, though its share and scale table still receive values.
    p.stability_time = false;
    p.stability_time_share = 0.4f;
    const float stability[5] = {1.5f, 1.2f, 1.0f, 0.9f, 0.8f};
    // The factors fall as the index rises, from 1.5 at index 0 through 1.0 at index 2 to 0.8 at
    // index 4.
    for (int i = 0; i < 5; ++i) p.stability_scale[i] = stability[i];
    p.node_share_base = 1.6f;
    p.node_share_factor = 1.3f;
    p.time_scale_min = 0.5f;
    p.time_scale_max = 2.0f;
    p.log_reductions = true;
    // Lowers the inherited thresholds from 10 to 2 here and from 3 to 1 on the next line.
    p.lmr_min_moves_pv = 2;
    p.lmr_min_moves_nonpv = 1;
    p.lmr_base = 0.75f;
    p.lmr_divisor = 2.25f;
    p.lmr_history_divisor = 8192;
    p.lmr_cut_node = 1;
    p.lmr_table_capture = 1;
    p.root_lmr_min_moves = 3;
    p.singular_double_margin = 20;
    p.singular_double_extension = 2.0f;
    p.singular_double_limit = 6;
    p.singular_negative_extension = -1.0f;
    p.iir_min_depth = 4;
    p.keep_histories = true;
    p.correction_history = true;
    p.correction_grain = 256;
    p.correction_scale = 1024;
    p.correction_weight_max = 128;
    p.correction_limit = 64;
    return p;
}

}  // namespace

const search_params_t CLASSIC_SEARCH_PARAMS = classic_params();
// Calls classic_params again through default_params instead of reading the constant above, so the
// order of these two definitions does not matter.
const search_params_t DEFAULT_SEARCH_PARAMS = default_params();
