// Steering, the wheel step with its differentials, and the clutch: what
// connects the driver's steering and the engine to the wheels. Also the
// helpers of the gear rules (engine speed from the road speed, the automatic
// gear choice) and the brake help.
#include <cmath>

#include "base/simmath.h"
#include "vehicle/bodymath.h"
#include "vehicle/car.h"

using namespace bodymath;

namespace {

using sim::kPi;

// Picks one column of the matrix. Since the matrix turns body vectors into world vectors, column c
// is the body's own axis c seen in world axes.
Vec3 Column(const Mat3& R, int c) { return {R.m[0][c], R.m[1][c], R.m[2][c]}; }

// Takes off or adds 32 whole turns (64 pi) once the angle is more than 16 turns from zero, so the
// wheel's visible position is unchanged: 33 pi becomes -31 pi.
void WrapAngle(float& a) {
  if (a > 32.0f * kPi) a -= 64.0f * kPi;
  if (a < -32.0f * kPi) a += 64.0f * kPi;
}

}  // namespace

// ---------------------------------------------------------------------------
// Steering
// ---------------------------------------------------------------------------

float Car::ControlSteerAngle(uint16_t word) const {
  // Word 32768 gives 0, word 0 the full positive lock and 65535 just short of the full negative
  // one. With a lock of 40 degrees, word 16384 gives +20 degrees, or 0.349 rad.
  return -(static_cast<float>(word) - 32768.0f) * (1.0f / 32768.0f) * static_cast<float>(Setup().steeringLock) *
         kPi * (1.0f / 180.0f);
}

namespace {

float Tan(float a) {
  double s = 0.0, c = 1.0;
  sim::SinCos(static_cast<double>(a), s, c);
  return static_cast<float>(s / c);
}

// Derives the turn from steerAngle. The radius is positive both ways and turnDirection holds the
// side. Within 0.00001 rad of straight ahead the radius keeps its old value, so turnDirection must
// be tested before the radius is used.
void UpdateTurn(Car& car) {
  const float a = car.steerAngle;
  if (a > 0.00001f) {
    car.turnDirection = 1;
    car.turningRadius = car.wheelbase / Tan(a);
  } else if (a < -0.00001f) {
    car.turnDirection = 2;
    car.turningRadius = car.wheelbase / Tan(-a);
  } else {
    car.turnDirection = 0;
  }
}

}  // namespace

// Moves steerAngle in one of two ways, then refreshes the turn that StepWheels reads. Class 0
// above 2 m/s steers to reach a lean, which also keeps the divisions by speed bounded. Otherwise
// the wheel is a mass on a spring and damper; without inertia the angle stays as it is.
void Car::SteeringStep(float h) {
  const float L = static_cast<float>(Setup().steeringLock) * kPi / 180.0f;
  if (vehicleClass == 0 && speed > 2.0f) {
    const float r = Dot(Column(orientation, 1), bodyAngularVelocity);
    const float dr = r - previousRollRate;
    previousRollRate = r;
    const float k = 2.5f / std::sqrt(speed);
    const float lockTerm = L > 0.0f ? 2.0f * steeringTarget / L : 0.0f;
    // The lean error: the height component of the body's x axis, less terms for the spin about its
    // y axis, for the change of that spin, and for the lean asked for. A steeringTarget equal to
    // the lock asks for 2.
    const float e = orientation.m[2][0] - k * r - 0.5f * k * k * dr / h - lockTerm;
    // The gain falls quickly with speed: k * 0.01 / speed is 0.003125 at 4 m/s and 0.0002 at 25
    // m/s.
    steerAngle += e * k * 0.01f / speed;
    if (steerAngle > L) steerAngle = L;
    if (steerAngle < -L) steerAngle = -L;
  } else if (steeringInertia > 0.0f) {
    // The spring pulls towards steeringInput, the damper acts on the speed relative to
    // steeringRate, and steerAxisTorque is the tyres' reaction gathered by StepWheels.
    const float a = ((steeringInput - steerAngle) * steeringStiffness - (steeringSpeed - steeringRate) * steeringDamping +
                     steerAxisTorque) /
                    steeringInertia;
    // The speed is updated before the angle that uses it; the reverse order would feed energy into
    // the spring.
    steeringSpeed += a * h;
    steerAngle += steeringSpeed * h;
    if (steerAngle > L) {
      steerAngle = L;
      // Without this the speed would go on building up against the stop and delay the return from
      // full lock.
      steeringSpeed = 0.0f;
    } else if (steerAngle < -L) {
      steerAngle = -L;
      steeringSpeed = 0.0f;
    }
  }
  UpdateTurn(*this);
}

