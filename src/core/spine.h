#pragma once

// Runs the whole program: start-up steps, main loop, shut-down steps.
// Returns the process exit code.
int RunProgram(int argc, char** argv);
