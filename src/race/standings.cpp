// The standings of the race: the running order, the finishers and timed
// results with their penalties, their announcements and the checks made
// before a start.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/config.h"
#include "net/packettype.h"
#include "base/report.h"
#include "base/texts.h"
#include "base/textsafe.h"
#include "gfx/colour.h"
#include "race/racerules.h"
#include "race/racestate.h"
#include "net/transport.h"
#include "services/session.h"
#include "services/sound.h"
#include "vehicle/car.h"
#include "vehicle/catalogue.h"
#include "vehicle/pitstop.h"
#include "world/layoutdata.h"
#include "world/trackworld.h"

namespace {

// Shown and Announced record how far the message of a result has got; the other bits hold the
// penalty. Shown marks a finish told while its place was still open, and Announced replaces it
// once the place is settled.
constexpr uint8_t kResultShown = 1, kResultAnnounced = 2, kResultDriveThrough = 4, kResultStopGo = 8,
                  kResultAdd30 = 16, kResultAdd45 = 32, kResultCourse = 64;
// The two time penalties stay out of this mask, so a result with added seconds is still placed by
// laps and time.
constexpr uint8_t kResultDisqualified = kResultDriveThrough | kResultStopGo | kResultCourse;  // 76
constexpr uint32_t kWhite = 0xFFFFFFFFu;
const uint32_t kHighlight = MakeColourWord(255, 255, 120);

// Keeps loops over the slots inside their array, even for a count below 0 or above kMaxRaceSlots.
int32_t Slots(int32_t count) { return std::clamp(count, 0, kMaxRaceSlots); }
int32_t ResultLimit() { return std::clamp(gMaxRaceCars, 0, kMaxRaceSlots); }

// The text as a status field of the car (cut to its size).
void SetStatus(Car* car, const char* text) {
  if (car) std::snprintf(car->statusText, sizeof car->statusText, "%s", text);
}

void ShowNamed(TextId format, const char* name, const char* extra = nullptr, uint32_t colour = kWhite) {
  char line[128];
  if (extra)
    FormatTranslated(line, sizeof line, Tx(format), {name, extra});
  else
    FormatTranslated(line, sizeof line, Tx(format), {name});
  Reports().ShowMessage(line, colour);
}

// A result's driver name (its field need not be terminated).
void ResultName(const ResultRecord& r, char out[33]) {
  std::memcpy(out, r.name, 32);
  out[32] = 0;
}

// The number of route checkers a layout has (the highest route index + 1);
// 0 when the course need not be driven in full.
int32_t RouteCheckerCount() {
  int32_t count = 0;
  const int32_t n = std::clamp(gLayoutCircleCount, 0, kLayoutCirclesMax);
  for (int32_t i = 0; i < n; ++i) {
    const LayoutCircle& c = gLayoutCircles[i];
    // The highest index counts, not the number of circles: unrestricted circles with route indexes
    // 0 and 4 alone give 5.
    if (!c.Restricted()) count = std::max(count, c.RouteIndex() + 1);
  }
  return count;
}

// A race time of 0 means there is no total, and the best lap stands in for it.
uint32_t ComparedTime(const ResultRecord& r) { return r.raceTime != 0 ? r.raceTime : r.bestLap; }

// Fills a result from the slot's record and car (no penalty flags).
void FillResult(ResultRecord& r, const RaceSlot& slot, int32_t laps) {
  // The reset comes first, so a slot without a car keeps the record's defaults for handicaps and
  // best lap. Callers must set their own fields after this call.
  r = ResultRecord{};
  std::memcpy(r.name, slot.info.name, sizeof slot.info.name);
  r.name[sizeof slot.info.name - 1] = 0;
  std::memcpy(r.carCode, slot.carCode, sizeof r.carCode);
  if (slot.car) {
    r.handicapMass = slot.car->Setup().addedMass;
    r.handicapRestriction = slot.car->Setup().intakeRestriction;
    r.bestLap = static_cast<uint32_t>(slot.car->race.bestLap);
  }
  r.laps = static_cast<uint16_t>(std::clamp(laps, 0, 65535));
  r.driverFlags = slot.info.flags;
  r.playerId = slot.info.playerId;
  // 0 stands for no grid place, so start position 0 is stored as 1.
  r.gridPlace = slot.info.noStartPosition ? 0 : static_cast<uint8_t>(slot.info.startPosition + 1);
  // The master id and user name of a human's connection stay 0 and empty.
}

// Writes results[count], so the array needs room for one entry more than count. The shift runs
// from the end so that each entry is copied before it is overwritten. The caller raises the count.
void InsertAt(ResultRecord* results, int32_t count, int32_t at, const ResultRecord& r) {
  for (int32_t k = count; k > at; --k) results[k] = results[k - 1];
  results[at] = r;
}

// Needs a count of at least 1. The shift leaves the last entry doubled, so that one is cleared.
void RemoveAt(ResultRecord* results, int32_t count, int32_t at) {
  for (int32_t k = at; k + 1 < count; ++k) results[k] = results[k + 1];
  results[count - 1] = ResultRecord{};
}

}  // namespace

