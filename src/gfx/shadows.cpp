/*
 * Turns shadow records into textures and the matrices that lay them over receivers.
 * RenderShadowTextures runs once per frame: it finishes the projector records first, then fits
 * each dynamic record to its casters, draws them into one cell of a shared atlas and copies that
 * cell down into the record's own texture. SetShadowStage later reads the texture and matrix of a
 * record, so it has to follow that pass. The records, their counts and the switch that turns
 * dynamic shadows off are globals shared by all these functions.
 */
#include "gfx/shadows.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "gfx/batch.h"
#include "gfx/device.h"
#include "gfx/display.h"
#include "gfx/material.h"
#include "gfx/model.h"
#include "gfx/shader.h"
#include "gfx/states.h"
#include "gfx/texture.h"

using namespace plat;

ShadowTexture gShadowTextures[kShadowRecords];
int32_t gShadowCount = 0;
int32_t gActiveShadowCount = 0;
// Once set, it holds until ResetShadowTextures, so a texture that could not be made is not tried
// again every frame.
int32_t gDynamicShadowsOff = 0;

// Cells are larger than the final texture so that shrinking them smooths the edges. Three active
// shadows of size 128 give a 2 x 2 grid: with supersample the cells are 256 and the atlas 512,
// without it 512 and 1024.
void ShadowAtlasLayout(int32_t active, int supersample, int32_t size, int32_t* grid, int32_t* cell) {
  *cell = (supersample ? 2 : 4) * size;
  *grid = active <= 1 ? 1 : active <= 4 ? 2 : 4;
}

void ShadowTextureName(char* out, int32_t size, char first, int32_t textureSize) {
  // The text is written with a placeholder first character, which the next line replaces: '4' and
  // 128 give "4~!SHTX128". Atlases start with a digit and the records' own textures with a letter
  // from 'A', so the two cannot collide.
  std::snprintf(out, static_cast<size_t>(size), "0~!SHTX%d", textureSize);
  out[0] = first;
}

namespace {

NamedTexture* RenderTarget(const char* name, int32_t size) {
  // A texture of the right width is reused from frame to frame. One of another size is released
  // first, because the new one takes the same name.
  NamedTexture* t = GfxFindTexture(name);
  if (t && t->texture && t->width == size) return t;
  if (t) GfxReleaseTexture(t);
  t = nullptr;
  if (GfxCreateTexture(name, size, size, TEXFMT_A8R8G8B8, &t, 1, 1, 0) != 0 || !t || !t->texture) return nullptr;
  return t;
}

// Draws the square [u0, u1] x [v0, v1] of a texture over the whole target.
void CopyQuad(NamedTexture* source, float u0, float v0, float u1, float v1, int32_t size) {
  // The material is looked up before it is created, so repeated copies from one texture share a
  // single material.
  Material* m = GfxFindMaterial(source, 0, 0, 1, 0, nullptr);
  if (!m) m = GfxCreateMaterial(source, 0, 0, 1, 0, nullptr);
  GfxBegin2D(m);
  GfxSetTextureStageState(0, TSS_MINFILTER, kTexfLinear);
  GfxSetTextureStageState(0, TSS_MAGFILTER, kTexfLinear);
  GfxSetTextureStageState(0, TSS_ADDRESSU, kTaddressClamp);
  GfxSetTextureStageState(0, TSS_ADDRESSV, kTaddressClamp);
  const float s = static_cast<float>(size);
  // Direct3D up to version 9 puts pixel centres on whole coordinates, so the quad is moved by half
  // a pixel to line texels up with pixels.
  const uint16_t a = GfxVertex2DPixels(-0.5f, -0.5f, u0, v0, 0xFFFFFFFFu);
  const uint16_t b = GfxVertex2DPixels(s - 0.5f, -0.5f, u1, v0, 0xFFFFFFFFu);
  const uint16_t c = GfxVertex2DPixels(-0.5f, s - 0.5f, u0, v1, 0xFFFFFFFFu);
  const uint16_t d = GfxVertex2DPixels(s - 0.5f, s - 0.5f, u1, v1, 0xFFFFFFFFu);
  GfxQuad(a, b, d, c);
  // The quad has to be drawn before the address modes go back to wrap, or it would be sampled with
  // the wrong ones.
  GfxFlush2D();
  GfxSetTextureStageState(0, TSS_ADDRESSU, kTaddressWrap);
  GfxSetTextureStageState(0, TSS_ADDRESSV, kTaddressWrap);
}

Mat4 CasterTransform(const ShadowCaster& c) {
  if (c.ownWorld) return c.world;
  return c.model ? c.model->transform : Mat4::Identity();
}

void DrawCaster(const ShadowCaster& c, const Mat4& viewProjection) {
  if (!c.ownWorld) {
    c.model->DrawIntoShadowTexture(viewProjection, c.group);
    return;
  }
  // The model may be shared, so its transform is swapped only for this one draw and then put back.
  // The caller has checked that the model is not null.
  const Mat4 kept = c.model->transform;
  c.model->transform = c.world;
  c.model->DrawIntoShadowTexture(viewProjection, c.group);
  c.model->transform = kept;
}

}  // namespace

