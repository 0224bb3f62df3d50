// CTG opening books: the signature and hash of a position, the index probe
// and page search over the three files, move codes, and the weighted draw.

// 64-bit file offsets in the 32-bit build too, so that both builds read the
// same books.
#define _FILE_OFFSET_BITS 64

#include "book_ctg.h"

#include <sys/types.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "book_poly.h"
#include "files.h"
#include "format.h"
#include "move_generation.h"
#include "output.h"

namespace {

constexpr int CTG_NAME_BYTES = 1024;
constexpr int CTO_HEADER_BYTES = 16;
constexpr int CTG_STATISTICS_BYTES = 33;
// The header keeps the signature length in its low five bits.
constexpr int CTG_MAX_SIGNATURE_LENGTH = 31;
constexpr uint8_t CTG_HEADER_ENPASSANT = 0x20;
constexpr uint8_t CTG_HEADER_CASTLING = 0x40;
constexpr int CTG_CASTLE_SHORT_CODE = 107;
constexpr int CTG_CASTLE_LONG_CODE = 246;
constexpr int CTG_RECOMMEND_NEVER = 64;
constexpr int CTG_RECOMMEND_STRONGLY = 128;
constexpr int CTG_WEIGHT_SCALE = 100000;

FILE* ctg_file = nullptr;
FILE* cto_file = nullptr;
int64_t ctg_file_bytes = 0;
int64_t cto_file_bytes = 0;

struct page_bounds_t {
    uint32_t low;
    uint32_t high;
};
page_bounds_t page_bounds = {0, 0};

constexpr uint32_t ctg_hash_table[64] = {
    0x3100d2bf, 0x3118e3de, 0x34ab1372, 0x2807a847, 0x1633f566, 0x2143b359, 0x26d56488, 0x3b9e6f59,
    0x37755656, 0x3089ca7b, 0x18e92d85, 0x0cd0e9d8, 0x1a9e3b54, 0x3eaa902f, 0x0d9bfaae, 0x2f32b45b,
    0x31ed6102, 0x3d3c8398, 0x146660e3, 0x0f8d4b76, 0x02c77a5f, 0x146c8799, 0x1c47f51f, 0x249f8f36,
    0x24772043, 0x1fbc1e4d, 0x1e86b3fa, 0x37df36a6, 0x16ed30e4, 0x02c3148e, 0x216e5929, 0x0636b34e,
    0x317f9f56, 0x15f09d70, 0x131026fb, 0x38c784b1, 0x29ac3305, 0x2b485dc5, 0x3c049ddc, 0x35a9fbcd,
    0x31d5373b, 0x2b246799, 0x0a2923d3, 0x08a96e9d, 0x30031a9f, 0x08f525b5, 0x33611c06, 0x2409db98,
    0x0ca4feb2, 0x1000b71e, 0x30566e32, 0x39447d31, 0x194e3752, 0x08233a95, 0x0f38fe36, 0x29c7cd57,
    0x0f7b3a39, 0x328e8a16, 0x1e7d1388, 0x0fba78f5, 0x274c7e7c, 0x1e8be65c, 0x2fa0b0bb, 0x1eb6c371,
};

// A move code: which of the mover's pieces of a type moves (numbered from 1
// in the order of the normalised board scan) and by how many files and ranks,
// each modulo 8.
struct ctg_code_t {
    uint8_t code;
    piece_type_t type;  // EMPTY: the code stands for no move
    int index;
    int file_shift;
    int rank_shift;
};

// The published table has code 249 moving the second queen by (0, 6), the
// same as code 26, and no code for (6, 0); 249 is the missing (6, 0).
// clang-format off
constexpr ctg_code_t ctg_codes[] = {
    // First pawn.
    {236, PAWN, 1, 0, 1}, {219, PAWN, 1, 0, 2}, {139, PAWN, 1, 1, 1}, {12, PAWN, 1, 7, 1},
    // Second pawn.
    {4, PAWN, 2, 0, 1}, {98, PAWN, 2, 0, 2}, {150, PAWN, 2, 1, 1}, {209, PAWN, 2, 7, 1},
    // Third pawn.
    {85, PAWN, 3, 0, 1}, {155, PAWN, 3, 0, 2}, {124, PAWN, 3, 1, 1}, {39, PAWN, 3, 7, 1},
    // Fourth pawn.
    {207, PAWN, 4, 0, 1}, {230, PAWN, 4, 0, 2}, {235, PAWN, 4, 1, 1}, {6, PAWN, 4, 7, 1},
    // Fifth pawn.
    {187, PAWN, 5, 0, 1}, {95, PAWN, 5, 0, 2}, {0, PAWN, 5, 1, 1}, {222, PAWN, 5, 7, 1},
    // Sixth pawn.
    {203, PAWN, 6, 0, 1}, {177, PAWN, 6, 0, 2}, {45, PAWN, 6, 1, 1}, {130, PAWN, 6, 7, 1},
    // Seventh pawn.
    {24, PAWN, 7, 0, 1}, {200, PAWN, 7, 0, 2}, {92, PAWN, 7, 1, 1}, {199, PAWN, 7, 7, 1},
    // Eighth pawn.
    {163, PAWN, 8, 0, 1}, {74, PAWN, 8, 0, 2}, {20, PAWN, 8, 1, 1}, {36, PAWN, 8, 7, 1},
    // First knight.
    {52, KNIGHT, 1, 1, 2}, {138, KNIGHT, 1, 1, 6}, {54, KNIGHT, 1, 2, 1}, {233, KNIGHT, 1, 2, 7},
    {247, KNIGHT, 1, 6, 1}, {15, KNIGHT, 1, 6, 7}, {133, KNIGHT, 1, 7, 2}, {218, KNIGHT, 1, 7, 6},
    // Second knight.
    {76, KNIGHT, 2, 1, 2}, {42, KNIGHT, 2, 1, 6}, {210, KNIGHT, 2, 2, 1}, {224, KNIGHT, 2, 2, 7},
    {211, KNIGHT, 2, 6, 1}, {1, KNIGHT, 2, 6, 7}, {243, KNIGHT, 2, 7, 2}, {48, KNIGHT, 2, 7, 6},
    // First bishop.
    {46, BISHOP, 1, 1, 1}, {38, BISHOP, 1, 1, 7}, {193, BISHOP, 1, 2, 2}, {178, BISHOP, 1, 2, 6},
    {13, BISHOP, 1, 3, 3}, {60, BISHOP, 1, 3, 5}, {106, BISHOP, 1, 4, 4}, {102, BISHOP, 1, 5, 3},
    {21, BISHOP, 1, 5, 5}, {195, BISHOP, 1, 6, 2}, {58, BISHOP, 1, 6, 6}, {27, BISHOP, 1, 7, 1},
    {18, BISHOP, 1, 7, 7},
    // Second bishop.
    {245, BISHOP, 2, 1, 1}, {114, BISHOP, 2, 1, 7}, {194, BISHOP, 2, 2, 2}, {121, BISHOP, 2, 2, 6},
    {185, BISHOP, 2, 3, 3}, {204, BISHOP, 2, 3, 5}, {159, BISHOP, 2, 4, 4}, {202, BISHOP, 2, 5, 3},
    {50, BISHOP, 2, 5, 5}, {34, BISHOP, 2, 6, 2}, {9, BISHOP, 2, 6, 6}, {84, BISHOP, 2, 7, 1},
    {29, BISHOP, 2, 7, 7},
    // First rook.
    {129, ROOK, 1, 0, 1}, {232, ROOK, 1, 0, 2}, {122, ROOK, 1, 0, 3}, {153, ROOK, 1, 0, 4},
    {135, ROOK, 1, 0, 5}, {80, ROOK, 1, 0, 6}, {225, ROOK, 1, 0, 7}, {127, ROOK, 1, 1, 0},
    {205, ROOK, 1, 2, 0}, {152, ROOK, 1, 3, 0}, {239, ROOK, 1, 4, 0}, {110, ROOK, 1, 5, 0},
    {82, ROOK, 1, 6, 0}, {134, ROOK, 1, 7, 0},
    // Second rook.
    {125, ROOK, 2, 0, 1}, {244, ROOK, 2, 0, 2}, {227, ROOK, 2, 0, 3}, {197, ROOK, 2, 0, 4},
    {165, ROOK, 2, 0, 5}, {123, ROOK, 2, 0, 6}, {105, ROOK, 2, 0, 7}, {196, ROOK, 2, 1, 0},
    {169, ROOK, 2, 2, 0}, {14, ROOK, 2, 3, 0}, {173, ROOK, 2, 4, 0}, {181, ROOK, 2, 5, 0},
    {216, ROOK, 2, 6, 0}, {33, ROOK, 2, 7, 0},
    // First queen.
    {5, QUEEN, 1, 0, 1}, {157, QUEEN, 1, 0, 2}, {148, QUEEN, 1, 0, 3}, {55, QUEEN, 1, 0, 4},
    {183, QUEEN, 1, 0, 5}, {154, QUEEN, 1, 0, 6}, {253, QUEEN, 1, 0, 7}, {47, QUEEN, 1, 1, 0},
    {241, QUEEN, 1, 1, 1}, {66, QUEEN, 1, 1, 7}, {116, QUEEN, 1, 2, 0}, {162, QUEEN, 1, 2, 2},
    {128, QUEEN, 1, 2, 6}, {49, QUEEN, 1, 3, 0}, {69, QUEEN, 1, 3, 3}, {75, QUEEN, 1, 3, 5},
    {229, QUEEN, 1, 4, 0}, {231, QUEEN, 1, 4, 4}, {57, QUEEN, 1, 5, 0}, {126, QUEEN, 1, 5, 3},
    {40, QUEEN, 1, 5, 5}, {41, QUEEN, 1, 6, 0}, {217, QUEEN, 1, 6, 2}, {97, QUEEN, 1, 6, 6},
    {143, QUEEN, 1, 7, 0}, {215, QUEEN, 1, 7, 1}, {237, QUEEN, 1, 7, 7},
    // Second queen.
    {77, QUEEN, 2, 0, 1}, {189, QUEEN, 2, 0, 2}, {160, QUEEN, 2, 0, 3}, {176, QUEEN, 2, 0, 4},
    {198, QUEEN, 2, 0, 5}, {26, QUEEN, 2, 0, 6}, {249, QUEEN, 2, 6, 0}, {201, QUEEN, 2, 0, 7},
    {248, QUEEN, 2, 1, 0}, {146, QUEEN, 2, 1, 1}, {99, QUEEN, 2, 1, 7}, {3, QUEEN, 2, 2, 0},
    {251, QUEEN, 2, 2, 2}, {171, QUEEN, 2, 2, 6}, {250, QUEEN, 2, 3, 0}, {174, QUEEN, 2, 3, 3},
    {59, QUEEN, 2, 3, 5}, {8, QUEEN, 2, 4, 0}, {56, QUEEN, 2, 4, 4}, {188, QUEEN, 2, 5, 0},
    {254, QUEEN, 2, 5, 3}, {65, QUEEN, 2, 5, 5}, {142, QUEEN, 2, 6, 2}, {35, QUEEN, 2, 6, 6},
    {240, QUEEN, 2, 7, 0}, {238, QUEEN, 2, 7, 1}, {111, QUEEN, 2, 7, 7},
    // First king.
    {19, KING, 1, 0, 1}, {10, KING, 1, 0, 7}, {190, KING, 1, 1, 0}, {103, KING, 1, 1, 1},
    {68, KING, 1, 1, 7}, {151, KING, 1, 7, 0}, {223, KING, 1, 7, 1}, {140, KING, 1, 7, 7},
};
// clang-format on

constexpr std::array<ctg_code_t, 256> build_code_table() {
    std::array<ctg_code_t, 256> table{};
    for (const ctg_code_t& c : ctg_codes) table[c.code] = c;
    return table;
}
constexpr std::array<ctg_code_t, 256> code_table = build_code_table();

// Every code appears once, and each piece moves differently under each of its codes.
constexpr bool codes_are_distinct() {
    int seen = 0;
    for (const ctg_code_t& c : code_table) seen += c.type != EMPTY ? 1 : 0;
    if (seen != static_cast<int>(sizeof ctg_codes / sizeof ctg_codes[0])) return false;
    for (const ctg_code_t& a : ctg_codes)
        for (const ctg_code_t& b : ctg_codes)
            if (&a != &b && a.type == b.type && a.index == b.index &&
                a.file_shift == b.file_shift && a.rank_shift == b.rank_shift)
                return false;
    return true;
}
static_assert(codes_are_distinct());

// How the book sees the board: always from the side to move, as if it were
// White (flip), and with the king on the e- to h-files once castling no longer
// matters (mirror). XOR with the mask turns a normalised square into the real
// one and back.
struct ctg_view_t {
    bool flip;
    bool mirror;
    int mask;
};

ctg_view_t ctg_view(const position_t* pos) {
    ctg_view_t view;
    const color_t us = pos->side_to_move;
    view.flip = us == BLACK;
    view.mirror = false;
    if (pos->castle_rights == 0) {
        const piece_t king = create_piece(us, KING);
        for (square_t sq = A1; sq <= H8; ++sq) {
            if (valid_board_index(sq) && pos->board[sq] == king) {
                view.mirror = square_file(sq) <= FILE_D;
                break;
            }
        }
    }
    view.mask = (view.flip ? 0x70 : 0) | (view.mirror ? 0x07 : 0);
    return view;
}

// Bits written from the most significant bit of each byte; writing stops at
// the end of the buffer and remembers that it had to.
struct bit_writer_t {
    uint8_t* bytes;
    int position;
    bool overflow;
};

void write_bit(bit_writer_t* writer, int bit) {
    if (writer->position >= CTG_SIGNATURE_BYTES * 8) {
        writer->overflow = true;
        return;
    }
    if (bit)
        writer->bytes[writer->position / 8] |= static_cast<uint8_t>(0x80 >> (writer->position % 8));
    writer->position++;
}

// The low `count` bits of `bits`, most significant first.
void write_bits(bit_writer_t* writer, uint32_t bits, int count) {
    for (int i = count - 1; i >= 0; --i) write_bit(writer, (bits >> i) & 1);
}

// Bit strings of the side to move's pieces by type; the other side's are one higher.
struct piece_code_t {
    uint32_t bits;
    int count;
};
constexpr piece_code_t piece_codes[7] = {
    {0, 1}, {0x06, 3}, {0x12, 5}, {0x14, 5}, {0x16, 5}, {0x22, 6}, {0x20, 6},
};

uint32_t read_big_endian(const uint8_t* bytes, int count) {
    uint32_t value = 0;
    for (int i = 0; i < count; ++i) value = value << 8 | bytes[i];
    return value;
}

// Reads `count` bytes at `offset` of a file of `file_bytes` bytes; false
// when they are not all inside the file or the read fails.
bool read_at(FILE* file, int64_t file_bytes, int64_t offset, uint8_t* out, int count) {
    if (!file || offset < 0 || offset > file_bytes - count) return false;
    if (fseeko(file, static_cast<off_t>(offset), SEEK_SET) != 0) return false;
    return fread(out, 1, static_cast<size_t>(count), file) == static_cast<size_t>(count);
}

// Opens a regular file and finds its size; nullptr when either fails.
FILE* open_sized(const char* name, int64_t* bytes) {
    FILE* file = open_regular_file(name, FILE_READ, nullptr);
    if (!file) return nullptr;
    off_t size = -1;
    if (fseeko(file, 0, SEEK_END) == 0) size = ftello(file);
    if (size < 0) {
        fclose(file);
        return nullptr;
    }
    *bytes = static_cast<int64_t>(size);
    return file;
}

void close_ctg_files() {
    if (ctg_file) fclose(ctg_file);
    if (cto_file) fclose(cto_file);
    ctg_file = nullptr;
    cto_file = nullptr;
    ctg_file_bytes = 0;
    cto_file_bytes = 0;
}

// Searches one page for the signature. A page entry that runs past the end of
// the page ends the search: nothing after it can be trusted.
bool search_page(int32_t page, const uint8_t* signature, int length, ctg_entry_t* entry) {
    uint8_t bytes[CTG_PAGE_BYTES];
    const int64_t offset = (static_cast<int64_t>(page) + 1) * CTG_PAGE_BYTES;
    if (!read_at(ctg_file, ctg_file_bytes, offset, bytes, CTG_PAGE_BYTES)) return false;

    const int entries = static_cast<int>(read_big_endian(bytes, 2));
    int at = 4;
    for (int e = 0; e < entries; ++e) {
        if (at >= CTG_PAGE_BYTES) break;
        const int signature_length = bytes[at] & 0x1f;
        if (at + signature_length >= CTG_PAGE_BYTES) break;
        const int move_count_byte = bytes[at + signature_length];
        const int entry_length = signature_length + move_count_byte + CTG_STATISTICS_BYTES;
        if (at + entry_length > CTG_PAGE_BYTES) break;
        // The move count byte is 1 + 2 per move: an even one is a broken entry.
        const bool well_formed = move_count_byte % 2 == 1;
        if (well_formed && signature_length == length &&
            memcmp(bytes + at, signature, static_cast<size_t>(length)) == 0) {
            const int stored_moves = (move_count_byte - 1) / 2;
            // Moves past the room of the entry are left out.
            entry->num_moves = stored_moves < CTG_MAX_MOVES ? stored_moves : CTG_MAX_MOVES;
            memcpy(entry->moves, bytes + at + signature_length + 1,
                   static_cast<size_t>(2 * entry->num_moves));
            const uint8_t* statistics = bytes + at + signature_length + move_count_byte;
            entry->count_a = read_big_endian(statistics + 3, 3);
            entry->count_b = read_big_endian(statistics + 6, 3);
            entry->count_c = read_big_endian(statistics + 9, 3);
            entry->recommendation = statistics[30];
            return true;
        }
        at += entry_length;
    }
    return false;
}

// Walks the index slots m + (hash & m) for m = 1, 3, 7, ...: the first
// non-empty slot within the bounds names the page that holds the position,
// if any page does.
bool lookup_signature(const uint8_t* signature, int length, ctg_entry_t* entry) {
    if (!ctg_file || !cto_file) return false;
    const uint64_t hash = ctg_signature_hash(signature, length);
    for (uint64_t mask = 1; mask <= (uint64_t{1} << 33); mask = 2 * mask + 1) {
        const uint64_t slot = mask + (hash & mask);
        if (slot > page_bounds.high) break;
        if (slot < page_bounds.low) continue;
        uint8_t bytes[4];
        const int64_t offset = CTO_HEADER_BYTES + 4 * static_cast<int64_t>(slot);
        // A slot past the end of the index counts as empty.
        if (!read_at(cto_file, cto_file_bytes, offset, bytes, 4)) continue;
        const int32_t page = static_cast<int32_t>(read_big_endian(bytes, 4));
        if (page >= 0) return search_page(page, signature, length, entry);
    }
    return false;
}

// The weight of a move from the statistics of the position it leads to.
int32_t ctg_move_weight(const ctg_entry_t* child) {
    const uint64_t a = child->count_a, b = child->count_b, c = child->count_c;
    const uint64_t games = a + b + c;
    if (games < 3 || c + 2 * b < 3) return 0;
    int32_t weight = static_cast<int32_t>(static_cast<double>(c + 2 * b) /
                                          static_cast<double>(games) * CTG_WEIGHT_SCALE);
    if (child->recommendation == CTG_RECOMMEND_NEVER) weight = 0;
    if (child->recommendation == CTG_RECOMMEND_STRONGLY) weight *= 128;
    return weight;
}

}  // namespace