// Takes the input as the angle, with no spring and no lock limit. The speed is cleared so that a
// later SteeringStep starts from rest.
void Car::SteeringStepDirect() {
  steerAngle = steeringInput;
  steeringSpeed = 0.0f;
  UpdateTurn(*this);
}

// ---------------------------------------------------------------------------
// Wheels
// ---------------------------------------------------------------------------

void ClutchPackSplit(float half, float w1, float w2, const AxleSetup& group, float fasterInertia, float h,
                     float* first, float* second) {
  // The coast factor is negative because half is negative there, so lock comes out positive: half
  // -100 with lockingCoast 40 gives 40.
  float lock = half >= 0.0f ? group.lockingPower * half * 0.01f : group.lockingCoast * half * -0.01f;
  if (group.diffPreload != 0) {
    lock += static_cast<float>(group.diffPreload) * 5.0f;
    // The torque that brings two wheels of this inertia to one speed in a single sub-step: each
    // changes by half the difference. More would swap the faster and slower wheel and make the
    // lock chatter.
    const float limit = std::fabs(w1 - w2) * fasterInertia * 0.5f / h;
    if (lock > limit) lock = limit;
  }
  // Equal speeds count as the first being slower.
  const bool firstSlower = w1 <= w2;
  *first = firstSlower ? half + lock : half - lock;
  *second = firstSlower ? half - lock : half + lock;
}

void Car::PrepareTyreSteps(float h, int32_t single, float g) {
  for (int32_t i = 0; i < wheelCount; ++i) {
    CarWheel& w = wheels[i];
    w.PrepareTyreStep(tyreShapes[w.axle & 1u], !single, parked != 0, h, 1.0f / h, g);
  }
}

