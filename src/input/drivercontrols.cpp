/*
 * Turns axis values, buttons, keys and the pointer into the control words of one car. Update
 * drives it: it hands the previous steering, pedal, clutch and handbrake words to their channel
 * methods and stores what they return, then fills in the shift, switch, look, horn and flash
 * words. The axis values come from gAxisInputs, so the controls must have been polled beforehand.
 * Smoothed values, ramp levels, timers and latches live in DriverControls between calls; an extra
 * Update in a step would advance the ramps twice and use up button edges.
 */
#include "input/drivercontrols.h"

#include <cmath>

#include "base/config.h"
#include "base/fixedmath.h"
#include "base/mainwindow.h"
#include "net/packettype.h"
#include "base/simmath.h"
#include "input/controls.h"
#include "input/profile.h"
#include "services/input_devices.h"
#include "net/network.h"
#include "net/transport.h"
#include "services/session.h"
#include "vehicle/car.h"

namespace {

using sim::kPi;

// NaN fails both comparisons and comes out unchanged, which is why callers pass doubtful values
// through Finite first.
float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
float Finite(float v) { return std::isfinite(v) ? v : 0.0f; }

// A centred value -1..1 as a steering word 1..65535.
uint16_t SteerWord(float s) {
  // -1 gives 1, 0 gives 32768 and 1 gives 65535, so the centre is exact and both sides span 32767
  // steps.
  int32_t w = RoundToInt(Finite(s) * 32767.0f) + 32768;
  if (w < 1) w = 1;
  if (w > 65535) w = 65535;
  return static_cast<uint16_t>(w);
}

uint16_t LevelWord(float level) { return static_cast<uint16_t>(RoundToInt(Clamp(Finite(level), 0.0f, 1.0f) * 65535.0f)); }

// The speed-sensitive reduction factor (1 when R is 0).
float SpeedReduction(float r, float speed, float halfSpeed) {
  if (r == 0.0f) return 1.0f;
  // Written as a negated test so that NaN lands here too; the full reduction applies and the
  // division below is avoided.
  if (!(halfSpeed > 0.0f)) return 1.0f - r;
  // With r 0.4 the factor is 1 at standstill, 0.6 + 0.4 / 2 = 0.8 at halfSpeed, and nears 0.6 at
  // high speed.
  return (1.0f - r) + r / (Finite(speed) / halfSpeed + 1.0f);
}

bool ChildOpen() { return Session().ChildScreenOpen(); }

// The pointer's horizontal position over the client area as -1..1; 0 for a
// client area without width.
float PointerCentred() {
  const int32_t width = gDisplayWidth;
  if (width <= 0) return 0.0f;
  int32_t x = gMouseHoverX;
  if (x < 0) x = 0;
  if (x > width - 1) x = width - 1;
  // For a width of 800, x 0 gives -1, 400 gives 0 and 799 gives 0.9975.
  return static_cast<float>(x - width / 2) * (2.0f / static_cast<float>(width));
}

uint16_t AnalogueSteer(DriverControls& s, int n, uint16_t w0, float v, bool mouse) {
  const Car& car = *s.car;
  const float k = gConfig.steerSmooth;
  // Keeps the share k of the last result: with k 0.75, a jump from 0 to 1 gives 0.25, then 0.4375.
  float x = (1.0f - k) * Finite(v) + k * Finite(s.smoothedSteer);
  // Stored before the speed reduction and the curves, so these do not feed back into the
  // smoothing.
  s.smoothedSteer = x;
  x *= SpeedReduction(gConfig.speedSteerReductionWm, car.speed, gConfig.halfReduceSpeedWm);
  if (mouse) {
    x = BlendCubic(x, gConfig.mouseNonLinear);
  } else if (const float c = gConfig.turnCompensation; c != 0.0f) {
    // The lock is in radians to one side; times 360 / pi makes it lock-to-lock degrees, the unit
    // of wheelTurn.
    const float carTurn = car.steeringWheelLock * 360.0f / kPi;
    const float wheelTurn = gControls.wheelTurn;
    if (wheelTurn < carTurn) {
      // The player's wheel turns less than the car's, so the response is curved rather than
      // scaled: 270 against 540 degrees with c at 1 gives a blend of 0.5.
      x = BlendCubic(x, (1.0f - wheelTurn / carTurn) * c);
    } else if (carTurn > 0.0f && wheelTurn > 0.0f) {
      // The player's wheel turns further than the car's, so the two are matched degree for degree.
      // 900 against 450 gives r 0.5: an x of 0.25 becomes 0.5, and from 0.5 on the car is at full
      // lock.
      const float r = carTurn / wheelTurn;
      x = Clamp(x, -r, r) / r;
    } else {
      x = 0.0f;  // a car without a steering-wheel turn steers nothing
    }
  }
  return InterpolateWord(w0, SteerWord(x), n);
}

// Works in radians with left positive. The result is the sum of an offset a, which follows the
// car's slide, and keyboardSteerAngle, which ramps towards a target while keys are held and back
// to 0 when they are not.
uint16_t KeyboardSteer(DriverControls& s) {
  const Car& car = *s.car;
  const bool keys = !ChildOpen();
  const bool left = IsActionPressed(ACT_STEER_LEFT, keys) != 0;
  const bool right = IsActionPressed(ACT_STEER_RIGHT, keys) != 0;
  const float lock = static_cast<float>(car.maxSteerAngle) * kPi / 180.0f;
  float a = 0.0f;
  float leftTarget = lock, rightTarget = -lock;

  if (gConfig.steerKb == 2) {
    const Mat3& r = car.orientation;
    const float fwdX = r.m[0][1], fwdY = r.m[1][1], fwdZ = r.m[2][1];
    const float rightX = r.m[0][0], rightY = r.m[1][0];
    const Vec3& v = car.velocity;
    const float f = v.x * fwdX + v.y * fwdY + v.z * fwdZ;
    const float d = car.referenceFront - car.referenceRear;
    // Velocity of a point d ahead of the car's position: the rotation adds yawRate times d
    // sideways, against the right-hand axis.
    const float px = v.x - car.yawRate * d * rightX;
    const float py = v.y - car.yawRate * d * rightY;
    const float p2 = px * px + py * py;
    // Below a speed of 1, or when rolling backwards, the direction of travel is no use for
    // steering and the plain lock limits stay.
    if (p2 >= 1.0f && f >= 1.0f) {
      const float len = std::sqrt(p2);
      const float ux = px / len, uy = py / len;
      // Sine of the angle from the car's heading to its direction of travel, positive when it is
      // travelling to the left of its nose.
      const float sn = fwdX * uy - fwdY * ux;
      const float slip = (sn > -1.0f && sn < 1.0f) ? sim::Asin(sn) : 0.0f;
      float g = 0.0f;
      for (int i = 0; i < car.steeredWheelCount && i < Car::kMaxSteeredWheels; ++i)
        if (car.steeredWheelGrip[i] > g) g = car.steeredWheelGrip[i];
      const float lim = sim::Atan(g) * gConfig.kbLimitMul;
      // The limit widens only towards the slide, leaving room for opposite lock: slip 0.2 and lim
      // 0.1 allow 0.3 to the left but still -0.1 to the right.
      leftTarget = lim + (slip > 0.0f ? slip : 0.0f);
      rightTarget = -lim + (slip < 0.0f ? slip : 0.0f);
      a = slip / 2.0f;
      if (f < 9.0f) {
        // Fades the grip limits in between 1 and 9 so they do not cut in suddenly: at 5, q is 0.5,
        // halfway between the full lock and the grip limit.
        const float q = (f - 1.0f) * 0.125f;
        a *= q;
        leftTarget = (leftTarget - lock) * q + lock;
        rightTarget = (rightTarget + lock) * q - lock;
      }
    }
  }

  // With both keys down the ramp is frozen where it stands.
  if (!(left && right)) {
    float target = 0.0f, rate = gConfig.kbReturnRate;
    if (left) {
      // a is added back at the end, so it is taken off here to make the sum stop exactly at
      // leftTarget.
      target = leftTarget - a;
      rate = gConfig.kbSteerRate;
    } else if (right) {
      target = rightTarget - a;
      rate = gConfig.kbSteerRate;
    }
    if (IsActionPressed(ACT_STEER_FAST, 1)) rate *= gConfig.kbFastMul;
    if (IsActionPressed(ACT_STEER_SLOW, 1)) rate *= gConfig.kbSlowMul;
    rate *= SpeedReduction(gConfig.speedSteerReductionKb, car.speed, gConfig.halfReduceSpeedKb);
    // A hundredth of the rate per call, so the ramp's speed depends on how often this runs.
    const float step = Finite(rate) * 0.01f;
    float& kb = s.keyboardSteerAngle;
    kb = Finite(kb);
    if (kb < target) {
      kb = kb + step > target ? target : kb + step;
    } else if (kb > target) {
      kb = kb - step < target ? target : kb - step;
    }
  }

  float angle = a + s.keyboardSteerAngle;
  const float now = Finite(car.steerAngle);
  // Limits the change to 0.016 radians either side of the car's present angle, which also absorbs
  // jumps in a.
  angle = Clamp(angle, now - 0.016f, now + 0.016f);
  if (!(lock > 0.0f)) return 32768;
  // The sign flips because left is positive here but low in the word: full left lock gives -1 and
  // so word 1.
  return SteerWord(Clamp(-(angle / lock), -1.0f, 1.0f));
}

// A pedal axis with a dead band at the rest end, full at `full`.
float PedalLevel(float axis, float scale) { return Clamp((Finite(axis) - 0.05f) * scale, 0.0f, 1.0f); }

// A level that buttons raise and lower by the "Thr Brk Rate " step.
void ButtonLevel(float& level, bool pressed) {
  // A rate of 5 moves the level by 0.05 a call, 20 calls from 0 to full.
  const float step = 0.01f * gConfig.thrBrkRate;
  level = Clamp(Finite(level) + (pressed ? step : -step), 0.0f, 1.0f);
}

uint16_t PedalChannel(DriverControls& s, int n, uint16_t w0, float& level, bool useAxis, float axis, int action) {
  if (s.controlsDisabled || !s.car) return 0;
  if (useAxis) {
    // Nothing up to 0.05, and full from 0.95: 0.9 * 1.1111112 is 1. The level is kept, so a change
    // to buttons carries on from it.
    level = PedalLevel(axis, 1.1111112f);
    return InterpolateWord(w0, LevelWord(level), n);
  }
  ButtonLevel(level, IsActionPressed(action, !ChildOpen()) != 0);
  // No interpolation here, as the level already moves in small steps.
  return LevelWord(level);
}

// The shift-request timer of one action: the word.
uint16_t ShiftRequest(const DriverControls& s, int action, int32_t& timer) {
  const bool pressed = IsActionPressed(action, s.keysAllowedForActions) != 0;
  // Starts only from 0. While the action is held the timer rests at 1 at the lowest, so holding it
  // cannot start a second request.
  if (pressed && timer == 0) timer = gConfig.debounce;
  const int32_t left = timer - s.frameGameMs;
  // With a debounce of 200 and 10 ms frames, a short tap keeps the word at 1 until the 200 ms have
  // run out; after a longer hold it falls to 0 in the first frame after release.
  timer = left > (pressed ? 1 : 0) ? left : (pressed ? 1 : 0);
  return timer > 0 ? 1 : 0;
}

// 1 in the step where the action becomes pressed.
bool Edge(const DriverControls& s, int action, uint8_t& latch) {
  const bool pressed = IsActionPressed(action, s.keysAllowedForActions) != 0;
  const bool edge = pressed && !latch;
  latch = pressed ? 1 : 0;
  return edge;
}

}  // namespace

