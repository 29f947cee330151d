// The car's physics step: the control words become pedal positions and
// driver aids, then steering, engine, clutch, drivetrain, every wheel with its
// tyre and the body run in 20 sub-steps (one step for a low-detail car), and
// the end of the step commits the motion and updates the tyre heat and the
// read-outs.
#include <cmath>

#include "base/fixedmath_sim.h"
#include "net/netstate.h"
#include "services/session.h"
#include "vehicle/bodymath.h"
#include "vehicle/bodyworld.h"
#include "vehicle/car.h"
#include "vehicle/contacts.h"
#include "vehicle/pitstop.h"

using namespace bodymath;

namespace {

constexpr float kWordScale = 1.5259022e-05f;  // 1 / 65535

// Moves towards the target by at most 0.2 per step.
float Slew(float old, float target) {
  const float d = target - old;
  // Within 0.2 the target is hit exactly, so the value can't overshoot or swing around it. A pedal
  // going from 0 to 1 takes about five steps.
  if (std::fabs(d) <= 0.2f) return target;
  return d > 0.0f ? old + 0.2f : old - 0.2f;
}

float Max(float a, float b) { return a > b ? a : b; }
float Min(float a, float b) { return a < b ? a : b; }

Vec3 Column(const Mat3& R, int c) { return {R.m[0][c], R.m[1][c], R.m[2][c]}; }

Vec3 Blend(const Vec3& p, const Vec3& c, float a, float b) { return Add(Scale(p, a), Scale(c, b)); }

Vec3 Normalised(const Vec3& v) {
  const float l = std::sqrt(Dot(v, v));
  if (!(l > 0.0f)) return v;
  return Scale(v, 1.0f / l);
}

}  // namespace

float ClutchHoldTarget(float clutch, float countdown, float holdTime) {
  // The clutch stays fully pressed until half the hold time is left, then is released evenly: with
  // a hold of 0.4 and 0.1 left the result is 0.5. The driver's own pedal can raise it but not
  // lower it. A hold time of 0 gives 1 without a division.
  if (!(countdown > 0.0f)) return clutch;
  const float half = 0.5f * holdTime;
  const float v = countdown < half ? countdown / half : 1.0f;
  return Max(clutch, v);
}

float SpeedLimitedThrottle(float throttle, float speed, uint8_t limitKmh) {
  // A limit of 0 switches the limiter off. The throttle fades over the last eighth below the
  // limit: 80 km/h is 22.2 m/s, so fading starts at 19.4, half is left at 20.8 and nothing from
  // 22.2.
  if (limitKmh == 0) return throttle;
  const float limit = limitKmh * 0.2777778f;
  const float band = limit * 0.125f;
  if (!(speed > limit - band)) return throttle;
  const float t = throttle * (1.0f - (speed - limit + band) / band);
  return t < 0.0f ? 0.0f : t;
}

float TractionCut(float r, float x, float speed, float vm) {
  if (!(r > 1.0f + x)) return 0.0f;
  // The cut grows from 0 at 1 + x to 1 at 1 + 1.5x: with x = 0.1, r = 1.12 gives 0.4. With x = 0
  // the result is 1 straight away and the division isn't reached.
  float cut = r > 1.0f + 1.5f * x ? 1.0f : (r - (1.0f + x)) / (0.5f * x);
  // Fades in between vm and 1.5 vm; at vm = 10 and speed 12.5 the cut is halved. Below vm the
  // factor would turn negative, so the caller must ask for speed > vm, as
  // GearingAndTractionControl does.
  if (speed < 1.5f * vm && vm > 0.0f) cut *= (speed - vm) / (0.5f * vm);
  return cut;
}

float BrakeHelpLimit(float brake, float countdown) {
  if (!(countdown > 0.0f)) return brake;
  // The cap is 1 at 0.2 left, about 0.67 at 0.1, and falls to a third as the countdown ends; after
  // that the pedal counts in full.
  return Min(brake, countdown * 0.667f / 0.2f + 0.333f);
}

const CarSetup& Car::Setup() const {
  // A shared all-zero set-up stands in for a missing one, so callers need no null test; its zero
  // engineBrakeReduction switches that aid off.
  static const CarSetup none = {};
  return setup ? *setup : none;
}

