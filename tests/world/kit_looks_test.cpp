// The kit's worlds as they are seen: every surface table read back in the
// cell mode of its world's flag word, a picture with texture for every
// surface record, and the sky, reflection and light schemes of every
// environment.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/runstate.h"
#include "base/texts.h"
#include "platform/files.h"
#include "support/test_support.h"
#include "world/sites.h"
#include "world/trackworld.h"

namespace {

class KitLooks : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = gRunMode;
    gRunMode = RunMode::kNoGraphics;
    ResetTexts();
    cwd_ = std::make_unique<testsupport::ScopedCwd>(testsupport::SampleFolder());
  }
  // Site i loaded (configuration 1), without graphics.
  std::unique_ptr<TrackWorld> Load(int i) {
    auto world = std::make_unique<TrackWorld>();
    EXPECT_TRUE(world->Open(gTrackSites[i].name, gTrackSites[i].shortCode, 1, 0, 1, 0, 0)) << i;
    for (int calls = 0; calls < 400 && !world->LoadStep(); ++calls) {
    }
    EXPECT_EQ(world->loadFailed, 0) << gTrackSites[i].name << ": " << world->errorLine;
    return world;
  }
  static std::vector<uint8_t> Picture(const std::string& name) {
    std::vector<uint8_t> bytes;
    plat::ReadWholeFile("data/pic/" + name + ".raw", bytes);
    return bytes;
  }
  // How many of the picture's pixels differ from its first by more than 6
  // in the sum of their channels.
  static size_t Varied(const std::vector<uint8_t>& rgb) {
    size_t n = 0;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3)
      n += std::abs(rgb[i] + rgb[i + 1] + rgb[i + 2] - rgb[0] - rgb[1] - rgb[2]) > 6;
    return n;
  }
  void TearDown() override { gRunMode = saved_; }
  RunMode saved_ = RunMode::kInteractive;
  std::unique_ptr<testsupport::ScopedCwd> cwd_;
};

TEST_F(KitLooks, EveryCellReadsAColourOfItsPaletteInItsWorldsMode) {
  bool sawFourColour = false, sawOneIndex = false;
  for (int i = 0; i < kTrackSiteRows; ++i) {
    std::unique_ptr<TrackWorld> world = Load(i);
    ASSERT_EQ(world->loadFailed, 0);
    // A flag word without bit 3 is repaired by the loader and keeps four
    // corner indices a cell.
    const bool four = world->flagsRepaired != 0;
    (four ? sawFourColour : sawOneIndex) = true;
    ASSERT_FALSE(world->surfaces.surfaces.empty()) << gTrackSites[i].name;
    for (const WorldSurface& s : world->surfaces.surfaces) {
      SCOPED_TRACE(std::string(gTrackSites[i].name) + " " + s.name);
      ASSERT_EQ(s.cells.size(), s.rowCount * s.cuts.size());
      for (uint32_t row = 0; row < s.rowCount; ++row)
        for (uint32_t cut = 0; cut < s.cuts.size(); ++cut) {
          const uint32_t cell = s.cells[row * s.cuts.size() + cut];
          int coloured = 0;
          for (int k = 0; k < (four ? 4 : 1); ++k) {
            // Each index is one of the palette's, or "no colour" on purpose.
            const uint32_t raw = four ? (cell >> (8 * k)) & 0xFF : cell;
            EXPECT_TRUE(raw < s.palette.size() || (four && raw == 0xFF)) << "cell " << std::hex << cell;
            coloured += s.CellColour(row, cut, k, four) != 255;
          }
          EXPECT_GT(coloured, 0) << "row " << row << " cut " << cut << " reads as no colour";
        }
    }
  }
  EXPECT_TRUE(sawFourColour);
  EXPECT_TRUE(sawOneIndex);
}

TEST_F(KitLooks, EverySurfaceHasATexturedPictureAndEveryEnvironmentItsSky) {
  for (int i = 0; i < kTrackSiteRows; ++i) {
    std::unique_ptr<TrackWorld> world = Load(i);
    ASSERT_EQ(world->loadFailed, 0);
    SCOPED_TRACE(gTrackSites[i].name);
    for (const WorldSurface& s : world->surfaces.surfaces) {
      ASSERT_NE(s.textureName[0], 0) << s.name;
      const std::vector<uint8_t> rgb = Picture(s.textureName);
      ASSERT_FALSE(rgb.empty()) << s.textureName;
      EXPECT_GT(Varied(rgb), rgb.size() / 3 / 20) << s.textureName << " is one flat colour";
    }
    ASSERT_EQ(world->environments.size(), gTrackSites[i].environmentCount);
    for (size_t e = 0; e < world->environments.size(); ++e) {
      const EnvironmentRecord& env = world->environments[e];
      EXPECT_EQ(env.timeOfDay, gTrackSites[i].environmentTime[e]);
      EXPECT_EQ(env.weather, gTrackSites[i].environmentWeather[e]);
      const std::string sky(env.skyName, strnlen(env.skyName, sizeof env.skyName));
      const std::vector<uint8_t> picture = Picture(sky), reflection = Picture(sky + "_E");
      EXPECT_FALSE(reflection.empty()) << sky;
      ASSERT_FALSE(picture.empty()) << sky;
      // A gradient: the horizon row (the last) is lighter than the zenith.
      const size_t n = 128, last = (n - 1) * n * 3;
      int top = 0, bottom = 0;
      for (size_t x = 0; x < n * 3; ++x) top += picture[x], bottom += picture[last + x];
      EXPECT_GT(bottom, top) << sky;
      EXPECT_GT(Varied(picture), n * n / 20) << sky;
    }
    for (const TrackConfig& c : world->configs) {
      ASSERT_EQ(c.path.schemes.size(), world->environments.size());
      for (const PathLightScheme& s : c.path.schemes) {
        EXPECT_GT(s.width, 0u);
        EXPECT_EQ(s.second.size(), static_cast<size_t>(s.width) * s.height);
      }
    }
  }
}

}  // namespace
