/*
 * Simulates a combustion engine with an optional turbo, from a few describing numbers to torque,
 * speed, wear and display texts. Build turns the description into the curve constants that the
 * torque, friction and step code divide by, so it has to succeed before the engine is stepped.
 * Step integrates the speed against the clutch's torque, while StepLocked takes the speed as given
 * and sets the clutch twist to match. The crank and clutch-side angles are shared with the clutch
 * and the wheel step, and only their difference produces torque.
 */
#include "vehicle/engine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/fixedmath.h"
#include "base/report.h"
#include "base/simmath.h"
#include "base/textsafe.h"
#include "base/texts.h"
#include "base/colours.h"
#include "vehicle/vehicleclass.h"

namespace {

using sim::kPi;
constexpr float kRpmToRad = 2.0f * kPi / 60.0f;
constexpr float kRadToRpm = 60.0f / (2.0f * kPi);
constexpr float kCubeRoot = 0.3333329856f;
// The turbo's reference speed: 150000 rpm in rad/s.
constexpr float kTurboReferenceSpeed = 150000.0f * kRpmToRad;
constexpr float kTurboPowerShare = 6.711e-07f;
constexpr float kCrankWrap = 32.0f * kPi;
constexpr float kCrankTurn = 64.0f * kPi;

bool Finite(float v) { return std::isfinite(v); }

// The crank angle kept within +-32 pi; the clutch-side angle moves with it so
// the clutch spring's twist is unchanged.
void WrapCrank(float& crank, float& clutchSide) {
  // The limit is 16 turns and the correction 32 whole turns, so the crank's position within a turn
  // is kept: 101 rad becomes about -100.06.
  if (crank > kCrankWrap) {
    crank -= kCrankTurn;
    clutchSide -= kCrankTurn;
  } else if (crank < -kCrankWrap) {
    crank += kCrankTurn;
    clutchSide += kCrankTurn;
  }
}

// The result serves as a printf format, which is why the English text goes along for
// MatchingFormat to compare with.
const char* Translated(TextId id) { return MatchingFormat(Tx(id), gTranslations[id].english); }

}  // namespace

void EngineSoundParams::SetDefaults() {
  static constexpr float kDefaults[kLastWord - kFirstWord + 1] = {
      40.0f,   0.5f, 0.2f, 0.05f, 2.0f, 0.1f, 0.1f, 0.0f, 150000.0f, 1.0f,  // 8..17
      0.8f,    0.6f, 0.8f, 6000.0f, 1.0f, 0.8f, 0.6f,                      // 18..24
      0.6f,    0.3f, 0.6f, 1.0f,  0.6f,                                    // 25..29
      0.9f,    0.9f, 0.9f, 0.9f,  0.02f, 0.08f, 1.0f,                      // 30..36
  };
  // The table starts at kFirstWord, so its entry 0 belongs to words[kFirstWord].
  for (int32_t i = kFirstWord; i <= kLastWord; ++i) words[i] = kDefaults[i - kFirstWord];
  tuning[0] = 6;
  tuning[1] = 12;
  tuning[2] = 0;
}

void Engine::FreeWaves(bool clear) {
  for (WaveSlot& w : waves) w.Free(clear);
}

// Sets a plain description, not a usable engine: the torque curve and clutch values come from
// Build. maxSpeed is not set here and Build refuses zero, so the description must supply it.
void Engine::Init() {
  flags = 0;
  sound.SetDefaults();
  overallRatio = 1.0f;
  peakTorqueSpeedFactor = 1.0f;
  inertiaFactor = 1.0f;
  displacement = 2800.0f;
  cylinders = 4;
  layout = kEngineInline;
  maxBoost = 1.0f;
  torqueScale = 1.0f;
  curveWidthFactor = 1.0f;
  ResetRunState();
  Repair();
}

