// The kit's sample autocross driven headless: the car-park site's
// Autocross configuration with the sample layout loaded, one local driver
// in the kit hatch steered by the test along the course. The race follows
// the layout: one lap, no qualifying, a start delay of 6 s, the car placed
// on the layout's start; the lap is timed by the layout's lines alone and
// ends the run with a timed result; a skipped route checker adds 45 s and a
// knocked cone 2 s.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "base/datafile.h"
#include "race/headless_race.h"
#include "race/racestart.h"
#include "support/queued_packets.h"
#include "world/layoutfile.h"
#include "world/layouts.h"

namespace {

constexpr int kCarParkSite = 6;
constexpr int32_t kAutocross = 2;
constexpr float kSpeed = 8.0f;   // m/s, the speed the test's driver holds
constexpr float kAhead = 8.0f;   // m, how far along its route it aims

using Point = std::array<float, 2>;

// The test's driver of the local car: waits for the start, then steers for
// the point kAhead along its route and holds kSpeed; past the route's last
// point but one it brakes to a stop.
struct CourseDriver {
  std::vector<Point> route;
  size_t segment = 0;
  int32_t shiftSteps = 0;
  bool started = false;

  // The aim point and whether the car is on the last segment.
  bool Target(float px, float py, float* tx, float* ty) {
    for (;;) {
      const Point& a = route[segment];
      const Point& b = route[segment + 1];
      const float sx = b[0] - a[0], sy = b[1] - a[1], len = std::sqrt(sx * sx + sy * sy);
      const float along = ((px - a[0]) * sx + (py - a[1]) * sy) / len;
      if (along >= len && segment + 2 < route.size()) {
        ++segment;
        continue;
      }
      float left = kAhead + std::max(along, 0.0f);
      for (size_t s = segment;; ++s) {
        const Point& p = route[s];
        const Point& q = route[s + 1];
        const float dx = q[0] - p[0], dy = q[1] - p[1], l = std::sqrt(dx * dx + dy * dy);
        if (left <= l || s + 2 == route.size()) {
          *tx = p[0] + dx * left / l;
          *ty = p[1] + dy * left / l;
          break;
        }
        left -= l;
      }
      return segment + 2 == route.size();
    }
  }

  void Drive(Car& car) {
    CarControls& c = car.controls;
    const bool go = gTrackWorld->startLightState == 4 && car.race.raceStartStep > 0 &&
                    car.stepCounter >= car.race.raceStartStep;
    if (!go) {
      c[ControlWord::kBrake] = 65535;
      c[ControlWord::kThrottle] = 0;
      return;
    }
    if (!started) {
      started = true;
      car.autoClutch = car.autoGearRequest = 1;
      shiftSteps = 2;
    }
    c[ControlWord::kShiftUp] = shiftSteps-- > 0 ? 1 : 0;
    const float x = car.position.x / 65536.0f, y = car.position.y / 65536.0f;
    float tx = 0.0f, ty = 0.0f;
    const bool last = Target(x, y, &tx, &ty);
    const float dx = tx - x, dy = ty - y;
    const float fx = car.orientation.m[0][1], fy = car.orientation.m[1][1];
    const float turn = std::clamp((fx * dy - fy * dx) / (std::sqrt(dx * dx + dy * dy) + 1e-3f) * 1.5f, -1.0f, 1.0f);
    const float lack = (last ? 0.0f : kSpeed) - car.speed;
    const float throttle = std::clamp(lack * 0.25f, 0.0f, 0.6f) * (1.0f - 0.7f * std::fabs(turn));
    c[ControlWord::kSteer] = static_cast<uint16_t>(32768.0f - turn * 20000.0f);
    c[ControlWord::kThrottle] = static_cast<uint16_t>(throttle * 65535.0f);
    c[ControlWord::kBrake] = last ? 40000 : lack < -1.0f ? 15000 : 0;
  }

