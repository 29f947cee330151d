/*
 * Answers the race rules' questions about length, qualifying time, hot-lap validity and finishing
 * from the fields of gRaceState. One byte, raceLength, carries practice, laps or hours, and
 * several functions here decode it, so a change to its ranges must reach them all. Hot-lap
 * validity moves through two words, one for the current lap and one for the next.
 */
#include "race/racestate.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "base/texts.h"
#include "base/textsafe.h"
#include "services/session.h"
#include "vehicle/car.h"
#include "vehicle/stepoutputs.h"

RaceState gRaceState;

// Code 5 gives 5 laps, 101 gives 110 and 190 gives 1000. A timed race counts as 1 here, whereas
// SessionRaceLaps gives 0 for it.
int32_t RaceState::LapCount() const {
  const int32_t v = raceLength;
  if (v == 0) return 0;
  if (v <= 100) return v;
  if (v <= 190) return (v - 90) * 10;
  return 1;
}

bool IsRaceSession() { return gRaceState.created && gSessionPhase != SessionPhase::kQualifying && gRaceState.raceLength != 0; }

int32_t ComputerDriverStartMode() { return IsRaceSession() ? 0 : 1; }

int32_t SessionRaceLaps() {
  if (!gRaceState.created) return 0;
  const int32_t v = gRaceState.raceLength;
  if (v >= 1 && v <= 100) return v;
  if (v >= 101 && v <= 190) return (v - 90) * 10;
  return 0;
}

// Code 191 is 1 hour and 238 is 48.
int32_t SessionRaceHours() {
  if (!gRaceState.created) return 0;
  const int32_t v = gRaceState.raceLength;
  return v >= 191 && v <= 238 ? v - 190 : 0;
}

// Only a word that is 1 changes, so an unjudged lap stays unjudged and a repeated call prints no
// second message.
void RaceState::InvalidateHotLap(int32_t reason) {
  bool changed = false;
  if (lapValidity == 1) {
    lapValidity = 2;
    changed = true;
  }
  if (reason != 3 && nextLapValidity == 1) {
    nextLapValidity = 2;
    changed = true;
  }
  if (!changed) return;
  static constexpr TextId kReasons[4] = {TX_3a_hli_grnd, TX_3a_hli_wall, TX_3a_hli_obje, TX_3a_hli_wron};
  const char* why = reason >= 0 && reason < 4 ? Tx(kReasons[reason]) : "";
  char line[128];
  FormatTranslated(line, sizeof line, Tx(TX_3a_htlpinvl), {why});
  ReportMessageSystem(line);
}

void RaceState::ShiftLapValidity() {
  lapValidity = nextLapValidity;
  nextLapValidity = 0;
}

void RaceState::SetLapGround(uint32_t k) { nextLapValidity = 2 - (k ? 1u : 0u); }

// A minute is 6000 frames: 5 minutes with a 10 second delay run out after frame 31000. Signed
// 64-bit values let the elapsed time be negative during the countdown instead of wrapping.
bool RaceState::QualifyingTimeUp() const {
  const int64_t elapsed = static_cast<int64_t>(raceFrame) - static_cast<int64_t>(delaySeconds) * 100;
  return elapsed > static_cast<int64_t>(qualifyingMinutes) * 6000;
}

bool RaceState::CarHasFinished(int32_t laps, int32_t totalTime, const Car& car) const {
  if (!created) return false;
  // The match is exact, so a lap count already past the race's laps does not pass.
  if (raceLength < 191) return laps == SessionRaceLaps();
  const int32_t count = slotCount < 0 ? 0 : (slotCount > 32 ? 32 : slotCount);
  for (int32_t i = 0; i < count; ++i) {
    const Car* other = slots[i].car;
    if (!other || other == &car || other->race.resultRecorded) continue;
    if (other->race.lapsDone >= laps) return false;
  }
  // An hour is 360000 hundredths, so a 2 hour race needs 720000.
  return static_cast<int64_t>(totalTime) >= static_cast<int64_t>(SessionRaceHours()) * 360000;
}

// Code 120 reads "race 300 laps" and 192 "race 2 hours".
void RaceLengthText(int32_t code, char* out, int32_t size) {
  const size_t n = static_cast<size_t>(size);
  if (code <= 0) std::snprintf(out, n, "practice");
  else if (code == 1) std::snprintf(out, n, "race 1 lap");
  else if (code <= 100) std::snprintf(out, n, "race %d laps", code);
  else if (code <= 190) std::snprintf(out, n, "race %d laps", (code - 90) * 10);
  else if (code == 191) std::snprintf(out, n, "race 1 hour");
  else std::snprintf(out, n, "race %d hours", code - 190);
}

void QualifyingText(int32_t minutes, char* out, int32_t size) {
  const size_t n = static_cast<size_t>(size);
  if (minutes <= 0) std::snprintf(out, n, "no qualify");
  else if (minutes == 1) std::snprintf(out, n, "qual 1 min");
  else std::snprintf(out, n, "qual %d mins", minutes);
}
