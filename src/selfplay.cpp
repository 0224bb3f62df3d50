// The `selfplay` command: games of the engine against itself, written as
// positions labelled with the game's result and the search's score.
//
// A game. Game i takes from a generator seeded by (seed, i) alone an opening of
// the file and 2 to 4 random legal plies after it; a draw whose quiescence
// score is beyond +-BALANCE_LIMIT, or that leaves no legal move, is drawn again
// (at most BALANCE_TRIES times, the last draw is kept). Before the draw the
// transposition table, the PV cache and the score cache are cleared and the
// search record starts afresh, so that a game depends on nothing played
// before it. Then each side searches `nodes` nodes a move (as `go nodes`).
//
// The end of a game, tested before each move's search:
//   - checkmate (a win) or stalemate (a draw);
//   - the fifty-move rule, threefold repetition (the positions since the
//     opening's FEN), and material that cannot mate (no pawns, and no more
//     than one knight or bishop a side): draws;
//   - a game of MAX_GAME_PLIES plies after the random ones: a draw.
// And after each search, adjudication on the scores of the last plies, from
// White's point of view:
//   - WIN_PLIES plies in a row (both sides' searches) at WIN_SCORE or more, or
//     at -WIN_SCORE or less: a win for that side;
//   - from move DRAW_FROM_MOVE on, DRAW_PLIES plies in a row within
//     +-DRAW_SCORE: a draw.
//
// The positions written: each position a search was made from, except
//   - the first OPENING_ENGINE_PLIES engine plies (the opening's line and the
//     random plies are never written: their positions are not the engine's);
//   - a position in check;
//   - a position whose best move (the move played) is a capture or a
//     promotion;
//   - every position from the first whose score is a mate score on;
//   - a position that is not quiet: once the game is over, the game is played
//     again from a cleared table and each remaining position's quiescence
//     score, with a full window, is compared with its static evaluation.
#include "selfplay.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "eval.h"
#include "eval_cache.h"
#include "files.h"
#include "format.h"
#include "move.h"
#include "move_generation.h"
#include "output.h"
#include "position.h"
#include "score.h"
#include "search.h"
#include "search_report.h"
#include "search_threads.h"
#include "trans_table.h"