void Car::SetLightGroup(int32_t index, uint8_t on) {
  if (index < 0 || index >= kCarLightGroups) return;
  LightGroup& g = lightGroups[index];
  g.state = on;
  for (uint32_t* target : g.targets) {
    if (target) *target = on ? g.onValue : g.offValue;
  }
}

int32_t Car::ReadyToRest() {
  const CarRestInputs in = {static_cast<uint8_t>(engine.running != 0), speed, engine.speed, localAcceleration,
                            race.pitPhase, race.pitLaneState};
  return ::ReadyToRest(race.restCounter, in, this);
}

void Car::PutToRest() {
  PutBodyToRest(*this);
  // SpeedAndOrientation isn't reached in a step that rests, so the read-outs are cleared here.
  speed = 0.0f;
  speedometerSpeed = 0.0f;
  engine.speed = 0.0f;
}

void Car::RestingStep() {
  engine.CoolClutch();
  if (showroom) return;
  for (int32_t i = 0; i < wheelCount; ++i) {
    wheels[i].UpdateTemperatures(tyreShapes[wheels[i].axle & 1u], SIM_STEP, 1.0f, false);
  }
}

inline bool Car::ParkedCarStepEnds(float dt) {
  if (remoteStateStatus == -1) return true;
  const int32_t age = stepCounter - remoteStateStep;
  // Ages count steps of 0.01 s, so more than 1.5 s without a new state disables the car. The
  // status becomes 1 at the same time, which also keeps the dead reckoning below from moving it.
  if (age > 150) {
    remoteStateStatus = 1;
    stateAge = static_cast<float>(age) * 0.01f;
    enabled = 0;
  }
  if (!enabled) {
    if (remoteStateStatus == 0) {
      // velocity x 0.01 s in 16.16: velocity x 655.36 per axis.
      position = WrapAdd(position, FixedVec3{RoundToInt(velocity.x * 655.36f), RoundToInt(velocity.y * 655.36f),
                                             RoundToInt(velocity.z * 655.36f)});
      predictedPosition = position;
      UpdateStoppedFlag();
    }
    UpdateRaceProgress(dt, 0);
    return true;
  }
  return false;
}

inline void Car::SignalsAndPitLaneRules(CarStepState& state) {
  // A slot of -1 marks a parked car; the pit lane rules, driver switches, flag checks and contact
  // damage test it and skip such a car.
  state.slot = parked ? -1 : PlayerRow();
  UpdateSignalTimers();
  const int32_t changed = UpdateStoppedFlag();
  if (state.slot >= 0) ApplyPitLaneRules(state.slot, state.dt, changed);

  state.idle = engine.idleSpeed;
  state.neutral = gearIndex == 1;
}

inline void Car::ClutchHold(CarStepState& state) {
  const float dt = state.dt, idle = state.idle;
  const bool neutral = state.neutral;
  float& c = state.clutchTarget;
  if (autoClutch && !neutral && engine.speed < 0.75f * idle) countdowns[kCountClutchHold] = gearChangeTimes[0];

  c = controls[ControlWord::kClutch] * kWordScale;
  if (countdowns[kCountClutchHold] > 0.0f) {
    c = ClutchHoldTarget(c, countdowns[kCountClutchHold], gearChangeTimes[0]);
    countdowns[kCountClutchHold] = Max(0.0f, countdowns[kCountClutchHold] - dt);
  }
}

inline void Car::Handbrake(const CarStepState& state) {
  // Once above 0.1 at standstill, the handbrake locks fully on and ignores its control until the
  // car moves or is in gear with the clutch let in. clutchPedal still has the previous step's
  // value here.
  if (race.stopped && handbrake > 0.1f && (state.neutral || engine.clutchPedal > 0.9f)) {
    handbrake = 1.0f;
  } else {
    handbrake = controls[ControlWord::kHandbrake] * kWordScale;
  }
}

inline void Car::AutomaticClutch(CarStepState& state) {
  const float idle = state.idle, t = state.throttlePedal;
  float& c = state.clutchTarget;
  if (autoClutch && !state.neutral && wheelEngineSpeed < 1.1f * engine.speed) {
    const float target = Max(1.5f * idle, t * engine.maxTorqueSpeed * 0.667f);
    float v;
    // The clutch is fully pressed up to 1.25 times idle, then released linearly up to the target
    // speed. With idle 100, full throttle and maxTorqueSpeed 500 the target is 333.5; at engine
    // speed 200, v is 1 - 75 / 208.5, about 0.64.
    if (engine.speed - idle < 0.25f * idle) {
      v = 1.0f;
    } else {
      const float span = target - 1.25f * idle;
      v = span != 0.0f ? 1.0f - (engine.speed - 1.25f * idle) / span : 0.0f;
      v = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
    }
    c = Max(c, v);
  }
}

