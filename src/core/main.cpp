// Program entry: the start-up steps, the main loop and the shut-down steps
// live in core/spine; main only hands over the command line.
#include "core/spine.h"

int main(int argc, char** argv) { return RunProgram(argc, argv); }