bool init_ctg_book(const char* filename) {
    close_ctg_files();
    const size_t length = strlen(filename);
    char name[CTG_NAME_BYTES];
    bool ok = length >= 3 && length < sizeof name && strcmp(filename + length - 3, "ctg") == 0;
    FILE* ctb_file = nullptr;
    int64_t ctb_bytes = 0;
    uint8_t bounds[12];
    if (ok) {
        memcpy(name, filename, length + 1);
        ctg_file = open_sized(name, &ctg_file_bytes);
        name[length - 1] = 'o';
        cto_file = open_sized(name, &cto_file_bytes);
        name[length - 1] = 'b';
        ctb_file = open_sized(name, &ctb_bytes);
        ok = ctg_file && cto_file && ctb_file && read_at(ctb_file, ctb_bytes, 0, bounds, 12);
    }
    if (ctb_file) fclose(ctb_file);
    if (ok) {
        page_bounds.low = read_big_endian(bounds + 4, 4);
        page_bounds.high = read_big_endian(bounds + 8, 4);
        // Inverted bounds cover no slot: the index cannot be what the book meant.
        ok = page_bounds.low <= page_bounds.high;
    }
    if (!ok) {
        close_ctg_files();
        print_out("info string Couldn't load book %s\n", filename);
    }
    return ok;
}

