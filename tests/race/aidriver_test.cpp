// The computer drivers on the kit's first sample site: the control writer,
// the stuck check, the start from the grid and from the pits, one node a
// step, backing out when stuck, a pending reset, a reload after a path
// change and a missing knowledge file; then laps of each kind of kit car and
// a race of twenty, each run a second time in another process.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include "base/report.h"
#include "headless_race.h"
#include "support/installed.h"
#include "support/test_support.h"
#include "vehicle/tyre.h"

namespace {

using testsupport::SampleFolder;

// Every message line, the two texts of a pair joined by a blank.
class Lines final : public testsupport::Installed<ReportProvider, NullReports> {
 public:
  void ShowMessage(const char* text, uint32_t) override { lines.emplace_back(text); }
  void ShowFailure(const char* text) override { lines.emplace_back(text); }
  void ShowMessagePair(const char* a, const char* b, uint32_t) override {
    lines.push_back(std::string(a) + " " + b);
  }
  std::vector<std::string> lines;
};

class AiDriverTest : public headless::SampleRaceTest {
 protected:
  // A race of one driver in the given car; its driver.
  AiDriver& StartOne(int car = 0, int32_t skill = 4, int32_t laps = 3) {
    EXPECT_TRUE(race_->Start({car}, skill, laps)) << race_->error;
    return *race_->DriverOf(0);
  }
  // Frames until the driver is in `state` (at most `limit`); the frames run.
  int32_t RunUntilState(const AiDriver& d, uint32_t state, int32_t limit) {
    for (int32_t f = 0; f < limit; ++f) {
      if (d.state == state) return f;
      race_->Frame();
    }
    return -1;
  }

