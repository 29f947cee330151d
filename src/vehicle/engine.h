// The engine record: one per car. The description (displacement, cylinders,
// layout, boost, scale factors), what the engine set-up derives from it and
// the vehicle class, the running state of engine, turbo and clutch, the
// engine-sound parameters and the eight sound waves.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vehicle/waveslot.h"

struct VehicleClass;

// The engine-sound parameter block: a 32-character name (in place of words 0
// to 7), the 29 sound words 8 to 36 and the three tuning bytes (header,
// collector, tail semitone offsets) of word 37.
struct EngineSoundParams {
  char name[32] = {};
  float words[37] = {};  // indices 8..36 are used; 0..7 lie under the name
  int8_t tuning[3] = {0, 0, 0};

  float& Word(int32_t index) { return words[index]; }
  float Word(int32_t index) const { return words[index]; }

  static constexpr int32_t kFirstWord = 8;
  static constexpr int32_t kLastWord = 36;

  // The words' and bytes' defaults; the name is left as it is.
  void SetDefaults();
};

inline constexpr uint32_t kEngineTurbo = 1u << 0;
inline constexpr uint32_t kEngineSecondV8Order = 1u << 1;
inline constexpr uint32_t kEngineSpeedFields = 1u << 2;   // record mark: curve width and rev limit stored
inline constexpr uint32_t kEngineInnerVersion = 1u << 3;  // record mark: inner version stored

inline constexpr int32_t kEngineInline = 0;
inline constexpr int32_t kEngineFlat = 1;
inline constexpr int32_t kEngineV = 2;

struct Engine {
  uint32_t flags = 0;              // bit 0 turbo; bit 1 second V8 firing order; bits 2, 3 record marks
  int32_t soundState = -1;         // used by the engine sound
  float friction = 0.0f;           // friction coefficient k
  float inertia = 0.0f;            // kg m^2
  float idleSpeed = 0.0f;          // rad/s
  float displacement = 2800.0f;    // cm^3
  int32_t cylinders = 4;
  int32_t layout = 0;              // 0 inline, 1 flat, 2 V
  float maxBoost = 1.0f;           // bar above ambient
  float torqueScale = 1.0f;
  float curveWidthFactor = 1.0f;
  float clutchStiffness = 0.0f;    // N m per rad
  float overallRatio = 1.0f;       // gear ratio x final drive, written by the car every step
  uint32_t clutchSlipping = 0;
  float clutchTorque = 0.0f;       // the load on the engine
  float peakTorque = 0.0f;
  float maxSpeed = 0.0f;           // the rev limit
  float peakTorqueSpeedFactor = 1.0f;
  float inertiaFactor = 1.0f;
  float peakTorqueSpeed = 0.0f;
  float curveWidth = 0.0f;
  float turboDriveReference = 0.0f;
  float turboInertia = 0.0f;
  float turboDrag = 0.0f;
  float maxPower = 0.0f;
  float maxPowerSpeed = 0.0f;
  float maxTorque = 0.0f;
  float maxTorqueSpeed = 0.0f;
  float clutchCapacity = 0.0f;
  float condition = 1.0f;          // 1.0 new; lowered by over-revving
  float clutchHeat = 0.0f;         // 0..1
  float clutchPedal = 0.0f;        // 0..1, the car's smoothed clutch
  float clutchSideAngle = 0.0f;    // rad
  float speed = 0.0f;              // engine speed, rad/s
  float smoothedSpeed = 0.0f;
  float throttle = 0.0f;           // 0..1, the car's smoothed throttle
  float crankAngle = 0.0f;         // rad, kept within +-32 pi
  uint32_t running = 0;
  uint32_t spareWord = 0;          // cleared by reset
  float turboSpeed = 0.0f;         // rad/s
  float intakePressure = 0.0f;     // (1 + boost) x throttle - 1
  float smoothedIntakePressure = 0.0f;
  float boost = 0.0f;
  float soundLoad = 0.0f;          // written by the sound every block
  float soundSpeedRatio = 0.0f;    // written by the sound every block
  uint8_t firingOrder[12] = {};    // 1-based cylinder numbers
  EngineSoundParams sound;
  WaveSlot waves[kWaveSlotCount];

  // Sound-side state, never part of a simulation checksum.
  uint8_t firingIndex = 0;         // next entry of the firing order
  uint32_t soundEnableMask = 0xFFFFFFFFu;

  // --- The engine model ---------------------------------------------------

  // Constructed as Init leaves it (sound defaults, a 2800 cm^3 four).
  Engine() { Init(); }

  // Frees each wave's samples; with `clear` also clears the slots.
  void FreeWaves(bool clear);
  // The description's defaults (2800 cm^3 inline four, boost and scales 1),
  // the sound defaults, then ResetRunState and Repair.
  void Init();
  void ResetRunState();
  void Repair();
  // Derives the engine from its description and the class row. Returns 0,
  // with "Could not read engine" and the engine unchanged, when the
  // description cannot give a working engine (a value that is not finite, or
  // a torque scale, curve width factor or rev limit not above 0). The
  // gearbox type is not read.
  int32_t Build(const VehicleClass& vehicleClass, int32_t gearboxType);

  float Torque(float w) const;    // full-load torque at w rad/s
  float Friction(float w) const;  // friction torque at w rad/s
  // Free-running step of h seconds: returns the net torque; writes the
  // power, and the rev-limiter factor where the limiter decides it.
  float Step(float h, float* power, float* limiterFactor);
  // The engine speed imposed from outside (low-detail cars in gear).
  void StepLocked(float h, float* power, float* limiterFactor);
  // Ignition: running; 1 when the speed had to be raised to a quarter of the
  // idle speed.
  int32_t Start();
  void ResetIdle();
  void Stop();

  // out[0] the top of the rev counter in thousands of rpm, out[1] the step,
  // out[2] the number of marks.
  void GetRevCounterScale(int32_t out[3]) const;
  // The engine's three description lines ("Engine : ...", "Torque : ...",
  // "Power : ..."), each of at most size - 1 characters.
  void DescribeText(char* line1, char* line2, char* line3, size_t size) const;
  // The engine block's half extents; with `swap` x and y exchanged.
  void BlockSize(float out[3], bool swap) const;
  float Mass() const;  // kg

  // --- The clutch (vehicle/drivetrain.cpp), run by the car step.
  // One sub-step: the spring torque between crank and clutch side, limited
  // by the capacity the pedal and the heat leave; slipping heats the clutch.
  void ClutchStep();
  // The heat decay of a resting car's clutch.
  void CoolClutch();

  // --- Read by the sound (audio/carsound.cpp, audio/enginesynth.cpp).
  uint8_t twoBanks = 0;            // cylinders alternate over two banks
  float speedReference = 0.0f;     // speed ratio = speed / speed reference
  float torqueReference = 0.0f;    // load = power output / (torque reference x speed)
  float torque = 0.0f;             // engine torque, N m
};
