// Move and position text: squares, coordinate moves, SAN both ways,
// Chess960 castling text, FEN writing and the board printer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "captured_output.h"
#include "eval.h"
#include "eval_caches_fixture.h"
#include "format.h"
#include "move_generation.h"
#include "output.h"
#include "position.h"
#include "uci_options.h"

namespace {

// Everything printed through the output module while it lives, read back as text.
class FormatTest : public ::testing::Test {
protected:
    // The output and reader functions consult the global options at each call, and tests here
    // change them midway. SetUp therefore saves the whole struct and starts from plain chess
    // rules, and TearDown puts it back even after a fatal failure, so no setting leaks into the
    // next test.
    void SetUp() override {
        saved_options_ = options;
        options.chess960 = false;
        options.arena_castle = false;
    }
    void TearDown() override { options = saved_options_; }
    // Reads the FEN under the options in force, so a Chess960 test has to set options.chess960
    // before calling this. ASSERT_TRUE returns from this helper alone: the failure is recorded,
    // but the calling test carries on with whatever pos_ then holds.
    void set(const char* fen) {
        bool ok = false;
        set_position(&pos_, fen, &ok);
        ASSERT_TRUE(ok) << fen;
    }
    // The writer follows options.chess960 too: one position gives KQkq with the option off and
    // HAha with it on. A board field has at most 64 men and 7 slashes, 71 characters, so 128
    // leaves ample room for the other five fields.
    std::string fen() {
        char text[128];
        position_to_fen_str(&pos_, text);
        return text;
    }
    move_t coord(const char* text) { return coord_str_to_move(&pos_, text); }
    std::string coord_text(move_t move) {
        // Seven bytes hold the longest text, "(none)", with its NUL; "e7e8q" and "O-O-O" need six.
        char text[7];
        move_to_coord_str(&pos_, move, text);
        return text;
    }
    // Eight bytes are just enough for the longest SAN, seven characters such as "exd8=Q+" or
    // "Qa4xb3+", and the NUL. Each call also checks that the returned length is that of the text
    // written.
    std::string san(move_t move) {
        char text[8];
        const int length = move_to_san_str(&pos_, move, text);
        EXPECT_EQ(length, static_cast<int>(strlen(text)));
        return text;
    }
    std::string san_of(const char* coord_move) {
        const move_t move = coord(coord_move);
        // EXPECT and not ASSERT, because a fatal assertion cannot stand in a function that returns
        // a value. An unreadable move goes on as NO_MOVE and comes back as "(none)", so the
        // caller's comparison fails as well.
        EXPECT_NE(move, NO_MOVE) << coord_move << " in " << fen();
        return san(move);
    }

    position_t pos_;
    options_t saved_options_;
};

// Copies the list out by its count, so a test can loop over it while other calls work on the same
// position.
std::vector<move_t> legal_moves(position_t* pos) {
    move_t moves[MAX_MOVES];
    const int count = generate_legal_moves(pos, moves);
    return std::vector<move_t>(moves, moves + count);
}

// The first four fields of FEN text.
std::string fen_fields(const std::string& text, int count) {
    // Splits at white space and joins with single blanks, so texts that differ in spacing compare
    // equal. The caller's count sets how many fields are kept (2 and 6 in these tests); a text
    // with fewer gives those it has.
    std::istringstream in(text);
    std::string field, result;
    for (int i = 0; i < count && in >> field; ++i) result += (i ? " " : "") + field;
    return result;
}

}  // namespace

TEST(SquareText, ReadsFileAndRankOfTwoCharacters) {
    struct Case {
        const char* text;
        square_t square;
    };
    const Case cases[] = {
        {"a1", A1},
        {"h8", H8},
        {"e4", E4},
        {"E4", E4},
        {"e4e5", E4},
        {"i4", INVALID_SQUARE},
        {"e", INVALID_SQUARE},
        {"", INVALID_SQUARE},
        {"ex", INVALID_SQUARE},
        {"4e", INVALID_SQUARE},
        {"-", INVALID_SQUARE},
        // The digits 0 and 9 give numbers that are no real squares.
        {"e0", E1 - 16},
        {"e9", E1 + 8 * 16},
    };
    // The first two characters decide and the rest is ignored, so "e4e5" gives e4. Square numbers
    // rise by 16 from one rank to the next, which puts e0 one row below e1 and e9 eight rows above
    // it.
    for (const Case& c : cases) EXPECT_EQ(coord_str_to_square(c.text), c.square) << c.text;
    // The results for "e0" and "e9" differ from INVALID_SQUARE, so a caller that compares with
    // that value alone lets them through. Asking valid_board_index rejects them; the move reader
    // has to refuse "e0e4" and "e2e9" for the same reason.
    EXPECT_FALSE(valid_board_index(coord_str_to_square("e0")));
    EXPECT_FALSE(valid_board_index(coord_str_to_square("e9")));
}

TEST(SquareText, WritesTwoCharacters) {
    char text[3];
    const std::pair<square_t, const char*> cases[] = {{A1, "a1"}, {H1, "h1"}, {A8, "a8"},
                                                      {H8, "h8"}, {E4, "e4"}, {C6, "c6"}};
    for (const auto& [sq, expected] : cases) {
        square_to_coord_str(sq, text);
        EXPECT_STREQ(text, expected);
        // Reading the text back ties the writer to the reader, so a change of convention in one of
        // them shows up here.
        EXPECT_EQ(coord_str_to_square(text), sq);
    }
}

TEST_F(FormatTest, CoordinateTextOfMoveWords) {
    struct Case {
        move_t move;
        const char* text;
    };
    // The words are built directly, without a legal position behind them. Coordinate text shows no
    // capture: d4e5 looks the same with or without a man on e5. En passant names the square the
    // pawn lands on, and the promotion letter is lower case for both colours.
    const Case cases[] = {
        {NO_MOVE, "(none)"},
        {NULL_MOVE, "0000"},
        {create_move(E2, E4, WP, EMPTY), "e2e4"},
        {create_move(G8, F6, BN, EMPTY), "g8f6"},
        {create_move(D4, E5, WP, BP), "d4e5"},
        {create_move_enpassant(E5, D6, WP, BP), "e5d6"},
        {create_move_promote(E7, E8, WP, EMPTY, QUEEN), "e7e8q"},
        {create_move_promote(E7, D8, WP, BR, KNIGHT), "e7d8n"},
        {create_move_promote(B2, B1, BP, EMPTY, ROOK), "b2b1r"},
        {create_move_promote(B2, A1, BP, WB, BISHOP), "b2a1b"},
        {create_move_castle(E1, G1, WK), "e1g1"},
        {create_move_castle(E8, C8, BK), "e8c8"},
    };
    for (const Case& c : cases) EXPECT_EQ(coord_text(c.move), c.text);
}

