// Image writers of the content kit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kit {

// A plain RGB picture, 3 bytes a pixel, rows top to bottom.
struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
};

// A skin-like picture: a base colour with a darker band and a stripe (light
// unless a colour is given), so that skins can be told apart on screen.
RgbImage MakeLiveryImage(int width, int height, uint8_t r, uint8_t g, uint8_t b, const uint8_t* stripe = nullptr);

// Writes a baseline JPEG (quality 90) to a host path; false on failure.
bool WriteJpeg(const std::string& hostPath, const RgbImage& image);

}  // namespace kit
