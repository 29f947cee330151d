// In-race display values the main loop resets every frame before the
// displays exist.
#pragma once

#include <cstdint>

extern int32_t gHudActive;  // the in-race message line takes messages