// Puts the moving state at rest. Wear and clutch heat survive this; Repair resets those.
void Engine::ResetRunState() {
  throttle = 0.05f;
  speed = 0.0f;
  smoothedSpeed = 0.0f;
  crankAngle = 0.0f;
  clutchSideAngle = 0.0f;
  clutchPedal = 0.0f;
  turboSpeed = 0.0f;
  intakePressure = 0.0f;
  smoothedIntakePressure = 0.0f;
  boost = 0.0f;
  spareWord = 0;
  running = 0;
  clutchSlipping = 0;
  clutchTorque = 0.0f;
}

void Engine::Repair() {
  condition = 1.0f;
  clutchHeat = 0.0f;
}

// Returns 0 with a message, before changing any field, if the description is unusable; otherwise
// clamps it to the class limits, derives everything else and returns 1.
int32_t Engine::Build(const VehicleClass& cls, int32_t /*gearboxType*/) {
  const float described[] = {displacement,  maxBoost, torqueScale,          curveWidthFactor,
                             maxSpeed,      peakTorqueSpeedFactor,          inertiaFactor};
  bool usable = torqueScale > 0.0f && curveWidthFactor > 0.0f && maxSpeed > 0.0f;
  // Checked before the clamps below, because std::clamp lets a NaN through.
  for (float v : described) usable = usable && Finite(v);
  if (!usable) {
    Reports().ShowMessage("Could not read engine", UiPaletteFailureColour());
    return 0;
  }

  idleSpeed = cls.idleSpeed;
  maxBoost = std::clamp(maxBoost, 0.0f, 3.0f);
  displacement = std::clamp(displacement, cls.displacementMin, cls.displacementMax);
  cylinders = std::clamp<int32_t>(cylinders, cls.cylindersMin, cls.cylindersMax);

  const float n = static_cast<float>(cylinders);
  const float d = displacement / n;
  // The cube root of one cylinder's displacement stands for its linear size: 2800 over 4 cylinders
  // is 700 each, and c is about 8.88.
  const float c = sim::Pow(d, kCubeRoot);
  inertia = c * c * cls.engineInertiaFactor * inertiaFactor * displacement;
  friction = displacement * d * cls.engineFrictionFactor;
  peakTorque = cls.engineTorqueFactor * torqueScale * n * d;

  // Larger cylinders make a slower engine. With c at 8.88 and a class factor of 1, s is about 524
  // rad/s, or 5000 rpm.
  const float s = 4654.0f / c * cls.engineSpeedFactor;
  curveWidth = 0.55f * curveWidthFactor * s;
  peakTorqueSpeed = s * peakTorqueSpeedFactor;

  // Torque reads idleSpeed, peakTorque, curveWidth and peakTorqueSpeed, so all four must be set
  // before this call.
  const float q = Torque(0.4f * s) * kTurboPowerShare * 0.4f * s;
  turboDriveReference = q;
  turboInertia = q * cls.turboFactor;
  // At the reference speed one drag term equals q. Step applies two, so with the gate shut the
  // turbo settles at full speed when the engine gives twice the power that q was taken from.
  turboDrag = q / kTurboReferenceSpeed;

  const float b = (flags & kEngineTurbo) ? 1.0f + maxBoost : 1.0f;
  maxTorque = maxTorqueSpeed = maxPower = maxPowerSpeed = 0.0f;
  for (int32_t i = 1; i <= 255; ++i) {
    // Samples the curve in steps of 1/256 of maxSpeed, leaving out both ends. The peaks found are
    // therefore exact to one step: 2.5 rad/s for a maxSpeed of 640.
    const float w = static_cast<float>(i) * maxSpeed / 256.0f;
    // Boost multiplies the combustion torque only. Friction is negative here and is added
    // unscaled.
    const float t = Torque(w) * b + Friction(w);
    if (t > maxTorque) {
      maxTorque = t;
      maxTorqueSpeed = w;
    }
    if (t * w > maxPower) {
      maxPower = t * w;
      maxPowerSpeed = w;
    }
  }

  // Where the first term wins, the clutch slips at a twist of 0.35 rad: a maxTorque of 200 gives a
  // capacity of 280 and a stiffness of 800.
  clutchCapacity = std::max(1.4f * maxTorque, 2800.0f * inertia);
  clutchStiffness = 4.0f * maxTorque;

  // Cylinder counts without a table below keep this plain counting order.
  for (int32_t i = 0; i < 12; ++i) firingOrder[i] = static_cast<uint8_t>(i);
  static constexpr uint8_t k4Flat[] = {1, 3, 2, 4}, k4[] = {1, 3, 4, 2};
  static constexpr uint8_t k6Flat[] = {1, 6, 3, 2, 5, 4}, k6[] = {1, 5, 3, 6, 2, 4};
  static constexpr uint8_t k8VSecond[] = {1, 8, 4, 3, 6, 5, 7, 2}, k8V[] = {1, 8, 5, 4, 7, 2, 3, 6};
  static constexpr uint8_t k8[] = {1, 6, 2, 5, 8, 3, 7, 4};
  static constexpr uint8_t k12[] = {1, 7, 5, 11, 3, 9, 6, 12, 2, 8, 4, 10};
  const uint8_t* order = nullptr;
  size_t count = 0;
  auto use = [&](const uint8_t* o, size_t nOrder) {
    order = o;
    count = nOrder;
  };
  switch (cylinders) {
    case 4:
      layout == kEngineFlat ? use(k4Flat, 4) : use(k4, 4);
      break;
    case 6:
      layout == kEngineFlat ? use(k6Flat, 6) : use(k6, 6);
      break;
    case 8:
      if (layout == kEngineV)
        (flags & kEngineSecondV8Order) ? use(k8VSecond, 8) : use(k8V, 8);
      else
        use(k8, 8);
      break;
    case 12:
      use(k12, 12);
      break;
    default:
      break;
  }
  if (order) std::memcpy(firingOrder, order, count);

  // What the sound measures the engine against: a flat or V engine's
  // cylinders alternate over two banks; speed ratio 1 at the rev limit, load
  // 1 at the peak torque.
  twoBanks = layout != kEngineInline && cylinders >= 2 ? 1 : 0;
  speedReference = maxSpeed;
  torqueReference = peakTorque;
  return 1;
}

