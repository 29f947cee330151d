// The Ogg Vorbis front-end over arbitrary bytes: opening the stream and
// decoding it never writes beyond the frames it is given.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "audio/music.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr uint32_t kFrames = 8192;
  std::vector<int16_t> out(2 * kFrames + 2, 0x5A5A);
  uint32_t frames = 0;
  std::string refusal;
  DecodeOggImage(data, size, 1.0f, &refusal, out.data(), kFrames, &frames);
  if (frames > kFrames) __builtin_trap();
  if (out[2 * kFrames] != 0x5A5A || out[2 * kFrames + 1] != 0x5A5A) __builtin_trap();
  return 0;
}
