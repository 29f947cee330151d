/*
 * Counts a shared notice down by one each call and shows the lap message on the call that takes it
 * from 1 to 0.
 */
#include "race/fastestlap.h"

#include <cstring>

#include "base/report.h"
#include "base/texts.h"
#include "base/textsafe.h"
#include "base/textutil.h"
#include "race/racestart.h"
#include "race/racestate.h"
#include "vehicle/car.h"

void CountDownFastestLapNotice() {
  if (gFastestLapNotice <= 0) return;
  if (--gFastestLapNotice != 0) return;
  // Looked up only when the count ends: a participant without a car or a best lap by then drops
  // the notice for good.
  const RaceSlot* slot = gRaceState.created ? gRaceState.FindSlotById(gFastestLapPlayer) : nullptr;
  if (!slot || !slot->car || slot->car->race.bestLap < 0) return;
  char time[32], name[25], code[5] = {};
  FormatRaceTime(time, "", 0, slot->car->race.bestLap, 0);
  std::memcpy(name, slot->info.name, 24);
  name[24] = 0;
  std::memcpy(code, slot->carCode, 4);
  char line[128];
  FormatTranslated(line, sizeof line, Tx(TX_3g_fastlxxx), {time, name, code});
  Reports().ShowMessage(line, 0xFFFFFFFFu);
}
