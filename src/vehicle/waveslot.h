// A sound wave kept with a car's engine: one of the eight slots of the engine
// record (0 exhaust pulse, 1 turbo, 2 unused, 3 gear whine, 4 air intake,
// 5 dump valve, 6 gear shift, 7 starter). Samples are 44,100 Hz mono floats
// in the 16-bit range.
#pragma once

#include <cstdint>
#include <vector>

inline constexpr int32_t kWaveSlotCount = 8;

struct WaveSlot {
  uint8_t head[3] = {0, 0, 0};  // kept as read; written as 0, 0, 3
  uint8_t tag = 0;              // the slot's flag byte, kept with the wave
  std::vector<float> samples;   // owned; empty when the slot has no wave

  uint32_t Count() const { return static_cast<uint32_t>(samples.size()); }
};
