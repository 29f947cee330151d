// The pit-lane rules on the sample site: entering and leaving the 80 km/h
// zone, speeding, penalties served by driving through or stopping, and pit
// stops at a box with their phases, refuelling and packets.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/grip.h"
#include "base/report.h"
#include "base/runstate.h"
#include "base/texts.h"
#include "race/gamesession.h"
#include "race/racerules.h"
#include "race/racesession.h"
#include "race/racestate.h"
#include "race/stepdelivery.h"
#include "net/network.h"
#include "services/session.h"
#include "support/installed.h"
#include "support/queued_packets.h"
#include "support/test_support.h"
#include "vehicle/car_fixtures.h"
#include "vehicle/physicsworld.h"
#include "vehicle/pitstop.h"
#include "vehicle/stepoutputs.h"
#include "vehicle/vehicleclass.h"
#include "world/sites.h"
#include "world/trackworld.h"
#include "world/worldobject.h"
#include "world/worldphysics.h"
#include "world/world_fixtures.h"

namespace {

using Bytes = std::vector<uint8_t>;

using testsupport::Sent;

// What the rules sent through the transport ('Q' queued, 'R' queued and
// recorded, 'F' a flush), with a replay being recorded so the two differ.
class RecordingNetwork final : public testsupport::Installed<NetworkProvider, NullNetwork> {
 public:
  // The session shares this object's log, so replay notes land beside the sends and a send can be
  // told as 'Q' or 'R'. Recording goes on before any rule runs and the destructor switches it off
  // again.
  RecordingNetwork() {
    session_.log = &log;
    gSprRecording = 1;
  }
  ~RecordingNetwork() override { gSprRecording = 0; }
  bool VoteAllowsAction() override { return true; }
  const std::vector<Sent>& sent() { return log.All(); }
  std::vector<Bytes> OfType(uint8_t type) { return log.OfType(type); }
  // Declared before session_, which keeps a pointer to it: members are destroyed in reverse order,
  // so the log outlives the session.
  testsupport::TransportLog log;