// ---------------------------------------------------------------------------
// Helpers of the start check and the car information

void OrdinalText(char* buffer, size_t size, int32_t place) {
  static constexpr TextId kOrdinals[32] = {
      TX_3a_fnsh_1st, TX_3a_fnsh_2nd, TX_3a_fnsh_3rd, TX_3a_fnsh_4th, TX_3a_fnsh_5th, TX_3a_fnsh_6th,
      TX_3a_fnsh_7th, TX_3a_fnsh_8th, TX_3a_fnsh_9th, TX_3a_fnsh10th, TX_3a_fnsh11th, TX_3a_fnsh12th,
      TX_3a_fnsh13th, TX_3a_fnsh14th, TX_3a_fnsh15th, TX_3a_fnsh16th, TX_3g_fnsh17th, TX_3g_fnsh18th,
      TX_3g_fnsh19th, TX_3g_fnsh20th, TX_3g_fnsh21st, TX_3g_fnsh22nd, TX_3g_fnsh23rd, TX_3g_fnsh24th,
      TX_3g_fnsh25th, TX_3g_fnsh26th, TX_3g_fnsh27th, TX_3g_fnsh28th, TX_3g_fnsh29th, TX_3g_fnsh30th,
      TX_3g_fnsh31st, TX_3g_fnsh32nd};
  if (size == 0) return;
  // Places start at 1; one outside the result limit gets the fallback text instead of indexing the
  // table.
  const bool known = place >= 1 && place <= ResultLimit();
  std::snprintf(buffer, size, "%s", Tx(known ? kOrdinals[place - 1] : TX_3a_fnshuncl));
}

bool OnRallycrossTrack() { return gTrackWorld && gTrackWorld->IsRallycross(); }

void ShowTyreWarning(const CarSetup& setup) {
  if (!gTrackWorld) return;
  // Only a full set or none is judged: with one axle of type 6 or 7 the count is 1 and neither
  // message appears.
  int32_t rallycross = 0;
  for (const AxleSetup& axle : setup.axles)
    if (axle.tyreType == 6 || axle.tyreType == 7) ++rallycross;
  const bool onRallycross = OnRallycrossTrack();
  if (rallycross == 2 && !onRallycross) Reports().ShowMessageSystem(Tx(TX_3a_w_rly_rd));
  if (rallycross == 0 && onRallycross) Reports().ShowMessageSystem(Tx(TX_3a_w_rd_rly));
}

// ---------------------------------------------------------------------------
// The race order

