/*
 * Computes the kit's pictures from formulas and writes them as bare bytes with no header. Hash
 * turns integer coordinates and a seed into a repeatable value, Noise smooths it, Fractal adds
 * octaves, and the ground painter combines these into the colour of one pixel. WriteSampleTextures
 * makes the folders, walks the sample, ground and banner tables, and hands each finished buffer to
 * the raw writers, which check its length before a file is opened. The tables are constant and
 * nothing is remembered between calls.
 */
#include "kit/textures.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <algorithm>

#include "gfx/dds.h"

namespace kit {

// The arithmetic is unsigned, so negative coordinates and overflowing products wrap in a defined
// way. The low 16 bits are divided by 65535, which makes both 0 and 1 possible results.
float Hash(int x, int y, uint32_t seed) {
  uint32_t h = static_cast<uint32_t>(x) * 0x8DA6B343u ^ static_cast<uint32_t>(y) * 0xD8163841u ^ seed * 0xCB1AB31Fu;
  h ^= h >> 13;
  h *= 0x5BD1E995u;
  h ^= h >> 15;
  return static_cast<float>(h & 0xFFFFu) / 65535.0f;
}

// Blends the four lattice values around the point, first along x and then along y. Smoothing fx
// and fy makes the slope zero at lattice points: u 0.3 with 4 cells gives x 1.2, fx 0.2 and a
// smoothed 0.104. `cells` is a divisor and must be at least 1.
float Noise(float u, float v, int cells, uint32_t seed, bool tileRows) {
  const float x = u * static_cast<float>(cells), y = v * static_cast<float>(cells);
  const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
  float fx = x - static_cast<float>(x0), fy = y - static_cast<float>(y0);
  fx = fx * fx * (3.0f - 2.0f * fx);
  fy = fy * fy * (3.0f - 2.0f * fy);
  // The remainder is taken twice because C++ keeps the sign of the dividend: with 4 cells, -1
  // gives -1, then 3. Index 4 becomes 0, so the last cell blends into the first and the edges
  // join.
  const auto at = [&](int i, int j) { return Hash(((i % cells) + cells) % cells, tileRows ? ((j % cells) + cells) % cells : j, seed); };
  const float a = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * fx;
  const float b = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * fx;
  return a + (b - a) * fy;
}

namespace {

// The file is closed even after a short write, and a failing close counts as failure because
// buffered bytes may only be written out then. A file cut short by an error stays in place.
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
      // dx and dy are turned by a radians, so variant 1 tilts by 0.6, about 34 degrees. The half
      // axes, 0.4 and about 0.22, keep the leaf inside the picture at any angle.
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

// A row gives one colour file and, if alphaEnding is not empty, one alpha file of the same size:
// LEAF0 with ATEST makes LEAF0.raw and LEAF0ATEST.raw.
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

// --- Ground and banner pictures ----------------------------------------------


// Noise of several octaves, 0..1.
float Fractal(float u, float v, int cells, int octaves, uint32_t seed) {
  // Each octave doubles the cells and halves the weight; dividing by the summed weights brings the
  // result back to 0..1. Three octaves from 4 cells use 4, 8 and 16 cells with weights 1, 0.5 and
  // 0.25, divided by 1.75. `octaves` must be at least 1, or the division is 0 by 0.
  float sum = 0.0f, weight = 0.0f, w = 1.0f;
  for (int o = 0; o < octaves; ++o) {
    sum += w * Noise(u, v, cells << o, seed + static_cast<uint32_t>(o));
    weight += w;
    w *= 0.5f;
  }
  return sum / weight;
}

// Clamping comes first because a byte cannot hold an overshoot: 260 becomes 255 here, where the
// bare conversion would give 4.
uint8_t Byte(float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 255.0f))); }

struct Rgb {
  float r, g, b;
};

