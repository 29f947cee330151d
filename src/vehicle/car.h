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

  // --- Engine sound (read by the car loader and the engine-sound editor) ---

  // Gives the engine the sound of the engine file `chosenName` names (the
  // player's 32-character choice for this car, or null): on success the name
  // becomes the engine's sound name; a name that cannot be loaded (or cannot
  // be a file name) is cleared in the choice. Without a usable choice the
  // sound comes from "<carCode>_default". Only the sound is taken over: the
  // engine's description stays. 1 when a sound was loaded.
  int32_t LoadEngineSound(const char* carCode, char* chosenName);
};
