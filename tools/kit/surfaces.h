// World surface tables of the content kit: the sample surfaces (asphalt,
// kerb, wall, verge, grass, gravel, sand, the pit lane's concrete and the
// banners' cloths), each with its own picture, and the table writer that the
// world writers embed.
#pragma once

#include <cstdint>

#include "gfx/worldsurface.h"

namespace kit {

// Record indices of the sample surfaces.
enum KitSurface : uint16_t {
  kSurfAsphalt = 0,  // surface kind 0, the road
  kSurfKerb = 1,     // kind 1, red and white rows, bumps
  kSurfWall = 2,     // kind 6, a colour band at its foot
  kSurfVerge = 3,    // kind 4, not solid
  kSurfGrass = 4,    // kind 3, not solid: the field
  kSurfGravel = 5,   // kind 5, the gravel traps
  kSurfSand = 6,     // kind 8, the sand traps
  kSurfPitLane = 7,  // kind 0, concrete
  kSurfBanner0 = 8,  // the banners' cloths, one record each
  kSurfBannerCount = 3,
  kSampleSurfaceCount = kSurfBanner0 + kSurfBannerCount,
};

// The flag word the kit's worlds carry; bit 3 set selects cells of one
// palette index.
inline constexpr uint32_t kKitWorldFlags = kWorldOneIndexCells;

// The sample surfaces with their cells in the mode `worldFlags` selects
// (WorldCellsFourColour): a cell of four corner indices, or the index of
// its first corner that has a colour.
WorldSurfaceSet MakeSampleSurfaces(uint32_t worldFlags = kKitWorldFlags);
// The rallycross dirt (kind 9, firm but no road), packed earth with its
// picture, its cells in the mode of `worldFlags`.
WorldSurface MakeDirtSurface(uint32_t worldFlags = kKitWorldFlags);
// The table as a world file holds it.
void WriteWorldSurfaceTable(DataFile& writer, const WorldSurfaceSet& set);

}  // namespace kit
