// The kit's worlds as they are seen: every surface table read back in the
// cell mode of its world's flag word, a picture with texture for every
// surface record, and the sky, reflection and light schemes of every
// environment.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/runstate.h"
#include "base/texts.h"
#include "platform/files.h"
#include "support/test_support.h"
#include "world/banner.h"
#include "world/crowd.h"
#include "world/sites.h"
#include "world/tree.h"
#include "world/windmodel.h"
#include "world/trackworld.h"

namespace {

// Loads every site of the track table in turn, without graphics, and checks the loaded data
// directly instead of drawing it. The fixture sets the run mode and the working folder first,
// because both the world loader and the picture reader work from that state, and its loader hands
// each test a world of its own. The tests then walk that world's surfaces, environments,
// configurations and objects, and compare them with their palettes, the picture files and the site
// table. The scenery test also measures each object's distance from the driving paths through a
// free helper function.
class KitLooks : public ::testing::Test {
 protected:
  void SetUp() override {
    // The run mode is a global that outlives the test, so the old value is kept for TearDown to
    // put back.
    saved_ = gRunMode;
    gRunMode = RunMode::kNoGraphics;
    ResetTexts();
    cwd_ = std::make_unique<testsupport::ScopedCwd>(testsupport::SampleFolder());
  }
  // Site i loaded (configuration 1), without graphics.
  std::unique_ptr<TrackWorld> Load(int i) {
    auto world = std::make_unique<TrackWorld>();
    // An ASSERT cannot be used in a function that returns a value, so failures are only recorded
    // here. Each caller therefore asserts loadFailed again before it reads the world.
    EXPECT_TRUE(world->Open(gTrackSites[i].name, gTrackSites[i].shortCode, 1, 0, 1, 0, 0)) << i;
    // The limit keeps a load that never finishes from hanging the test.
    for (int calls = 0; calls < 400 && !world->LoadStep(); ++calls) {
    }
    EXPECT_EQ(world->loadFailed, 0) << gTrackSites[i].name << ": " << world->errorLine;
    return world;
  }
  static std::vector<uint8_t> Picture(const std::string& name) {
    std::vector<uint8_t> bytes;
    // The path is relative, so this works only while cwd_ holds the sample folder. The read's
    // result is not looked at; callers test for an empty vector instead.
    plat::ReadWholeFile("data/pic/" + name + ".raw", bytes);
    return bytes;
  }
  // How many of the picture's pixels differ from its first by more than 6
  // in the sum of their channels.
  static size_t Varied(const std::vector<uint8_t>& rgb) {
    size_t n = 0;
    // The bound skips an incomplete last pixel and keeps rgb[0] from being read when the picture
    // is empty. With a first pixel of 100, 100, 100, a pixel of 102, 102, 102 differs by 6 and is
    // not counted, while 103, 102, 102 differs by 7 and is.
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
      // Cells are stored row by row, one for each cut, and the index below relies on this size.
      ASSERT_EQ(s.cells.size(), s.rowCount * s.cuts.size());
      for (uint32_t row = 0; row < s.rowCount; ++row)
        for (uint32_t cut = 0; cut < s.cuts.size(); ++cut) {
          const uint32_t cell = s.cells[row * s.cuts.size() + cut];
          int coloured = 0;
          for (int k = 0; k < (four ? 4 : 1); ++k) {
            // Each index is one of the palette's, or "no colour" on purpose.
            const uint32_t raw = four ? (cell >> (8 * k)) & 0xFF : cell;
            // Four-colour cells pack their indices lowest byte first: 0x03FF0201 gives 1, 2, 255
            // and 3, where 255 means no colour. In the other mode the whole word is one index and
            // 255 has no special meaning, so it must lie inside the palette.
            EXPECT_TRUE(raw < s.palette.size() || (four && raw == 0xFF)) << "cell " << std::hex << cell;
            coloured += s.CellColour(row, cut, k, four) != 255;
          }
          // One coloured corner is enough; a cell fails only when none of its indices gives a
          // colour.
          EXPECT_GT(coloured, 0) << "row " << row << " cut " << cut << " reads as no colour";
        }
    }
  }
  // Both modes must occur among the sites, or one half of the checks above would pass without
  // having run.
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
      // More than a twentieth of the pixels must vary. A picture of 128 by 128 has 16384 pixels,
      // so at least 820 are needed.
      EXPECT_GT(Varied(rgb), rgb.size() / 3 / 20) << s.textureName << " is one flat colour";
    }
    // This stops the test on a mismatch because e also indexes the site table's time and weather
    // below.
    ASSERT_EQ(world->environments.size(), gTrackSites[i].environmentCount);
    for (size_t e = 0; e < world->environments.size(); ++e) {
      const EnvironmentRecord& env = world->environments[e];
      EXPECT_EQ(env.timeOfDay, gTrackSites[i].environmentTime[e]);
      EXPECT_EQ(env.weather, gTrackSites[i].environmentWeather[e]);
      // The length is bounded by the array, so a name that fills it without a closing zero is
      // still read correctly.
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
      // Each with its pixels, but the first site's second environment, whose
      // cars take the plain reflection.
      for (size_t e = 0; e < c.path.schemes.size(); ++e) {
        const PathLightScheme& s = c.path.schemes[e];
        // Width must be positive everywhere except at site 0, environment 1, where it must not be.
        EXPECT_EQ(s.width > 0, i != 0 || e != 1) << e;
        EXPECT_EQ(s.second.size(), static_cast<size_t>(s.width) * s.height);
      }
    }
  }
}