 private:
  testsupport::Installed<SessionProvider, testsupport::ReplayNotingSession<NullSession>> session_;
};

// Keeps the two message channels apart: paired messages with their colour, system messages as
// plain text. Tests that loop over cases clear the vectors they compare, because one object serves
// the whole test.
class RecordingMessages final : public testsupport::Installed<ReportProvider, NullReports> {
 public:
  void ShowMessagePair(const char* a, const char* b, uint32_t colour) override {
    // Both halves are joined with one space, so expected lines are written as whole sentences.
    // lines and colours grow together, and the same index in both belongs to one message.
    lines.push_back(std::string(a) + " " + b);
    colours.push_back(colour);
  }
  void ShowMessageSystem(const char* text) override { system.emplace_back(text); }
  std::vector<std::string> lines, system;
  std::vector<uint32_t> colours;
};

using testsupport::SampleFolder;

// World positions are 16.16 fixed point, so one metre is 65536; the box at x = 4 * kOne stands 4 m
// from the origin.
constexpr int32_t kOne = 65536;
constexpr uint8_t kId = 7;
// The sample site's pit zone (80 km/h) and its first pit box.
constexpr int32_t kBox[2] = {4 * kOne, -26 * kOne};
// Inside the zone but 4 m off the box in both x and y, so a car that stops here gets no pit work.
constexpr int32_t kInLane[2] = {0, -30 * kOne};
constexpr int32_t kOnTrack[2] = {0, -120 * kOne};
// One km/h of tolerance lies on top of the zone's 80: 81 km/h is 22.5 m/s. Exactly this speed goes
// unpunished; 0.01 m/s more does not.
const float kLimit = 81 * 0.2777778f;  // m/s

// One world is loaded for the whole suite, while every test gets a new car in slot 0 of an empty
// race. Tests move the car with Place, set its speed and run the rules with Step, then read the
// car's race state, the packet log and the messages.
class PitLane : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The working folder is the sample folder just until this function returns, so the world has
    // to be opened in here.
    testsupport::ScopedCwd cwd(SampleFolder());
    ResetTexts();
    savedRunMode_ = gRunMode;
    gRunMode = RunMode::kInteractive;
    world_ = new TrackWorld;
    bool ok = worldfix::OpenSampleWorld(*world_);
    ASSERT_TRUE(ok && !world_->loadFailed) << world_->errorLine;
  }
  static void TearDownTestSuite() {
    delete world_;
    world_ = nullptr;
    gRunMode = savedRunMode_;
  }
  void SetUp() override {
    gTrackWorld = world_;
    // The copy is taken before the first assertion that can fail. gtest calls TearDown even after
    // a failed SetUp, and TearDown reads through this pointer.
    savedRace_ = std::make_unique<RaceState>(gRaceState);
    gRaceState = RaceState{};
    car_ = carfix::LoadKitCar(0);
    ASSERT_TRUE(car_);
    // A 40 litre tank holding 10 makes the refuelling sums easy: a strategy of 50 per cent adds 20
    // litres and ends at 30.
    car_->fuelTankCapacity = 40.0f;
    car_->fuel = 10.0f;
    gRaceState.slotCount = 1;
    // The slot and the session borrow the car that car_ owns. A test that loads another car must
    // set both pointers again, or they point at a freed one.
    gRaceState.slots[0].car = car_.get();
    gRaceState.slots[0].info.playerId = kId;
    session_.localCar = car_.get();
    gGameSession = &session_;
    gRaceState.slots[0].info.strategy[2] = 50;  // tyre wear limit
    // At 0.01 s a step this is 50 s into the run, well past the first 2000 steps in which a stop
    // at the box starts no work.
    car_->stepCounter = 5000;
    car_->race.stopped = 0;
    car_->vehicleClass = 1;
    FreshTyres();
    Place(kOnTrack);
  }
  // Runs while the members still exist, so the globals let go of the car, session and world before
  // any of them is destroyed. Game mode and multiplayer are reset here because the live test
  // changes them and does not put them back.
  void TearDown() override {
    gGameSession = nullptr;
    gTrackWorld = nullptr;
    gRaceState = *savedRace_;
    gGameMode = GameMode::kFrontEnd;
    gMultiplayerOn = 0;
  }

  // With the wear limit of 50 set in SetUp, a depth of 7 at all three places asks for no tyre
  // change; the "nothing to do" case relies on that.
  void FreshTyres() {
    for (int i = 0; i < car_->wheelCount; ++i)
      for (int k = 0; k < 3; ++k) car_->wheels[i].display[kDisplayDepth0 + k] = 7;
  }
  // Moves the car in the plane alone; height, speed and race state stay as they were. The rules
  // notice the new place at the next Step.
  void Place(const int32_t at[2]) { car_->position.x = at[0], car_->position.y = at[1]; }
  // One step of the rules, as the car step calls them, their packets
  // delivered as the physics frame delivers them, then the step count.
  void Step(int32_t changed = 0) {
    // The step lasts a hundredth of a second, so 100 steps are one second throughout these tests.
    // changed is 1 just for the step in which the stopped flag flips.
    ApplyPitLaneRules(*car_, 0, 0.01f, changed);
    // The rules leave their packets in gStepOutputs; without this call nothing would reach the
    // log.
    DeliverStepOutputs(gStepOutputs);
    // Counted after the rules have run, so they see the old number. Right after a stop the counter
    // is therefore one more than stopStep.
    ++car_->stepCounter;
  }
  void Steps(int n) {
    for (int i = 0; i < n; ++i) Step();
  }
  // The stopped-flag changes as the car's stopped-state update makes them.
  void StopHere() {
    // The stop is stamped with the number of the step that is about to run, before the rules see
    // it. The rest start stays untouched while a pit phase is running, so work under way keeps its
    // own start.
    car_->speed = 0.0f;
    car_->race.stopped = 1;
    car_->race.stopStep = car_->stepCounter;
    if (car_->race.pitPhase == 0) car_->race.restStartStep = car_->stepCounter;
    Step(1);
  }
  // The flag is cleared before the step, so the rules see the change from standing to moving in
  // that same step. 1.5 m/s is far below the limit and cannot bring a speeding penalty into the
  // log.
  void MoveOff() {
    car_->speed = 1.5f;
    car_->race.stopped = 0;
    Step(1);
  }
  // Drives into the zone and stops at the first box.
  void StopAtBox() {
    // Takes two steps: one rolling in the lane, which sets the lane state and purpose, and one
    // standing at the box. The stop is therefore stamped one step after the counter's value on the
    // call.
    Place(kInLane);
    car_->speed = 10.0f;
    Step();
    Place(kBox);
    StopHere();
  }
  // The phases a stop runs through, one entry per change, until it is done.
  std::vector<int32_t> PhasesUntilDone(int limit) {
    // The list starts with the phase already running, so the first change is not lost. limit ends
    // the loop if the work never finishes, and the shortened list then shows up in the comparison.
    std::vector<int32_t> phases{car_->race.pitPhase};
    for (int i = 0; i < limit && car_->race.pitLaneState != kPitLaneDone; ++i) {
      Step();
      if (car_->race.pitPhase != phases.back()) phases.push_back(car_->race.pitPhase);
    }
    return phases;
  }

  // Static because SetUpTestSuite loads it once; tests share it and must leave it unchanged.
  static TrackWorld* world_;
  static RunMode savedRunMode_;
  std::unique_ptr<RaceState> savedRace_;
  // Declared before car_, so it is built before the car is loaded and destroyed after the car.
  carfix::KitBodies bodies_;
  std::unique_ptr<Car> car_;
  GameSession session_;
  // gtest builds a new fixture object for each test, so the packet log and the messages start
  // empty every time.
  RecordingNetwork net_;
  RecordingMessages messages_;
};