inline void Car::Throttle(CarStepState& state) {
  const float dt = state.dt, idle = state.idle, t = state.throttlePedal;
  // The idle throttle of a running engine below idle speed.
  const float base = engine.running && engine.speed < idle && idle > 0.0f ? 1.0f - engine.speed / idle : 0.0f;
  float T = Min(Max(base, t), 1.0f);

  T = SpeedLimitedThrottle(T, speed, race.speedLimiter);

  // Slewed, then cut by the countdowns and the upshift, raised by the blip.
  engine.throttle = Slew(engine.throttle, T);
  // Zeroing the throttle also resets the value that Slew starts from, so after the cut it climbs
  // back by at most 0.2 a step.
  if (countdowns[kCountThrottleCut] > 0.0f) {
    engine.throttle = 0.0f;
    countdowns[kCountThrottleCut] = Max(0.0f, countdowns[kCountThrottleCut] - dt);
  }
  if (upshiftThrottleCut) {
    if (EngineSpeedFromWheels() < engine.speed) {
      engine.throttle = 0.0f;
    } else {
      upshiftThrottleCut = 0;
    }
  }
  if (countdowns[kCountBlip] > 0.0f) {
    // Half throttle at the start of the blip, falling to 0 with the countdown. It comes after the
    // cuts so that it can open a throttle they closed.
    if (gearChangeTimes[2] > 0.0f) engine.throttle = Max(engine.throttle, 0.5f * countdowns[kCountBlip] / gearChangeTimes[2]);
    countdowns[kCountBlip] = Max(0.0f, countdowns[kCountBlip] - dt);
  }
}

inline void Car::Brakes(const CarStepState& state) {
  const float dt = state.dt;
  float b = controls[ControlWord::kBrake] * kWordScale;
  if (brakeHelp && !parked) {
    UpdateBrakeHelp();
    if (countdowns[kCountBrakeHelp] > 0.0f) {
      b = BrakeHelpLimit(b, countdowns[kCountBrakeHelp]);
      countdowns[kCountBrakeHelp] = Max(0.0f, countdowns[kCountBrakeHelp] - dt);
    }
  }
  smoothedBrake = Slew(smoothedBrake, b);

  // A held remote car or a car in the pit work stands on its brakes.
  if ((parked && race.remoteHeld) || (!parked && race.pitPhase != 0)) {
    smoothedBrake = Max(smoothedBrake, race.stopped ? 0.125f : 0.5f);
    // ClutchHold has already run in this step, so the restarted hold acts from the next step on.
    if (parked || race.pitLaneState != kPitLaneDone) countdowns[kCountClutchHold] = gearChangeTimes[0];
  }
}

inline void Car::EngineBrakeReduction() {
  // tractionControlFactor still has the previous step's value here, since
  // GearingAndTractionControl resets it later; the step after a traction cut thus gets no
  // reduction.
  if ((driverAidEquipment & kAidEngineBrake) && tractionControlFactor == 1.0f && Setup().engineBrakeReduction != 0 &&
      gearIndex >= 2 && engine.clutchPedal < 0.05f) {
    const float Tm = engine.Torque(engine.speed);
    const float Tf = engine.Friction(engine.speed);
    // Opens the throttle far enough for engine torque to offset the given percentage of friction:
    // friction 40, setting 50 and torque 200 give 0.1. The test against 1 avoids dividing by
    // almost nothing.
    if (Tm > 1.0f) engine.throttle = Max(engine.throttle, std::fabs(Tf * Setup().engineBrakeReduction * 0.01f / Tm));
  }
}

inline void Car::BrakeReverseAndFlashLights() {
  if (vehicleClass != 10) {
    const uint32_t on = smoothedBrake >= 0.05f ? 1u : 0u;
    if (on != brakeLightsOn) {
      brakeLightsOn = on;
      SetLightGroup(kCarLightBrake, static_cast<uint8_t>(on));
    }
  }
  {
    const uint32_t on = gearIndex <= 0 ? 1u : 0u;
    if (on != reverseLightsOn) {
      reverseLightsOn = on;
      SetLightGroup(kCarLightReverse, static_cast<uint8_t>(on));
    }
    const uint32_t flash = controls[ControlWord::kFlash] != 0 ? 1u : 0u;
    if (flash != flashOn) {
      flashOn = flash;
      SetLightGroup(kCarLightFlash, static_cast<uint8_t>(flash));
    }
  }
}