int ctg_signature(const position_t* pos, uint8_t* signature) {
    memset(signature, 0, CTG_SIGNATURE_BYTES);
    bit_writer_t writer = {signature, 8, false};
    const ctg_view_t view = ctg_view(pos);
    const color_t us = pos->side_to_move;

    for (int file = FILE_A; file <= FILE_H; ++file) {
        for (int rank = RANK_1; rank <= RANK_8; ++rank) {
            const piece_t piece = pos->board[create_square(file, rank) ^ view.mask];
            if (piece == EMPTY) {
                write_bit(&writer, 0);
                continue;
            }
            const piece_code_t code = piece_codes[piece_type(piece)];
            write_bits(&writer, code.bits + (piece_color(piece) == us ? 0 : 1), code.count);
        }
    }

    // Castling rights, the side to move's first: queen side, then king side.
    const color_t them = us ^ 1;
    const uint8_t rights = pos->castle_rights;
    const uint32_t castling =
        ((rights & (WHITE_OOO << us)) ? 8u : 0u) | ((rights & (WHITE_OO << us)) ? 4u : 0u) |
        ((rights & (WHITE_OOO << them)) ? 2u : 0u) | ((rights & (WHITE_OO << them)) ? 1u : 0u);
    int trailer_bits = castling != 0 ? 4 : 0;
    uint32_t trailer = castling;
    const bool enpassant = pos->ep_square != 0;
    if (enpassant) {
        int file = square_file(pos->ep_square);
        if (view.mirror) file = 7 - file;
        const uint32_t reversed = static_cast<uint32_t>((file & 1) << 2 | (file & 2) | (file >> 2));
        trailer = castling << 3 | reversed;
        trailer_bits += 3;
    }

    // Zero bits so that the trailer ends a byte; a board ending a byte
    // without any trailer still gets a zero byte.
    if (8 - writer.position % 8 < trailer_bits) {
        while (writer.position % 8 != 0) write_bit(&writer, 0);
    }
    int zeros = 8 - writer.position % 8 - trailer_bits;
    if (zeros < 0) zeros += 8;
    for (int i = 0; i < zeros; ++i) write_bit(&writer, 0);
    for (int i = 0; i < trailer_bits; ++i) write_bit(&writer, (trailer >> i) & 1);

    const int length = writer.position / 8;
    if (writer.overflow || length > CTG_MAX_SIGNATURE_LENGTH) return 0;
    signature[0] = static_cast<uint8_t>(length | (enpassant ? CTG_HEADER_ENPASSANT : 0) |
                                        (castling ? CTG_HEADER_CASTLING : 0));
    return length;
}

