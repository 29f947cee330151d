// The twelve vehicle classes: the rules and engine-model coefficients common
// to all cars of a kind. Filled once before the first car exists and only
// read afterwards; readers index gVehicleClasses with the car's class index.
#pragma once

#include <cstdint>

struct VehicleClass {
  float hubMassFactor;        // each wheel's hub mass = factor x engine mass
  int32_t driveType;          // 1 forces rear-wheel drive; 4 keeps the definition's
  uint8_t solidRearAxle;      // karts
  uint8_t brakeBalanceAdjustable;
  uint8_t gearPositionsMin;   // forward gears plus reverse and neutral
  uint8_t gearPositionsMax;
  uint8_t twoStroke;          // the engine sound fires once a revolution
  uint8_t cylindersMin;
  uint8_t cylindersMax;
  float displacementMin;      // cm^3
  float displacementMax;
  float engineSpeedFactor;
  float engineFrictionFactor;
  float engineInertiaFactor;
  float engineTorqueFactor;
  float turboFactor;
  float refuellingRate;       // litres a second in a pit stop
  float fuelTankFactor;
  float idleSpeed;            // rad/s
};

inline constexpr int32_t kVehicleClassCount = 12;

extern VehicleClass gVehicleClasses[kVehicleClassCount];

// Fills gVehicleClasses. The table is constant-initialised with the same
// values, so it is complete before the first static initialiser; start-up
// calls this once more.
void InitVehicleClassTable();