float Engine::Torque(float w) const {
  // A bell curve that falls to half the peak at curveWidth either side of peakTorqueSpeed.
  const float t = peakTorque / (1.0f + ((w - peakTorqueSpeed) / curveWidth) * ((w - peakTorqueSpeed) / curveWidth));
  if (w < 1.5f * idleSpeed) {
    if (w <= 0.0f) return 0.0f;
    // Fades the torque in smoothly from standstill. x reaches 1 at 1.5 times idle, where the full
    // curve takes over without a jump; at idle itself about 74 % is available.
    const float x = 0.667f * w / idleSpeed;
    return t * (3.0f - 2.0f * x) * x * x;
  }
  return t;
}

// Opposes the rotation in both directions. It is zero at rest, as the constant part would
// otherwise set a standing engine turning.
float Engine::Friction(float w) const {
  if (w > 0.0f) return -(friction * w * w) - 0.015f * peakTorque;
  if (w < 0.0f) return friction * w * w + 0.015f * peakTorque;
  return 0.0f;
}

namespace {

// The combustion torque at engine speed w from the available torque, with
// the rev limiter from 99 % to 100 % of the maximum speed. The limiter factor
// is written only in the limiter band and where there is no combustion.
float CombustionTorque(const Engine& e, float w, float available, float c2, float* limiterFactor) {
  if (!e.running || w >= e.maxSpeed) {
    if (limiterFactor) *limiterFactor = 0.0f;
    return 0.0f;
  }
  const float x = w - 0.99f * e.maxSpeed;
  if (x <= 0.0f) return available * c2 * e.condition;
  // Falls from 1 to 0 across the band. With a maxSpeed of 600 the band starts at 594, and at 597
  // the factor is 0.5.
  const float factor = 1.0f - x * 100.0f / e.maxSpeed;
  if (limiterFactor) *limiterFactor = factor;
  return factor * available * c2 * e.condition;
}

}  // namespace