// Moves 1/n of the way to next. Called with n 3, 2, 1 from 100 towards 400 it gives 200, 300, 400,
// an even line that ends exactly on the target. The 64-bit product cannot overflow.
uint16_t InterpolateWord(uint16_t previous, uint16_t next, int n) {
  if (n < 1) n = 1;
  return static_cast<uint16_t>((static_cast<int64_t>(n - 1) * previous + next) / n);
}

uint16_t DriverControls::Steer(DriverControls& s, int n, uint16_t w0) {
  if (s.controlsDisabled || !s.car) return 32768;
  if (gConfig.controlType == 1) return AnalogueSteer(s, n, w0, gAxisInputs.steer, false);
  if (gConfig.steerKb == 0) {
    // An open child screen stops the pointer steering, and the word goes straight to the centre.
    if (ChildOpen()) return 32768;
    return AnalogueSteer(s, n, w0, PointerCentred(), true);
  }
  return KeyboardSteer(s);
}

uint16_t DriverControls::Throttle(DriverControls& s, int n, uint16_t w0) {
  const bool axis = gConfig.controlType == 1 && gControls.pedalMode != 2;
  return PedalChannel(s, n, w0, s.throttleLevel, axis, gAxisInputs.throttle, ACT_ACCELERATE);
}

uint16_t DriverControls::Brake(DriverControls& s, int n, uint16_t w0) {
  const bool axis = gConfig.controlType == 1 && gControls.pedalMode != 2;
  return PedalChannel(s, n, w0, s.brakeLevel, axis, gAxisInputs.brake, ACT_BRAKE);
}