  Lines lines_;
};

// The control writer: 0.1 a step towards each demand, the brake released to
// 0 before the throttle moves (and the other way round), steering at
// steerRate, and a demand that is no number written as 0.
TEST_F(AiDriverTest, ControlWriterRampsOnePedalAtATime) {
  AiDriver& d = StartOne();
  Car& car = *race_->CarOf(0);
  d.shiftCountdown = 0;
  uint16_t* w = car.controls.words;
  struct Case {
    uint16_t throttle, brake;
    float throttleDemand, brakeDemand;
    uint16_t throttleAfter, brakeAfter;
  };
  const Case cases[] = {
      {0, 0, 1.0f, 0.0f, 6553, 0},           // throttle up 0.1
      {0, 13107, 1.0f, 0.0f, 0, 6553},       // brake (0.2) down first, throttle untouched
      {0, 6553, 1.0f, 0.0f, 0, 0},           // the last of the brake
      {32768, 0, 0.0f, 1.0f, 26214, 0},      // throttle down, brake waits
      {0, 0, 0.0f, 1.0f, 0, 6553},           // then the brake
      {0, 0, 1.0f, 1.0f, 6553, 6553},        // both from 0: both move
      {0, 0, NAN, NAN, 0, 0},                // no number: 0
  };
  for (const Case& c : cases) {
    w[1] = c.throttle;
    w[2] = c.brake;
    d.throttleDemand = c.throttleDemand;
    d.brakeDemand = c.brakeDemand;
    d.WriteControls(0.01f);
    EXPECT_EQ(w[1], c.throttleAfter) << c.throttle << " " << c.brake;
    EXPECT_EQ(w[2], c.brakeAfter) << c.throttle << " " << c.brake;
  }
  // Steering: full left to full right takes 2 / steerRate seconds.
  ASSERT_GT(d.steerRate, 1.0f);
  w[0] = 1;  // full left
  d.steerDemand = 1.0f;
  int32_t steps = 0;
  while (w[0] < 65535 && steps < 10000) {
    d.WriteControls(0.01f);
    ++steps;
  }
  EXPECT_NEAR(steps * 0.01f, 2.0f / d.steerRate, 0.011f);
}

TEST_F(AiDriverTest, StuckAfterThreeSamplesWithinAnEighthOfAMetre) {
  AiDriver& d = StartOne();
  d.ResetPositionHistory();
  const int32_t k = 65536;
  // Moving: never stuck; standing (within 0.125 m): the third sample fires.
  EXPECT_EQ(d.CheckStuck({0, 0, 0}), 0);
  EXPECT_EQ(d.CheckStuck({k, 0, 0}), 0);
  EXPECT_EQ(d.CheckStuck({k, 8191, 0}), 0);
  EXPECT_EQ(d.CheckStuck({k + 100, 0, 0}), 0);  // the oldest of three is 1 m away
  EXPECT_EQ(d.CheckStuck({k, 50, 0}), 1);
  // The history starts again: three more samples are needed.
  EXPECT_EQ(d.CheckStuck({k, 0, 0}), 0);
  EXPECT_EQ(d.CheckStuck({k, 0, 0}), 0);
  EXPECT_EQ(d.CheckStuck({k, 8192, 0}), 0);  // 0.125 m: still moving
}

// On the grid: handbrake on, the throttle that holds the engine at its
// pre-launch speed on the first two lamps and at its launch speed from the
// third (the engine climbs towards them, never past), away 10 to 35 steps
// after green.
TEST_F(AiDriverTest, LaunchFromTheGrid) {
  AiDriver& d = StartOne();
  Car& car = *race_->CarOf(0);
  TrackWorld& world = race_->World();
  EXPECT_EQ(d.state, AI_START_WAIT);
  const auto holding = [&car](float w) { return std::fabs(car.engine.Friction(w) / car.engine.Torque(w)); };
  float revs[5] = {};
  int32_t green = -1, away = -1, seen = world.startLightState;
  for (int32_t f = 0; f < 3000 && away < 0; ++f) {
    race_->Frame();
    // The driver ran before the lamps of this frame changed.
    const int32_t stage = seen;
    seen = world.startLightState;
    if (stage < 4) {
      EXPECT_EQ(car.controls[ControlWord::kHandbrake], 65535) << f;
      revs[stage] = car.engine.speed;
    }
    if (stage == 1 || stage == 2) {
      EXPECT_NEAR(d.throttleDemand, holding(d.view.preLaunchSpeed), 1e-5f);
      EXPECT_LE(car.engine.speed, 1.02f * d.view.preLaunchSpeed);
    }
    if (stage == 3) {
      EXPECT_NEAR(d.throttleDemand, holding(d.view.launchSpeed), 1e-5f);
      EXPECT_LE(car.engine.speed, 1.02f * d.view.launchSpeed);
    }
    if (seen == 4 && green < 0) green = f;
    if (green >= 0 && d.state == AI_RACING) away = f;
  }
  ASSERT_GE(green, 0);
  ASSERT_GE(away, 0);
  EXPECT_GE(away - green, 10);
  EXPECT_LE(away - green, 36);
  EXPECT_LT(d.view.preLaunchSpeed, d.view.launchSpeed);
  EXPECT_GT(revs[2], revs[0] + 50.0f);  // revving up on the first lamps
  EXPECT_GT(revs[3], revs[2] + 50.0f);  // and further from the third
  // It pulls away: moving within three seconds, the handbrake off.
  for (int32_t f = 0; f < 300; ++f) race_->Frame();
  EXPECT_GT(car.speed, 5.0f);
  EXPECT_EQ(car.controls[ControlWord::kHandbrake], 0);
}

TEST_F(AiDriverTest, PitStartsLeaveAfterTheirDelay) {
  AiDriver& d = StartOne();
  d.ResetForStart(2);
  EXPECT_EQ(d.state, AI_PIT_START_WAIT);
  EXPECT_EQ(RunUntilState(d, AI_RACING, 400), 100);
  const uint32_t r = (gRandom * 5u + 1u) & 0xFFFFu;  // the next random word
  d.ResetForStart(1);
  EXPECT_EQ(d.countdown, r / 20u + 100u);
  EXPECT_EQ(RunUntilState(d, AI_RACING, 5000), static_cast<int32_t>(r / 20u + 100u));
}

// A predicted point two nodes ahead moves the driver one node: no throttle
// that step, brake and steering as they were.
TEST_F(AiDriverTest, TwoNodeJumpAdvancesOneNode) {
  AiDriver& d = StartOne();
  ASSERT_GE(RunUntilState(d, AI_RACING, 3000), 0);
  for (int32_t f = 0; f < 200; ++f) race_->Frame();
  Car& car = *race_->CarOf(0);
  const int32_t node = d.follower.node;
  ASSERT_GE(node, 0);
  const int32_t n = static_cast<int32_t>(d.line.nodes.size());
  const AiNode& far = d.line.nodes[static_cast<size_t>((node + 2) % n)];
  // A velocity that puts the point 5 m past the node after next.
  const float dx = (far.x - car.position.x) / 65536.0f + far.direction[0] * 5.0f;
  const float dy = (far.y - car.position.y) / 65536.0f + far.direction[1] * 5.0f;
  car.velocity = {dx / d.lookAheadTime, dy / d.lookAheadTime, 0.0f};
  d.throttleDemand = 0.7f;
  d.brakeDemand = 0.3f;
  d.steerDemand = 0.2f;
  d.view.velocity = car.velocity;
  if ((gRaceState.raceFrame & 0x7F) == 0) ++gRaceState.raceFrame;  // not a housekeeping frame
  d.Drive(0.01f);
  EXPECT_EQ(d.follower.node, (node + 1) % n);
  EXPECT_EQ(d.throttleDemand, 0.0f);
  EXPECT_EQ(d.brakeDemand, 0.3f);
  EXPECT_EQ(d.steerDemand, 0.2f);
}

// A car held where it is (as against a barrier): stuck, it backs out in
// reverse, and stuck again it drives on.
TEST_F(AiDriverTest, HeldInPlaceItReversesThenDrivesOn) {
  AiDriver& d = StartOne();
  ASSERT_GE(RunUntilState(d, AI_RACING, 3000), 0);
  Car& car = *race_->CarOf(0);
  for (int32_t f = 0; f < 100; ++f) race_->Frame();
  const FixedVec3 held = car.position;
  const Mat3 heading = car.orientation;
  std::vector<uint32_t> states = {d.state};
  bool reversed = false;
  for (int32_t f = 0; f < 2000 && states.size() < 3; ++f) {
    race_->Frame();
    car.position = held;
    car.orientation = heading;
    car.velocity = {0, 0, 0};
    car.angularMomentum = {0, 0, 0};
    if (d.state != states.back()) states.push_back(d.state);
    if (d.state == AI_REVERSE && car.gearIndex == 0) reversed = true;
  }
  ASSERT_EQ(states.size(), 3u);
  EXPECT_EQ(states[1], AI_REVERSE);
  EXPECT_EQ(states[2], AI_RACING);
  EXPECT_TRUE(reversed);
}

TEST_F(AiDriverTest, APendingResetKeepsTheWords) {
  AiDriver& d = StartOne();
  ASSERT_GE(RunUntilState(d, AI_RACING, 3000), 0);
  for (int32_t f = 0; f < 100; ++f) race_->Frame();
  Car& car = *race_->CarOf(0);
  car.race.pendingReset = 1;
  const CarControls before = car.controls;
  d.throttleDemand = d.brakeDemand = 1.0f;
  d.steerDemand = -1.0f;
  d.Update(0.01f);
  for (int i = 0; i < 18; ++i) EXPECT_EQ(car.controls.words[i], before.words[i]) << i;
  car.race.pendingReset = 0;
}

// A configuration or direction other than the line's: the line is loaded
// again at the next step in which the driver has no node.
TEST_F(AiDriverTest, APathChangeReloadsTheLine) {
  AiDriver& d = StartOne();
  race_->Frame();
  ASSERT_EQ(d.line.nodes.size(), race_->World().aiPath->nodes.size());
  const uint32_t config = d.configIndex;
  d.configIndex = config + 5;
  d.line.nodes[0].speed = -1.0f;
  race_->Frame();  // the node is known: nothing reloads
  EXPECT_EQ(d.configIndex, config + 5);
  Session().ResetPathFollowers();
  race_->Frame();
  EXPECT_EQ(d.configIndex, config);
  EXPECT_GT(d.line.nodes[0].speed, 0.0f);
  EXPECT_GE(d.follower.node, 0);
}

// Without its knowledge file the driver says so and its car stands parked:
// handbrake on, engine off.
TEST_F(AiDriverTest, NoKnowledgeFileParksTheCar) {
  char name[16];
  race_->World().TrackCode(name, sizeof name);
  const std::string code = name;
  const std::string file = "data/knw/" + code + "_" + gCarCodes[0] + ".knw";
  ASSERT_TRUE(std::filesystem::exists(file)) << file;
  std::filesystem::rename(file, file + ".away");
  AiDriver& d = StartOne();
  Car& car = *race_->CarOf(0);
  for (int32_t f = 0; f < 300; ++f) race_->Frame();
  std::filesystem::rename(file + ".away", file);
  EXPECT_EQ(d.state, AI_STOPPED);
  bool said = false;
  for (const std::string& l : lines_.lines)
    said = said || l == "Could not load AI path info : data\\knw\\" + code + "_" + gCarCodes[0] + ".knw";
  EXPECT_TRUE(said);
  EXPECT_EQ(car.controls[ControlWord::kHandbrake], 65535);
  EXPECT_EQ(car.engine.running, 0u);
  EXPECT_LT(car.speed, 0.1f);
}

// A car put down far beyond the road's outer limits, where its follower
// finds no node, is reset onto the path and races on (it used to keep its
// reset pending for good and never move).
TEST_F(AiDriverTest, ACarFarOffThePathIsPutBackAndRacesOn) {
  AiDriver& d = StartOne();
  ASSERT_GE(RunUntilState(d, AI_RACING, 3000), 0);
  for (int32_t f = 0; f < 300; ++f) race_->Frame();
  Car& car = *race_->CarOf(0);
  // 45 m outside the straight from the last node to the first, at rest.
  const std::vector<PathNode>& nodes = race_->World().aiPath->nodes;
  const PathNode& a = nodes.back();
  const PathNode& b = nodes.front();
  car.position.x = a.x / 2 + b.x / 2 + 45 * 65536;
  car.position.y = a.y / 2 + b.y / 2;
  car.velocity = {};
  car.FlagReset();
  // Its follower finds no node so far out.
  ASSERT_LT(car.pathFollower->Locate(car.position.x, car.position.y, 0), 0);
  const int32_t laps = car.race.lapsDone;
  for (int32_t f = 0; f < 6000 && car.race.lapsDone == laps; ++f) race_->Frame();
  EXPECT_EQ(car.race.pendingReset, 0);
  EXPECT_EQ(d.state, AI_RACING);
  EXPECT_GT(car.race.lapsDone, laps);
}

// The time of each line crossing stays on show for 6 s of game time once
// the car has a lap: from the end of its first lap on, the lap time there
// (600 frames with the lap's time and the lap mark), then the first split of
// the next lap with its own time.
TEST_F(AiDriverTest, ALapHoldsItsTimeOnShowForSixSeconds) {
  StartOne();
  Car& car = *race_->CarOf(0);
  const CarRaceState& r = car.race;
  int32_t f = 0;
  for (; f < 12000 && r.lapsDone == 0; ++f) {
    race_->Frame();
    if (r.lapsDone == 0) ASSERT_EQ(r.lapTimeHold, 0) << "a split of the first lap held, frame " << f;
  }
  ASSERT_EQ(r.lapsDone, 1) << "no lap";
  const int32_t lap = r.lastTime;
  EXPECT_EQ(lap, r.totalRaceTime);  // the first lap from the race's start
  int32_t shown = 0;
  for (; r.lapTimeHold > 0 && shown < 1000; ++shown) {
    EXPECT_EQ(r.lapDone, 1);
    EXPECT_EQ(r.lastTime, lap);
    race_->Frame();
  }
  EXPECT_NEAR(shown, 600, 1) << "frames the lap time was held";
  for (f = 0; f < 6000 && r.nextCheckpoint == 2; ++f) race_->Frame();
  ASSERT_EQ(r.nextCheckpoint, 3) << "no split";
  EXPECT_EQ(r.lapDone, 0);
  EXPECT_GT(r.lapTimeHold, 5980);
  EXPECT_EQ(r.lastTime, r.splitTimes[0]);
}

// Cooling down after the race the driver aims at two thirds of the line's
// speed, but not below the pit speed: the formula car, whose line is far
// faster than the pit speed on the straights, tops out well below its
// racing pace there, and not below the pit speed.
TEST_F(AiDriverTest, CoolingDownItDrivesAtTwoThirdsOfTheLineSpeed) {
  AiDriver& d = StartOne(10);
  ASSERT_GE(RunUntilState(d, AI_RACING, 3000), 0);
  Car& car = *race_->CarOf(0);
  // A lap line crossed while cooling down draws the countdown to the
  // pull-over; it is held at 0 (none) here.
  const auto topSpeed = [&](int32_t frames) {
    float top = 0.0f;
    for (int32_t f = 0; f < frames; ++f) {
      race_->Frame();
      if (d.state == AI_COOL_DOWN) d.countdown = 0;
      top = std::max(top, car.speed);
    }
    return top;
  };
  topSpeed(1500);  // up to speed
  const float racing = topSpeed(4000);  // more than a lap
  float line = 0.0f;
  for (const AiNode& n : d.line.nodes) line = std::max(line, n.speed);
  ASSERT_GT(racing, 1.1f * d.pitSpeed);
  d.SetState(AI_COOL_DOWN);
  d.countdown = 0;
  topSpeed(800);  // slowing down
  const float cooling = topSpeed(4000);
  EXPECT_EQ(d.state, AI_COOL_DOWN);
  EXPECT_LT(cooling, 0.9f * racing);
  EXPECT_GE(cooling, 0.98f * d.pitSpeed);
  EXPECT_LE(cooling, 1.05f * std::max(0.667f * line, d.pitSpeed));
}

// A computer slot's setup takes the wings and final drive of its car's
// knowledge on the track; the drivers' provider answers whether a setup
// has them, and that a car without a file has none.
TEST_F(AiDriverTest, TheSlotSetupComesFromTheKnowledgeFile) {
  StartOne(6);
  const CarSetup& setup = gRaceState.slots[0].body.setup;
  char code[16], name[96];
  race_->World().TrackCode(code, sizeof code);
  FormatKnowledgeFileName(name, sizeof name, code, gCarCodes[6]);
  AiKnowledge k;
  ASSERT_EQ(k.Load(name, static_cast<int32_t>(race_->World().aiPath->nodes.size())), 1);
  EXPECT_EQ(setup.rearWing, k.rearWing);
  EXPECT_EQ(setup.frontWing, k.frontWing);
  EXPECT_EQ(setup.finalDrive, k.finalDrive);
  EXPECT_EQ(ComputerDrivers().MatchesSetup(gCarCodes[6], setup), 1);
  CarSetup other = setup;
  other.frontWing = static_cast<uint8_t>(other.frontWing + 1);
  EXPECT_EQ(ComputerDrivers().MatchesSetup(gCarCodes[6], other), 0);
  EXPECT_EQ(ComputerDrivers().MatchesSetup("QQQ", setup), -1);
  EXPECT_FALSE(ComputerDrivers().CopySetupIdentity("QQQ", &other));
}

// --- Laps -------------------------------------------------------------------

// What a race leaves: per driver its lap steps, then the final checksum.
struct RaceRecord {
  std::vector<std::vector<int32_t>> laps;
  uint32_t checksum = 0;
  int32_t frames = 0;
  int32_t wheelStepsOffRoad = 0;
  bool finite = true;
  std::vector<int32_t> order;  // drivers by the frame they finished
  std::string Text() const {
    std::ostringstream s;
    for (const auto& l : laps) {
      for (int32_t t : l) s << t << ' ';
      s << "| ";
    }
    s << "order ";
    for (int32_t i : order) s << i << ' ';
    s << "sum " << checksum;
    return s.str();
  }
};

// Runs a race until every driver completed `laps` laps (or the frame limit).
RaceRecord RunRace(const std::vector<int>& cars, int32_t skill, int32_t laps, int32_t frameLimit) {
  RaceRecord rec;
  headless::HeadlessRace race;
  if (!race.Ready() || !race.Start(cars, skill, laps)) {
    ADD_FAILURE() << race.error;
    return rec;
  }
  const int32_t n = race.Count();
  std::vector<bool> done(static_cast<size_t>(n), false);
  for (rec.frames = 0; rec.frames < frameLimit; ++rec.frames) {
    race.Frame();
    int32_t finished = 0;
    for (int32_t i = 0; i < n; ++i) {
      const Car& car = *race.CarOf(i);
      for (int32_t w = 0; w < car.wheelCount; ++w)
        if (car.wheels[w].groundContact && SurfaceOf(car.wheels[w].surfaceKind).road == 0) ++rec.wheelStepsOffRoad;
      if (!std::isfinite(car.velocity.x) || !std::isfinite(car.velocity.y) || !std::isfinite(car.speed))
        rec.finite = false;
      if (!done[static_cast<size_t>(i)] && race.lapSteps[static_cast<size_t>(i)].size() >= static_cast<size_t>(laps)) {
        done[static_cast<size_t>(i)] = true;
        rec.order.push_back(i);
      }
      if (done[static_cast<size_t>(i)]) ++finished;
    }
    if (finished == n) break;
  }
  rec.laps = race.lapSteps;
  rec.checksum = race.Checksum();
  return rec;
}

// The kit's lap time for a car on the first site (the knowledge file's).
float FileLapTime(int car) {
  char code[16] = {};
  std::snprintf(code, sizeof code, "%s1", gTrackSites[0].shortCode);
  char name[96];
  FormatKnowledgeFileName(name, sizeof name, code, gCarCodes[car]);
  AiKnowledge k;
  int32_t nodes = 0;
  {
    headless::HeadlessRace race;
    nodes = race.Ready() ? static_cast<int32_t>(race.World().aiPath->nodes.size()) : 0;
  }
  return k.Load(name, nodes) ? k.lapTime : 0.0f;
}

constexpr int32_t kLaps = 3;
constexpr int32_t kFrameLimit = 30000;

std::string ArchetypeLaps() {
  std::string out;
  for (int car : headless::kKitArchetypes) out += RunRace({car}, 4, kLaps, kFrameLimit).Text() + "\n";
  return out;
}

TEST(AiDriverChild, DISABLED_PrintArchetypeLaps) {
  testsupport::ScopedCwd cwd(SampleFolder());
  std::printf("@@%s@@", ArchetypeLaps().c_str());
}

TEST(AiDriverChild, DISABLED_PrintTwentyDrivers) {
  testsupport::ScopedCwd cwd(SampleFolder());
  std::printf("@@%s@@", RunRace(std::vector<int>(20, 0), 4, kLaps, kFrameLimit).Text().c_str());
}

// What a child printed between its two marks.
std::string Marked(const std::string& output) {
  const size_t a = output.find("@@");
  const size_t b = output.rfind("@@");
  return a == std::string::npos || b <= a ? std::string() : output.substr(a + 2, b - a - 2);
}

// Each kind of kit car at PRO drives three laps; its flying laps lie within
// 0.9 to 1.25 of its knowledge file's lap time (the line's display profile
// at grip 1, an estimate: the rally car beats it by 7 %) with every wheel
// in contact on the road; at NEWBIE the hatch is slower; another process
// drives the same laps to the same checksums. The kart is held to the laps
// alone: its one gear tops out at 18.5 m/s, half the top-speed estimate its
// file's lap time is made with.
TEST(AiDriverLaps, EveryKindOfKitCarDrivesThreeLaps) {
  testsupport::ScopedCwd cwd(SampleFolder());
  struct Kind {
    int car;
    bool judged;  // on the road and within the lap-time band
  };
  const Kind kinds[5] = {{0, true}, {1, true}, {6, true}, {7, false}, {10, true}};
  std::string all;
  float proHatch = 0.0f;
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(gCarCodes[kind.car]);
    const RaceRecord rec = RunRace({kind.car}, 4, kLaps, kFrameLimit);
    all += rec.Text() + "\n";
    ASSERT_EQ(rec.laps.size(), 1u);
    const std::vector<int32_t>& laps = rec.laps[0];
    ASSERT_GE(laps.size(), static_cast<size_t>(kLaps));
    EXPECT_TRUE(rec.finite);
    if (!kind.judged) continue;
    EXPECT_EQ(rec.wheelStepsOffRoad, 0);
    const float file = FileLapTime(kind.car);
    ASSERT_GT(file, 0.0f);
    for (size_t k = 1; k < laps.size(); ++k) {
      const float lap = (laps[k] - laps[k - 1]) * 0.01f;
      EXPECT_GE(lap, 0.9f * file) << "lap " << k;
      EXPECT_LE(lap, 1.25f * file) << "lap " << k;
      if (kind.car == 0 && k == 1) proHatch = lap;
    }
  }
  const RaceRecord newbie = RunRace({0}, 0, 2, kFrameLimit);
  ASSERT_GE(newbie.laps[0].size(), 2u);
  EXPECT_GT((newbie.laps[0][1] - newbie.laps[0][0]) * 0.01f, proHatch);
  EXPECT_EQ(Marked(testsupport::RunTestInChildProcess("AiDriverChild.DISABLED_PrintArchetypeLaps")), all);
}

// Twenty drivers of one kit car race three laps: all leave the grid and
// finish, nothing becomes a non-number, and another process, racing at the
// same time, has the same finishing order and checksum.
TEST(AiDriverLaps, TwentyDriversRaceThreeLaps) {
  testsupport::ScopedCwd cwd(SampleFolder());
  auto child = std::async(std::launch::async, [] {
    return testsupport::RunTestInChildProcess("AiDriverChild.DISABLED_PrintTwentyDrivers");
  });
  const RaceRecord rec = RunRace(std::vector<int>(20, 0), 4, kLaps, kFrameLimit);
  EXPECT_TRUE(rec.finite);
  ASSERT_EQ(rec.laps.size(), 20u);
  for (size_t i = 0; i < rec.laps.size(); ++i) EXPECT_GE(rec.laps[i].size(), static_cast<size_t>(kLaps)) << i;
  EXPECT_EQ(rec.order.size(), 20u);
  EXPECT_EQ(Marked(child.get()), rec.Text());
}

}  // namespace