Rgb Scale(Rgb c, float k) { return {c.r * k, c.g * k, c.b * k}; }
Rgb Mix(Rgb a, Rgb b, float t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

// One pixel of a ground picture at (u, v) with pixel coordinates (x, y).
Rgb GroundPixel(GroundPicture p, float u, float v, int x, int y, int n) {
  const float grain = Hash(x, y, 7) - 0.5f;  // per pixel
  switch (p) {
    case GroundPicture::kAsphalt: {
      const float patches = Fractal(u, v, 4, 3, 11) - 0.5f;
      const float stones = Hash(x, y, 12) > 0.93f ? 18.0f : 0.0f;
      Rgb c{92.0f + 26.0f * grain + 14.0f * patches + stones, 92.0f + 26.0f * grain + 14.0f * patches + stones,
            97.0f + 26.0f * grain + 14.0f * patches + stones};
      // At 256 pixels the lines cover rows 8 to 17 and 238 to 247. Where the wear noise is 0.3 or
      // less, 40 percent of the asphalt shows through instead of 5.
      const bool line = (v > 0.03f && v < 0.07f) || (v > 0.93f && v < 0.97f);
      if (line) {
        const float wear = Fractal(u, v, 8, 2, 13);
        c = Mix(c, Rgb{235, 235, 230}, wear > 0.3f ? 0.95f : 0.6f);
      }
      return c;
    }
    case GroundPicture::kKerb: {
      // A light, grained top; a shadow line where the kerb meets the road.
      const float shade = (v < 0.04f || v > 0.96f) ? 0.7f : 1.0f;
      const float k = shade * (0.93f + 0.1f * grain + 0.05f * (Fractal(u, v, 4, 2, 21) - 0.5f));
      return Scale(Rgb{250, 248, 244}, k);
    }
    case GroundPicture::kWall: {
      // Concrete panels four across, a joint line half way up.
      const bool joint = (x % (n / 4)) < 2 || std::abs(y - n / 2) < 1;
      // At 128 pixels the joints are two columns wide every 32 columns, plus row 64 alone. n must
      // be at least 4, since n / 4 is a divisor.
      const float k = joint ? 0.55f : 0.9f + 0.12f * grain + 0.15f * (Fractal(u, v, 4, 3, 31) - 0.5f);
      return Scale(Rgb{205, 203, 198}, k);
    }
    case GroundPicture::kVerge:
    case GroundPicture::kGrass: {
      const bool verge = p == GroundPicture::kVerge;
      // Tufts and patches of lighter and darker turf, the same every way
      // (the field's picture is stretched along its length).
      const float tufts = Fractal(u, v, 16, 2, verge ? 41u : 42u) - 0.5f;
      const float patches = Fractal(u, v, 3, 3, verge ? 43u : 44u) - 0.5f;
      const float k = 1.0f + 0.45f * tufts + 0.35f * patches + 0.25f * grain;
      const Rgb base = verge ? Rgb{62, 104, 38} : Rgb{76, 128, 48};
      Rgb c = Scale(base, k);
      if (Hash(x, y, verge ? 45u : 46u) > 0.985f) c = Rgb{170, 160, 90};  // dry stalks
      return c;
    }
    case GroundPicture::kGravel: {
      // Stones: cells of 4 pixels, each its own tone, dark gaps between.
      const int cx = x / 4, cy = y / 4;
      // The hash takes the cell and not the pixel, so one decision holds for a whole edge. About
      // two fifths of the edges stay open, which joins neighbouring cells into larger stones.
      const bool gap = (x % 4 == 0 && Hash(cx, cy, 51) > 0.4f) || (y % 4 == 0 && Hash(cx, cy, 52) > 0.4f);
      const float tone = 0.75f + 0.5f * Hash(cx, cy, 53);
      const Rgb stone = Mix(Rgb{150, 146, 138}, Rgb{170, 150, 120}, Hash(cx, cy, 54));
      return gap ? Rgb{70, 66, 60} : Scale(stone, tone + 0.1f * grain);
    }
    case GroundPicture::kSand: {
      // Fine grain and ripples across v, bent by a slow noise.
      const float w = v * 8.0f + 0.8f * Fractal(u, v, 2, 2, 61);
      // The distance of w's fraction from one half, doubled: fraction 0 gives 1, 0.25 gives 0.5
      // and 0.5 gives 0. v adds a whole 8 to w from top to bottom, so the ripples meet across the
      // seam.
      const float ripple = std::fabs(w - std::floor(w) - 0.5f) * 2.0f;  // 0..1 triangle
      const float k = 0.92f + 0.1f * ripple + 0.12f * grain;
      return Scale(Rgb{214, 192, 146}, k);
    }
    case GroundPicture::kConcrete: {
      // Slabs two across, their joints dark, a few stains.
      const bool joint = (x % (n / 2)) < 1 || (y % (n / 2)) < 1;
      const float stain = Fractal(u, v, 4, 3, 71);
      const float k = joint ? 0.6f : 0.95f + 0.08f * grain - (stain > 0.7f ? 0.12f : 0.0f);
      return Scale(Rgb{182, 182, 176}, k);
    }
    case GroundPicture::kEarth: {
      // Packed brown earth: a fine grain, lighter dry patches and dark
      // crumbs pressed into it.
      const float dry = Fractal(u, v, 4, 3, 81) - 0.5f;
      const float k = 0.9f + 0.22f * grain + 0.25f * dry - (Hash(x, y, 82) > 0.96f ? 0.25f : 0.0f);
      return Scale(Rgb{140, 110, 70}, k);
    }
    case GroundPicture::kCount: break;
  }
  // Magenta marks a value that has no picture, such as kCount.
  return {255, 0, 255};
}

// 5 x 7 block letters of the banners' names.
uint8_t LetterRow(char c, int row) {
  // A row number holds five dots, bit 4 at the left: the V's last row, 4, is 00100 and lights the
  // middle one. A character outside the table comes out blank, so a new banner text may need
  // letters added here. `row` must be 0 to 6.
  static const struct {
    char c;
    uint8_t rows[7];
  } kLetters[] = {
      {'V', {17, 17, 17, 17, 10, 10, 4}},  {'A', {14, 17, 17, 31, 17, 17, 17}}, {'N', {17, 25, 21, 19, 17, 17, 17}},
      {'T', {31, 4, 4, 4, 4, 4, 4}},       {'R', {30, 17, 17, 30, 20, 18, 17}}, {'E', {31, 16, 16, 30, 16, 16, 31}},
      {'L', {16, 16, 16, 16, 16, 16, 31}}, {'O', {14, 17, 17, 17, 17, 17, 14}}, {'I', {14, 4, 4, 4, 4, 4, 14}},
      {'S', {15, 16, 16, 14, 1, 1, 30}},   {'P', {30, 17, 17, 30, 16, 16, 16}}, {'D', {30, 17, 17, 17, 17, 17, 30}},
  };
  for (const auto& l : kLetters)
    if (l.c == c) return l.rows[row];
  return 0;
}

struct Banner {
  const char* name;
  const char* text;
  Rgb field, band, letters;
};
const Banner kBanners[kBannerPictureCount] = {
    {"BANNER0", "VANTREL", {30, 70, 170}, {240, 240, 240}, {250, 250, 250}},
    {"BANNER1", "OIL", {235, 190, 30}, {20, 20, 20}, {20, 20, 20}},
    {"BANNER2", "SPEED", {190, 30, 30}, {250, 250, 250}, {250, 250, 250}},
};

std::vector<uint8_t> MakeBannerPicture(const Banner& b, int n) {
  std::vector<uint8_t> rgb(static_cast<size_t>(n) * n * 3);
  const int len = static_cast<int>(std::strlen(b.text));
  // A letter takes six dots, five drawn and one gap, and two more are left for margins. VANTREL at
  // 128 pixels gives 128 / 44 = 2 pixels a dot, a text 41 * 2 = 82 wide and x0 23.
  const int cell = n / (6 * len + 2) > 0 ? n / (6 * len + 2) : 1;  // pixels a letter dot
  const int textWidth = (6 * len - 1) * cell, x0 = (n - textWidth) / 2, y0 = (n - 7 * cell) / 2;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      Rgb c = b.field;
      if (y < n / 10 || y >= n - n / 10) c = b.band;
      const int lx = x - x0, ly = y - y0;
      // Negative offsets must go before the divisions, which round toward zero and would put some
      // of them in the first letter. textWidth leaves out the last gap, so `letter` stays below
      // len.
      if (lx >= 0 && ly >= 0 && lx < textWidth && ly < 7 * cell) {
        const int letter = lx / (6 * cell), column = (lx / cell) % 6;
        // Column 5 is the gap between letters; testing it first also keeps the shift count from
        // going negative.
        if (column < 5 && (LetterRow(b.text[letter], ly / cell) >> (4 - column)) & 1) c = b.letters;
      }
      c = Scale(c, 0.94f + 0.06f * Hash(x, y, 81));  // the weave
      uint8_t* px = &rgb[(static_cast<size_t>(y) * n + x) * 3];
      px[0] = Byte(c.r), px[1] = Byte(c.g), px[2] = Byte(c.b);
    }
  return rgb;
}

