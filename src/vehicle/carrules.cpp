// The car's race rules on the car's side: the rules that need no more than
// the car itself, and the calls into the race layer's rules.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/fixedmath.h"
#include "net/packettype.h"
#include "platform/bytes.h"
#include "net/netstate.h"
#include "services/session.h"
#include "vehicle/bodymath.h"
#include "vehicle/car.h"
#include "vehicle/racerules.h"
#include "vehicle/stepoutputs.h"

using namespace bodymath;

// Race rules that involve more than the car are passed to RaceRules with this car as argument,
// while the rest works on the car's own lights, contacts, wheels and controls. In
// ApplyContactDamage a held contact force becomes an impact sum and a packed dent event, which is
// recorded, queued for the network in multiplayer and finally turned into dents. The light timers,
// the speedometer and the send budget carry their state from call to call, so their pace follows
// the number of calls.
void Car::ApplyPitLaneRules(int32_t slot, float dt, int32_t changed) {
  RaceRules().ApplyPitLaneRules(*this, slot, dt, changed);
  // The gear selection waits for the start counter.
  if (race.startCounter >= 100) SelectGear();
}

void Car::ApplyDriverSwitches(int32_t slot) { RaceRules().ApplyDriverSwitches(*this, slot); }
void Car::PendingReset() { RaceRules().PendingReset(*this); }
void Car::RequestReset(uint32_t report) { RaceRules().RequestReset(*this, report); }
void Car::CheckFlagsAndLimits(int32_t slot) { RaceRules().CheckFlagsAndLimits(*this, slot); }
void Car::UpdateRaceProgress(float dt, uint32_t learn) { RaceRules().UpdateRaceProgress(*this, dt, learn); }
int32_t Car::CrossSplit(int32_t checkpoint) { return RaceRules().CrossSplit(*this, checkpoint); }

namespace {

constexpr uint8_t kClassLimiterBlink = 10;
// Definition flag 0x4000 also marks a car whose speedometer reads the front wheel.
constexpr uint32_t kDefFrontWheelSpeedometer = 0x4000;
// Written over kForceHolding, so one held force is counted once.
constexpr uint8_t kForceReported = 3;

int32_t DestroyedTyres(const Car& car) {
  int32_t n = 0;
  for (int32_t i = 0; i < car.wheelCount && i < 4; ++i) n += car.wheels[i].tyreDestroyed ? 1 : 0;
  return n;
}

}  // namespace

// Packs three signed 5-bit fields at bits 11, 6 and 1, leaving bit 0 clear. 30720 is 15 * 2048, so
// after the shift 1.0 gives 15 and -1.0 gives -15, stored as 17. Components must stay near the
// range -1 to 1, or the mask wraps them.
uint16_t PackDentDirection(const Vec3& direction) {
  const auto field = [](float v, int shift) {
    const int32_t scaled = RoundToInt(v * 30720.0f);
    return static_cast<uint32_t>(((scaled >> 11) & 31) << shift);
  };
  return static_cast<uint16_t>(field(direction.x, 11) | field(direction.y, 6) | field(direction.z, 1));
}

void Car::UpdateSignalTimers() {
  if (indicatorState != 0) {
    signalTimer += 10;
    if (signalTimer == 500) {
      SetLightGroup(3, 0);
      SetLightGroup(4, 0);
    } else if (signalTimer >= 1000) {
      SetLightGroup(3, indicatorState & 1);
      SetLightGroup(4, (indicatorState >> 1) & 1);
      signalTimer = 0;
    }
  }
  if (vehicleClass != kClassLimiterBlink) return;
  // Group 0 is dark up to 200 and lit from 200 to 300, ten calls in thirty.
  if (race.speedLimiter != 0) {
    signalTimer += 10;
    if (signalTimer == 200) {
      SetLightGroup(0, 1);
    } else if (signalTimer >= 300) {
      SetLightGroup(0, 0);
      signalTimer = 0;
    }
  } else if (signalTimer != 0) {
    // Switching the limiter off in mid-blink could leave group 0 lit, so a timer that has left
    // zero puts it out.
    signalTimer = 0;
    SetLightGroup(0, 0);
  }
}

