/*
 * Saves one engine wave slot to the engine file and restores it. Reading parses into locals and
 * stores into the slot only after the whole record is accepted, so a refused record leaves the
 * previous wave in place. Writing uses the form 3 layout whatever form was read.
 */
#include "vehicle/waveslot.h"

#include "base/datafile.h"
#include "base/report.h"
#include "base/colours.h"

namespace {

constexpr int32_t kCurrentWaveForm = 3;

int32_t RefuseWave() {
  Reports().ShowMessage("Could not read wave", UiPaletteFailureColour());
  return 0;
}

}  // namespace

void WaveSlot::Write(DataFile& file) const {
  file.WriteU8(0);
  file.WriteU8(0);
  file.WriteU8(kCurrentWaveForm);
  file.WriteU8(tag);
  file.WriteU32(Count());
  for (float s : samples) file.WriteF32(s);
}

int32_t WaveSlot::Read(DataFile& file) {
  if (!file.HasBytes(4)) return RefuseWave();
  const int32_t a = file.ReadU8();
  const int32_t b = file.ReadU8();
  const int32_t form = file.ReadU8();
  const int32_t t = file.ReadU8();
  std::vector<float> read;
  switch (form) {
    case 0:
    case 1: {
      // The product is formed in 64 bits and checked against the remaining bytes before the skip:
      // a = 10 in form 0 means 40 floats, read past so that the file stands behind this wave.
      const uint64_t dropped = static_cast<uint64_t>(a) * (form == 0 ? 4 : 2);
      if (!file.HasBytes(dropped, 4)) return RefuseWave();
      for (uint64_t i = 0; i < dropped; ++i) file.ReadF32();
      break;
    }
    case 2:
      break;
    case 3: {
      if (!file.HasBytes(4)) return RefuseWave();
      const uint32_t n = file.ReadU32();
      if (!file.HasBytes(n, 4)) return RefuseWave();
      read.resize(n);
      for (float& s : read) s = file.ReadF32();
      break;
    }
    default:
      return RefuseWave();
  }
  head[0] = static_cast<uint8_t>(a);
  head[1] = static_cast<uint8_t>(b);
  head[2] = static_cast<uint8_t>(form);
  tag = static_cast<uint8_t>(t);
  samples = std::move(read);
  return 1;
}

void WaveSlot::Free(bool clear) {
  samples.clear();
  samples.shrink_to_fit();
  if (clear) {
    head[0] = head[1] = head[2] = 0;
    tag = 0;
  }
}