uint32_t ctg_signature_hash(const uint8_t* signature, int length) {
    uint32_t hash = 0;
    uint32_t k = 0;
    for (int i = 0; i < length; ++i) {
        const uint32_t b = signature[i];
        k += 4 * (15 - (b & 15)) + 1;
        hash += ctg_hash_table[k % 64];
        k += (0xf0 - (b & 0xf0)) / 4 + 1;
        hash += ctg_hash_table[k % 64];
    }
    return hash;
}

bool position_to_ctg_signature(position_t* pos, ctg_entry_t* entry) {
    uint8_t signature[CTG_SIGNATURE_BYTES];
    const int length = ctg_signature(pos, signature);
    if (length == 0) return false;
    return lookup_signature(signature, length, entry);
}

move_t squares_to_move(position_t* pos, square_t from, square_t to) {
    move_t moves[MAX_MOVES];
    generate_legal_moves(pos, moves);
    // Castling has codes of its own; keeping it out here means a king step
    // can never be taken for it.
    for (const move_t* m = moves; *m != NO_MOVE; ++m) {
        if (get_move_from(*m) != from || get_move_to(*m) != to || is_move_castle(*m)) continue;
        if (!is_move_promote(*m) || get_move_promote(*m) == QUEEN) return *m;
    }
    return NO_MOVE;
}