struct Ground {
  GroundPicture picture;
  const char* name;
  int size;
};
const Ground kGround[] = {
    {GroundPicture::kAsphalt, "ASPHALT", 256}, {GroundPicture::kKerb, "KERB", 64},
    {GroundPicture::kWall, "WALL", 128},       {GroundPicture::kVerge, "VERGE", 128},
    {GroundPicture::kGrass, "GRASS", 128},     {GroundPicture::kGravel, "GRAVEL", 128},
    {GroundPicture::kSand, "SAND", 128},       {GroundPicture::kConcrete, "CONCRETE", 128},
    {GroundPicture::kEarth, "EARTH", 128},
};

// mkdir adds one level only, so the parent must exist. EEXIST counts as success, so a second run
// over the same folder works. `err` may be null.
bool MakeDir(const std::string& path, std::string* err) {
  if (::mkdir(path.c_str(), 0777) == 0 || errno == EEXIST) return true;
  if (err) *err = "cannot create " + path + ": " + std::strerror(errno);
  return false;
}

}  // namespace

const char* GroundPictureName(GroundPicture picture) {
  for (const Ground& g : kGround)
    if (g.picture == picture) return g.name;
  return "";
}

std::vector<uint8_t> MakeGroundPicture(GroundPicture picture, int n) {
  std::vector<uint8_t> rgb(static_cast<size_t>(n) * n * 3);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      // Sampling at pixel centres puts the first and last pixel half a step from the edges, so the
      // step across a tile seam equals the step inside.
      const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(n);
      const float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(n);
      const Rgb c = GroundPixel(picture, u, v, x, y, n);
      uint8_t* px = &rgb[(static_cast<size_t>(y) * n + x) * 3];
      px[0] = Byte(c.r), px[1] = Byte(c.g), px[2] = Byte(c.b);
    }
  return rgb;
}

