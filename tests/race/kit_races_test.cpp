// Computer drivers race every closed race path of every kit site: three
// kinds of kit car, two laps from the world's own grid. None is left stuck.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "race/headless_race.h"
#include "vehicle/catalogue.h"
#include "world/sites.h"

namespace {

// The closed race paths of a site, as configuration numbers (its reversed
// directions are checked by the kit test's static checks, not raced).
std::vector<int32_t> RaceConfigs(int site) {
  std::vector<int32_t> configs;
  testsupport::ScopedCwd cwd(testsupport::SampleFolder());
  TrackWorld world;
  bool ok = world.Open(gTrackSites[site].name, gTrackSites[site].shortCode, 0, 0, 1, 0, 0);
  for (int calls = 0; ok && !world.LoadStep() && calls < 1000; ++calls) {
  }
  EXPECT_TRUE(ok && !world.loadFailed) << gTrackSites[site].name;
  for (size_t c = 0; c < world.configs.size(); ++c)
    if ((world.configs[c].path.flags & 5) == 5) configs.push_back(static_cast<int32_t>(c + 1));
  gTrackWorld = nullptr;
  return configs;
}

class KitRace : public ::testing::TestWithParam<int> {};

TEST_P(KitRace, ThreeKindsOfCarFinishTwoLapsOnEveryCircuit) {
  const int site = GetParam();
  for (const int32_t config : RaceConfigs(site)) {
    SCOPED_TRACE(std::string(gTrackSites[site].shortCode) + std::to_string(config));
    testsupport::ScopedCwd cwd(testsupport::SampleFolder());
    // (The first site's first configuration keeps the harness's grid: its
    // lap line lies 36 m before the node its own grid is laid from.)
    headless::HeadlessRace race(site, config, 0, site != 0 || config != 1);
    ASSERT_TRUE(race.Ready()) << race.error;
    // A rallycross takes the kinds of car allowed there.
    std::vector<int> cars;
    const bool rallycross = race.World().IsRallycross();
    for (const int c : headless::kKitArchetypes)
      if (!rallycross || gCarAiRallycross[c]) cars.push_back(c);
    for (int c = 0; c < kCarCount && cars.size() < 3; ++c)
      if (gCarAiRallycross[c] && std::find(cars.begin(), cars.end(), c) == cars.end()) cars.push_back(c);
    cars.resize(3);
    ASSERT_TRUE(race.Start(cars, 4, 2)) << race.error;
    const auto finished = [&] {
      for (int32_t i = 0; i < race.Count(); ++i)
        if (!race.CarOf(i)->race.finishedFlag) return false;
      return true;
    };
    // Long enough for two slow laps; the race normally ends well before.
    for (int32_t frame = 0; frame < 100000 && !finished(); ++frame) race.Frame();
    for (int32_t i = 0; i < race.Count(); ++i) {
      const Car& car = *race.CarOf(i);
      EXPECT_EQ(car.race.finishedFlag, 1) << gCarCodes[cars[static_cast<size_t>(i)]] << " did not finish: "
                                          << car.race.lapsDone << " laps, at " << car.position.x / 65536.0 << ", "
                                          << car.position.y / 65536.0 << " node " << car.pathNode;
      // Once the leader is home a lapped car finishes at its next crossing;
      // one that finished drives on and may cross the line again.
      EXPECT_GE(car.race.lapsDone, 1) << gCarCodes[cars[static_cast<size_t>(i)]];
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sites, KitRace, ::testing::Range(0, kTrackSiteRows),
                         [](const ::testing::TestParamInfo<int>& info) { return std::string(gTrackSites[info.param].name); });

}  // namespace
