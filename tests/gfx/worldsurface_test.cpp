#include "gfx/worldsurface.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/datafile.h"
#include "gfx/material.h"
#include "kit/surfaces.h"
#include "platform/files.h"
#include "support/recording_reports.h"
#include "support/test_support.h"

namespace {

std::vector<uint8_t> Image(const WorldSurfaceSet& set) {
  testsupport::TempDir dir;
  const std::string path = dir.path() + "/s.bin";
  DataFile w;
  w.OpenWrite(nullptr, path, "SRFTAB", 252);
  set.Write(w);
  EXPECT_TRUE(w.Close());
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(plat::ReadWholeFile(path, bytes));
  return bytes;
}

bool Read(const std::vector<uint8_t>& image, WorldSurfaceSet& set) {
  DataFile r;
  int32_t version = 0;
  r.OpenMemory(image.data(), image.size(), version);
  return set.Read(r, version);
}

TEST(WorldSurfaces, KitTableRoundTripsWithTheWorldBits) {
  const WorldSurfaceSet kit = kit::MakeSampleSurfaces();
  const std::vector<uint8_t> image = Image(kit);
  WorldSurfaceSet back;
  ASSERT_TRUE(Read(image, back));
  EXPECT_EQ(Image(back), image);
  ASSERT_EQ(back.surfaces.size(), static_cast<size_t>(kit::kSampleSurfaceCount));
  EXPECT_STREQ(back.surfaces[1].name, "kerb");
  EXPECT_EQ(back.surfaces[1].BumpKind(), 1);
  EXPECT_EQ(back.surfaces[1].BumpAmplitude(), 40);
  EXPECT_EQ(back.surfaces[1].BumpShift(), 2);
  EXPECT_EQ(back.surfaces[2].SurfaceKind(), 6);
  EXPECT_TRUE(back.surfaces[3].NotSolid());
  EXPECT_FALSE(back.surfaces[0].NotSolid());
  EXPECT_EQ(back.surfaces[4].SurfaceKind(), 3);
  EXPECT_TRUE(back.surfaces[4].NotSolid());
}

TEST(WorldSurfaces, AveragesWeighCutsAndDivideByRows) {
  WorldSurfaceSet set = kit::MakeSampleSurfaces();
  set.surfaces[0].flags = 0xF;
  set.ComputeAverages(false);
  // Kerb: rows of red then white across the whole width; the first cut's
  // half and the second's half of each row.
  const WorldSurface& kerb = set.surfaces[1];
  EXPECT_EQ(kerb.average[0], (220 + 240) / 2);
  EXPECT_EQ(kerb.average[1], (30 + 240) / 2);
  EXPECT_EQ(kerb.flags & kSurfaceHasPattern, kSurfaceHasPattern);

  // A row count of 0 and cells beyond the palette give no pattern: average 0,
  // only bits 0 and 3 kept.
  WorldSurface& road = set.surfaces[0];
  road.rowCount = 0;
  road.cells.clear();
  WorldSurface& kerbBad = set.surfaces[1];
  kerbBad.cells = {7, 255, 9, 300};
  set.ComputeAverages(false);
  EXPECT_EQ(road.average[0], 0);
  EXPECT_EQ(road.flags, 0x9u);
  EXPECT_EQ(kerbBad.average[0], 0);
  EXPECT_EQ(kerbBad.flags & (kSurfaceHasPattern | kSurfaceUsedByObjects), 0u);

  // Four-colour mode (a world flag word without bit 3): each cell's four
  // corners count, over twice the rows.
  WorldSurfaceSet wall = kit::MakeSampleSurfaces(0);
  wall.ComputeAverages(true);
  // Corners of cut 0 (a quarter): 2, 1 and two without colour; of cut 1
  // (three quarters): 0, 0 and two without.
  const int expected = (230 * 16384 / 65536 + 90 * 16384 / 65536 + 2 * (200 * 49152 / 65536)) / 2;
  EXPECT_EQ(wall.surfaces[2].average[0], expected);
  // The unlit flag of a palette colour is carried into the average and lit colour.
  wall.surfaces[2].palette[0] |= 1u << 24;
  wall.ComputeAverages(true);
  EXPECT_EQ(wall.surfaces[2].average[3], 1);
}

TEST(WorldSurfaces, MaterialFlagsFromTheTextureNameAndTheLitColour) {
  testsupport::RecordingReports reports;
  struct Case {
    const char* texture;
    uint8_t alpha, alphaTest, skyOrEnv;
  } cases[] = {{"GRASSATEST", 0, 1, 0}, {"FENCEALPHA", 1, 0, 0}, {"xALP24", 1, 0, 0}, {"ATEST", 0, 0, 0},
               {"s_sky", 0, 0, 1},       {"S_ENV", 0, 0, 1},      {"", 0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.texture);
    WorldSurface s;
    std::snprintf(s.textureName, sizeof s.textureName, "%s", c.texture);
    s.tint[0] = 128;
    s.average[0] = 200;
    s.average[3] = 1;
    SelectWorldSurfaceMaterial(s, WorldSurfaceContext{});
    EXPECT_EQ(s.alpha, c.alpha);
    EXPECT_EQ(s.alphaTest, c.alphaTest);
    EXPECT_EQ(s.skyOrEnv, c.skyOrEnv);
    // Untextured and sky surfaces are tinted white.
    EXPECT_EQ(s.lit[0], (c.skyOrEnv || !c.texture[0] ? 255 : 128) * 200 / 256);
    EXPECT_EQ(s.lit[3], 1);
  }
  WorldSurfaceSet set = kit::MakeSampleSurfaces();
  set.surfaces[0].flags |= kSurfaceUsedByObjects;
  set.MarkObjectSurfaces({2, 3, 99});
  EXPECT_EQ(set.surfaces[0].flags & kSurfaceUsedByObjects, 0u);
  EXPECT_EQ(set.surfaces[2].flags & kSurfaceUsedByObjects, kSurfaceUsedByObjects);
  GfxReleaseMaterials(0);
}

TEST(WorldSurfaces, BadCountsAreRefused) {
  const std::vector<uint8_t> good = Image(kit::MakeSampleSurfaces());
  auto patch32 = [&](size_t bodyOffset, uint32_t v) {
    std::vector<uint8_t> b = good;
    for (int i = 0; i < 4; ++i) b[8 + bodyOffset + i] = static_cast<uint8_t>(v >> (8 * i));
    return b;
  };
  // First record: count 4, name 16, texture 16, tint 4, rowCount at 40,
  // repeat 4, scales 4, paletteCount at 52.
  struct Case {
    const char* what;
    std::vector<uint8_t> image;
  } cases[] = {
      {"table count", patch32(0, 1000000)},
      {"palette count", patch32(52, 0x40000000u)},
      {"rows x cuts overflow", patch32(40, 0xFFFFFFFFu)},
      {"rows past the end", patch32(40, 5000)},
      {"truncated", std::vector<uint8_t>(good.begin(), good.end() - 6)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WorldSurfaceSet set;
    EXPECT_FALSE(Read(c.image, set));
    EXPECT_TRUE(set.surfaces.empty());
  }
}

}  // namespace