void RaceState::ComputeOrder() {
  // Cleared before the checks, so an early return leaves an empty order. Otherwise announced
  // results come first in result order, then the remaining cars are sorted in by laps and, within
  // a lap, by progress along the path.
  orderCount = 0;
  if (!gTrackWorld || !IsRaceSession()) return;
  const TrackPath* path = gTrackWorld->racePath;
  if (!path) return;
  int32_t origin = 0, half = 0;
  if (!LapProgress(*path, path->checkpointNodes[0], &origin, &half)) return;

  const int32_t count = Slots(slotCount);
  // Empty slots count as placed, which keeps them out of the order and lets the second loop use
  // the car pointer unchecked.
  for (int32_t i = 0; i < count; ++i) slots[i].placed = slots[i].car ? 0 : 1;
  for (int32_t k = 0; k < resultCount && k < kMaxRaceSlots; ++k) {
    // A finisher whose result is not yet announced is ordered with the running cars below.
    if (!(results[k].resultFlags & kResultAnnounced)) continue;
    const int32_t i = IndexOfPlayerId(results[k].playerId);
    if (i < 0 || i >= count || slots[i].placed) continue;
    order[orderCount++] = static_cast<uint8_t>(i);
    slots[i].placed = 1;
  }
  // Running cars are inserted from here on, so none can move ahead of an announced finisher. The
  // laps and progress entries below this index stay unused.
  const int32_t finishers = orderCount;
  int32_t laps[kMaxRaceSlots] = {}, progress[kMaxRaceSlots] = {};
  for (int32_t i = 0; i < count; ++i) {
    if (slots[i].placed) continue;
    const Car& car = *slots[i].car;
    int32_t p = 0;
    if (!LapProgress(*path, car.pathNode, &p, &half)) p = 0;
    // A car still behind the line it starts from (on its grid place, or
    // backed over the line) has its whole first lap ahead of it; one out on
    // its first lap has not, though it has not crossed the line either.
    const bool nearLine = car.race.beforeFirstCrossing && !car.race.firstLapHalfPassed;
    int32_t l = car.race.lapsDone;
    // Such a car with 0 laps counts as -1, so it ranks behind a car that has crossed the line and
    // has 0 laps with little progress.
    if (nearLine && p > half) --l;
    // On equal laps and progress the car of the lower slot stays ahead, as the new one goes behind
    // its equals.
    int32_t at = finishers;
    while (at < orderCount && (laps[at] > l || (laps[at] == l && progress[at] >= p))) ++at;
    for (int32_t k = orderCount; k > at; --k) {
      order[k] = order[k - 1];
      laps[k] = laps[k - 1];
      progress[k] = progress[k - 1];
    }
    order[at] = static_cast<uint8_t>(i);
    laps[at] = l;
    progress[at] = p;
    ++orderCount;
    slots[i].placed = 1;
  }
}

// ---------------------------------------------------------------------------
// Results

void RaceState::AddResult(int32_t slotIndex, int32_t raceTime, int32_t laps) {
  // Only while there is room for a result, for a slot with a car.
  if (resultCount >= ResultLimit()) return;
  if (slotIndex < 0 || slotIndex >= Slots(slotCount)) return;
  RaceSlot& slot = slots[slotIndex];
  Car* car = slot.car;
  if (!car) return;
  // The penalty: a drive-through or stop-go disqualifies, a time penalty
  // adds its seconds; the time the race rules added counts on top.
  uint8_t flags = 0;
  int32_t seconds = 0;
  switch (car->race.penalty) {
    case kPenaltyDriveThroughLater:
    case kPenaltyDriveThrough:
      flags = kResultDriveThrough;
      break;
    case kPenaltyStopGoLater:
    case kPenaltyStopGo:
      flags = kResultStopGo;
      break;
    case kPenaltyAdd30:
      flags = kResultAdd30;
      seconds = 30;
      break;
    case kPenaltyAdd45:
      flags = kResultAdd45;
      seconds = 45;
      break;
    default:
      break;
  }
  if (flags & (kResultDriveThrough | kResultStopGo)) SetStatus(car, Tx(TX_3a_dsqulcap));
  const int32_t added = std::max(car->race.addedTime, 0);
  // Times are in hundredths of a second: 60000 with a 30 second penalty and 250 added by the rules
  // becomes 63250. A negative added time counts as 0.
  const uint32_t time = static_cast<uint32_t>(raceTime) + static_cast<uint32_t>(seconds * 100 + added);
  // A course not driven in full disqualifies.
  const int32_t checkers = RouteCheckerCount();
  const bool routeDone = car->race.routeChecker >= checkers;
  // A result already disqualified keeps its first reason. On a time penalty the course flag
  // replaces the penalty flag, while the seconds stay in the time.
  if (checkers > 0 && !(flags & kResultDisqualified) && !routeDone) {
    flags = kResultCourse;
    SetStatus(car, Tx(TX_3a_dsqulcap));
  }
  // The place: before the first disqualified result, the first of fewer
  // laps or the first slower one of as many laps; a disqualified result goes
  // last.
  const int32_t count = resultCount;
  int32_t at = count;
  if (!(flags & kResultDisqualified)) {
    // With results of 10 laps at 60000, 10 laps at 61000 and 9 laps, a new one of 10 laps at 60500
    // goes to index 1. An equal time goes behind the earlier result.
    for (at = 0; at < count; ++at) {
      const ResultRecord& r = results[at];
      if ((r.resultFlags & kResultDisqualified) || r.laps < laps || (r.laps == laps && r.raceTime > time)) break;
    }
  }
  // The record inserted there, the car's result marked recorded and the
  // results' resend frame 100 frames on.
  ResultRecord r;
  FillResult(r, slot, laps);
  r.resultFlags = flags;
  r.routeFlag = routeDone ? 1 : 0;
  // Whole seconds only: 30 seconds plus 250 hundredths gives 32 here, while the race time holds
  // the full 3250.
  r.penaltySeconds = static_cast<uint16_t>(std::min(seconds + added / 100, 65535));
  r.raceTime = time;
  InsertAt(results, count, at, r);
  car->race.resultRecorded = 1;
  // The time without penalties, unlike the one in the result.
  car->race.recordedRaceTime = raceTime;
  resultsResendFrame = gFramesDone + 100;
  // With the first result, every other car whose last crossing came after
  // the winner's time is finished and gets its result.
  ++resultCount;
  // The count is already raised, so the calls made by the loop below return here and the recursion
  // goes one level deep.
  if (count != 0) return;
  for (int32_t i = 0; i < Slots(slotCount); ++i) {
    Car* other = slots[i].car;
    if (i == slotIndex || !other || other->race.resultRecorded) continue;
    // Compared with the winner's time before penalties. For a winner at 60000, a car that last
    // crossed at 60010 is finished with that time, and one that last crossed at 59900 drives on.
    if (other->race.raceTimeAtCrossing <= raceTime) continue;
    other->MarkFinished();
    AddResult(i, other->race.raceTimeAtCrossing, other->race.lapsDone);
  }
}

