// The command loop: reading lines, the UCI commands and the console commands.
#pragma once

#include <cstdio>

#include "common.h"
#include "uci_input.h"

constexpr const char* ENGINE_NAME = "Skelvorine QX";
constexpr const char* ENGINE_VERSION = "1.7 ";
constexpr const char* ENGINE_AUTHOR = "the Skelvorine developers";

void uci_loop(FILE* stream);
void handle_uci_input(char* line);
void handle_console_input(char* line);
void uci_go(char* command);
// The commands of the loop, as read_command sorts a line.
enum uci_command_t : int {
    COMMAND_UCINEWGAME,
    COMMAND_UCI,
    COMMAND_ISREADY,
    COMMAND_QUIT,
    COMMAND_POSITION,
    COMMAND_GO,
    COMMAND_SETOPTION,
    COMMAND_STOP,
    COMMAND_PONDERHIT,
    COMMAND_DEBUG,
    COMMAND_OTHER,  // a console command or a move
};

// The command a line gives, with where its arguments start (for
// COMMAND_OTHER, the line without its leading white space). The command loop
// and the poll during a search both sort lines with it.
uci_command_t read_command(const char* line, const char** arguments);

// The parameters of a `go` command, keywords in any case.
struct go_parameters_t {
    int64_t wtime, btime, winc, binc, movestogo, depth, nodes, mate, movetime;
    bool has_wtime, has_btime, has_depth, has_nodes, has_mate, has_movetime;
    bool ponder, infinite;
    const char* searchmoves;  // the text after "searchmoves", or nullptr
};
void read_go_parameters(const char* text, go_parameters_t* go);

// Reads standard input while a search (a `go`, or the console's `bench` or
// `epd`) runs on its own thread, until it has answered: `quit`, `isready`,
// `stop` and `ponderhit` are obeyed at once; every other line is held and
// run by the command loop, in order, after the search answers. Lines behind
// a `stop` are left for the command loop to read. Returns at once when no
// search runs.
void serve_search();
void print_banner();
void print_help();
