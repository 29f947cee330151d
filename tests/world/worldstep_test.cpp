// The world step: the wind's random walk and its bounds, the start lights'
// times with and without the random hold, the lamp groups' materials and
// colours, and the green light's race timing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "base/runstate.h"
#include "services/session.h"
#include "support/installed.h"
#include "world/world_fixtures.h"

namespace {

using namespace worldfix;

struct RaceDouble final : testsupport::Installed<SessionProvider, NullSession> {
  bool CurrentRace(StartRace* out) override {
    if (!hasRace) return false;
    *out = race;
    return true;
  }
  void StartParticipantsRaceTiming() override { ++timings; }
  StartRace race;
  bool hasRace = true;
  int timings = 0;
};

uint32_t Rgba(uint8_t r, uint8_t g, uint8_t b) { return r | g << 8 | b << 16 | 0xFF000000u; }

class WorldStep : public ::testing::Test {
 protected:
  void SetUp() override {
    gTrackWorld = &world_;
    world_.configs.resize(1);
    world_.currentConfig = 1;
    TrackPath& path = world_.configs[0].path;
    path.flags = 5;  // a closed race path: the computer drivers' path
    path.nodes.resize(3);
    world_.SelectPaths();
  }
  void TearDown() override {
    gTrackWorld = nullptr;
    gRunMode = RunMode::kInteractive;
  }
  // Steps until the clock reaches `until`; the clock at each lamp change.
  std::vector<uint32_t> Run(uint32_t until) {
    std::vector<uint32_t> changes;
    int32_t state = world_.startLightState;
    while (world_.worldClock <= until) {
      const uint32_t clock = world_.worldClock;
      world_.Step();
      if (world_.startLightState != state) changes.push_back(clock);
      state = world_.startLightState;
    }
    return changes;
  }
  // A shared model with the four lamp materials (and one other), placed as
  // `count` start-light objects.
  void AddLamps(int count, int16_t model = 0) {
    while (static_cast<int16_t>(world_.sharedModels.size()) <= model) {
      SharedModelRecord record;
      record.model = std::make_unique<QmeObject>();
      for (const char* name : {"L_RED1", "l_red2", "l_red3", "l_green", "paint"}) {
        QmeMaterial m;
        std::strcpy(m.name, name);
        m.colour = std::strcmp(name, "l_red3") == 0 ? Rgba(90, 10, 10) : Rgba(200, 200, 200);
        record.model->materials.push_back(m);
      }
      world_.sharedModels.push_back(std::move(record));
    }
    for (int i = 0; i < count; ++i) {
      auto mesh = std::make_unique<MeshObject>();
      mesh->flags = 0x20;
      mesh->modelIndex = model;
      world_.objects.push_back(std::move(mesh));
    }
  }
  std::vector<QmeMaterial>& Materials(size_t model = 0) { return world_.sharedModels[model].model->materials; }

