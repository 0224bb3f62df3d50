// Fuzz target: arbitrary bytes as the three files of a CTG book. The input is
// split as
//   byte 0         flags: 1 = put a page of zeros in front of the .ctg part
//                  (the reader never reads the first page), 2 = no .cto file,
//                  4 = no .ctb file
//   bytes 1 and 2  length of the .cto part, little-endian
//   byte 3         length of the .ctb part
//   then the .cto part, the .ctb part, and the rest is the .ctg part.
// The files are opened through the book front end and the book is probed from
// a few positions, and every move code is mapped onto each of them. Any move
// the reader gives is a legal move of its position; reading never changes it.
#include <cstdlib>
#include <string>
#include <vector>

#include "book_ctg.h"
#include "book_poly.h"
#include "fuzz_book_positions.h"

namespace {

constexpr int HEADER_BYTES = 4;

std::string base_name;

void remove_books() {
    for (const char* suffix : {".ctg", ".cto", ".ctb"}) remove((base_name + suffix).c_str());
}

// Every move code on every probe position: a legal move or none. The codes do
// not depend on the input, so this runs once.
void check_move_codes() {
    static bool checked = false;
    if (checked) return;
    checked = true;
    static position_t pos;
    for (const fuzz_book_position_t& entry : FUZZ_BOOK_POSITIONS) {
        fuzz_set_book_position(&pos, entry);
        for (int code = -1; code <= 256; ++code)
            fuzz_check_offered_move(&pos, byte_to_move(&pos, code), "CTG move code");
    }
    options.chess960 = false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_start_engine();
    if (base_name.empty()) {
        base_name = fuzz_temporary_base("fuzz_book_ctg");
        atexit(remove_books);
    }
    check_move_codes();
    if (size < HEADER_BYTES) return 0;
    const int flags = data[0];
    size_t cto_size = static_cast<size_t>(data[1] | data[2] << 8);
    size_t ctb_size = data[3];
    const uint8_t* cto = data + HEADER_BYTES;
    const size_t rest = size - HEADER_BYTES;
    if (cto_size > rest) cto_size = rest;
    if (ctb_size > rest - cto_size) ctb_size = rest - cto_size;
    const uint8_t* ctb = cto + cto_size;
    const uint8_t* ctg = ctb + ctb_size;
    const size_t ctg_size = rest - cto_size - ctb_size;

    std::vector<uint8_t> ctg_bytes;
    if (flags & 1) ctg_bytes.assign(CTG_PAGE_BYTES, 0);
    ctg_bytes.insert(ctg_bytes.end(), ctg, ctg + ctg_size);
    fuzz_write_file(base_name + ".ctg", ctg_bytes.data(), ctg_bytes.size());
    remove((base_name + ".cto").c_str());
    remove((base_name + ".ctb").c_str());
    if (!(flags & 2)) fuzz_write_file(base_name + ".cto", cto, cto_size);
    if (!(flags & 4)) fuzz_write_file(base_name + ".ctb", ctb, ctb_size);

    if (!load_book((base_name + ".ctg").c_str())) return 0;
    static position_t pos;
    for (const fuzz_book_position_t& entry : FUZZ_BOOK_POSITIONS) {
        fuzz_set_book_position(&pos, entry);
        fuzz_probe_book(&pos, book_reader(), "CTG book");
        ctg_entry_t found;
        if (position_to_ctg_signature(&pos, &found)) {
            FUZZ_CHECK(found.num_moves >= 0 && found.num_moves <= CTG_MAX_MOVES, fuzz_fen(&pos));
            move_t move = NO_MOVE;
            ctg_pick_move(&pos, &found, &move);
            fuzz_check_offered_move(&pos, move, "CTG pick");
        }
    }
    options.chess960 = false;
    // The next input is another book: nothing of this one may stay open.
    init_ctg_book("");
    return 0;
}