move_t byte_to_move(position_t* pos, int code) {
    if (code < 0 || code > 255) return NO_MOVE;
    if (code == CTG_CASTLE_SHORT_CODE || code == CTG_CASTLE_LONG_CODE) {
        move_t moves[MAX_MOVES];
        generate_legal_moves(pos, moves);
        for (const move_t* m = moves; *m != NO_MOVE; ++m) {
            if (code == CTG_CASTLE_SHORT_CODE ? is_move_castle_short(*m) : is_move_castle_long(*m))
                return *m;
        }
        return NO_MOVE;
    }
    const ctg_code_t& shift = code_table[code];
    if (shift.type == EMPTY) return NO_MOVE;

    const ctg_view_t view = ctg_view(pos);
    const piece_t piece = create_piece(pos->side_to_move, shift.type);
    int seen = 0;
    for (int file = FILE_A; file <= FILE_H; ++file) {
        for (int rank = RANK_1; rank <= RANK_8; ++rank) {
            if (pos->board[create_square(file, rank) ^ view.mask] != piece) continue;
            if (++seen != shift.index) continue;
            const square_t to =
                create_square((file + shift.file_shift) % 8, (rank + shift.rank_shift) % 8);
            return squares_to_move(pos, create_square(file, rank) ^ view.mask, to ^ view.mask);
        }
    }
    return NO_MOVE;
}

