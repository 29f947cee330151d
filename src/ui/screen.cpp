#include "ui/screen.h"

ScreenBase* gFocusScreen = nullptr;
int32_t gModalBoxOpen = 0;