// Advances the engine by h and returns the net torque. The order matters: pressure and torque use
// the boost and clutchTorque left by earlier calls, and the turbo is moved last, from this call's
// power.
float Engine::Step(float h, float* power, float* limiterFactor) {
  const float w = speed;
  // Pressure relative to the outside air: -1 with the throttle shut, 0 at full throttle without
  // boost, 0.8 at full throttle with a boost of 0.8. Adding 1 gives the cylinder filling.
  intakePressure = (boost + 1.0f) * throttle - 1.0f;
  const float c2 = (condition + 1.0f) * 0.5f;
  const float available = Torque(w) * (intakePressure + 1.0f) * c2;
  const float p = available * w;
  if (power) *power = p;

  const float combustion = CombustionTorque(*this, w, available, c2, limiterFactor);
  torque = combustion;

  const float net = Friction(w) + combustion - clutchTorque;
  speed = w + net / inertia * h;
  // Below 1 rad/s the engine counts as stopped. Torque and friction are both zero there, so only
  // Start, ResetIdle or the clutch gets it turning again.
  if (speed < 1.0f) {
    speed = 0.0f;
    smoothedSpeed = 0.0f;
  } else {
    // Follows the speed with a time constant of 1/20 s, so h has to stay well below that.
    smoothedSpeed += (speed - smoothedSpeed) * h * 20.0f;
  }

  if (speed > maxSpeed) {
    const float over = (speed - maxSpeed) / maxSpeed;
    // Wear grows with the square of the overspeed: 10 % above maxSpeed costs 0.01 of condition per
    // second.
    condition = std::max(0.0f, condition - over * over * h);
  }

  crankAngle += h * speed;
  WrapCrank(crankAngle, clutchSideAngle);

  if (flags & kEngineTurbo) {
    boost = turboSpeed * maxBoost / kTurboReferenceSpeed;
    // The gate opens over the last 5 % of boost, so with a maxBoost of 1 a boost of 0.975 half
    // opens it. A maxBoost of 0 takes the first branch and avoids the division.
    float gate = 0.0f;
    if (boost >= maxBoost)
      gate = 1.0f;
    else if (boost > 0.95f * maxBoost)
      gate = (boost - 0.95f * maxBoost) / (0.05f * maxBoost);
    // The second drag term lies outside the gate, so a fully open gate still slows the turbo down.
    turboSpeed += ((kTurboPowerShare * p - turboDrag * turboSpeed) * (1.0f - gate) - turboDrag * turboSpeed) *
                  3000.0f / turboInertia * h;
  }
  return net;
}

void Engine::StepLocked(float /*h*/, float* /*power*/, float* limiterFactor) {
  // The turbo follows the throttle at once, for every engine.
  turboSpeed = kTurboReferenceSpeed * throttle;
  boost = maxBoost * throttle;
  const float w = speed;
  intakePressure = (boost + 1.0f) * throttle - 1.0f;
  const float c2 = (condition + 1.0f) * 0.5f;
  const float available = Torque(w) * (intakePressure + 1.0f) * c2;
  const float combustion = CombustionTorque(*this, w, available, c2, limiterFactor);
  torque = combustion;
  smoothedSpeed = speed;
  WrapCrank(crankAngle, clutchSideAngle);
  // Sets the twist at which the clutch spring carries exactly the engine's net torque, so
  // ClutchStep can take over without a jolt. A net torque of 200 at a stiffness of 800 puts the
  // clutch side 0.25 rad behind.
  clutchSideAngle = crankAngle - (Friction(w) + combustion) / clutchStiffness;
}

// Returns 1 if the engine had to be spun up to a quarter of idle, and 0 if it was already turning
// that fast. Combustion is switched on either way.
int32_t Engine::Start() {
  running = 1;
  if (speed < 0.25f * idleSpeed) {
    speed = 0.25f * idleSpeed;
    return 1;
  }
  return 0;
}

