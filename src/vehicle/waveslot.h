// A sound wave kept with a car's engine: one of the eight slots of the engine
// record (0 exhaust pulse, 1 turbo, 2 unused, 3 gear whine, 4 air intake,
// 5 dump valve, 6 gear shift, 7 starter). Samples are 44,100 Hz mono floats
// in the 16-bit range.
//
// Engine-file form: u8 a, u8 b, u8 form, u8 tag, then for form 3 a u32
// sample count n and n f32 samples. Written as 0, 0, 3. Older forms hold no
// samples: form 0 carries a x 4 floats and form 1 a x 2 that are dropped,
// form 2 nothing.
#pragma once

#include <cstdint>
#include <vector>

struct DataFile;

inline constexpr int32_t kWaveSlotCount = 8;

struct WaveSlot {
  uint8_t head[3] = {0, 0, 0};  // kept as read; written as 0, 0, 3
  uint8_t tag = 0;              // the slot's flag byte, kept with the wave
  std::vector<float> samples;   // owned; empty when the slot has no wave

  uint32_t Count() const { return static_cast<uint32_t>(samples.size()); }

  void Write(DataFile& file) const;
  // 0 on failure ("Could not read wave" for a form above 3 or a wave cut
  // short), the slot then unchanged; 1 otherwise.
  int32_t Read(DataFile& file);
  // Frees the samples; with `clear` also zeroes the head bytes and the tag.
  void Free(bool clear);
};
