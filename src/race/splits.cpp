// The split and lap crossing of a local car: split, lap and race times, the
// lap fuel average, the lap data, the best hot lap, the finish, and the
// split and lap packets.
#include <algorithm>

#include "net/packettype.h"
#include "platform/bytes.h"
#include "race/rafwriter.h"
#include "race/racerules.h"
#include "race/racestate.h"
#include "race/stepdelivery.h"
#include "services/computerdrivers.h"
#include "net/network.h"
#include "services/session.h"
#include "vehicle/car.h"
#include "world/layoutdata.h"
#include "world/trackworld.h"

namespace {

constexpr int32_t kHourOfSteps = 360000;

// Index of the split-time slot of checkpoint k (the lap time goes into the
// slot after the last split).
int32_t SplitSlot(int32_t k) { return std::min(std::max(k - 2, 0), 3); }

}  // namespace

int32_t CrossSplit(Car& car, int32_t k) {
  CarRaceState& r = car.race;
  const bool race = IsRaceSession();
  if (r.finishedFlag && (gLayoutStart.defined || !race)) return 0;
  const int32_t row = car.PlayerRow();
  if (row < 0 || row >= 32) return 0;
  const RaceSlot& slot = gRaceState.slots[row];
  const uint8_t id = slot.info.playerId;
  const bool realTime = r.lapsDone >= 1 || race || gRaceState.hotLapActive != 0;
  const auto timed = [realTime](int32_t t) { return !realTime && t < kHourOfSteps ? kHourOfSteps : t; };
  const int32_t n = LapLineCount();

  if (k != 1) {
    if (k != r.nextCheckpoint) return 0;
    r.raceTimeAtCrossing = car.stepCounter - r.raceStartStep;
    const int32_t t = timed(car.stepCounter - r.lapStartStep);
    r.lastTime = t;
    if (slot.ai) ComputerDrivers().OnSplitLine(slot.ai, k);
    uint8_t packet[8] = {TypeByte(PacketType::kSplitTime), id, static_cast<uint8_t>(k + 1), 0};
    plat::StoreLe32(packet + 4, static_cast<uint32_t>(t));
    RuleSend(StepSend::kQueue, packet, sizeof packet);
    RuleFlushQueue();
    r.lapDone = 0;
    if (k == n) gRaceState.SetLapGround(static_cast<uint32_t>(car.WheelSurfaceCheck()));
    r.splitTimes[SplitSlot(k)] = t;
    ++r.nextCheckpoint;
    return 1;
  }

  if (r.beforeFirstCrossing) {
    r.beforeFirstCrossing = 0;
    r.lapDistance = 0.0f;
    r.fuelAtLapStart = car.fuel;
  }
  if (r.nextCheckpoint == n + 1) {
    // The lap fuel average leaves out a lap on which the fuel rose.
    if (r.fuelAtLapStart != 0.0f && r.fuelAtLapStart - car.fuel > 0.0f) {
      ++r.fuelMeasuredLaps;
      r.fuelUsedMeasured += r.fuelAtLapStart - car.fuel;
    }
    r.fuelAtLapStart = car.fuel;
    // The lap and sector times.
    r.raceTimeAtCrossing = car.stepCounter - r.raceStartStep;
    int32_t lap = car.stepCounter - r.lapStartStep;
    r.lastSectorTime = lap - r.lastTime;
    lap = timed(lap);
    r.lastTime = lap;
    // The lap's validity and its split.
    r.lastLapValidity = static_cast<int32_t>(gRaceState.lapValidity);
    const int32_t s = std::min(std::max(n - 1, 0), 3);
    r.splitTimes[s] = lap;
    // The lap data recording opens or closes at the line.
    if (car.lapDataState == 1) {
      car.lapDataState = RafWriter::Open(car) ? 2 : 0;
    } else if (car.lapDataState == 2) {
      RafWriter::Close(car);
    }
    if (gSessionPhase == SessionPhase::kQualifying && gRaceState.QualifyingTimeUp()) car.MarkQualifyingOver();
    // The lap is done; the next starts at zero distance. From its first lap
    // on the car has a lap time, and each crossing holds its time on show.
    r.lapDone = 1;
    car.lapTimeWord = 1;
    r.lastLapDistance = r.lapDistance;
    r.lapDistance = 0.0f;
    // The best hot lap, only from a valid lap.
    if (gRaceState.hotLapActive && gRaceState.lapValidity == 1) {
      const bool better = gRaceState.hotLapSplitIndex == 0 ||
                          static_cast<int64_t>(lap) < static_cast<int64_t>(gRaceState.hotLapSplits[s]);
      if (better) {
        gRaceState.hotLapSplitIndex = static_cast<uint8_t>(s + 1);
        gRaceState.hotLapNumber = r.lapsDone + 1;
        for (int i = 0; i < 4; ++i) gRaceState.hotLapSplits[i] = static_cast<uint32_t>(r.splitTimes[i]);
      }
    }
    // The lap validity moves on; the path display changes.
    gRaceState.ShiftLapValidity();
    if (gTrackWorld) gTrackWorld->pathInfoChanged = 1;
    // The next lap starts.
    r.nextCheckpoint = 2;
    r.lapStartStep = car.stepCounter;
    if (!r.resultRecorded) r.totalRaceTime = car.stepCounter - r.raceStartStep;
    ++r.lapsDone;
    // A race car finishes after its laps (on a layout, at the lap count).
    if (race) {
      if (gLayoutStart.defined) {
        if (r.lapsDone == gRaceState.LapCount()) car.MarkFinished();
      } else if (!r.resultRecorded &&
                 (gRaceState.CarHasFinished(r.lapsDone, r.totalRaceTime, car) || gRaceState.finishAll)) {
        car.MarkFinished();
      }
    }
    if (slot.ai) ComputerDrivers().OnLapLine(slot.ai);
    // The lap-time packet.
    uint8_t packet[12] = {TypeByte(PacketType::kLapTime), id};
    plat::StoreLe16(packet + 2, r.lapsDone);
    plat::StoreLe32(packet + 4, static_cast<uint32_t>(lap));
    plat::StoreLe32(packet + 8, static_cast<uint32_t>(r.totalRaceTime));
    RuleSend(StepSend::kQueue, packet, sizeof packet);
    RuleFlushQueue();
    return 1;
  }
  if (!race && r.nextCheckpoint == 1) {
    // The first crossing in practice starts the timing.
    r.raceTimeAtCrossing = car.stepCounter - r.raceStartStep;
    gRaceState.ShiftLapValidity();
    r.lapStartStep = r.raceStartStep = car.stepCounter;
    r.nextCheckpoint = 2;
    if (car.lapDataState != 0) car.lapDataState = RafWriter::Open(car) ? 2 : 0;
    if (gSessionPhase == SessionPhase::kQualifying && gRaceState.QualifyingTimeUp()) car.MarkQualifyingOver();
  }
  return 0;
}