inline void Car::FuelAndIgnitionCut(CarStepState& state) {
  const float dt = state.dt;
  // The exact comparison works because TwentySubSteps clamps the fuel at 0.
  if (engine.running && fuel == 0.0f) engine.Stop();

  state.ignitionCut = false;
  if (countdowns[kCountIgnitionCut] > 0.0f) {
    countdowns[kCountIgnitionCut] = Max(0.0f, countdowns[kCountIgnitionCut] - dt);
    if (engine.running) {
      engine.running = 0;
      // Set just for an engine that was running, so RestoreIgnitionAndThrottle can't start a
      // stopped one.
      state.ignitionCut = true;
    }
  }
}

inline void Car::CountGearShift() {
  if (gearIndex != lastGear) {
    if (gearIndex != 1) soundCues.gearShifts = static_cast<uint8_t>(soundCues.gearShifts + 1);
    lastGear = static_cast<uint8_t>(gearIndex);
  }
}

inline void Car::GearingAndTractionControl(CarStepState& state) {
  const float t = state.throttlePedal;
  const int32_t g0 = gearIndex >= 0 && gearIndex < 10 ? gearIndex : 1;
  engine.overallRatio = gearRatios[g0] * finalDrive;
  tractionControlFactor = 1.0f;
  revLimiterFactor = 1.0f;
  // TractionControl computes from this saved value in each sub-step, so cuts don't multiply up
  // over the step.
  state.throttleBeforeTraction = engine.throttle;

  state.tractionMinSpeed = static_cast<float>(Setup().tcMinSpeed);
  const float vm = state.tractionMinSpeed;
  state.traction = (driverAidEquipment & kAidTractionControl) && engine.throttle > 0.1f && t > 0.1f &&
               !race.tractionControlOff && speed > vm && engine.overallRatio > 1.0f && engine.clutchPedal < 0.5f;
  state.tractionSlip = Setup().tcSlip * 0.001f;

  state.sprungMass = mass;
  for (int32_t i = 0; i < wheelCount; ++i) state.sprungMass -= wheels[i].mass;
  state.crankDirection = Mul(orientation, crankAxis);
  state.power = 0.0f;
}

inline void Car::TractionControl(const CarStepState& state, float radiusRatio) {
  const float x = state.tractionSlip, vm = state.tractionMinSpeed;
  // The fastest front wheel serves as the road speed. With front spin 36, overall ratio 10, radius
  // ratio 1 and engine speed 400, r is 400 / 360 = 1.11, or 11 percent of slip. Without forward
  // spin there is no reference, and the method leaves before the division.
  float wf = 0.0f;
  for (int32_t i = 0; i < wheelCount; ++i) {
    if (wheels[i].axle == 1 && ForwardSpin(wheels[i].angularVelocity) > wf) wf = ForwardSpin(wheels[i].angularVelocity);
  }
  if (!(wf > 0.001f)) return;
  const float r = radiusRatio * engine.speed / (wf * engine.overallRatio);
  if (!(r > 1.0f + x)) return;
  const float cut = TractionCut(r, x, speed, vm);
  tractionControlFactor = 1.0f - cut;
  engine.throttle = (1.0f - cut) * state.throttleBeforeTraction;
}