  TrackWorld world_;
  RaceDouble race_;
};

TEST_F(WorldStep, WindWandersWithinItsBoundsAndTheRandomWordAdvancesTwiceAStep) {
  gWorldRandom = 1234;
  world_.ResetStartSequence(nullptr);
  for (int i = 0; i < 100; ++i) world_.Step();  // no base speed: still air
  EXPECT_EQ(world_.wind[0], 0.0f);
  EXPECT_EQ(world_.wind[1], 0.0f);
  uint32_t x = 1234;
  for (int i = 0; i < 200; ++i) x = (5 * x + 1) & 0xFFFF;
  EXPECT_EQ(gWorldRandom, x);

  gWorldRandom = 4321;
  world_.SetWind(6.0f, 1.0f);
  EXPECT_FLOAT_EQ(world_.windBaseSpeedRoot, std::sqrt(6.0f));
  for (int i = 0; i < 1000; ++i) {
    world_.Step();
    ASSERT_GE(world_.windSpeed, 3.0f);
    ASSERT_LE(world_.windSpeed, 9.0f);
    ASSERT_GE(world_.windDirection, 1.0f - 0.7854f);
    ASSERT_LE(world_.windDirection, 1.0f + 0.7854f);
  }
  // The air moves away from where the wind comes from.
  const float speed = std::hypot(world_.wind[0], world_.wind[1]);
  EXPECT_FLOAT_EQ(speed, world_.windSpeed);
  EXPECT_NEAR(world_.wind[0], std::sin(world_.windDirection) * world_.windSpeed, 1e-4);
  EXPECT_NEAR(world_.wind[1], -std::cos(world_.windDirection) * world_.windSpeed, 1e-4);
  // The same seed gives the same bits, in every build and every copy of a
  // session.
  uint32_t bits[2];
  std::memcpy(bits, world_.wind, sizeof bits);
  EXPECT_EQ(bits[0], 0x410B33CDu);
  EXPECT_EQ(bits[1], 0xBF40900Cu);
  EXPECT_EQ(gWorldRandom, 58833u);
  const float first[2] = {world_.wind[0], world_.wind[1]};
  gWorldRandom = 4321;
  world_.SetWind(6.0f, 1.0f);
  for (int i = 0; i < 1000; ++i) world_.Step();
  EXPECT_EQ(std::memcmp(first, world_.wind, sizeof first), 0);

  float s = 0, d = 0;
  gWorldRandom = 0;
  RandomWind(2, &s, &d);  // draws 1 and 6
  EXPECT_FLOAT_EQ(s, 8.0f + 8.0f / 65536.0f);
  EXPECT_FLOAT_EQ(d, (6.0f - 32767.0f) * 3.14159265f / 32768.0f);
  gWorldRandom = 0;
  RandomWind(1, &s, &d);
  EXPECT_FLOAT_EQ(s, 1.0f);
}

TEST_F(WorldStep, RedLampsComeEarlierByTheHoldAndGreenAtTheStartTime) {
  race_.race = {10, 0, 5, false, false};
  gWorldRandom = 777;
  const uint32_t draw = (5 * 777 + 1) & 0xFFFF;
  const uint32_t d = draw % 3000;
  world_.ResetStartSequence(&race_.race);
  EXPECT_EQ(world_.extraDelay, d);
  EXPECT_EQ(world_.startLightState, 0);
  auto ceil10 = [](uint32_t t) { return (t + 9) / 10 * 10; };
  gFalseStartSeen = 1;
  EXPECT_EQ(Run(10100), (std::vector<uint32_t>{ceil10(7000 - d), ceil10(8000 - d), ceil10(9000 - d), 10000}));
  EXPECT_EQ(world_.startLightState, 4);
  EXPECT_EQ(gFalseStartSeen, 0);
  EXPECT_EQ(race_.timings, 1);

  race_.race.raceLength = 0;  // practice: no hold
  world_.ResetStartSequence(&race_.race);
  EXPECT_EQ(world_.extraDelay, 0u);
  EXPECT_EQ(Run(10100), (std::vector<uint32_t>{7000, 8000, 9000, 10000}));

  race_.race.startTime = 3;  // the first lamp at once, with no hold
  race_.race.raceLength = 5;
  world_.ResetStartSequence(&race_.race);
  EXPECT_EQ(world_.extraDelay, 0u);
  EXPECT_EQ(Run(100), std::vector<uint32_t>{0});
}

TEST_F(WorldStep, LampMaterialsSwitchBetweenTheirDimmedOffAndOnColours) {
  AddLamps(2);
  AddLamps(1, 1);  // a second model: no more lamp objects
  world_.InitialiseColours();
  world_.SetUpStartObjects();
  EXPECT_EQ(world_.startLightCount, 2);
  EXPECT_EQ(world_.startLightModel, -2);
  auto& m = Materials();
  EXPECT_EQ(world_.lampGroups[0].offColour, Rgba(50, 20, 20));  // dimmed
  EXPECT_EQ(world_.lampGroups[3].offColour, Rgba(20, 50, 20));
  EXPECT_EQ(world_.lampGroups[2].materials[0], &m[2]);
  EXPECT_EQ(world_.lampGroups[2].materials[1], nullptr);  // once per material

  race_.race = {3, 0, 0, false, false};
  world_.ResetStartSequence(&race_.race);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(m[k].colour, world_.lampGroups[k].offColour) << k;
  // The red groups share group 0's colours once refreshed.
  EXPECT_EQ(world_.lampGroups[2].offColour, Rgba(50, 20, 20));
  world_.Step();
  EXPECT_EQ(m[0].colour, Rgba(255, 30, 30));
  EXPECT_EQ(m[1].colour, Rgba(50, 20, 20));
  Run(3010);
  EXPECT_EQ(m[0].colour, Rgba(50, 20, 20));
  EXPECT_EQ(m[3].colour, Rgba(30, 255, 30));
  EXPECT_EQ(m[4].colour, Rgba(200, 200, 200));  // not a lamp

  // The world file's lamp colour replaces the default when flagged.
  world_.lampOnColours[3][0] = 1;
  world_.lampOnColours[3][1] = 2;
  world_.lampOnColours[3][2] = 3;
  world_.lampOnColours[3][3] = 1;
  world_.InitialiseColours();
  world_.SetUpStartObjects();
  world_.ResetStartSequence(nullptr);
  EXPECT_EQ(m[3].colour, Rgba(1, 2, 3));
}

}  // namespace
