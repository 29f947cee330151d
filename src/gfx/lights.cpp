/*
 * Turns the sun, ambient, light-map and environment settings into vertex-shader constants, and
 * cuts the light-map strip into tile textures. LightMapSet::Build calls Layout, then FillTile for
 * the tiles; ShaderLightSet::Apply later uses the same layout to find the tile and column under an
 * object. Both Apply methods read the global world and view matrices, so these must be set first
 * and Apply repeated when they change.
 */
#include "gfx/lights.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "gfx/texture.h"
#include "gfx/transform.h"
#include "platform/gldevice.h"

LightSet gDefaultLightSet;
LightSet* gCurrentLightSet = nullptr;
float gEnvMapA = 0.0f, gEnvMapB = 0.0f, gChromeScale = 1.0f;

namespace {

void Normalise3(float v[3]) {
  const float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (l > 0.0f)
    for (int i = 0; i < 3; ++i) v[i] /= l;
}

// The eye in model space: the fourth row of the inverse of world x view.
void EyeInModelSpace() {
  // Points are row vectors, so the view-space origin (0, 0, 0, 1) times the inverse is its fourth
  // row. Without an inverse the eye falls on the model origin.
  Mat4 inv;
  if (!Mat4Inverse(&inv, plat::Multiply(gWorldMatrix, gViewMatrix))) inv = Mat4::Identity();
  GfxSetShaderConstant(30, inv.m[3][0], inv.m[3][1], inv.m[3][2], inv.m[3][3]);
}

}  // namespace

// Ambient goes out as a midpoint (c8) and half the sky-ground difference (c9): their sum is the
// sky colour, their difference the ground colour. Sky 0.2 with factor 0.5 gives ground 0.1, c9
// 0.05 and c8 0.15. The fourth ground component is the factor itself, not a product.
void LightSet::Apply() {
  float ground[4], half[4];
  for (int i = 0; i < 3; ++i) ground[i] = skyColour[i] * groundFactor[i];
  ground[3] = groundFactor[3];
  for (int i = 0; i < 4; ++i) half[i] = (skyColour[i] - ground[i]) / 2.0f;
  GfxSetShaderConstant(6, sunColour[0], sunColour[1], sunColour[2], sunColour[3]);
  GfxSetShaderConstant(7, 0, 0, 1, 1);
  GfxSetShaderConstant(8, ground[0] + half[0], ground[1] + half[1], ground[2] + half[2], ground[3] + half[3]);
  GfxSetShaderConstant(9, half[0], half[1], half[2], half[3]);
  float s[3] = {sunDirection[0], sunDirection[1], sunDirection[2]};
  Normalise3(s);
  GfxSetShaderConstant(10, s[0], s[1], s[2], 0);
  GfxSetShaderMatrix(0, plat::Multiply(plat::Multiply(gWorldMatrix, gViewMatrix), gProjectionMatrix));
}

