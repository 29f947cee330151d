#include "base/runstate.h"

int32_t gRunMode = RUN_NO;
int32_t gExitState = 0;
int32_t gExitTarget = 0;
int32_t gDesktopWidth = 0;
int32_t gDesktopHeight = 0;