// Carries clutchTorque out to the wheels and their rotation back to the clutch. ClutchStep
// supplies the torque used here and reads the clutchSideAngle left at the end. With single set,
// the suspension holds still, no steering torque is gathered and the wheels can turn the engine.
void Car::StepWheels(float h, int32_t single) {
  // The drive torque through the gearbox, and neutral.
  steerAxisTorque = 0.0f;
  const float T = drivetrainEfficiency * engine.clutchTorque * engine.overallRatio;
  const bool neutral = gearIndex == 1;

  // The torque to each axle by the drive type and the centre differential.
  float axleTorque[2] = {0.0f, 0.0f};
  if (!neutral) {
    if (driveType == 1) {
      axleTorque[0] = T;
    } else if (driveType == 2) {
      axleTorque[1] = T;
    } else if (driveType == 3) {
      // Axle 0 is the rear, axle 1 the front. The same two factors weigh the wheel rotations
      // further down, so torque going out and speed coming back see the same ratio.
      axleTorque[0] = T * 0.5f * rearTorqueFactor;
      axleTorque[1] = T * 0.5f * frontTorqueFactor;
      if (Setup().centreDiffType == 1) {
        float mean[2] = {0.0f, 0.0f};
        for (int a = 0; a < 2; ++a) {
          const TyreShape& s = tyreShapes[a];
          int n = 0;
          if (s.leftWheel) mean[a] += ForwardSpin(s.leftWheel->angularVelocity), ++n;
          if (s.rightWheel) mean[a] += ForwardSpin(s.rightWheel->angularVelocity), ++n;
          if (n > 0) mean[a] /= static_cast<float>(n);
        }
        // Moves torque from the faster axle to the slower and leaves the total alone. With the
        // front 2 rad/s faster and a centreViscousTorque of 50, the rear gains 100 and the front
        // loses 100.
        const float c = (mean[1] - mean[0]) * static_cast<float>(Setup().centreViscousTorque);
        axleTorque[0] += c;
        axleTorque[1] -= c;
      }
    }
  }

  // Each axle's torque split between its wheels, with the anti-roll force.
  for (int a = 0; a < 2; ++a) {
    const TyreShape& s = tyreShapes[a];
    const AxleSetup& group = Setup().axles[a];
    CarWheel* first = s.leftWheel;
    CarWheel* second = s.rightWheel;
    if (!first) continue;
    if (!s.axlePresent || !second) {
      // A wheel alone on its axle takes the whole axle torque; there is no partner to share with.
      first->wheelTorque = ForwardSpin(axleTorque[a]);
      continue;
    }
    // Equal and opposite, so the pair adds no net force. Travels of 0.05 and 0.03 with a stiffness
    // of 20000 give -400 on the first wheel and +400 on the second.
    const float f = (second->travel - first->travel) * group.antiRollStiffness;
    first->antiRollForce = f;
    second->antiRollForce = -f;
    // Only the first wheel is asked, so both wheels of an axle must agree on being driven.
    if (!first->driven) {
      first->wheelTorque = 0.0f;
      second->wheelTorque = 0.0f;
      continue;
    }
    const float half = axleTorque[a] * 0.5f;
    const float w1 = ForwardSpin(first->angularVelocity), w2 = ForwardSpin(second->angularVelocity);
    // An even split, which stands for every diffType other than 2 and 3.
    float t1 = half, t2 = half;
    if (group.diffType == 2) {
      const float d = (w2 - w1) * static_cast<float>(group.viscousTorque);
      t1 = half + d;
      t2 = half - d;
    } else if (group.diffType == 3) {
      const CarWheel* faster = w1 <= w2 ? second : first;
      ClutchPackSplit(half, w1, w2, group, faster->inertia, h, &t1, &t2);
    }
    first->wheelTorque = ForwardSpin(t1);
    second->wheelTorque = ForwardSpin(t2);
  }

  // Each wheel: its travel, steering angle, brake and tyre forces.
  const float p = static_cast<float>(Setup().parallelSteer) * 0.01f;
  float sum = 0.0f;
  for (int32_t i = 0; i < wheelCount; ++i) {
    CarWheel& w = wheels[i];
    const uint32_t axle = w.axle & 1u;
    const TyreShape& shape = tyreShapes[axle];
    if (w.suspensionType != 0 && !single) {
      w.travel += h * w.travelVelocity;
      // Travel stays within 0..maxTravel. The velocity is cleared at either stop so the wheel does
      // not keep pressing into it.
      if (w.travel < 0.0f) {
        w.travel = 0.0f;
        w.travelVelocity = 0.0f;
      } else if (w.travel > w.maxTravel) {
        w.travel = w.maxTravel;
        w.travelVelocity = 0.0f;
      }
      w.UpdateGeometry(shape);
    }
    if (axle == 0) {
      w.steeringAngle = 0.0f;
    } else if (w.side == 0.0f) {
      w.steeringAngle = steerAngle;
    } else {
      float A = 0.0f;
      if (turnDirection == 1) {
        // Each wheel points along its own circle round the turn centre. With wheelbase 2.5 and
        // radius 24.9, a nominalLateral of -0.75 gives 0.103 rad and +0.75 gives 0.097 rad, so the
        // inner wheel turns more.
        A = sim::Atan(wheelbase / (w.nominalLateral + turningRadius));
      } else if (turnDirection == 2) {
        A = -sim::Atan(wheelbase / (turningRadius - w.nominalLateral));
      }
      // parallelSteer is a percentage: 100 gives both wheels steerAngle itself, 0 gives each its
      // own circle's angle.
      w.steeringAngle = p * steerAngle + (1.0f - p) * A;
    }
    w.steeringAngle += w.toe * w.side;
    // The 0.1 keeps a trace of braking torque on a wheel with the pedal released. The handbrake
    // acts on the rear axle only.
    float brake = w.maxBrakeTorque * smoothedBrake + 0.1f;
    if (axle == 0) brake += Setup().brakeTorque * handbrake;
    const Vec3 H = Add(Mul(orientation, w.hub), displacement);
    Vec3 E = {0.0f, 0.0f, 0.0f};
    if (definitionFlags & kCarFlagWingsToTyres) E = Scale(aeroRecords[axle].verticalForce, 0.5f);
    w.TyreSubStepForce(orientation, H, brake, single ? nullptr : &steerAxisTorque, *this, E);
    if (w.driven) sum += (axle ? frontTorqueFactor : rearTorqueFactor) * ForwardSpin(w.rotation);
  }

  steeringTorqueSum += steerAxisTorque;

  // A locked axle turns its two wheels together.
  for (int a = 0; a < 2; ++a) {
    const TyreShape& s = tyreShapes[a];
    if (!s.lockedAxle || !s.leftWheel || !s.rightWheel) continue;
    CarWheel& w1 = *s.leftWheel;
    CarWheel& w2 = *s.rightWheel;
    // Averaging leaves the sum of the two rotations unchanged, so the drivetrain total gathered in
    // the wheel loop still holds.
    const float omega = 0.5f * (w1.angularVelocity + w2.angularVelocity);
    const float rot = 0.5f * (w1.rotation + w2.rotation);
    w1.angularVelocity = w2.angularVelocity = omega;
    w1.rotation = w2.rotation = rot;
    w1.rotationAngle += rot;
    WrapAngle(w1.rotationAngle);
    w2.rotationAngle = w1.rotationAngle;
  }

  // The propshaft speed and the engine's side of the clutch from the driven wheels.
  if (drivenWheelCount < 1) {
    propshaftSpeed = 0.0f;
    // Equal angles mean no twist in the clutch spring, so nothing is stored up to jolt the car
    // when drive returns.
    engine.clutchSideAngle = engine.crankAngle;
    return;
  }
  const float perWheel = sum / static_cast<float>(drivenWheelCount);
  propshaftSpeed = std::fabs(perWheel / h * finalDrive);
  if (neutral) {
    engine.clutchSideAngle = engine.crankAngle;
    return;
  }
  const float x = perWheel * engine.overallRatio;
  engine.clutchSideAngle += x;
  wheelEngineSpeed = x / h;
  // The wheels turn the engine here. Crank and clutch side advance by the same x, which keeps the
  // twist, and the engine speed is not allowed below zero.
  if (single && engine.clutchPedal < 0.5f) {
    engine.crankAngle += x;
    engine.speed = x / h > 0.0f ? x / h : 0.0f;
  }
}