// The base must run first, because both write c10: it stores the sun in world space, and the end
// of this method replaces that with the model-space sun.
void ShaderLightSet::Apply() {
  LightSet::Apply();
  const float* f = pathDirection;
  float side[3] = {f[1], -f[0], 0.0f};
  Normalise3(side);
  const float O[3] = {gWorldMatrix.m[3][0], gWorldMatrix.m[3][1], gWorldMatrix.m[3][2]};
  const LightMapSet* lm = lightMap;
  if (!lm || lm->tileCount == 0) {
    GfxSetShaderMatrix(12, Mat4::Identity());
    GfxSetShaderConstant(16, 0, 0, 1, 1);
    GfxSetShaderConstant(17, 1, 1, 1, 1);
  } else {
    // v is the place along the strip, 0..1 (a value that is not a number
    // reads as the start).
    const float along = std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f;
    // Half the overlap is taken off to keep the object's place away from the column's ends; a
    // negative row wraps because the strip is closed. With height 1000, tile size 256 and overlap
    // 16, v = 0 gives -8, then 992: column 4 at step 240, and vOff (992 - 960 + 8) / 256.
    int32_t t = static_cast<int32_t>(std::floor(static_cast<float>(lm->stripHeight) * along)) - lm->overlap / 2;
    if (t < 0) t += lm->stripHeight;
    const int32_t column = t / lm->step;
    currentTile = column / lm->columnsPerTile;
    if (currentTile >= lm->tileCount) currentTile = lm->tileCount - 1;
    columnInTile = column % lm->columnsPerTile;
    const float cpt = static_cast<float>(lm->columnsPerTile), ts = static_cast<float>(lm->tileSize);
    const float uOff = (static_cast<float>(columnInTile) + u) / cpt;
    const float vOff = static_cast<float>(t - column * lm->step + lm->overlap / 2) / ts;
    // Metres covered by a whole tile. L measures a world point from the object's origin O along
    // side and f, so that O itself lands on (uOff, vOff).
    const float ka = ts * metresAcross, kb = ts * metresAlong;
    Mat4 L{};
    for (int i = 0; i < 3; ++i) {
      L.m[i][0] = side[i] / ka;
      L.m[i][1] = f[i] / kb;
    }
    L.m[3][0] = uOff - (O[0] * side[0] + O[1] * side[1] + O[2] * side[2]) / ka;
    L.m[3][1] = vOff - (O[0] * f[0] + O[1] * f[1] + O[2] * f[2]) / kb;
    L.m[3][3] = 1.0f;
    GfxSetShaderMatrix(12, plat::Multiply(gWorldMatrix, L));
    GfxSetShaderConstant(16, static_cast<float>(columnInTile) / cpt + 0.5f / ts, 0, 0, 1);
    GfxSetShaderConstant(17, static_cast<float>(columnInTile + 1) / cpt - 0.5f / ts, 1, 0, 1);
  }
  EyeInModelSpace();
  Mat4 R = gWorldMatrix;
  R.m[3][0] = R.m[3][1] = R.m[3][2] = 0.0f;
  const float a = gEnvMapA, b = gEnvMapB;
  // Turns x and y by the two factors and moves them around 0.5. With a = 1 and b = 0, x = 1 gives
  // 0 and x = -1 gives 1.
  Mat4 E{};
  E.m[0][0] = -0.5f * a, E.m[0][1] = 0.5f * b;
  E.m[1][0] = -0.5f * b, E.m[1][1] = -0.5f * a;
  E.m[2][2] = -2.0f;
  E.m[3][0] = 0.5f, E.m[3][1] = 0.5f, E.m[3][2] = 0.2f, E.m[3][3] = 1.0f;
  GfxSetShaderMatrix(31, plat::Multiply(R, E));
  GfxSetShaderConstant(36, 0, 0, 0, environmentStrength);
  GfxSetShaderConstant(35, 0.5f, 0.5f, 1, 1);
  float s[3] = {sunDirection[0], sunDirection[1], sunDirection[2]};
  Normalise3(s);
  float m[3];
  // Dotting with the rows of R applies its transpose, which is the inverse rotation as long as the
  // world matrix has no scale.
  for (int i = 0; i < 3; ++i) m[i] = s[0] * R.m[i][0] + s[1] * R.m[i][1] + s[2] * R.m[i][2];
  GfxSetShaderConstant(10, m[0], m[1], m[2], 0);
}

void CreateDefaultLightSet() {
  LightSet& d = gDefaultLightSet;
  d.sunColour[0] = d.sunColour[1] = d.sunColour[2] = 1.0f;
  d.sunColour[3] = 0.0f;
  d.sunDirection[0] = -0.707f, d.sunDirection[1] = 0.0f, d.sunDirection[2] = 0.707f;
  d.spareColour[0] = d.spareColour[1] = d.spareColour[2] = 0.25f;
  d.spareColour[3] = 0.0f;
  d.Apply();
}

void ApplyDefaultLightSet() { gDefaultLightSet.Apply(); }

// ---------------------------------------------------------------------------
// Light map