TrackWorld* PitLane::world_ = nullptr;
RunMode PitLane::savedRunMode_ = RunMode::kInteractive;

// Guards the constants the other tests rest on: the box lies in an 80 zone and the track point in
// none. If the sample site changes, this test fails first and points at the cause.
TEST_F(PitLane, TheSampleSiteHasABoxInsideItsEightyZone) {
  const SpeedLimitZone* zone = world_->FindSpeedLimitZone(kBox[0], kBox[1]);
  ASSERT_NE(zone, nullptr);
  EXPECT_EQ(zone->speedLimit, 80);
  EXPECT_EQ(world_->FindSpeedLimitZone(kOnTrack[0], kOnTrack[1]), nullptr);
  // Between the two path nodes around it (a >= 0 >= b) nearest to it, a car
  // in the pit lane lies within 20 m of the interpolated outer limits, so
  // the race progress does not put it back onto the track.
  const std::vector<PathNode>& nodes = world_->configs[0].path.nodes;
  const size_t n = nodes.size();
  // Signed distance in metres from the node to the point, measured along the node's direction:
  // positive once the point has passed the node, negative before it.
  const auto along = [](const PathNode& node, float x, float y) {
    return (x - node.x / 65536.0f) * node.dir[0] + (y - node.y / 65536.0f) * node.dir[1];
  };
  // Counts the grid points that found a pair of nodes. The final check for all 5 x 4 = 20 keeps
  // the limits from passing merely because points were skipped.
  int between = 0;
  for (float x : {-40.0f, -20.0f, 0.0f, 20.0f, 40.0f})
    for (float y : {-38.0f, -30.0f, -22.0f, -18.0f}) {
      // The value n stands for "no pair found", since valid indices end at n - 1.
      size_t nearest = n;
      float best = 1e9f, t = 0.0f;
      for (size_t i = 0; i < n; ++i) {
        const PathNode& a = nodes[i];
        const PathNode& b = nodes[(i + 1) % n];
        const float da = along(a, x, y), db = along(b, x, y);
        if (!(da >= 0.0f && db <= 0.0f)) continue;
        PathNode at;
        // The two distances give the share of the way from a to b: 3 m past a and 1 m short of b
        // gives 3 / (3 + 1) = 0.75.
        at.Interpolate(a, b, da / (da - db));
        const float dx = x - at.x / 65536.0f, dy = y - at.y / 65536.0f;
        // Squared distances are enough to find the nearest. The index and share are kept so that
        // the winning point can be interpolated again after the loop.
        if (dx * dx + dy * dy < best) best = dx * dx + dy * dy, nearest = i, t = da / (da - db);
      }
      if (nearest == n) continue;
      ++between;
      PathNode at;
      at.Interpolate(nodes[nearest], nodes[(nearest + 1) % n], t);
      // LateralOffset takes fixed-point world coordinates, so the metres of the grid are scaled
      // back up: y = -18 becomes -1179648.
      const float offset = at.LateralOffset(static_cast<int32_t>(x * kOne), static_cast<int32_t>(y * kOne));
      EXPECT_GE(offset, at.leftLimit - 20.0f) << x << " " << y;
      EXPECT_LE(offset, at.rightLimit + 20.0f) << x << " " << y;
    }
  EXPECT_EQ(between, 20);
}

