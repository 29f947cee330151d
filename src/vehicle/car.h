// The car: a rigid body with its engine, drivetrain, wheels, driver and the
// state the race, the drawing, the sound and the controls read. Each
// subsystem that needs a field of the car adds it here.
#pragma once

#include <cstdint>

#include "vehicle/engine.h"
#include "vehicle/rigidbody.h"

// The car's 18 control words (0 steer, 1 throttle, 2 brake, 3 shift up,
// 4 shift down, 5 ignition, 9 horn, 10 flash, 11 clutch, 12 handbrake,
// 13 indicators, 14 H-shifter gear, 15 head look, 16 speed limiter,
// 17 traction control).
struct CarControls {
  uint16_t words[18] = {};
};

class Car : public RigidBody {
 public:
  Car() = default;
  ~Car() override = default;

  int32_t TypeId() const override { return 1; }

  Engine engine;
  CarControls controls;

  // Read by the local driver controls (input/drivercontrols.cpp); the car's
  // physics step and car data fill them.
  float speed = 0.0f;               // m/s, the length of the velocity
  float yawRate = 0.0f;             // rad/s about the up axis
  // Two positions along the forward axis (m); their difference is the
  // distance of the reference point ahead of the centre of mass.
  float referenceFront = 0.0f;
  float referenceRear = 0.0f;
  float steerAngle = 0.0f;          // current front-wheel angle, rad
  float steeringWheelLock = 0.0f;   // steering-wheel rotation from centre to full lock, rad
  uint8_t maxSteerAngle = 0;        // the car data's maximum front-wheel angle, degrees
  uint8_t gearboxKind = 0;          // 1: takes an H-shifter
  uint8_t gearPositions = 0;        // reverse, neutral and the forward gears
  uint8_t vehicleClass = 0;
  static constexpr int kMaxSteeredWheels = 4;
  uint8_t steeredWheelCount = 0;
  float steeredWheelGrip[kMaxSteeredWheels] = {};
  uint32_t lastResetRequestFrame = 0;  // session frame of the last reset request
  uint8_t resetRequested = 0;

  // False for the vehicle classes 4, 10 and 11.
  bool HasHorn() const;
  // Asks for a car reset (report: the user asked), at most every 200 steps.
  void RequestReset(uint32_t report);

  // --- Engine sound (read by the car loader and the engine-sound editor) ---

  // Gives the engine the sound of the engine file `chosenName` names (the
  // player's 32-character choice for this car, or null): on success the name
  // becomes the engine's sound name; a name that cannot be loaded (or cannot
  // be a file name) is cleared in the choice. Without a usable choice the
  // sound comes from "<carCode>_default". Only the sound is taken over: the
  // engine's description stays. 1 when a sound was loaded.
  int32_t LoadEngineSound(const char* carCode, char* chosenName);
};
