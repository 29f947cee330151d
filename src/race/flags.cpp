// Out of the world and over-speed, yellow and blue flags, the state broadcast.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "net/packettype.h"
#include "race/racerules.h"
#include "race/racestate.h"
#include "race/stepdelivery.h"
#include "net/network.h"
#include "vehicle/car.h"
#include "vehicle/pitstop.h"
#include "world/trackpath.h"
#include "world/trackworld.h"

namespace {

// Each "on" code is its "off" code plus 128: 2 and 130 for yellow, 1 and 129 for blue.
constexpr uint8_t kYellowOn = 130, kYellowOff = 2, kBlueOn = 129, kBlueOff = 1;
constexpr int32_t kStateBytes = 56;

// Where a car stands on the path: the node halfway to the next one.
struct PathPlace {
  PathNode half;
  int32_t node = -1;
};

// False, with out untouched, when the car's node index lies outside the path, which covers an
// empty path too. The modulo closes the loop: with 100 nodes, a car at node 99 is placed halfway
// between nodes 99 and 0.
bool PlaceOf(const Car& car, const std::vector<PathNode>& nodes, PathPlace* out) {
  const int32_t count = static_cast<int32_t>(nodes.size());
  if (car.pathNode < 0 || car.pathNode >= count) return false;
  out->node = car.pathNode;
  out->half.Interpolate(nodes[car.pathNode], nodes[(car.pathNode + 1) % count], 0.5f);
  return true;
}

bool OnTrack(const Car& car, const PathNode& half) {
  return car.lateralOffset >= half.leftEdge && car.lateralOffset <= half.rightEdge;
}

bool FasterThanFlagSpeed(const Car& car, const PathNode& half) {
  return car.speed > car.HalfCappedTopSpeed(half.step);
}

// 0 stands for no player, and BlueFlag relies on that to read the result of CarCloseBehind.
uint8_t PlayerIdOf(int32_t slot) {
  if (slot < 0 || slot >= gRaceState.slotCount || slot >= 32) return 0;
  return gRaceState.slots[slot].info.playerId;
}

void SendFlag(int32_t slot, uint8_t code, uint8_t other) {
  const uint8_t packet[4] = {TypeByte(PacketType::kRaceFlags), PlayerIdOf(slot), code, other};
  RuleSend(StepSend::kQueue, packet, 4);
  RuleFlushQueue();
}

// The % operator keeps the sign of a, so the second step brings the result into 0..n-1: Mod(-96,
// 100) is 4. n must be above 0.
int32_t Mod(int32_t a, int32_t n) { return ((a % n) + n) % n; }

// The car is in the way: on the track, or off it and heading back on within
// 3 s; unless it is lined up with the path and up to its flag speed.
bool IsHazard(const Car& car, const PathNode& half) {
  // The path direction turned a quarter turn to the right, so positive values point the way
  // lateralOffset grows.
  const float lx = half.dir[1], ly = -half.dir[0];
  if (!OnTrack(car, half)) {
    if (car.race.stopped) return false;
    const float lateralVelocity = car.velocity.x * lx + car.velocity.y * ly;
    const float lateralAcceleration = car.smoothedAcceleration.x * lx + car.smoothedAcceleration.y * ly;
    // Offset after 3 s from v*t + a*t*t/2, which is 3v + 4.5a. At offset 10 with v = -2 and a = 0
    // it gives 4. The negated test below also rejects a NaN.
    const float ahead = car.lateralOffset + 3.0f * (1.5f * lateralAcceleration + lateralVelocity);
    if (!(ahead >= half.leftEdge && ahead <= half.rightEdge)) return false;
  }
  const float fx = car.orientation.m[0][1], fy = car.orientation.m[1][1];
  const float forward = std::sqrt(fx * fx + fy * fy);
  const float dl = std::sqrt(half.dir[0] * half.dir[0] + half.dir[1] * half.dir[1]);
  // Cosine of the angle between car and path seen from above; 0.5 allows up to 60 degrees. A zero
  // length gives 0, so a car standing on its nose counts as not lined up.
  const float aligned = forward > 0.0f && dl > 0.0f ? (fx * half.dir[0] + fy * half.dir[1]) / (forward * dl) : 0.0f;
  const float along = car.velocity.x * half.dir[0] + car.velocity.y * half.dir[1] + car.velocity.z * half.dir[2];
  return !(aligned >= 0.5f && along >= car.HalfCappedTopSpeed(half.step));
}

// The counter runs from 0 to 4, one up or down per check, so a single odd check does not switch
// the flag. The third hazard in a row from 0 sends "on"; from a full 4, three clear checks (3, 2,
// 1) send "off".
void YellowFlag(Car& car, int32_t slot, const PathNode& half) {
  uint8_t& n = car.race.yellowCounter;
  if (IsHazard(car, half)) {
    if (n < 4 && ++n == 3) SendFlag(slot, kYellowOn, 0);
  } else if (n > 0 && --n == 1) {
    SendFlag(slot, kYellowOff, 0);
  }
}

// A car close behind that is a lap or more ahead (in a race), or that has a
// lap while this car has none (outside one): its player id, 0 for none.
uint8_t CarCloseBehind(const Car& car, int32_t slot, int32_t node, const std::vector<PathNode>& nodes) {
  const int32_t count = static_cast<int32_t>(nodes.size());
  const int32_t slots = std::min(gRaceState.slotCount, 32);
  int32_t best = -1, bestGap = 0;
  const auto consider = [&](int32_t s, int32_t maxGap) {
    if (s < 0 || s >= slots || s == slot) return;
    const Car* other = gRaceState.slots[s].car;
    if (!other || other == &car) return;
    PathPlace place;
    if (!PlaceOf(*other, nodes, &place)) return;
    // How many nodes the other car is behind, across the end of the loop: this car at node 2 and
    // the other at 98 of 100 gives 4. A car on the same node gives 0 and is left out.
    const int32_t gap = Mod(node - place.node, count);
    if (gap < 1 || gap > maxGap) return;
    if (!OnTrack(*other, place.half) || !FasterThanFlagSpeed(*other, place.half)) return;
    if (best < 0 || gap <= bestGap) best = s, bestGap = gap;
  };
  if (IsRaceSession()) {
    const int32_t entries = std::min<int32_t>(gRaceState.orderCount, 32);
    for (int32_t k = 0; k < entries; ++k) {
      const int32_t s = gRaceState.order[k];
      // The order is walked from the front, so stopping at this car leaves only those placed
      // before it.
      if (s == slot) break;
      if (s >= slots || !gRaceState.slots[s].car) continue;
      if (gRaceState.slots[s].car->race.lapsCompleted <= car.race.lapsCompleted) continue;
      consider(s, 8);
    }
  } else if (car.race.lapsCompleted == 0) {
    for (int32_t s = 0; s < slots; ++s) {
      if (gRaceState.slots[s].car && gRaceState.slots[s].car->race.lapsCompleted > 0) consider(s, 12);
    }
  }
  return best < 0 ? 0 : PlayerIdOf(best);
}

// Same scheme as YellowFlag with a counter of 0 to 7: "on" when it climbs to 5, "off" when it
// falls to 2. Once it is full, a different car behind sends "on" again with the new player id.
void BlueFlag(Car& car, int32_t slot, int32_t node, const std::vector<PathNode>& nodes) {
  uint8_t& n = car.race.blueCounter;
  const uint8_t other = CarCloseBehind(car, slot, node, nodes);
  if (other != 0) {
    if (n < 7) {
      if (++n == 5) {
        SendFlag(slot, kBlueOn, other);
        car.race.lastBlueFlagPlayer = other;
      }
    } else if (other != car.race.lastBlueFlagPlayer) {
      SendFlag(slot, kBlueOn, other);
      car.race.lastBlueFlagPlayer = other;
    }
  } else if (n > 0 && --n == 2) {
    SendFlag(slot, kBlueOff, 0);
  }
}

void Flags(Car& car, int32_t slot) {
  if (!gTrackWorld || !gTrackWorld->aiPath) return;
  const std::vector<PathNode>& nodes = gTrackWorld->aiPath->nodes;
  // Each check runs once in 32 steps, blue at phase 0 and yellow at phase 16, so the two never
  // fall on the same step.
  const int32_t phase = car.stepCounter & 31;
  if (nodes.empty() || (phase != 0 && phase != 16)) return;
  if (!Network().VoteAllowsAction() || car.race.pitLaneState != kPitLaneOutside) return;
  PathPlace place;
  if (!PlaceOf(car, nodes, &place)) return;
  if (phase == 16) {
    // Yellow checks wait until 12 s after the start delay, at 100 steps a second: a delay of 5
    // gives 1700 steps.
    if (car.stepCounter > (static_cast<int32_t>(gRaceState.delaySeconds) + 12) * 100) YellowFlag(car, slot, place.half);
  } else if (FasterThanFlagSpeed(car, place.half) && OnTrack(car, place.half)) {
    BlueFlag(car, slot, place.node, nodes);
  }
}

void StateBroadcast(Car& car, int32_t slot) {
  if (!gMultiplayerOn || car.race.pitStopSent) return;
  const int32_t period = car.race.pitPhase != 0 ? 255 : 1023;
  const int32_t slots = gRaceState.slotCount > 0 ? gRaceState.slotCount : 1;
  // Spreads the cars' records over the period: with 4 slots and 1023, slots 0 to 3 send at 0, 255,
  // 511 and 767. The period doubles as a bit mask below, so it has to stay a power of two minus 1.
  const int32_t offset = slot * period / slots;
  // A changed count of destroyed tyres sends the record at once, without waiting for the car's
  // turn.
  if (car.race.destroyedTyresBefore == car.race.destroyedTyres && (car.stepCounter & period) != offset) return;
  if (!Network().VoteAllowsAction()) return;
  uint8_t record[kStateBytes];
  car.WriteDamageState(record, PlayerIdOf(slot));
  RuleSend(StepSend::kQueue, record, kStateBytes);
}

}  // namespace

void CheckFlagsAndLimits(Car& car, int32_t slot) {
  const float z = static_cast<float>(car.position.z) * (1.0f / 65536.0f);
  if (z < -20.0f || z > 80.0f || car.speed > 200.0f) {
    car.FlagReset();
    return;
  }
  Flags(car, slot);
  StateBroadcast(car, slot);
}