uint16_t DriverControls::Handbrake(DriverControls& s, int n, uint16_t w0) {
  const bool axis = gConfig.controlType == 1 && gControls.handbrakeMode == 0;
  return PedalChannel(s, n, w0, s.handbrakeLevel, axis, gAxisInputs.handbrake, ACT_HANDBRAKE);
}

uint16_t DriverControls::Clutch(DriverControls& s, int n, uint16_t w0) {
  if (s.controlsDisabled || !s.car) return 0;
  if (gConfig.controlType == 1 && gControls.clutchMode == 0) {
    // A steeper scale than the other pedals: the clutch is full from 0.65, as 0.6 * 1.6666666 is
    // 1.
    s.clutchLevel = PedalLevel(gAxisInputs.clutch, 1.6666666f);
  } else if (IsActionPressed(ACT_CLUTCH, !ChildOpen())) {
    // Pressing acts at once, while letting go ramps down through ButtonLevel.
    s.clutchLevel = 1.0f;
  } else {
    ButtonLevel(s.clutchLevel, false);
  }
  return InterpolateWord(w0, LevelWord(s.clutchLevel), n);
}

uint16_t DriverControls::ShifterGear(const DriverControls& s) {
  const Car* car = s.car;
  if (gConfig.controlType != 1 || gPlayerProfile.gearShiftMode != GearShiftMode::kShifter || !car || car->gearboxKind != 1)
    return 255;
  // The lowest action wins when several are held, so reverse beats the gears. Words are 0 for
  // reverse, 1 for no gear held, 2 for first; 255 means the shifter is not in use.
  for (int action = ACT_REVERSE; action <= ACT_SEVENTH; ++action) {
    if (!IsActionPressed(action, s.keysAllowedForActions)) continue;
    if (action == ACT_REVERSE) return 0;
    const int gear = action - ACT_FIRST + 2;
    // With 7 gear positions top is 6, so a request for sixth, word 7, is held to 6.
    const int top = car->gearPositions - 1;
    return static_cast<uint16_t>(gear < top ? gear : (top > 1 ? top : 1));
  }
  return 1;
}

