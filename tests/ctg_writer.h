// A CTG book writer for the tests: builds the three files (.ctg pages, .cto
// index, .ctb bounds) from positions given as FEN text, with their move codes
// and statistics. It works from the FEN text alone, independently of the
// reader, so that the two check each other.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

// Turns each position into a run of bytes and files it under a slot derived from its hash.
// ctg_test_signature encodes the board as the mover sees it, ctg_test_hash folds those bytes into
// a number, and ctg_test_slot maps that to a slot no lower than `low`. ctg_test_book chains the
// three, gathers entries that share a slot into one page and fills the byte arrays, which
// ctg_test_save writes out.
struct ctg_test_position_t {
    std::string fen;  // the en-passant field counts as written
    std::vector<uint8_t> codes;
    // The three counts and their sum are each stored in three bytes, so the sum must stay below
    // 16777216.
    uint32_t count_a = 0;
    uint32_t count_b = 0;
    uint32_t count_c = 0;
    uint8_t recommendation = 0;
};

struct ctg_test_files_t {
    std::vector<uint8_t> ctg;
    std::vector<uint8_t> cto;
    std::vector<uint8_t> ctb;
};

inline constexpr uint32_t CTG_TEST_HASH_TABLE[64] = {
    0x3100d2bf, 0x3118e3de, 0x34ab1372, 0x2807a847, 0x1633f566, 0x2143b359, 0x26d56488, 0x3b9e6f59,
    0x37755656, 0x3089ca7b, 0x18e92d85, 0x0cd0e9d8, 0x1a9e3b54, 0x3eaa902f, 0x0d9bfaae, 0x2f32b45b,
    0x31ed6102, 0x3d3c8398, 0x146660e3, 0x0f8d4b76, 0x02c77a5f, 0x146c8799, 0x1c47f51f, 0x249f8f36,
    0x24772043, 0x1fbc1e4d, 0x1e86b3fa, 0x37df36a6, 0x16ed30e4, 0x02c3148e, 0x216e5929, 0x0636b34e,
    0x317f9f56, 0x15f09d70, 0x131026fb, 0x38c784b1, 0x29ac3305, 0x2b485dc5, 0x3c049ddc, 0x35a9fbcd,
    0x31d5373b, 0x2b246799, 0x0a2923d3, 0x08a96e9d, 0x30031a9f, 0x08f525b5, 0x33611c06, 0x2409db98,
    0x0ca4feb2, 0x1000b71e, 0x30566e32, 0x39447d31, 0x194e3752, 0x08233a95, 0x0f38fe36, 0x29c7cd57,
    0x0f7b3a39, 0x328e8a16, 0x1e7d1388, 0x0fba78f5, 0x274c7e7c, 0x1e8be65c, 0x2fa0b0bb, 0x1eb6c371,
};