// How far (metres) p lies beyond the limits (on its side) of the nearest
// segment of any configuration's node lists.
float BeyondLimits(const TrackWorld& world, float px, float py) {
  // The result is negative inside the limits, and stays at this large value when there are no
  // segments at all.
  float best = 1e9f;
  const auto check = [&](const std::vector<PathNode>& nodes, bool closed) {
    // A closed list gets one more segment, from the last node back to the first. An open list with
    // a single node has none.
    for (size_t i = 0; i + (closed ? 0 : 1) < nodes.size(); ++i) {
      const PathNode &a = nodes[i], &b = nodes[(i + 1) % nodes.size()];
      const float ax = a.x / 65536.0f, ay = a.y / 65536.0f, dx = b.x / 65536.0f - ax, dy = b.y / 65536.0f - ay;
      const float l2 = dx * dx + dy * dy;
      // Clamping keeps the nearest point on the segment. Two nodes at the same place give a zero
      // length, and t = 0 then avoids dividing by it.
      const float t = l2 > 0 ? std::clamp(((px - ax) * dx + (py - ay) * dy) / l2, 0.0f, 1.0f) : 0.0f;
      const float ex = px - ax - dx * t, ey = py - ay - dy * t;
      // For a segment running along +y, a point at larger x gives a positive product and counts as
      // right.
      const bool right = ex * dy - ey * dx >= 0;
      const float limit = right ? std::max(std::fabs(a.rightLimit), std::fabs(b.rightLimit))
                                : std::max(std::fabs(a.leftLimit), std::fabs(b.leftLimit));
      // The smallest margin wins, not the smallest distance: 10 m from a segment with a 7 m limit
      // gives 3, which beats 5 m from one with a 1 m limit.
      best = std::min(best, std::sqrt(ex * ex + ey * ey) - limit);
    }
  };
  for (const TrackConfig& c : world.configs) {
    check(c.path.nodes, (c.path.flags & 1) != 0);
    check(c.path.secondNodes, false);
  }
  return best;
}

TEST_F(KitLooks, EverySiteHasItsSceneryClearOfTheLimits) {
  for (int i = 0; i < kTrackSiteRows; ++i) {
    std::unique_ptr<TrackWorld> world = Load(i);
    ASSERT_EQ(world->loadFailed, 0);
    SCOPED_TRACE(gTrackSites[i].name);
    uint32_t leafPictures = 0, treeFlags = 0, bannerSurfaces = 0;
    int poles = 0, seatedRows = 0, standingRows = 0, masts = 0, figures = 0;
    for (const auto& o : world->objects) {
      const int32_t type = o->TypeId();
      if (type != 5 && type != 6 && type != 11 && type != 13 && type != 14) continue;
      const float x = o->x / 65536.0f, y = o->y / 65536.0f;
      EXPECT_GE(BeyondLimits(*world, x, y), 2.0f) << "type " << type << " at " << x << ", " << y;
      switch (type) {
        case 5: {
          const auto& mast = static_cast<const SharedModelObject&>(*o);
          ASSERT_LT(mast.modelIndex, world->sharedModels.size());
          const SharedModelRecord& model = world->sharedModels[mast.modelIndex];
          ASSERT_NE(model.model, nullptr);
          EXPECT_FALSE(model.model->children.empty());  // the part that spins
          ++masts;
          break;
        }
        case 6: ++figures; break;
        case 11: {
          const auto& tree = static_cast<const TreeObject&>(*o);
          // Each picture index sets one bit, and the mask keeps the shift within 32 bits.
          leafPictures |= 1u << (tree.leafTexture & 31);
          treeFlags |= tree.flags;
          poles += tree.poleRadius > 0;
          break;
        }
        case 13: {
          const auto& row = static_cast<const CrowdObject&>(*o);
          (row.poseClass == 2 ? seatedRows : standingRows)++;
          // Half the row's length along its heading, since a row whose middle is clear may still
          // reach towards the track with an end. At heading 0 and length 10 the ends lie 5 m
          // either side in x.
          const float c = std::cos(row.heading) * row.length / 2, s = std::sin(row.heading) * row.length / 2;
          EXPECT_GE(BeyondLimits(*world, x + c, y + s), 2.0f);
          EXPECT_GE(BeyondLimits(*world, x - c, y - s), 2.0f);
          break;
        }
        case 14: {
          const auto& banner = static_cast<const BannerObject&>(*o);
          ASSERT_LT(banner.surfaceIndex, world->surfaces.surfaces.size());
          EXPECT_EQ(std::string(world->surfaces.surfaces[banner.surfaceIndex].name).rfind("banner", 0), 0u);
          bannerSurfaces |= 1u << banner.surfaceIndex;
          break;
        }
      }
    }
    // Exactly the leaf pictures 0 to 3 must have been used, and the trees' combined flags must be
    // exactly bits 0 and 1.
    EXPECT_EQ(leafPictures, 0xFu);
    EXPECT_EQ(treeFlags, 3u);
    EXPECT_GT(poles, 0);
    EXPECT_GT(seatedRows, 0);
    EXPECT_GT(standingRows, 0);
    // Counts different banner surfaces, so many banners sharing one surface would not pass.
    EXPECT_GE(__builtin_popcount(bannerSurfaces), 2);
    EXPECT_EQ(masts, 1);
    EXPECT_GT(figures, 0);
  }
}

}  // namespace
