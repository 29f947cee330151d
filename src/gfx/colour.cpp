/*
 * Lights vertices in software, in fixed point where 65536 means 1.0. The entry points turn a
 * normal into a sky weight and a sun factor, then mix the ambient arrays and the sun light of
 * gCurrentView with the colour entry. They read gCurrentView unchecked for lit entries, so it must
 * be set first. With gUse2xTextures on, lit results are halved to make up for a texture stage that
 * doubles them.
 */
#include "gfx/colour.h"

#include <algorithm>
#include <cstring>

#include "base/keyedtext.h"
#include "gfx/display.h"

// ---------------------------------------------------------------------------

uint8_t gLightBase[3] = {0, 0, 0};
int32_t gLightRange[3] = {0, 0, 0};

namespace {

// Sums in 64 bits, since 65536 x 65536 already overflows 32. Two equal unit vectors give 65536.
int64_t Dot(const FixedVec3& a, const FixedVec3& b) {
  return (static_cast<int64_t>(a.x) * b.x + static_cast<int64_t>(a.y) * b.y + static_cast<int64_t>(a.z) * b.z) >> 16;
}

int64_t Sq(int64_t e) { return (e * e) >> 16; }

uint32_t Pack(int64_t r, int64_t g, int64_t b) {
  auto clamp = [](int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, 0, 255)); };
  return gMakeColour(MakeColourWord(clamp(r), clamp(g), clamp(b)));
}

uint32_t Unlit(const uint8_t* c) { return gMakeColour(MakeColourWord(c[0], c[1], c[2])); }

// The mask drops the bit that each channel shifts into its neighbour, and alpha is forced to full:
// 0xFFFF8040 becomes 0xFF7F4020.
uint32_t Halve2x(uint32_t argb) { return gUse2xTextures ? (((argb >> 1) & 0x7F7F7Fu) | 0xFF000000u) : argb; }

// Light is in 1/256 steps. With entry 200, base 64, range 128 and hemi 65536 the ambient is 192
// and gives 150; a full sun (d 65536) of 64 raises that to 200.
uint32_t Diffuse(int64_t hemi, int64_t d, const uint8_t* c) {
  int64_t ch[3];
  for (int k = 0; k < 3; ++k) {
    const int64_t a = gLightBase[k] + ((hemi * gLightRange[k]) >> 16);
    if (d < 1)
      ch[k] = std::min<int64_t>(255, (c[k] * a) >> 8);
    else
      ch[k] = std::min<int64_t>(255, (c[k] * a + ((d * (static_cast<int64_t>(gCurrentView->sunLight[k]) * c[k])) >> 16)) >> 8);
  }
  return Halve2x(Pack(ch[0], ch[1], ch[2]));
}

}  // namespace

uint32_t LightVertexColour(const FixedVec3& n, const uint8_t* c) {
  if (c[3] & 1) return Halve2x(Unlit(c));
  // Maps -65536..65536 to 0..65536, so a normal at right angles to up gets half the ambient range.
  const int64_t hemi = (Dot(n, gCurrentView->upCam) + 65536) >> 1;
  return Diffuse(hemi, Dot(n, gCurrentView->sunDirCam), c);
}

uint32_t LightVertexColourBack(const FixedVec3& n, const uint8_t* c) {
  const FixedVec3 m{-n.x, -n.y, -n.z};
  return LightVertexColour(m, c);
}

uint32_t LightVertexColourWorld(const FixedVec3& n, const uint8_t* c) {
  if (c[3] & 1) return Halve2x(Unlit(c));
  // World up is +z here, so n.z serves as the dot product; max stops a normal slightly longer than
  // 1 from giving a negative weight.
  const int64_t hemi = std::max<int64_t>(static_cast<int64_t>(n.z) + 65536, 0) >> 1;
  return Diffuse(hemi, Dot(n, gCurrentView->sunDir), c);
}