void Car::ApplyContactDamage(int32_t slot) {
  // The car's weight is both the least force that counts and the unit of the sum: a force of 3
  // weights adds 3 * 65536 = 196608.
  const float threshold = 9.81f * currentFull.mass;
  const float D = 0.5f * wheelbase;
  bool recorded = false;
  for (int32_t i = 0; i < contactCount; ++i) {
    ContactPoint& c = contacts[i];
    if (c.forceState != kForceHolding) continue;
    c.forceState = kForceReported;
    const float pressed = Dot(c.force, c.subNormal);
    // The negated tests also reject a force that is not a number, and D above zero protects the
    // divisions by D below.
    if (!(pressed > threshold) || !(D > 0.0f)) continue;
    // The impact sums of the report to the host: the force in car weights.
    impactAccumulators[0] += RoundToInt(std::min(pressed / threshold, 30000.0f) * 65536.0f);
    // The depth, shared with a body that was hit by stiffness.
    float d = std::clamp(c.previousDepth, 0.0f, D);
    if (c.hit.body) {
      const float both = stiffness + c.hit.body->stiffness;
      d = both > 0.0f ? d * c.hit.body->stiffness / both : 0.0f;
    }
    // No point is pushed in by more than 12 % of its reach from the
    // centre of mass.
    const Vec3 n = MulTransposed(orientation, c.subNormal);
    const Vec3 rest =
        static_cast<size_t>(i) < savedContacts.size() ? savedContacts[static_cast<size_t>(i)] : c.local;
    // Earlier dents count against the limit too. For a point 2 m out the limit is 0.24 m; if it
    // has already moved 0.20 m the same way, a new depth of 0.10 m is cut to 0.04 m.
    const Vec3 moved = Sub(Add(c.local, Scale(n, d)), rest);
    const Vec3 reach = Sub(rest, currentFull.centre);
    const float excess = std::sqrt(Dot(moved, moved)) - 0.12f * std::sqrt(Dot(reach, reach));
    if (excess > 0.0f) d = std::clamp(d - excess, 0.0f, D);
    // The dent; a dent records its contact point in one byte.
    const int32_t strength = RoundToInt(d * 255.0f / D);
    if (strength == 0 || i > 255) continue;
    // Bits 0 to 7 hold the contact index, 8 to 15 the strength and 16 to 31 the direction.
    const uint32_t event = static_cast<uint32_t>(i) | static_cast<uint32_t>(std::min(strength, 255)) << 8 |
                           static_cast<uint32_t>(PackDentDirection(n)) << 16;
    if (!RecordImpact(event)) continue;
    recorded = true;
    impactAccumulators[1] += 65536;
    pendingImpact = 1;
    if (gMultiplayerOn) {
      const int32_t id = Session().ParticipantPlayerId(slot);
      uint8_t packet[8] = {TypeByte(PacketType::kCarImpact), static_cast<uint8_t>(id < 0 ? 0 : id), 0, 0};
      plat::StoreLe32(packet + 4, event);
      gStepOutputs.Send(StepSend::kQueueIfVoteAllows, packet, 8);
    }
  }
  if (recorded) ApplyDents();
}

void Car::UpdateSpeedometer() {
  const auto value = [&](const CarWheel& w) {
    return tyreShapes[w.axle & 1u].radius * ForwardSpin(w.angularVelocity);
  };
  float v = 0.0f;
  if (definitionFlags & kDefFrontWheelSpeedometer) {
    for (int32_t i = 0; i < wheelCount && i < 4; ++i) {
      if (wheels[i].axle == 1) v = value(wheels[i]);
    }
    v = std::max(v, 0.0f);
  } else {
    float sum = 0.0f;
    int32_t n = 0;
    for (int32_t i = 0; i < wheelCount && i < 4; ++i) {
      if (!wheels[i].driven) continue;
      sum += value(wheels[i]);
      ++n;
    }
    // The signed mean is taken before the absolute value, so driven wheels turning in opposite
    // directions cancel, and reversing still reads positive.
    v = n > 0 ? std::fabs(sum / static_cast<float>(n)) : 0.0f;
  }
  speedometerSpeed = 0.95f * speedometerSpeed + 0.05f * v;
}

void Car::UpdateSendBudget() {
  const int32_t steer = controls[ControlWord::kSteer];
  const int32_t sentSteer = static_cast<int32_t>(plat::LoadLe16(lastSent + 4));
  // Differences from the last packet: steering counts an eighth, the high bytes of throttle and
  // brake count double.
  const int32_t change = (std::abs(steer - sentSteer) >> 3) + 2 * std::abs(lastSent[6] - (controls[ControlWord::kThrottle] >> 8)) +
                         2 * std::abs(lastSent[7] - (controls[ControlWord::kBrake] >> 8));
  sendChange += change;
  // The running sum is subtracted, not just the new change, so a lasting difference drains the
  // budget faster: a change of 10 per call takes 10, then 20, then 30.
  sendBudget -= sendChange;
  if (sendBudget < 1) sendBudget = sendChange = 0;
  race.destroyedTyresBefore = static_cast<uint8_t>(DestroyedTyres(*this));
}

int32_t Car::HasNoFrontAero() const {
  return (aeroRecords[0].flags & kAeroActive) || (aeroRecords[1].flags & kAeroActive) ? 0 : 1;
}
