// What the objects that move only while they are drawn share: the race frame
// counter's low byte, which they keep as their stamp, and the 10 ms steps
// they catch up from it when they are seen again.
#pragma once

#include <cstdint>

// The low byte of the race state's frame counter; 0 without a race state.
uint8_t RaceFrameByte();

// (frame byte - stamp) mod 256, at most 4: an object unseen for longer
// catches up four steps only.
int32_t CatchUpSteps(uint8_t frameByte, uint8_t stamp);
