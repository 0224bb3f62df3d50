// The tuner's files: the trace file (one position per line), the weight
// list (names, starting values, which are fixed), the data lines of the
// self-play generator and the C++ fragment of fitted weights.
//
// A trace file line, fields apart by spaces or tabs:
//     GAME RESULT SIDE PHASE SCALE0 SCALE1 FLAGS MG_OFFSET EG_OFFSET EVAL INDEX:MG:EG...
// GAME names the game (no spaces), RESULT is 1, 0.5 or 0 from White's view,
// SIDE is w or b (to move), PHASE 0..24, SCALE0 and SCALE1 the factors out of
// 1024 for a blend above 0 and for one at or below 0, FLAGS 1 when the side to
// move cannot win plus 2 when its opponent cannot, the offsets and EVAL
// (the engine's score) centipawns from the side to move's view, then one
// INDEX:MG:EG per weight that counts. Blank lines and lines from '#' are skipped.
//
// A weight list line: NAME [VALUE [fixed]], one weight per line in index order.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "tune_entries.h"

// One trace file line; "" or what is wrong with it.
std::string parse_trace_line(std::string_view line, std::string* game, tune_trace_t* trace,
                             bool* black_to_move, double* result);
// The trace file line of a position, without its line end.
std::string format_trace_line(const std::string& game, const tune_trace_t* trace,
                              bool black_to_move, double result);
// Reads a trace file, each game's positions into `held_out` when
// is_held_out_game(game, split_seed), else into `training`. False with
// "FILE:LINE: what" in `error` at the first bad line.
bool read_trace_file(const std::string& path, uint64_t split_seed, tune_entries_t* training,
                     tune_entries_t* held_out, std::string* error);

struct tune_weight_list_t {
    std::vector<std::string> names;
    std::vector<double> values;
    std::vector<uint8_t> fixed;  // 1 for a weight the tuner must not move
};

// Reads a weight list; false with "FILE:LINE: what" in `error`.
bool read_weight_list(const std::string& path, tune_weight_list_t* list, std::string* error);
// A stem and a number: "w" and 3 make w3.
std::string numbered_name(const char* stem, long number);
// Names w0..w(count-1), all 0 and free, for traces without a list.
tune_weight_list_t default_weight_list(int count);
// Fixes the weights called `pattern`, or starting with it when it ends in '*';
// false with a message when none is.
bool fix_weights_by_name(tune_weight_list_t* list, const std::string& pattern, std::string* error);

// Writes one line per weight: `line_format` with {name}, {value} (rounded to
// the nearest integer) and {index} put in.
void write_weights_fragment(std::ostream& out, const std::vector<std::string>& names,
                            const std::vector<double>& values, const std::string& line_format);
constexpr const char* TUNE_DEFAULT_LINE_FORMAT = "    .{name} = {value},";

// A line of the self-play data: FEN | RESULT | SCORE | GAME, the result and
// score (centipawns) from White's view.
struct tune_data_line_t {
    std::string fen;
    double result;
    int score;
    std::string game;
};
// "" or what is wrong with the line.
std::string parse_data_line(std::string_view line, tune_data_line_t* data);
