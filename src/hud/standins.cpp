/*
 * Defines the message line's flag, which starts at zero.
 */
#include "hud/standins.h"

int32_t gHudActive = 0;