// The lane state, zone and message change in the first step inside, while the packet of type 77
// waits for the 250th. Leaving needs 250 steps too and reports purpose 0.
TEST_F(PitLane, EnteringAndLeavingGiveThePurposeAfter250Steps) {
  struct Case {
    uint8_t penalty, purpose, state;
    const char* line;  // "" no message
  } cases[] = {
      {kPenaltyNone, 1, kPitLaneIn, ""},
      {kPenaltyAdd30, 1, kPitLaneIn, ""},
      {kPenaltyDriveThroughLater, 2, kPitLaneToServe, "ENTERED the pit lane for no purpose"},
      {kPenaltyStopGoLater, 2, kPitLaneToServe, "ENTERED the pit lane for no purpose"},
      {kPenaltyDriveThrough, 3, kPitLaneToServe, "ENTERED the pit lane for drive-through penalty"},
      {kPenaltyStopGo, 4, kPitLaneToServe, "ENTERED the pit lane for stop-go penalty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.penalty));
    // Each case starts from a blank race state, though the car and its step counter carry on from
    // the case before.
    car_->race = CarRaceState{};
    car_->race.penalty = c.penalty;
    net_.log.Clear();
    messages_.lines.clear();
    messages_.colours.clear();
    Place(kInLane);
    car_->speed = 10.0f;
    Step();
    EXPECT_EQ(car_->race.pitLaneState, c.state);
    EXPECT_NE(car_->race.speedZone, nullptr);
    if (*c.line) {
      ASSERT_EQ(messages_.lines.size(), 1u);
      EXPECT_EQ(messages_.lines[0], c.line);
      // The channel bytes are 160, 160 and 255 from low to high, which makes 0xFFA0A0.
      EXPECT_EQ(messages_.colours[0], 160u | 160u << 8 | 255u << 16);
    } else {
      EXPECT_TRUE(messages_.lines.empty());
    }
    // With the entry step this makes 249 steps, the last moment at which no report may have left.
    Steps(248);
    EXPECT_TRUE(net_.OfType(77).empty());
    Step();  // the 250th step in the lane
    ASSERT_EQ(net_.OfType(77), (std::vector<Bytes>{{77, kId, c.purpose, 0}}));
    // A flush must follow the report at once, so that it does not wait for other traffic.
    EXPECT_EQ(net_.sent().back().how, 'F');
    Place(kOnTrack);
    Steps(250);
    EXPECT_EQ(car_->race.pitLaneState, kPitLaneOutside);
    EXPECT_EQ(car_->race.speedZone, nullptr);
    EXPECT_EQ(net_.OfType(77).back(), (Bytes{77, kId, 0, 0}));
    // Leaving serves a drive-through that could be served, and nothing else.
    const auto served = net_.OfType(66);
    // Penalty 0 with cause 0 tells the others that the penalty has been served. The stop-go stays,
    // as the car never stood at a box.
    if (c.penalty == kPenaltyDriveThrough)
      EXPECT_EQ(served, (std::vector<Bytes>{{66, kId, 0, 0}}));
    else
      EXPECT_TRUE(served.empty());
  }
}

// Up to 20 km/h over the tolerated speed costs a drive-through, more a stop-go. With three laps or
// fewer to go these become 30 and 45 seconds, but a car that already holds a servable penalty is
// still asked to serve the later kind. Nothing is sent when an equal or heavier penalty is held or
// already requested.
TEST_F(PitLane, SpeedingAsksForThePenaltyOfTheOffenceAndTheLapsLeft) {
  // Just on and just over the boundary: 81 + 20 = 101 km/h still counts as the smaller offence,
  // 101.1 as the larger.
  const float by20 = 5.555556f, by20_1 = 20.1f * 0.2777778f;
  struct Case {
    float over;          // m/s above the limit
    uint16_t lapsDone;   // of a five-lap race
    uint8_t penalty, requested;
    int32_t expected;    // the kind asked for, -1 nothing
  } cases[] = {
      {0.0f, 0, 0, 0, -1},
      {0.01f, 0, 0, 0, kPenaltyDriveThroughLater},
      {by20, 0, 0, 0, kPenaltyDriveThroughLater},
      {by20_1, 0, 0, 0, kPenaltyStopGoLater},
      {by20, 2, 0, 0, kPenaltyAdd30},  // the last three laps
      {by20_1, 2, 0, 0, kPenaltyAdd45},
      {by20, 1, 0, 0, kPenaltyDriveThroughLater},
      {by20, 0, kPenaltyDriveThrough, 0, kPenaltyDriveThroughLater},
      {by20, 0, kPenaltyStopGo, 0, kPenaltyStopGoLater},
      {by20, 0, kPenaltyStopGoLater, 0, -1},
      {by20_1, 0, kPenaltyStopGoLater, 0, -1},
      {by20_1, 2, kPenaltyDriveThrough, 0, kPenaltyStopGoLater},
      {by20_1, 2, kPenaltyAdd45, 0, -1},
      {by20, 0, 0, kPenaltyStopGoLater, -1},  // already asked for more
      {by20_1, 0, 0, kPenaltyDriveThroughLater, kPenaltyStopGoLater},
      {by20_1, 0, 0, kPenaltyAdd45, -1},
  };
  gRaceState.created = 1;
  // Five laps with two done leave three, the first value that brings time penalties; with one done
  // the drive-through still applies.
  gRaceState.raceLength = 5;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.over << " m/s over, " << c.lapsDone << " laps, penalty "
                                    << int{c.penalty} << ", asked " << int{c.requested});
    car_->race = CarRaceState{};
    // The car counts as already in the lane, so the step tests its speed and is not an entry.
    car_->race.pitLaneState = kPitLaneIn;
    car_->race.penalty = c.penalty;
    car_->race.requestedPenalty = c.requested;
    car_->race.lapsCompleted = c.lapsDone;
    net_.log.Clear();
    Place(kInLane);
    car_->speed = kLimit + c.over;
    Step();
    const auto asked = net_.OfType(66);
    // When nothing is asked for, an earlier request must also survive unchanged. Otherwise the
    // packet carries reason 4 and the car remembers the request, which keeps it from being
    // repeated until the answer arrives.
    if (c.expected < 0) {
      EXPECT_TRUE(asked.empty());
      EXPECT_EQ(car_->race.requestedPenalty, c.requested);
    } else {
      EXPECT_EQ(asked, (std::vector<Bytes>{{66, kId, static_cast<uint8_t>(c.expected), 4}}));
      EXPECT_EQ(car_->race.requestedPenalty, c.expected);
    }
  }
  // Outside the zone there is no limit.
  car_->race = CarRaceState{};
  // 80 m/s is 288 km/h, far over any pit limit, so silence here shows that the zone decides and
  // not the speed.
  net_.log.Clear();
  Place(kOnTrack);
  car_->speed = 80.0f;
  Step();
  EXPECT_TRUE(net_.OfType(66).empty());
}

