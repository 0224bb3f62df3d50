// Material table: one entry per material signature, computed on a miss from
// the ten piece counts and kept until another signature takes its slot.
#include "eval_material.h"

#include <cinttypes>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "eval_trace.h"
#include "output.h"

namespace {

static_assert(sizeof(material_data_t) == 40, "the material table is sized in entries of 40 bytes");

// The counts of one colour and the sums the rules below use.
struct side_material_t {
    int pawns, knights, bishops, rooks, queens;
    int units;  // phase units: minor pieces 1, rooks 2, queens 4
    int heavy;  // rooks 1, queens 2
    int men;    // everything but the king
};

side_material_t side_material(const position_t* pos, color_t color) {
    side_material_t s;
    s.pawns = pos->piece_count[create_piece(color, PAWN)];
    s.knights = pos->piece_count[create_piece(color, KNIGHT)];
    s.bishops = pos->piece_count[create_piece(color, BISHOP)];
    s.rooks = pos->piece_count[create_piece(color, ROOK)];
    s.queens = pos->piece_count[create_piece(color, QUEEN)];
    s.units = s.knights + s.bishops + 2 * s.rooks + 4 * s.queens;
    s.heavy = s.rooks + 2 * s.queens;
    s.men = s.pawns + s.knights + s.bishops + s.rooks + s.queens;
    return s;
}

// The imbalance of one side, from that side's point of view: a knight gains
// and a rook loses with every own pawn above four, and every piece costs its
// owner a little (so trading pieces for more of them is not free).
template <bool TRACE>
int imbalance(const side_material_t& s, const eval_params_t& p, color_t color,
              eval_tracer_t* tracer) {
    const int extra_pawns = s.pawns - p.imbalance_pawn_pivot;
    trace_weight<TRACE>(tracer, color, p.imbalance_knight, s.knights * extra_pawns,
                        s.knights * extra_pawns);
    trace_weight<TRACE>(tracer, color, p.imbalance_bishop, s.bishops * extra_pawns,
                        s.bishops * extra_pawns);
    trace_weight<TRACE>(tracer, color, p.imbalance_rook, s.rooks * extra_pawns,
                        s.rooks * extra_pawns);
    trace_weight<TRACE>(tracer, color, p.imbalance_minor, s.knights + s.bishops,
                        s.knights + s.bishops);
    trace_weight<TRACE>(tracer, color, p.imbalance_heavy, s.heavy, s.heavy);
    return p.imbalance_knight * s.knights * extra_pawns +
           p.imbalance_bishop * s.bishops * extra_pawns + p.imbalance_rook * s.rooks * extra_pawns +
           p.imbalance_minor * (s.knights + s.bishops) + p.imbalance_heavy * s.heavy;
}

// The class of a signature where the other side has a bare king. Two
// knights cannot force mate and a bishop and a knight need their own way of
// driving the king, but only without pawns: with a pawn besides, the pawn
// promotes.
int class_against_bare_king(const side_material_t& strong) {
    if (strong.units > 2) return EG_WIN;
    if (strong.units < 2) return EG_NONE;
    if (strong.pawns > 0) return EG_WIN;
    if (strong.knights == 2) return EG_DRAW;
    if (strong.bishops == 0 || strong.knights == 0) return EG_WIN;
    return EG_KBNK;
}

// The scale factor of `us` by its pawn count: few pawns and little or no
// material advantage make a win hard or impossible.
int32_t scale_for(const side_material_t& us, const side_material_t& them, int32_t scale,
                  const eval_params_t& p) {
    if (us.pawns == 0) {
        if (us.units == 1) return p.scale_lone_minor;
        if (us.units == 2 && us.knights == 2) return p.scale_two_knights;
        if (us.units - them.units <= 1 && us.heavy <= 2) return p.scale_small_lead;
        if (us.units == 2 && us.bishops == 2) return p.scale_bishop_pair;
        if (us.heavy == 0) return p.scale_no_heavy;
    } else if (us.pawns == 1 && them.units > 0) {
        if (us.units == 1 || (us.units == 2 && us.knights == 2)) return p.scale_pawn_minor;
        if (us.units + (them.heavy == 0 ? 1 : 0) - them.units <= 0 && us.heavy <= 2)
            return p.scale_pawn_no_lead;
    }
    return scale;
}

}  // namespace