void FitShadowRecord(ShadowTexture& r, int32_t size) {
  // Returning here or on a failed inverse leaves the matrices of the record as they were.
  if (r.enabled == 0.0f || r.casterCount <= 0 || !r.casters[0].model) return;
  const Mat4 first = CasterTransform(r.casters[0]);
  const float cx = first.m[3][0], cy = first.m[3][1];
  float dx = cx - r.lightPosition[0], dy = cy - r.lightPosition[1];
  const float sq = dx * dx + dy * dy;
  if (sq <= 0.001f) {
    dx = 1.0f, dy = 0.0f;
  } else {
    const float l = std::sqrt(sq);
    dx /= l, dy /= l;
  }
  // F is a frame on the ground below the first caster: x points away from the light, z is 0 at the
  // record's height and 1 at the light's. It cannot be inverted when the two heights are equal.
  Mat4 F = Mat4::Identity();
  F.m[0][0] = dx, F.m[0][1] = dy, F.m[0][2] = 0;
  F.m[1][0] = dy, F.m[1][1] = -dx, F.m[1][2] = 0;
  F.m[2][0] = 0, F.m[2][1] = 0, F.m[2][2] = r.lightPosition[2] - r.height;
  F.m[3][0] = cx, F.m[3][1] = cy, F.m[3][2] = r.height;
  const float rx = r.lightPosition[0] - cx, ry = r.lightPosition[1] - cy;
  const float lx = rx * dx + ry * dy, ly = rx * dy - ry * dx;
  // With row vectors this gives x' = x - lx * z and w = 1 - z, which projects a point from the
  // light onto the plane z = 0. Depth comes out as 0.5 for every point, so it carries no order.
  Mat4 P = Mat4::Identity();
  P.m[2][0] = -lx, P.m[2][1] = -ly, P.m[2][2] = -0.5f, P.m[2][3] = -1.0f;
  P.m[3][2] = 0.5f;
  Mat4 invF;
  if (!Mat4Inverse(&invF, F)) return;
  const Mat4 toLight = plat::Multiply(invF, P);
  bool started = false;
  float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
  for (int32_t i = 0; i < r.casterCount && i < kShadowCasters; ++i) {
    const Model* m = r.casters[i].model;
    if (!m) continue;
    const Mat4 full = plat::Multiply(CasterTransform(r.casters[i]), toLight);
    // The bits of k choose minimum or maximum on each axis, so k = 5 is maximum x, minimum y,
    // maximum z.
    for (int k = 0; k < 8; ++k) {
      const float p[3] = {k & 1 ? m->boundsMax[0] : m->boundsMin[0], k & 2 ? m->boundsMax[1] : m->boundsMin[1],
                          k & 4 ? m->boundsMax[2] : m->boundsMin[2]};
      float o[4];
      for (int j = 0; j < 4; ++j)
        o[j] = p[0] * full.m[0][j] + p[1] * full.m[1][j] + p[2] * full.m[2][j] + full.m[3][j];
      const float w = o[3] != 0.0f ? o[3] : 1e-6f;
      for (int j = 0; j < 3; ++j) {
        const float v = o[j] / w;
        if (!started) lo[j] = hi[j] = v;
        lo[j] = std::min(lo[j], v);
        hi[j] = std::max(hi[j], v);
      }
      started = true;
    }
  }
  for (int j = 0; j < 3; ++j) r.extents[j] = lo[j], r.extents[j + 3] = hi[j];
  // The factor is 16/13, so the casters fill 13/16 of the view and leave a margin on every side.
  // With lo = 0 and hi = 26, hx is 16 and the ends land on -0.8125 and 0.8125. The margin keeps
  // the texture's edge at the clear colour.
  float hx = (hi[0] - lo[0]) * 0.5f * 1.2307693f, hy = (hi[1] - lo[1]) * 0.5f * 1.2307693f;
  if (hx <= 0.0f) hx = 1.0f;
  if (hy <= 0.0f) hy = 1.0f;
  Mat4 S = Mat4::Identity();
  S.m[0][0] = 1.0f / hx, S.m[1][1] = 1.0f / hy;
  S.m[3][0] = 0.1875f - (lo[0] / hx + 1.0f);
  S.m[3][1] = 0.1875f - (lo[1] / hy + 1.0f);
  r.viewProjection = plat::Multiply(toLight, S);
  // Maps -1..1 to 0..1 with v turned over, plus a shift of 1.5 texels in u and 1 in v. At size 128
  // the centre lands on u = 0.5117, v = 0.5078.
  Mat4 Q = Mat4::Identity();
  Q.m[0][0] = 0.5f, Q.m[1][1] = -0.5f;
  Q.m[3][0] = 1.5f / static_cast<float>(size) + 0.5f;
  Q.m[3][1] = 1.0f / static_cast<float>(size) + 0.5f;
  r.textureMatrix = plat::Multiply(r.viewProjection, Q);
}