// Each case stops a new car, follows the phases to the end and checks both the duration and the
// length reported on leaving. Phases 1 and 17 run even with nothing to do; the tyre phases between
// them depend on the vehicle class.
TEST_F(PitLane, BoxStopsRunThePhasesTheWorkNeeds) {
  struct Case {
    const char* what;
    uint8_t vehicleClass;
    bool newTyres;
    std::vector<int32_t> phases;
    int32_t steps;  // from the stop until the work is done
  } cases[] = {
      {"nothing to do", 1, false, {1, 17}, 100},
      {"tyres, class 1", 1, true, {1, 5, 7, 11, 13, 17}, 1300},
      {"tyres, class 4", 4, true, {1, 3, 9, 17}, 700},
      {"tyres, class 10", 10, true, {1, 3, 9, 17}, 700},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new car carries no tyres, damage or race state over from the last case. The assignment
    // frees the old one, so the slot and localCar are set again before the rules run.
    car_ = carfix::LoadKitCar(0);
    ASSERT_TRUE(car_);
    ASSERT_EQ(car_->wheelCount, 4);
    gRaceState.slots[0].car = car_.get();
    session_.localCar = car_.get();
    car_->fuelTankCapacity = 40.0f;
    car_->fuel = 10.0f;
    car_->stepCounter = 5000;
    car_->vehicleClass = c.vehicleClass;
    FreshTyres();
    // A destroyed tyre asks for a change whatever its depth, so all four wheels get work at once.
    for (int i = 0; i < 4; ++i) car_->wheels[i].tyreDestroyed = c.newTyres ? 1 : 0;
    messages_.system.clear();
    StopAtBox();
    ASSERT_EQ(car_->race.pitPhase, 1);
    EXPECT_EQ(car_->race.pitLaneState, kPitLaneWorking);
    // The number of the step in which the car stopped; StopHere has already counted past it.
    const int32_t stopped = car_->stepCounter - 1;
    EXPECT_EQ(PhasesUntilDone(5000), c.phases);
    // The last working step is also counted before the loop ends, hence the extra one. With
    // nothing to do the stop is step 5001, the work ends in step 5101 and the counter then reads
    // 5102, a difference of 101.
    EXPECT_EQ(car_->stepCounter - stopped, c.steps + 1);
    EXPECT_EQ(messages_.system, (std::vector<std::string>{"Finished pit stop"}));
    // Offline the stop is not announced; leaving reports its length.
    EXPECT_TRUE(net_.OfType(60).empty());
    Steps(50);
    net_.log.Clear();
    MoveOff();
    EXPECT_EQ(car_->race.pitPhase, 0);
    // Time at rest counts until the car moves, so the 50 idle steps belong to it. For 1300 steps
    // of work the length is 1351, sent low byte first as 71 and 5.
    const uint32_t length = static_cast<uint32_t>(c.steps + 51);
    EXPECT_EQ(net_.OfType(76), (std::vector<Bytes>{{76, kId, 0, 0, static_cast<uint8_t>(length),
                                                    static_cast<uint8_t>(length >> 8), 0, 0}}));
    EXPECT_TRUE(net_.OfType(66).empty());
  }
}