// Keeps one result for each driver name, sorted by compared time. A driver's new time must beat
// the old one, and a new driver needs a free place or a better time than the last result;
// otherwise the table stays as it was.
void RaceState::AddTimedResult(int32_t slotIndex, int32_t bestLap, int32_t totalTime, int32_t penaltySeconds) {
  if (slotIndex < 0 || slotIndex >= Slots(slotCount)) return;
  const RaceSlot& slot = slots[slotIndex];
  ResultRecord fresh;
  FillResult(fresh, slot, slot.car ? slot.car->race.lapsDone : 0);
  fresh.bestLap = static_cast<uint32_t>(bestLap);
  fresh.raceTime = static_cast<uint32_t>(totalTime);
  fresh.penaltySeconds = static_cast<uint16_t>(std::clamp(penaltySeconds, 0, 65535));
  const uint32_t compared = ComparedTime(fresh);

  int32_t count = std::min<int32_t>(resultCount, kMaxRaceSlots);
  int32_t existing = -1;
  for (int32_t k = 0; k < count; ++k)
    if (std::strncmp(results[k].name, fresh.name, sizeof fresh.name) == 0) existing = k;
  if (existing >= 0) {
    if (compared >= ComparedTime(results[existing])) return;
    RemoveAt(results, count, existing);
    --count;
  } else if (count >= ResultLimit()) {
    // The last result gives way by lowering the count alone, as the insertion overwrites its
    // entry. The test for 0 covers a result limit of 0, where there is no last entry to read.
    if (count == 0 || compared >= ComparedTime(results[count - 1])) return;
    --count;
  }
  int32_t at = 0;
  while (at < count && ComparedTime(results[at]) <= compared) ++at;
  InsertAt(results, count, at, fresh);
  ++count;
  resultCount = static_cast<uint8_t>(count);
  // The count is at least 1 here, so the subtraction cannot go below 0.
  if (resultsFirstRow >= resultCount) resultsFirstRow = static_cast<uint8_t>(resultCount - 1);
  if (totalTime != 0) {
    // The count includes the new result, so a lone one is not a win but falls to the last-place
    // sound.
    if (at == 0 && count >= 2)
      Sound().QueueSoftwareUiSound(UiSound::kWinRace);
    else if (at == count - 1)
      Sound().PlayUiSound(UiSound::kSystemMessage);
    else
      Sound().QueueSoftwareUiSound(UiSound::kFinishRace);
  }
}

