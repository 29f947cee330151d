// Environments: names, clamped switching without a reload when nothing
// changes, and the view lighting (light colours, sun, ground colour) and
// the cars' light grid that the current one gives.
#include <gtest/gtest.h>

#include <cstring>

#include "base/runstate.h"
#include "base/texts.h"
#include "gfx/view.h"
#include "services/sound.h"
#include "support/installed.h"
#include "world/world_fixtures.h"
#include "world/worldprovider.h"

namespace {

struct MusicDouble final : testsupport::Installed<SoundProvider, NullSound> {
  bool MusicIsPlaying() override { return true; }
  void MusicPause() override { ++pauses; }
  void MusicResume() override { ++resumes; }
  int pauses = 0, resumes = 0;
};

class Environments : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetTexts();
    gRunMode = RunMode::kNoGraphics;
    gTrackWorld = &world_;
    world_.environments.resize(3);
    world_.environments[1].timeOfDay = 3;
    world_.environments[1].weather = 1;
    gCurrentView = &gMainView;
  }
  void TearDown() override {
    gTrackWorld = nullptr;
    gRunMode = RunMode::kInteractive;
  }
  TrackWorld world_;
  MusicDouble music_;
  uint32_t colour_ = 0;
  float start_ = 0, end_ = 0;
};

TEST_F(Environments, SwitchingClampsAndLeavesTheSameEnvironmentAlone) {
  world_.currentEnvironment = 1;
  world_.SetEnvironment(-5);
  EXPECT_EQ(world_.currentEnvironment, 0);
  EXPECT_EQ(music_.pauses, 1);
  EXPECT_EQ(music_.resumes, 1);
  world_.SetEnvironment(0);  // unchanged: no pause, no reload
  EXPECT_EQ(music_.pauses, 1);
  world_.SetEnvironment(9);
  EXPECT_EQ(world_.currentEnvironment, 2);
}

TEST_F(Environments, NamesPutTheWeatherFirstUnlessNounsComeFirst) {
  char name[40];
  EXPECT_EQ(world_.FormatEnvironmentName(name, sizeof name, 1), 10);
  EXPECT_STREQ(name, "Cloudy Day");
  std::memset(name, 'x', sizeof name);
  EXPECT_EQ(world_.FormatEnvironmentName(name, sizeof name, 3), 0);  // the count itself
  for (int i = 0; i < 32; ++i) ASSERT_EQ(name[i], 0);
  EXPECT_EQ(world_.FormatEnvironmentName(name, sizeof name, -1), 0);
}

// What the installed world answers the view from the current environment's
// time of day and weather.
TEST_F(Environments, ShadowsFogAndViewDistanceFollowTimeOfDayAndWeather) {
  TrackWorldProvider& world = ProgramWorld();
  EnvironmentRecord& e = world_.environments[0];
  const uint8_t ambient[4] = {90, 120, 150, 255};
  std::memcpy(e.colourA, ambient, 4);
  world_.currentEnvironment = 0;
  struct Case {
    uint8_t timeOfDay, weather;
    bool shadows;
    float distance;
    int32_t fog;
    float fogStart;
  } cases[] = {
      {3, 0, true, 2500.0f, 0, 0.0f},          // a clear day: shadows, no haze
      {1, 1, true, 1500.0f, 1, 500.0f},        // a cloudy sunrise
      {5, 2, false, 800.0f, 1, 80.0f},         // overcast: no sun to cast shadows
      {0, 0, false, 2500.0f, 0, 0.0f},         // dawn: the sun is not up yet
      {7, 1, false, 750.0f, 1, 250.0f},        // a cloudy night sees half as far
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.timeOfDay) << " " << int(c.weather));
    e.timeOfDay = c.timeOfDay;
    e.weather = c.weather;
    EXPECT_EQ(world.HasShadowLights(), c.shadows);
    float d = 0;
    ASSERT_TRUE(world.ViewDistance(&d));
    EXPECT_FLOAT_EQ(d, c.distance);
    uint32_t colour = 0;
    float start = 0, end = 0;
    ASSERT_EQ(world.EnvironmentFog(&colour, &start, &end), c.fog);
    if (c.fog) {
      EXPECT_EQ(colour, 0xFF5A7896u);  // the ambient light's colour
      EXPECT_FLOAT_EQ(start, c.fogStart);
      EXPECT_FLOAT_EQ(end, c.distance);
    }
  }
  // The view reaches past the sky dome.
  e.timeOfDay = 3;
  e.weather = 0;
  world_.skyRadii[0] = 3000.0f;
  world_.skyRadii[1] = 600.0f;
  float d = 0;
  ASSERT_TRUE(world.ViewDistance(&d));
  EXPECT_FLOAT_EQ(d, 3600.0f);
  // Without a track the view keeps its own far plane and has no fog.
  gTrackWorld = nullptr;
  EXPECT_FALSE(world.ViewDistance(&d));
  EXPECT_FALSE(world.HasShadowLights());
  EXPECT_EQ(world.EnvironmentFog(&colour_, &start_, &end_), -1);
}

