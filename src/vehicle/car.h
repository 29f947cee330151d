// The car: a rigid body with its engine, drivetrain, wheels, driver and the
// state the race, the drawing, the sound and the controls read. Each
// subsystem that needs a field of the car adds it here.
#pragma once

#include <cstdint>

#include "vehicle/carsound.h"
#include "gfx/scenemisc.h"
#include "vehicle/engine.h"
#include "vehicle/rigidbody.h"

// The path record every car carries for the sound's echo: filled by the
// track world every step from the two path nodes around the car.
struct CarPathRecord {
  float direction[3] = {0.0f, 1.0f, 0.0f};
  float leftEdge = 0.0f, rightEdge = 0.0f;  // lateral positions of the road edges, m
  uint8_t reflections[8][16] = {};          // rows left to right; bytes 0-7 left side, 8-15 right side
  float lateral = 0.0f;                     // the car's lateral position on the same axis, m
};

// One wheel as the sound reads it (filled by the car every step).
struct SoundWheel {
  float slip = 0.0f, slipReference = 1.0f;
  float load = 0.0f;           // vertical load, N
  float sideMarker = 0.0f;     // 1.0 on one side
  float lateralOffset = 0.0f;  // m
  int32_t surface = 0;         // surface index 0..16
  float axleRoadNoise = 0.0f, roadNoiseFactor = 0.0f;
  uint8_t scrapeContact = 0;
  uint8_t touchedSoft = 0;     // the touched object's soft flag
  float secondContact = 0.0f;
  Vec3 contactForce = {};
};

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

  // --- Read and written by the sound (audio/carsound.cpp, audio/mixer.cpp,
  // audio/engine_editor.cpp); the car fills the inputs. The sound-only
  // outputs (the counters below and soundState) are in no checksum.
  uint8_t silent = 0;            // no sound at all
  uint8_t active = 1;
  uint8_t lowDetail = 0;         // low-detail simulation
  uint8_t twoStroke = 0;         // the vehicle class's two-stroke flag
  uint32_t mirroredLayout = 0;
  char code[4] = {};             // the three-letter car code
  int32_t gearIndex = 1;         // 0 reverse, 1 neutral, then the forward gears
  float gearRatios[10] = {};
  float gearboxShaftSpeed = 0.0f;  // rad/s
  float powerOutput = 0.0f;
  float halfPulseState[3] = {1.0f, 0.0f, 0.0f};
  int32_t wheelCount = 0;
  SoundWheel soundWheels[4];
  CarPathRecord pathRecord;
  uint8_t selectedHorn = 255;
  uint8_t gearShiftSounds = 0;   // pending gear-shift sounds
  uint8_t lastGear = 1;
  uint8_t starterRunning = 0;
  uint8_t engineSoundModified = 0;
  CarSoundState soundState;
  // One block of the car's voices into the mixer (audio/carsound.cpp).
  void UpdateSound(uint32_t n, uint32_t inside, uint32_t kind, uint32_t reduced);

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
};