void RenderShadowTextures(int32_t count, int supersample, int32_t size) {
  count = std::clamp(count, 0, kShadowRecords);
  if (gHazeEnabled) GfxSetFogMode(0);
  gShadowCount = count;
  gActiveShadowCount = 0;
  // Cleared for all records, so one that gets no texture this frame yields null from
  // GetShadowTexture.
  for (ShadowTexture& r : gShadowTextures) r.bound = nullptr;
  for (int32_t i = 0; i < count; ++i)
    if (!gShadowTextures[i].isProjector) ++gActiveShadowCount;
  int32_t grid = 1, cell = 0;
  ShadowAtlasLayout(gActiveShadowCount, supersample, size, &grid, &cell);
  Mat4 Q = Mat4::Identity();
  Q.m[0][0] = 0.5f, Q.m[1][1] = 0.5f, Q.m[3][0] = 0.5f, Q.m[3][1] = 0.5f;
  // Projectors need no rendering and are set up before the return below, so they still work while
  // dynamic shadows are off.
  for (int32_t i = 0; i < count; ++i) {
    ShadowTexture& r = gShadowTextures[i];
    if (!r.isProjector) continue;
    Mat4 view;
    if (!Mat4Inverse(&view, r.frame)) view = Mat4::Identity();
    Mat4 P = Mat4::Identity();
    const float t = std::tan(r.projectorAngle);
    // w becomes z / tan(angle), so x / w is x * tan(angle) / z. With a tangent of 0.5 and z = 10,
    // x = 20 reaches the edge at 1.
    P.m[2][3] = t != 0.0f ? 1.0f / t : 0.0f;
    P.m[3][3] = 0.0f;
    r.viewProjection = plat::Multiply(view, P);
    r.textureMatrix = plat::Multiply(r.viewProjection, Q);
    r.bound = r.projectorTexture;
  }
  if (gActiveShadowCount == 0 || gDynamicShadowsOff || !gD3DDevice || size <= 0) return;
  char name[32];
  ShadowTextureName(name, sizeof name, static_cast<char>('0' + grid), size);
  NamedTexture* atlas = RenderTarget(name, grid * cell);
  if (!atlas) {
    gDynamicShadowsOff = 1;
    return;
  }
  const Viewport saved = gViewport;
  const int wasInScene = gInScene;
  if (!GfxBeginRenderToTexture(atlas, 0)) {
    gDynamicShadowsOff = 1;
    return;
  }
  GfxBeginScene();
  GfxSetViewport(0, 0, 0, 0);
  GfxClear(0xFFFFFFFFu, 1);
  GfxSetRenderState(RS_ZENABLE, 0);
  // k counts dynamic records only, since projectors take no cell. The copy loop below counts the
  // same way and so finds the same cell.
  int32_t k = 0;
  for (int32_t i = 0; i < count; ++i) {
    ShadowTexture& r = gShadowTextures[i];
    if (r.isProjector) continue;
    GfxSetViewport((k % grid) * cell, (k / grid) * cell, cell, cell);
    FitShadowRecord(r, size);
    GfxSetShaderConstant(84, r.colour[0] / 255.0f, r.colour[1] / 255.0f, r.colour[2] / 255.0f, 1.0f);
    for (int32_t c = 0; c < r.casterCount && c < kShadowCasters; ++c)
      if (r.casters[c].model) DrawCaster(r.casters[c], r.viewProjection);
    ++k;
  }
  NamedTexture* source = atlas;
  int32_t sourceGrid = grid;
  // The atlas is halved in one step, so each later copy is one to one. If the half-size target
  // fails, the cells are taken from the atlas directly; the grid is the same in both, so the
  // texture coordinates hold.
  if (supersample) {
    ShadowTextureName(name, sizeof name, static_cast<char>('0' + grid / 2), size);
    NamedTexture* half = RenderTarget(name, grid * cell / 2);
    if (half && GfxBeginRenderToTexture(half, 0)) {
      GfxBeginScene();
      GfxSetViewport(0, 0, 0, 0);
      GfxSetRenderState(RS_ZENABLE, 0);
      CopyQuad(atlas, 0, 0, 1, 1, grid * cell / 2);
      source = half;
    }
  }
  k = 0;
  bool failed = false;
  for (int32_t i = 0; i < count; ++i) {
    ShadowTexture& r = gShadowTextures[i];
    if (r.isProjector) continue;
    ShadowTextureName(name, sizeof name, static_cast<char>('A' + k), size);
    NamedTexture* own = RenderTarget(name, size);
    if (!own || !GfxBeginRenderToTexture(own, 0)) {
      failed = true;
      break;
    }
    GfxBeginScene();
    GfxSetViewport(0, 0, 0, 0);
    GfxSetRenderState(RS_ZENABLE, 0);
    const float g = static_cast<float>(sourceGrid);
    const float col = static_cast<float>(k % sourceGrid), row = static_cast<float>(k / sourceGrid);
    // For k = 3 in a grid of 2, column and row are 1 and the copy takes 0.5 to 1 both ways.
    CopyQuad(source, col / g, row / g, (col + 1) / g, (row + 1) / g, size);
    r.bound = own;
    ++k;
  }
  // One failure unbinds every dynamic record, so a frame shows either all of its dynamic shadows
  // or none.
  if (failed) {
    gDynamicShadowsOff = 1;
    for (int32_t i = 0; i < count; ++i)
      if (!gShadowTextures[i].isProjector) gShadowTextures[i].bound = nullptr;
  }
  GfxEndRenderToTexture();
  GfxSetViewportRecord(saved);
  if (wasInScene) GfxBeginScene();
  GfxSetRenderState(RS_ZENABLE, 1);
  if (gHazeEnabled) GfxSetFogMode(1);
  GfxFlushStates();
}