template <bool TRACE>
void compute_material_data(material_data_t* md, const position_t* pos, const eval_params_t& p,
                           eval_tracer_t* tracer) {
    const side_material_t white = side_material(pos, WHITE);
    const side_material_t black = side_material(pos, BLACK);

    md->phase = white.units + black.units;

    // Bishop pair, and the redundancy of a second rook or queen.
    score_t pairs = {0, 0};
    auto add = [&pairs, tracer](color_t color, const int* pair) {
        const int sign = color == WHITE ? 1 : -1;
        pairs.midgame += sign * pair[0];
        pairs.endgame += sign * pair[1];
        trace_weight<TRACE>(tracer, color, pair[0], 1, 0);
        trace_weight<TRACE>(tracer, color, pair[1], 0, 1);
    };
    if (white.bishops > 1) add(WHITE, p.bishop_pair);
    if (black.bishops > 1) add(BLACK, p.bishop_pair);
    if (white.rooks > 1) add(WHITE, p.rook_pair);
    if (black.rooks > 1) add(BLACK, p.rook_pair);
    if (white.queens > 1) add(WHITE, p.queen_pair);
    if (black.queens > 1) add(BLACK, p.queen_pair);
    const int balance =
        imbalance<TRACE>(white, p, WHITE, tracer) - imbalance<TRACE>(black, p, BLACK, tracer);
    md->score = {pairs.midgame + balance, pairs.endgame + balance};

    md->eg_type = EG_NONE;
    md->strong_side = WHITE;
    md->scale[WHITE] = 1024;
    md->scale[BLACK] = 1024;

    const int men = white.men + black.men;
    if (men == 0) {
        md->eg_type = EG_DRAW;
    } else if (men == 1) {
        if (white.pawns) {
            md->eg_type = EG_KPK;
            md->strong_side = WHITE;
        } else if (black.pawns) {
            md->eg_type = EG_KPK;
            md->strong_side = BLACK;
        } else if (white.rooks || white.queens) {
            md->eg_type = EG_WIN;
            md->strong_side = WHITE;
        } else if (black.rooks || black.queens) {
            md->eg_type = EG_WIN;
            md->strong_side = BLACK;
        } else {
            md->eg_type = EG_DRAW;
        }
    } else if (white.men == 0) {
        md->eg_type = class_against_bare_king(black);
        md->strong_side = BLACK;
    } else if (black.men == 0) {
        md->eg_type = class_against_bare_king(white);
        md->strong_side = WHITE;
    }

    if (md->eg_type == EG_DRAW) {
        md->scale[WHITE] = 0;
        md->scale[BLACK] = 0;
        return;
    }
    if (md->eg_type == EG_WIN) md->scale[md->strong_side ^ 1] = 0;

    md->scale[WHITE] = scale_for(white, black, md->scale[WHITE], p);
    md->scale[BLACK] = scale_for(black, white, md->scale[BLACK], p);
}

template void compute_material_data<true>(material_data_t*, const position_t*, const eval_params_t&,
                                          eval_tracer_t*);

void init_material_table(material_table_t* table, uint64_t max_bytes) {
    resize_cache_table(table, "material", max_bytes);
}

namespace {

// A miss of get_material_data: the slot `md` filled for `key`. Out of line,
// so that a hit, nearly every lookup, saves no registers for it.
[[gnu::noinline]] const material_data_t* fill_material_data(material_table_t* table,
                                                            material_data_t* md, uint64_t key,
                                                            const position_t* pos,
                                                            const eval_params_t* params) {
    if (md->key == 0) {
        ++table->stats.misses;
        ++table->stats.filled;
    } else {
        ++table->stats.evictions;
    }
    compute_material_data<false>(md, pos, *params, nullptr);
    md->key = key;
    return md;
}

}  // namespace

const material_data_t* get_material_data(material_table_t* table, const position_t* pos,
                                         const eval_params_t* params) {
    const uint64_t key = pos->material_hash;
    material_data_t* md = table->slot(key);
    if (md->key == key) {
        ++table->stats.hits;
        return md;
    }
    return fill_material_data(table, md, key, pos, params);
}

void print_material_table_stats(const material_table_t* table) {
    print_cache_stats("material hash", table->count, &table->stats);
}
