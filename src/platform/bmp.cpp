// The BMP writer of screenshots.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/bytes.h"
#include "platform/files.h"
#include "platform/gldevice.h"

namespace plat {

// ---------------------------------------------------------------------------
// BMP writer

Result SaveSurfaceToBmp(const std::string& programPath, DeviceSurface* surface) {
  if (!surface) return kErrInvalidCall;
  std::vector<uint8_t> rgba;
  Result r = surface->ReadPixelsRgba(&rgba);
  if (r != kOk) return r;
  const uint32_t w = surface->width(), h = surface->height();
  // Each row is padded to a multiple of four bytes, as the format requires: a width of 5 gives 15
  // bytes of pixels in a row of 16.
  const uint32_t rowBytes = (w * 3 + 3) & ~3u;
  const uint32_t imageBytes = rowBytes * h;
  // The zero fill matters: the header fields not set below, such as the compression, and the
  // padding at the end of each row must read as 0.
  std::vector<uint8_t> file(54 + static_cast<size_t>(imageBytes), 0);
  auto put16 = [&](size_t at, uint32_t v) { StoreLe16(&file[at], v); };
  auto put32 = [&](size_t at, uint32_t v) { StoreLe32(&file[at], v); };
  file[0] = 'B', file[1] = 'M';
  put32(2, static_cast<uint32_t>(file.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, w);
  put32(22, h);  // positive: rows bottom to top
  put16(26, 1);
  put16(28, 24);
  put32(34, imageBytes);
  put32(38, 2835), put32(42, 2835);
  for (uint32_t y = 0; y < h; ++y) {
    // The file starts with the bottom row, so file row 0 takes source row h - 1.
    const uint8_t* src = rgba.data() + static_cast<size_t>(h - 1 - y) * w * 4;
    uint8_t* dst = file.data() + 54 + static_cast<size_t>(y) * rowBytes;
    for (uint32_t x = 0; x < w; ++x) {
      // BMP stores blue, green, red; the source's alpha is dropped.
      dst[x * 3 + 0] = src[x * 4 + 2];
      dst[x * 3 + 1] = src[x * 4 + 1];
      dst[x * 3 + 2] = src[x * 4 + 0];
    }
  }
  return WriteWholeFile(programPath, file.data(), file.size()) ? kOk : kErrFail;
}

}  // namespace plat