namespace {

constexpr int MIN_RANDOM_PLIES = 2;
constexpr int MAX_RANDOM_PLIES = 4;
constexpr int BALANCE_LIMIT = 200;  // centipawns of quiescence after the random plies
constexpr int BALANCE_TRIES = 8;
constexpr int OPENING_ENGINE_PLIES = 4;  // engine plies not written at a game's start
constexpr int WIN_SCORE = 1000;
constexpr int WIN_PLIES = 4;
constexpr int DRAW_SCORE = 10;
constexpr int DRAW_PLIES = 10;
constexpr int DRAW_FROM_MOVE = 40;
constexpr int MAX_GAME_PLIES = 400;

constexpr int OPENING_LINE_BYTES = 4096;

enum game_result_t { BLACK_WINS = 0, DRAWN = 1, WHITE_WINS = 2 };
const char* const RESULT_TEXT[] = {"0.0", "0.5", "1.0"};
const char* const RESULT_SCORE[] = {"0-1", "1/2-1/2", "1-0"};

struct ply_record_t {
    move_t move;      // the move played
    int white_score;  // the search's score from White's point of view
    bool candidate;   // written if the position is quiet
};

struct game_t {
    std::vector<ply_record_t> plies;
    std::vector<hashkey_t> keys;  // of every position since the opening's FEN
    game_result_t result;
    const char* end;
};

// The lines of the file that hold a playable position with a legal move;
// blank lines and lines starting with '#' are passed over.
bool read_openings(const char* filename, std::vector<std::string>* openings) {
    file_error_t error{};
    FILE* file = open_regular_file(filename, FILE_READ, &error);
    if (file == nullptr) {
        print_out("info string selfplay error: could not open openings file %s: %s\n", filename,
                  error.reason);
        return false;
    }
    static position_t scratch;
    static char line[OPENING_LINE_BYTES];
    int skipped = 0;
    while (std::fgets(line, sizeof line, file) != nullptr) {
        line[std::strcspn(line, "\r\n")] = '\0';
        const char* text = line + std::strspn(line, " \t");
        if (*text == '\0' || *text == '#') continue;
        bool ok = false;
        set_position(&scratch, line, &ok);
        move_t moves[MAX_MOVES];
        if (ok && is_position_playable(&scratch) && generate_legal_moves(&scratch, moves) > 0) {
            openings->emplace_back(line);
        } else {
            ++skipped;
        }
    }
    std::fclose(file);
    if (skipped > 0)
        print_out("info string selfplay: %d lines of %s hold no playable position\n", skipped,
                  filename);
    if (openings->empty()) {
        print_out("info string selfplay error: no playable position in openings file %s\n",
                  filename);
        return false;
    }
    return true;
}

// Everything a search learns, forgotten: the table, the PV cache, the score
// cache and the search record.
void forget_searches() {
    clear_transposition_table(&root_data.table_user);
    set_transposition_age(0, &root_data.table_user);
    clear_cache_table(&root_data.pv_cache);
    clear_cache_table(&root_data.eval_caches.scores);
    init_search_data(&root_data);
    start_new_game();
}

// The quiescence search's score of `pos` with a full window, on the main
// search record as the caller left it (started afresh, with no limit).
int quiescence_score(position_t* pos) {
    return quiesce(&root_data, pos, &root_data.search_stack[0], 0, -SCORE_INFINITY, SCORE_INFINITY,
                   0.0f);
}

// The opening of the game and its random plies, played on `pos`.
void draw_opening(const std::vector<std::string>& openings, selfplay_random_t* random,
                  position_t* pos) {
    const std::string& fen = openings[next_selfplay_random(random) % openings.size()];
    for (int tries = 1;; ++tries) {
        set_position(pos, fen.c_str());
        const int plies =
            MIN_RANDOM_PLIES + static_cast<int>(next_selfplay_random(random) %
                                                (MAX_RANDOM_PLIES - MIN_RANDOM_PLIES + 1));
        move_t moves[MAX_MOVES];
        int count = generate_legal_moves(pos, moves);
        for (int ply = 0; ply < plies && count > 0; ++ply) {
            undo_info_t undo;
            do_move(pos, moves[next_selfplay_random(random) % static_cast<uint64_t>(count)], &undo);
            count = generate_legal_moves(pos, moves);
        }
        if (tries == BALANCE_TRIES) return;
        if (count == 0) continue;
        init_search_data(&root_data);
        const int score = quiescence_score(pos);
        if (score >= -BALANCE_LIMIT && score <= BALANCE_LIMIT) return;
    }
}

bool cannot_mate(const position_t* pos) {
    if (pos->num_pawns[WHITE] != 0 || pos->num_pawns[BLACK] != 0) return false;
    for (piece_t heavy : {WR, WQ, BR, BQ})
        if (pos->piece_count[heavy] != 0) return false;
    return pos->piece_count[WN] + pos->piece_count[WB] <= 1 &&
           pos->piece_count[BN] + pos->piece_count[BB] <= 1;
}

bool threefold_repetition(const position_t* pos, const std::vector<hashkey_t>& keys) {
    const int last = static_cast<int>(keys.size()) - 1;
    int seen = 1;
    for (int back = 2; back <= pos->fifty_move_counter && back <= last; back += 2)
        if (keys[last - back] == pos->hash && ++seen == 3) return true;
    return false;
}

// The score of the move the search answers with: its line's.
int answer_score(const search_data_t* search_data) {
    for (const root_move_t* rm = search_data->root_moves; rm->move != NO_MOVE; ++rm)
        if (rm->move == search_data->pv[0] && rm->depth > 0 && rm->score > -SCORE_INFINITY)
            return rm->score;
    return search_data->best_score > -SCORE_INFINITY ? search_data->best_score : 0;
}

// Whether the last `plies` scores all lie within [low, high].
bool scores_within(const std::vector<ply_record_t>& plies, int count, int low, int high) {
    if (static_cast<int>(plies.size()) < count) return false;
    for (auto it = plies.end() - count; it != plies.end(); ++it)
        if (it->white_score < low || it->white_score > high) return false;
    return true;
}

// Plays the game on the root from its opening; the result and the plies.
void play_game(uint64_t nodes, game_t* game) {
    position_t* pos = &root_data.root_pos;
    game->plies.clear();
    game->keys.assign(1, pos->hash);
    bool mate_seen = false;
    for (;;) {
        move_t moves[MAX_MOVES];
        if (generate_legal_moves(pos, moves) == 0) {
            game->result = !is_check(pos)               ? DRAWN
                           : pos->side_to_move == WHITE ? BLACK_WINS
                                                        : WHITE_WINS;
            game->end = is_check(pos) ? "checkmate" : "stalemate";
            return;
        }
        game->result = DRAWN;
        if (pos->fifty_move_counter >= 100) {
            game->end = "fifty moves";
            return;
        }
        if (threefold_repetition(pos, game->keys)) {
            game->end = "repetition";
            return;
        }
        if (cannot_mate(pos)) {
            game->end = "material";
            return;
        }
        if (static_cast<int>(game->plies.size()) >= MAX_GAME_PLIES) {
            game->end = "length";
            return;
        }

        init_search_data(&root_data);
        root_data.node_limit = nodes;
        deepening_search(&root_data, false);
        ply_record_t ply;
        ply.move = root_data.pv[0];
        const int score = answer_score(&root_data);
        ply.white_score = pos->side_to_move == WHITE ? score : -score;
        mate_seen = mate_seen || is_mate_score(score);
        ply.candidate = static_cast<int>(game->plies.size()) >= OPENING_ENGINE_PLIES &&
                        !is_check(pos) && !mate_seen && !is_move_capture(ply.move) &&
                        !is_move_promote(ply.move);
        game->plies.push_back(ply);

        if (scores_within(game->plies, WIN_PLIES, WIN_SCORE, SCORE_INFINITY) ||
            scores_within(game->plies, WIN_PLIES, -SCORE_INFINITY, -WIN_SCORE)) {
            game->result = ply.white_score > 0 ? WHITE_WINS : BLACK_WINS;
            game->end = "adjudicated win";
            return;
        }
        if (game_move_number(pos) >= DRAW_FROM_MOVE &&
            scores_within(game->plies, DRAW_PLIES, -DRAW_SCORE, DRAW_SCORE)) {
            game->end = "adjudicated draw";
            return;
        }
        undo_info_t undo;
        do_move(pos, ply.move, &undo);
        game->keys.push_back(pos->hash);
    }
}

// Plays the game again from `start` and writes its quiet candidates; returns
// how many it wrote.
int write_positions(const position_t* start, const game_t& game, int64_t number) {
    static position_t pos;
    copy_position(&pos, start);
    clear_transposition_table(&root_data.table_user);
    set_transposition_age(0, &root_data.table_user);
    init_search_data(&root_data);
    int written = 0;
    for (const ply_record_t& ply : game.plies) {
        if (ply.candidate) {
            eval_data_t ed;
            const int static_eval = full_eval(&root_data.eval_caches, &pos, &ed);
            if (quiescence_score(&pos) == static_eval) {
                char fen[128];
                position_to_fen_str(&pos, fen);
                print_out("%s | %s | %d | %" PRId64 "\n", fen, RESULT_TEXT[game.result],
                          ply.white_score, number);
                ++written;
            }
        }
        undo_info_t undo;
        do_move(&pos, ply.move, &undo);
    }
    return written;
}

}  // namespace