bool LightMapSet::Layout(int32_t width, int32_t height, int32_t size, int32_t over) {
  *this = LightMapSet();
  if (size < 1 || size > 4096 || width < 1 || width > size || over < 0 || over >= size || height < 1) return false;
  stripWidth = width;
  stripHeight = height;
  tileSize = size;
  overlap = over;
  // The checks above keep both divisors at least 1. A strip 64 wide and 1000 high with tile size
  // 256 and overlap 16 gives 4 columns a tile, step 240, 5 columns and 2 tiles.
  columnsPerTile = size / width;
  step = size - over;
  columnCount = (height + step - 1) / step;
  tileCount = (columnCount + columnsPerTile - 1) / columnsPerTile;
  return true;
}

// Columns start step rows apart but hold tileSize rows, so the last overlap rows of one are the
// first of the next. Rows wrap at the strip's end, which also fills the spare columns of the last
// tile.
void LightMapSet::FillTile(int32_t tile, int bright, const uint8_t* rgb, uint16_t* out) const {
  const size_t n = static_cast<size_t>(tileSize) * static_cast<size_t>(tileSize);
  for (size_t i = 0; i < n; ++i) out[i] = 0;
  // Eight bits become five. Bright shifts one bit less, doubling the value up to the cap: 100
  // gives 25 instead of 12, 200 gives 31 instead of 25.
  const int shift = bright ? 2 : 3;
  for (int32_t c = 0; c < columnsPerTile; ++c) {
    const int64_t column = static_cast<int64_t>(tile) * columnsPerTile + c;
    int64_t row = (column * step) % stripHeight;
    for (int32_t y = 0; y < tileSize; ++y) {
      const uint8_t* src = rgb + static_cast<size_t>(row) * static_cast<size_t>(stripWidth) * 3;
      uint16_t* dst = out + static_cast<size_t>(y) * tileSize + static_cast<size_t>(c) * stripWidth;
      for (int32_t x = 0; x < stripWidth; ++x) {
        int ch[3];
        for (int k = 0; k < 3; ++k) ch[k] = std::min(31, src[x * 3 + k] >> shift);
        dst[x] = static_cast<uint16_t>(ch[0] << 10 | ch[1] << 5 | ch[2]);
      }
      if (++row == stripHeight) row = 0;
    }
  }
}

bool LightMapSet::Build(int bright, int32_t width, int32_t height, const uint8_t* rgb, size_t imageBytes,
                        int32_t size, int32_t over) {
  // Must come before Layout, which overwrites the tile list without releasing its textures.
  Release();
  if (!rgb || !Layout(width, height, size, over)) return false;
  if (imageBytes / 3 / static_cast<size_t>(width) < static_cast<size_t>(height)) {
    *this = LightMapSet();
    return false;
  }
  std::vector<uint16_t> pixels;
  for (int32_t t = 0; t < tileCount; ++t) {
    char name[32];
    std::snprintf(name, sizeof name, "!!LMAP%02d", t);
    NamedTexture* tex = nullptr;
    if (GfxCreateTexture(name, size, size, TEXFMT_A1R5G5B5, &tex, 0, 1, 0) != 0 || !tex) {
      // The null keeps tiles indexed by tile number when a texture fails; Build still returns
      // true.
      tiles.push_back(nullptr);
      continue;
    }
    tiles.push_back(tex);
    pixels.resize(static_cast<size_t>(size) * static_cast<size_t>(size));
    FillTile(t, bright, rgb, pixels.data());
    plat::LockedRect lr;
    if (tex->texture && tex->texture->LockRect(0, &lr, nullptr, 0) == plat::kOk) {
      for (int32_t y = 0; y < size; ++y) {
        auto* row = reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(lr.bits) + static_cast<size_t>(y) * lr.pitch);
        for (int32_t x = 0; x < size; ++x) row[x] = pixels[static_cast<size_t>(y) * size + x];
      }
      tex->texture->UnlockRect(0);
    }
  }
  return true;
}

void LightMapSet::Release() {
  for (NamedTexture* t : tiles)
    if (t) GfxReleaseTexture(t);
  tiles.clear();
}