// One unannounced result is enough to set the resend frame; without one, a frame already set
// stays.
void RaceState::ResultsChanged() {
  for (int32_t k = 0; k < resultCount && k < kMaxRaceSlots; ++k) {
    if (!(results[k].resultFlags & kResultAnnounced)) {
      resultsResendFrame = gFramesDone + 100;
      return;
    }
  }
}

// ---------------------------------------------------------------------------
// Announcements

void RaceState::AnnounceResults() {
  // Clearing the frame stops SettleRaceResults from calling again until a new result or
  // ResultsChanged sets it. The waiting flag is set again below if a place is still open.
  resultsResendFrame = 0;
  waitingForFinishers = 0;
  const bool atOnce = gSessionPhase == SessionPhase::kQualifying || gLayoutStart.defined;
  const int32_t count = Slots(slotCount);
  bool announced = false;
  for (int32_t k = 0; k < resultCount && k < kMaxRaceSlots; ++k) {
    ResultRecord& r = results[k];
    if (r.resultFlags & kResultAnnounced) continue;
    const bool disqualified = (r.resultFlags & kResultDisqualified) != 0;
    const int32_t slotIndex = IndexOfPlayerId(r.playerId);
    const bool local = slotIndex >= 0 && slots[slotIndex].info.kind == 0;
    char name[33];
    ResultName(r, name);
    if (!atOnce && !disqualified) {
      const bool penalised = (r.resultFlags & (kResultAdd30 | kResultAdd45)) != 0;
      bool wait = false;
      for (int32_t i = 0; i < count && !wait; ++i) {
        const Car* car = slots[i].car;
        if (!car || car->race.resultRecorded) continue;
        // A car still racing on as many laps could yet change this place. With a time penalty, so
        // could a car one lap down: for a result of 10 laps, a car on 9 holds it back only if 30
        // or 45 seconds were added, and a car on 8 never does.
        const int32_t behind = static_cast<int32_t>(r.laps) - car->race.lapsDone;
        if (behind <= 0 || (penalised && behind == 1)) wait = true;
      }
      if (wait) {
        waitingForFinishers = 1;
        if (!(r.resultFlags & kResultShown)) {
          r.resultFlags |= kResultShown;
          const int32_t lapsBehind = static_cast<int32_t>(results[0].laps) - r.laps;
          if (lapsBehind <= 0) {
            ShowNamed(TX_3a_x_finish, name);
          } else if (lapsBehind == 1) {
            ShowNamed(TX_3g_x_fin1be, name);
          } else {
            char number[16];
            std::snprintf(number, sizeof number, "%d", lapsBehind);
            ShowNamed(TX_3g_x_finxbe, name, number);
          }
          if (local) Sound().QueueSoftwareUiSound(UiSound::kFinishRace);
        }
        continue;
      }
    }
    // False when the finish was already told during the wait; AnnounceFinish then uses the other
    // text and plays no second finish sound.
    const bool firstTime = !(r.resultFlags & kResultShown);
    r.resultFlags = static_cast<uint8_t>((r.resultFlags & ~kResultShown) | kResultAnnounced);
    announced = true;
    if (!disqualified)
      AnnounceFinish(slotIndex, k, firstTime);
    else if (firstTime)
      ShowNamed(TX_3g_x_disqua, name);
  }
  if (announced) Sound().PlayUiSound(UiSound::kSystemMessage);
}

void RaceState::AnnounceFinish(int32_t slotIndex, int32_t place, bool firstTime) {
  if (place < 0 || place >= resultCount || place >= kMaxRaceSlots) return;
  char name[33];
  ResultName(results[place], name);
  const bool several = Slots(slotCount) > 1;
  char ordinal[32];
  OrdinalText(ordinal, sizeof ordinal, place + 1);
  if (!several)
    ShowNamed(TX_3a_x_finish, name);
  else if (place == 0)
    ShowNamed(TX_3a_x_wonrac, name, nullptr, kHighlight);
  else
    ShowNamed(firstTime ? TX_3a_x_finplc : TX_3g_x_conplc, name, ordinal);
  // Checked after the message, so a driver who no longer has a slot is still announced.
  if (slotIndex < 0 || slotIndex >= Slots(slotCount)) return;
  RaceSlot& slot = slots[slotIndex];
  if (slot.info.kind == 0 && firstTime) Sound().QueueSoftwareUiSound(place == 0 ? UiSound::kWinRace : UiSound::kFinishRace);
  if (several) SetStatus(slot.car, place == 0 ? "WINNER" : ordinal);
}