selfplay_random_t selfplay_random(uint64_t seed, int64_t game) {
    selfplay_random_t random{seed};
    random.state = next_selfplay_random(&random) ^ static_cast<uint64_t>(game);
    next_selfplay_random(&random);
    return random;
}

// SplitMix64: every state gives a well-mixed output, so nearby seeds and
// game numbers give unrelated games.
uint64_t next_selfplay_random(selfplay_random_t* random) {
    uint64_t z = (random->state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

void play_selfplay_games(const selfplay_request_t& request) {
    if (search_thread_count() != 1) {
        print_out(
            "info string selfplay error: set Threads to 1 first; games of several threads "
            "cannot be played again alike\n");
        return;
    }
    std::vector<std::string> openings;
    if (!read_openings(request.openings_file, &openings)) return;

    // The games' searches print nothing: the output is the positions.
    const search_reporter_t* reporter = &search_reporter();
    set_search_reporter(nullptr);
    static position_t users_position;
    static position_t start;
    copy_position(&users_position, &root_data.root_pos);
    game_t game;
    int64_t total = 0;
    for (int i = 0; i < request.games; ++i) {
        const int64_t number = request.first + i;
        selfplay_random_t random = selfplay_random(request.seed, number);
        forget_searches();
        draw_opening(openings, &random, &start);
        copy_position(&root_data.root_pos, &start);
        play_game(request.nodes, &game);
        const int written = write_positions(&start, game, number);
        total += written;
        print_out("info string selfplay game %" PRId64 " result %s plies %d positions %d end %s\n",
                  number, RESULT_SCORE[game.result], static_cast<int>(game.plies.size()), written,
                  game.end);
    }
    copy_position(&root_data.root_pos, &users_position);
    init_search_data(&root_data);
    set_search_reporter(reporter);
    print_out("info string selfplay done games %d positions %" PRId64 "\n", request.games, total);
}
