// Current option values. The registry that lists options after "uci" and
// applies "setoption" joins later; until then the defaults below stand.
#include "uci_options.h"

#include "move_selection.h"

options_t options;

void init_uci_options() {
    options = options_t{};
    options.multi_pv = 1;
    options.output_delay = 2000;
    options.use_book = false;
    options.verbosity = 1;  // medium
    options.chess960 = false;
    options.arena_castle = false;
    options.ponder = false;
    options.gtb_cache_size = 32;
    options.probe_pool_size = 2;
    init_pv_cache(32 * 1048576ULL);
}
