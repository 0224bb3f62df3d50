// Position record: FEN reading, key tables, the mutators, repetitions.
#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>

#include "captured_output.h"
#include "eval.h"
#include "hash_keys.h"
#include "move.h"
#include "move_generation.h"
#include "output.h"
#include "piece_values.h"
#include "position.h"
#include "uci_options.h"

namespace {

// Looks the move up among the legal ones, so the result carries whatever flags the generator gave
// it. Promotions share both squares, so the first one generated would be returned. An illegal pair
// gives NO_MOVE.
move_t find_move(position_t* pos, square_t from, square_t to) {
    move_t moves[MAX_MOVES];
    int n = generate_legal_moves(pos, moves);
    for (int i = 0; i < n; ++i)
        if (get_move_from(moves[i]) == from && get_move_to(moves[i]) == to) return moves[i];
    return NO_MOVE;
}

// The undo record is dropped, so a played move cannot be taken back. A failed ASSERT_NE leaves
// only this helper: the test goes on with the position unmoved, already marked as failed.
void play(position_t* pos, square_t from, square_t to) {
    move_t move = find_move(pos, from, to);
    ASSERT_NE(move, NO_MOVE);
    undo_info_t undo;
    do_move(pos, move, &undo);
}

// Silences the warning channel's output for tests that expect warnings.
struct quiet_output_t {
    // Member initializers run before the constructor body, so the file is open by the time it is
    // handed to the output module.
    FILE* sink = tmpfile();
    quiet_output_t() { set_output_stream(sink); }
    ~quiet_output_t() {
        // The stream is let go before fclose, otherwise the output module would keep a pointer to
        // a closed file.
        set_output_stream(nullptr);
        fclose(sink);
    }
};

}  // namespace

// Pins the keys by value. The other tests only compare keys with one another, so they would still
// pass if the whole sequence changed.
TEST(HashKeys, FirstKeysOfTheRandomSequence) {
    EXPECT_EQ(piece_random[WHITE][0][0], 0x777f67fefe7b4873ULL);
    EXPECT_EQ(piece_random[WHITE][PAWN][0], 0xaa087ef6bff61bb2ULL);
}

TEST(Position, StartPosition) {
    position_t pos;
    bool ok = false;
    set_position(&pos, START_FEN, &ok);
    ASSERT_TRUE(ok);
    // The list runs king, queen, rooks, bishops, knights, not in board order, and INVALID_SQUARE
    // closes it. That is why nine entries are compared for eight pieces.
    const square_t white_pieces[] = {E1, D1, A1, H1, C1, F1, B1, G1, INVALID_SQUARE};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(pos.pieces[WHITE][i], white_pieces[i]) << i;
    EXPECT_EQ(pos.num_pieces[WHITE], 8);
    EXPECT_EQ(pos.num_pawns[BLACK], 8);
    EXPECT_EQ(pos.ply, 0);
    EXPECT_EQ(pos.fifty_move_counter, 0);
    EXPECT_EQ(pos.castle_rights, 0x0f);
    // Zero means no en-passant square.
    EXPECT_EQ(pos.ep_square, 0);
    EXPECT_EQ(pos.is_check, 0);
    // The key stored while reading must equal the one computed afresh from the board.
    EXPECT_EQ(pos.hash, hash_position(&pos));
    EXPECT_EQ(pos.piece_square_eval[WHITE].midgame, pos.piece_square_eval[BLACK].midgame);
    EXPECT_EQ(pos.piece_square_eval[WHITE].endgame, pos.piece_square_eval[BLACK].endgame);
    // Pawns count 85, knights and bishops alike 350, rooks 500, the queen 1000 and the king 20000:
    // 680 + 1400 + 1000 + 1000 + 20000 = 24080.
    EXPECT_EQ(pos.material_eval[WHITE], 8 * 85 + 4 * 350 + 2 * 500 + 1000 + 20000);
}

