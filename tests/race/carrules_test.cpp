// The car's race rules of the race layer: the driver's switches and their
// refusals, the out-of-world check, yellow and blue flags, and the
// false-start reports of a car moving off.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/keyedtext.h"
#include "base/report.h"
#include "base/texts.h"
#include "gfx/colour.h"
#include "race/racerules.h"
#include "race/racesession.h"
#include "race/racestate.h"
#include "net/network.h"
#include "services/session.h"
#include "services/sound.h"
#include "support/installed.h"
#include "support/queued_packets.h"
#include "vehicle/bodyworld.h"
#include "vehicle/car.h"
#include "world/layoutdata.h"
#include "world/trackpath.h"
#include "world/trackworld.h"
#include "world/worldobject.h"

namespace {

using Bytes = std::vector<uint8_t>;

class RecordingNetwork final : public testsupport::Installed<NetworkProvider, NullNetwork> {
 public:
  // Answers yes by default, so a vote does not hold back an action in these tests.
  bool VoteAllowsAction() override { return votes; }
  testsupport::TransportLog log;  // what the rules sent
  bool votes = true;
};

class RecordingSound final : public testsupport::Installed<SoundProvider, NullSound> {
 public:
  // Kept as plain numbers: 3 is the refusal of a switch, 4 the false start in an autocross.
  void PlayUiSound(UiSound n) override { sounds.push_back(static_cast<int32_t>(n)); }
  std::vector<int32_t> sounds;
};

class ColourReports final : public testsupport::Installed<ReportProvider, NullReports> {
 public:
  void ShowMessage(const char* text, uint32_t colour) override { lines.push_back({text, colour}); }
  struct Line {
    std::string text;
    uint32_t colour;
  };
  std::vector<Line> lines;
};

// A straight path along +y, one node every 4 m, the road 5 m either side.
void MakeStraightPath(TrackPath& path, int32_t count) {
  // Node i lies at y = 4i metres, so a gap in nodes times four is the gap in metres. Left is
  // negative. Between the road's edge at 5 m and the limit at 10 m a car is off the road but still
  // on the path, which the yellow flag test uses.
  path.nodes.resize(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    PathNode& n = path.nodes[static_cast<size_t>(i)];
    n.y = i * 4 * 65536;
    n.dir[1] = 1.0f;
    n.leftEdge = -5.0f, n.rightEdge = 5.0f;
    n.leftLimit = -10.0f, n.rightLimit = 10.0f;
  }
}

// The rules read global race state, the track and the installed providers. The fixture fills these
// with an empty race on a straight path; a test seats its own cars, sets their step counters by
// hand, calls a rule and reads the packets, lines and sounds it caused. Slots hold plain pointers
// to cars that are locals of the test, so the saved race state must come back before anything
// walks the slots again.
class CarRules : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetTexts();
    saved_ = gRaceState;
    gRaceState = RaceState{};
    // The session and the race rules are the program's own; network, sound and reports are the
    // recording ones, so what a test sees is the real rules' output.
    Provider<SessionProvider>::Install(&ProgramRaceSession());
    Provider<RaceRuleProvider>::Install(&ProgramRaceRules());
    gBodyWorld = &bodies_;
    gTrackWorld = &world_;
    MakeStraightPath(path_, 50);
    world_.aiPath = &path_;
    gMultiplayerOn = 0;
    gGuestConnecting = 0;
    gSessionPhase = SessionPhase::kOutsideRace;
    gFalseStartSeen = 0;
  }
  void TearDown() override {
    // The world borrows the path and the zone, both declared after it and so destroyed before it.
    // They are detached here while they still exist.
    world_.aiPath = nullptr;
    world_.speedZoneCount = 0;
    gTrackWorld = nullptr;
    gBodyWorld = nullptr;
    Provider<RaceRuleProvider>::Install(nullptr);
    Provider<SessionProvider>::Install(nullptr);
    gRaceState = saved_;
    gMultiplayerOn = 0;
    gGuestConnecting = 0;
    gSessionPhase = SessionPhase::kOutsideRace;
    gFalseStartSeen = 0;
    // One test defines a layout start, which turns the race into an autocross; left set, it would
    // change the start reports of later tests.
    gLayoutStart.defined = 0;
  }
  // Puts `car` into slot `slot` with player id `id`.
  void Seat(Car& car, int32_t slot, uint8_t id) {
    gRaceState.slots[slot].car = &car;
    gRaceState.slots[slot].info.playerId = id;
    // The count only grows, so cars can be seated in any order, and a larger count set beforehand
    // stays.
    if (gRaceState.slotCount <= slot) gRaceState.slotCount = slot + 1;
  }
  // A car on the path at `node`, lateral offset `offset`, moving along the
  // path at `speed` (its flag speed is 10 m/s).
  static void Place(Car& car, int32_t node, float offset, float speed) {
    // The car is placed by path node and lateral offset alone; its world position is not touched.
    // Distances in the flag tests therefore come from node numbers.
    car.pathNode = node;
    car.lateralOffset = offset;
    car.speed = speed;
    car.velocity = {0.0f, speed, 0.0f};
    car.topSpeedEstimate = 60.0f;
  }
  void ZoneOf(uint8_t limit) {
    zone_.speedLimit = limit;
    world_.speedZones[0] = &zone_;
    world_.speedZoneCount = 1;
  }

  RaceState saved_{};
  BodyWorld bodies_;
  TrackWorld world_;
  TrackPath path_;
  SpeedLimitZone zone_;
  RecordingNetwork net_;
  RecordingSound sound_;
  ColourReports reports_;
};

