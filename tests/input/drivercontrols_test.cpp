/*
 * Checks how driver input becomes the control words of a car. The fixture puts settings, input
 * state, car and controls into a known state; a test then sets keys, axes or the mouse position,
 * calls DriverControls::Update and reads the words back. Scripts in a table cover single words
 * step by step, while separate tests follow keyboard steering over many updates, multiplayer
 * packets, reset requests and a drive without a controller. State builds up in dc_ and car_ from
 * one update to the next, so the order of steps decides the expected numbers.
 */
#include "input/drivercontrols.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "base/config.h"
#include "base/mainwindow.h"
#include "base/simmath.h"
#include "input/controllers.h"
#include "input/controls.h"
#include "input/profile.h"
#include "services/input_devices.h"
#include "net/network.h"
#include "services/session.h"
#include "support/installed.h"
#include "support/queued_packets.h"
#include "vehicle/car.h"
#include "vehicle/racerules.h"

namespace {

using sim::kPi;

// Answers the session queries from plain fields, so a script can open a child screen or turn the
// view between two updates by assignment.
struct FakeSession final : testsupport::Installed<SessionProvider, NullSession> {
  bool ChildScreenOpen() override { return child; }
  bool ViewedCarIsLocal() override { return viewedLocal; }
  float LookAngle() override { return look; }
  float SmoothedLookAngle() override { return smoothedLook; }
  bool MouseLookActive() override { return mouseLook; }
  bool child = false, viewedLocal = true, mouseLook = false;
  // With steerLook at 1, word 15 changes from 0 to 4 between 0.39 and 0.40 rad and from 4 to 5
  // between 1.17 and 1.19 rad. Negative angles give 6 and 7 instead, and a viewed car that is not
  // local gives 0.
  float look = 0.0f, smoothedLook = 0.0f;
};

// Records the reset requests the controls make of the race rules.
struct RecordingRules final : testsupport::Installed<RaceRuleProvider, NullRaceRules> {
  // One entry per request: the length shows how often a reset was asked for, the values which
  // report argument came with it.
  void RequestReset(Car&, uint32_t report) override { reports.push_back(report); }
  std::vector<uint32_t> reports;
};

// One scripted step: what changes before it, the catch-up count, and the
// words it must leave (word index, value).
struct Step {
  // May be null, in which case the update runs on unchanged input.
  std::function<void()> act;
  int n;
  // Words left out of this list are not checked for the step.
  std::vector<std::pair<int, int>> words;
};

struct Script {
  const char* name;
  // May be null. It runs after the fixture's SetUp, so its values replace the defaults.
  std::function<void()> setUp;
  std::vector<Step> steps;
};

class DriverControlsTest : public ::testing::Test {
 protected:
  // Runs before each test and again before each script. It restores just the fields named here: a
  // script that changes another field of car_, as the horn script does with vehicleClass, has to
  // put it back itself or the next script inherits it.
  void SetUp() override {
    SetConfigDefaults();
    gControls = ControlsSettings{270.0f, 0, 1, 1, 0, 0, 0, 0, 1};
    SetDefaultAssignments();
    std::memset(gKeyState, 0, sizeof gKeyState);
    std::memset(gControllerButtons, 0, sizeof gControllerButtons);
    gAxisInputs = {};
    gShiftDown = 0;
    gPlayerProfile.gearShiftMode = GearShiftMode::kSequential;
    // With this horn type a sounding horn reads 3 in word 9 and in the packets; 0 means silent.
    gPlayerProfile.hornType = 2;
    gMultiplayerOn = 0;
    gMprPlaying = 0;
    gSessionFrame = 1000;
    gViewMode = ViewMode::kFollow;
    gDisplayWidth = 1024;
    gDisplayHeight = 768;
    // Half of the 1024 pixel width, so the mouse rests at the centre and gives neither steering
    // nor look.
    gMouseHoverX = 512;
    car_.maxSteerAngle = 30;
    // A 900 degree wheel at 0.6 of its travel has turned 0.6 x 450 = 270 degrees, which is this
    // car's stop, so word 0 is already at its end there.
    car_.steeringWheelLock = 270.0f * kPi / 180.0f;  // 540 degrees lock to lock
    car_.gearboxKind = 1;
    car_.gearPositions = 6;  // reverse, neutral, four gears
    for (uint16_t& w : car_.controls.words) w = 0;
    // The centre of the steering word, whose ends are 1 and 65535. Interpolation starts from the
    // word's present value, so a start at 0 would shift the expected steps.
    car_.controls[ControlWord::kSteer] = 32768;
    // Drops the keyboard angle, key history and running debounce of the previous script.
    dc_ = DriverControls{};
    dc_.car = &car_;
    dc_.keysAllowedForActions = 1;
    // The expected numbers depend on these 10 ms per update. A tapped shift with a 40 ms debounce
    // stays 1 for three updates and reads 0 on the fourth; held for five updates, it has outlasted
    // the debounce and clears with the release.
    dc_.frameGameMs = 10;
    session_.child = session_.mouseLook = false;
    session_.viewedLocal = true;
    session_.look = session_.smoothedLook = 0.0f;
    testsupport::DropQueuedPackets();
  }
  // The globals outlive the fixture, so keys, multiplayer state, queued packets and display size
  // must not leak into later tests.
  void TearDown() override {
    std::memset(gKeyState, 0, sizeof gKeyState);
    gMultiplayerOn = 0;
    testsupport::DropQueuedPackets();
    gDisplayWidth = gDisplayHeight = 0;
    gMouseHoverX = 0;
  }
  // Starts from a fresh SetUp, then plays the steps in order without resetting between them, so
  // each step builds on the words and timers the previous one left.
  void Run(const Script& script) {
    SetUp();
    if (script.setUp) script.setUp();
    int index = 0;
    for (const Step& step : script.steps) {
      if (step.act) step.act();
      DriverControls::Update(dc_, step.n);
      for (const auto& [word, value] : step.words)
        EXPECT_EQ(car_.controls.words[word], value) << script.name << ", step " << index << ", word " << word;
      ++index;
    }
  }
  // Changes the key table alone; the controls notice a press or release at the next Update. Two
  // calls without an update between them therefore show just the final state.
  static void Hold(int key, bool down = true) { gKeyState[key] = down ? 1 : 0; }

