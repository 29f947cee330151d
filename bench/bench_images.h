// Pictures the benchmarks decode and convert: detail everywhere, so that no
// codec has it easy.
#pragma once

#include <turbojpeg.h>

#include <cstdint>
#include <vector>

#include "gfx/texture_image.h"

inline RgbaImage DetailedPicture(int side) {
  RgbaImage img;
  img.Resize(side, side);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      uint8_t* p = img.At(x, y);
      p[0] = static_cast<uint8_t>(x ^ y), p[1] = static_cast<uint8_t>((x * 3 + y) >> 2);
      p[2] = static_cast<uint8_t>((x * y) >> 8), p[3] = 255;
    }
  return img;
}

// The picture as a JPEG file's bytes (quality 90, 4:2:0).
inline std::vector<uint8_t> JpegBytes(const RgbaImage& img) {
  tjhandle h = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  tjCompress2(h, img.rgba.data(), img.width, 0, img.height, TJPF_RGBA, &out, &size, TJSAMP_420, 90, 0);
  std::vector<uint8_t> bytes(out, out + size);
  tjFree(out);
  tjDestroy(h);
  return bytes;
}
