#include "kit/surfaces.h"

#include <array>
#include <cstdio>

#include "kit/textures.h"

namespace kit {
namespace {

uint32_t Colour(uint8_t r, uint8_t g, uint8_t b, uint8_t flag = 0) {
  return r | (static_cast<uint32_t>(g) << 8) | (static_cast<uint32_t>(b) << 16) | (static_cast<uint32_t>(flag) << 24);
}

constexpr uint8_t kNone = 0xFF;  // a corner without colour

// A cell as its four corner indices (low byte first).
using Corners = std::array<uint8_t, 4>;
Corners Uniform(uint8_t index) { return {index, index, index, index}; }

// The cell word of the mode: four corners, or the first corner with a colour.
uint32_t CellWord(const Corners& c, bool fourColour) {
  if (fourColour)
    return c[0] | (static_cast<uint32_t>(c[1]) << 8) | (static_cast<uint32_t>(c[2]) << 16) |
           (static_cast<uint32_t>(c[3]) << 24);
  for (uint8_t index : c)
    if (index != kNone) return index;
  return kNone;
}

struct Look {
  uint8_t uScale = 64;       // texture repeats along u, in 64ths
  uint32_t repeatRings = 4;  // rings a repeat of the texture
  uint8_t vScale = 64;       // texture repeats along v in those rings, in 64ths
};

WorldSurface Surface(const char* name, const char* texture, uint32_t rows, std::vector<uint32_t> palette,
                     std::vector<uint32_t> cuts, const std::vector<Corners>& cells, uint32_t spare, uint32_t flags,
                     bool fourColour, Look look = {}) {
  WorldSurface s;
  std::snprintf(s.name, sizeof s.name, "%s", name);
  std::snprintf(s.textureName, sizeof s.textureName, "%s", texture);
  s.tint[0] = s.tint[1] = s.tint[2] = 255;
  s.rowCount = rows;
  s.repeatRings = look.repeatRings;
  s.uScale = look.uScale;
  s.vScale = look.vScale;
  s.palette = std::move(palette);
  s.cuts = std::move(cuts);
  for (const Corners& c : cells) s.cells.push_back(CellWord(c, fourColour));
  s.spare = spare;
  s.flags = flags;
  return s;
}

}  // namespace

WorldSurfaceSet MakeSampleSurfaces(uint32_t worldFlags) {
  const bool four = WorldCellsFourColour(worldFlags);
  const uint32_t white = Colour(255, 255, 255);
  WorldSurfaceSet set;
  set.surfaces.resize(kSampleSurfaceCount);
  set.surfaces[kSurfAsphalt] = Surface("road", GroundPictureName(GroundPicture::kAsphalt), 1, {white}, {65536},
                                       {Uniform(0)}, WorldSurface::PackSpare(0, 0, 0, 0), 0, four);
  // Rows of red and white along the kerb over a light, grained picture.
  set.surfaces[kSurfKerb] = Surface("kerb", GroundPictureName(GroundPicture::kKerb), 2,
                                    {Colour(220, 30, 30), Colour(240, 240, 240)}, {32768, 65536},
                                    {Uniform(0), Uniform(0), Uniform(1), Uniform(1)},
                                    WorldSurface::PackSpare(1, 40, 2, 1), 0, four, {64, 2});
  // The wall's foot: in four-colour cells the top two corners have no
  // colour.
  set.surfaces[kSurfWall] = Surface("wall", GroundPictureName(GroundPicture::kWall), 1,
                                    {Colour(200, 200, 200), Colour(90, 90, 100), Colour(230, 200, 40)}, {16384, 65536},
                                    {Corners{2, 1, kNone, kNone}, Corners{0, 0, kNone, kNone}},
                                    WorldSurface::PackSpare(0, 0, 0, 6), 8, four);
  set.surfaces[kSurfVerge] = Surface("verge", GroundPictureName(GroundPicture::kVerge), 1, {white}, {65536},
                                     {Uniform(0)}, WorldSurface::PackSpare(2, 20, 1, 4), kSurfaceNotSolid, four);
  // The field under the site: soft ground, its picture repeated four times
  // each way.
  set.surfaces[kSurfGrass] = Surface("grass", GroundPictureName(GroundPicture::kGrass), 1, {white}, {65536},
                                     {Uniform(0)}, WorldSurface::PackSpare(0, 0, 0, 3), kSurfaceNotSolid, four,
                                     {255, 1, 255});
  set.surfaces[kSurfGravel] = Surface("gravel", GroundPictureName(GroundPicture::kGravel), 1, {white}, {65536},
                                      {Uniform(0)}, WorldSurface::PackSpare(2, 30, 1, 5), 0, four, {128, 2});
  set.surfaces[kSurfSand] = Surface("sand", GroundPictureName(GroundPicture::kSand), 1, {white}, {65536},
                                    {Uniform(0)}, WorldSurface::PackSpare(2, 10, 1, 8), 0, four, {128, 2});
  set.surfaces[kSurfPitLane] = Surface("pitlane", GroundPictureName(GroundPicture::kConcrete), 1, {white},
                                       {65536}, {Uniform(0)}, WorldSurface::PackSpare(0, 0, 0, 0), 0, four);
  for (int b = 0; b < kSurfBannerCount; ++b) {
    char name[16];
    std::snprintf(name, sizeof name, "banner%d", b);
    set.surfaces[kSurfBanner0 + b] = Surface(name, BannerPictureName(b), 1, {white}, {65536}, {Uniform(0)},
                                             WorldSurface::PackSpare(0, 0, 0, 6), kSurfaceNotSolid, four, {64, 1});
  }
  return set;
}

WorldSurface MakeDirtSurface(uint32_t worldFlags) {
  return Surface("dirt", GroundPictureName(GroundPicture::kEarth), 1, {Colour(255, 255, 255)}, {65536}, {Uniform(0)},
                 WorldSurface::PackSpare(0, 0, 0, 9), 0, WorldCellsFourColour(worldFlags), {128, 2});
}

void WriteWorldSurfaceTable(DataFile& writer, const WorldSurfaceSet& set) { set.Write(writer); }

}  // namespace kit
