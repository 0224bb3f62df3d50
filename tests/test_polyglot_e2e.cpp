// The engine behind a real interface: the polyglot adapter starts the built
// program as its UCI engine and is spoken to in the xboard protocol, which it
// translates into position, go and the clock fields.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "e2e_helpers.h"
#include "format.h"
#include "move.h"
#include "move_generation.h"
#include "position.h"

namespace {

constexpr const char* POLYGLOT = "/usr/games/polyglot";
constexpr int REPLY_MS = 60000;  // liveness bound only

class PolyglotEndToEnd : public EngineProcessTest {};

TEST_F(PolyglotEndToEnd, PlaysLegalMovesThroughTheAdapter) {
    if (access(POLYGLOT, X_OK) != 0) GTEST_SKIP() << POLYGLOT << " is not installed";
    // The engine runs in the test's directory, where polyglot writes its log too.
    write_file(work / "skelvorine.ini",
               "[PolyGlot]\n"
               "EngineDir = " +
                   work.string() +
                   "\n"
                   "EngineCommand = '" +
                   std::string(SKELVORINE_BINARY) +
                   "'\n"
                   "Log = true\n"
                   "LogFile = polyglot.log\n"
                   "Book = false\n"
                   "[Engine]\n"
                   "Hash = 16\n");
    engine_session_t adapter(work, root / "stderr", {"skelvorine.ini"}, POLYGLOT);
    ASSERT_TRUE(adapter.started());
    adapter.send("xboard");
    adapter.send("protover 2");
    ASSERT_TRUE(adapter.wait_for("^feature done=1", REPLY_MS)) << adapter.all_output();
    const std::string features = adapter.all_output();
    EXPECT_NE(features.find("feature myname=\"Skelvorine QX 1.7\""), std::string::npos) << features;

    // A ten-second game: the engine, playing Black, answers each of our moves.
    adapter.send("new");
    adapter.send("level 0 0:10 0");
    position_t game;
    set_position(&game, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    for (int turn = 0; turn < 4; ++turn) {
        SCOPED_TRACE("turn " + std::to_string(turn));
        // Our move: the first legal one, so that the game stays legal whatever
        // the engine plays.
        move_t moves[MAX_MOVES];
        ASSERT_GT(generate_legal_moves(&game, moves), 0);
        char ours[8];
        move_to_coord_str(&game, moves[0], ours);
        undo_info_t undo;
        do_move(&game, moves[0], &undo);
        adapter.send("time 1000");
        adapter.send("otim 1000");
        adapter.send(std::string("usermove ") + ours);

        std::optional<std::string> reply = adapter.wait_for("^move ", REPLY_MS);
        ASSERT_TRUE(reply) << adapter.all_output();
        const std::string theirs = reply->substr(5);
        const move_t move = coord_str_to_move(&game, theirs.c_str());
        ASSERT_NE(move, NO_MOVE) << "illegal reply " << theirs << "\n" << adapter.all_output();
        char back[8];
        move_to_coord_str(&game, move, back);
        EXPECT_EQ(theirs, back);
        do_move(&game, move, &undo);
    }

    adapter.send("quit");
    engine_run_t result;
    ASSERT_TRUE(adapter.wait_exit(&result, REPLY_MS));
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0);
    // The engine answered go with the clock polyglot sent it.
    const std::string log = read_file(work / "polyglot.log");
    EXPECT_NE(log.find("go wtime"), std::string::npos) << log;
}

}  // namespace
