// Current option values read by the other modules (the option registry joins
// later; until then the fields keep their defaults and tests set them).
#pragma once

#include "common.h"
#include "move.h"
#include "position.h"

struct options_t {
    int multi_pv;
    int output_delay;
    bool use_book;
    bool book_loaded;
    move_t (*probe_book)(position_t* pos);
    bool out_of_book;
    bool use_scorpio_bb;
    bool use_gtb;
    int gtb_cache_size;
    int probe_pool_size;
    int verbosity;
    bool chess960;
    bool arena_castle;
    bool ponder;
};

extern options_t options;

// Applies the defaults of every option.
void init_uci_options();
