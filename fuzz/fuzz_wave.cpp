// The WAV reader's checks and conversions over arbitrary bytes, in every
// combination of its flags.
#include <cstddef>
#include <cstdint>

#include "audio/wavefile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (int flags = 0; flags < 4; ++flags) {
    WaveFile::Result r;
    const char* why = WaveFile::Parse(data, size, flags & 1, 1u << 20, flags & 2, &r);
    if (!why && r.count != r.values.size()) __builtin_trap();
    if (!why && r.count > (1u << 20)) __builtin_trap();
  }
  return 0;
}