TEST_F(PitLane, SuspensionAndBodyRepairsOnlyWhenAskedForAndBeyondTheirMargins) {
  // The first front wheel on side -1 is repaired in phase 4, the body in 14
  // (3 to 8 dents) or 15 (more).
  struct Case {
    const char* what;
    bool repairFlag;
    float springSetShare;  // of 0.0006 x the tyre radius
    int32_t dents;
    uint32_t repairBits;
  } cases[] = {
      {"bent, repairs asked for", true, 1.05f, 0, 1u << 4},
      {"within the margin", true, 0.95f, 0, 0},
      {"bent, no repairs asked for", false, 1.05f, 9, 0},
      {"three dents", true, 0.0f, 3, 1u << 14},
      {"nine dents", true, 0.0f, 9, 1u << 15},
      {"two dents", true, 0.0f, 2, 0},
  };
  // Stays -1 if no wheel matches, and the assertion below stops the test before it is used as an
  // index.
  int32_t target = -1;
  for (int32_t i = 0; i < car_->wheelCount; ++i)
    if (car_->wheels[i].axle == 1 && car_->wheels[i].side < 0.0f) target = i;
  ASSERT_GE(target, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A step on the track with a blank race state ends the previous stop, so the next StopAtBox
    // counts as a new entry and works out its mask again.
    car_->race = CarRaceState{};
    Place(kOnTrack);
    Step();
    gRaceState.slots[0].info.strategy[3] = c.repairFlag ? 1 : 0;
    CarWheel& w = car_->wheels[target];
    // A share of 0 leaves the spring intact, so the dent cases test the body alone.
    w.damage[kDamageSpring] = c.springSetShare > 0.0f ? kDamageHere : kDamageIntact;
    // Scales the bend to the margin itself: for a radius of 0.3 the margin is 0.00018, and a share
    // of 1.05 gives 0.000189, just beyond it.
    w.springSet = c.springSetShare * 0.0006f * car_->tyreShapes[1].radius;
    car_->dentCount = c.dents;
    StopAtBox();
    // Keeps the repair bits only; phases that run at any stop, such as 1 and 17, would otherwise
    // spoil the comparison.
    const uint32_t repairs = 1u << 4 | 1u << 6 | 1u << 10 | 1u << 12 | 1u << 14 | 1u << 15;
    EXPECT_EQ(car_->race.pitWorkMask & repairs, c.repairBits);
  }
}

TEST_F(PitLane, NoStopInTheFirstTwentySecondsOrAwayFromABox) {
  // StopAtBox spends step 1999 in the lane and stops in step 2000, exactly 20 s, which is still
  // too early for pit work.
  car_->stepCounter = 1999;  // the stop's step is the 2000th
  StopAtBox();
  EXPECT_EQ(car_->race.pitPhase, 0);
  car_->race = CarRaceState{};
  car_->stepCounter = 5000;
  Place(kInLane);
  StopHere();
  EXPECT_EQ(car_->race.pitPhase, 0);
  EXPECT_EQ(car_->race.pitLaneState, kPitLaneIn);
}

TEST_F(PitLane, RefuellingRunsAtTheClassRateToTheTarget) {
  gRaceState.slots[0].info.strategy[1] = 50;  // half a tank at the stop
  car_->vehicleClass = 5;
  // Any value other than 0 would do; it makes the clearing checked below visible.
  car_->race.fuelAtLapStart = 12.0f;
  StopAtBox();
  // The opening phase lasts 100 steps, as in the stop with nothing to do, so fuel starts to flow
  // after these.
  Steps(100);
  ASSERT_EQ(car_->race.pitPhase, kPitPhaseFuel);
  EXPECT_FLOAT_EQ(car_->race.fuelTarget, 30.0f);
  // Counts the fuel phase alone; the cap of 10000 ends the loop if the tank never reaches its
  // target.
  int steps = 0;
  while (car_->race.pitLaneState != kPitLaneDone && steps < 10000) Step(), ++steps;
  EXPECT_EQ(car_->race.fuelAtLapStart, 0.0f);  // this lap stays out of the average
  // 20 litres at 6 litres a second.
  EXPECT_NEAR(steps, 334, 1);
  // At 0.06 litres a step the 334th would bring 20.04 litres, so an exact 30 shows that the last
  // step is cut to the target.
  EXPECT_EQ(car_->fuel, 30.0f);
  EXPECT_EQ(messages_.system, (std::vector<std::string>{"Finished refuelling : 30.0 litres"}));
  EXPECT_TRUE(net_.OfType(2).empty());  // no state record offline
}

