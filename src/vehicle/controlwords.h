// The names of the car's control words: the 16-bit channels through which
// local controls, computer drivers, packets and replays drive a car.
#pragma once

#include <cstdint>

// The car's 18 control words, in the order every packet and replay carries
// them. Words 6 and 8 carry nothing; the block keeps their places.
enum class ControlWord : uint8_t {
  kSteer = 0,          // 32768 straight ahead
  kThrottle = 1,       // 0..65535
  kBrake = 2,          // 0..65535
  kShiftUp = 3,        // 1 while requested
  kShiftDown = 4,      // 1 while requested
  kIgnition = 5,       // 1 for one step
  kUnused6 = 6,
  kHeadlights = 7,     // 1 for one step
  kUnused8 = 8,
  kHorn = 9,           // 0 off, else horn type + 1
  kFlash = 10,         // non-zero while held
  kClutch = 11,        // 0..65535
  kHandbrake = 12,     // 0..65535
  kIndicators = 13,    // one step: 1 off, 2 left, 3 right, 4 both
  kShifterGear = 14,   // 255 none, else the gear position
  kLook = 15,          // the head-look code 0, 4..7
  kSpeedLimiter = 16,  // 1 for one step
  kTractionControl = 17,  // 1 for one step
};
inline constexpr int32_t kControlWordCount = 18;
