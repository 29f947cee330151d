// The fastest-lap notice counted down by the multiplayer steps.
#include "race/fastestlap.h"

#include <gtest/gtest.h>

#include <cstring>

#include "base/texts.h"
#include "race/racestart.h"
#include "race/racestate.h"
#include "support/recording_reports.h"
#include "vehicle/car.h"

namespace {

// Puts one named player with a car and a best lap in slot 1, so a notice that runs out finds its
// driver by player id and its message lands in reports_.
class FastestLapNotice : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetTexts();
    gRaceState = RaceState();
    gRaceState.created = 1;
    gRaceState.slotCount = 2;
    RaceSlot& s = gRaceState.slots[1];
    std::strcpy(s.info.name, "Bea");
    s.info.playerId = 12;
    std::memcpy(s.carCode, "FZ5", 3);
    s.car = &car_;
    // Lap times count hundredths of a second: 8345 is 83.45 s, shown as 1:23.45.
    car_.race.bestLap = 8345;
  }
  void TearDown() override {
    // car_ belongs to the fixture, so the global slot must not keep pointing at it.
    gRaceState.slots[1].car = nullptr;
    gRaceState = RaceState();
    gFastestLapNotice = 0;
  }
  Car car_;
  testsupport::RecordingReports reports_;
};

TEST_F(FastestLapNotice, ShownOnceWhenItsCountdownEnds) {
  gFastestLapPlayer = 12;
  // From 3, two calls leave 1 and stay silent; the third reaches 0 and reports.
  gFastestLapNotice = 3;
  CountDownFastestLapNotice();
  CountDownFastestLapNotice();
  EXPECT_TRUE(reports_.messages.empty());
  CountDownFastestLapNotice();
  ASSERT_EQ(reports_.messages.size(), 1u);
  EXPECT_EQ(reports_.messages[0], "Fastest lap : 1:23.45 by Bea^8 (FZ5)");
  EXPECT_EQ(gFastestLapNotice, 0);
  CountDownFastestLapNotice();  // stays at 0, nothing more
  EXPECT_EQ(reports_.messages.size(), 1u);
}

TEST_F(FastestLapNotice, NothingForAPlayerGoneOrWithoutABestLap) {
  // Id 12 is in slot 1 but has no lap (-1); id 40 matches no slot although the lap is valid.
  for (const uint8_t id : {uint8_t{12}, uint8_t{40}}) {
    car_.race.bestLap = id == 12 ? -1 : 8345;
    gFastestLapPlayer = id;
    gFastestLapNotice = 1;
    CountDownFastestLapNotice();
    EXPECT_EQ(gFastestLapNotice, 0);
  }
  EXPECT_TRUE(reports_.messages.empty());
}

}  // namespace
