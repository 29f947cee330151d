/*
 * Paints a simple livery in memory and compresses RGB pictures into JPEG files with TurboJPEG. The
 * writer does not check that the pixel buffer matches the width and height.
 */
#include "kit/images.h"

#include <turbojpeg.h>

#include <cstdio>

namespace kit {

RgbImage MakeLiveryImage(int width, int height, uint8_t r, uint8_t g, uint8_t b, const uint8_t* stripe) {
  static const uint8_t kLight[3] = {240, 240, 240};
  const uint8_t* st = stripe ? stripe : kLight;
  RgbImage img;
  img.width = width;
  img.height = height;
  img.rgb.resize(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &img.rgb[(static_cast<size_t>(y) * width + x) * 3];
      // Both bounds are exclusive: at height 256 the band covers rows 161..191. It wins over the
      // stripe where they cross.
      bool band = y > height * 5 / 8 && y < height * 6 / 8;
      bool inStripe = x > width * 7 / 16 && x < width * 9 / 16;
      p[0] = band ? r / 3 : inStripe ? st[0] : r;
      p[1] = band ? g / 3 : inStripe ? st[1] : g;
      p[2] = band ? b / 3 : inStripe ? st[2] : b;
    }
  }
  return img;
}

bool WriteJpeg(const std::string& hostPath, const RgbImage& image) {
  tjhandle h = tjInitCompress();
  if (!h) return false;
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // Pitch 0 means tightly packed rows; with out null the library allocates the buffer, hence
  // tjFree.
  int rc = tjCompress2(h, image.rgb.data(), image.width, 0, image.height, TJPF_RGB, &out, &size, TJSAMP_420, 90,
                       TJFLAG_ACCURATEDCT);
  bool ok = rc == 0;
  if (ok) {
    FILE* f = std::fopen(hostPath.c_str(), "wb");
    ok = f && std::fwrite(out, 1, size, f) == size;
    // Closing flushes buffered data, so a write error may first show here.
    if (f) ok = (std::fclose(f) == 0) && ok;
  }
  tjFree(out);
  tjDestroy(h);
  return ok;
}

}  // namespace kit
