// A car driven on another copy: each received position packet sets its
// controls, switches and motion and brings it forward to the present; between
// packets it is stepped, stepped in low detail or only dead-reckoned.
#include <cmath>
#include <cstring>

#include "base/config.h"
#include "base/debuglog.h"
#include "base/fixedmath_sim.h"
#include "base/runstate.h"
#include "base/simmath.h"
#include "platform/bytes.h"
#include "services/session.h"
#include "vehicle/bodymath.h"
#include "vehicle/bodyworld.h"
#include "vehicle/car.h"
#include "vehicle/contacts.h"
#include "vehicle/pospacket.h"

using namespace bodymath;

namespace {

using sim::kPi;

bool DedicatedHost() { return gRunMode != RunMode::kInteractive; }

Vec3 Normalised(const Vec3& v) {
  // A zero or NaN length returns the vector unchanged instead of dividing by it.
  const float l = std::sqrt(Dot(v, v));
  if (!(l > 0.0f)) return v;
  return Scale(v, 1.0f / l);
}

// Spreads a coarse value over the full 16-bit control range: 1 of 3 becomes 21845, and 255 of 255
// becomes 65535.
uint16_t Level(uint32_t value, uint32_t top) { return static_cast<uint16_t>(value * 65535u / top); }

// The type id is tested before the downcast; a plain RigidBody reports 0 and gives null.
Car* AsCar(RigidBody* body) { return body && body->TypeId() == 1 ? static_cast<Car*>(body) : nullptr; }

// Some local car of the race is near enough to meet this one within a second.
bool NearLocalCar(const Car& car) {
  SessionProvider& session = Session();
  const int32_t n = session.ParticipantCount();
  for (int32_t i = 0; i < n; ++i) {
    const Car* other = AsCar(session.ParticipantCar(i));
    // Parked cars are the remote ones, so they don't count as local.
    if (!other || other == &car || other->parked) continue;
    const Vec3 d = ToMetres(WrapSub(other->position, car.position));
    const float distance = std::sqrt(Dot(d, d));
    if (!(distance < 60.0f)) continue;
    const float gap = distance - static_cast<float>(other->boundingRadius) / 65536.0f -
                      static_cast<float>(car.boundingRadius) / 65536.0f;
    if (gap < 4.0f) return true;
    // The two speeds are added as if the cars met head-on, whatever their headings: a gap of 30 m
    // at 20 and 15 m/s takes 0.86 s and counts as near.
    const float closing = other->speed + car.speed;
    if (closing > 0.0f && gap / closing < 1.0f) return true;
  }
  return false;
}

bool ChooseEnabled(Car& car) {
  if (DedicatedHost() || !gConfig.mpSpeedupOpt) return true;
  // The mark is used up here, so one sighting forces simulation for a single packet.
  const bool forced = car.seenNear != 0;
  car.seenNear = 0;
  if (forced) return true;
  if (Session().FreeViewActive()) return car.drawn != 0;
  if (gViewMode == ViewMode::kHeli || gViewMode == ViewMode::kTrackCamera) return true;
  return NearLocalCar(car);
}

bool ChooseLowDetail(const Car& car) {
  if (DedicatedHost()) return false;
  SessionProvider& session = Session();
  if (session.FreeViewActive()) return !session.InNearCarList(&car);
  const Car* viewed = AsCar(session.ViewedCar());
  // The viewed car itself, or a view without a car, gets full detail.
  if (!viewed || viewed == &car) return false;
  const Vec3 d = ToMetres(WrapSub(viewed->position, car.position));
  // 14400 is 120 m squared, measured over the ground without height. The negated test makes a NaN
  // distance choose low detail.
  return !(d.x * d.x + d.y * d.y < 14400.0f && session.InNearCarList(&car));
}

}  // namespace

