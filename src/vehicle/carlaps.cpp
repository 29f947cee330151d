// The end of a car's timing and the ground check of its lap.
#include <cstdio>

#include "base/texts.h"
#include "vehicle/car.h"

void Car::MarkFinished() {
  race.finishedFlag = 1;
  if (statusText[0] == 0) std::snprintf(statusText, sizeof statusText, "%s", Tx(TX_3a_fnshload));
}

void Car::MarkQualifyingOver() {
  race.finishedFlag = 1;
  race.resultWord = 0;
  if (statusText[0] == 0) std::snprintf(statusText, sizeof statusText, "%s", Tx(TX_3a_endoqual));
}

int32_t Car::WheelSurfaceCheck() const {
  int32_t off = 0;
  for (int32_t i = 0; i < wheelCount && i < 4; ++i) {
    if (wheels[i].surfaceKind == 3 || wheels[i].surfaceKind == 4) ++off;
  }
  return off < 3 ? 1 : 0;
}