// Forces of one (sub-)step of length h after the wheels ran.
inline void Car::SumBodyForces(const CarStepState& state, float h) {
  const float sprungMass = state.sprungMass, g = state.gravity;
  Vec3 F = state.aeroForce;
  // torque must already hold the aerodynamic part, and in full detail the engine's; wheels and
  // contacts add the moments of their forces about the reference point displacement.
  Vec3 Tq = torque;
  for (int32_t i = 0; i < wheelCount; ++i) {
    const CarWheel& w = wheels[i];
    F = Add(F, w.force);
    Tq = Add(Tq, Cross(Sub(w.contactPoint, displacement), w.force));
  }
  for (int32_t i = 0; i < contactCount; ++i) {
    const ContactPoint& cp = contacts[i];
    if (cp.forceState == kForceNone) continue;
    F = Add(F, cp.force);
    Tq = Add(Tq, Cross(Sub(cp.anchor, displacement), cp.force));
  }
  F.z += sprungMass * g;
  Tq = Add(Tq, Cross(Mul(orientation, sprungCentre), Vec3{0.0f, 0.0f, sprungMass * g}));
  force = F;
  torque = Tq;
  if (mass > 0.0f) velocity = Add(velocity, Scale(F, h / mass));
  // The subtraction shifts the torque from the reference point to the centre of mass before it
  // changes the angular momentum.
  angularMomentum = Add(angularMomentum, Scale(Sub(Tq, Cross(Mul(orientation, centreOfMass), F)), h));
  smoothedForce = Add(Scale(smoothedForce, 0.9f), Scale(F, 0.1f));
  smoothedAngularVelocity = Add(Scale(smoothedAngularVelocity, 0.9f), Scale(bodyAngularVelocity, 0.1f));
}

inline void Car::TwentySubSteps(CarStepState& state) {
  const float dt = state.dt, g = state.gravity;
  const Vec3 A = state.crankDirection;
  const Vec3 Ta = state.aeroTorque;
  float& power = state.power;
  const float h = dt * 0.05f;
  // Starts at the last step's angle and adds a twentieth per sub-step, so the final sub-step runs
  // at controlSteer.
  steeringInput = previousControlSteer;
  steeringRate = (controlSteer - previousControlSteer) / 20.0f / h;
  steeringTorqueSum = 0.0f;
  float fuelUsed = 0.0f;
  const float steerStep = (controlSteer - previousControlSteer) / 20.0f;
  PrepareTyreSteps(h, 0, g);
  for (int step = 0; step < kBodySubSteps; ++step) {
    // The contact weights run from 1 and 0 in the first sub-step to 0.05 and 0.95 in the last, so
    // the surface moves evenly from the previous contact towards the current one and doesn't jump.
    const float a = static_cast<float>(kBodySubSteps - step) / 20.0f;
    const float bb = static_cast<float>(step) / 20.0f;
    steeringInput += steerStep;
    SteeringStep(h);
    if (state.traction) TractionControl(state, tyreRadiusRatio);
    engine.ClutchStep();
    const float te = engine.Step(h, &power, &revLimiterFactor);
    // An assignment and not a sum: it drops the total that SumBodyForces left in torque the last
    // time it ran.
    torque = Scale(A, te);
    fuelUsed += h * power * 1.75f * 3.3333333e-08f;
    torque = Add(torque, Ta);
    if (vehicleClass == 0) {
      const Vec3 xa = Column(orientation, 0), ya = Column(orientation, 1);
      if (speed < 4.0f && std::fabs(xa.z) < 0.5f) {
        // A righting and damping torque about the body's y axis: full at standstill, half at speed
        // 2 and gone at 4, so it doesn't jump at that speed limit.
        const float q = (2500.0f * xa.z - 500.0f * Dot(ya, bodyAngularVelocity)) * (1.0f - 0.25f * speed);
        torque = Add(torque, Scale(ya, q));
      }
    }
    Integrate(h);
    bodyAngularVelocity = AngularVelocity();
    for (int32_t i = 0; i < wheelCount; ++i) {
      CarWheel& w = wheels[i];
      if (w.groundContact) {
        w.groundNormal = Blend(w.previousGroundNormal, w.currentGroundNormal, a, bb);
        w.groundPoint = Blend(w.previousGroundPoint, w.currentGroundPoint, a, bb);
        w.subGrip = a * w.previousGrip + bb * w.currentGrip;
      }
      if (w.rimContact) {
        w.subRimNormal = Blend(w.previousRimNormal, w.rimNormal, a, bb);
        w.subRimPoint = Blend(w.previousRimPoint, w.rimPoint, a, bb);
        w.rimFriction = a * w.previousRimFriction + bb * w.currentRimFriction;
      }
    }
    StepWheels(h, 0);
    for (int32_t i = 0; i < contactCount; ++i) {
      ContactPoint& cp = contacts[i];
      if (cp.kind == kContactNone) continue;
      cp.subNormal = Blend(cp.previousNormal, cp.currentNormal, a, bb);
      cp.subPoint = Blend(cp.previousPoint, cp.currentPoint, a, bb);
      cp.subGrip = a * cp.previousGrip + bb * cp.currentGrip;
    }
    ApplyContactForces(h, &stepEffects, step == kBodySubSteps - 1);
    SumBodyForces(state, h);
  }
  fuel = Max(0.0f, fuel - fuelUsed);
  fuelUsedLastStep = fuelUsed;
  engine.smoothedIntakePressure = Max(0.0f, 0.95f * engine.smoothedIntakePressure + 0.05f * engine.intakePressure);
  steeringTorqueSum *= 0.05f;
}

