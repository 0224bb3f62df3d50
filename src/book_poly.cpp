// Polyglot opening books read entry by entry from the open file, and the front
// end that opens either kind of book and answers the `book` command.

// 64-bit file offsets in the 32-bit build too, so that both builds open the
// same books.
#define _FILE_OFFSET_BITS 64

#include "book_poly.h"

#include <sys/types.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "book_ctg.h"
#include "files.h"
#include "format.h"
#include "move_generation.h"
#include "output.h"

namespace {

const uint64_t poly_random[781] = {
#include "book_poly_keys.inc"
};

constexpr int POLY_CASTLE_KEY = 768;
constexpr int POLY_ENPASSANT_KEY = 772;
constexpr int POLY_TURN_KEY = 780;

// Stored moves of one position taken into account; a real position has far
// fewer, so only a corrupt book reaches the limit.
constexpr int MAX_BOOK_CANDIDATES = MAX_MOVES;

FILE* book_file = nullptr;
int64_t num_entries = 0;
// The moves a book answer may be, ended by NO_MOVE; nullptr allows any.
const move_t* allowed_moves = nullptr;

// The fields are read byte by byte, most significant first, which gives the
// same numbers on any host.
uint64_t read_big_endian(const unsigned char* bytes, int count) {
    uint64_t value = 0;
    for (int i = 0; i < count; ++i) value = value << 8 | bytes[i];
    return value;
}

// Polyglot's piece kinds: black pawn 0, white pawn 1, ..., white king 11.
int poly_piece_kind(piece_t piece) {
    return 2 * (piece_type(piece) - 1) + (piece_color(piece) == WHITE ? 1 : 0);
}

}  // namespace

bool init_poly_book(const char* filename, const char** reason) {
    srandom(static_cast<unsigned>(time(nullptr)));
    if (book_file) fclose(book_file);
    book_file = nullptr;
    num_entries = 0;

    file_error_t error;
    book_file = open_regular_file(filename, FILE_READ, &error);
    if (reason != nullptr) *reason = error.reason;
    if (!book_file) return false;
    off_t size = -1;
    if (fseeko(book_file, 0, SEEK_END) == 0) size = ftello(book_file);
    if (size < 0) {
        if (reason != nullptr) *reason = "cannot find its size";
        fclose(book_file);
        book_file = nullptr;
        return false;
    }
    num_entries = static_cast<int64_t>(size) / POLY_ENTRY_BYTES;
    return true;
}

int64_t poly_book_entries() { return num_entries; }

hashkey_t book_key(const position_t* pos) {
    hashkey_t key = 0;
    for (int rank = RANK_1; rank <= RANK_8; ++rank) {
        for (int file = FILE_A; file <= FILE_H; ++file) {
            const piece_t piece = pos->board[create_square(file, rank)];
            if (piece == EMPTY) continue;
            key ^= poly_random[64 * poly_piece_kind(piece) + 8 * rank + file];
        }
    }
    if (pos->castle_rights & WHITE_OO) key ^= poly_random[POLY_CASTLE_KEY + 0];
    if (pos->castle_rights & WHITE_OOO) key ^= poly_random[POLY_CASTLE_KEY + 1];
    if (pos->castle_rights & BLACK_OO) key ^= poly_random[POLY_CASTLE_KEY + 2];
    if (pos->castle_rights & BLACK_OOO) key ^= poly_random[POLY_CASTLE_KEY + 3];
    // The position keeps an en-passant square only when a pawn of the side to
    // move stands beside the pawn that stepped twice, which is when the format
    // counts it.
    if (pos->ep_square != 0) key ^= poly_random[POLY_ENPASSANT_KEY + square_file(pos->ep_square)];
    if (pos->side_to_move == WHITE) key ^= poly_random[POLY_TURN_KEY];
    return key;
}

bool read_book_entry(int64_t index, poly_book_entry_t* entry) {
    if (!book_file || index < 0 || index >= num_entries) return false;
    unsigned char bytes[POLY_ENTRY_BYTES];
    if (fseeko(book_file, static_cast<off_t>(index * POLY_ENTRY_BYTES), SEEK_SET) != 0)
        return false;
    if (fread(bytes, 1, sizeof bytes, book_file) != sizeof bytes) return false;
    entry->key = read_big_endian(bytes, 8);
    entry->move = static_cast<uint16_t>(read_big_endian(bytes + 8, 2));
    entry->weight = static_cast<uint16_t>(read_big_endian(bytes + 10, 2));
    entry->learn = static_cast<uint32_t>(read_big_endian(bytes + 12, 4));
    return true;
}

