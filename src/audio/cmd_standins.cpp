#include "audio/cmd_standins.h"

void PlayUiSound(int) {}
