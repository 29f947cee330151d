/*
 * Reads and writes the surface table record by record, then derives what drawing needs from it:
 * average colours, pattern and object marks, and materials. The steps have an order.
 * ComputeAverages comes before material selection, because the lit colour is the tint times the
 * average, and before MarkObjectSurfaces, because it clears the object mark on a surface without a
 * pattern. CellColour is the bounds-checked way from a cell to the palette.
 */
#include "gfx/worldsurface.h"

#include <strings.h>

#include <cstring>

#include "base/datafile.h"
#include "base/runstate.h"
#include "gfx/display.h"
#include "gfx/gametextures.h"
#include "gfx/material.h"
#include "gfx/texture.h"

namespace {

// The smallest record, 72 bytes. Read tests the surface count against it before resizing, so a bad
// count cannot ask for a huge table.
constexpr uint64_t kFixedRecordBytes = 16 + 16 + 4 + 4 + 4 + 4 + 4 + 4 + 16;  // with zero counts

void ReadWord4(DataFile& r, uint8_t out[4]) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(r.ReadU8());
}

bool EndsWith(const char* text, const char* suffix) {
  const size_t n = std::strlen(text), m = std::strlen(suffix);
  return n >= m && strcasecmp(text + n - m, suffix) == 0;
}

bool ReadSurface(DataFile& r, WorldSurface& s) {
  if (!r.HasBytes(kFixedRecordBytes)) return false;
  r.ReadString(s.name, sizeof s.name);
  r.ReadString(s.textureName, sizeof s.textureName);
  ReadWord4(r, s.tint);
  s.rowCount = r.ReadU32();
  s.repeatRings = r.ReadU32();
  s.uScale = static_cast<uint8_t>(r.ReadU8());
  s.vScale = static_cast<uint8_t>(r.ReadU8());
  s.uOffset = static_cast<uint8_t>(r.ReadU8());
  s.vOffset = static_cast<uint8_t>(r.ReadU8());
  const uint32_t paletteCount = r.ReadU32();
  if (!r.HasBytes(paletteCount, 4)) return false;
  s.palette.resize(paletteCount);
  for (uint32_t& c : s.palette) c = r.ReadU32();
  const uint32_t cutCount = r.ReadU32();
  if (!r.HasBytes(cutCount, 4)) return false;
  s.cuts.resize(cutCount);
  for (uint32_t& c : s.cuts) c = r.ReadU32();
  // Multiplied in 64 bits: 65536 cuts by 65536 rows would wrap to 0 in 32 bits and pass the test.
  // With no cuts the product is 0, whatever the row count.
  const uint64_t cellCount = static_cast<uint64_t>(cutCount) * s.rowCount;
  if (cellCount > (1ull << 30) || !r.HasBytes(cellCount, 4)) return false;
  s.cells.resize(static_cast<size_t>(cellCount));
  for (uint32_t& c : s.cells) c = r.ReadU32();
  // Asked again because the three arrays may have used up the bytes that the first check counted.
  if (!r.HasBytes(16)) return false;
  s.biasIndex = r.ReadU32();
  s.orientation = r.ReadU32();
  s.flags = r.ReadU32();
  s.spare = r.ReadU32();
  return true;
}

}  // namespace

// In four-colour mode the corner picks a byte of the cell: with 0x04030201, corner 2 gives 3.
// Index 255 means no colour even when the palette is long enough to hold it.
uint32_t WorldSurface::CellColour(uint32_t row, uint32_t cut, int corner, bool fourColour) const {
  if (row >= rowCount || cut >= cuts.size()) return 255;
  const size_t i = static_cast<size_t>(row) * cuts.size() + cut;
  if (i >= cells.size()) return 255;
  const uint32_t index = fourColour ? (cells[i] >> (8 * (corner & 3))) & 0xFF : cells[i];
  return index < palette.size() && index != 255 ? index : 255;
}

bool WorldSurfaceSet::Read(DataFile& r, int32_t) {
  surfaces.clear();
  const uint32_t count = r.ReadU32();
  if (!r.HasBytes(count, kFixedRecordBytes)) return false;
  surfaces.resize(count);
  for (WorldSurface& s : surfaces)
    if (!ReadSurface(r, s)) {
      surfaces.clear();
      return false;
    }
  return true;
}

void WorldSurfaceSet::Write(DataFile& w) const {
  w.WriteU32(static_cast<uint32_t>(surfaces.size()));
  for (const WorldSurface& s : surfaces) {
    w.WriteBytes(s.name, sizeof s.name);
    w.WriteBytes(s.textureName, sizeof s.textureName);
    w.WriteBytes(s.tint, 4);
    w.WriteU32(s.rowCount);
    w.WriteU32(s.repeatRings);
    w.WriteU8(s.uScale);
    w.WriteU8(s.vScale);
    w.WriteU8(s.uOffset);
    w.WriteU8(s.vOffset);
    w.WriteU32(static_cast<uint32_t>(s.palette.size()));
    for (uint32_t c : s.palette) w.WriteU32(c);
    w.WriteU32(static_cast<uint32_t>(s.cuts.size()));
    for (uint32_t c : s.cuts) w.WriteU32(c);
    // Cells missing from the array are written as 255, so the number written still matches the
    // rows times cuts that reading expects.
    for (size_t i = 0; i < static_cast<size_t>(s.rowCount) * s.cuts.size(); ++i)
      w.WriteU32(i < s.cells.size() ? s.cells[i] : 255);
    w.WriteU32(s.biasIndex);
    w.WriteU32(s.orientation);
    w.WriteU32(s.flags);
    w.WriteU32(s.spare);
  }
}

