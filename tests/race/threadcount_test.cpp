// The same race on one, two and all threads: the cars' motion runs side by
// side, and no car state may depend on how many threads moved it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "headless_race.h"
#include "support/test_support.h"
#include "vehicle/physicsworld.h"

namespace {

using testsupport::SampleFolder;

constexpr int32_t kFrames = 2500;  // the start and the first corners, where the field is closest
constexpr int32_t kEvery = 100;

struct Trace {
  std::vector<uint32_t> sums;  // the race's car state checksum every 100th step
  int32_t contactFrames = 0;   // frames in which a car touched another car
};

Trace RunRace(int32_t threads) {
  Trace t;
  SetPhysicsThreadLimit(threads);
  headless::HeadlessRace race;
  // Twenty cars of three kinds at mixed skills.
  const int kinds[3] = {0, 1, 10};
  std::vector<int> cars;
  for (int i = 0; i < 20; ++i) cars.push_back(kinds[i % 3]);
  if (!race.Ready() || !race.Start(cars, 4, 3)) {
    ADD_FAILURE() << race.error;
    SetPhysicsThreadLimit(0);
    return t;
  }
  const int32_t n = race.Count();
  for (int32_t i = 0; i < n; ++i) race.DriverOf(i)->skill = static_cast<uint8_t>(i % 4);
  for (int32_t frame = 1; frame <= kFrames; ++frame) {
    race.Frame();
    bool touching = false;
    for (int32_t i = 0; i < n && !touching; ++i) {
      const Car& c = *race.CarOf(i);
      for (int32_t k = 0; k < c.contactCount && !touching; ++k) {
        const RigidBody* other = c.contacts[k].hit.body;
        touching = c.contacts[k].hit.t != 0 && other && other->TypeId() == 1;
      }
      for (int32_t w = 0; w < c.wheelCount && !touching; ++w) {
        touching = c.wheels[w].rimBody != nullptr || c.wheels[w].groundBody != nullptr;
      }
    }
    t.contactFrames += touching;
    if (frame % kEvery == 0) t.sums.push_back(race.Checksum());
  }
  SetPhysicsThreadLimit(0);
  return t;
}

TEST(RaceThreads, TwentyCarsGiveTheSameCarStatesOnOneTwoAndAllThreads) {
  testsupport::ScopedCwd cwd(SampleFolder());
  const Trace one = RunRace(1);
  ASSERT_EQ(one.sums.size(), static_cast<size_t>(kFrames / kEvery));
  // The field touches: pushes between cars are part of what is compared.
  EXPECT_GT(one.contactFrames, 0);
  const int32_t all = PhysicsThreadCount(20);
  std::vector<int32_t> counts = {2};
  if (all > 2) counts.push_back(all);
  for (int32_t threads : counts) {
    const Trace other = RunRace(threads);
    ASSERT_EQ(other.sums.size(), one.sums.size());
    for (size_t i = 0; i < one.sums.size(); ++i) {
      ASSERT_EQ(other.sums[i], one.sums[i]) << threads << " threads, step " << (i + 1) * kEvery;
    }
    EXPECT_EQ(other.contactFrames, one.contactFrames);
  }
}

}  // namespace
