// The surface table of a track world: how generated track geometry (walls,
// strips, kerbs, barriers) is textured and coloured, with a pattern of
// vertex colours in rows along the geometry and cuts across it.
//
// Record form (little-endian): name[16], texture name[16], tint (r, g, b,
// flag), u32 rowCount, u32 repeatRings, u8 uScale, vScale, uOffset, vOffset,
// u32 paletteCount and the colour words, u32 cutCount and the 16.16 cut
// positions, rowCount x cutCount u32 cells, then u32 biasIndex, orientation,
// flags and spare. The table is a u32 count and the records.
//
// One meaning of the world's own bits for the whole program: flags bit 0 =
// the surface is not solid; the spare word's four bytes, low first, are the
// bump kind, the bump amplitude, the bump shift and the surface kind 0..16.
#pragma once

#include <cstdint>
#include <vector>

struct DataFile;
struct Material;

inline constexpr uint32_t kSurfaceNotSolid = 1;
inline constexpr uint32_t kSurfaceHasPattern = 2;
inline constexpr uint32_t kSurfaceUsedByObjects = 4;

// Bit 3 of a world's flag word: its surface cells hold one palette index.
// Without it every cell holds four, one a corner (low byte first), and the
// loader sets the bit.
inline constexpr uint32_t kWorldOneIndexCells = 8;
inline bool WorldCellsFourColour(uint32_t worldFlags) { return (worldFlags & kWorldOneIndexCells) == 0; }

struct WorldSurface {
  char name[16] = {};
  char textureName[16] = {};
  uint8_t average[4] = {};  // computed; fourth byte 1 when a palette colour is unlit
  uint8_t tint[4] = {};
  uint8_t lit[4] = {};      // computed: tint x average / 256
  uint32_t biasIndex = 0;
  uint32_t orientation = 0;
  uint32_t flags = 0;
  uint32_t spare = 0;
  uint8_t alpha = 0, alphaTest = 0, skyOrEnv = 0;
  uint32_t rowCount = 0;
  uint32_t repeatRings = 0;
  uint8_t uScale = 64, vScale = 64, uOffset = 0, vOffset = 0;
  std::vector<uint32_t> palette;  // colour words: red in the low byte, flag in the high
  std::vector<uint32_t> cuts;     // 16.16 fractions, increasing
  std::vector<uint32_t> cells;    // rowCount x cuts.size()
  Material* material = nullptr;

  bool NotSolid() const { return (flags & kSurfaceNotSolid) != 0; }
  uint8_t BumpKind() const { return static_cast<uint8_t>(spare); }
  uint8_t BumpAmplitude() const { return static_cast<uint8_t>(spare >> 8); }
  uint8_t BumpShift() const { return static_cast<uint8_t>(spare >> 16); }
  uint8_t SurfaceKind() const { return static_cast<uint8_t>(spare >> 24); }
  static uint32_t PackSpare(uint8_t bumpKind, uint8_t amplitude, uint8_t shift, uint8_t surfaceKind) {
    return bumpKind | (static_cast<uint32_t>(amplitude) << 8) | (static_cast<uint32_t>(shift) << 16) |
           (static_cast<uint32_t>(surfaceKind) << 24);
  }

  // The palette index of corner k (0 in the normal mode) of a cell; 255 for
  // no colour, and for an index beyond the palette.
  uint32_t CellColour(uint32_t row, uint32_t cut, int corner, bool fourColour) const;
};

// What a world lends the material choice: its sky and environment materials
// and its table of mipmap biases.
struct WorldSurfaceContext {
  Material* sky = nullptr;
  Material* environment = nullptr;
  const float* biasTable = nullptr;
  uint32_t biasCount = 0;
};

struct WorldSurfaceSet {
  std::vector<WorldSurface> surfaces;

  void Init() { surfaces.clear(); }
  // The count and the records; false (and an empty set) when a count passes
  // the bytes left or rows x cuts overflows.
  bool Read(DataFile& reader, int32_t version);
  void Write(DataFile& writer) const;
  void Free() { surfaces.clear(); }
  void ComputeAverages(bool fourColour);
  // Flag bit 2 on exactly the surfaces listed (indices beyond the table are
  // skipped).
  void MarkObjectSurfaces(const std::vector<uint32_t>& used);
  void SelectMaterials(const WorldSurfaceContext& world);
};

void SelectWorldSurfaceMaterial(WorldSurface& surface, const WorldSurfaceContext& world);