TEST_F(FormatTest, CoordinateTextReadsOnlyLegalMoves) {
    set(START_FEN);
    const move_t e2e4 = coord("e2e4");
    EXPECT_EQ(e2e4, create_move(E2, E4, WP, EMPTY));
    EXPECT_EQ(coord("g1f3"), create_move(G1, F3, WN, EMPTY));
    EXPECT_EQ(coord("e2e4 e7e5"), e2e4);  // the next token is not looked at
    EXPECT_EQ(coord("E2E4"), e2e4);
    // These fail for different reasons: well-formed moves that are not legal here, texts that end
    // too early, files or ranks off the board, and the writer's own words for no move and the null
    // move. So reading back what was written works for real moves but not for "0000" or "(none)".
    const char* failures[] = {"e2e5", "e7e8q", "e7e5", "e1g1", "",     "e",    "e2",    "e2e",
                              "e2x4", "z2e4",  "e0e4", "e9e4", "e2e9", "0000", "(none)"};
    for (const char* text : failures) EXPECT_EQ(coord(text), NO_MOVE) << text;
    // The reader has to judge legality against the position, and must leave it as it found it,
    // also after failed reads.
    EXPECT_EQ(fen(), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
}

TEST_F(FormatTest, CoordinateTextOfPromotions) {
    set("1r2k3/P7/8/8/8/8/8/4K3 w - - 0 1");
    struct Case {
        const char* text;
        move_t move;
    };
    // The pawn on a7 can step to a8 or take the rook on b8, so quiet and capturing promotions are
    // both read. The letter may have either case and text after it is ignored; K, P, a blank or a
    // missing letter give no move.
    const Case cases[] = {
        {"a7a8q", create_move_promote(A7, A8, WP, EMPTY, QUEEN)},
        {"a7a8Q", create_move_promote(A7, A8, WP, EMPTY, QUEEN)},
        {"a7a8r", create_move_promote(A7, A8, WP, EMPTY, ROOK)},
        {"a7a8B", create_move_promote(A7, A8, WP, EMPTY, BISHOP)},
        {"a7a8n", create_move_promote(A7, A8, WP, EMPTY, KNIGHT)},
        {"a7b8n", create_move_promote(A7, B8, WP, BR, KNIGHT)},
        {"a7b8q ", create_move_promote(A7, B8, WP, BR, QUEEN)},
        {"a7a8", NO_MOVE},  // a promotion must name its piece
        {"a7a8 ", NO_MOVE},
        {"a7a8k", NO_MOVE},
        {"a7a8p", NO_MOVE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(coord(c.text), c.move) << c.text;
        if (c.move != NO_MOVE) {
            char lower[8];
            // Setting bit 0x20 makes an ASCII letter lower case: 'Q' is 0x51 and becomes 0x71,
            // 'q'. So "a7a8Q" is expected back as "a7a8q" and "a7b8q " loses its trailing blank.
            // Rows that expect NO_MOVE are skipped, as they have no move to write.
            snprintf(lower, sizeof(lower), "%.4s%c", c.text, c.text[4] | 0x20);
            EXPECT_EQ(coord_text(c.move), lower);
        }
    }
}

TEST_F(FormatTest, CoordinateTextRoundTripsEveryLegalMove) {
    // Between them the positions offer castling for both sides, en passant and promotions with and
    // without capture. In the fourth the pawn on f5 checks the king on e4, and g5f6 en passant is
    // one way to remove it.
    const char* fens[] = {
        START_FEN,
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq - 0 1",
        "1k6/8/8/5pP1/4K1P1/8/8/8 w - f6 0 1",
        "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
    };
    for (const char* text : fens) {
        set(text);
        for (move_t move : legal_moves(&pos_)) {
            EXPECT_EQ(coord(coord_text(move).c_str()), move) << coord_text(move) << " in " << text;
        }
    }
}

TEST_F(FormatTest, SanWritesDisambiguationCapturesAndChecks) {
    struct Case {
        const char* fen;
        const char* move;
        const char* san;
    };
    // The origin file is preferred, the rank is used when another such piece shares the file, and
    // both when neither is enough. With queens on a4, c4 and a2 all reaching b3, c4 is alone on
    // its file (Qcb3), a2 shares its file but not its rank (Q2b3), and a4 shares both (Qa4b3).
    const Case cases[] = {
        // Knights on b1 and f3 share neither rank nor file: the file tells them apart.
        {"4k3/8/8/8/8/5N2/8/1N5K w - - 0 1", "b1d2", "Nbd2"},
        {"4k3/8/8/8/8/5N2/8/1N5K w - - 0 1", "f3d2", "Nfd2"},
        {"4k3/8/8/8/8/5N2/8/1N5K w - - 0 1", "b1c3", "Nc3"},
        // Rooks on one file need the rank, rooks on one rank the file.
        {"4k3/8/8/8/8/R7/8/R6K w - - 0 1", "a1a2", "R1a2"},
        {"4k3/8/8/8/8/R7/8/R6K w - - 0 1", "a3a2", "R3a2"},
        {"4k3/8/8/8/8/8/4K3/R6R w - - 0 1", "a1d1", "Rad1"},
        {"4k3/8/8/8/8/8/4K3/R6R w - - 0 1", "h1d1", "Rhd1"},
        // Three queens: a4 shares a rank with c4 and a file with a2.
        {"7k/8/8/8/Q1Q5/8/Q7/6K1 w - - 0 1", "a4b3", "Qa4b3"},
        {"7k/8/8/8/Q1Q5/8/Q7/6K1 w - - 0 1", "a2b3", "Q2b3"},
        {"7k/8/8/8/Q1Q5/8/Q7/6K1 w - - 0 1", "c4b3", "Qcb3"},
        // Pawns: captures name the origin file once, en passant has no suffix.
        {"4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", "e4d5", "exd5"},
        {"4k3/8/8/3p4/2P1P3/8/8/4K3 w - - 0 1", "c4d5", "cxd5"},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", "exd6"},
        {"4k3/8/8/8/4P3/8/8/4K3 w - - 0 1", "e4e5", "e5"},
        {START_FEN, "e2e4", "e4"},
        {START_FEN, "g1f3", "Nf3"},
        // Promotions, with a check mark when the new piece checks.
        {"3r4/4P3/8/8/7k/8/8/4K3 w - - 0 1", "e7d8q", "exd8=Q+"},
        {"3r4/4P3/8/8/7k/8/8/4K3 w - - 0 1", "e7d8n", "exd8=N"},
        {"3r4/4P3/8/8/7k/8/8/4K3 w - - 0 1", "e7e8r", "e8=R"},
        {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7a8q", "a8=Q+"},
        {"4k3/8/8/8/8/8/p7/4K3 b - - 0 1", "a2a1q", "a1=Q+"},
        {"4k3/8/8/8/8/8/p7/4K3 b - - 0 1", "a2a1b", "a1=B"},
        // Check and mate.
        {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", "a1a8", "Ra8#"},
        {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", "a1a7", "Ra7"},
        {"6k1/5p1p/8/8/8/8/8/R5K1 w - - 0 1", "a1a8", "Ra8+"},
        {"rnbqkbnr/pppp1ppp/8/4p3/6P1/5P2/PPPPP2P/RNBQKBNR b KQkq - 0 2", "d8h4", "Qh4#"},
        // Castling.
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1g1", "O-O"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1c1", "O-O-O"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8g8", "O-O"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8c8", "O-O-O"},
        {"5k2/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", "O-O+"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1f1", "Kf1"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "a1a8", "Rxa8+"},
    };
    // The sign depends on the position after the move. Ra8 is mate while Black's pawns stand on
    // f7, g7 and h7, but a plain check when g7 is empty and the king can step there. Castling can
    // check as well: in "O-O+" the rook lands on f1, facing the king on f8.
    for (const Case& c : cases) {
        set(c.fen);
        const std::string before = fen();
        // The hash is compared besides the FEN because the FEN text does not show it: a writer
        // that tried the move and restored the board but not the key would pass the text
        // comparison alone.
        const hashkey_t hash = pos_.hash;
        EXPECT_EQ(san_of(c.move), c.san) << c.move << " in " << c.fen;
        EXPECT_EQ(fen(), before);  // the position is left as it was
        EXPECT_EQ(pos_.hash, hash);
    }
}

TEST_F(FormatTest, SanOfSpecialWords) {
    set(START_FEN);
    char text[8];
    // The return value is the length of the text without its NUL, also for the two words that are
    // no real moves.
    EXPECT_EQ(move_to_san_str(&pos_, NO_MOVE, text), 6);
    EXPECT_STREQ(text, "(none)");
    EXPECT_EQ(move_to_san_str(&pos_, NULL_MOVE, text), 4);
    EXPECT_STREQ(text, "0000");
}

TEST_F(FormatTest, SanReadsPiecesPawnsAndCastling) {
    struct Case {
        const char* fen;
        const char* san;
        const char* move;  // coordinate text of the expected move
    };
    // The reader is more lenient than the writer. Check and mate signs are ignored even where they
    // are untrue (Nf3+ from the start), a needless origin is accepted if it is right (Ng1f3), and
    // a pawn may be named with P.
    const Case cases[] = {
        {START_FEN, "Nf3", "g1f3"},
        {START_FEN, "Nf3+", "g1f3"},
        {START_FEN, "Nf3#", "g1f3"},
        {START_FEN, "Ngf3", "g1f3"},
        {START_FEN, "N1f3", "g1f3"},
        {START_FEN, "Ng1f3", "g1f3"},
        {START_FEN, "Nc3", "b1c3"},
        {START_FEN, "e4", "e2e4"},
        {START_FEN, "e3", "e2e3"},
        {START_FEN, "Pe4", "e2e4"},
        {"4k3/8/8/8/8/5N2/8/1N5K w - - 0 1", "Nbd2", "b1d2"},
        {"4k3/8/8/8/8/5N2/8/1N5K w - - 0 1", "Nfd2", "f3d2"},
        {"4k3/8/8/8/8/5N2/8/1N5K w - - 0 1", "N3d2", "f3d2"},
        {"4k3/8/8/8/8/R7/8/R6K w - - 0 1", "R1a2", "a1a2"},
        {"4k3/8/8/8/8/R7/8/R6K w - - 0 1", "R3a2", "a3a2"},
        {"4k3/8/8/8/8/8/4K3/R6R w - - 0 1", "Rad1", "a1d1"},
        {"4k3/8/8/8/8/8/4K3/R6R w - - 0 1", "Rhd1", "h1d1"},
        {"7k/8/8/8/Q1Q5/8/Q7/6K1 w - - 0 1", "Qa2b3", "a2b3"},
        {"7k/8/8/8/Q1Q5/8/Q7/6K1 w - - 0 1", "Q2b3", "a2b3"},
        {"7k/8/8/8/Q1Q5/8/Q7/6K1 w - - 0 1", "Qa4b3", "a4b3"},
        {"7k/8/8/8/Q1Q5/8/Q7/6K1 w - - 0 1", "Qcb3", "c4b3"},
        {"4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", "exd5", "e4d5"},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "exd6", "e5d6"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "Rxa8+", "a1a8"},
        // A leading b always names a bishop.
        {"4k3/8/8/8/8/8/1P6/3BK3 w - - 0 1", "b3", "d1b3"},
        // Promotions need '='.
        {"3r4/4P3/8/8/7k/8/8/4K3 w - - 0 1", "exd8=Q+", "e7d8q"},
        {"3r4/4P3/8/8/7k/8/8/4K3 w - - 0 1", "exd8=Q", "e7d8q"},
        {"3r4/4P3/8/8/7k/8/8/4K3 w - - 0 1", "exd8=n", "e7d8n"},
        {"3r4/4P3/8/8/7k/8/8/4K3 w - - 0 1", "e8=R", "e7e8r"},
        {"3r4/4P3/8/8/7k/8/8/4K3 w - - 0 1", "e8=B", "e7e8b"},
        // Castling in all its spellings.
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "O-O", "e1g1"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "0-0", "e1g1"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "OO", "e1g1"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "O-O+", "e1g1"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "O-O-O", "e1c1"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "0-0-0", "e1c1"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "OOO", "e1c1"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "O-O", "e8g8"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "O-O-O", "e8c8"},
    };
    for (const Case& c : cases) {
        set(c.fen);
        const move_t expected = coord(c.move);
        // The expected move comes from the coordinate reader. Without this guard a row with a
        // mistake in it could pass, since NO_MOVE from both readers would compare equal.
        ASSERT_NE(expected, NO_MOVE) << c.move << " in " << c.fen;
        // Created after the position is set, so what it collects comes from the SAN reader alone;
        // a successful read must print nothing.
        CapturedOutput output;
        EXPECT_EQ(san_str_to_move(&pos_, c.san), expected) << c.san << " in " << c.fen;
        EXPECT_EQ(output.text(), "") << c.san;
    }
}

TEST_F(FormatTest, SanFailuresWarn) {
    struct Case {
        const char* fen;
        const char* san;
    };
    // The rows cover promotion letters that are not allowed or missing, texts without a full
    // destination, squares off the board, moves no piece can make, and an origin that contradicts
    // the board: N2f3 fails because no knight stands on the second rank.
    const Case cases[] = {
        {"8/4P3/8/8/8/8/k7/4K3 w - - 0 1", "e8=K"},
        {"8/4P3/8/8/8/8/k7/4K3 w - - 0 1", "e8Q"},  // a promotion needs '='
        {"8/4P3/8/8/8/8/k7/4K3 w - - 0 1", "e8=P"},
        {"8/4P3/8/8/8/8/k7/4K3 w - - 0 1", "e8="},
        {"8/4P3/8/8/8/8/k7/4K3 w - - 0 1", "e8= "},
        {"8/4P3/8/8/8/8/k7/4K3 w - - 0 1", "e8"},
        {"8/4P3/8/8/8/8/k7/4K3 w - - 0 1", "=Q"},
        {START_FEN, ""},
        {START_FEN, "N"},
        {START_FEN, "+"},
        {START_FEN, "e+"},
        {START_FEN, "Nf6"},
        {START_FEN, "Nd2"},
        {START_FEN, "Ni3"},
        {START_FEN, "Nf9"},
        {START_FEN, "e5"},
        {START_FEN, "Nhf3"},
        {START_FEN, "N2f3"},
        {START_FEN, "xyzzy"},
        // No king-side castle: the text is read on as any other and fails.
        {"4k3/8/8/8/8/8/8/R3K3 w Q - 0 1", "O-O"},
    };
    for (const Case& c : cases) {
        set(c.fen);
        const std::string before = fen();
        CapturedOutput output;
        EXPECT_EQ(san_str_to_move(&pos_, c.san), NO_MOVE) << c.san << " in " << c.fen;
        // The match starts at the colon, so the test leaves open what the warning prints before
        // it.
        EXPECT_NE(output.text().find(": Unable to parse SAN input\n"), std::string::npos)
            << c.san << ": " << output.text();
        EXPECT_EQ(fen(), before);
    }
}

TEST_F(FormatTest, ReadersStayWithinTheText) {
    // Every prefix of these texts sits in a heap block of exactly its size, so
    // that a sanitizer build catches any read past the NUL.
    const char* texts[] = {"e2e4", "e7e8q",   "a7b8N", "O-O-O", "O-O",  "0-0-0", "Nbd2",
                           "R1a2", "exd8=Q+", "e8=K",  "Qh4#",  "N1f3", "xyzzy", "e2e4 e7e5"};
    set("1r2k3/P7/8/8/8/8/8/4K3 w - - 0 1");
    // The Arena option changes which castling texts the coordinate reader accepts, so the texts
    // run under both settings. Chess960 stays off, as SetUp left it.
    for (bool arena : {false, true}) {
        options.arena_castle = arena;
        for (const char* text : texts) {
            // Length 0 is the empty text and the last length the whole of it: "e2e4" gives five
            // copies, from "" to "e2e4". Each cut asks for one more check of the NUL before the
            // next character is read.
            for (size_t length = 0; length <= strlen(text); ++length) {
                std::unique_ptr<char[]> copy(new char[length + 1]);
                memcpy(copy.get(), text, length);
                copy[length] = '\0';
                // The results are not looked at, as most of the cut texts are no moves. The test
                // succeeds by running to its end without a bad read, and the capture below
                // swallows the SAN reader's warnings.
                coord_str_to_square(copy.get());
                coord_str_to_move(&pos_, copy.get());
                CapturedOutput quiet;
                san_str_to_move(&pos_, copy.get());
            }
        }
    }
}

// The long spelling is refused at once and without a word, whereas O-O without its right is read
// on and ends in the warning that SanFailuresWarn expects. A caller must therefore go by NO_MOVE
// and not by whether something was printed.
TEST_F(FormatTest, SanWithoutQueenSideCastleFailsSilently) {
    set("4k3/8/8/8/8/8/8/4K2R w K - 0 1");
    CapturedOutput output;
    EXPECT_EQ(san_str_to_move(&pos_, "O-O-O"), NO_MOVE);
    EXPECT_EQ(san_str_to_move(&pos_, "0-0-0"), NO_MOVE);
    EXPECT_EQ(output.text(), "");
}

TEST_F(FormatTest, SanRoundTripsEveryLegalMove) {
    const char* fens[] = {
        START_FEN,
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
        "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
        "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
    };
    for (const char* text : fens) {
        set(text);
        const std::vector<move_t> moves = legal_moves(&pos_);
        for (move_t move : moves) {
            // Two reading rules of SAN lose pawn moves: a leading b is a bishop,
            // and the origin file of a pawn capture is not used.
            if (get_move_piece_type(move) == PAWN) {
                // Moves of a pawn that starts on the b-file are left out, because their text
                // begins with b: the reader would look for a bishop.
                if (square_file(get_move_from(move)) == FILE_B) continue;
                bool shared = false;
                for (move_t other : moves) {
                    // Comparing the promotion piece keeps the promotions of a single pawn in the
                    // test: d7xc8=Q and d7xc8=N share origin and destination but have different
                    // texts. Two pawns taking on the same square, as from c4 and e4 on d5, count
                    // as shared, and both moves are skipped.
                    shared |= other != move && get_move_piece_type(other) == PAWN &&
                              get_move_to(other) == get_move_to(move) &&
                              get_move_promote(other) == get_move_promote(move);
                }
                if (shared) continue;
            }
            const std::string written = san(move);
            EXPECT_EQ(san_str_to_move(&pos_, written.c_str()), move) << written << " in " << text;
        }
    }
}

TEST_F(FormatTest, SanLineOfConsecutiveMoves) {
    set(START_FEN);
    const std::string before = fen();
    move_t line[8];
    const char* coords[] = {"e2e4", "e7e5", "g1f3", "b8c6", "f1b5", "a7a6", "e1g1"};
    undo_info_t undo[7];
    // A coordinate text is read against the position it is played in, so each move has to be made
    // before the next can be read: e1g1 becomes castling only once the knight and the bishop have
    // left.
    for (int i = 0; i < 7; ++i) {
        line[i] = coord(coords[i]);
        ASSERT_NE(line[i], NO_MOVE) << coords[i];
        do_move(&pos_, line[i], &undo[i]);
    }
    // Moves are taken back in reverse order, each with its own undo record. The list writer
    // expects the position before the first move of the line.
    for (int i = 6; i >= 0; --i) undo_move(&pos_, line[i], &undo[i]);
    // NO_MOVE ends the list, as no length is passed along; the array has eight places for seven
    // moves and this end mark.
    line[7] = NO_MOVE;

    char text[256];
    move_list_to_san_str(&pos_, line, text);
    // Each move is followed by a blank, the last one too.
    EXPECT_STREQ(text, "e4 e5 Nf3 Nc6 Bb5 a6 O-O ");
    EXPECT_EQ(fen(), before);

    const move_t empty[] = {NO_MOVE};
    // The old contents show that an empty list still writes its NUL and does not leave the buffer
    // untouched.
    strcpy(text, "junk");
    move_list_to_san_str(&pos_, empty, text);
    EXPECT_STREQ(text, "");

    // Fool's mate ends with the mate sign.
    move_t fools[5] = {coord("f2f3")};
    // All seven earlier moves have been taken back, so their undo records are free to be used
    // again.
    do_move(&pos_, fools[0], &undo[0]);
    fools[1] = coord("e7e5");
    do_move(&pos_, fools[1], &undo[1]);
    fools[2] = coord("g2g4");
    do_move(&pos_, fools[2], &undo[2]);
    fools[3] = coord("d8h4");
    fools[4] = NO_MOVE;
    // The loop starts at 2 because the mating move d8h4 was read but not played here. The writer
    // has to work through the line itself to find that it ends in mate.
    for (int i = 2; i >= 0; --i) undo_move(&pos_, fools[i], &undo[i]);
    move_list_to_san_str(&pos_, fools, text);
    EXPECT_STREQ(text, "f3 e5 g4 Qh4# ");
    EXPECT_EQ(fen(), before);
}

TEST_F(FormatTest, Chess960TextOfStandardCastling) {
    options.chess960 = true;
    set("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    // SAN reads the same in every convention, so it supplies the two castling moves whose
    // coordinate texts are compared below. The move words stay fixed while the options change.
    const move_t short_castle = san_str_to_move(&pos_, "O-O");
    const move_t long_castle = san_str_to_move(&pos_, "O-O-O");
    ASSERT_TRUE(is_move_castle_short(short_castle));
    ASSERT_TRUE(is_move_castle_long(long_castle));
    EXPECT_EQ(san(short_castle), "O-O");

    // Without the Arena option castling reads as the king taking its own rook.
    EXPECT_EQ(coord_text(short_castle), "e1h1");
    EXPECT_EQ(coord_text(long_castle), "e1a1");
    EXPECT_EQ(coord("e1h1"), short_castle);
    EXPECT_EQ(coord("e1a1"), long_castle);
    // Without the Arena option the king's destination is not taken as castling, and a king cannot
    // otherwise go two squares, so nothing legal matches.
    EXPECT_EQ(coord("e1g1"), NO_MOVE);
    EXPECT_EQ(coord("e1c1"), NO_MOVE);
    EXPECT_EQ(coord("O-O"), NO_MOVE);
    EXPECT_EQ(coord("e1f1"), create_move(E1, F1, WK, EMPTY));
    // The position was set with KQkq, yet the rook files are written: the form of the castling
    // field is chosen when writing, from options.chess960, and is not remembered from the input.
    EXPECT_EQ(fen(), "r3k2r/8/8/8/8/8/8/R3K2R w HAha - 0 1");

    // With it, standard homes print as the king's move, and that text reads
    // back as castling, as do O-O and the king taking its rook.
    options.arena_castle = true;
    EXPECT_EQ(coord_text(short_castle), "e1g1");
    EXPECT_EQ(coord_text(long_castle), "e1c1");
    EXPECT_EQ(coord("O-O"), short_castle);
    EXPECT_EQ(coord("O-O-O"), long_castle);
    EXPECT_EQ(coord("e1h1"), short_castle);
    EXPECT_EQ(coord("e1g1"), short_castle);
    EXPECT_EQ(coord("e1c1"), long_castle);
    EXPECT_EQ(coord("e1f1"), create_move(E1, F1, WK, EMPTY));

    // The Arena option alone asks for the king to go to the rook's square.
    options.chess960 = false;
    EXPECT_EQ(coord("O-O"), NO_MOVE);
    EXPECT_EQ(coord("O-O-O"), NO_MOVE);
    EXPECT_EQ(coord_text(short_castle), "e1g1");
    EXPECT_EQ(fen(), "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
}

TEST_F(FormatTest, Chess960TextOfOtherHomes) {
    options.chess960 = true;
    // King on g1, rooks on b1 and h1: king-side castling leaves the king in place.
    set("1r4kr/8/8/8/8/8/8/1R4KR w KQkq - 0 1");
    EXPECT_EQ(fen(), "1r4kr/8/8/8/8/8/8/1R4KR w HBhb - 0 1");
    const move_t short_castle = san_str_to_move(&pos_, "O-O");
    const move_t long_castle = san_str_to_move(&pos_, "O-O-O");
    // King-side castling starts and ends on g1 here, so a castling move cannot be recognised by
    // the king changing squares. Code that treats equal origin and destination as no move would
    // lose it.
    ASSERT_EQ(short_castle, create_move_castle(G1, G1, WK));
    ASSERT_EQ(long_castle, create_move_castle(G1, C1, WK));
    EXPECT_EQ(san(short_castle), "O-O");
    EXPECT_EQ(san(long_castle), "O-O-O");

    // The move word holds the king's destination, g1 or c1, and not the rook's square. The h1 and
    // b1 in the text come from the rook homes kept in the position, so the text depends on the
    // position passed along.
    EXPECT_EQ(coord_text(short_castle), "g1h1");
    EXPECT_EQ(coord_text(long_castle), "g1b1");
    EXPECT_EQ(coord("g1h1"), short_castle);
    EXPECT_EQ(coord("g1b1"), long_castle);
    EXPECT_EQ(coord("g1c1"), NO_MOVE);

    options.arena_castle = true;
    EXPECT_EQ(coord_text(short_castle), "O-O");
    EXPECT_EQ(coord_text(long_castle), "O-O-O");
    EXPECT_EQ(coord("O-O"), short_castle);
    EXPECT_EQ(coord("O-O-O"), long_castle);
    EXPECT_EQ(coord("g1h1"), short_castle);
    EXPECT_EQ(coord("g1c1"), NO_MOVE);  // only standard homes write the king's move
    EXPECT_EQ(coord("o-o"), NO_MOVE);   // case matters

    // Black's castles are read on Black's back rank.
    set("1r4kr/8/8/8/8/8/8/1R4KR b KQkq - 0 1");
    EXPECT_EQ(coord("O-O"), create_move_castle(G8, G8, BK));
    EXPECT_EQ(coord("O-O-O"), create_move_castle(G8, C8, BK));
    options.arena_castle = false;
    EXPECT_EQ(coord_text(create_move_castle(G8, C8, BK)), "g8b8");
}

TEST_F(FormatTest, DoubleFischerRandomCastlingTextOfBothSides) {
    // The two sides castle with files of their own: each castle is written
    // and read on its own colour's homes, as the king taking its rook, and
    // with the Arena option as O-O or O-O-O unless that colour's homes are
    // the standard ones. A rook on the king's destination makes the two
    // texts alike (e8g8).
    struct case_t {
        const char* fen;
        square_t from, to;  // the king's squares
        const char* text;
        const char* arena;
    };
    // In the last four rows White has the standard homes and Black has not, so with the Arena
    // option one position writes e1g1 for White and O-O for Black. The homes must be looked up for
    // the colour that moves and not for the board as a whole.
    const case_t cases[] = {
        {"2r1k1r1/pppppppp/8/8/8/8/PPPPPPPP/1RK4R w BHcg - 0 1", C1, G1, "c1h1", "O-O"},
        {"2r1k1r1/pppppppp/8/8/8/8/PPPPPPPP/1RK4R w BHcg - 0 1", C1, C1, "c1b1", "O-O-O"},
        {"2r1k1r1/pppppppp/8/8/8/8/PPPPPPPP/1RK4R b BHcg - 0 1", E8, G8, "e8g8", "O-O"},
        {"2r1k1r1/pppppppp/8/8/8/8/PPPPPPPP/1RK4R b BHcg - 0 1", E8, C8, "e8c8", "O-O-O"},
        {"1rk3r1/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1", E1, G1, "e1h1", "e1g1"},
        {"1rk3r1/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1", E1, C1, "e1a1", "e1c1"},
        {"1rk3r1/pppppppp/8/8/8/8/PPPPPPPP/R3K2R b KQkq - 0 1", C8, G8, "c8g8", "O-O"},
        {"1rk3r1/pppppppp/8/8/8/8/PPPPPPPP/R3K2R b KQkq - 0 1", C8, C8, "c8b8", "O-O-O"},
    };
    options.chess960 = true;
    for (const case_t& c : cases) {
        SCOPED_TRACE(std::string(c.fen) + " " + c.text);
        options.arena_castle = false;
        set(c.fen);
        const color_t us = pos_.side_to_move;
        const move_t castle = create_move_castle(c.from, c.to, create_piece(us, KING));
        const std::vector<move_t> moves = legal_moves(&pos_);
        // Makes sure that the castle built by hand is one the generator really gives, before its
        // texts are compared.
        ASSERT_NE(std::find(moves.begin(), moves.end(), castle), moves.end());
        // In Chess960 the king ends on the g-file after king-side castling and on the c-file after
        // queen-side castling, wherever it started, so the destination file names the side.
        const char* san_text = square_file(c.to) == FILE_G ? "O-O" : "O-O-O";
        EXPECT_EQ(san(castle), san_text);
        EXPECT_EQ(san_str_to_move(&pos_, san_text), castle);
        EXPECT_EQ(coord_text(castle), c.text);
        EXPECT_EQ(coord(c.text), castle);
        options.arena_castle = true;
        EXPECT_EQ(coord_text(castle), c.arena);
        EXPECT_EQ(coord(c.arena), castle);
    }
}

TEST_F(FormatTest, DoubleFischerRandomFenRoundTrips) {
    // Castling fields with other files for the two sides, Shredder letters or
    // X-FEN, are written as the rook files of each side's rights; the text
    // written reads back as the same position and writes the same again.
    struct case_t {
        const char* fen;
        const char* castling;  // the field written
    };
    // The writer puts the king's side first, so BHcg comes out as HBgc. Two rows share a board
    // with the king on b1 and rooks on c1 and h1: C names the inner rook and is kept, while K
    // means the outermost one and is written as H.
    const case_t cases[] = {
        {"bqrbknrn/pppppppp/8/8/8/8/PPPPPPPP/NRKNBBQR w BHcg - 0 1", "HBgc"},
        {"bqrbknrn/pppppppp/8/8/8/8/PPPPPPPP/NRKNBBQR w KQkq - 0 1", "HBgc"},
        {"rkrbbqnn/pppppppp/8/8/8/8/PPPPPPPP/NBBQNRKR w HFca - 0 1", "HFca"},
        {"1rk3r1/pppppppp/8/8/8/8/PPPPPPPP/R3K2R b KQkq - 0 1", "HAgb"},
        {"2r2k1r/pp1bppbp/2n3p1/q1pp4/3P1B2/2P1PN2/PP1Q1PPP/RK2R3 w KQkq - 0 1", "EAhc"},
        {"rk2r3/1pp1pppp/p2p4/8/P6P/8/1PPPPPP1/1KR4R w Cq - 0 1", "Ca"},
        {"rk2r3/1pp1pppp/p2p4/8/P6P/8/1PPPPPP1/1KR4R w Kq - 0 1", "Ha"},
        {"2rk3r/pp1p1ppp/4p3/2p5/1b6/8/PPP1PPPP/R1K3R1 w GAhc - 0 1", "GAhc"},
        {"1kr5/8/8/8/8/8/8/2R1K3 w Cc - 0 1", "Cc"},
    };
    options.chess960 = true;
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.fen);
        {
            // The capture has its own block so that it ends once the FEN has been read without a
            // warning.
            CapturedOutput warnings;
            set(c.fen);
            EXPECT_EQ(warnings.text(), "");
        }
        const std::string written = fen();
        std::istringstream fields(written);
        std::string board, side, castling;
        fields >> board >> side >> castling;
        EXPECT_EQ(castling, c.castling);
        // Board and side must match the input text, but the castling field may be spelled
        // differently there, as with KQkq for HBgc.
        EXPECT_EQ(fen_fields(written, 2), fen_fields(c.fen, 2));

        position_t again;
        set_position(&again, written.c_str());
        EXPECT_EQ(again.hash, pos_.hash);
        EXPECT_EQ(again.castle_rights, pos_.castle_rights);
        for (color_t color = WHITE; color <= BLACK; ++color) {
            EXPECT_EQ(again.king_home[color], pos_.king_home[color]);
            for (int wing : {KING_SIDE, QUEEN_SIDE}) {
                // Black's right is White's bit shifted by the colour's number, which this test
                // relies on. A rook home is compared just where the right exists, since without
                // the right the written FEN carries nothing about that rook.
                if (pos_.castle_rights & ((wing == KING_SIDE ? WHITE_OO : WHITE_OOO) << color)) {
                    EXPECT_EQ(again.rook_home[color][wing], pos_.rook_home[color][wing]);
                }
            }
        }
        char again_text[128];
        position_to_fen_str(&again, again_text);
        EXPECT_EQ(written, again_text);
    }
}

TEST_F(FormatTest, CoordinateTextOfEveryLegalMoveReadsBack) {
    // Whatever the castling conventions, the text written for a move reads
    // back as that move, so an interface that echoes `bestmove` stays in step.
    const char* fens[] = {
        "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1",
        "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1",
        "1r2k2r/8/8/8/8/8/8/1R2K2R w HBhb - 0 1",
        "1r2k2r/8/8/8/8/8/8/1R2K2R b HBhb - 0 1",
        "r3k1r1/8/8/8/8/8/8/R3K1R1 w GAga - 0 1",
        "1r4kr/8/8/8/8/8/8/1R4KR w HBhb - 0 1",
        "rk5r/8/8/8/8/8/8/RK5R w AHah - 0 1",
        "4k3/8/8/8/8/8/8/R4K1R w AH - 0 1",
        "4k3/8/8/8/8/8/8/R2K3R w AH - 0 1",
        "rn2k1r1/ppp1pp1p/3p2p1/5bn1/P7/2N2B2/1PPPPP2/2BNK1RR w Gkq - 4 11",
        "2r1k1r1/pppppppp/8/8/8/8/PPPPPPPP/1RK4R b BHcg - 0 1",
        "1rk3r1/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1",
    };
    // Each of the twelve positions runs under all four settings, 48 runs in all. The options are
    // set before the position because they decide how its castling field is read.
    for (bool chess960 : {false, true}) {
        for (bool arena : {false, true}) {
            options.chess960 = chess960;
            options.arena_castle = arena;
            for (const char* text : fens) {
                CapturedOutput quiet;  // rights the rules in force do not give are dropped
                set(text);
                move_t moves[MAX_MOVES];
                const int n = generate_legal_moves(&pos_, moves);
                for (int i = 0; i < n; ++i) {
                    const std::string written = coord_text(moves[i]);
                    EXPECT_EQ(coord(written.c_str()), moves[i])
                        << written << " in " << text << " chess960 " << chess960 << " arena "
                        << arena;
                }
            }
        }
    }
}

TEST_F(FormatTest, Chess960KingStepToItsCastlingSquareIsNoCastle) {
    // The king stands beside the square it castles to: the step there is an
    // ordinary king move in SAN, and castling keeps its own text.
    struct Case {
        const char* fen;
        const char* step;  // SAN of the king's step
        square_t from, to;
        const char* castle;
    };
    const Case cases[] = {
        {"rk5r/8/8/8/8/8/8/RK5R w AHah - 0 1", "Kc1", B1, C1, "O-O-O"},
        {"rk5r/8/8/8/8/8/8/RK5R b AHah - 0 1", "Kc8", B8, C8, "O-O-O"},
        {"4k3/8/8/8/8/8/8/R4K1R w AH - 0 1", "Kg1", F1, G1, "O-O"},
        {"4k3/8/8/8/8/8/8/R2K3R w AH - 0 1", "Kc1", D1, C1, "O-O-O"},
    };
    options.chess960 = true;
    for (const Case& c : cases) {
        set(c.fen);
        // The step and the castle can have the same origin and destination, b1 and c1 in the first
        // row, and then differ only in being marked as castling. That is why a castle with these
        // homes is not written as b1c1, and why the test asks is_move_castle as well as the
        // destination.
        const move_t step = create_move(c.from, c.to, pos_.board[c.from], EMPTY);
        EXPECT_EQ(san(step), c.step) << c.fen;
        EXPECT_EQ(san_str_to_move(&pos_, c.step), step) << c.fen;
        const move_t castle = san_str_to_move(&pos_, c.castle);
        EXPECT_TRUE(is_move_castle(castle)) << c.fen;
        EXPECT_EQ(get_move_to(castle), c.to) << c.fen;
        EXPECT_EQ(san(castle), c.castle) << c.fen;
    }
}

TEST_F(FormatTest, FenKeepsTheMoveNumberAndCountsOn) {
    // The move number comes from the FEN that set the position and grows
    // after each move of Black; the written text is valid FEN again.
    struct Case {
        const char* fen;
        std::vector<const char*> moves;
        const char* written;
    };
    // The en passant field is written when a pawn can really take: after e2e4 it is "-", but after
    // d7d5 with a white pawn on e5 it is d6. Pawn moves set the halfmove count back to 0; king
    // moves raise it, 7 to 8 after e8d8.
    const Case cases[] = {
        {START_FEN, {}, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"},
        {START_FEN, {"e2e4"}, "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1"},
        {START_FEN,
         {"e2e4", "a7a6", "e4e5", "d7d5"},
         "rnbqkbnr/1pp1pppp/p7/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 3"},
        {"rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 12 3",
         {},
         "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 12 3"},
        // Black moves first: the number grows after that first move.
        {"4k3/8/8/8/8/8/8/4K3 b - - 7 40", {}, "4k3/8/8/8/8/8/8/4K3 b - - 7 40"},
        {"4k3/8/8/8/8/8/8/4K3 b - - 7 40", {"e8d8"}, "3k4/8/8/8/8/8/8/4K3 w - - 8 41"},
        {"4k3/8/8/8/8/8/8/4K3 b - - 7 40",
         {"e8d8", "e1d1", "d8c8"},
         "2k5/8/8/8/8/8/8/3K4 w - - 10 42"},
        // No counters, or a move number below 1: move 1.
        {"8/8/8/8/8/8/8/K6k", {}, "8/8/8/8/8/8/8/K6k w - - 0 1"},
        {"8/8/8/8/8/8/8/K6k b - -", {}, "8/8/8/8/8/8/8/K6k b - - 0 1"},
        {"8/8/8/8/8/8/8/K6k w - - 3 0", {}, "8/8/8/8/8/8/8/K6k w - - 3 1"},
    };
    for (const Case& c : cases) {
        set(c.fen);
        // Sized in full before the first move, so the records do not move in memory while do_move
        // and undo_move use their addresses.
        std::vector<undo_info_t> undo(c.moves.size());
        std::vector<move_t> played;
        for (size_t i = 0; i < c.moves.size(); ++i) {
            played.push_back(coord(c.moves[i]));
            ASSERT_NE(played.back(), NO_MOVE) << c.moves[i] << " in " << fen();
            do_move(&pos_, played.back(), &undo[i]);
        }
        EXPECT_EQ(fen(), c.written) << c.fen;
        // Testing before decrementing lets the unsigned index run down to 0 without wrapping
        // round, and makes the loop do nothing for a row without moves.
        for (size_t i = played.size(); i-- > 0;) undo_move(&pos_, played[i], &undo[i]);
        // Taking the moves back gives the number of the set position again.
        position_t fresh;
        set_position(&fresh, c.fen);
        char text[128];
        position_to_fen_str(&fresh, text);
        // Compared with a freshly set position and not with the row's own text, because a row
        // without counters is written back with "0 1".
        EXPECT_EQ(fen(), text) << c.fen;
    }
}

TEST_F(FormatTest, FenRoundTripsThePerftSuite) {
    std::ifstream suite(SKELVORINE_TEST_DATA "/perftsuite.epd");
    ASSERT_TRUE(suite.is_open());
    std::string line;
    int positions = 0;
    while (std::getline(suite, line)) {
        if (line.empty()) continue;
        // The FEN ends at the first semicolon. On a line without one, find gives npos and substr
        // takes the whole line.
        const std::string given = line.substr(0, line.find(';'));
        set(given.c_str());
        const hashkey_t hash = pos_.hash;
        const std::string written = fen();
        EXPECT_EQ(fen_fields(written, 6), fen_fields(given, 6)) << given;

        position_t again;
        set_position(&again, written.c_str());
        EXPECT_EQ(again.hash, hash) << written;
        char again_text[128];
        position_to_fen_str(&again, again_text);
        EXPECT_EQ(written, again_text);
        ++positions;
    }
    // A fixed count makes the test fail if the data file is cut short or lines are skipped, which
    // the loop alone would not notice.
    EXPECT_EQ(positions, 127);
}

TEST_F(FormatTest, PrintBoardExactly) {
    set("4k3/8/8/8/4P3/8/8/4K3 w - - 0 1");
    const char* board =
        ". . . . k . . . \n"
        ". . . . . . . . \n"
        ". . . . . . . . \n"
        ". . . . . . . . \n"
        ". . . . P . . . \n"
        ". . . . . . . . \n"
        ". . . . . . . . \n"
        ". . . . K . . . \n";
    {
        CapturedOutput output;
        print_board(test_caches(), &pos_, false);
        // The key follows from the key tables of srandom(1).
        // The board is followed by the evaluation report.
        const std::string expected = std::string(
                                         "fen: 4k3/8/8/8/4P3/8/8/4K3 w - - 0 1\n"
                                         "hash: 14d2e121cf2b0ee7\n") +
                                     board + "scale\t\t(";
        // Compares just the beginning, up to the opening bracket of the scale line, so the test
        // does not depend on the numbers in the evaluation report. The search below shows that the
        // report was printed to its final score.
        EXPECT_EQ(output.text().substr(0, expected.size()), expected);
        EXPECT_NE(output.text().find("\nfinal_score\t"), std::string::npos);
    }
    {
        CapturedOutput output;
        print_board(test_caches(), &pos_, true);
        std::string expected =
            "info string fen: 4k3/8/8/8/4P3/8/8/4K3 w - - 0 1\n"
            "info string hash: 14d2e121cf2b0ee7\n";
        std::istringstream lines(board);
        // Builds the expected text from the same board rows, each with the prefix that print_board
        // adds when its last argument is true.
        for (std::string row; std::getline(lines, row);) expected += "info string " + row + "\n";
        EXPECT_EQ(output.text().substr(0, expected.size()), expected);
        // The evaluation report too: an interface reads every line.
        EXPECT_NE(output.text().find("\ninfo string final_score\t"), std::string::npos);
        std::istringstream all(output.text());
        // Searching backwards from position 0 can match at the start of the line alone, so this
        // asks whether the line begins with the prefix.
        for (std::string line; std::getline(all, line);)
            EXPECT_EQ(line.rfind("info string ", 0), 0u) << line;
    }
    {
        // No leading zeros; the same digits in every build.
        set("4k3/8/8/8/8/8/8/4K3 b - - 0 1");
        CapturedOutput output;
        print_board(test_caches(), &pos_, false);
        char expected[64];
        snprintf(expected, sizeof(expected), "hash: %" PRIx64 "\n", pos_.hash);
        // The literal pins the key itself, so a change of the key tables shows; the formatted text
        // below checks that the number printed is the position's own hash.
        EXPECT_NE(output.text().find("\nhash: fd277d1766d2dd94\n"), std::string::npos);
        EXPECT_NE(output.text().find(expected), std::string::npos);
    }
}

TEST_F(FormatTest, PrintMovesInCoordinateNotation) {
    set(START_FEN);
    CapturedOutput output;
    print_coord_move(&pos_, coord("e2e4"));
    print_coord_move(&pos_, NO_MOVE);
    EXPECT_EQ(output.text(), "e2e4 (none) ");

    // Opened while the first capture is still alive, so it collects the list by itself and the
    // earlier text stays out of the counts below.
    CapturedOutput list_output;
    move_t moves[MAX_MOVES];
    EXPECT_EQ(generate_legal_moves(&pos_, moves), 20);
    // No count is passed in: the printer stops at NO_MOVE, so the generator has to leave that end
    // mark after the last move. The return value is the number of moves printed.
    EXPECT_EQ(print_move_list(&pos_, moves), 20);
    const std::string text = list_output.text();
    EXPECT_EQ(std::count(text.begin(), text.end(), ' '), 20);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_NE(text.find("g1f3 "), std::string::npos);
    EXPECT_NE(text.find("e2e4 "), std::string::npos);
    // No move from the start is a promotion, so each takes four characters and a blank: 20 times 5
    // is 100.
    EXPECT_EQ(text.size(), 20u * 5u);

    const move_t none[] = {NO_MOVE};
    EXPECT_EQ(print_move_list(&pos_, none), 0);
    // The text is the same as before the empty list, so that call printed nothing, not even a line
    // end.
    EXPECT_EQ(list_output.text(), text);
}

TEST(Output, PrintOutFormatsToTheCurrentStream) {
    EXPECT_EQ(output_stream(), stdout);
    CapturedOutput output;
    EXPECT_NE(output_stream(), stdout);
    // The format %05.1f rounds 3.14159 to 3.1 and fills up with zeros to five characters, giving
    // 003.1.
    print_out("%s %d %05.1f|", "text", 42, 3.14159);
    print_out("%c", 'x');
    EXPECT_EQ(output.text(), "text 42 003.1|x");

    // Longer than any fixed buffer: still written whole.
    const std::string long_text(10000, 'a');
    print_out("<%s>", long_text.c_str());
    // The text read earlier is still there: reading the capture does not empty it, and later
    // output is added at the end.
    EXPECT_EQ(output.text(), "text 42 003.1|x<" + long_text + ">");
}

TEST(Output, NullStreamRestoresStandardOutput) {
    FILE* file = tmpfile();
    set_output_stream(file);
    EXPECT_EQ(output_stream(), file);
    // The stream must be switched back before the file is closed, or later output would go to a
    // closed FILE.
    set_output_stream(nullptr);
    EXPECT_EQ(output_stream(), stdout);
    fclose(file);
}