// Finishes a car that holds back a result but has stopped crossing the line. AddResult then sets
// the resend frame, which leads to another round of announcements.
void RaceState::PitFinishCheck() {
  if (gSessionPhase == SessionPhase::kQualifying || gLayoutStart.defined) return;
  const ResultRecord* first = nullptr;
  for (int32_t k = 0; k < resultCount && k < kMaxRaceSlots && !first; ++k)
    if (!(results[k].resultFlags & (kResultDisqualified | kResultAnnounced))) first = &results[k];
  if (!first) return;
  for (int32_t i = 0; i < Slots(slotCount); ++i) {
    Car* car = slots[i].car;
    if (!car || car->race.resultRecorded || car->race.finishedFlag) continue;
    if (car->race.lapsDone > first->laps) continue;
    const int32_t lastCrossing = car->race.raceStartStep + car->race.raceTimeAtCrossing;
    // The crossing time counts from the race start: a start at step 1000 and a crossing at 59000
    // give step 60000. The car is left alone up to step 60800 and considered from 60801.
    if (car->stepCounter - lastCrossing <= 800) continue;
    // The pit lane state is tested for local cars only; a remote car goes on without it.
    if (!car->remote && car->race.pitLaneState != kPitLaneOutside) continue;
    car->MarkFinished();
    AddResult(i, car->race.raceTimeAtCrossing, car->race.lapsDone);
    // One car per call: AddResult may shift the results, so the entry behind the pointer can
    // change.
    return;
  }
}

// ---------------------------------------------------------------------------
// Race length and the start check

void RaceState::SetRaceLength(int32_t code) {
  raceLength = static_cast<uint8_t>(gLayoutStart.defined ? 1 : std::clamp(code, 0, 238));
  gHostRace.raceLength = raceLength;
}

void RaceState::CheckStart() {
  if (!gTrackWorld) return;
  const int32_t places = gLayoutStart.defined ? 1 : gTrackWorld->StartPositionCount();
  // Passing the length through again applies the limits, and the fixed 1 of a layout, to a value
  // set earlier.
  SetRaceLength(raceLength);
  const int32_t count = Slots(slotCount);
  if (count > places) return;  // the multiplayer layer's too-many-cars handling
  const bool rallycross = OnRallycrossTrack();
  for (int32_t i = 0; i < count; ++i) {
    const RaceSlot& slot = slots[i];
    if (slot.info.kind == 2) {
      if (rallycross && !CarRallycrossAllowedByName(slot.body.carName)) {
        // The player id sits in byte 2 of this packet but in byte 1 of the start check below.
        const uint8_t packet[4] = {TypeByte(PacketType::kRaceSetupChange), 0, slot.info.playerId, 0};
        QueueGamePacket(packet, sizeof packet);
      } else if (!gConfig.aiUsePlySetup) {
        const uint8_t packet[4] = {TypeByte(PacketType::kStartCheck), slot.info.playerId, 0, 0};
        QueueGamePacket(packet, sizeof packet);
      }
    } else if (slot.info.kind == 0) {
      ShowTyreWarning(slot.body.setup);
    }
  }
  FlushGamePackets(0);
}

void SettleRaceResults(uint32_t clock, int32_t delay, bool host) {
  RaceState& r = gRaceState;
  if (!r.created) return;
  // A frame of 0 means nothing is pending. The 64-bit difference goes negative before the frame is
  // reached instead of wrapping: with frame 1100 and delay 20, the announcement comes at clock
  // 1121.
  if (r.resultsResendFrame != 0 &&
      static_cast<int64_t>(clock) - static_cast<int64_t>(r.resultsResendFrame) > std::max(delay, 0))
    r.AnnounceResults();
  // Comes after AnnounceResults, which may just have changed the flag. It runs only when the clock
  // is a multiple of 256, and in multiplayer only on the host.
  if (r.waitingForFinishers && (clock & 255u) == 0 && (host || !gMultiplayerOn)) r.PitFinishCheck();
}