// The values are the classic weights'; off the board every set gives 0. The
// table is put back to the default weights, which start-up filled it from.
TEST(Position, PieceSquareTables) {
    ASSERT_EQ(piece_values_params(), &DEFAULT_EVAL_PARAMS);
    init_piece_values(&CLASSIC_EVAL_PARAMS);
    EXPECT_EQ(piece_square_values[0][WP][E2], 93);
    EXPECT_EQ(piece_square_values[0][BP][E7], 93);
    EXPECT_EQ(piece_square_values[1][WP][E2], 110);
    EXPECT_EQ(piece_square_values[1][BP][E7], 110);
    EXPECT_EQ(piece_square_values[0][WN][A1], 267);
    for (const eval_params_t* params : {&CLASSIC_EVAL_PARAMS, &DEFAULT_EVAL_PARAMS}) {
        init_piece_values(params);
        for (int phase = 0; phase < 2; ++phase)
            for (piece_t piece = 0; piece < 16; ++piece)
                for (square_t sq = 0; sq < 128; ++sq)
                    if (!valid_board_index(sq)) {
                        EXPECT_EQ(piece_square_values[phase][piece][sq], 0);
                    }
    }
}

TEST(Position, EnPassantSquareOnlyWhenACaptureIsPossible) {
    position_t with_field, without_field, capturable;
    set_position(&with_field, "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
    set_position(&without_field, "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1");
    // No black pawn stands on d4 or f4, so nothing can capture on e3 and the field is dropped.
    // Were it kept, the same position would get two different keys, depending on how the FEN was
    // written.
    EXPECT_EQ(with_field.ep_square, 0);
    EXPECT_EQ(with_field.hash, without_field.hash);
    // Here the black pawn on d4 can take on e3, so the square is kept.
    set_position(&capturable, "rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
    EXPECT_EQ(capturable.ep_square, E3);
    // A square no double step can have crossed is never taken.
    set_position(&capturable, "rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e4 0 1");
    // The record is reused, so an E3 surviving from the previous read would fail here too.
    EXPECT_EQ(capturable.ep_square, 0);
}

TEST(Position, CountersAreReadBehindAnyEnPassantField) {
    // A square with a bad rank digit is reported and passed over, so the two
    // counters behind it are read all the same; where reading stops tells
    // the position command where its moves begin.
    struct Case {
        const char* fen;
        square_t ep;
        int fifty;
        int move_number;
        // Only a malformed square warns; a dash or a missing field is silent.
        bool warns;
        // Where the returned pointer must stand. After the counters it is the blank behind the
        // last digit; with the field missing, that blank is already passed.
        const char* rest;
    };
    const Case cases[] = {
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 5 30 moves", D6, 5, 30, false, " moves"},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - - 5 30", 0, 5, 30, false, ""},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d9 5 30 moves", 0, 5, 30, true, " moves"},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d0 5 30", 0, 5, 30, true, ""},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - D6 5 30", D6, 5, 30, false, ""},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d66 5 30", 0, 5, 30, true, ""},
        // The en-passant field missing: the next word is left to the caller.
        {"4k3/8/8/3pP3/8/8/8/4K3 w - moves e1e2", 0, 0, 1, false, "moves e1e2"},
    };
    for (const Case& c : cases) {
        // A new file for each case, so that one case's warning cannot be found in the next.
        FILE* sink = tmpfile();
        set_output_stream(sink);
        position_t pos;
        bool ok = false;
        const char* rest = set_position(&pos, c.fen, &ok);
        set_output_stream(nullptr);
        char text[256] = "";
        // Switching the same stream from writing to reading needs a repositioning call in between.
        rewind(sink);
        // Reads one byte less than the buffer holds, leaving room for the terminator.
        const size_t length = fread(text, 1, sizeof text - 1, sink);
        text[length] = '\0';
        fclose(sink);
        // A bad en-passant square is not fatal: the position still counts as read.
        EXPECT_TRUE(ok) << c.fen;
        EXPECT_EQ(pos.ep_square, c.ep) << c.fen;
        EXPECT_EQ(pos.fifty_move_counter, c.fifty) << c.fen;
        EXPECT_EQ(pos.start_move_number, c.move_number) << c.fen;
        EXPECT_EQ(game_move_number(&pos), c.move_number) << c.fen;
        EXPECT_STREQ(rest, c.rest) << c.fen;
        EXPECT_EQ(strstr(text, "Invalid en-passant square in FEN string") != nullptr, c.warns)
            << c.fen << ": " << text;
    }
}

