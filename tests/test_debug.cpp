// Consistency checks and the fatal assertion they end in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debug.h"
#include "format.h"
#include "move_generation.h"
#include "position.h"

namespace {

// The fourth and sixth positions start with White in check, so their roots take the in-check
// branch of check_position. In the sixth the pawn on f5 gives the check, and g5xf6 en passant
// removes it.
const char* const check_fens[] = {
    START_FEN,
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "1k6/8/8/5pP1/4K1P1/8/8/8 w - f6 0 1",
};

// The checks report nothing to GoogleTest: one that fails ends the process, as the death tests
// below show, so returning from here is the pass.
void check_position(position_t* pos) {
    _check_board_validity(pos);
    _check_position_hash(pos);
    move_t moves[MAX_MOVES];
    if (is_check(pos)) {
        generate_legal_moves(pos, moves);
        for (move_t* m = moves; *m != NO_MOVE; ++m) _check_move_validity(pos, *m);
    } else {
        // is_pseudo_move_legal asks for a generated move and no check.
        generate_pseudo_moves(pos, moves);
        for (move_t* m = moves; *m != NO_MOVE; ++m) {
            _check_move_validity(pos, *m);
            _check_pseudo_move_legality(pos, *m);
        }
    }
}

// Every check on every position two plies deep, and again after taking back.
void walk(position_t* pos, int depth) {
    check_position(pos);
    // Leaves are checked before this return, so depth 2 covers the root and the positions after
    // one and after two moves.
    if (depth == 0) return;
    move_t moves[MAX_MOVES];
    generate_legal_moves(pos, moves);
    for (move_t* m = moves; *m != NO_MOVE; ++m) {
        // Each move needs its own undo record, alive until its undo_move: the recursion below
        // plays further moves with records of their own.
        undo_info_t undo;
        do_move(pos, *m, &undo);
        walk(pos, depth - 1);
        undo_move(pos, *m, &undo);
        _check_board_validity(pos);
    }
}

}  // namespace

TEST(ConsistencyChecks, PassOnTheStartPosition) {
    position_t pos;
    set_position(&pos, START_FEN);
    check_position(&pos);
}

TEST(ConsistencyChecks, PassOnPositionsReachedByMovesAndTakenBack) {
    for (const char* fen : check_fens) {
        position_t pos;
        set_position(&pos, fen);
        const hashkey_t hash = pos.hash;
        walk(&pos, 2);
        // The board check inside walk does not compare keys with the root, so a key left changed
        // by taking back shows up here.
        EXPECT_EQ(pos.hash, hash) << fen;
        char text[128];
        position_to_fen_str(&pos, text);
        position_t fresh;
        set_position(&fresh, fen);
        char fresh_text[128];
        position_to_fen_str(&fresh, fresh_text);
        // Both texts come from the same writer, so a difference means that the walk changed the
        // position, not that the FEN is written differently.
        EXPECT_STREQ(text, fresh_text);
    }
}

TEST(ConsistencyChecks, LinesPlayAndTakeBack) {
    position_t pos;
    set_position(&pos, START_FEN);
    const hashkey_t hash = pos.hash;

    move_t empty[] = {NO_MOVE};
    _check_line(&pos, empty);
    EXPECT_EQ(pos.hash, hash);

    // e4, a null move, Nf3, then Black's reply: the moves are read in turn.
    std::vector<move_t> line;
    undo_info_t undo[4];
    const char* coords[] = {"e2e4", nullptr, "g1f3", "e7e5"};
    for (const char* text : coords) {
        // Indexed by the size before the push, so undo[i] belongs to line[i].
        undo_info_t& u = undo[line.size()];
        if (text == nullptr) {
            line.push_back(NULL_MOVE);
            do_nullmove(&pos, &u);
        } else {
            const move_t move = coord_str_to_move(&pos, text);
            ASSERT_NE(move, NO_MOVE) << text;
            line.push_back(move);
            do_move(&pos, move, &u);
        }
    }
    // Taken back last move first, i = 3, 2, 1, 0. The index is signed because an unsigned one
    // would never fail i >= 0.
    for (int i = static_cast<int>(line.size()) - 1; i >= 0; --i) {
        if (line[i] == NULL_MOVE) {
            undo_nullmove(&pos, &undo[i]);
        } else {
            undo_move(&pos, line[i], &undo[i]);
        }
    }
    // Fatal, because the line is only valid from the start position. The terminator follows after
    // the loop above, which would otherwise try to take it back with a fifth undo record.
    ASSERT_EQ(pos.hash, hash);
    line.push_back(NO_MOVE);

    _check_line(&pos, line.data());
    EXPECT_EQ(pos.hash, hash);
    EXPECT_EQ(pos.ply, 0);
    _check_board_validity(&pos);
}

TEST(SourceBasename, DropsTheDirectories) {
    EXPECT_STREQ(source_basename("src/position.cpp"), "position.cpp");
    EXPECT_STREQ(source_basename("/work/main/src/debug.cpp"), "debug.cpp");
    EXPECT_STREQ(source_basename("debug.cpp"), "debug.cpp");
    EXPECT_STREQ(source_basename("dir/"), "");
    EXPECT_STREQ(source_basename(""), "");
}

using ConsistencyChecksDeathTest = ::testing::Test;

// GoogleTest runs suites whose names end in DeathTest before the others.
TEST_F(ConsistencyChecksDeathTest, AssertionNamesExpressionModuleLineAndFunction) {
    EXPECT_DEATH(assertion_failed("x == 1", "/some/dir/module.cpp", 42, "do_it"),
                 "Assertion failed: x == 1, module module\\.cpp, line 42, function do_it");
}

TEST_F(ConsistencyChecksDeathTest, CorruptedCopiesDie) {
    position_t pos;
    set_position(&pos, START_FEN);
    position_t corrupt;

    // A key that no longer matches the board.
    copy_position(&corrupt, &pos);
    // Flipping one bit gives a wrong key whatever the right one was. EXPECT_DEATH runs the check
    // in a child process, so the test continues afterwards.
    corrupt.hash ^= 1;
    EXPECT_DEATH(_check_position_hash(&corrupt),
                 "Assertion failed: hash_position\\(pos\\) == pos->hash, module debug\\.cpp");

    // A piece put on the board behind the lists' back.
    copy_position(&corrupt, &pos);
    // Only the board array is written, so no piece list has an entry for E4.
    corrupt.board[E4] = WN;
    EXPECT_DEATH(_check_board_validity(&corrupt),
                 "pos->pieces\\[side\\]\\[pos->piece_index\\[sq\\]\\] == sq");

    // A move word whose piece is not on its origin square.
    EXPECT_DEATH(_check_move_validity(&pos, create_move(E2, E4, WN, EMPTY)),
                 "pos->board\\[from\\] == piece");
}