// ---------------------------------------------------------------------------
// Switches

TEST_F(CarRules, EachRefusalShowsItsLineInLightYellowWithSoundThree) {
  // A control word to press, the car's equipment and the line expected in answer.
  struct Case {
    int word;
    uint8_t vehicleClass;
    uint32_t definitionFlags;
    uint32_t aids;
    const char* text;
  };
  // Word 16 is refused at two stages: without the definition flag the car lacks the limiter; with
  // it, the empty track has no zone to take a limit from.
  const Case cases[] = {
      {5, 10, 0, 0, "This car does not have a starter motor"},
      {16, 2, 0, 0, "This car does not have a pit lane speed limiter"},
      {16, 2, kDefTrackSpeedLimit, 0, "There is no speed limit zone on this track"},
      {17, 2, 0, 0, "This car does not have traction control"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Car car;
    car.vehicleClass = c.vehicleClass;
    car.definitionFlags = c.definitionFlags;
    car.driverAidEquipment = c.aids;
    // Values that differ from the expected ones, so the checks below show that even a refused
    // press counts as driver activity: it stamps the current step and restarts the rest counter.
    car.stepCounter = 777;
    car.race.restCounter = 9;
    car.controls.words[c.word] = 1;
    reports_.lines.clear();
    sound_.sounds.clear();
    ApplyDriverSwitches(car, 0);
    ASSERT_EQ(reports_.lines.size(), 1u);
    EXPECT_EQ(reports_.lines[0].text, c.text);
    EXPECT_EQ(reports_.lines[0].colour, MakeColourWord(255, 255, 160));
    EXPECT_EQ(sound_.sounds, std::vector<int32_t>{3});
    // The word is used up by the refusal, so one press gives one line and one sound.
    EXPECT_EQ(car.controls.words[c.word], 0);
    EXPECT_EQ(car.race.stopStep, 777);
    EXPECT_EQ(car.race.restCounter, 0);
    EXPECT_EQ(car.engine.running, 0);
    EXPECT_EQ(car.race.speedLimiter, 0);
    EXPECT_EQ(car.race.tractionControlOff, 0);
  }
}

TEST_F(CarRules, FittedSwitchesToggleTheirState) {
  Car car;
  car.definitionFlags = kDefTrackSpeedLimit;
  car.driverAidEquipment = 1;
  // The limiter takes its value from the zone, so on reads 80, the zone's limit, and off reads 0.
  ZoneOf(80);
  // The word has to be set again for each press, since applying a switch clears it.
  const auto press = [&](int word, uint16_t value = 1) {
    car.controls.words[word] = value;
    ApplyDriverSwitches(car, 0);
  };
  press(16);
  EXPECT_EQ(car.race.speedLimiter, 80);
  press(16);
  EXPECT_EQ(car.race.speedLimiter, 0);
  press(17);
  EXPECT_EQ(car.race.tractionControlOff, 1);
  press(17);
  EXPECT_EQ(car.race.tractionControlOff, 0);
  press(5);
  EXPECT_NE(car.engine.running, 0);
  press(5);
  EXPECT_EQ(car.engine.running, 0);
  press(7);
  EXPECT_EQ(car.lightGroups[1].state, 1);
  EXPECT_EQ(car.lightGroups[2].state, 1);
  press(7);
  EXPECT_EQ(car.lightGroups[1].state, 0);
  EXPECT_TRUE(reports_.lines.empty());
  EXPECT_TRUE(sound_.sounds.empty());

  // Indicators: 1 off, 2 left, 3 right, 4 both; the timer restarts.
  const uint8_t groups[5][2] = {{}, {0, 0}, {1, 0}, {0, 1}, {1, 1}};
  // The groups are indexed by the control value, so row 0 is unused. Off comes last, when both
  // sides are lit and there is something to switch off.
  for (uint16_t v : {2, 3, 4, 1}) {
    car.signalTimer = 300;
    press(13, v);
    EXPECT_EQ(car.indicatorState, v - 1) << v;
    EXPECT_EQ(car.lightGroups[3].state, groups[v][0]) << v;
    EXPECT_EQ(car.lightGroups[4].state, groups[v][1]) << v;
    // Off leaves the timer at the 300 put in above; the other three values restart it from 0.
    EXPECT_EQ(car.signalTimer, v == 1 ? 300u : 0u) << v;
  }
}

TEST_F(CarRules, SwitchesFirstSendTheDelayedPacketsUnlessAGuestIsConnecting) {
  Car car;
  Seat(car, 0, 14);
  // The countdown is on its last step. While a guest is connecting, the packet is held and not
  // lost: the second call, with no new change, sends it.
  car.race.optionCountdown = 1;
  gGuestConnecting = 1;
  ApplyDriverSwitches(car, 0);
  EXPECT_TRUE(net_.log.Packets().empty());
  gGuestConnecting = 0;
  ApplyDriverSwitches(car, 0);
  ASSERT_EQ(net_.log.Packets().size(), 1u);
  EXPECT_EQ(net_.log.Packets()[0], (Bytes{81, 14, 3, 0}));
}

// ---------------------------------------------------------------------------
// Limits and flags

TEST_F(CarRules, OutOfTheWorldOrTooFastStopsTheCarAndAsksForAReset) {
  struct Case {
    float z, speed;
    uint8_t pending;
  };
  // Each bound is tried just outside and just inside: height 80 m and -20 m, speed 200 m/s. The
  // last row puts a height and a speed inside their bounds together.
  const Case cases[] = {{80.01f, 0, 1}, {-20.01f, 0, 1}, {0, 200.1f, 1}, {79.99f, 0, 0}, {-19.99f, 199.9f, 0}};
  for (const Case& c : cases) {
    Car car;
    car.position.z = FloatToFixed(c.z);
    car.speed = c.speed;
    car.velocity = {1.0f, c.speed, 0.0f};
    car.angularMomentum = {5.0f, 0.0f, 0.0f};
    CheckFlagsAndLimits(car, 0);
    EXPECT_EQ(car.race.pendingReset, c.pending) << c.z << " " << c.speed;
    if (c.pending) {
      EXPECT_EQ(car.speed, 0.0f);
      EXPECT_EQ(car.velocity.y, 0.0f);
      EXPECT_EQ(car.angularMomentum.x, 0.0f);
    }
  }
  // The check only marks the car as wanting a reset; it sends nothing itself.
  EXPECT_TRUE(net_.log.Packets().empty());
}

TEST_F(CarRules, YellowAfterThreeChecksOfAHazardAndClearedWhenTheCountFallsToOne) {
  Car car;
  Seat(car, 0, 7);
  Place(car, 10, 0.0f, 0.0f);  // stopped on the road
  // 38 x 32 + 16 = 1232 steps, just over the 1200 that make 12 s. Steps of 32 keep the remainder
  // at 16, where the yellow flag is counted; the blue flag tests use multiples of 32.
  car.stepCounter = 38 * 32 + 16;  // past the start's first 12 s
  const auto check = [&] {
    CheckFlagsAndLimits(car, 0);
    car.stepCounter += 32;
  };
  check();
  check();
  EXPECT_TRUE(net_.log.Packets().empty());
  check();
  ASSERT_EQ(net_.log.Packets().size(), 1u);
  // Type 70, the car's player id, then the flag: 2 for yellow, with 128 added when it is raised.
  // The all-clear below carries the bare 2.
  EXPECT_EQ(net_.log.Packets()[0], (Bytes{70, 7, 130, 0}));
  check();  // the counter stops at 4
  EXPECT_EQ(car.race.yellowCounter, 4);

  // Parked off the road it is no hazard: down to 1 sends the all-clear.
  car.lateralOffset = 8.0f;
  car.race.stopped = 1;
  check();
  check();
  EXPECT_EQ(net_.log.Packets().size(), 1u);
  check();
  ASSERT_EQ(net_.log.Packets().size(), 2u);
  EXPECT_EQ(net_.log.Packets()[1], (Bytes{70, 7, 2, 0}));
  // One flush for each of the two flag packets: a flag goes out at once and does not wait for the
  // next block.
  EXPECT_EQ(net_.log.Flushes(), 2);

  // Up to its flag speed along the path it is no hazard either; before the
  // start's 12 s nothing is counted.
  Car fast;
  Seat(fast, 1, 8);
  // 12 m/s is above the flag speed of 10.
  Place(fast, 10, 0.0f, 12.0f);
  for (int i = 0; i < 4; ++i) {
    fast.stepCounter = 38 * 32 + 16 + 32 * i;
    CheckFlagsAndLimits(fast, 1);
  }
  Car early;
  Seat(early, 2, 9);
  Place(early, 10, 0.0f, 0.0f);
  for (int i = 0; i < 4; ++i) {
    // Steps 16 to 112, far short of 1200, though this car stands on the road like the first one.
    early.stepCounter = 16 + 32 * i;
    CheckFlagsAndLimits(early, 2);
  }
  EXPECT_EQ(fast.race.yellowCounter, 0);
  EXPECT_EQ(early.race.yellowCounter, 0);
  EXPECT_EQ(net_.log.Packets().size(), 2u);
}

TEST_F(CarRules, BlueOutsideARaceOnlyForAnOutLapCarWithALappedCarBehind) {
  Car slow, behind;
  Seat(slow, 0, 3);
  Seat(behind, 1, 4);
  Place(slow, 20, 0.0f, 15.0f);
  // Three nodes back, 12 m, and faster. With no race created, what counts is that this car has a
  // lap done and the one ahead has none.
  Place(behind, 17, 1.0f, 25.0f);
  behind.race.lapsCompleted = 1;
  const auto checks = [&](int n) {
    for (int i = 0; i < n; ++i) {
      slow.stepCounter += 32;
      CheckFlagsAndLimits(slow, 0);
    }
  };
  slow.stepCounter = 0;
  checks(4);
  EXPECT_TRUE(net_.log.Packets().empty());
  checks(1);
  ASSERT_EQ(net_.log.Packets().size(), 1u);
  // Blue is 1, with 128 added when raised, and the last byte is the player id of the car behind.
  // It takes five checks, where yellow takes three.
  EXPECT_EQ(net_.log.Packets()[0], (Bytes{70, 3, 129, 4}));
  checks(4);  // counter held at 7, same car behind: nothing more
  EXPECT_EQ(slow.race.blueCounter, 7);
  EXPECT_EQ(net_.log.Packets().size(), 1u);

  // Once the car has a lap of its own nobody waves it a blue flag.
  slow.race.lapsCompleted = 1;
  checks(5);
  ASSERT_EQ(net_.log.Packets().size(), 2u);
  EXPECT_EQ(net_.log.Packets()[1], (Bytes{70, 3, 1, 0}));
  // Five checks down from 7 leave 2. The all-clear has gone out once on the way.
  EXPECT_EQ(slow.race.blueCounter, 2);

  // Too far behind (13 nodes) is not close.
  slow.pathNode = 45;
  Car out;
  Seat(out, 2, 5);
  Place(out, 30, 0.0f, 15.0f);
  Place(behind, 17, 0.0f, 25.0f);
  for (int i = 1; i <= 6; ++i) {
    out.stepCounter = 32 * i;
    CheckFlagsAndLimits(out, 2);
  }
  EXPECT_EQ(out.race.blueCounter, 0);
}

TEST_F(CarRules, BlueInARaceGoesToTheCarThatALeaderAheadInTheOrderCatches) {
  gRaceState.created = 1;
  gRaceState.raceLength = 5;
  gSessionPhase = SessionPhase::kRace;
  Car leader, backmarker, third;
  Seat(leader, 0, 11);
  Seat(backmarker, 1, 12);
  Seat(third, 2, 13);
  // The leader is 5 nodes, 20 m, behind the backmarker and a lap up. The third car is closer and
  // has as many laps as the leader, so only the race order can rule it out.
  Place(backmarker, 40, 0.0f, 15.0f);
  Place(leader, 35, 0.0f, 25.0f);
  Place(third, 38, 0.0f, 25.0f);  // nearer, but behind the backmarker in the order
  leader.race.lapsCompleted = 3;
  backmarker.race.lapsCompleted = 2;
  third.race.lapsCompleted = 3;
  gRaceState.orderCount = 4;
  // Order entries are slot numbers, and 200 is no slot here, so it must be skipped before it is
  // used as an index.
  gRaceState.order[0] = 200;  // a damaged entry is passed over
  gRaceState.order[1] = 0;
  gRaceState.order[2] = 1;
  gRaceState.order[3] = 2;
  for (int i = 1; i <= 5; ++i) {
    backmarker.stepCounter = 32 * i;
    CheckFlagsAndLimits(backmarker, 1);
  }
  ASSERT_EQ(net_.log.Packets().size(), 1u);
  // The last byte names the leader, 11, and not the nearer car, 13.
  EXPECT_EQ(net_.log.Packets()[0], (Bytes{70, 12, 129, 11}));

  // The leader's own check finds nobody ahead of it in the order.
  for (int i = 1; i <= 5; ++i) {
    leader.stepCounter = 32 * i;
    CheckFlagsAndLimits(leader, 0);
  }
  EXPECT_EQ(leader.race.blueCounter, 0);
}

TEST_F(CarRules, StateBroadcastAtTheSlotsOffsetOrAtOnceWhenATyreWent) {
  gMultiplayerOn = 1;
  Car car;
  // Set before seating, because the offset depends on the slot count: slot 2 of 4 gives 2 x 1023 /
  // 4 = 511 in whole numbers. Spreading the slots over the 1024 steps keeps the cars from sending
  // together.
  gRaceState.slotCount = 4;
  Seat(car, 2, 6);
  // True when this one step sent exactly one state packet, 56 bytes long, for player 6. The log is
  // emptied first, so calls do not add up.
  const auto at = [&](int32_t step) {
    car.stepCounter = step;
    net_.log.Clear();
    CheckFlagsAndLimits(car, 2);
    return net_.log.Packets().size() == 1 && net_.log.Packets()[0].size() == 56u && net_.log.Packets()[0][1] == 6;
  };
  EXPECT_TRUE(at(1024 + 511));  // offset 2 x 1023 / 4
  EXPECT_FALSE(at(1024 + 510));
  car.race.destroyedTyres = 1;  // a tyre went in this step
  // One step before its turn, where the same call sent nothing until the tyre went.
  EXPECT_TRUE(at(1024 + 510));
  car.race.destroyedTyres = 0;
  car.race.pitPhase = 3;  // in a pit stop every 256 steps, offset 127
  EXPECT_TRUE(at(256 + 127));
  // 1535 leaves 255 when divided by 256, not 127, so the normal turn is no turn during a pit stop.
  EXPECT_FALSE(at(1024 + 511));
  car.race.pitStopSent = 1;  // an announced stop sends none
  EXPECT_FALSE(at(256 + 127));
  gMultiplayerOn = 0;
  // Cleared again, so that the last refusal can come only from multiplayer being off.
  car.race.pitStopSent = 0;
  EXPECT_FALSE(at(256 + 127));
}

// ---------------------------------------------------------------------------
// Start reports

TEST_F(CarRules, JumpStartPenaltyKindByRaceLengthZonesAndLights) {
  struct Case {
    uint8_t laps;
    bool zones;
    int32_t lights;
    uint8_t kind;
  };
  // Kinds 1 and 3 need both at least 4 laps and a speed limit zone; a race of 3 laps or a track
  // without a zone gets 5 or 6. In each pair the first kind is for lamps still counting, the
  // second for light state 0.
  const Case cases[] = {
      {3, true, 2, 5}, {3, true, 0, 6}, {3, false, 2, 5}, {3, false, 0, 6},
      {4, true, 2, 1}, {4, true, 0, 3}, {4, false, 2, 5}, {4, false, 0, 6},
  };
  gRaceState.created = 1;
  gSessionPhase = SessionPhase::kRace;
  for (const Case& c : cases) {
    gRaceState.raceLength = c.laps;
    // The zone of the row before would otherwise stay registered.
    world_.speedZoneCount = 0;
    if (c.zones) ZoneOf(80);
    world_.startLightState = c.lights;
    Car car;
    Seat(car, 0, 21);
    net_.log.Clear();
    SendJumpStartPenalty(car, 0);
    ASSERT_EQ(net_.log.Packets().size(), 1u);
    EXPECT_EQ(net_.log.Packets()[0], (Bytes{66, 21, c.kind, 3}))
        << int(c.laps) << " laps, zones " << c.zones << ", lights " << c.lights;
    // The car remembers what was asked for as well as sending it.
    EXPECT_EQ(car.race.requestedPenalty, c.kind);
    EXPECT_EQ(car.race.falseStart, 1);
  }
}

// A car standing at its start, past its first 100 steps, that moves off.
void MoveOff(Car& car) {
  // Sets up the move afresh on each call: past the first 100 steps, marked as stopped, yet at 2
  // m/s. A second call is thus a real second move, and a single packet proves that the car reports
  // once.
  car.race.startCounter = 100;
  car.race.stopped = 1;
  car.speed = 2.0f;
  car.UpdateStoppedFlag();
}

TEST_F(CarRules, MovingOffBeforeTheStartReportsOnce) {
  // Race: the lamps still counting.
  gRaceState.created = 1;
  gRaceState.raceLength = 5;
  gSessionPhase = SessionPhase::kRace;
  world_.startLightState = 2;
  Car racer;
  Seat(racer, 0, 31);
  MoveOff(racer);
  MoveOff(racer);
  ASSERT_EQ(net_.log.Packets().size(), 1u);
  // Five laps but no speed limit zone, with the lamps counting, gives kind 5.
  EXPECT_EQ(net_.log.Packets()[0], (Bytes{66, 31, 5, 3}));
  EXPECT_EQ(gFalseStartSeen, 1);

  // Autocross: the report once, with the failure sound.
  gLayoutStart.defined = 1;
  net_.log.Clear();
  Car runner;
  Seat(runner, 1, 32);
  runner.race.raceStartStep = 500;
  // 400 steps before its start step. The global false-start mark is already set by the first car,
  // so what limits a report to once belongs to the car.
  runner.stepCounter = 100;
  MoveOff(runner);
  MoveOff(runner);
  ASSERT_EQ(net_.log.Packets().size(), 1u);
  EXPECT_EQ(net_.log.Packets()[0], (Bytes{50, 32, 30, 3}));
  EXPECT_EQ(sound_.sounds, std::vector<int32_t>{4});
  // Lamps idle and the start step reached: a fair start.
  world_.startLightState = 4;
  Car fair;
  Seat(fair, 2, 33);
  fair.race.raceStartStep = 500;
  // Exactly on the start step, which already counts as fair.
  fair.stepCounter = 500;
  MoveOff(fair);
  EXPECT_EQ(net_.log.Packets().size(), 1u);
  EXPECT_EQ(fair.race.falseStart, 0);
}

TEST_F(CarRules, NoReportInTheFirstHundredStepsOrForARemoteCar) {
  gRaceState.created = 1;
  gRaceState.raceLength = 5;
  gSessionPhase = SessionPhase::kRace;
  world_.startLightState = 2;
  Car reset;
  Seat(reset, 0, 41);
  reset.race.stopped = 1;
  reset.speed = 2.0f;
  // During these steps the flag is not updated at all, so the car still reads as stopped while it
  // moves.
  for (int i = 0; i < 99; ++i) EXPECT_EQ(reset.UpdateStoppedFlag(), 0);
  EXPECT_EQ(reset.race.stopped, 1);
  Car remote;
  Seat(remote, 1, 42);
  // A parked car is driven from elsewhere. Its stopped flag follows its speed, but the report is
  // left to the machine that drives it.
  remote.parked = 1;
  MoveOff(remote);
  EXPECT_EQ(remote.race.stopped, 0);
  EXPECT_TRUE(net_.log.Packets().empty());
  EXPECT_EQ(gFalseStartSeen, 0);
}

}  // namespace
