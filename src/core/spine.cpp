#include "core/spine.h"

int RunProgram(int, char**) { return 0; }
