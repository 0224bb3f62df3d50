// Fuzz target: arbitrary bytes as a Polyglot book. The bytes are written to a
// temporary file and opened through the book front end, as the "Book file"
// option opens a book; then the book is probed from a few positions and every
// stored move is mapped onto each of them. Any move the reader gives is a
// legal move of its position; reading never changes the position.
#include <cstdlib>
#include <string>

#include "book_poly.h"
#include "fuzz_book_positions.h"

namespace {

// Stored moves looked at per input; a book file of the fuzzer's size holds few more.
constexpr int64_t MAX_ENTRIES = 512;

std::string book_name;

void remove_book() { remove(book_name.c_str()); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_start_engine();
    if (book_name.empty()) {
        book_name = fuzz_temporary_base("fuzz_book_poly") + ".bin";
        atexit(remove_book);
    }
    fuzz_write_file(book_name, data, size);
    FUZZ_CHECK(load_book(book_name.c_str()), "cannot open " + book_name);
    FUZZ_CHECK(poly_book_entries() == static_cast<int64_t>(size / POLY_ENTRY_BYTES), book_name);

    static position_t pos;
    for (const fuzz_book_position_t& entry : FUZZ_BOOK_POSITIONS) {
        fuzz_set_book_position(&pos, entry);
        fuzz_probe_book(&pos, book_reader(), "Polyglot book");
        const int64_t index = find_book_key(book_key(&pos));
        poly_book_entry_t found;
        FUZZ_CHECK(index < 0 || (read_book_entry(index, &found) && found.key == book_key(&pos)),
                   fuzz_fen(&pos));

        poly_book_entry_t stored;
        for (int64_t i = 0; i < poly_book_entries() && i < MAX_ENTRIES; ++i) {
            FUZZ_CHECK(read_book_entry(i, &stored), "entry " + std::to_string(i));
            fuzz_check_offered_move(&pos, book_move_to_move(&pos, stored.move), "packed book move");
        }
    }
    options.chess960 = false;
    // The next input is another book: nothing of this one may stay open.
    init_poly_book("");
    return 0;
}