void Engine::ResetIdle() {
  running = 1;
  speed = idleSpeed;
}

// Cuts combustion only; friction in Step then runs the speed down.
void Engine::Stop() { running = 0; }

void Engine::GetRevCounterScale(int32_t out[3]) const {
  const int32_t step = maxSpeed > 2000.0f ? 2 : 1;
  const float k = maxSpeed * 60.0f / (2.0f * kPi * 1000.0f);
  out[1] = step;
  // Subtracting almost a half makes the rounding go down. For 7300 rpm k is 7.3, the step is 1,
  // out[2] is 14 half-thousands and out[0] is 8.
  out[2] = step == 1 ? RoundToInt(2.0f * k - 0.499999f) : RoundToInt(k - 0.499999f);
  out[0] = RoundToInt(k) + step;
}

// Each line may be null and is then skipped; size applies to each buffer separately.
void Engine::DescribeText(char* line1, char* line2, char* line3, size_t size) const {
  const char* turbo = (flags & kEngineTurbo) ? Tx(TX_3a_trbochrg) : "";
  const char* layoutText = "";
  if (cylinders != 1) {
    if (layout == kEngineInline)
      layoutText = Tx(TX_3a_etl_inli);
    else if (layout == kEngineFlat)
      layoutText = Tx(TX_3a_etl_flat);
    else if (layout == kEngineV)
      layoutText = Tx(TX_3a_etl_veng);
  }
  static constexpr TextId kCylinderTexts[13] = {
      TX_3a_etn_qcyl, TX_3a_etn_1cyl, TX_3a_etn_2cyl, TX_3a_etn_3cyl, TX_3a_etn_4cyl, TX_3a_etn_5cyl, TX_3a_etn_6cyl,
      TX_3a_etn_qcyl, TX_3a_etn_8cyl, TX_3a_etn_qcyl, TX_3a_etn10cyl, TX_3a_etn_qcyl, TX_3a_etn12cyl,
  };
  // The range check keeps odd cylinder counts from reading outside the table.
  const char* cylinderText = Tx(cylinders >= 0 && cylinders <= 12 ? kCylinderTexts[cylinders] : TX_3a_etn_qcyl);

  if (line1) {
    if (displacement >= 1000.0f)
      std::snprintf(line1, size, Translated(TX_3a_engltfmt), displacement * 0.001, turbo, layoutText, cylinderText);
    else
      std::snprintf(line1, size, Translated(TX_3a_engccfmt), static_cast<double>(displacement), turbo, layoutText,
                    cylinderText);
  }
  if (line2)
    std::snprintf(line2, size, Translated(TX_3a_trqnmlbr), static_cast<double>(maxTorque), maxTorque / 1.35582,
                  static_cast<double>(maxTorqueSpeed * kRadToRpm));
  if (line3)
    std::snprintf(line3, size, Translated(TX_3a_pwrkwbhr), maxPower * 0.001, maxPower * 0.0013413,
                  static_cast<double>(maxPowerSpeed * kRadToRpm));
}

void Engine::BlockSize(float out[3], bool swap) const {
  // The cube root makes the block grow evenly in all directions. For 2800 it is about 14.1, so an
  // inline block measures 0.225 by 0.479 by 0.254.
  const float c = sim::Pow(displacement, kCubeRoot);
  if (layout == kEngineFlat) {
    out[0] = 0.032f * c;
    out[1] = 0.026f * c;
    out[2] = 0.012f * c;
  } else if (layout == kEngineV) {
    out[0] = 0.024f * c;
    out[1] = 0.026f * c;
    out[2] = 0.016f * c;
  } else {
    out[0] = 0.016f * c;
    out[1] = 0.034f * c;
    out[2] = 0.018f * c;
  }
  if (swap) std::swap(out[0], out[1]);
}

float Engine::Mass() const { return displacement * 0.05f; }