// Returns 0 when the check refuses the packet and 1 otherwise, even if a recent reset keeps the
// state from being applied. `frame` is compared with stepCounter, so it must count the same steps
// of 0.01 s.
int32_t Car::ApplyNetworkState(const uint8_t* p, int32_t length, int32_t frame) {
  if (const char* refusal = CheckPosPacket(*this, p, length)) {
    DebugLog(refusal);
    return 0;
  }
  // The packet's arrival; a car just reset keeps its own state a second.
  remoteStateStep = stepCounter;
  if (stepCounter < lastResetStep + 100) return 1;
  // A stale packet leaves the car dead-reckoned; a fresh one chooses how it is
  // stepped.
  const int32_t age = stepCounter - frame;
  // Age 100 still counts as fresh. An older packet sets the controls and pose below as well, but
  // it is not brought forward.
  if (age > 100) {
    remoteStateStatus = 1;
    stateAge = static_cast<float>(age) * 0.01f;
    enabled = 0;
    seenNear = 0;
  } else {
    remoteStateStatus = 0;
    const bool simulate = ChooseEnabled(*this);
    lowDetail = ChooseLowDetail(*this) ? 1 : 0;
    // Full detail overrides a negative answer from ChooseEnabled; the car is left unstepped when
    // it is both unwanted and in low detail.
    enabled = (simulate || !lowDetail) ? 1 : 0;
  }

  // Gear, indicators, race mark and held flag.
  const uint8_t b8 = p[8], b9 = p[9], b10 = p[10];
  gearIndex = b8 & 15;
  targetGear = gearIndex;
  const uint8_t indicators = static_cast<uint8_t>((b8 >> 4) & 3);
  // The indicator lamps are switched off on the change to 0, not again with each packet.
  if (indicators == 0 && indicatorState != 0) {
    SetLightGroup(3, 0);
    SetLightGroup(4, 0);
  }
  indicatorState = indicators;
  // The mark is raised from 0 alone, so a later value of raceWord is kept.
  if ((b8 & 0x40) && race.raceWord == 0) race.raceWord = 1;
  race.remoteHeld = (b8 & 0x80) ? 1 : 0;
  if (race.remoteHeld) {
    race.restStartStep = race.stopStep = stepCounter;
    race.restCounter = 0;
  }
  controls[ControlWord::kLook] = static_cast<uint16_t>(b9 & 7);
  race.tractionControlOff = (b9 & 0x80) ? 1 : 0;
  race.pendingReset = b10 & 1;
  const uint32_t lights = (b10 >> 1) & 1;
  if (lights != headlightState) {
    headlightState = lights;
    SetLightGroup(1, static_cast<uint8_t>(lights));
    SetLightGroup(2, static_cast<uint8_t>(lights));
  }
  const uint32_t running = (b10 >> 2) & 1;
  // Start and Stop run on a change of state, so repeated packets don't restart a running engine.
  if (running != (engine.running ? 1u : 0u)) {
    if (engine.running) {
      engine.Stop();
    } else {
      starterSound = static_cast<uint8_t>(engine.Start());
    }
  }
  // The packet carries just one bit, so the limit itself comes from this copy's world, or 255
  // without one.
  race.speedLimiter = (b10 & 8) ? (gBodyWorld ? gBodyWorld->SpeedLimit() : 255) : 0;
  controls[ControlWord::kClutch] = Level((b10 >> 4) & 3, 3);
  controls[ControlWord::kHandbrake] = Level((b10 >> 6) & 3, 3);
  controls[ControlWord::kSteer] = static_cast<uint16_t>(plat::LoadLe16(p + 4));
  controls[ControlWord::kThrottle] = Level(p[6], 255);
  controls[ControlWord::kBrake] = Level(p[7], 255);

  // Steering.
  if (!DedicatedHost()) {
    const float a = ControlSteerAngle(controls[ControlWord::kSteer]);
    // The steering jumps to the received angle with zero speed, so no earlier steering motion
    // carries on from it.
    if (awake && a != steeringTarget) {
      previousControlSteer = a;
      steeringInput = a;
      steerAngle = a;
      steeringSpeed = 0.0f;
    }
  } else {
    previousControlSteer = steeringInput = steerAngle = steeringSpeed = 0.0f;
  }
  engine.speed = static_cast<float>(plat::LoadLe16(p + 52)) * (1000.0f * kPi) / 65535.0f;
  // 150000 turns a minute is 5000 pi rad/s, the scale the writer uses; both must change together.
  engine.turboSpeed = static_cast<float>(plat::LoadLe16(p + 54)) * (150000.0f * 2.0f * kPi / 60.0f) / 65535.0f;

  // Motion.
  const FixedVec3 packetPosition = {static_cast<int32_t>(plat::LoadLe32(p + 12)),
                                    static_cast<int32_t>(plat::LoadLe32(p + 16)),
                                    static_cast<int32_t>(plat::LoadLe32(p + 20))};
  const float packetSpeed = plat::LoadLeF32(p + 36);
  const FixedVec3 d = WrapSub(packetPosition, position);
  // 4096 is 1/16 m. A car that is nearly at rest and nearly in place keeps its own pose and wheel
  // state, so rounding in the packet doesn't disturb it.
  const bool moved = d.x > 4096 || d.x < -4096 || d.y > 4096 || d.y < -4096 || d.z > 4096 || d.z < -4096 ||
                     std::fabs(packetSpeed) > 0.1f || std::sqrt(Dot(velocity, velocity)) > 0.1f;
  if (moved) {
    // The rounded axes are made exactly perpendicular again: y keeps its direction, z comes from x
    // cross y, and x is rebuilt from the two. The earlier check keeps x and y well apart, so the
    // cross product can't vanish.
    const Vec3 y = Normalised(PosPacketAxis(p + 30));
    const Vec3 z = Normalised(Cross(PosPacketAxis(p + 24), y));
    const Vec3 x = Cross(y, z);
    for (int r = 0; r < 3; ++r) {
      // The axes are the columns of the matrix, as in the writer.
      orientation.m[r][0] = r == 0 ? x.x : (r == 1 ? x.y : x.z);
      orientation.m[r][1] = r == 0 ? y.x : (r == 1 ? y.y : y.z);
      orientation.m[r][2] = r == 0 ? z.x : (r == 1 ? z.y : z.z);
    }
    position = packetPosition;
    velocity = Scale(UnpackDirection(plat::LoadLe32(p + 40)), packetSpeed);
    angularMomentum = Scale(UnpackDirection(plat::LoadLe32(p + 48)), plat::LoadLeF32(p + 44));
    const int32_t wheels = wheelCount < 0 ? 0 : (wheelCount > 4 ? 4 : wheelCount);
    for (int32_t i = 0; i < wheels; ++i) {
      CarWheel& w = this->wheels[i];
      w.angularVelocity =
          static_cast<float>(static_cast<int16_t>(plat::LoadLe16(p + 56 + 2 * i))) * (1000.0f * kPi) / 32767.0f;
      w.travel = static_cast<float>(p[64 + i]) * w.maxTravel / 255.0f;
      w.UpdateGeometry(tyreShapes[w.axle & 1u]);
      // Deflections and contact marks belong to the pose just replaced; kept, they would act on
      // the tyres at the new place.
      w.travelVelocity = 0.0f;
      w.radialDeflection = w.longitudinalDeflection = w.lateralDeflection = 0.0f;
      w.treadDeflection = {};
      w.rimActive = 0;
      w.hadContact = 0;
    }
  }
  std::memcpy(lastState, p, kPosPacketSize);

  // To the present.
  if (age < 1) {
    stateAge = 0.0f;
  } else {
    stateAge = static_cast<float>(age) * 0.01f;
    if (moved && age <= 100) {
      if (!DedicatedHost()) {
        if (enabled) {
          const float g = gBodyWorld ? gBodyWorld->Gravity() : -9.81f;
          // Impulses gathered before the packet must not enter the replay.
          impulse = {};
          angularImpulse = {};
          // The flag marks the replay of this one car and has to be cleared after the loop.
          gSoloStepping = 1;
          // One full step per 0.01 s of age, contacts before physics: a packet 20 steps old is
          // replayed for 0.2 s.
          for (int32_t i = 0; i < age; ++i) {
            DetectContacts(0.01f);
            CollideWithWorld(0.01f, 0);
            PhysicsStep(0.01f, g);
          }
          gSoloStepping = 0;
        } else if (remoteStateStatus == 0) {
          // The factor turns m/s into 16.16 distance: at age 20 and 30 m/s the car moves 393216
          // units, or 6 m.
          const float t = static_cast<float>(age) * 0.01f * 65536.0f;
          position = WrapAdd(position, FixedVec3{RoundToInt(velocity.x * t), RoundToInt(velocity.y * t),
                                                 RoundToInt(velocity.z * t)});
        }
      } else if (enabled) {
        // remoteStateStep was set to the present above, so the timeout in ExtrapolatePosition
        // can't trigger here.
        for (int32_t i = 0; i < age; ++i) ExtrapolatePosition();
      }
    }
  }

  // The first state places the path follower and the motion profiles.
  if (!firstStateApplied) {
    // This runs after the catch-up, so the follower and the profiles start from the present
    // position rather than the packet's.
    if (pathFollower && gBodyWorld) gBodyWorld->PlaceFollower(pathFollower, position.x, position.y);
    const Vec3 m = ToMetres(position);
    smoothedPosition[0].Reset(m.x, velocity.x);
    smoothedPosition[1].Reset(m.y, velocity.y);
    smoothedPosition[2].Reset(m.z + centreOfMass.z, velocity.z);
    firstStateApplied = 1;
  }
  return 1;
}

void Car::ExtrapolatePosition() {
  const int32_t age = stepCounter - remoteStateStep;
  // After more than 150 steps (1.5 s) without a packet the car stops moving until a fresh one
  // enables it again.
  if (age > 150) {
    remoteStateStatus = 1;
    enabled = 0;
    stateAge = static_cast<float>(age) * 0.01f;
  }
  if (!enabled) return;
  // 655.36 is 65536 x 0.01, one step in 16.16 units. The velocity stays constant and the
  // orientation is left alone.
  position = WrapAdd(position, FixedVec3{RoundToInt(velocity.x * 655.36f), RoundToInt(velocity.y * 655.36f),
                                         RoundToInt(velocity.z * 655.36f)});
  predictedPosition = position;
  UpdateStoppedFlag();
}
