// Program entry: the start-up steps, the main loop and the shut-down steps
// live in the spine; main only hands over the command line.
#include "app/spine.h"

int main(int argc, char** argv) { return RunProgram(argc, argv); }
