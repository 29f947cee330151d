// The end of a car's timing and the ground check of its lap.
#include <cstdio>

#include "base/texts.h"
#include "vehicle/car.h"
#include "vehicle/pitstop.h"

void Car::MarkFinished() {
  race.finishedFlag = 1;
  if (statusText[0] == 0) std::snprintf(statusText, sizeof statusText, "%s", Tx(TX_3a_fnshload));
}

void Car::MarkQualifyingOver() {
  race.finishedFlag = 1;
  race.resultWord = 0;
  if (statusText[0] == 0) std::snprintf(statusText, sizeof statusText, "%s", Tx(TX_3a_endoqual));
}

// The start step is the origin of both the lap and the race, so the first lap is timed from the
// race start.
void Car::StartRaceTiming(int32_t startStep, int32_t raceFrame) {
  race.lapStartStep = race.raceStartStep = startStep;
  stepCounter = raceFrame;
  race.beforeFirstCrossing = 1;
  race.firstLapHalfPassed = 0;
  race.nextCheckpoint = 2;
}

// Other penalty values stay as they are, so a repeated call changes nothing.
void Car::MakePenaltyServable() {
  if (race.penalty == kPenaltyDriveThroughLater)
    race.penalty = kPenaltyDriveThrough;
  else if (race.penalty == kPenaltyStopGoLater)
    race.penalty = kPenaltyStopGo;
}

void Car::StartLapTimeHold() {
  constexpr int32_t kHoldMs = 6000, kHourSteps = 360000;
  // A last time of 0, or of an hour and more, starts no hold; 359999 still does.
  if (race.lastTime != 0 && race.lastTime < kHourSteps) race.lapTimeHold = kHoldMs;
}

// Looks at no more than four wheels: two on kind 3 or 4 still give 1, three give 0.
int32_t Car::WheelSurfaceCheck() const {
  int32_t off = 0;
  for (int32_t i = 0; i < wheelCount && i < 4; ++i) {
    if (wheels[i].surfaceKind == 3 || wheels[i].surfaceKind == 4) ++off;
  }
  return off < 3 ? 1 : 0;
}