// ---------------------------------------------------------------------------
// Clutch
// ---------------------------------------------------------------------------

void Engine::ClutchStep() {
  if (overallRatio == 0.0f) {
    clutchTorque = 0.0f;
    clutchSlipping = 0;
    return;
  }
  const float f = (1.0f - clutchPedal) * (1.0f - clutchHeat);
  float C = f * clutchCapacity;
  // A slipping clutch has a limit 10 % lower, so it must drop clearly below the full limit to grip
  // again instead of flickering between the two states.
  if (clutchSlipping) C *= 0.9f;
  const float t = (crankAngle - clutchSideAngle) * clutchStiffness;
  if (t > C && clutchStiffness > 0.0f) {
    // The slipped angle. With stiffness 1000, C 300 and a twist of 0.4, t is 400 and d is 0.1,
    // which leaves a twist of 0.3 that carries exactly C.
    const float d = (t - C) / clutchStiffness;
    clutchSideAngle += d;
    clutchTorque = C;
    clutchSlipping = 1;
    clutchHeat += 0.0002f * d * f;
  } else if (t < -C && clutchStiffness > 0.0f) {
    const float d = (-C - t) / clutchStiffness;
    clutchSideAngle -= d;
    clutchTorque = -C;
    clutchSlipping = 1;
    clutchHeat += 0.0002f * d * f;
  } else {
    clutchTorque = t;
    clutchSlipping = 0;
  }
  if (clutchHeat > 1.0f) clutchHeat = 1.0f;
  // Cools only while gripping, and snaps to zero at the end so the decay does not run on for ever.
  if (!clutchSlipping && clutchHeat != 0.0f) clutchHeat = clutchHeat > 0.0002f ? clutchHeat * 0.999998f : 0.0f;
}