const char* BannerPictureName(int banner) {
  return banner >= 0 && banner < kBannerPictureCount ? kBanners[banner].name : "";
}

bool WriteRawColour(const std::string& hostPath, int n, const std::vector<uint8_t>& rgb) {
  // The file carries no dimensions, so a buffer of any other length is refused before a file is
  // created or overwritten.
  if (n < 1 || rgb.size() != static_cast<size_t>(n) * n * 3) return false;
  return WriteBytes(hostPath, rgb.data(), rgb.size());
}

bool WriteRawAlpha(const std::string& hostPath, int n, const std::vector<uint8_t>& alpha) {
  if (n < 1 || alpha.size() != static_cast<size_t>(n) * n) return false;
  return WriteBytes(hostPath, alpha.data(), alpha.size());
}

bool WriteDdsFile(const std::string& hostPath, const TexData& texture) {
  std::vector<uint8_t> file;
  // If the encoding fails, no file is opened and an existing one keeps its content.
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
        // shade lies between 0.75 and 1, so the products fit a byte and the cast drops the
        // fraction: the tyre's 40 becomes 39 in the top row and 30 in the bottom one.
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
  for (const Ground& g : kGround)
    if (!WriteRawColour(pic + "/" + g.name + ".raw", g.size, MakeGroundPicture(g.picture, g.size))) {
      if (err) *err = std::string("cannot write the ground picture ") + g.name;
      return false;
    }
  for (const Banner& b : kBanners)
    if (!WriteRawColour(pic + "/" + b.name + ".raw", 128, MakeBannerPicture(b, 128))) {
      if (err) *err = std::string("cannot write the banner picture ") + b.name;
      return false;
    }
  return true;
}

}  // namespace kit