  static inline CourseDriver* current = nullptr;
  static void Part(GameSession& s, int32_t) {
    if (current && s.localCar) current->Drive(*s.localCar);
  }
};

// What one run saw: the lines crossed (the next checkpoint number after
// each change, with the car's position), the step the lap was done at and
// the packets of time added.
struct CourseRun {
  struct Crossing {
    int32_t next;
    float x, y;
  };
  std::vector<Crossing> crossings;
  std::vector<std::vector<uint8_t>> timeAdded;
  int32_t lapStep = -1;
  int32_t raceStartStep = 0;
  Car* car = nullptr;
};

class SampleAutocross : public ::testing::Test {
 protected:
  void SetUp() override {
    cwd_ = std::make_unique<testsupport::ScopedCwd>(testsupport::SampleFolder());
    race_ = std::make_unique<headless::HeadlessRace>(kCarParkSite, kAutocross, 0, true);
    ASSERT_TRUE(race_->Ready()) << race_->error;
    // The sample layout as the program reads it: the race-length byte
    // becomes the setting, the course comes from its control objects.
    char path[64];
    ASSERT_TRUE(LayoutFilePath("RE2_autocross", path, sizeof path));
    DataFile file;
    int32_t version = 0;
    file.OpenRead(nullptr, path, kLayoutFileMagic, version, kLayoutFileVersion, true);
    ASSERT_TRUE(file.IsOpen());
    ASSERT_TRUE(ReadLayoutObjects(file, version, true, true, path));
    file.Close();
    ASSERT_EQ(gLayoutStart.defined, 1u);
    ASSERT_EQ(gLayoutCheckpointCount, 4);
    ASSERT_EQ(race_->World().checkpointCount, 0);  // the open area times nothing of its own
  }
  void TearDown() override {
    CourseDriver::current = nullptr;
    race_.reset();
    cwd_.reset();
    testsupport::DropQueuedPackets();
  }

  // Starts the one-driver race as the setup screen's rules give it and
  // drives `route` until the car has stopped after its lap.
  CourseRun Drive(const std::vector<Point>& route) {
    CourseRun run;
    // The setup screen asks for 3 laps; an autocross runs one.
    gRaceState.SetRaceLength(3);
    EXPECT_EQ(gRaceState.raceLength, 1);
    EXPECT_FALSE(TrackAllowsQualifying());
    EXPECT_TRUE(race_->Start({0}, 4, gRaceState.raceLength, false, true)) << race_->error;
    gSessionFrameParts.driverControls = &CourseDriver::Part;
    CourseDriver driver;
    driver.route = route;
    CourseDriver::current = &driver;
    Car& car = *gRaceState.slots[0].car;
    run.car = &car;
    EXPECT_EQ(gRaceState.delaySeconds, 6);
    EXPECT_EQ(gRaceState.qualifyingMinutes, 0);
    EXPECT_EQ(gSessionPhase, SessionPhase::kRace);
    // On the layout's start, facing along it.
    EXPECT_EQ(car.position.x, gLayoutStart.x);
    EXPECT_EQ(car.position.y, gLayoutStart.y);
    EXPECT_NEAR(car.orientation.m[0][1], -std::sin(gLayoutStart.heading), 1e-3f);
    EXPECT_NEAR(car.orientation.m[1][1], std::cos(gLayoutStart.heading), 1e-3f);
    int32_t next = car.race.nextCheckpoint;
    for (int32_t frame = 0; frame < 20000; ++frame) {
      race_->Frame();
      for (const std::vector<uint8_t>& p : testsupport::QueuedPackets()) {
        if (p.size() == 4 && p[0] == 50) run.timeAdded.push_back(p);
      }
      if (car.race.nextCheckpoint != next) {
        next = car.race.nextCheckpoint;
        run.crossings.push_back({next, car.position.x / 65536.0f, car.position.y / 65536.0f});
      }
      if (run.lapStep < 0 && car.race.lapsDone >= 1) run.lapStep = car.race.lapStartStep;
      if (run.lapStep >= 0 && car.speed < 0.1f) break;
    }
    run.raceStartStep = car.race.raceStartStep;
    return run;
  }