TEST_F(Environments, LightingGivesColoursSunAndTheLitGround) {
  EnvironmentRecord& e = world_.environments[0];
  const uint8_t a[4] = {200, 100, 50, 255}, b[4] = {255, 128, 0, 255};
  std::memcpy(e.colourA, a, 4);
  std::memcpy(e.colourB, b, 4);
  e.intensityA = 1.0f;
  e.intensityB = 0.5f;
  e.sunElevation = 1.5707964f;
  e.sunHeading = 2.0f;
  WorldSurface ground;
  ground.lit[0] = 100;
  ground.lit[1] = 200;
  ground.lit[2] = 255;
  world_.surfaces.surfaces.push_back(ground);
  world_.ApplyEnvironment(false);
  const View& v = gMainView;
  EXPECT_EQ(v.sunDir.x, 0);  // straight up whatever the heading
  EXPECT_EQ(v.sunDir.y, 0);
  EXPECT_EQ(v.sunDir.z, 65536);
  EXPECT_EQ(v.sunLight[0], 127);
  EXPECT_EQ(v.sunLight[1], 64);
  EXPECT_EQ(v.ambientLight[0], 200);
  // min(255, (c (first x 255 / 200) + ((sun z c second) >> 16)) >> 8)
  EXPECT_EQ(v.groundColour[0], (100 * (200 * 255 / 200) + 100 * 127) >> 8);
  EXPECT_EQ(v.groundColour[1], (200 * (100 * 255 / 200) + 200 * 64) >> 8);
  EXPECT_EQ(v.groundColour[2], (255 * (50 * 255 / 200) + 0) >> 8);
}

TEST_F(Environments, TheCarsLightGridIsTheSchemeAtTheirPlaceOnThePath) {
  using worldfix::Fx;
  world_.configs.resize(1);
  world_.currentConfig = 1;
  TrackPath& path = world_.configs[0].path;
  for (int i = 0; i < 4; ++i) {  // along x, 10 m apart, limits -5 .. 5
    PathNode n;
    n.x = Fx(10.0f * static_cast<float>(i));
    n.dir[0] = 1.0f;
    n.leftLimit = -5.0f;
    n.rightLimit = 5.0f;
    path.nodes.push_back(std::move(n));
  }
  path.schemes.resize(3);
  path.schemes[0].width = 4;
  path.schemes[0].height = 8;
  path.schemes[0].pixels.assign(32, 0xFF010203u);
  path.schemes[0].second.assign(32, 0x0102030405060708ull);
  path.schemes[1].width = 1;  // narrower than two cells: no grid
  path.schemes[1].height = 8;
  path.schemes[1].pixels.assign(8, 0);
  path.schemes[1].second.assign(8, 0);
  world_.SelectPaths();
  CarLightGrid grid;
  CarGridPlace place;
  // 2.5 m to the right of the path (lateral +2.5), a quarter into node 1.
  ASSERT_TRUE(ProgramWorld().CarLightGridAt({Fx(12.5f), Fx(-2.5f), 0}, 1, &grid, &place));
  EXPECT_EQ(grid.width, 4);
  EXPECT_EQ(grid.cells[0], 0x08);
  EXPECT_EQ(grid.colours[0], 0x03);
  EXPECT_FLOAT_EQ(place.u, 0.75f);
  EXPECT_FLOAT_EQ(place.v, 1.25f / 4.0f);
  EXPECT_FLOAT_EQ(place.metresAcross, 2.5f);
  EXPECT_FLOAT_EQ(place.metresAlong, 5.0f);
  EXPECT_FALSE(ProgramWorld().CarLightGridAt({0, 0, 0}, 9, &grid, &place));  // off the path
  world_.currentEnvironment = 1;
  EXPECT_FALSE(ProgramWorld().CarLightGridAt({0, 0, 0}, 0, &grid, &place));
  world_.currentEnvironment = 2;  // 0 x 0
  EXPECT_FALSE(ProgramWorld().CarLightGridAt({0, 0, 0}, 0, &grid, &place));
}

}  // namespace
