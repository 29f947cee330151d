// A graphics reload during a session makes the world's object instances
// again from the race seed, leaving the world's random word as it was.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/providers.h"
#include "gfx/scene.h"
#include "kit/meshes.h"
#include "race/gamesession.h"
#include "race/racestate.h"
#include "scene/humans.h"
#include "support/test_support.h"
#include "world/figure.h"
#include "world/trackworld.h"

namespace {

// Puts one figure object into a world on the stack and rebuilds the scene graphics twice, first
// without a session and then with one. The result is compared with a second figure whose instance
// is created directly, with gWorldRandom set by hand to the same seed of 900.
TEST(GraphicsReload, DuringASessionTheFiguresAreMadeAgainFromTheRaceSeed) {
  InitTrigTables();
  InitFixedConstants();
  testsupport::TempDir dir;
  std::string err;
  ASSERT_TRUE(kit::WriteHumanContent(dir.path(), &err)) << err;
  ASSERT_EQ(gHumanSystem.Load(nullptr, (dir / "data/hmn/hmn.hmn").c_str()), 1);
  InstallProviders();
  TrackWorld world;
  world.objects.push_back(std::make_unique<FigureObject>(0, 0));
  auto& figure = static_cast<FigureObject&>(*world.objects[0]);
  gTrackWorld = &world;
  gRaceState.randomSeed = 900;
  // Differs from the seed 900, so the check after the rebuild can tell a restored word from one
  // left at the seed.
  gWorldRandom = 17;
  Scene().RebuildSceneGraphics();  // no session: nothing is made
  EXPECT_EQ(figure.instance, nullptr);

  GameSession session;
  gGameSession = &session;
  Scene().RebuildSceneGraphics();
  gGameSession = nullptr;
  EXPECT_EQ(gWorldRandom, 17u);
  ASSERT_NE(figure.instance, nullptr);
  EXPECT_GE(world.marshals[0].figure, 0);
  FigureObject direct(0, 0);
  gWorldRandom = 900;
  direct.CreateInstance(gHumanSystem);
  ASSERT_NE(direct.instance, nullptr);
  // Equal sizes keep the index of the loop below within both lists.
  ASSERT_EQ(figure.instance->placements.size(), direct.instance->placements.size());
  for (size_t i = 0; i < direct.instance->placements.size(); ++i)
    EXPECT_EQ(figure.instance->placements[i].t.x, direct.instance->placements[i].t.x) << i;

  // The instance came from gHumanSystem, so it is released before Free.
  world.ReleaseObjectInstances();
  gTrackWorld = nullptr;
  gHumanSystem.Free();
}

}  // namespace
