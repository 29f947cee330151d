// The vehicle content of the sample data: every car's default engine file
// "data\engine\<code>_default.eng" and a sample setup.
#pragma once

#include <cstdint>
#include <string>

struct CarSetup;
struct Engine;

namespace kit {

// One engine description of the kit, for the car of that catalogue index.
struct KitEngine {
  float displacement;  // cm^3
  int32_t cylinders;
  int32_t layout;      // 0 inline, 1 flat, 2 V
  bool turbo;
  float maxBoost;
  float maxRpm;        // rev limit
  float peakTorqueSpeedFactor;
  int32_t vehicleClass;  // the class the car is meant for
  bool road;             // a road engine (peak torque at 4000..6000 rpm)
};

const KitEngine& KitEngineOf(int car);
// The car's default engine: its description, the sound defaults and a short
// exhaust pulse in wave slot 0.
void MakeKitEngine(int car, Engine* engine);
// The sample setup of the first car.
void MakeSampleSetup(CarSetup* setup);

// Writes data/engine/<code>_default.eng for every car and
// data/setups/ARH_sample.set under `data`.
bool WriteVehicleContent(const std::string& data, std::string* err);

}  // namespace kit
