// The content kit's sample worlds load through the loader's stages, every
// site's world, and the first one holds what its writer put there.
#include <gtest/gtest.h>

#include "base/runstate.h"
#include "base/texts.h"
#include "kit/surfaces.h"
#include "support/test_support.h"
#include "world/sites.h"
#include "world/trackworld.h"

namespace {

TEST(SampleWorlds, EverySiteLoads) {
  ResetTexts();
  testsupport::ScopedCwd cwd(testsupport::SampleFolder());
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
    if (i == 1) {
      EXPECT_EQ(world.fileVersion, 250);
    }
    if (i == 2) {
      EXPECT_EQ(world.configs.size(), gTrackSites[2].configCount);  // from the light file
      EXPECT_FALSE(world.configs[0].path.nodes.empty());
      EXPECT_FALSE(world.lightFile.IsOpen());
    }
    if (i != 0) continue;
    EXPECT_EQ(world.configs.size(), 3u);
    EXPECT_EQ(world.aiPath, &world.configs[0].path);
    // The race furniture and the road, then the scenery (types 5, 6, 11, 13,
    // 14 and the grandstand, a mesh of the last shared model).
    size_t scenery = 0;
    for (const auto& o : world.objects) {
      const int32_t t = o->TypeId();
      scenery += t == 5 || t == 6 || t == 11 || t == 13 || t == 14 ||
                 (t == 4 && static_cast<const MeshObject&>(*o).modelIndex == 4);
    }
    ASSERT_EQ(world.objects.size() - scenery, 766u);
    EXPECT_GT(scenery, 20u);
    EXPECT_EQ(world.surfaces.surfaces.size(), static_cast<size_t>(kit::kSampleSurfaceCount));
    EXPECT_EQ(world.cameraTriangles.size(), 4u);
    // Numbered places, the pit boxes and the pit lane's path zone; a
    // fixed, a tracking and a zooming camera, each over its region.
    EXPECT_EQ(world.startPlaceCount, 4);
    EXPECT_EQ(world.pitBoxCount, 6);
    ASSERT_EQ(world.pathZoneCount, 1);
    EXPECT_NE(world.pathZones[0]->visibility, nullptr);
    uint32_t seen = 0;
    for (const auto& [x, y] : {std::pair{150, -20}, std::pair{-150, 20}, std::pair{0, 150}}) {
      const int32_t point[3] = {x * 65536, y * 65536, 65536};
      const int32_t camera = world.FindCameraZone(point);
      ASSERT_GE(camera, 0);
      seen |= 1u << (static_cast<const TrackCameraObject&>(*world.objects[static_cast<size_t>(camera)]).flags & 7);
    }
    EXPECT_EQ(seen, (1u << 0) | (1u << 1) | (1u << 4));
    // The environments' pictures, and a light scheme without pixels.
    char picture[32];
    EXPECT_TRUE(world.EnvironmentPictureName(picture, sizeof picture));
    EXPECT_STREQ(picture, "WE_SKY0_E");
    EXPECT_GT(world.configs[0].path.schemes[0].width, 0u);
    EXPECT_EQ(world.configs[0].path.schemes[1].width, 0u);
    EXPECT_EQ(world.configs[1].path.secondNodes.size(), 4u);  // from the path file
    // The site's own times of day replace the records'.
    EXPECT_EQ(world.environments[1].timeOfDay, gTrackSites[0].environmentTime[1]);
    // The cones are movable shape models: each gets a six-facet body.
    // (then the wind mast, the grandstand and the three other layout models)
    ASSERT_EQ(world.sharedModels.size(), 8u);
    ASSERT_EQ(world.sharedModels[0].kind, 1);
    gTrackWorld = &world;
    auto& cone = static_cast<MeshObject&>(*world.objects[0]);
    EXPECT_NE(cone.CurrentLighting(0, 0), nullptr);
    cone.CreateBody();
    ASSERT_NE(cone.body, nullptr);
    EXPECT_EQ(cone.body->contactCount, 7);
    EXPECT_EQ(cone.body->triangleCount, 6);
    EXPECT_GT(cone.radius, 0);
    world.SelectConfig(1, 1);
    EXPECT_EQ(world.reversed, 1);
  }
}

}  // namespace