NamedTexture* GetShadowTexture(int32_t index) {
  if (index < 0 || index >= gShadowCount || index >= kShadowRecords) return nullptr;
  return gShadowTextures[index].bound;
}

void SetShadowStage(int stage, int32_t index) {
  NamedTexture* t = GetShadowTexture(index);
  GfxSetTexture(stage, t);
  // The matrix takes model space straight to texture space, so gWorldMatrix has to be set for the
  // model before this call. Each stage uses four registers: stage 0 starts at 80, stage 1 at 84.
  if (index >= 0 && index < kShadowRecords)
    GfxSetShaderMatrix(80 + 4 * static_cast<uint32_t>(stage),
                       plat::Multiply(gWorldMatrix, gShadowTextures[index].textureMatrix));
  const uint32_t mode = (gDeviceCaps.textureAddressCaps & kPtAddressCapsBorder) ? kTaddressBorder : kTaddressClamp;
  const uint32_t s = static_cast<uint32_t>(stage);
  GfxSetTextureStageState(s, TSS_ADDRESSU, mode);
  GfxSetTextureStageState(s, TSS_ADDRESSV, mode);
  GfxSetTextureStageState(s, TSS_BORDERCOLOR, 0xFFFFFFFFu);
  // The projected flag makes Direct3D divide by the fourth coordinate, the perspective divide that
  // textureMatrix leaves undone.
  GfxSetTextureStageState(s, TSS_TEXTURETRANSFORMFLAGS, kTtffProjected | 4u);
}

// Only forgets the pointers and releases nothing. With a count of 0, GetShadowTexture returns null
// until the next render.
void ResetShadowTextures() {
  gDynamicShadowsOff = 0;
  for (ShadowTexture& r : gShadowTextures) r.bound = nullptr;
  gShadowCount = 0;
  gActiveShadowCount = 0;
}
