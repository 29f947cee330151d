#include "kit/vehicles.h"

#include <cstring>

#include "base/simmath.h"
#include "vehicle/catalogue.h"
#include "vehicle/engine.h"
#include "vehicle/enginefile.h"
#include "vehicle/setup.h"

namespace kit {

namespace {

constexpr float kRpmToRad = 2.0f * 3.14159265f / 60.0f;

// In catalogue order: displacement, cylinders, layout, turbo, boost, rev
// limit, peak-torque speed factor, class, road engine.
const KitEngine kEngines[kCarCount] = {
    {1400.0f, 4, 0, false, 1.0f, 6800.0f, 0.50f, 2, true},    // ARH hatchback
    {2000.0f, 4, 0, false, 1.0f, 7000.0f, 0.60f, 1, true},    // BRC coupe
    {2000.0f, 4, 0, false, 1.0f, 8000.0f, 0.65f, 1, true},    // CIT touring car
    {1800.0f, 4, 0, false, 1.0f, 7000.0f, 0.55f, 1, true},    // DUR roadster
    {2000.0f, 4, 0, false, 1.0f, 6500.0f, 0.56f, 2, true},    // ESK saloon
    {2000.0f, 4, 0, false, 1.0f, 7200.0f, 0.60f, 1, true},    // FXR hot hatch
    {3000.0f, 6, 0, false, 1.0f, 7500.0f, 0.42f, 5, true},    // GAV sports car
    {125.0f, 1, 0, false, 1.0f, 13500.0f, 0.75f, 8, false},   // HRK kart
    {4000.0f, 8, 2, false, 1.0f, 8000.0f, 0.45f, 5, true},    // IRG GT
    {2000.0f, 4, 0, false, 1.0f, 7500.0f, 0.60f, 1, true},    // JRV rally car
    {1000.0f, 4, 0, false, 1.0f, 10500.0f, 0.70f, 11, false}, // KOR student formula
    {1600.0f, 4, 0, false, 1.0f, 7200.0f, 0.55f, 1, true},    // LUS light sports car
    {2000.0f, 4, 0, false, 1.0f, 9500.0f, 0.70f, 4, false},   // MRW formula car
    {2400.0f, 8, 2, false, 1.0f, 18000.0f, 0.80f, 10, false}, // NOL top formula car
    {2500.0f, 6, 0, false, 1.0f, 6500.0f, 0.53f, 1, true},    // OPC classic
    {2000.0f, 4, 0, true, 1.0f, 7000.0f, 0.55f, 1, true},     // PLT turbo
    {1600.0f, 4, 1, false, 1.0f, 6800.0f, 0.50f, 3, true},    // QRB buggy, flat four
    {3000.0f, 6, 2, false, 1.0f, 9000.0f, 0.60f, 5, false},   // RSK prototype
    {2200.0f, 5, 0, false, 1.0f, 6500.0f, 0.50f, 1, true},    // SYE estate
    {1000.0f, 4, 0, false, 1.0f, 12000.0f, 0.75f, 0, false},  // TAR bike engine
};

// A short exhaust pulse: a decaying 1.1 kHz burst, 10 ms at 44,100 Hz.
void MakeExhaustPulse(WaveSlot* slot) {
  constexpr int kSamples = 441;
  slot->samples.resize(kSamples);
  for (int i = 0; i < kSamples; ++i) {
    const double t = static_cast<double>(i) / 44100.0;
    slot->samples[i] =
        static_cast<float>(14000.0 * sim::Exp(-t * 400.0) * sim::Sin(2.0 * 3.141592653589793 * 1100.0 * t));
  }
  slot->tag = 0;
}

}  // namespace

const KitEngine& KitEngineOf(int car) { return kEngines[(car >= 0 && car < kCarCount) ? car : 0]; }

void MakeKitEngine(int car, Engine* engine) {
  const KitEngine& k = KitEngineOf(car);
  engine->Init();
  engine->FreeWaves(true);
  engine->flags = k.turbo ? kEngineTurbo : 0u;
  engine->displacement = k.displacement;
  engine->cylinders = k.cylinders;
  engine->layout = k.layout;
  engine->maxBoost = k.turbo ? k.maxBoost : 0.0f;
  engine->torqueScale = 1.0f;
  engine->curveWidthFactor = 1.0f;
  engine->maxSpeed = k.maxRpm * kRpmToRad;
  engine->peakTorqueSpeedFactor = k.peakTorqueSpeedFactor;
  MakeExhaustPulse(&engine->waves[0]);
}

void MakeSampleSetup(CarSetup* s) {
  std::memset(s, 0, sizeof *s);
  s->flags = SETUP_SYMMETRIC | SETUP_CURRENT_FORMAT;
  s->addedMassPosition = 50;
  s->brakeTorque = 1200.0f;
  s->rearWing = 0;
  s->frontWing = 0;
  s->steeringLock = 36;
  s->parallelSteer = 50;
  s->brakeBalance = 68;
  s->centreViscousTorque = 10;
  s->frontTorqueSplit = 50;
  // Ratios on the 0.5 + 7 x value / 65535 scale: 3.5, 2.1, 1.45, 1.1, 0.9
  // and a 4.1 final drive.
  const float ratios[5] = {3.5f, 2.1f, 1.45f, 1.1f, 0.9f};
  for (int i = 0; i < 5; ++i) s->gears[i] = static_cast<uint16_t>((ratios[i] - 0.5f) * 65535.0f / 7.0f);
  s->finalDrive = static_cast<uint16_t>((4.1f - 0.5f) * 65535.0f / 7.0f);
  s->tcSlip = 60;
  s->tcMinSpeed = 10;
  for (int axle = 0; axle < 2; ++axle) {
    AxleSetup& a = s->axles[axle];
    a.rideHeightReduction = 0.0f;
    a.springStiffness = axle == 0 ? 30000.0f : 35000.0f;
    a.bumpDamping = 1800.0f;
    a.reboundDamping = 2800.0f;
    a.antiRollStiffness = axle == 0 ? 8000.0f : 12000.0f;
    a.toe = axle == 0 ? 10 : 9;
    a.caster = axle == 0 ? 0 : 50;
    a.tyreType = 5;
    a.camberLeft = a.camberRight = axle == 0 ? 40 : 35;
    a.diffPreload = 0;
    a.diffType = 0;
    a.viscousTorque = 10;
    a.lockingPower = 20;
    a.lockingCoast = 20;
    a.pressureLeft = a.pressureRight = 200;
  }
  CarSetup::Validate(s);
}

bool WriteVehicleContent(const std::string& data, std::string* err) {
  for (int i = 0; i < kCarCount; ++i) {
    Engine engine;
    MakeKitEngine(i, &engine);
    const std::string path = data + "/engine/" + gCarCodes[i] + "_default.eng";
    if (!SaveEngineFileAt(engine, path, nullptr)) {
      if (err) *err = "cannot write " + path;
      return false;
    }
  }
  CarSetup setup;
  MakeSampleSetup(&setup);
  const std::string path = data + "/setups/ARH_sample.set";
  if (!CarSetup::Save(&setup, path.c_str())) {
    if (err) *err = "cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace kit
