// Fuzz target: move text. The first byte picks a position from a small table
// (standard and Chess960, with castling, en passant, promotions and moves that
// need disambiguating) and whether Chess960 castling is written Arena-style;
// the rest is text, read whole and word by word through the SAN reader and
// the coordinate reader. A move either reader accepts is legal and its SAN
// reads back as the same move; it is played and the next word read from the
// new position. In every position reached, each legal move's SAN and
// coordinate text read back as that move.
#include <string>

#include "fuzz_support.h"

namespace {

struct fuzz_position_t {
    const char* fen;
    bool chess960;
};

const fuzz_position_t POSITIONS[] = {
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", false},
    {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", false},
    // Promotions, with and without captures, for both sides.
    {"n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1", false},
    {"r3k3/1P6/8/8/8/8/6p1/4K2R w Kq - 0 1", false},
    // En passant, one of them uncovering a check along the rank.
    {"rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3", false},
    {"8/8/8/KPp4r/8/8/8/7k w - c6 0 1", false},
    {"8/8/8/2k5/3Pp3/8/8/4K3 b - d3 0 1", false},
    // Pieces that need a file, a rank or both to tell them apart.
    {"4k3/8/2N1N3/8/2N1N3/8/8/R3K2R w KQ - 0 1", false},
    {"3k4/8/8/1Q3Q2/8/1Q3Q2/8/4K3 w - - 0 1", false},
    // In check, and checkmate and stalemate.
    {"4k3/8/8/8/8/8/4q3/R3K2R w KQ - 0 1", false},
    {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", false},
    {"rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3", false},
    // Chess960: the king beside its rook, on the b-file and on the g-file.
    {"bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9", true},
    {"nrbkqbrn/pppppppp/8/8/8/8/PPPPPPPP/NRBKQBRN w GBgb - 0 1", true},
    {"rk5r/8/8/8/8/8/8/RK5R w AHah - 0 1", true},
    {"1r4kr/8/8/8/8/8/8/1R4KR b BHbh - 0 1", true},
};
constexpr int POSITION_COUNT = static_cast<int>(sizeof POSITIONS / sizeof POSITIONS[0]);
constexpr int MAX_PLIES = 32;

// Each legal move's text, written and read back.
void check_all_move_text(position_t* pos) {
    move_t legal[MAX_MOVES];
    const int count = fuzz_legal_moves(pos, legal);
    for (int i = 0; i < count; ++i) {
        fuzz_check_san_round_trip(pos, legal[i]);
        char coord[16];
        move_to_coord_str(pos, legal[i], coord);
        FUZZ_CHECK(coord_str_to_move(pos, coord) == legal[i],
                   fuzz_where(pos, legal[i]) + " text " + coord);
    }
}

// A move a reader accepted: legal, and its SAN reads back as it.
void check_accepted(position_t* pos, move_t move, const char* reader, const std::string& text) {
    if (move == NO_MOVE) return;
    fuzz_check_offered_move(pos, move, (std::string(reader) + " of '" + text + "'").c_str());
    fuzz_check_san_round_trip(pos, move);
}

// Reads the text with both readers; returns the move to play, if any.
move_t read_move(position_t* pos, const std::string& text) {
    // Padded as a line of the command loop is, since the readers look ahead.
    std::string buffer = text;
    buffer.append(8, '\0');
    const move_t san = san_str_to_move(pos, buffer.c_str());
    check_accepted(pos, san, "SAN", text);
    const move_t coord = coord_str_to_move(pos, buffer.c_str());
    check_accepted(pos, coord, "coordinates", text);
    return san != NO_MOVE ? san : coord;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_start_engine();
    if (size == 0) return 0;
    const fuzz_position_t& start = POSITIONS[data[0] % POSITION_COUNT];
    options.chess960 = start.chess960;
    options.arena_castle = (data[0] & 0x80) != 0;
    static position_t pos;
    bool ok = false;
    set_position(&pos, start.fen, &ok);
    FUZZ_CHECK(ok && is_position_playable(&pos), start.fen);

    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    check_all_move_text(&pos);
    read_move(&pos, text.substr(0, text.find('\0')));

    // Word by word, playing each move read.
    int plies = 0;
    size_t at = 0;
    while (plies < MAX_PLIES) {
        at = text.find_first_not_of(" \t\r\n", at);
        if (at == std::string::npos) break;
        const size_t end = text.find_first_of(" \t\r\n", at);
        const std::string word = text.substr(at, end == std::string::npos ? end : end - at);
        at = end;
        const move_t move = read_move(&pos, word.substr(0, word.find('\0')));
        if (move == NO_MOVE) continue;
        undo_info_t undo;
        do_move(&pos, move, &undo);
        ++plies;
        fuzz_check_position(&pos);
        check_all_move_text(&pos);
    }
    options.chess960 = false;
    options.arena_castle = false;
    return 0;
}
