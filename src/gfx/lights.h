// Scene lighting as vertex-shader constants: one sun and a hemisphere
// ambient between a sky and a ground colour (LightSet), the per-object
// additions of a ShaderLightSet (the track light map projected onto the
// object, the eye and the environment-map matrix), and the track's light map
// cut from its closed strip into square tiles (LightMapSet).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct NamedTexture;

class LightSet {
 public:
  virtual ~LightSet() = default;
  // c0-c3 the transposed world x view x projection, c6-c10 the lighting.
  virtual void Apply();

  float sunColour[4] = {1, 1, 1, 0};
  float spareColour[4] = {0, 0, 0, 0};
  float groundFactor[4] = {1, 1, 1, 1};
  float skyColour[4] = {0.2f, 0.0f, 0.1f, 1.0f};
  float sunDirection[3] = {-0.707f, 0.0f, 0.707f};
};

// The light map: the strip along the track cut into tiles "!!LMAP%02d".
struct LightMapSet {
  int32_t columnsPerTile = 0;
  int32_t step = 0;
  int32_t columnCount = 0;
  int32_t tileSize = 0;
  int32_t overlap = 0;
  int32_t stripWidth = 0;
  int32_t stripHeight = 0;
  int32_t tileCount = 0;
  std::vector<NamedTexture*> tiles;

  // The derived fields from the sizes; false (all fields 0) when the sizes
  // cannot make tiles: tile size outside 1..4096, strip width 0 or above the
  // tile size, overlap negative or not below the tile size, strip height
  // not positive.
  bool Layout(int32_t stripWidth, int32_t stripHeight, int32_t tileSize, int32_t overlap);
  // The pixels of one tile (A1R5G5B5, top bit clear, tileSize x tileSize,
  // row by row) from the strip's RGB bytes (3 a pixel, stripWidth a row).
  void FillTile(int32_t tile, int bright, const uint8_t* rgb, uint16_t* out) const;
  // Builds the tiles; false and no tiles when the sizes are unusable or the
  // image holds fewer than stripWidth x stripHeight pixels.
  bool Build(int bright, int32_t stripWidth, int32_t stripHeight, const uint8_t* rgb, size_t imageBytes,
             int32_t tileSize, int32_t overlap);
  void Release();
};

class ShaderLightSet : public LightSet {
 public:
  void Apply() override;

  float u = 0, v = 0;                     // place across and along the strip, 0..1
  float metresAcross = 1, metresAlong = 1;  // per light-map cell
  float pathDirection[3] = {0, 1, 0};
  LightMapSet* lightMap = nullptr;
  int32_t currentTile = 0;
  int32_t columnInTile = 0;
  float environmentStrength = 0;
};

extern LightSet gDefaultLightSet;
extern LightSet* gCurrentLightSet;  // applied by the last model draw
// The two environment-map factors and the chrome scale the car drawing sets.
extern float gEnvMapA, gEnvMapB, gChromeScale;

// Device creation: the default set's sun again, the spare colour, applied.
void CreateDefaultLightSet();
void ApplyDefaultLightSet();
