// The split and lap crossing of a local car: the hour rule, split slots,
// the lap fuel average, the best hot lap, the finish and the packets; and
// the race state's hot-lap words.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "base/texts.h"
#include "platform/bytes.h"
#include "race/racerules.h"
#include "race/racestate.h"
#include "rules_fixture.h"
#include "services/session.h"
#include "vehicle/car.h"
#include "world/layoutdata.h"
#include "world/trackworld.h"

namespace {

constexpr uint8_t kId = 7;

class Splits : public rulesfix::RulesTest {
 protected:
  void SetUp() override {
    RulesTest::SetUp();
    car_ = std::make_unique<Car>();
    Seat(*car_, 0, kId);
    gRaceState.raceLength = 0;  // practice
    Lines(3);
  }
  void TearDown() override {
    gTrackWorld = nullptr;
    RulesTest::TearDown();
  }
  // The lap-timing lines in force (through the layout's count).
  static void Lines(int32_t n) { gLayoutCheckpointCount = n; }
  int32_t CrossAt(int32_t step, int32_t k) {
    car_->stepCounter = step;
    return CrossSplit(*car_, k);
  }
  std::unique_ptr<Car> car_;
};

uint32_t U32(const std::vector<uint8_t>& p, int at) { return plat::LoadLe32(p.data() + at); }

TEST_F(Splits, PracticeHourRuleUntilTheFirstLap) {
  EXPECT_EQ(CrossAt(100, 1), 0);  // the first crossing starts the timing
  EXPECT_EQ(car_->race.lapStartStep, 100);
  EXPECT_EQ(car_->race.nextCheckpoint, 2);
  EXPECT_TRUE(net_.sent().empty());

  EXPECT_EQ(CrossAt(3100, 2), 1);
  EXPECT_EQ(CrossAt(6100, 3), 1);
  EXPECT_EQ(CrossAt(9600, 1), 1);  // a 95.00 s lap
  const auto splits = net_.OfType(38);
  ASSERT_EQ(splits.size(), 2u);
  EXPECT_EQ(splits[0], (std::vector<uint8_t>{38, kId, 3, 0, 0x40, 0x7E, 0x05, 0x00}));  // 360000
  EXPECT_EQ(splits[1][2], 4);
  const auto laps = net_.OfType(39);
  ASSERT_EQ(laps.size(), 1u);
  EXPECT_EQ(laps[0][1], kId);
  EXPECT_EQ(plat::LoadLe16(laps[0].data() + 2), 1);
  EXPECT_EQ(U32(laps[0], 4), 360000u);
  EXPECT_EQ(U32(laps[0], 8), 9500u);  // the race time is never rounded up
  // Every packet is flushed at once.
  ASSERT_EQ(net_.sent().size(), 6u);
  for (size_t i = 1; i < net_.sent().size(); i += 2) EXPECT_EQ(net_.sent()[i].how, 'F');

  // After the first lap the real times.
  net_.Clear();
  EXPECT_EQ(CrossAt(12600, 2), 1);
  EXPECT_EQ(CrossAt(15600, 3), 1);
  EXPECT_EQ(CrossAt(19000, 1), 1);
  EXPECT_EQ(U32(net_.OfType(38)[0], 4), 3000u);
  EXPECT_EQ(U32(net_.OfType(39)[0], 4), 9400u);
  EXPECT_EQ(car_->race.lapsDone, 2);
  EXPECT_EQ(car_->race.splitTimes[0], 3000);
  EXPECT_EQ(car_->race.splitTimes[1], 6000);
  EXPECT_EQ(car_->race.splitTimes[2], 9400);
  EXPECT_EQ(car_->race.lastSectorTime, 9400 - 6000);
}

TEST_F(Splits, RealTimesInARaceOrWithTheHotLapCheck) {
  for (int variant = 0; variant < 2; ++variant) {
    car_->race = CarRaceState{};
    car_->race.nextCheckpoint = 2;  // on the grid
    gRaceState.raceLength = variant == 0 ? 5 : 0;
    gRaceState.hotLapActive = variant == 1;
    net_.Clear();
    EXPECT_EQ(CrossAt(1500, 2), 1);
    EXPECT_EQ(U32(net_.OfType(38)[0], 4), 1500u) << variant;
  }
}

TEST_F(Splits, OutOfOrderCrossingsTimeNothing) {
  car_->race.nextCheckpoint = 2;
  EXPECT_EQ(CrossAt(1000, 3), 0);  // split 2 missed
  EXPECT_EQ(CrossAt(2000, 1), 0);  // no lap with a split missed
  EXPECT_EQ(car_->race.lapsDone, 0);
  EXPECT_TRUE(net_.sent().empty());
  gRaceState.slots[0].car = nullptr;  // no slot: never timed
  car_->race.nextCheckpoint = 2;
  EXPECT_EQ(CrossAt(3000, 2), 0);
}

TEST_F(Splits, FifthSplitSharesTheLastSlot) {
  TrackWorld world;
  world.checkpointCount = 6;
  gTrackWorld = &world;
  Lines(0);  // the track's own lines
  car_->race.nextCheckpoint = 2;
  gRaceState.raceLength = 5;
  for (int k = 2; k <= 6; ++k) EXPECT_EQ(CrossAt(1000 * k, k), 1) << k;
  EXPECT_EQ(car_->race.splitTimes[2], 4000);
  EXPECT_EQ(car_->race.splitTimes[3], 6000);  // splits 5 and 6 in slot 3
  EXPECT_EQ(CrossAt(7000, 1), 1);
  EXPECT_EQ(car_->race.splitTimes[3], 7000);  // then the lap time
  EXPECT_EQ(world.pathInfoChanged, 1);
}

TEST_F(Splits, OneLineMakesEveryCrossingALap) {
  Lines(1);
  gRaceState.raceLength = 5;
  car_->race.nextCheckpoint = 2;  // = n + 1
  EXPECT_EQ(CrossAt(5000, 1), 1);
  EXPECT_EQ(CrossAt(9000, 1), 1);
  EXPECT_EQ(car_->race.lapsDone, 2);
  EXPECT_EQ(car_->race.splitTimes[0], 4000);
  EXPECT_TRUE(net_.OfType(38).empty());
}

TEST_F(Splits, RefuelledLapLeftOutOfTheFuelAverage) {
  Lines(1);
  gRaceState.raceLength = 5;
  car_->race.nextCheckpoint = 2;
  car_->fuel = 40.0f;
  CrossAt(1000, 1);  // the first crossing after the start: lap start fuel 40
  EXPECT_EQ(car_->race.fuelMeasuredLaps, 0);
  car_->fuel = 38.0f;
  CrossAt(2000, 1);
  EXPECT_EQ(car_->race.fuelMeasuredLaps, 1);
  car_->fuel = 50.0f;  // refuelled during the lap
  CrossAt(3000, 1);
  EXPECT_EQ(car_->race.fuelMeasuredLaps, 1);
  EXPECT_FLOAT_EQ(car_->race.fuelAtLapStart, 50.0f);
  car_->fuel = 47.0f;
  CrossAt(4000, 1);
  EXPECT_EQ(car_->race.fuelMeasuredLaps, 2);
  EXPECT_FLOAT_EQ(car_->race.fuelUsedMeasured, 5.0f);
}

TEST_F(Splits, BestHotLapOnlyFromAValidLap) {
  Lines(2);
  gRaceState.hotLapActive = 1;
  car_->race.nextCheckpoint = 2;
  const struct {
    uint32_t validity;
    int32_t lapTime;
    uint8_t bestIndex;
    uint32_t bestTime;
  } laps[] = {
      {2, 5000, 0, 0},     // invalid: not kept
      {1, 6000, 2, 6000},  // the first valid lap
      {1, 6500, 2, 6000},  // slower
      {1, 5500, 2, 5500},  // faster
  };
  int32_t step = 0;
  for (const auto& l : laps) {
    CrossAt(step + 1000, 2);
    gRaceState.lapValidity = l.validity;
    step += l.lapTime;
    CrossAt(step, 1);
    EXPECT_EQ(gRaceState.hotLapSplitIndex, l.bestIndex) << l.lapTime;
    EXPECT_EQ(gRaceState.hotLapSplits[1], l.bestTime) << l.lapTime;
  }
  EXPECT_EQ(gRaceState.hotLapNumber, 4);
  EXPECT_EQ(gRaceState.hotLapSplits[0], 1000u);
}

TEST_F(Splits, TheLastSplitJudgesTheGroundAndTheLineShiftsIt) {
  Lines(2);
  gRaceState.raceLength = 5;
  car_->race.nextCheckpoint = 2;
  car_->wheelCount = 4;
  for (int i = 0; i < 3; ++i) car_->wheels[i].surfaceKind = 4;
  CrossAt(1000, 2);
  EXPECT_EQ(gRaceState.nextLapValidity, 2u);
  gRaceState.lapValidity = 1;
  CrossAt(2000, 1);
  EXPECT_EQ(car_->race.lastLapValidity, 1);
  EXPECT_EQ(gRaceState.lapValidity, 2u);
  EXPECT_EQ(gRaceState.nextLapValidity, 0u);
}

TEST_F(Splits, RaceFinishAtTheRaceLaps) {
  Lines(1);
  gRaceState.raceLength = 2;
  car_->race.nextCheckpoint = 2;
  CrossAt(1000, 1);
  EXPECT_EQ(car_->race.finishedFlag, 0);
  CrossAt(2000, 1);
  EXPECT_EQ(car_->race.finishedFlag, 1);
  EXPECT_STREQ(car_->statusText, "FINISHED");
  // A finished car is still timed in a race, but not with an autocross
  // layout or outside a race.
  EXPECT_EQ(CrossAt(3000, 1), 1);
  gLayoutStart.defined = 1;
  EXPECT_EQ(CrossAt(4000, 1), 0);
}

TEST(RaceStateRules, HotLapInvalidation) {
  ResetTexts();
  rulesfix::RecordingMessages messages;
  RaceState r;
  r.lapValidity = r.nextLapValidity = 1;
  r.InvalidateHotLap(3);  // wrong way: the hot-lap word only
  EXPECT_EQ(r.lapValidity, 2u);
  EXPECT_EQ(r.nextLapValidity, 1u);
  r.InvalidateHotLap(1);
  EXPECT_EQ(r.nextLapValidity, 2u);
  r.InvalidateHotLap(0);  // nothing left to spoil: no message
  ASSERT_EQ(messages.system.size(), 2u);
  EXPECT_EQ(messages.system[0], "Hot lap invalid (wrong way)");
  EXPECT_EQ(messages.system[1], "Hot lap invalid (wall)");
}

TEST(RaceStateRules, QualifyingTimeAndTimedRaceFinish) {
  RaceState r;
  r.created = 1;
  r.delaySeconds = 10;
  r.qualifyingMinutes = 1;
  r.raceFrame = 1000 + 6000;
  EXPECT_FALSE(r.QualifyingTimeUp());
  r.raceFrame = 1000 + 6001;
  EXPECT_TRUE(r.QualifyingTimeUp());

  gRaceState = RaceState{};
  gRaceState.created = 1;
  gRaceState.raceLength = 191;  // one hour
  Car a, b;
  gRaceState.slots[0].car = &a;
  gRaceState.slots[1].car = &b;
  gRaceState.slotCount = 2;
  b.race.lapsDone = 10;
  EXPECT_FALSE(gRaceState.CarHasFinished(10, 360000, a));  // b has as many laps
  b.race.resultRecorded = 1;
  EXPECT_TRUE(gRaceState.CarHasFinished(10, 360000, a));
  EXPECT_FALSE(gRaceState.CarHasFinished(10, 359999, a));
  gRaceState.slots[0].car = gRaceState.slots[1].car = nullptr;
  gRaceState = RaceState{};
}

}  // namespace