TEST_F(PitLane, StopMessagesOnlyForTheLocalCarOutsideLessonsAndTheIntro) {
  struct Case {
    bool local;
    int32_t scripted;
    size_t lines;
  } cases[] = {{true, 0, 1}, {true, 1, 0}, {false, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.local << " " << c.scripted);
    car_->race = CarRaceState{};
    Place(kOnTrack);
    Step();
    // No local car at all stands for a stop made by someone else's car.
    session_.localCar = c.local ? car_.get() : nullptr;
    gScriptedMode = c.scripted;
    messages_.system.clear();
    StopAtBox();
    Steps(100);
    // The work finishes in all three cases; what changes is whether a message appears.
    EXPECT_EQ(car_->race.pitLaneState, kPitLaneDone);
    EXPECT_EQ(messages_.system.size(), c.lines);
  }
  gScriptedMode = 0;
}

TEST_F(PitLane, ALiveStopAnnouncesItsWorkAndNewSetup) {
  // TearDown puts this mode and the multiplayer flag back, so a failed assertion here does not
  // leak them into later tests.
  gGameMode = GameMode::kLive;
  gMultiplayerOn = 1;
  gRaceState.slots[0].info.strategy[1] = 10;
  car_->pitSetup = car_->Setup();
  // The remainder keeps the type within 0 to 7 and makes it differ from the one fitted.
  car_->pitSetup.axles[1].tyreType = static_cast<uint8_t>((car_->Setup().axles[1].tyreType + 1) % 8);
  car_->pitSetupChosen = 1;
  StopAtBox();
  std::vector<Sent> started;
  // Purpose reports are left out, since they belong to the lane and not to the stop. The test for
  // a flush comes first, so its bytes are never indexed.
  for (const Sent& s : net_.sent())
    if (s.how == 'F' || (s.bytes[0] != 77)) started.push_back(s);
  ASSERT_EQ(started.size(), 4u);
  EXPECT_EQ(started[0].how, 'R');
  EXPECT_EQ(started[0].bytes, (Bytes{60, kId, 0, 0}));
  // Front tyres only (wheel indices 2 and 3); refuelling; the set-up
  // differs only in its tyres, so no set-up phase.
  const uint8_t front = car_->pitSetup.axles[1].tyreType;
  // Bit n stands for phase n. The sum is 0x200A2, which goes out low byte first as 162, 0, 2 and
  // 0.
  const uint32_t mask = 1u << 1 | 1u << 5 | 1u << 7 | 1u << 17;
  EXPECT_EQ(started[1].how, 'R');
  // The last four bytes are one tyre type per wheel: 255 for the two rear wheels that keep theirs,
  // the new type for the two in front.
  EXPECT_EQ(started[1].bytes, (Bytes{75, kId, 0, 0, static_cast<uint8_t>(mask), static_cast<uint8_t>(mask >> 8),
                                     static_cast<uint8_t>(mask >> 16), 0, 255, 255, front, front}));
  EXPECT_EQ(started[2].how, 'R');
  // Four header bytes and the 120 byte set-up record, which is compared with one written directly
  // from pitSetup.
  ASSERT_EQ(started[2].bytes.size(), 124u);
  uint8_t record[120];
  WriteSetupRecord(car_->pitSetup, record);
  EXPECT_EQ(Bytes(started[2].bytes.begin() + 4, started[2].bytes.end()), Bytes(record, record + 120));
  EXPECT_EQ(started[3].how, 'F');
  EXPECT_EQ(car_->race.pitStopSent, 1);
  // A change beyond the tyres adds the set-up phase.
  car_->race = CarRaceState{};
  car_->pitSetup.rearWing = static_cast<uint8_t>(car_->Setup().rearWing + 1);
  // The car leaves and enters again with a blank race state, so the second stop works out its mask
  // from the changed set-up.
  Place(kOnTrack);
  Step();
  StopAtBox();
  EXPECT_TRUE(car_->race.pitWorkMask & (1u << kPitPhaseSetup));
}