bool DriverControls::HornPressed(const DriverControls& s) {
  const bool child = ChildOpen();
  // Without a controller an open child screen silences the horn; with one, its button still sounds
  // it and only the key is ignored.
  if ((gConfig.controlType == 0 && child) || !s.car || !s.car->HasHorn()) return false;
  return IsActionPressed(ACT_HORN, !child && !gShiftDown) != 0;
}

bool DriverControls::FlashPressed(const DriverControls& s) {
  const bool child = ChildOpen();
  if ((gConfig.controlType == 0 && child) || !s.car) return false;
  return IsActionPressed(ACT_FLASH, !child && !gShiftDown) != 0;
}

uint16_t DriverControls::LookCode(const DriverControls&) {
  SessionProvider& session = Session();
  if (!session.ViewedCarIsLocal()) return 0;
  const int32_t mode = gViewMode == ViewMode::kCustom ? session.CarViewLookMode() : gConfig.steerLook;
  float h = 0.0f;
  switch (mode) {
    case 0:
      if (InputDevices().TrackIRInUse()) {
        // A yaw of 16383 is half a turn. From 30 stale counts on the reading is dropped for the
        // smoothed look angle.
        h = session.HeadTrackerStaleCount() < 30 ? kPi * session.HeadTrackerYaw() / 16383.0f + session.LookAngle()
                                                  : session.SmoothedLookAngle();
      } else if (gAxisAssignments[AXF_LOOK_HEADING].code != -1) {
        const bool tilt = gAxisAssignments[AXF_LOOK_PITCH].code != -1 || gAxisAssignments[AXF_LOOK_ROLL].code != -1;
        // With a pitch or roll axis as well, full deflection is a quarter turn and the look angle
        // is left out; a heading axis alone spans half a turn either way on top of it.
        h = tilt ? -(kPi / 2.0f) * gAxisInputs.lookHeading : session.LookAngle() - gAxisInputs.lookHeading * kPi;
      } else {
        h = session.SmoothedLookAngle();
        if (gViewMode == ViewMode::kCustom && h == -session.CarViewHeadingOffset()) h = 0.0f;
      }
      break;
    case 1: h = session.LookAngle(); break;
    case 2:
    case 3:
      if (session.MouseLookActive()) {
        const float m = Clamp(-(PointerCentred() * gConfig.steerLookAmount), -1.0f, 1.0f);
        h = BlendCubic(m, gConfig.steerLookReduce) * kPi / 2.0f + session.LookAngle();
      }
      break;
    default: break;
  }
  h = Finite(h);
  // Sorts the heading at 22.5 and 67.5 degrees: 1.0 radian gives 4, 1.3 gives 5, -1.0 gives 6, and
  // anything within 22.5 degrees counts as straight ahead.
  if (std::fabs(h) <= kPi / 8.0f) return 0;
  if (h > 0.0f) return h <= 3.0f * kPi / 8.0f ? 4 : 5;
  return h >= -3.0f * kPi / 8.0f ? 6 : 7;
}

