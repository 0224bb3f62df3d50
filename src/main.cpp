// The program's entry point.
#include "engine.h"

int main(int argc, char** argv) { return engine_main(argc, argv); }
