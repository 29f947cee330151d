#include "kit/textures.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "gfx/dds.h"

namespace kit {

namespace {

bool WriteBytes(const std::string& hostPath, const void* data, size_t size) {
  FILE* f = std::fopen(hostPath.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(data, 1, size, f) == size;
  return (std::fclose(f) == 0) && ok;
}

// Shapes of the sample pictures, as coverage 0..1 at the pixel centre (u, v
// from 0 to 1).
enum class Shape { Solid, Leaf, Line, Disc, Glow, Button, Pane };

float Coverage(Shape s, float u, float v, int variant) {
  const float dx = u - 0.5f, dy = v - 0.5f;
  const float r = std::sqrt(dx * dx + dy * dy);
  switch (s) {
    case Shape::Solid: return 1.0f;
    case Shape::Leaf: {
      // A leaf tilted by its variant: an ellipse around the centre.
      const float a = 0.6f * static_cast<float>(variant);
      const float x = dx * std::cos(a) + dy * std::sin(a), y = -dx * std::sin(a) + dy * std::cos(a);
      return (x * x) / 0.16f + (y * y) / 0.05f < 1.0f ? 1.0f : 0.0f;
    }
    case Shape::Line: return std::fabs(dx) < 0.3f ? 1.0f - std::fabs(dx) / 0.3f : 0.0f;
    case Shape::Disc: return r < 0.45f ? 1.0f : 0.0f;
    case Shape::Glow: return r < 0.5f ? 1.0f - r / 0.5f : 0.0f;
    case Shape::Button: return (std::fabs(dx) < 0.46f && std::fabs(dy) < 0.4f) ? 1.0f : 0.0f;
    case Shape::Pane: return 0.45f + 0.2f * std::fabs(dy);
  }
  return 0.0f;
}

struct Sample {
  const char* name;  // the texture name; its ending names the alpha file
  const char* alphaEnding;
  int size;
  Shape shape;
  int variant;
  uint8_t r, g, b;
};

// The pictures the program names at start-up: the tyre, four leaves, the
// race line, the logo, dust, lights, the two button kinds and the title logo.
const Sample kSamples[] = {
    {"TYRE", "", 64, Shape::Solid, 0, 40, 40, 44},
    {"LEAF0", "ATEST", 64, Shape::Leaf, 0, 60, 130, 40},
    {"LEAF1", "ATEST", 64, Shape::Leaf, 1, 80, 140, 30},
    {"LEAF2", "ATEST", 64, Shape::Leaf, 2, 110, 120, 40},
    {"LEAF3", "ATEST", 64, Shape::Leaf, 3, 140, 100, 30},
    {"RACELINE", "ALPHA", 64, Shape::Line, 0, 250, 250, 250},
    {"LOGO", "ALPHA", 128, Shape::Disc, 0, 200, 60, 40},
    {"DUST", "ALPHA", 64, Shape::Glow, 0, 150, 130, 100},
    {"LIGHT", "ALPHA", 64, Shape::Glow, 0, 255, 240, 200},
    {"BUTT", "ALPHA", 128, Shape::Button, 0, 230, 230, 230},
    {"SMLB", "ALPHA", 64, Shape::Button, 0, 230, 230, 230},
    {"Pelmark", "ALP24", 256, Shape::Disc, 0, 30, 90, 170},
    // The car bodies' glass and lights.
    {"GLASS", "ALPHA", 64, Shape::Pane, 0, 150, 190, 220},
    {"l_head", "", 32, Shape::Solid, 0, 255, 250, 220},
    {"l_tail", "", 32, Shape::Solid, 0, 200, 30, 30},
    {"l_brk", "", 32, Shape::Solid, 0, 255, 40, 40},
};

bool MakeDir(const std::string& path, std::string* err) {
  if (::mkdir(path.c_str(), 0777) == 0 || errno == EEXIST) return true;
  if (err) *err = "cannot create " + path + ": " + std::strerror(errno);
  return false;
}

}  // namespace

bool WriteRawColour(const std::string& hostPath, int n, const std::vector<uint8_t>& rgb) {
  if (n < 1 || rgb.size() != static_cast<size_t>(n) * n * 3) return false;
  return WriteBytes(hostPath, rgb.data(), rgb.size());
}

bool WriteRawAlpha(const std::string& hostPath, int n, const std::vector<uint8_t>& alpha) {
  if (n < 1 || alpha.size() != static_cast<size_t>(n) * n) return false;
  return WriteBytes(hostPath, alpha.data(), alpha.size());
}

bool WriteDdsFile(const std::string& hostPath, const TexData& texture) {
  std::vector<uint8_t> file;
  return DdsWrite(texture, &file) && WriteBytes(hostPath, file.data(), file.size());
}

bool WriteSampleTextures(const std::string& root, std::string* err) {
  const std::string pic = root + "/data/pic";
  if (!MakeDir(pic, err) || !MakeDir(root + "/data/dds", err)) return false;
  for (const Sample& s : kSamples) {
    const int n = s.size;
    std::vector<uint8_t> rgb(static_cast<size_t>(n) * n * 3), alpha(static_cast<size_t>(n) * n);
    for (int y = 0; y < n; ++y) {
      for (int x = 0; x < n; ++x) {
        const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(n);
        const float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(n);
        const size_t i = static_cast<size_t>(y) * n + x;
        // A light top edge and a slight ramp, so that the pictures show
        // their orientation.
        const float shade = 0.75f + 0.25f * (1.0f - v);
        rgb[i * 3 + 0] = static_cast<uint8_t>(static_cast<float>(s.r) * shade);
        rgb[i * 3 + 1] = static_cast<uint8_t>(static_cast<float>(s.g) * shade);
        rgb[i * 3 + 2] = static_cast<uint8_t>(static_cast<float>(s.b) * shade);
        alpha[i] = static_cast<uint8_t>(std::lround(255.0f * Coverage(s.shape, u, v, s.variant)));
      }
    }
    const std::string base = pic + "/" + s.name;
    if (!WriteRawColour(base + ".raw", n, rgb) ||
        (*s.alphaEnding && !WriteRawAlpha(base + s.alphaEnding + ".raw", n, alpha))) {
      if (err) *err = "cannot write " + base + ".raw";
      return false;
    }
  }
  return true;
}

}  // namespace kit