void WorldSurfaceSet::ComputeAverages(bool fourColour) {
  for (WorldSurface& s : surfaces) {
    int64_t sum[3] = {0, 0, 0};
    bool added = false;
    // Rows without cuts hold no cells (and may be counted in billions).
    const uint32_t rows = s.cuts.empty() ? 0 : s.rowCount;
    for (uint32_t row = 0; row < rows; ++row) {
      for (uint32_t cut = 0; cut < s.cuts.size(); ++cut) {
        // A cut's weight is its distance from the cut before, the first from 0: cuts at 16384 and
        // 65536 weigh 0.25 and 0.75. Signed 64-bit values keep a falling cut from wrapping.
        const int64_t interval = static_cast<int64_t>(s.cuts[cut]) - (cut ? static_cast<int64_t>(s.cuts[cut - 1]) : 0);
        for (int k = 0; k < (fourColour ? 4 : 1); ++k) {
          const uint32_t index = s.CellColour(row, cut, k, fourColour);
          if (index == 255) continue;
          const uint32_t c = s.palette[index];
          for (int ch = 0; ch < 3; ++ch) sum[ch] += static_cast<int64_t>((c >> (8 * ch)) & 0xFF) * interval / 65536;
          added = true;
        }
      }
    }
    // Without a pattern only bits 0 and 3 survive, so an object mark set earlier is lost here.
    if (added)
      s.flags |= kSurfaceHasPattern;
    else
      s.flags &= 1u | 8u;
    const int64_t divisor = static_cast<int64_t>(s.rowCount) * (fourColour ? 2 : 1);
    for (int ch = 0; ch < 3; ++ch) {
      const int64_t v = divisor > 0 ? sum[ch] / divisor : 0;
      s.average[ch] = static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
    }
    s.average[3] = 0;
    // One palette entry with bit 24 set is enough, even if no cell uses it.
    for (uint32_t c : s.palette)
      if ((c >> 24) & 1) s.average[3] = 1;
  }
}

void WorldSurfaceSet::MarkObjectSurfaces(const std::vector<uint32_t>& used) {
  for (WorldSurface& s : surfaces) s.flags &= ~kSurfaceUsedByObjects;
  for (uint32_t i : used)
    if (i < surfaces.size()) surfaces[i].flags |= kSurfaceUsedByObjects;
}

void WorldSurfaceSet::SelectMaterials(const WorldSurfaceContext& world) {
  for (WorldSurface& s : surfaces) SelectWorldSurfaceMaterial(s, world);
}

// An empty name gives plain white, the two reserved names take the world's materials, and other
// names are looked up. The first two cases overwrite the stored tint with white, which a later
// Write would save. Without graphics the material stays null, but the flags and the lit colour are
// still set.
void SelectWorldSurfaceMaterial(WorldSurface& s, const WorldSurfaceContext& world) {
  s.alpha = s.alphaTest = s.skyOrEnv = 0;
  const bool graphics = RunModeHasGraphics();
  const char* name = s.textureName;
  if (!name[0]) {
    s.material = graphics ? gPlainWhiteMaterial : nullptr;
    s.tint[0] = s.tint[1] = s.tint[2] = 255;
  } else if (strcasecmp(name, "s_sky") == 0 || strcasecmp(name, "s_env") == 0) {
    s.skyOrEnv = 1;
    Material* m = strcasecmp(name, "s_sky") == 0 ? world.sky : world.environment;
    s.material = graphics ? (m ? m : gDefaultMaterial) : nullptr;
    s.tint[0] = s.tint[1] = s.tint[2] = 255;
  } else {
    // A name that is nothing but the five-letter suffix does not count.
    if (std::strlen(name) > 5) {
      if (EndsWith(name, "ALPHA") || EndsWith(name, "ALP15") || EndsWith(name, "ALP24")) s.alpha = 1;
      if (EndsWith(name, "ATEST")) s.alphaTest = 1;
    }
    s.material = nullptr;
    if (graphics) {
      s.material = GfxGetMaterial(name, gUse2xTextures, 0, 1, 0, nullptr);
      WarnIfTextureMissing(s.material, name);
    }
  }
  // A tint of 128 with an average of 200 gives 100. Dividing by 256 means that 255 by 255 gives
  // 254.
  for (int ch = 0; ch < 3; ++ch) s.lit[ch] = static_cast<uint8_t>(s.tint[ch] * s.average[ch] / 256);
  s.lit[3] = s.average[3] & 1;
  // The bias belongs to the texture, so among surfaces that share one, the last selected with a
  // valid index decides.
  if (s.material && s.material->texture && world.biasTable && s.biasIndex < world.biasCount)
    s.material->texture->lodBias = world.biasTable[s.biasIndex];
}
