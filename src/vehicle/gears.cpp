// Gear selection from the controls, the automatic gears and the gear change
// itself; and the car's stopped flag with its hysteresis.
#include <cmath>

#include "vehicle/car.h"
#include "vehicle/racerules.h"

namespace {

constexpr int32_t kReverse = 0, kNeutral = 1, kFirst = 2;
constexpr int32_t kMaxGearPositions = 10;

}  // namespace

int32_t Car::UpdateStoppedFlag() {
  if (race.startCounter < 100) {
    ++race.startCounter;
    return 0;
  }
  const bool slow = race.stopped ? speed < 1.0f : speed < 0.6f;
  if (slow == (race.stopped != 0)) return 0;
  if (slow) {
    race.stopped = 1;
    race.stopStep = stepCounter;
    if (race.pitPhase == 0) race.restStartStep = stepCounter;
    race.restCounter = 0;
    race.storedActivity = ControlActivity(controls.words);
    return 1;
  }
  // Moving off: a local car with a race slot may owe a false-start report.
  race.stopped = 0;
  if (!parked) RaceRules().MovedOff(*this);
  return 1;
}

void Car::SelectGear() {
  const int32_t current = gearIndex;
  const CarControls& w = controls;
  int32_t top = gearPositions > kMaxGearPositions ? kMaxGearPositions : gearPositions;
  if (top < 2) top = 2;
  if (w[ControlWord::kShifterGear] != 255) {
    // Direct selection: a position beyond the box keeps the current gear.
    targetGear = w[ControlWord::kShifterGear] < top ? w[ControlWord::kShifterGear] : current;
  } else {
    if (w[ControlWord::kShiftDown] != 0) {
      if (w[ControlWord::kShiftUp] != 0 && !shiftUpLatch && !shiftDownLatch) {
        targetGear = current;
        shiftUpLatch = shiftDownLatch = 1;
      }
      if (!shiftDownLatch) {
        if (gearboxKind == 2) {
          targetGear = current == kReverse ? kNeutral : (current <= kFirst ? kFirst : current - 1);
        } else {
          targetGear = current - 1 >= 1 ? current - 1 : kReverse;
        }
        shiftTimer = 20;
        shiftDownLatch = 1;
      }
    } else if (shiftDownLatch) {
      targetGear = current;
      shiftDownLatch = 0;
    }
    if (w[ControlWord::kShiftUp] != 0) {
      if (!shiftUpLatch) {
        if (gearboxKind == 2 && current <= kFirst) {
          targetGear = current == kFirst && speed >= 2.0f ? kFirst + 1 : kNeutral;
        } else {
          targetGear = current + 1 < top - 1 ? current + 1 : top - 1;
        }
        shiftTimer = 100;
        shiftUpLatch = 1;
      }
    } else if (shiftUpLatch) {
      targetGear = current;
      shiftUpLatch = 0;
    }
  }
  if (autoGearRequest) {
    if (shiftTimer > 0) --shiftTimer;
    if (shiftTimer == 0) {
      upshiftThrottleCut = 0;
      AutoShift();
    }
  }
  if (targetGear < kReverse || targetGear >= top) targetGear = current;
  if (targetGear != gearIndex) ExecuteGearChange();
}

void Car::AutoShift() {
  const float fromWheels = EngineSpeedFromWheels();
  const int32_t code = ChooseAutoShift(engine.speed > fromWheels ? engine.speed : fromWheels);
  if (code == 1) {
    targetGear = gearIndex - 1;
    shiftTimer = 20;
  } else if (code == 2) {
    targetGear = gearIndex + 1;
    shiftTimer = 100;
  }
}

void Car::ExecuteGearChange() {
  const int32_t current = gearIndex;
  const int32_t target = targetGear;
  // The automatic clutch holds the clutch down for the change.
  if (autoClutch && (gearboxKind == 5 || gearboxKind == 1 || current == kNeutral)) {
    countdowns[kCountClutchHold] = gearChangeTimes[0];
    engine.clutchPedal = 1.0f;
  }
  // Out of neutral once the clutch is down, the engine stopped or its speed matches the wheels.
  if (current == kNeutral) {
    if (engine.clutchPedal > 0.9f || engine.speed < 1.0f) {
      SetGear(target);
      return;
    }
    // The engine speed the target gear implies: the driven wheels' mean
    // spin times the overall ratio.
    float sum = 0.0f;
    int32_t n = 0;
    for (int32_t i = 0; i < wheelCount; ++i) {
      const CarWheel& wh = wheels[i];
      if (!wh.driven) continue;
      sum += ForwardSpin(wh.angularVelocity);
      ++n;
    }
    if (n == 0) return;
    const float w = sum / static_cast<float>(n) * gearRatios[target] * finalDrive;
    if (std::fabs(engine.speed - w) / engine.speed < 0.02f) SetGear(target);
    return;
  }
  const bool up = target > current;
  const bool down = target < current;
  // An H-shifter passes through neutral, with the throttle cut or the blip.
  if (gearboxKind == 1) {
    if (!shiftUpLatch && !shiftDownLatch) {
      if (up && upshiftAid) {
        upshiftThrottleCut = 1;
      } else if (down && target > kNeutral && downshiftAid) {
        countdowns[kCountBlip] = gearChangeTimes[2];
      }
      SetGear(kNeutral);
    } else if (engine.clutchPedal > 0.9f) {
      SetGear(target);
    }
    return;
  }
  // The other gearboxes: the cut or the blip, and the gear once the clutch torque is low.
  if (up) {
    if (upshiftAid) {
      countdowns[kCountThrottleCut] = gearChangeTimes[1];
    } else if (gearboxKind == 4) {
      countdowns[kCountIgnitionCut] = gearChangeTimes[1];
    }
  } else if (down && target > kNeutral && downshiftAid) {
    countdowns[kCountBlip] = gearChangeTimes[2];
  }
  if (std::fabs(engine.clutchTorque) < 0.3f * engine.maxTorque) SetGear(target);
}
