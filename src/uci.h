// The command loop: reading lines, the UCI commands and the console commands.
#pragma once

#include <cstdio>

#include "common.h"

constexpr const char* ENGINE_NAME = "Skelvorine QX";
constexpr const char* ENGINE_VERSION = "1.7 ";
constexpr const char* ENGINE_AUTHOR = "the Skelvorine developers";

// The longest line kept whole; the rest of a longer line is dropped with a warning.
constexpr size_t MAX_LINE_BYTES = 1 << 20;

void uci_loop(FILE* stream);
void handle_uci_input(char* line);
void handle_console_input(char* line);
void uci_go(char* command);
// Reads one line during a search without blocking, obeying only `stop`,
// `ponderhit`, `isready` and `quit`; anything else is dropped.
void poll_input();
void wait_for_ponderhit();
void print_banner();
void print_help();