inline void Car::OneLowDetailStep(CarStepState& state) {
  const float dt = state.dt, g = state.gravity;
  float& power = state.power;
  steeringInput = controlSteer;
  steeringTorqueSum = 0.0f;
  steeringRate = (controlSteer - previousControlSteer) / dt;
  SteeringStepDirect();
  torque = state.aeroTorque;
  if (state.traction) TractionControl(state, 1.0f);
  engine.ClutchStep();
  // In neutral or with the clutch at least half pressed the engine turns on its own and the clutch
  // side follows the crank, so that no angle difference builds up; otherwise engine and drivetrain
  // step as one.
  if (gearIndex == 1 || engine.clutchPedal >= 0.5f) {
    engine.Step(dt, &power, &revLimiterFactor);
    engine.clutchSideAngle = engine.crankAngle;
  } else {
    engine.StepLocked(dt, &power, &revLimiterFactor);
  }
  Integrate(dt);
  bodyAngularVelocity = AngularVelocity();
  for (int32_t i = 0; i < wheelCount; ++i) {
    CarWheel& w = wheels[i];
    w.groundNormal = w.currentGroundNormal;
    w.groundPoint = w.currentGroundPoint;
    w.subGrip = w.currentGrip;
    w.subRimNormal = w.rimNormal;
    w.subRimPoint = w.rimPoint;
    w.rimFriction = w.currentRimFriction;
  }
  for (int32_t i = 0; i < contactCount; ++i) {
    ContactPoint& cp = contacts[i];
    cp.subNormal = cp.currentNormal;
    cp.subPoint = cp.currentPoint;
    cp.subGrip = cp.currentGrip;
  }
  PrepareTyreSteps(dt, 1, g);
  StepWheels(dt, 1);
  ApplyContactForces(dt, &stepEffects);
  SumBodyForces(state, dt);
  engine.smoothedIntakePressure = Max(0.0f, engine.intakePressure);
}

inline void Car::RestoreIgnitionAndThrottle(const CarStepState& state) {
  if (state.ignitionCut) engine.running = 1;
  // Without kAidTractionInStep the cut throttle stays and 2 marks that a cut took place; with it,
  // the throttle from before the cut returns.
  if (!(driverAidEquipment & kAidTractionInStep)) {
    if (tractionControlFactor != 1.0f) tractionControlFactor = 2.0f;
  } else {
    engine.throttle = state.throttleBeforeTraction;
  }
}

inline void Car::StoppedCarActivity() {
  if (race.stopped) {
    const int32_t activity = ControlActivity(controls.words);
    const int32_t diff = activity - race.storedActivity;
    // The reference moves just when the change reaches 512, so slow movements of the controls add
    // up and count in the end.
    if (diff >= 512 || diff <= -512) {
      race.storedActivity = activity;
      race.stopStep = stepCounter;
      race.restCounter = 0;
    }
  }
}

inline void Car::TyreHeatAndDestroyedTyres(float dt) {
  race.destroyedTyres = 0;
  if (!showroom) {
    for (int32_t i = 0; i < wheelCount; ++i) {
      CarWheel& w = wheels[i];
      w.UpdateTemperatures(tyreShapes[w.axle & 1u], dt, std::sqrt(coolingAirspeed + 1.0f), parked != 0);
      race.destroyedTyres = static_cast<uint8_t>(race.destroyedTyres + (w.tyreDestroyed ? 1 : 0));
    }
  }
}