  Car car_;
  DriverControls dc_;
  FakeSession session_;
  RecordingRules rules_;
};

TEST_F(DriverControlsTest, ScriptedSteps) {
  auto wheel = [] { gConfig.controlType = 1; };
  // The value is captured by copy because the returned action runs long after this helper has
  // returned.
  auto steerAxis = [](float v) { return [v] { gAxisInputs.steer = v; }; };
  // Button numbers used below: 0.06 of 65535 is 3932, so the throttle goes 3932, 7864 and back to
  // 0 at the same rate. The clutch button aims straight at 65535 and is interpolated, giving 32767
  // after the first of two steps, but on release it falls by 3932 to 61603.
  const Script scripts[] = {
      {"keyboard steering within the car's angle",
       [] {
         // Word 0 is 32768 minus the angle's share of the 30 degree lock (0.5236 rad): 0.004 rad
         // is 250 units, hence 32518. The car's own steerAngle stays 0 here, so the command stops
         // at 0.016 rad, or 31767, however long the key is held.
         gConfig.steerKb = 1;
         gConfig.speedSteerReductionKb = 0.0f;
       },
       {{[] { Hold('J'); }, 1, {{0, 32518}}},  // 0.004 rad
        {nullptr, 1, {{0, 32267}}},           // 0.008 rad
        {nullptr, 1, {{0, 32017}}},
        {nullptr, 1, {{0, 31767}}},           // 0.016 rad: the car's angle + 0.016
        {nullptr, 1, {{0, 31767}}}}},
      {"controls disabled",
       [] { gConfig.steerKb = 1; },
       {{[this] {
           // Steering, throttle and shift keys go down together, and their words must still read
           // centre, 0 and 0.
           dc_.controlsDisabled = 1;
           Hold('J');
           Hold(1);
           Hold('S');
         },
         1, {{0, 32768}, {1, 0}, {3, 0}}}}},
      {"mouse steering",
       [] { gMouseHoverX = 0; },
       {{nullptr, 1, {{0, 1}}},
        {[this] { session_.child = true; }, 1, {{0, 32768}}},
        {[this] {
           // The child screen has to close first, since an open one centres the mouse steering. A
           // display width of 0 in the last row also centres it, as there is no range to divide
           // by.
           session_.child = false;
           gMouseHoverX = 5000;  // held at the client area's last pixel
         },
         1, {{0, 65369}}},
        {[] { gDisplayWidth = 0; }, 1, {{0, 32768}}}}},
      {"wheel interpolated over three steps",
       [] {
         // The count falls 3, 2, 1, and each update covers that fraction of the remaining way:
         // 32768 + 32767 / 3 = 43690, then half of the rest to 54612, then the target itself. A
         // NaN axis gives the centre.
         gConfig.controlType = 1;
         gConfig.turnCompensation = 0.0f;
       },
       {{steerAxis(1.0f), 3, {{0, 43690}}}, {nullptr, 2, {{0, 54612}}}, {nullptr, 1, {{0, 65535}}},
        {steerAxis(std::numeric_limits<float>::quiet_NaN()), 1, {{0, 32768}}}}},
      {"900 degree wheel on a 540 degree car",
       [] { gConfig.controlType = 1; gControls.wheelTurn = 900.0f; },
       {{steerAxis(0.6f), 1, {{0, 65535}}}, {steerAxis(1.0f), 1, {{0, 65535}}}, {steerAxis(-0.6f), 1, {{0, 1}}},
        {steerAxis(0.0f), 1, {{0, 32768}}}}},
      {"car without a steering-wheel turn",
       [this] {
         gConfig.controlType = 1;
         // With both turns at 0 there is no ratio between wheel and car, and the word must fall
         // back to the centre.
         car_.steeringWheelLock = 0.0f;
         gControls.wheelTurn = 0.0f;
       },
       {{steerAxis(0.7f), 1, {{0, 32768}}}}},
      {"pedal dead bands",
       [] {
         // Readings of 0.05 or less leave the words at 0 and those of 0.95 or more give 65535, so
         // a pedal that stops short of its ends still covers the full range; one axis is already
         // full at 0.65. The last row spreads a release over two updates, leaving 32767 after the
         // first.
         gConfig.controlType = 1;
         gControls.pedalMode = 1;
         gControls.clutchMode = 0;
         gControls.handbrakeMode = 0;
       },
       {{[] { gAxisInputs = {0, 0.05f, 0.04f, 0, 0, 0, 0.05f, 0.0f, 0, 0}; }, 1, {{1, 0}, {2, 0}, {11, 0}, {12, 0}}},
        {[] { gAxisInputs = {0, 0.95f, 1.0f, 0, 0, 0, 0.65f, 0.96f, 0, 0}; }, 1,
         {{1, 65535}, {2, 65535}, {11, 65535}, {12, 65535}}},
        {[] { gAxisInputs = {0, 0.0f, 0.0f, 0, 0, 0, 0.0f, 0.0f, 0, 0}; }, 2, {{1, 32767}, {11, 32767}}}}},
      {"throttle and brake buttons",
       nullptr,
       {{[] { Hold(1); }, 3, {{1, 3932}}},  // 0.06 a step, not interpolated
        {nullptr, 1, {{1, 7864}}},
        {[] { Hold(1, false); }, 1, {{1, 3932}}},
        {nullptr, 1, {{1, 0}}},
        {nullptr, 1, {{1, 0}}}}},
      {"clutch button",
       nullptr,
       {{[] { Hold('C'); }, 2, {{11, 32767}}}, {nullptr, 1, {{11, 65535}}},
        {[] { Hold('C', false); }, 1, {{11, 61603}}}}},
      {"shift up tapped with a debounce of 40 ms",
       nullptr,
       {{[] { Hold('S'); }, 1, {{3, 1}, {4, 0}}}, {[] { Hold('S', false); }, 1, {{3, 1}}}, {nullptr, 1, {{3, 1}}},
        {nullptr, 1, {{3, 0}}}}},
      {"shift down held beyond the debounce",
       nullptr,
       {{[] { Hold('X'); }, 1, {{4, 1}}}, {nullptr, 1, {{4, 1}}}, {nullptr, 1, {{4, 1}}}, {nullptr, 1, {{4, 1}}},
        {nullptr, 1, {{4, 1}}}, {[] { Hold('X', false); }, 1, {{4, 0}}}}},
      {"H-shifter",
       [&] {
         wheel();
         gPlayerProfile.gearShiftMode = GearShiftMode::kShifter;
         // Word 14 counts positions from 0 for reverse and 1 for neutral, so first is 2 and fourth
         // is 5; fifth would be 6, one past the end. No gear key held means neutral, and a
         // gearboxKind of 0 gives 255 even with U still down.
         AssignKey(ACT_FIFTH, 'T');
         AssignKey(ACT_FIRST, 'Y');
         AssignKey(ACT_REVERSE, 'U');
       },
       {{nullptr, 1, {{14, 1}}},
        {[] { Hold('T'); }, 1, {{14, 5}}},  // fifth limited to the car's top gear
        {[] { Hold('T', false); Hold('Y'); }, 1, {{14, 2}}},
        {[] { Hold('U'); }, 1, {{14, 0}}},  // reverse comes first
        {[this] { car_.gearboxKind = 0; }, 1, {{14, 255}}}}},
      {"one-step words",
       [this] { car_.controls[ControlWord::kHeadlights] = 5; },
       {{[this] {
           Hold('I');
           Hold('L');
           dc_.indicatorCode = 3;
         },
         1, {{5, 1}, {16, 1}, {17, 0}, {13, 3}, {7, 0}}},
        {nullptr, 1, {{5, 0}, {16, 0}, {13, 0}}},
        {[] { Hold('I', false); Hold('O'); }, 1, {{5, 0}, {17, 1}}},
        {[] { Hold('I'); }, 1, {{5, 1}, {17, 0}}},
        {[this] {
           Hold('I', false);
           Hold('L', false);
           Hold('O', false);
           Hold('I');
           dc_.keysAllowedForActions = 0;
         },
         1, {{5, 0}}}}},
      {"look bands",
       [] { gConfig.steerLook = 1; },
       {{[this] { session_.look = 0.39f; }, 1, {{15, 0}}},
        {[this] { session_.look = 0.40f; }, 1, {{15, 4}}},
        {[this] { session_.look = 1.17f; }, 1, {{15, 4}}},
        {[this] { session_.look = 1.19f; }, 1, {{15, 5}}},
        {[this] { session_.look = -0.40f; }, 1, {{15, 6}}},
        {[this] { session_.look = -1.19f; }, 1, {{15, 7}}},
        {[this] { session_.viewedLocal = false; }, 1, {{15, 0}}}}},
      {"mouse look",
       [] { gConfig.steerLook = 2; gMouseHoverX = 0; },
       {{nullptr, 1, {{15, 0}}}, {[this] { session_.mouseLook = true; }, 1, {{15, 5}}},
        {[] { gMouseHoverX = 512; }, 1, {{15, 0}}}}},
      {"horn and flash",
       nullptr,
       {{[] { Hold('B'); Hold('G'); }, 1, {{9, 3}, {10, 1}}},
        {[] { gShiftDown = 1; }, 1, {{9, 0}, {10, 0}}},
        {[this] { gShiftDown = 0; car_.vehicleClass = 10; }, 1, {{9, 0}, {10, 1}}},
        {[this] { session_.child = true; car_.vehicleClass = 0; }, 1, {{9, 0}, {10, 0}}}}},
  };
  for (const Script& s : scripts) Run(s);
}

// Two angles are followed: the stored one grows by 0.004 rad per update to 0.16 after 40, while
// the command sent to the car may lead the car's real angle by at most 0.016.
TEST_F(DriverControlsTest, KeyboardSteeringHoldsAndStaysNearTheCar) {
  gConfig.steerKb = 1;
  gConfig.speedSteerReductionKb = 0.0f;
  Hold('J');
  float commanded = 0.0f;
  for (int i = 0; i < 40; ++i) {
    DriverControls::Update(dc_, 1);
    EXPECT_NEAR(dc_.keyboardSteerAngle, std::min(0.004f * (i + 1), 30.0f * kPi / 180.0f), 1e-5f);
    const float lock = 30.0f * kPi / 180.0f;
    // Undoes the word's scaling. Left is a positive angle but a word below 32768, hence the minus:
    // 31767 gives 1001 / 32767 x 0.5236 = 0.016 rad.
    commanded = -(static_cast<float>(car_.controls[ControlWord::kSteer]) - 32768.0f) / 32767.0f * lock;
    EXPECT_LE(std::fabs(commanded - car_.steerAngle), 0.016f + 1e-4f);
    // Moved after the check, so the lead is measured against the angle that Update itself saw.
    car_.steerAngle += 0.5f * (commanded - car_.steerAngle);  // the car follows slowly
  }
  const float held = dc_.keyboardSteerAngle;
  Hold('K');  // both keys: the angle stays
  for (int i = 0; i < 5; ++i) DriverControls::Update(dc_, 1);
  EXPECT_EQ(dc_.keyboardSteerAngle, held);
  Hold('J', false);
  Hold('K', false);
  DriverControls::Update(dc_, 1);  // neither: back toward the centre at the return rate
  // The return rate of 0.002 rad per update is half the turning rate.
  EXPECT_NEAR(dc_.keyboardSteerAngle, held - 0.002f, 1e-5f);
}

TEST_F(DriverControlsTest, StabilisedKeyboardSteering) {
  gConfig.steerKb = 2;
  gConfig.speedSteerReductionKb = 0.0f;
  // With the identity matrix, world and car axes coincide, so the velocity set below points
  // straight ahead without any sideways part.
  car_.orientation = Mat3{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};  // right x, forward y
  car_.steeredWheelCount = 2;
  car_.steeredWheelGrip[0] = 0.8f;
  car_.steeredWheelGrip[1] = 1.0f;
  // Standing: the full lock is the target.
  Hold('J');
  // Enough updates for the angle to settle, so the check sees the target and not the rate of
  // approach.
  for (int i = 0; i < 200; ++i) DriverControls::Update(dc_, 1);
  EXPECT_NEAR(dc_.keyboardSteerAngle, 30.0f * kPi / 180.0f, 1e-5f);
  // At speed going straight: the target is the grip's angle, arctan(1) x 0.8.
  car_.velocity = {0.0f, 30.0f, 0.0f};
  // Velocity and speed are separate fields and have to agree. The new target, 0.785 x 0.8 = 0.628
  // rad, lies above the 0.524 rad reached while standing, so the angle climbs further.
  car_.speed = 30.0f;
  for (int i = 0; i < 200; ++i) DriverControls::Update(dc_, 1);
  EXPECT_NEAR(dc_.keyboardSteerAngle, kPi / 4.0f * 0.8f, 1e-4f);
}

TEST_F(DriverControlsTest, PacketsOnlyOnAChangeInMultiplayer) {
  gMultiplayerOn = 1;
  using Packets = std::vector<std::vector<uint8_t>>;
  Hold('B');
  DriverControls::Update(dc_, 1);
  DriverControls::Update(dc_, 1);
  // Byte 0 is the packet type, 30 for the horn and 31 for the flash, and byte 1 the new word. Two
  // updates with B held give one packet.
  EXPECT_EQ(testsupport::QueuedPackets(), (Packets{{30, 3, 0, 0}}));
  Hold('B', false);
  Hold('G');
  DriverControls::Update(dc_, 1);
  // Reading the queue does not empty it, so the first packet is listed again; the horn's packet
  // goes ahead of the flash's.
  EXPECT_EQ(testsupport::QueuedPackets(), (Packets{{30, 3, 0, 0}, {30, 0, 0, 0}, {31, 1, 0, 0}}));
  EXPECT_EQ(dc_.hornChanged, 1);
  EXPECT_EQ(dc_.flashChanged, 1);

  // A car without a horn: word 9 stays 0 and no packet 30 goes out.
  testsupport::DropQueuedPackets();
  Hold('G', false);
  car_.vehicleClass = 11;
  Hold('B');
  DriverControls::Update(dc_, 1);
  EXPECT_EQ(car_.controls[ControlWord::kHorn], 0);
  EXPECT_EQ(testsupport::QueuedPackets(), (Packets{{31, 0, 0, 0}}));

  // Alone, or while a multiplayer replay plays: nothing is sent.
  testsupport::DropQueuedPackets();
  car_.vehicleClass = 0;
  // The horn goes from 0 to 3 in the next update, a change that would otherwise be sent, so the
  // empty queue shows the replay holding it back. The word itself still follows the key.
  gMprPlaying = 1;
  DriverControls::Update(dc_, 1);
  gMprPlaying = 0;
  gMultiplayerOn = 0;
  DriverControls::Update(dc_, 1);
  EXPECT_TRUE(testsupport::QueuedPackets().empty());
  EXPECT_EQ(car_.controls[ControlWord::kHorn], 3);
}

TEST_F(DriverControlsTest, ResetKeyAsksForAResetOncePerPress) {
  Hold(32);
  DriverControls::Update(dc_, 1);
  DriverControls::Update(dc_, 1);  // held: no second request
  EXPECT_EQ(rules_.reports, std::vector<uint32_t>{1});
  Hold(32, false);
  // This update lets the controls see the key up; without it the second press would look like one
  // long hold.
  DriverControls::Update(dc_, 1);
  Hold(32);
  DriverControls::Update(dc_, 1);
  EXPECT_EQ(rules_.reports, (std::vector<uint32_t>{1, 1}));
}

TEST_F(DriverControlsTest, KeyboardOnlyDriveWithoutController) {
  // Needs a machine with no controller attached; the assertions end the test early otherwise.
  ASSERT_EQ(InitDirectInputDevices(), 0);
  ASSERT_EQ(gControllerCount, 0);
  gConfig.steerKb = 1;
  Hold(1);    // accelerate
  Hold('K');  // steer right
  for (int i = 0; i < 10; ++i) {
    // The keys were set once before the loop, so polling has to leave them as they are for the
    // throttle to climb on every pass.
    PollAssignedControls();
    DriverControls::Update(dc_, 1);
  }
  // Ten updates of 0.06 each: 0.6 x 65535 = 39321.
  EXPECT_EQ(car_.controls[ControlWord::kThrottle], 39321);  // 0.6
  EXPECT_EQ(car_.controls[ControlWord::kBrake], 0);
  EXPECT_GT(car_.controls[ControlWord::kSteer], 32768);
  EXPECT_EQ(car_.controls[ControlWord::kShifterGear], 255);
  ReleaseControllers();
}

TEST(InterpolateWord, ReachesTheNewValueOnTheLastStep) {
  EXPECT_EQ(InterpolateWord(0, 65535, 1), 65535);
  // One third of the way, 65535 / 3. Called again with 2 and then 1, the function covers half of
  // the rest and then all of it.
  EXPECT_EQ(InterpolateWord(0, 65535, 3), 21845);
  EXPECT_EQ(InterpolateWord(100, 0, 0), 0);  // n below 1 counts as 1
}

}  // namespace