// A string that ends right after the board is accepted, with White to move and no castling rights
// as defaults. A board followed by a blank and then nothing is rejected, as the malformed cases
// show.
TEST(Position, BoardFieldOnly) {
    position_t pos;
    bool ok = false;
    set_position(&pos, "8/8/8/8/8/8/8/K6k", &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(pos.side_to_move, WHITE);
    EXPECT_EQ(pos.castle_rights, 0);
    EXPECT_EQ(pos.hash, hash_position(&pos));
    EXPECT_EQ(pos.material_hash, hash_material(&pos));
}

TEST(Position, CastlingFields) {
    position_t a, b;
    set_position(&a, "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    set_position(&b, "r3k2r/8/8/8/8/8/8/R3K2R w HAha - 0 1");
    EXPECT_EQ(a.castle_rights, b.castle_rights);
    EXPECT_EQ(a.hash, b.hash);
    for (const position_t* pos : {&a, &b}) {
        EXPECT_FALSE(pos->chess960);
        for (color_t c = WHITE; c <= BLACK; ++c) {
            EXPECT_EQ(pos->king_home[c], FILE_E);
            EXPECT_EQ(pos->rook_home[c][KING_SIDE], FILE_H);
            EXPECT_EQ(pos->rook_home[c][QUEEN_SIDE], FILE_A);
        }
    }

    options.chess960 = true;
    set_position(&a, "4k3/8/8/8/8/8/8/RK2R3 w KQ - 0 1");
    options.chess960 = false;
    EXPECT_TRUE(a.chess960);
    EXPECT_EQ(a.rook_home[WHITE][QUEEN_SIDE], FILE_A);
    EXPECT_EQ(a.rook_home[WHITE][KING_SIDE], FILE_E);
    EXPECT_EQ(a.king_home[WHITE], FILE_B);
    EXPECT_EQ(a.castle_rights, WHITE_OO | WHITE_OOO);
    // b, read before, keeps the homes of standard chess.
    EXPECT_EQ(b.king_home[WHITE], FILE_E);
    EXPECT_EQ(b.rook_home[WHITE][KING_SIDE], FILE_H);
}

TEST(Position, CastlingRightWithoutItsRookIsDropped) {
    quiet_output_t quiet;
    position_t pos;
    set_position(&pos, "4k3/8/8/8/8/8/8/4K3 w KQ - 0 1");
    EXPECT_EQ(pos.castle_rights, 0);
    // In standard chess a king off the e-file cannot castle either.
    set_position(&pos, "4k3/8/8/8/8/8/8/3K3R w K - 0 1");
    EXPECT_EQ(pos.castle_rights, 0);
    move_t moves[MAX_MOVES];
    generate_legal_moves(&pos, moves);
    // The count is ignored; the loop relies on the generator ending the list with a zero move.
    for (int i = 0; moves[i]; ++i) EXPECT_FALSE(is_move_castle(moves[i]));
}

TEST(Position, DoubleFischerRandomCastlingFilesArePerColour) {
    // Each side castles with files of its own, from Shredder letters or X-FEN
    // (K, Q, k, q for the outermost rook, a file letter for an inner one). A
    // right is consistent when the king stands on its back rank and the
    // right's rook on the same rank on its side of the king; any other right
    // is dropped with the warning, and the other rights stay.
    struct case_t {
        const char* fen;
        int rights;
        // Per colour the files of the king, the king-side rook and the
        // queen-side rook; '-' where no right asks for one.
        const char* white;
        const char* black;
        bool warns;
    };
    const int all = WHITE_OO | WHITE_OOO | BLACK_OO | BLACK_OOO;
    const case_t cases[] = {
        {"bqrbknrn/pppppppp/8/8/8/8/PPPPPPPP/NRKNBBQR w BHcg - 0 1", all, "chb", "egc", false},
        {"bqrbknrn/pppppppp/8/8/8/8/PPPPPPPP/NRKNBBQR w KQkq - 0 1", all, "chb", "egc", false},
        {"1rk3r1/pppppppp/8/8/8/8/PPPPPPPP/R3K2R b KQkq - 0 1", all, "eha", "cgb", false},
        {"rk1r3q/pppppppp/8/8/8/8/PPPPPPPP/BN3RKR b HFda - 0 1", all, "ghf", "bda", false},
        // The inner king-side rook by its file, the outer one by K.
        {"rk2r3/1pp1pppp/p2p4/8/P6P/8/1PPPPPP1/1KR4R w Cq - 0 1", WHITE_OO | BLACK_OOO, "bc-",
         "b-a", false},
        {"rk2r3/1pp1pppp/p2p4/8/P6P/8/1PPPPPP1/1KR4R w Kq - 0 1", WHITE_OO | BLACK_OOO, "bh-",
         "b-a", false},
        // The white king is off its back rank.
        {"r1k4r/8/8/8/8/8/4K3/R6R w AHah - 0 1", BLACK_OO | BLACK_OOO, "---", "cha", true},
        // K finds no rook on the king's side, only one on the other.
        {"1k4r1/8/8/8/8/8/8/R3K3 w Kg - 0 1", BLACK_OO, "---", "bg-", true},
        // A file without a rook, and the king's own file.
        {"rk5r/8/8/8/8/8/8/1R2K1R1 w Aha - 0 1", BLACK_OO | BLACK_OOO, "---", "bha", true},
        {"1k5r/8/8/8/8/8/8/R3K2R w Eh - 0 1", BLACK_OO, "---", "bh-", true},
    };
    const bool saved_chess960 = options.chess960;
    options.chess960 = true;
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.fen);
        position_t pos;
        std::string warnings;
        {
            CapturedOutput out;
            set_position(&pos, c.fen);
            warnings = out.text();
        }
        EXPECT_TRUE(std::regex_match(
            warnings,
            std::regex(c.warns ? "position.cpp:[0-9]+: inconsistent castling rights\n" : "")))
            << warnings;
        EXPECT_EQ(pos.castle_rights, c.rights);
        EXPECT_EQ(pos.hash, hash_position(&pos));
        for (color_t color = WHITE; color <= BLACK; ++color) {
            const char* homes = color == WHITE ? c.white : c.black;
            const int files[3] = {pos.king_home[color], pos.rook_home[color][KING_SIDE],
                                  pos.rook_home[color][QUEEN_SIDE]};
            for (int i = 0; i < 3; ++i) {
                if (homes[i] != '-') {
                    EXPECT_EQ(files[i], homes[i] - 'a') << "colour " << color << " home " << i;
                }
            }
        }
    }
    options.chess960 = saved_chess960;
}