// One call cools as much as about twenty gripping calls of ClutchStep.
void Engine::CoolClutch() { clutchHeat = clutchHeat > 0.0002f ? clutchHeat * 0.99996f : 0.0f; }

// ---------------------------------------------------------------------------
// Gear-rule helpers and brake help
// ---------------------------------------------------------------------------

float Car::EngineSpeedFromWheels() const {
  const float r = tyreShapes[0].radius;
  if (!(r > 0.0f)) return 0.0f;
  return speed * engine.overallRatio / r;
}

// Returns 0 to stay, 1 to shift down and 2 to shift up. The stall test comes first so that it also
// works with the clutch pressed.
int32_t Car::ChooseAutoShift(float w) const {
  const int32_t gear = gearIndex;
  // A stalling engine under throttle shifts down.
  if (w < 0.75f * engine.idleSpeed && gear > 2 && engine.throttle > 0.5f) return 1;
  // No shift in neutral or with the clutch pressed.
  if (gear == 1 || engine.clutchPedal > 0.75f) return 0;
  // The power at an engine speed (with full boost on a turbo).
  const float b = (engine.flags & kEngineTurbo) ? 1.0f + engine.maxBoost : 1.0f;
  const auto P = [&](float v) { return (engine.Friction(v) + engine.Torque(v) * b) * v; };
  // Gears are indices below top, so gear < top - 1 keeps gear + 1 inside the ratios.
  const int32_t top = gearPositions > 10 ? 10 : gearPositions;
  // Above peak power: up when the driven wheels grip and the next gear gives more power.
  if (gear >= 2 && gear < top - 1 && w > engine.maxPowerSpeed) {
    if (engine.clutchPedal > 0.05f) return 0;
    for (int32_t i = 0; i < wheelCount; ++i) {
      const CarWheel& wh = wheels[i];
      if (!wh.driven) continue;
      // One driven wheel that spins or hangs in the air holds the gear, as the engine speed then
      // says little about the road speed.
      if (wh.combinedSlip > wh.displayedSlipLimit || !wh.groundContact) return 0;
    }
    // The rev limiter starts to cut at this same point, so the shift no longer waits for a gain in
    // power.
    if (w > 0.99f * engine.maxSpeed) return 2;
    if (gearRatios[gear] != 0.0f && P(w * gearRatios[gear + 1] / gearRatios[gear]) > P(w)) return 2;
    return 0;
  }
  // Below peak power: down when the lower gear gives more power under the peak.
  if (gear > 2 && gear < 10 && w < engine.maxPowerSpeed && gearRatios[gear] != 0.0f) {
    // The engine speed after the shift: 400 rad/s with ratios 1.5 and 2.0 becomes 533. It must
    // stay under the power peak, or the rule above could ask for the higher gear again.
    const float w2 = w * gearRatios[gear - 1] / gearRatios[gear];
    if (P(w2) > P(w) && w2 < engine.maxPowerSpeed) return 1;
  }
  return 0;
}

// Starts the 0.2 countdown when an axle has no wheel on the ground with slip below twice its
// limit; wheels in the air do not clear their axle. Nothing is tested again until the countdown is
// back at zero.
void Car::UpdateBrakeHelp() {
  if (countdowns[kCountBrakeHelp] != 0.0f || !(speed > 5.0f)) return;
  bool locking[2] = {true, true};
  for (int32_t i = 0; i < wheelCount; ++i) {
    const CarWheel& w = wheels[i];
    if (w.groundContact && w.combinedSlip < 2.0f * w.displayedSlipLimit) locking[w.axle & 1u] = false;
  }
  if (locking[0] || locking[1]) countdowns[kCountBrakeHelp] = 0.2f;
}