uint32_t LightVertexColourSpecular(const FixedVec3& n, const uint8_t* c, int shade) {
  if (c[3] & 1) return Unlit(c);
  const int64_t hemi = (Dot(n, gCurrentView->upCam) + 65536) >> 1;
  const int64_t d = Dot(n, gCurrentView->sunDirCam);
  int64_t C[3];
  for (int k = 0; k < 3; ++k) {
    int64_t L = gLightBase[k] + ((hemi * gLightRange[k]) >> 16);
    if (d > 0) L += (d * gCurrentView->sunLight[k]) >> 16;
    C[k] = c[k] * L;
  }
  if (gCurrentView->specular) {
    int64_t e = Dot(n, gCurrentView->sunHalfVec);
    // The highlight starts above 0.875. Five squarings raise it to the 32nd power, about 0.014 at
    // the threshold, so its edge hardly shows.
    if (e > 57344) {
      for (int i = 0; i < 5; ++i) e = Sq(e);
      // The factor 256 matches the scale of C; the highlight is added without the entry's colour.
      for (int k = 0; k < 3; ++k) C[k] += (e * (static_cast<int64_t>(gCurrentView->sunLight[k]) * 256)) >> 16;
    }
  }
  const int shift = std::clamp(8 + shade + (gUse2xTextures ? 1 : 0), 0, 62);
  int64_t ch[3];
  for (int k = 0; k < 3; ++k) ch[k] = std::min<int64_t>(255, std::max<int64_t>(0, C[k]) >> shift);
  return RgbToArgb(static_cast<uint32_t>(ch[0]), static_cast<uint32_t>(ch[1]), static_cast<uint32_t>(ch[2]));
}

uint32_t SpecularColour(const FixedVec3& n) {
  int64_t ch[3] = {0, 0, 0};
  if (gCurrentView->specular) {
    const int64_t e1 = Dot(n, gCurrentView->sunHalfVec);
    if (e1 > 32768) {
      // Fourth power of the factor. At 65536 the weight 64 and the shift by 8 leave a quarter of
      // the sun light: 200 gives 50.
      const int64_t e4 = Sq(Sq(e1));
      for (int k = 0; k < 3; ++k) ch[k] += ((64 * e4) * gCurrentView->sunLight[k]) >> 16;
    }
    const int64_t e2 = Dot(n, gCurrentView->upHalfVec);
    if (e2 > 32768) {
      const int64_t e4 = Sq(Sq(e2));
      for (int k = 0; k < 3; ++k) ch[k] += ((128 * e4) * gCurrentView->ambientLight[k]) >> 16;
    }
  }
  const int shift = gUse2xTextures ? 9 : 8;
  for (int64_t& v : ch) v = std::min<int64_t>(255, std::max<int64_t>(0, v) >> shift);
  return RgbToArgb(static_cast<uint32_t>(ch[0]), static_cast<uint32_t>(ch[1]), static_cast<uint32_t>(ch[2]));
}

uint32_t ComputeVertexLight(const uint8_t* c, const FixedVec3& n, int shade) {
  if (c[3] & 1) return Unlit(c);
  const int64_t hemi = (static_cast<int64_t>(n.z) + 65536) >> 1;
  const int64_t d = Dot(n, gCurrentView->sunDir);
  const int shift = std::clamp(7 + shade + (gUse2xTextures ? 1 : 0), 0, 62);
  int64_t ch[3];
  for (int k = 0; k < 3; ++k) {
    // Light is halved before the clamp to 255 and the shift is 7 instead of 8, so light up to
    // about twice full survives: entry 128 under light 256 stays 128.
    int64_t a = (gLightBase[k] + ((hemi * gLightRange[k]) >> 16)) / 2;
    if (d > 0) a += ((d * gCurrentView->sunLight[k]) >> 16) / 2;
    ch[k] = std::min<int64_t>(255, (c[k] * std::clamp<int64_t>(a, 0, 255)) >> shift);
  }
  return Pack(ch[0], ch[1], ch[2]);
}
