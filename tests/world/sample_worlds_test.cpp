// The content kit's sample worlds load through the loader's stages, every
// site's world, and the first one holds what its writer put there.
#include <gtest/gtest.h>

#include "base/runstate.h"
#include "base/texts.h"
#include "support/test_support.h"
#include "world/sites.h"
#include "world/trackworld.h"

namespace {

TEST(SampleWorlds, EverySiteLoads) {
  ResetTexts();
  testsupport::TempDir dir;
  ASSERT_TRUE(testsupport::MakeSampleData(dir.path()));
  testsupport::ScopedCwd cwd(dir.path());
  for (int i = 0; i < kTrackSiteRows; ++i) {
    TrackWorld world;
    ASSERT_TRUE(world.Open(gTrackSites[i].name, gTrackSites[i].shortCode, 0, 0, 1, 0, 0)) << i;
    int calls = 0;
    while (!world.LoadStep() && ++calls < 50) {
    }
    ASSERT_EQ(world.loadFailed, 0) << gTrackSites[i].name << ": " << world.errorLine;
    EXPECT_EQ(world.environments.size(), gTrackSites[i].environmentCount);
    ASSERT_FALSE(world.configs.empty());
    EXPECT_EQ(world.configs[0].path.schemes.size(), gTrackSites[i].environmentCount);
    if (i != 0) continue;
    EXPECT_EQ(world.configs.size(), 2u);
    EXPECT_EQ(world.aiPath, &world.configs[0].path);
    EXPECT_EQ(world.objects.size(), 20u);
    EXPECT_EQ(world.surfaces.surfaces.size(), 4u);
    EXPECT_EQ(world.cameraTriangles.size(), 1u);
    // The site's own times of day replace the records'.
    EXPECT_EQ(world.environments[1].timeOfDay, gTrackSites[0].environmentTime[1]);
    world.SelectConfig(1, 1);
    EXPECT_EQ(world.reversed, 1);
  }
}

}  // namespace
