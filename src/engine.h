// Entry point and start-up sequence.
#pragma once

// Builds every table in the order the program needs and sets the start position.
void init_engine();
int engine_main(int argc, char** argv);
