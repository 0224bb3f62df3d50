// End-to-end tests of endgame knowledge: the built program plays both sides
// of an ending at a fixed depth, and the side the evaluation says is winning
// must mate before the fifty-move rule or a repetition draws the game. (King,
// bishop and knight against king needs more than a fixed small depth on both
// sides: scripts/kbnk_match.sh plays it against another engine.)
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "e2e_helpers.h"
#include "eval.h"
#include "format.h"
#include "move_generation.h"
#include "position.h"

namespace {

constexpr int ANSWER_MS = 60000;
constexpr int PROMPT_MS = 10000;

struct played_game_t {
    bool mated;        // the side to move at the end is mated
    color_t winner;    // valid when mated
    int moves;         // full moves of the winner
    std::string line;  // the moves played, for the failure message
    std::string end;   // why the game stopped when it was not mated
};

class EvalEndToEnd : public EngineProcessTest {
protected:
    std::unique_ptr<engine_session_t> start() {
        auto session = std::make_unique<engine_session_t>(work, root / "stderr");
        EXPECT_TRUE(session->started());
        session->send("isready");
        EXPECT_TRUE(session->wait_for("^readyok$", PROMPT_MS));
        session->take_lines();
        return session;
    }

    // One process plays both sides from `fen`, `go depth` each move, with the
    // hash kept between moves as in a game. The board is kept here too, to
    // judge the game by the rules.
    played_game_t self_play(const std::string& fen, int depth, int max_plies) {
        played_game_t game{false, WHITE, 0, "", ""};
        std::unique_ptr<engine_session_t> session = start();
        static position_t pos;
        bool ok = false;
        set_position(&pos, fen.c_str(), &ok);
        EXPECT_TRUE(ok) << fen;
        if (!ok) return game;
        const color_t first = pos.side_to_move;
        std::string played;
        for (int ply = 0; ply < max_plies; ++ply) {
            move_t moves[MAX_MOVES];
            generate_legal_moves(&pos, moves);
            if (moves[0] == NO_MOVE) {
                game.mated = is_check(&pos);
                game.winner = pos.side_to_move ^ 1;
                game.moves = (ply + (game.winner == first ? 1 : 0)) / 2;
                if (!game.mated) game.end = "stalemate";
                return game;
            }
            if (is_draw(&pos)) {
                game.end = "drawn by rule";
                return game;
            }
            session->send("position fen " + fen + (played.empty() ? "" : " moves" + played));
            session->send("go depth " + std::to_string(depth));
            const std::string answer = session->wait_for("^bestmove", ANSWER_MS).value_or("");
            session->take_lines();
            const std::vector<std::string> words = split_words(answer);
            if (words.size() < 2) {
                game.end = "no answer";
                return game;
            }
            const move_t move = coord_str_to_move(&pos, words[1].c_str());
            if (move == NO_MOVE) {
                game.end = "illegal answer " + words[1];
                return game;
            }
            undo_info_t undo;
            do_move(&pos, move, &undo);
            played += " " + words[1];
            game.line = played;
        }
        game.end = "too long";
        return game;
    }
};

// Two knights and a pawn are no dead draw: the pawn promotes, or the knights
// mate in front of it.
TEST_F(EvalEndToEnd, TwoKnightsAndAPawnWin) {
    const played_game_t game = self_play("8/8/4k3/8/8/3P4/8/2NNK3 w - - 0 1", 8, 100);
    EXPECT_TRUE(game.mated) << game.end << ":" << game.line;
    EXPECT_EQ(game.winner, WHITE) << game.line;
}

}  // namespace
