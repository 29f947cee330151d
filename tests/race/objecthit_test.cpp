// A knocked layout object is reported against the nearest participant car
// within reach: the local driver's car gets the invalid-key sound when it is
// viewed and the time-added packet {50, id, 2, 0}.
#include <gtest/gtest.h>

#include "race/gamesession.h"
#include "rules_fixture.h"

namespace {

constexpr int32_t kMetre = 65536;

class ObjectHit : public rulesfix::RulesTest {
 protected:
  void SetUp() override {
    RulesTest::SetUp();
    for (int i = 0; i < 3; ++i) {
      cars_[i].radius = 2.0f;
      cars_[i].position = {i * 10 * kMetre, 0, 0};
      Seat(cars_[i], i, static_cast<uint8_t>(20 + i));
      gRaceState.slots[i].info.kind = i == 1 ? 0 : 1;  // slot 1 the local driver
    }
    gameSession_.viewedCar = &cars_[1];
    gGameSession = &gameSession_;
  }
  void TearDown() override {
    gGameSession = nullptr;
    RulesTest::TearDown();
  }
  std::vector<std::vector<uint8_t>> TimeAdded() { return net_.OfType(50); }

  Car cars_[3];
  GameSession gameSession_;
};

TEST_F(ObjectHit, TheNearestCarWithinReachIsCharged) {
  struct Case {
    float x, y, radius;
    bool charged;  // the local driver's car is the nearest within reach
  };
  const Case cases[] = {
      {9.0f, 0.0f, 0.5f, true},     // 1 m from the local car
      {6.0f, 0.0f, 0.5f, false},    // 4 m from the local car, beyond 2.5 m
      {6.0f, 0.0f, 2.5f, true},     // within 4.5 m
      {4.0f, 0.0f, 5.0f, false},    // both in reach; slot 0 is nearer
      {14.0f, 0.0f, 5.0f, true},    // both in reach; the local car is nearer
      {10.0f, 2.6f, 0.5f, false},   // 2.6 m across: out of reach
      {10.0f, 0.0f, 0.0f, true},
  };
  for (const Case& c : cases) {
    net_.Clear();
    sound_.played.clear();
    session_.ReportObjectHit({static_cast<int32_t>(c.x * kMetre), static_cast<int32_t>(c.y * kMetre), 0}, c.radius);
    if (c.charged) {
      EXPECT_EQ(TimeAdded(), (std::vector<std::vector<uint8_t>>{{50, 21, 2, 0}})) << c.x << " " << c.radius;
      EXPECT_EQ(sound_.played, std::vector<int32_t>{3}) << c.x;
    } else {
      EXPECT_TRUE(TimeAdded().empty()) << c.x << " " << c.radius;
      EXPECT_TRUE(sound_.played.empty()) << c.x;
    }
  }
}

TEST_F(ObjectHit, NoSoundUnlessViewedAndNoPacketDuringAReplay) {
  gameSession_.viewedCar = &cars_[0];
  session_.ReportObjectHit({10 * kMetre, 0, 0}, 0.5f);
  EXPECT_EQ(TimeAdded().size(), 1u);
  EXPECT_TRUE(sound_.played.empty());
  net_.Clear();
  gameSession_.viewedCar = &cars_[1];
  gMprPlaying = 1;
  session_.ReportObjectHit({10 * kMetre, 0, 0}, 0.5f);
  EXPECT_TRUE(TimeAdded().empty());
  EXPECT_EQ(sound_.played, std::vector<int32_t>{3});
}

}  // namespace
