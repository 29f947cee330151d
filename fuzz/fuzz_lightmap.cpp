// The light-map strip as the world file gives it: strip width and height,
// tile size and overlap from the first bytes (16 bits each), the bright flag,
// then the strip's pixels. Sizes that make no tiles must be refused and
// every tile that is cut must stay inside the image.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "gfx/lights.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 9) return 0;
  auto word = [&](size_t i) { return static_cast<int32_t>(static_cast<int16_t>(data[i] | data[i + 1] << 8)); };
  const int32_t width = word(0), height = word(2), tile = word(4), overlap = word(6);
  const int bright = data[8] & 1;
  const uint8_t* image = data + 9;
  const size_t imageBytes = size - 9;
  LightMapSet set;
  // Without a device no texture is made; the sizes and the image length are
  // still checked.
  const bool built = set.Build(bright, width, height, image, imageBytes, tile, overlap);
  set.Release();
  if (!built || set.tileSize > 128) return 0;
  std::vector<uint16_t> pixels(static_cast<size_t>(set.tileSize) * static_cast<size_t>(set.tileSize));
  for (int32_t t = 0; t < set.tileCount && t < 8; ++t) set.FillTile(t, bright, image, pixels.data());
  return 0;
}
