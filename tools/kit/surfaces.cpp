#include "kit/surfaces.h"

#include <cstdio>

namespace kit {
namespace {

uint32_t Colour(uint8_t r, uint8_t g, uint8_t b, uint8_t flag = 0) {
  return r | (static_cast<uint32_t>(g) << 8) | (static_cast<uint32_t>(b) << 16) | (static_cast<uint32_t>(flag) << 24);
}

WorldSurface Surface(const char* name, const char* texture, uint32_t rows, std::vector<uint32_t> palette,
                     std::vector<uint32_t> cuts, std::vector<uint32_t> cells, uint32_t spare, uint32_t flags) {
  WorldSurface s;
  std::snprintf(s.name, sizeof s.name, "%s", name);
  std::snprintf(s.textureName, sizeof s.textureName, "%s", texture);
  s.tint[0] = s.tint[1] = s.tint[2] = 255;
  s.rowCount = rows;
  s.repeatRings = 4;
  s.palette = std::move(palette);
  s.cuts = std::move(cuts);
  s.cells = std::move(cells);
  s.spare = spare;
  s.flags = flags;
  return s;
}

}  // namespace

WorldSurfaceSet MakeSampleSurfaces() {
  WorldSurfaceSet set;
  set.surfaces.push_back(Surface("road", "TYRE", 1, {Colour(120, 120, 125)}, {65536}, {0},
                                 WorldSurface::PackSpare(0, 0, 0, 0), 0));
  set.surfaces.push_back(Surface("kerb", "", 2, {Colour(220, 30, 30), Colour(240, 240, 240)}, {32768, 65536},
                                 {0, 0, 1, 1}, WorldSurface::PackSpare(1, 40, 2, 1), 0));
  // Four-colour cells: one palette index per corner (low byte first), the
  // top two corners without colour.
  set.surfaces.push_back(Surface("wall", "", 1, {Colour(200, 200, 200), Colour(90, 90, 100), Colour(230, 200, 40)},
                                 {16384, 65536}, {0xFFFF0102u, 0xFFFF0000u}, WorldSurface::PackSpare(0, 0, 0, 6),
                                 8));
  set.surfaces.push_back(Surface("verge", "LEAF0ATEST", 1, {Colour(60, 130, 40)}, {65536}, {0},
                                 WorldSurface::PackSpare(2, 20, 1, 4), kSurfaceNotSolid));
  // The field under the sample site: soft ground, drawn in its colour.
  set.surfaces.push_back(Surface("grass", "", 1, {Colour(70, 120, 45)}, {65536}, {0},
                                 WorldSurface::PackSpare(0, 0, 0, 3), kSurfaceNotSolid));
  return set;
}

void WriteWorldSurfaceTable(DataFile& writer, const WorldSurfaceSet& set) { set.Write(writer); }

}  // namespace kit