TEST(Position, MalformedFenIsRejectedWithoutWritingOutOfBounds) {
    quiet_output_t quiet;
    // The faults in turn: digit 0, digit 9, nine pawns in a rank, a ninth rank, 6 + 2 + 1 = 9
    // files, 40 queens, 24 pawns, an unknown letter, an unknown side, and no side at all.
    const char* bad[] = {
        "rnbqkbnr/pppppppp/0/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "rnbqkbnr/ppppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR/8 w KQkq - 0 1",
        "rnbqkbnr/pppppppp/62P/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "QQQQQQQQ/QQQQQQQQ/QQQQQQQQ/QQQQQQQQ/QQQQQQQQ/8/8/K6k w - - 0 1",
        "PPPPPPPP/PPPPPPPP/PPPPPPPP/8/8/8/8/K6k w - - 0 1",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNX w KQkq - 0 1",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq - 0 1",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR ",
    };
    for (const char* fen : bad) {
        position_t pos;
        // Starts true, so the test passes only if the reader itself reports the failure.
        bool ok = true;
        set_position(&pos, fen, &ok);
        EXPECT_FALSE(ok) << fen;
        // One entry of each list is reserved for the closing INVALID_SQUARE, so a count may reach
        // the array size less one at most.
        EXPECT_LE(pos.num_pieces[WHITE], MAX_PIECE_ENTRIES - 1) << fen;
        EXPECT_LE(pos.num_pawns[WHITE], MAX_PAWN_ENTRIES - 1) << fen;
    }
}