// The signature of a FEN position, built as a string of '0' and '1'.
inline std::vector<uint8_t> ctg_test_signature(const std::string& fen) {
    std::istringstream in(fen);
    // A field missing from the end of the FEN keeps its "-", since a read at the end of the stream
    // leaves the string alone.
    std::string placement, side, castling = "-", ep = "-";
    in >> placement >> side >> castling >> ep;
    char board[8][8];  // [file][rank]
    for (auto& file : board)
        for (char& square : file) square = ' ';
    int rank = 7, file = 0;
    for (char c : placement) {
        if (c == '/') {
            --rank;
            file = 0;
        } else if (c >= '1' && c <= '8') {
            file += c - '0';
        } else {
            board[file++][rank] = c;
        }
    }
    const bool black = side == "b";
    auto is_own = [&](char c) { return black ? (c >= 'a' && c <= 'z') : (c >= 'A' && c <= 'Z'); };
    const char own_king = black ? 'k' : 'K';
    int king_file = -1;
    for (int f = 0; f < 8; ++f)
        for (int r = 0; r < 8; ++r)
            if (board[f][r] == own_king) king_file = f;
    // Without castling rights, a mover's king on files a to d is reflected to e to h: file 2
    // becomes 5. With rights left the board stays as it is, because king side and queen side would
    // swap.
    const bool mirror = castling == "-" && king_file >= 0 && king_file <= 3;

    std::string bits = "00000000";  // the header, filled in at the end
    for (int f = 0; f < 8; ++f) {
        for (int r = 0; r < 8; ++r) {
            // Squares go file by file, each from the mover's first rank up; for Black, r = 0 reads
            // rank index 7.
            const char c = board[mirror ? 7 - f : f][black ? 7 - r : r];
            if (c == ' ') {
                bits += "0";
                continue;
            }
            std::string code;
            // The bit 0x20 lower-cases the letter. No code is the start of another, nor of the "0"
            // for an empty square, so the bits can be read back without separators.
            switch (c | 0x20) {
                case 'p':
                    code = "11";
                    break;
                case 'n':
                    code = "1001";
                    break;
                case 'b':
                    code = "1010";
                    break;
                case 'r':
                    code = "1011";
                    break;
                case 'q':
                    code = "10001";
                    break;
                case 'k':
                    code = "10000";
                    break;
            }
            bits += code + (is_own(c) ? "0" : "1");
        }
    }

    auto has = [&](char c) { return castling.find(c) != std::string::npos; };
    const bool rights[4] = {has(black ? 'k' : 'K'), has(black ? 'q' : 'Q'), has(black ? 'K' : 'k'),
                            has(black ? 'Q' : 'q')};  // g bits 0 (other's king side) .. 3
    std::string trailer;
    if (ep != "-") {
        // Only the file is stored, in three bits, high bit first: "e3" gives 4, "100", or 3,
        // "011", when mirrored.
        int ep_file = ep[0] - 'a';
        if (mirror) ep_file = 7 - ep_file;
        for (int bit = 2; bit >= 0; --bit) trailer += ((ep_file >> bit) & 1) ? "1" : "0";
    }
    const bool castle = rights[0] || rights[1] || rights[2] || rights[3];
    if (castle) {
        // Bit 0 is the other side's king side, bit 3 the mover's queen side.
        const bool g[4] = {rights[2], rights[3], rights[0], rights[1]};
        for (bool b : g) trailer += b ? "1" : "0";
    }
    const size_t t = trailer.size();
    // The trailer must end the last byte without being split over two. With 6 bits used and a
    // trailer of 4, two zeros close the byte, then four more precede the trailer in the next. With
    // no trailer, bits that already fill their byte gain a whole zero byte.
    if (8 - bits.size() % 8 < t) bits.append((8 - bits.size() % 8) % 8, '0');
    int zeros = 8 - static_cast<int>(bits.size() % 8) - static_cast<int>(t);
    if (zeros < 0) zeros += 8;
    bits.append(static_cast<size_t>(zeros), '0');
    bits += trailer;
    if (bits.size() % 8 != 0) throw std::logic_error("signature does not end a byte");

    std::vector<uint8_t> signature(bits.size() / 8, 0);
    for (size_t i = 0; i < bits.size(); ++i)
        if (bits[i] == '1') signature[i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
    // The length counts this header byte and takes the low five bits, below the two flags. The
    // starting position has 8 + 164 + 4 = 176 bits, so 22 bytes, and with castling the header is
    // 0x56.
    signature[0] =
        static_cast<uint8_t>(signature.size() + (ep != "-" ? 0x20 : 0) + (castle ? 0x40 : 0));
    return signature;
}

inline uint32_t ctg_test_hash(const std::vector<uint8_t>& signature) {
    uint32_t hash = 0;
    uint32_t k = 0;
    for (uint8_t b : signature) {
        // k carries over from byte to byte, so the order of the bytes matters. A first byte of
        // 0x56 moves k to 4 * 9 + 1 = 37, then by 160 / 4 + 1 = 41 to 78, which picks entry 14.
        k += 4 * (15 - (b & 15)) + 1;
        hash += CTG_TEST_HASH_TABLE[k % 64];
        k += (0xf0 - (b & 0xf0)) / 4 + 1;
        hash += CTG_TEST_HASH_TABLE[k % 64];
    }
    return hash;
}

// The index slot a position goes to: the first slot of its probe sequence
// that is not below `low`, which is where the reader stops first.
inline uint32_t ctg_test_slot(uint32_t hash, uint32_t low) {
    // Each mask covers the slots from mask to 2 * mask, so the ranges adjoin: 1 to 2, 3 to 6, 7 to
    // 14. With `low` 31, masks up to 15 reach at most 30, and a hash of 0x25 lands on 31 + 5 = 36.
    // The 64-bit type keeps the sum from wrapping.
    for (uint64_t mask = 1;; mask = 2 * mask + 1) {
        const uint64_t slot = mask + (hash & mask);
        if (slot >= low) return static_cast<uint32_t>(slot);
    }
}

inline void ctg_test_put_big_endian(std::vector<uint8_t>* bytes, size_t at, uint32_t value,
                                    int count) {
    for (int i = 0; i < count; ++i)
        (*bytes)[at + static_cast<size_t>(i)] =
            static_cast<uint8_t>(value >> (8 * (count - 1 - i)));
}

// One page per used slot, in slot order; `high` is the highest slot used.
inline ctg_test_files_t ctg_test_book(const std::vector<ctg_test_position_t>& positions,
                                      uint32_t low = 31) {
    // The sorted map gives the slot order for page numbers and puts the highest slot last.
    std::map<uint32_t, std::vector<std::vector<uint8_t>>> pages;
    for (const ctg_test_position_t& p : positions) {
        std::vector<uint8_t> entry = ctg_test_signature(p.fen);
        const uint32_t slot = ctg_test_slot(ctg_test_hash(entry), low);
        // The size byte counts itself and two bytes per move: three codes give 7. More than 127
        // codes would not fit.
        entry.push_back(static_cast<uint8_t>(1 + 2 * p.codes.size()));
        for (uint8_t code : p.codes) {
            entry.push_back(code);
            entry.push_back(0);
        }
        std::vector<uint8_t> statistics(33, 0);
        ctg_test_put_big_endian(&statistics, 0, p.count_a + p.count_b + p.count_c, 3);
        ctg_test_put_big_endian(&statistics, 3, p.count_a, 3);
        ctg_test_put_big_endian(&statistics, 6, p.count_b, 3);
        ctg_test_put_big_endian(&statistics, 9, p.count_c, 3);
        statistics[30] = p.recommendation;
        entry.insert(entry.end(), statistics.begin(), statistics.end());
        pages[slot].push_back(entry);
    }
    const uint32_t high = pages.empty() ? low : pages.rbegin()->first;

    ctg_test_files_t files;
    // One zeroed block comes before the pages, so page n starts at byte 4096 * (n + 1).
    files.ctg.assign(4096, 0);
    // A 16-byte header, then four bytes for each slot from 0 to `high`; slots without a page keep
    // 0xffffffff.
    files.cto.assign(16 + 4 * (static_cast<size_t>(high) + 1), 0xff);
    std::fill(files.cto.begin(), files.cto.begin() + 16, 0);
    uint32_t page_number = 0;
    for (const auto& [slot, entries] : pages) {
        std::vector<uint8_t> page(4096, 0);
        // The first four bytes are the page's head, whose first two receive the number of entries.
        size_t at = 4;
        for (const auto& entry : entries) {
            if (at + entry.size() > page.size()) throw std::length_error("CTG test page is full");
            std::copy(entry.begin(), entry.end(), page.begin() + static_cast<std::ptrdiff_t>(at));
            at += entry.size();
        }
        ctg_test_put_big_endian(&page, 0, static_cast<uint32_t>(entries.size()), 2);
        files.ctg.insert(files.ctg.end(), page.begin(), page.end());
        ctg_test_put_big_endian(&files.cto, 16 + 4 * static_cast<size_t>(slot), page_number++, 4);
    }
    files.ctb.assign(12, 0);
    ctg_test_put_big_endian(&files.ctb, 4, low, 4);
    ctg_test_put_big_endian(&files.ctb, 8, high, 4);
    return files;
}

// Writes base + ".ctg", ".cto" and ".ctb"; returns the .ctg name.
inline std::string ctg_test_save(const std::filesystem::path& base, const ctg_test_files_t& files) {
    auto save = [&](const char* suffix, const std::vector<uint8_t>& bytes) {
        // Binary mode keeps bytes that equal a line end from being translated on some platforms.
        std::ofstream out(base.string() + suffix, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    };
    save(".ctg", files.ctg);
    save(".cto", files.cto);
    save(".ctb", files.ctb);
    return base.string() + ".ctg";
}
