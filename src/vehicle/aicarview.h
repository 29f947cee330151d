// What the computer drivers and their speed model read of a car, in one
// plain record: ReadAiCarView fills it from a Car; tests fill it by hand.
//
// Several quantities the drivers' model is written in have other names in
// this car model (or none); the mapping, done in ReadAiCarView only:
//   wheel load (current)      the tyre's current gauge pressure (Pa): the tyre
//                             model's load rule works on it
//   wheel load (static)       the wheel's cold pressure from the setup (Pa)
//   axle static load pair     the setup's two pressures of the axle (kPa)
//   tread wear                the dirt of the wheel's tread (mean of its
//                             segments): the firm-ground grip is x (1 - it)
//   tread zone share, heat    per zone over the segments: share = mean depth /
//                             new depth, heat = mean heat (J); with the tread
//                             volume V = zone area x new depth the zone
//                             temperature is heat / (share V 2000 910)
//   contact value c1          the tyre's stiffness per pressure
//   sidewall value q          the tyre's contact factor
//   surface drag S[class]     none in this model: 1.0 for both classes
//   launch speed              the engine speed of maximum power
//   pre-launch speed          none: the engine speed of maximum torque, kept
//                             no higher than the launch speed
//   rotation vector           the angular velocity
//   current, peak slip, flag  the wheel's displayed slip, its displayed slip
//                             limit, and slip above that limit
//   drive mask                the drive type (1 rear, 2 front, 3 both)
//   differential type 3       the clutch-pack differential, its locking
//                             percentage the setup's power locking
#pragma once

#include <cstdint>

#include "base/fixedmath.h"

class Car;

inline constexpr int32_t kAiViewMaxWheels = 4;
inline constexpr uint8_t kAiDiffLimitedSlip = 3;

struct AiWheelView {
  int32_t axle = 0;            // 0 rear, 1 front
  float side = 0.0f;           // -1, 0 or +1
  float load = 0.0f;           // current vertical load value
  float staticLoad = 0.0f;     // static load value
  float treadWear = 0.0f;      // 0..1
  float zoneShare[3] = {1.0f, 1.0f, 1.0f};
  float zoneHeat[3] = {};      // J
  float inertia = 0.0f;        // kg m^2 about the spin axis
  uint8_t groundContact = 0;
  uint32_t surfaceKind = 0;
  float angularVelocity = 0.0f;  // rad/s
  float slip = 0.0f, peakSlip = 1.0f;
  uint8_t sliding = 0;
};

struct AiAxleView {
  uint8_t present = 0;         // both wheels exist
  int32_t wheels[2] = {-1, -1};  // indices into the wheels: side -1 (or 0), side +1
  float radius = 0.3f;         // m
  float width = 0.2f;          // tread width, m
  uint32_t tyreType = 0;       // 0..7
  float brakeTorque = 0.0f;    // N m per wheel
  float treadVolume = 0.0f;    // V
  float contact = 0.0f;        // c1
  float sidewall = 0.0f;       // q
  float staticLoad[2] = {};    // the definition's pair (left, right)
  uint8_t diffType = 0;        // kAiDiffLimitedSlip: locks by lockPercent
  float lockPercent = 0.0f;
};

struct AiCarView {
  // --- Body.
  FixedVec3 position = {};     // 16.16
  Vec3 right = {1, 0, 0}, forward = {0, 1, 0}, up = {0, 0, 1};
  Vec3 velocity = {};          // m/s
  Vec3 angularVelocity = {};   // rad/s
  Vec3 rotation = {};          // rad/s
  float speed = 0.0f;          // m/s
  float frontExtent = 2.0f, rearExtent = -2.0f, halfWidth = 0.9f;  // rigid body, m
  float bodyHalfWidth = 0.9f;  // m
  float mass = 1000.0f;        // current, kg
  float emptyMass = 1000.0f;   // kg
  float cgY = 0.0f;            // centre of gravity along the car, m
  float cgHeight = 0.5f;       // above the ground, m
  float axleY[2] = {-1.25f, 1.25f};  // rear, front along the car, m
  float wheelbase = 2.5f;      // m
  float trackWidth[2] = {1.5f, 1.5f};  // rear, front, m
  float downforce[2] = {};     // rear, front: force per speed squared
  float dragFactor = 0.4f;     // force per speed squared
  float longAccelG = 0.0f;

  // --- Drivetrain and controls.
  float steerLockDegrees = 30.0f;
  uint8_t gearboxType = 1;     // 1 H-pattern, 2 motorbike, 3 sequential, 4 with ignition cut, 5 paddles
  int32_t gear = 1, selectedGear = 1;  // 0 reverse, 1 neutral, 2 first
  int32_t gearCount = 7;       // positions: reverse, neutral and the forward gears
  uint8_t shiftUpHeld = 0, shiftDownHeld = 0;
  uint8_t engineRunning = 1;
  float engineSpeed = 0.0f;    // rad/s
  float launchSpeed = 600.0f;  // rad/s
  float preLaunchSpeed = 450.0f;
  float maxPower = 100000.0f;  // W
  float maxPowerSpeed = 600.0f;  // rad/s
  float frictionAtMaxPower = 0.0f;  // Engine::Friction at maxPowerSpeed, N m (negative)
  float boost = 0.0f;
  float drivetrainFactor = 0.85f;
  uint8_t driveMask = 1;       // 1 rear, 2 front, 3 both
  float topSpeed = 60.0f;      // estimate, m/s
  float fuel = 0.0f, tankCapacity = 0.0f;  // litres
  float surfaceDrag[2] = {1.0f, 1.0f};     // S[class]

  int32_t wheelCount = 0;
  AiWheelView wheels[kAiViewMaxWheels];
  AiAxleView axles[2];         // rear, front

  // --- Race state.
  uint8_t resetPending = 0;
  uint8_t pitLaneState = 0;    // 0 outside .. 4
  uint8_t pitStopInProgress = 0, pitWorkPending = 0;
  int32_t stepCounter = 0, pitStopStartStep = 0;
  uint8_t speedLimiter = 0;
  uint8_t finished = 0;
  uint8_t penalty = 0;         // 1-2 drive-through, 3-4 stop-go
  uint8_t pitStopDone = 0;
  int32_t lapsCompleted = 0, lapsCounted = 0;
  float lateralPosition = 0.0f;  // m from the path centre, positive right
  int32_t pathNode = -1;       // the race-progress follower's node
  uint8_t driving = 1;
  char code[4] = {};
};

// Fills the view from the car (every field above).
void ReadAiCarView(const Car& car, AiCarView* view);