// 1000 steps at rest are the ten seconds. One step less and the car asks for a later stop-go with
// reason 5; at exactly 1000 the penalty is reported as served.
TEST_F(PitLane, AStopGoShorterThanTenSecondsIsAskedForAgain) {
  struct Case {
    int32_t steps;
    Bytes penalty;
  } cases[] = {{999, {66, kId, kPenaltyStopGoLater, 5}}, {1000, {66, kId, 0, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.steps);
    car_->race = CarRaceState{};
    car_->race.penalty = kPenaltyStopGo;
    Place(kOnTrack);
    Step();
    StopAtBox();
    EXPECT_EQ(car_->race.pitLaneState, kPitLaneDone);  // the stop serves it, no work
    // StopHere has already used the first step, so MoveOff runs exactly c.steps after the stop was
    // stamped. For 1000 the length goes out as 232 and 3.
    Steps(c.steps - 1);
    net_.log.Clear();
    MoveOff();
    const uint32_t n = static_cast<uint32_t>(c.steps);
    EXPECT_EQ(net_.OfType(76),
              (std::vector<Bytes>{{76, kId, 0, 0, static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), 0, 0}}));
    EXPECT_EQ(net_.OfType(66), (std::vector<Bytes>{c.penalty}));
  }
}

// The other tests call the rules directly. Here they are reached through the installed providers
// and PhysicsWorldStep, which shows that the car step really calls them and finds the world.
TEST_F(PitLane, TheCarStepRunsTheRulesThroughTheSeam) {
  // The kit car rolling along the sample pit lane, stepped by the physics
  // world with the program's race rules and race slots.
  BuildGripCurveTables();
  InitGripTable();
  Provider<CarStepProvider>::Install(&CarOwnSteps());
  Provider<SessionProvider>::Install(&ProgramRaceSession());
  Provider<RaceRuleProvider>::Install(&ProgramRaceRules());
  BodyWorldInstall(world_);
  ObjectList list;
  list.Clear();
  SetPhysicsList(&list);
  car_->position = {-3 * kOne, -30 * kOne, kOne / 2};  // the zone holds |x| < 40 m, |y + 30| < 6 m
  car_->ResetState(-1.5707963f, 1, 1);  // facing +x, along the lane
  car_->race.stopped = 0;
  car_->velocity = {5.0f, 0.0f, 0.0f};
  AddPhysicsObject(&list, car_.get());
  for (int s = 0; s < 10; ++s) PhysicsWorldStep(&list, 2);
  EXPECT_NE(car_->race.speedZone, nullptr);
  EXPECT_EQ(car_->race.pitLaneState, kPitLaneIn);
  // The purpose is on the car shortly after entry; it is its packet that waits for 250 steps.
  EXPECT_EQ(car_->race.pitPurpose, 1);
  // list lives on this function's stack and the world belongs to the suite, so the globals must
  // drop both before the test returns.
  ClearPhysicsList();
  BodyWorldInstall(nullptr);
  Provider<RaceRuleProvider>::Install(nullptr);
  Provider<SessionProvider>::Install(nullptr);
  Provider<CarStepProvider>::Install(nullptr);
}

TEST_F(PitLane, DrivingOffCancelsATakeOver) {
  car_->race.stopped = 1;
  car_->race.takeOver[1] = 3;
  MoveOff();
  EXPECT_EQ(net_.OfType(71), (std::vector<Bytes>{{71, 0, 0, 0}}));
}

// The limit lies just past 4000 steps, or 40 s, at rest. The handbrake then goes on for both
// classes, but the engine of class 10 keeps running.
TEST_F(PitLane, ALongStopSwitchesTheEngineOffAndHoldsTheCar) {
  for (uint8_t cls : {1, 10}) {
    SCOPED_TRACE(int{cls});
    car_->vehicleClass = cls;
    car_->engine.running = 1;
    car_->engine.speed = 0.5f * car_->engine.idleSpeed;
    car_->gearIndex = 1;
    car_->handbrake = 0.0f;
    car_->race.stopped = 1;
    // The first step sees exactly 4000 steps at rest, which changes nothing yet.
    car_->race.stopStep = car_->stepCounter - 4000;
    Step();
    EXPECT_EQ(car_->engine.running, 1u);
    EXPECT_EQ(car_->handbrake, 0.0f);
    // The counter has moved on by one, so with this shift the next step sees 4003.
    car_->race.stopStep -= 2;
    Step();
    EXPECT_EQ(car_->engine.running, cls == 10 ? 1u : 0u);
    EXPECT_EQ(car_->handbrake, 1.0f);
  }
}

}  // namespace
