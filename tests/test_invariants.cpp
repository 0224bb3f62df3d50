// Board invariants along seeded random games from every suite position:
// making and taking back any legal move (or a null move) restores the whole
// position, the incremental keys always equal the keys computed afresh, and
// the legality test agrees with the legal move list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "debug.h"
#include "format.h"
#include "move.h"
#include "move_generation.h"
#include "position.h"
#include "position_difference.h"
#include "uci_options.h"

namespace {

// Reads FENs from a suite file and plays several pseudo-random games from each, with a full check
// of the position before every move. The checking step also hands back the legal moves it
// generated, and the game draws its next move from that list. The Chess960 option is global, so it
// has to be set before the positions are read and stay set while they are played.
constexpr int GAMES_PER_POSITION = 8;
constexpr int MAX_GAME_PLIES = 80;

// A fixed 64-bit linear congruential generator: the same games on every
// platform and run.
struct lcg_t {
    uint64_t state;
    uint32_t next() {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // The low bits of a generator modulo 2^64 repeat after short periods (the lowest merely
        // alternates), so the top 31 bits are returned.
        return static_cast<uint32_t>(state >> 33);
    }
};

// Keeps the text before the first semicolon and skips lines without one. An unreadable file gives
// an empty list, which play_random_games rejects.
std::vector<std::string> read_fens(const std::string& path) {
    std::vector<std::string> fens;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        const size_t semi = line.find(';');
        if (semi != std::string::npos) fens.push_back(line.substr(0, semi));
    }
    return fens;
}

// Names the first key that disagrees, or returns an empty string when all three match, so a failed
// comparison prints the culprit.
std::string keys_difference(const position_t* pos) {
    if (pos->hash != hash_position(pos)) return "hash";
    if (pos->pawn_hash != hash_pawns(pos)) return "pawn_hash";
    if (pos->material_hash != hash_material(pos)) return "material_hash";
    return "";
}

std::string move_text(const position_t* pos, move_t move) {
    char text[16];
    move_to_coord_str(pos, move, text);
    return text;
}

std::string fen_of(const position_t* pos) {
    char fen[128];
    position_to_fen_str(pos, fen);
    return fen;
}

// Checks one position of a game in every way listed at the top; returns the
// legal moves for the game to go on with.
std::vector<move_t> check_position(position_t* pos, const std::string& where) {
    _check_board_validity(pos);
    EXPECT_EQ(keys_difference(pos), "") << where;

    move_t legal_list[MAX_MOVES];
    const int legal_count = generate_legal_moves(pos, legal_list);
    const std::vector<move_t> legal(legal_list, legal_list + legal_count);
    move_t pseudo[MAX_MOVES];
    const int pseudo_count = generate_pseudo_moves(pos, pseudo);
    for (int i = 0; i < pseudo_count; ++i) {
        const bool listed = std::find(legal.begin(), legal.end(), pseudo[i]) != legal.end();
        EXPECT_EQ(is_move_legal(pos, pseudo[i]), listed)
            << where << " " << fen_of(pos) << " " << move_text(pos, pseudo[i]);
    }

    // One snapshot serves every move below, since each undo must lead back to this same position.
    static position_t before;
    copy_position(&before, pos);
    for (move_t move : legal) {
        undo_info_t undo;
        do_move(pos, move, &undo);
        EXPECT_EQ(keys_difference(pos), "") << where << " after " << move_text(pos, move);
        undo_move(pos, move, &undo);
        EXPECT_EQ(position_difference(pos, &before), "")
            << where << " undo " << move_text(pos, move);
    }
    // Passing while in check would leave the king to be captured, so the null move is tried only
    // out of check.
    if (!is_check(pos)) {
        undo_info_t undo;
        do_nullmove(pos, &undo);
        EXPECT_EQ(keys_difference(pos), "") << where << " after null move";
        undo_nullmove(pos, &undo);
        EXPECT_EQ(position_difference(pos, &before), "") << where << " undo null move";
    }
    return legal;
}

void play_random_games(const std::vector<std::string>& fens, uint64_t seed) {
    ASSERT_FALSE(fens.empty());
    static position_t pos;
    for (size_t line = 0; line < fens.size(); ++line) {
        for (int game = 0; game < GAMES_PER_POSITION; ++game) {
            lcg_t random{seed + line * 1000 + static_cast<uint64_t>(game)};
            bool ok = false;
            set_position(&pos, fens[line].c_str(), &ok);
            ASSERT_TRUE(ok) << fens[line];
            for (int ply = 0; ply < MAX_GAME_PLIES; ++ply) {
                const std::string where =
                    fens[line] + " game " + std::to_string(game) + " ply " + std::to_string(ply);
                const std::vector<move_t> legal = check_position(&pos, where);
                // The expectations in check_position don't stop the test, so this keeps the game
                // from going on with a damaged position.
                if (::testing::Test::HasFailure()) return;
                // Mate and stalemate must end the game here, as the draw below would otherwise
                // divide by zero.
                if (legal.empty() || pos.fifty_move_counter >= 100) break;
                undo_info_t undo;
                do_move(&pos, legal[random.next() % legal.size()], &undo);
            }
        }
    }
}

TEST(Invariants, RandomGamesFromTheStandardSuite) {
    play_random_games(read_fens(SKELVORINE_TEST_DATA "/perftsuite.epd"), 1);
}

TEST(Invariants, RandomChess960Games) {
    const bool saved_chess960 = options.chess960;
    options.chess960 = true;
    play_random_games(read_fens(SKELVORINE_TEST_DATA "/perft960.epd"), 960);
    // Reached even when an assertion fails in play_random_games, because that returns only from
    // the helper.
    options.chess960 = saved_chess960;
}

}  // namespace