inline void Car::SpeedAndOrientation(const CarStepState& state) {
  speed = std::sqrt(Dot(velocity, velocity));
  if (mass > 0.0f) smoothedAcceleration = Add(Scale(smoothedAcceleration, 0.9f), Scale(force, 0.1f / mass));
  if (!parked) {
    // The orientation made orthonormal again.
    const Vec3 y = Normalised(Column(orientation, 1));
    // y keeps its direction, and z and x are rebuilt from it. xx needs no normalising, as it is
    // the cross product of two perpendicular unit vectors.
    const Vec3 z = Normalised(Cross(Column(orientation, 0), y));
    const Vec3 xx = Cross(y, z);
    const Vec3 cols[3] = {xx, y, z};
    for (int col = 0; col < 3; ++col) {
      orientation.m[0][col] = cols[col].x;
      orientation.m[1][col] = cols[col].y;
      orientation.m[2][col] = cols[col].z;
    }
    if (state.slot >= 0) CheckFlagsAndLimits(state.slot);
  }
  if (mass > 0.0f) {
    const float k = 1.0f / mass / 9.81f;
    localAcceleration = {Dot(Column(orientation, 0), smoothedForce) * k, Dot(Column(orientation, 1), smoothedForce) * k,
                         Dot(Column(orientation, 2), smoothedForce) * k};
  }
}

inline void Car::EndOfStep(const CarStepState& state) {
  const float dt = state.dt;
  StoppedCarActivity();
  TyreHeatAndDestroyedTyres(dt);
  SpeedAndOrientation(state);
  UpdateRaceProgress(dt, lowDetail ? 0u : 1u);
  if (Session().HotLapCheckOn() && WheelSurfaceCheck() == 0) Session().InvalidateHotLap(0);
  if (!lowDetail) UpdateSpeedometer();
}

// Prepares a step and tells the caller how to go on: kMotion means that stepState is complete and
// StepMotion and EndStep must follow; kRested and kEnded mean that the car gets no motion in this
// step.
StepSplit Car::BeginStep(float dt, float gravity) {
  // The hold of the lap time's display.
  if (race.lapTimeHold > 0) race.lapTimeHold -= 10;

  // A remote or driverless car.
  if (parked && ParkedCarStepEnds(dt)) return StepSplit::kEnded;

  CarStepState& state = stepState;
  // A fresh state clears what the last step left. It is a member because StepMotion and EndStep go
  // on reading it after this method returns.
  state = CarStepState{};
  state.dt = dt;
  state.gravity = gravity;
  SignalsAndPitLaneRules(state);
  ClutchHold(state);
  if (state.slot >= 0) ApplyDriverSwitches(state.slot);
  Handbrake(state);
  if (!showroom && ReadyToRest()) {
    PutToRest();
    return StepSplit::kRested;
  }
  if (race.pendingReset != 0) {
    PendingReset();
    return StepSplit::kEnded;
  }

  // The pedals and the driver aids.
  state.throttlePedal = controls[ControlWord::kThrottle] * kWordScale;
  AutomaticClutch(state);
  engine.clutchPedal = Slew(engine.clutchPedal, state.clutchTarget);
  Throttle(state);
  Brakes(state);
  EngineBrakeReduction();
  BrakeReverseAndFlashLights();
  if (state.slot >= 0 && gMultiplayerOn) UpdateSendBudget();

  // Steering, aerodynamics, ignition and gearing.
  steeringTarget = ControlSteerAngle(controls[ControlWord::kSteer]);
  // The old angle must be saved before controlSteer is replaced, since the sub-steps run between
  // the two.
  previousControlSteer = controlSteer;
  controlSteer = steeringTarget;
  ComputeAero(state.aeroForce, state.aeroTorque);
  FuelAndIgnitionCut(state);
  CountGearShift();
  GearingAndTractionControl(state);
  return StepSplit::kMotion;
}

void Car::StepMotion() {
  CarStepState& state = stepState;
  stepEffects.Clear();
  for (int32_t i = 0; i < wheelCount; ++i) wheels[i].bodyEffects = &stepEffects;
  if (!lowDetail) {
    TwentySubSteps(state);
  } else {
    OneLowDetailStep(state);
  }
  powerOutput = state.power;
  RestoreIgnitionAndThrottle(state);
}

void Car::EndStep() {
  const CarStepState& state = stepState;
  if (!lowDetail && state.slot >= 0) ApplyContactDamage(state.slot);
  FinishStep();
  if (gSoloStepping) return;
  EndOfStep(state);
}

void Car::PhysicsStep(float dt, float gravity) {
  if (BeginStep(dt, gravity) != StepSplit::kMotion) return;
  StepMotion();
  // Effects gathered during the motion are applied once it is complete and before EndStep, then
  // cleared so that none is applied twice.
  for (const BodyEffect& e : stepEffects.list) ApplyBodyEffect(e);
  stepEffects.Clear();
  EndStep();
}
