// The car: a rigid body with its engine, drivetrain, wheels, driver and the
// state the race, the drawing, the sound and the controls read. Each
// subsystem that needs a field of the car adds it here.
#pragma once

#include <cstdint>

#include "gfx/scenemisc.h"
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

  // --- Read by the in-game camera and the views (race/camera.cpp) ---------
  // The eye point from the animated driver, metres, car axes; false while
  // the car has no driver figure.
  bool GetDriverEyePoint(float eye[3]) const;
  // Chooses and loads the steering animation (none without a figure).
  void LoadSteerAnimations() {}
  // Non-zero when a split or lap-line crossing was processed (none yet).
  int32_t CrossSplit(int32_t /*checkpoint*/) { return 0; }
  void StartLapTimeHold() {}

  MotionProfile smoothedPosition[3];  // x, y, z, metres
  float seatAcceleration[3] = {0, 0, 0};  // along right, forward, up, in g
  float staticEyePoint[3] = {0, 0, 0};
  float seatOffset[3] = {0, 0, 0};
  uint8_t leftHandDrive = 0;
  float halfWidth = 0.9f, frontExtent = 2.0f, rearExtent = -2.0f;  // metres
  const void* driverFigure = nullptr;  // none until driver figures exist
  int32_t steerAnimationFrames = 0;
  float steerAngle = 0;   // front-wheel angle, radians
  uint8_t maxSteerDegrees = 0;
  int32_t pathNode = -1;  // the path follower's node, -1 unknown
  uint8_t lapDataState = 0;  // 0 off, 1 next lap, 2 writing
  char lapDataFile[64] = {};
  uint8_t viewModeWord = 255;  // the view mode it is seen in, 255 none
  int32_t viewChangeCountdown = 0;
  uint8_t remote = 0;
  int32_t nextCheckpoint = 0;
  int32_t lapCounter = 0;
  uint8_t finished = 0;
  int32_t lapTimeWord = 0;
  char carCode[4] = {};
};
