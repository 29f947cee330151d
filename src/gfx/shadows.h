// Shadow textures: up to 32 records, each a dynamic shadow rendered every
// frame from its caster models into one atlas and then into a texture of
// its own, or a fixed projector with its own texture. Models receive them
// through their shadowed queue.
#pragma once

#include <cstdint>

#include "gfx/transform.h"

struct Model;
struct NamedTexture;

inline constexpr int kShadowRecords = 32;
inline constexpr int kShadowCasters = 16;

// A caster: a group of a model, placed by the model's own transform or, for
// a model several cars share, by the caster's world matrix.
struct ShadowCaster {
  Model* model = nullptr;
  int32_t group = 0;
  uint8_t ownWorld = 0;
  Mat4 world = Mat4::Identity();
};

struct ShadowTexture {
  float lightPosition[3] = {0, 0, 0};
  float height = 0;
  float enabled = 0;  // non-zero: fitted this frame
  int32_t casterCount = 0;
  ShadowCaster casters[kShadowCasters];
  uint8_t colour[3] = {0, 0, 0};
  uint8_t isProjector = 0;
  Mat4 frame = Mat4::Identity();
  NamedTexture* projectorTexture = nullptr;
  float projectorAngle = 0.5f;
  float extents[6] = {0, 0, 0, 0, 0, 0};  // minimum x, y, z, maximum x, y, z
  Mat4 viewProjection = Mat4::Identity();
  Mat4 textureMatrix = Mat4::Identity();
  NamedTexture* bound = nullptr;
};

extern ShadowTexture gShadowTextures[kShadowRecords];
extern int32_t gShadowCount;        // records in use this frame
extern int32_t gActiveShadowCount;  // dynamic ones among them
extern int32_t gDynamicShadowsOff;  // set when a shadow texture could not be made

// Atlas layout: cells per row (1, 2 or 4) and the cell size in pixels.
void ShadowAtlasLayout(int32_t activeCount, int supersample, int32_t size, int32_t* grid, int32_t* cell);
// The atlas name for a grid digit: "%d~!SHTX%d" (grid, size).
void ShadowTextureName(char* out, int32_t size, char first, int32_t textureSize);

void RenderShadowTextures(int32_t count, int supersample, int32_t size);
// The fit of one dynamic record's light projection to its casters.
void FitShadowRecord(ShadowTexture& record, int32_t size);
NamedTexture* GetShadowTexture(int32_t index);
void SetShadowStage(int stage, int32_t index);
// After a full texture release: dynamic shadows may be tried again and the
// records hold no texture.
void ResetShadowTextures();
