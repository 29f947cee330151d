// The end of a car's timing.
#include <cstdio>

#include "base/texts.h"
#include "vehicle/car.h"

// The flag is set even when a status text is already showing; that text is then kept.
void Car::MarkFinished() {
  race.finishedFlag = 1;
  if (statusText[0] == 0) std::snprintf(statusText, sizeof statusText, "%s", Tx(TX_3a_fnshload));
}

// Unlike MarkFinished, this also clears the result word.
void Car::MarkQualifyingOver() {
  race.finishedFlag = 1;
  race.resultWord = 0;
  if (statusText[0] == 0) std::snprintf(statusText, sizeof statusText, "%s", Tx(TX_3a_endoqual));
}