int64_t find_book_key(hashkey_t key) {
    // Lower bound: the first entry whose key is not below the one sought.
    int64_t low = 0;
    int64_t high = num_entries;
    poly_book_entry_t entry;
    while (low < high) {
        const int64_t mid = low + (high - low) / 2;
        if (!read_book_entry(mid, &entry)) return -1;
        if (entry.key < key) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    SKV_ASSERT_MSG(high == low, "high == low");
    if (low < num_entries && read_book_entry(low, &entry) && entry.key == key) return low;
    return -1;
}

move_t book_move_to_move(position_t* pos, uint16_t packed) {
    const square_t to = create_square(packed & 7, (packed >> 3) & 7);
    const square_t from = create_square((packed >> 6) & 7, (packed >> 9) & 7);
    const int promotion = (packed >> 12) & 7;
    // Packed knight 1 to queen 4; the engine's types are one higher.
    const piece_type_t promote = promotion == 0 ? 0 : promotion + 1;

    move_t moves[MAX_MOVES];
    generate_legal_moves(pos, moves);
    for (const move_t* m = moves; *m != NO_MOVE; ++m) {
        if (get_move_from(*m) != from) continue;
        if (is_move_castle(*m)) {
            if (to == castle_rook_home_square(pos, *m)) return *m;
        } else if (get_move_to(*m) == to && get_move_promote(*m) == promote) {
            return *m;
        }
    }
    return NO_MOVE;
}

move_t get_poly_book_move(position_t* pos) {
    const hashkey_t key = book_key(pos);
    int64_t index = find_book_key(key);
    if (index < 0) return NO_MOVE;

    // Running totals in 32 bits: a 16-bit total would wrap for popular
    // positions and skew the draw or lose the book move.
    move_t candidates[MAX_BOOK_CANDIDATES];
    uint32_t totals[MAX_BOOK_CANDIDATES];
    int count = 0;
    uint32_t total = 0;
    poly_book_entry_t entry;
    for (; count < MAX_BOOK_CANDIDATES && read_book_entry(index, &entry) && entry.key == key;
         ++index) {
        const move_t move = book_move_to_move(pos, entry.move);
        char text[8];
        move_to_coord_str(pos, move, text);
        print_out("info string book move %s weight %d\n", text, static_cast<int>(entry.weight));
        // A stored move that is not legal here (a corrupt entry or another
        // position with the same key) takes no part in the draw, nor does one
        // the search was told not to play.
        if (move == NO_MOVE || !book_move_allowed(move)) continue;
        total += entry.weight;
        candidates[count] = move;
        totals[count] = total;
        ++count;
    }
    if (total == 0) return NO_MOVE;

    const uint32_t r = static_cast<uint32_t>(random()) % total;
    int i = 0;
    while (i < count && totals[i] <= r) ++i;
    SKV_ASSERT_MSG(i < count, "i < index");
    return i < count ? candidates[i] : NO_MOVE;
}

void set_book_move_filter(const move_t* allowed) { allowed_moves = allowed; }

bool book_move_allowed(move_t move) {
    if (allowed_moves == nullptr) return true;
    for (const move_t* m = allowed_moves; *m != NO_MOVE; ++m)
        if (*m == move) return true;
    return false;
}

namespace {

// The open book: run-time state of this module, apart from the option values.
bool loaded = false;
book_reader_t reader = nullptr;
bool out_of_book = false;

}  // namespace

bool book_is_loaded() { return loaded; }

book_reader_t book_reader() { return reader; }

move_t probe_loaded_book(position_t* pos) {
    return loaded && reader != nullptr ? reader(pos) : NO_MOVE;
}

bool is_out_of_book() { return out_of_book; }

void set_out_of_book(bool out) { out_of_book = out; }

void unload_book() { loaded = false; }

bool load_book(const char* filename) {
    // The CTG reader draws from the same generator, and no book may have been
    // opened before this one: both kinds start their draws from the time.
    srandom(static_cast<unsigned>(time(nullptr)));
    const size_t length = strlen(filename);
    const bool ctg = length >= 3 && strcmp(filename + length - 3, "ctg") == 0;
    if (ctg) {
        loaded = init_ctg_book(filename);
        reader = ctg_get_book_move;
    } else {
        const char* reason = "";
        loaded = init_poly_book(filename, &reason);
        reader = get_poly_book_move;
        if (!loaded) print_out("info string Couldn't load book %s: %s\n", filename, reason);
    }
    out_of_book = false;
    return loaded;
}

void book_command(position_t* pos) {
    if (!loaded || reader == nullptr) {
        print_out("opening book not loaded\n");
        return;
    }
    const move_t move = reader(pos);
    if (move == NO_MOVE) return;
    char text[8];
    move_to_coord_str(pos, move, text);
    print_out("book move %s\n", text);
}