void DriverControls::Update(DriverControls& s, int n) {
  Car* car = s.car;
  if (!car) return;
  CarControls& w = car->controls;
  w[ControlWord::kSteer] = Steer(s, n, w[ControlWord::kSteer]);
  w[ControlWord::kThrottle] = Throttle(s, n, w[ControlWord::kThrottle]);
  w[ControlWord::kBrake] = Brake(s, n, w[ControlWord::kBrake]);
  w[ControlWord::kClutch] = Clutch(s, n, w[ControlWord::kClutch]);
  w[ControlWord::kHandbrake] = Handbrake(s, n, w[ControlWord::kHandbrake]);

  if (s.controlsDisabled) {
    // The timers are left alone, so a request still running goes on once the controls are enabled
    // again.
    w[ControlWord::kShiftUp] = w[ControlWord::kShiftDown] = 0;
  } else {
    w[ControlWord::kShiftUp] = ShiftRequest(s, ACT_SHIFT_UP, s.shiftUpTimer);
    w[ControlWord::kShiftDown] = ShiftRequest(s, ACT_SHIFT_DOWN, s.shiftDownTimer);
  }

  if (Edge(s, ACT_RESET_CAR, s.resetLatch)) car->RequestReset(1);
  // Set for the one step in which the press begins and 0 again in the next, even while the button
  // stays down.
  w[ControlWord::kSpeedLimiter] = Edge(s, ACT_SPEED_LIMITER, s.speedLimiterLatch) ? 1 : 0;
  w[ControlWord::kTractionControl] = Edge(s, ACT_TRACTION_CONTROL, s.tractionControlLatch) ? 1 : 0;
  w[ControlWord::kIgnition] = Edge(s, ACT_IGNITION, s.ignitionLatch) ? 1 : 0;

  w[ControlWord::kHeadlights] = 0;
  w[ControlWord::kIndicators] = s.indicatorCode;
  w[ControlWord::kShifterGear] = ShifterGear(s);
  w[ControlWord::kLook] = LookCode(s);

  const bool horn = HornPressed(s);
  // Shifted by one so that horn type 0 differs from silence.
  const uint16_t hornValue = horn ? static_cast<uint16_t>(gPlayerProfile.hornType + 1) : 0;
  w[ControlWord::kHorn] = hornValue;
  const bool flash = FlashPressed(s);
  w[ControlWord::kFlash] = flash ? 1 : 0;

  if (gMultiplayerOn && !gMprPlaying) {
    // Compared with the state last sent, so a packet goes out when the horn starts or stops and
    // not in every step.
    if ((horn ? 1 : 0) != s.hornSent) {
      const uint8_t packet[4] = {TypeByte(PacketType::kHorn), static_cast<uint8_t>(hornValue), 0, 0};
      QueueGamePacket(packet, 4);
      s.hornSent = horn ? 1 : 0;
      s.hornChanged = 1;
    }
    if ((flash ? 1 : 0) != s.flashSent) {
      const uint8_t packet[4] = {TypeByte(PacketType::kHeadlightFlash), static_cast<uint8_t>(flash ? 1 : 0), 0, 0};
      QueueGamePacket(packet, 4);
      s.flashSent = flash ? 1 : 0;
      s.flashChanged = 1;
    }
  }
  // The code was copied into the car's word above; clearing it makes each request last one Update.
  s.indicatorCode = 0;
}