  std::unique_ptr<testsupport::ScopedCwd> cwd_;
  std::unique_ptr<headless::HeadlessRace> race_;
};

// East along y = -35, north along x = 310, west along y = 35: through the
// three checkpoints, the three route checkers and both cone gates.
const std::vector<Point> kCourse = {{185, -35}, {302, -35}, {310, -27}, {310, 27}, {302, 35}, {185, 35}, {160, 35}};

TEST_F(SampleAutocross, TheLapIsTimedByTheLayoutLinesAndEndsWithATimedResult) {
  const CourseRun run = Drive(kCourse);
  const Car& car = *run.car;
  EXPECT_TRUE(run.timeAdded.empty()) << int(run.timeAdded[0][2]);
  // The green light starts the run on the start place; then checkpoints 1
  // to 3 and the finish, each where its line lies.
  ASSERT_EQ(run.crossings.size(), 5u);
  const int32_t expected[5] = {2, 3, 4, 5, 2};
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(run.crossings[i].next, expected[i]) << i;
  EXPECT_NEAR(run.crossings[0].x, 185.0f, 0.1f);
  EXPECT_NEAR(run.crossings[1].x, 240.0f, 0.5f);
  EXPECT_NEAR(run.crossings[2].y, 0.0f, 0.5f);
  EXPECT_NEAR(run.crossings[3].x, 260.0f, 0.5f);
  EXPECT_NEAR(run.crossings[4].x, 200.0f, 0.5f);
  EXPECT_EQ(run.raceStartStep, gRaceState.delaySeconds * 100);
  // One lap: finished, its time from the start of the run to the finish.
  EXPECT_EQ(car.race.lapsDone, 1);
  EXPECT_EQ(car.race.finishedFlag, 1);
  const int32_t time = run.lapStep - run.raceStartStep;
  EXPECT_EQ(car.race.bestLap, time);
  EXPECT_EQ(car.race.totalRaceTime, time);
  EXPECT_GT(time, 3000);  // some 320 m at a little under 8 m/s
  EXPECT_LT(time, 6000);
  // The timed result: best lap and total, no penalty.
  ASSERT_EQ(gRaceState.resultCount, 1);
  EXPECT_EQ(gRaceState.results[0].bestLap, static_cast<uint32_t>(time));
  EXPECT_EQ(gRaceState.results[0].raceTime, static_cast<uint32_t>(time));
  EXPECT_EQ(gRaceState.results[0].penaltySeconds, 0);
}

TEST_F(SampleAutocross, ASkippedCheckerAddsFortyFiveSecondsAndAKnockedConeTwo) {
  // Through the first cone gate's south cone, then across the corner
  // inside the second route checker.
  const std::vector<Point> route = {{185, -35}, {195, -39.5f}, {230, -39.5f}, {240, -35}, {302, -35},
                                    {310, -27}, {310, 6},      {296, 35},     {185, 35}, {160, 35}};
  const CourseRun run = Drive(route);
  const Car& car = *run.car;
  const uint8_t id = gRaceState.slots[0].info.playerId;
  // The cone: 2 s each time it is set moving (the car runs it down and
  // touches it again as it rolls under the car); the checker after the
  // skipped one: 45 s, once.
  ASSERT_GE(run.timeAdded.size(), 2u);
  EXPECT_EQ(run.timeAdded.front(), (std::vector<uint8_t>{50, id, 2, 0}));
  EXPECT_EQ(run.timeAdded.back(), (std::vector<uint8_t>{50, id, 45, 2}));
  const int32_t cones = static_cast<int32_t>(run.timeAdded.size()) - 1;
  for (int32_t i = 0; i < cones; ++i) EXPECT_EQ(run.timeAdded[static_cast<size_t>(i)], run.timeAdded.front());
  const int32_t added = 4500 + 200 * cones;
  EXPECT_EQ(car.race.addedTime, added);
  EXPECT_EQ(car.race.finishedFlag, 1);
  ASSERT_EQ(gRaceState.resultCount, 1);
  const int32_t time = run.lapStep - run.raceStartStep;
  EXPECT_EQ(gRaceState.results[0].bestLap, static_cast<uint32_t>(time));
  EXPECT_EQ(gRaceState.results[0].raceTime, static_cast<uint32_t>(time + added));
  EXPECT_EQ(gRaceState.results[0].penaltySeconds, added / 100);
}

}  // namespace