bool ctg_pick_move(position_t* pos, const ctg_entry_t* entry, move_t* move) {
    *move = NO_MOVE;
    // Weighing a move plays it on the position.
    if (pos->ply >= HASH_HISTORY_LENGTH) return false;
    move_t moves[CTG_MAX_MOVES];
    uint32_t totals[CTG_MAX_MOVES];
    int count = 0;
    uint32_t total = 0;
    for (int k = 0; k < entry->num_moves && k < CTG_MAX_MOVES; ++k) {
        const move_t m = byte_to_move(pos, entry->moves[2 * k]);
        if (m == NO_MOVE) continue;
        undo_info_t undo;
        ctg_entry_t child;
        do_move(pos, m, &undo);
        const bool found = position_to_ctg_signature(pos, &child);
        undo_move(pos, m, &undo);
        int32_t weight = 0;
        if (found) {
            weight = ctg_move_weight(&child);
            char text[8];
            move_to_coord_str(pos, m, text);
            print_out("info string book move %s weight %d\n", text, weight);
        }
        // A move the search was told not to play stays listed but is not drawn.
        if (!book_move_allowed(m)) weight = 0;
        total += static_cast<uint32_t>(weight);
        moves[count] = m;
        totals[count] = total;
        ++count;
    }
    if (total == 0) return false;

    const uint32_t r1 = static_cast<uint32_t>(random());
    const uint32_t r2 = static_cast<uint32_t>(random());
    const uint32_t choice = static_cast<uint32_t>((uint64_t{r1 << 16} + r2) % total);
    for (int i = 0; i < count; ++i) {
        if (totals[i] > choice) {
            *move = moves[i];
            return true;
        }
    }
    SKV_ASSERT_MSG(false, "a book move is chosen");
    return false;
}

move_t ctg_get_book_move(position_t* pos) {
    ctg_entry_t entry;
    if (!position_to_ctg_signature(pos, &entry)) return NO_MOVE;
    move_t move = NO_MOVE;
    ctg_pick_move(pos, &entry, &move);
    return move;
}