TEST(Position, PlayableRequiresOneKingEachAndNoCaptureOfTheKing) {
    struct case_t {
        const char* fen;
        bool playable;
    };
    // The limits are tried on both sides: eight pawns pass and nine fail; king, seven queens and
    // eight pawns make 16 men and pass, an eighth queen makes 17 and fails.
    const case_t cases[] = {
        {START_FEN, true},
        {"8/8/8/8/8/8/8/K7 w - - 0 1", false},
        {"k7/8/8/8/8/8/8/KK6 w - - 0 1", false},
        {"k7/8/8/8/8/8/8/RK6 w - - 0 1", false},  // Black, not to move, is in check
        {"k7/8/8/8/8/8/8/RK6 b - - 0 1", true},
        // No more men than a game can have: 8 pawns and 16 men of a colour.
        {"k7/8/8/8/8/PPPPPPPP/8/K7 w - - 0 1", true},
        {"k7/8/8/8/P7/PPPPPPPP/8/K7 w - - 0 1", false},
        {"k7/pppppppp/p7/8/8/8/8/K7 w - - 0 1", false},
        {"k7/8/8/8/8/QQQQQQQ1/PPPPPPPP/K7 b - - 0 1", true},
        {"k7/8/8/8/Q7/QQQQQQQ1/PPPPPPPP/K7 b - - 0 1", false},
        {"kqqqqqqq/qqqqqqqq/qqq5/8/8/8/8/K7 w - - 0 1", false},
    };
    for (const auto& c : cases) {
        position_t pos;
        set_position(&pos, c.fen);
        EXPECT_EQ(is_position_playable(&pos), c.playable) << c.fen;
    }
}

TEST(Position, RepetitionAfterKnightsReturn) {
    position_t pos;
    set_position(&pos, START_FEN);
    const square_t moves[][2] = {{G1, F3}, {G8, F6}, {F3, G1}, {F6, G8}};
    // Each round of four plies brings back the starting position. After the first it has occurred
    // twice, which is not yet a repetition; after the second, at ply 8, three times.
    for (int round = 0; round < 2; ++round) {
        for (const auto& m : moves) play(&pos, m[0], m[1]);
        EXPECT_EQ(is_repetition(&pos), round == 1) << "ply " << pos.ply;
    }
}

// Both boards hold the two kings, a black knight and a white pawn on different squares: the
// material key must match while the position key differs.
TEST(Position, MaterialKeyIgnoresSquares) {
    position_t a, b;
    set_position(&a, "4k3/8/8/3n4/8/8/2P5/4K3 w - - 0 1");
    set_position(&b, "4k3/1n6/8/8/8/6P1/8/4K3 w - - 0 1");
    EXPECT_EQ(a.material_hash, b.material_hash);
    EXPECT_NE(a.hash, b.hash);
}

TEST(Position, MutatorsKeepListsOrderedAndKeysCurrent) {
    position_t pos;
    set_position(&pos, "4k3/8/8/8/8/8/8/4K3 w - - 0 1");
    place_piece(&pos, WN, B1);
    place_piece(&pos, WQ, D1);
    place_piece(&pos, WN, G1);
    // The queen was placed after the first knight but must be listed ahead of it.
    const square_t order[] = {E1, D1, B1, G1, INVALID_SQUARE};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(pos.pieces[WHITE][i], order[i]);
    remove_piece(&pos, D1);
    // Removal closes the gap and keeps the order of the rest, and the terminator moves up with
    // them.
    const square_t after[] = {E1, B1, G1, INVALID_SQUARE};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(pos.pieces[WHITE][i], after[i]);
    // piece_index is the inverse of the list, so the entries that moved up must be renumbered as
    // well.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(pos.piece_index[pos.pieces[WHITE][i]], i);
    transfer_piece(&pos, B1, C3);
    place_piece(&pos, BP, C3);  // replaces the knight
    // Of the two knights, the one moved to c3 is gone and the one on g1 remains.
    EXPECT_EQ(pos.piece_count[WN], 1);
    // The mutators update the keys step by step; comparing with keys computed afresh catches an
    // update that one of them missed, including for the replaced knight.
    EXPECT_EQ(pos.hash, hash_position(&pos));
    EXPECT_EQ(pos.pawn_hash, hash_pawns(&pos));
    EXPECT_EQ(pos.material_hash, hash_material(&pos));
}
