/*
 * Turns the race frame counter into a wrapping byte stamp and a capped number of steps to catch
 * up.
 */
#include "world/drawsteps.h"

#include <algorithm>

#include "services/session.h"

uint8_t RaceFrameByte() {
  int32_t frame = 0;
  if (!Session().FrameCounter(&frame)) return 0;
  return static_cast<uint8_t>(static_cast<uint32_t>(frame) & 0xFFu);
}

int32_t CatchUpSteps(uint8_t frameByte, uint8_t stamp) {
  // The cast wraps the difference: frame byte 2 less stamp 254 is -252, which becomes 4.
  return std::min<int32_t>(static_cast<uint8_t>(frameByte - stamp), 4);
}
