// The in-game keys: one table of key, state and effect (view, speed, HUD
// line, queued packet, race action, menu), then the view operations around
// them: viewed-car cycling, forced cockpit, the outside program's camera,
// the field-of-view keys, the outside views' zoom and rotation, and the race
// action that waits for a connecting guest.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "base/config.h"
#include "base/frame.h"
#include "base/mainwindow.h"
#include "base/simmath.h"
#include "base/smallfiles.h"
#include "base/texts.h"
#include "gfx/display.h"
#include "gfx/frame.h"
#include "gfx/view.h"
#include "input/controls.h"
#include "race/camera.h"
#include "race/gamesession.h"
#include "race/ingamekeys.h"
#include "race/racestart.h"
#include "race/racestate.h"
#include "services/hud.h"
#include "services/ingamescreens.h"
#include "services/input_devices.h"
#include "net/network.h"
#include "services/session.h"
#include "services/sound.h"
#include "support/installed.h"
#include "support/queued_packets.h"
#include "support/recording_reports.h"
#include "ui/msglines.h"
#include "ui/screen.h"
#include "vehicle/car.h"

namespace {

using sim::kPi;

// Every fake writes what it was asked into one log, and each packet that
// went into the transport's queue takes its place there ("queue <bytes>").
std::vector<std::string>* gLog = nullptr;
// Points at the running fixture's record of queued packets. It is null between TearDown and the
// next SetUp, and LogQueued then does nothing.
testsupport::TransportLog* gSent = nullptr;
// How many of the packets in gSent are already in the log. It must go back to 0 whenever that
// record is cleared, or the first new packets would be skipped as already logged.
size_t gSentLogged = 0;
// Copies the packets queued since the last call into the log, one line each with the bytes in
// decimal, so the four bytes 17, 5, 7, 0 become "queue 17 5 7 0". The counter moves past each
// packet, so repeated calls add nothing twice.
void LogQueued() {
  if (!gLog || !gSent) return;
  const std::vector<std::vector<uint8_t>> packets = gSent->Packets();
  for (; gSentLogged < packets.size(); ++gSentLogged) {
    std::string line = "queue";
    for (uint8_t b : packets[gSentLogged]) {
      line.push_back(' ');
      line.append(std::to_string(b));
    }
    gLog->push_back(line);
  }
}
// Pending packets are written first, so a packet queued before a fake was called also stands
// before that fake's line. Without a current log the line is dropped.
void Log(const std::string& line) {
  LogQueued();
  if (gLog) gLog->push_back(line);
}

// Keeps the panel as real state, because the key handling reads it back through PanelMode to
// choose between opening and closing.
struct FakeHud : testsupport::Installed<HudProvider, NullHud> {
  InRacePanel panel = InRacePanel::kNone;
  int32_t pending = 0;
  void SetMessageLine(const char* text, uint32_t) override { Log(std::string("hud ") + text); }
  InRacePanel PanelMode() override { return panel; }
  void SetPanelMode(InRacePanel mode) override {
    // Only a change is logged; setting the mode that is already there leaves the log empty.
    if (mode != panel) Log("panel " + std::to_string(static_cast<int32_t>(mode)));
    panel = mode;
  }
  // Stored and not logged: tests read `pending` directly, and the key table reports a race action
  // from gDeferredRaceAction instead.
  void SetPendingAction(int32_t action) override { pending = action; }
};

struct FakeNetwork : testsupport::Installed<NetworkProvider, NullNetwork> {
  int32_t LocalPlayerId() override { return 7; }
  void TryJoinRace() override { Log("join"); }
  // The comma operator logs first and then gives 1 as the result; the three requests below do the
  // same.
  int32_t RequestEnterPits() override { return Log("pits"), 1; }
  int32_t RequestSpectate() override { return Log("spectate"), 1; }
  int32_t RequestRestart() override { return Log("restart"), 1; }
  int32_t RequestQualify() override { return Log("qualify"), 1; }
  void SupportVote() override { Log("vote"); }
};

struct FakeSession : testsupport::Installed<SessionProvider, NullSession> {
  void RequestEndRace() override { Log("end race"); }
};

struct FakeSound : testsupport::Installed<SoundProvider, NullSound> {
  void PlayUiSound(UiSound sound) override { Log("sound " + std::to_string(static_cast<int32_t>(sound))); }
  void ToggleSound() override { Log("sound toggle"); }
};

struct FakeScreens : testsupport::Installed<InGameScreensProvider, NullInGameScreens> {
  void OpenRaceMenu(ScreenBase*, RaceMenuMode mode) override {
    Log("menu " + std::to_string(static_cast<uint32_t>(mode)));
  }
  void OpenLayoutEditor(ScreenBase*) override {
    // Reads freeView at the moment of the call, so "editor free view 1" shows that the free view
    // was switched on before the editor opened, not after it.
    Log("editor free view " + std::to_string(gGameSession ? gGameSession->freeView : 0));
  }
};

// SetUp, TearDown and the members are public because the key table's setup functions reach them
// through an InGameKeys reference, and because the table test calls SetUp and TearDown itself for
// each row.
class InGameKeys : public ::testing::Test {
 public:
  // Puts back the global state that tests and table rows change: configuration, key assignments,
  // held keys, race state, session and host flags. gScriptedMode and gDedicatedHost are not among
  // them; TearDown clears those.
  void SetUp() override {
    SetConfigDefaults();
    InitTrigTables();
    InitFixedConstants();
    ResetTexts();
    SetDefaultAssignments();
    gDisplayWidth = 640, gDisplayHeight = 480;
    ConstructMainView();
    BackgroundStackClear();
    std::memset(&gCarView, 0, sizeof gCarView);
    std::memset(gKeyState, 0, sizeof gKeyState);
    gLog = &log_;
    log_.clear();
    sent_.Clear();
    gSent = &sent_;
    // Belongs with sent_.Clear() above: the record is empty again, so counting starts at its first
    // packet.
    gSentLogged = 0;
    reports_.messages.clear();
    hud_.panel = InRacePanel::kNone, hud_.pending = 0;
    gRaceState = RaceState();
    gRaceState.created = 1;
    // Three slots with player ids 1 to 3, one above the slot index, so player 3 sits in slot 2.
    // None is the local driver until MakeLocal changes slot 0 to kind 0.
    for (int i = 0; i < 3; ++i) {
      RaceSlot& slot = gRaceState.slots[i];
      slot.info = PlayerInfo{};
      slot.info.kind = 2;
      slot.info.playerId = static_cast<uint8_t>(i + 1);
      // The slots only borrow the fixture's cars, which is why TearDown replaces the whole race
      // state before the cars go away.
      slot.car = &cars_[i];
    }
    gRaceState.slotCount = 3;
    session_.screen = &screen_;
    session_.running = 1;
    // Viewing starts at car 0, so in the key table Tab leads to car 1 and Shift+Tab wraps to car
    // 2.
    session_.viewedCar = &cars_[0];
    gGameSession = &session_;
    gViewMode = ViewMode::kFollow;
    gGameMode = GameMode::kLive;
    gSessionPhase = SessionPhase::kRace;
    gMultiplayerOn = 0;
    gMprPlaying = 0;
    gHostOptions = 0;
    gShiftDown = 0;
    gGuestConnecting = 0;
    gDeferredRaceAction = 0;
    gAutomaticJoin = 0;
    gSprRecording = 0;
    gMessageBlock = MessageBlock::kNone;
    gGameClock.gameSpeed = 1.0f;
  }
  // The globals point into this fixture object, which is destroyed after the test, so they are
  // cleared here to keep later code from reaching dead objects.
  void TearDown() override {
    gLog = nullptr;
    gSent = nullptr;
    gGameSession = nullptr;
    gShiftDown = 0;
    gDeferredRaceAction = 0;
    gGameClock.gameSpeed = 1.0f;
    gRaceState = RaceState();
    gHostOptions = 0;
    // SetUp does not touch this flag or the next one. Without these two lines the lesson and
    // dedicated host rows of the key table would carry over into whatever runs after them.
    gScriptedMode = 0;
    gDedicatedHost = 0;
  }
  // The local driver in slot 0.
  void MakeLocal() {
    // Both marks of a local driver are set together: the slot's kind and the session's localCar.
    // As SetUp already views car 0, the viewed car is then the driver's own.
    gRaceState.slots[0].info.kind = 0;
    session_.localCar = &cars_[0];
  }
  // Sends one key through the session's message handler, the same entry for plain, shifted and
  // special keys. Shift is held only for the duration of the call, so it cannot leak into the next
  // key.
  void Key(int32_t code, bool shift = false) {
    gShiftDown = shift ? 1 : 0;
    session_.HandleMessage(kInputKey, &code);
    // Catches packets that no later fake call would flush, such as the speed request to the host,
    // whose row expects nothing but the "queue" line.
    LogQueued();
    gShiftDown = 0;
  }

  Car cars_[3];
  GameSession session_;
  ScreenBase screen_{};
  std::vector<std::string> log_;
  testsupport::TransportLog sent_;
  testsupport::RecordingReports reports_;
  FakeHud hud_;
  FakeNetwork net_;
  FakeSession sessionProvider_;
  FakeSound sound_;
  FakeScreens screens_;
};

// An empty log gives an empty string, so a row that expects "" asserts that the key had no
// recorded effect at all.
std::string Joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) {
    if (!s.empty()) s.append(" | ");
    s.append(l);
  }
  return s;
}

// One row of the key table. `setup` may be null; otherwise it runs on the fresh state before the
// values are sampled, so its own changes are not reported as effects of the key.
struct KeyCase {
  const char* name;
  int32_t code;
  bool shift;
  std::function<void(InGameKeys&)> setup;
  const char* expected;  // the log, with the race action, view, speed and message lines added
};

TEST_F(InGameKeys, EachKeyDoesWhatItsStateAsks) {
  // In the speed rows the "hud" part is the message and the "speed" part appears only if the value
  // changed. Halving 1 gives 0.5 and both parts; at the limits 0.125 and 32 only the message
  // remains. 0.475 doubled is 0.95, which is shown and stored as 1. A key of -1 means unassigned:
  // X and R get their race meaning only once the control that uses them by default has given them
  // up.
  const std::vector<KeyCase> cases = {
      {"Shift+A opens the sound editor", 'A', true, nullptr, "panel 2"},
      {"Shift+A closes it", 'A', true, [](InGameKeys& t) { t.hud_.panel = InRacePanel::kEngineEditor; }, "panel 0"},
      {"Shift+L opens the suspension panel", 'L', true, nullptr, "panel 1"},
      {"4 shows the racing line", '4', false, nullptr, "line 1"},
      {"4 refused when the host forces the cockpit", '4', false, [](InGameKeys&) { gHostOptions = 0x100; },
       "message Force cockpit view : racing line display is not available"},
      {"4 refused while hot lapping", '4', false, [](InGameKeys&) { gRaceState.hotLapMode = 1; },
       "message Hot lapping racing line display is not available"},
      {"Tab views the next car", 9, false, nullptr, "viewed 1"},
      {"Shift+Tab wraps back to the last car", 9, true, nullptr, "viewed 2"},
      {"Shift+F2 halves the speed", kKeyShiftF2, false, nullptr, "hud Time x 0.500 | speed 0.5"},
      {"halving stops at 0.125", kKeyShiftF2, false, [](InGameKeys&) { gGameClock.gameSpeed = 0.125f; },
       "hud Time x 0.125"},
      {"doubling stops at 32", kKeyShiftF3, false, [](InGameKeys&) { gGameClock.gameSpeed = 32.0f; },
       "hud Time x 32.000"},
      {"0.95 shows as 1.0", kKeyShiftF3, false, [](InGameKeys&) { gGameClock.gameSpeed = 0.475f; },
       "hud Time x 1.000 | speed 1"},
      {"online the speed keys ask the host", kKeyShiftF2, false, [](InGameKeys&) { gMultiplayerOn = 1; },
       "queue 17 5 7 0"},
      {"Shift+F1 the default view with Driver Pos View", kKeyShiftF1, false,
       [](InGameKeys&) { gConfig.driverPosView = 1; }, "view 4"},
      {"forced cockpit turns the default 4 into 3", kKeyShiftF1, false,
       [](InGameKeys&) { gConfig.driverPosView = 1, gHostOptions = 0x100; }, "view 3"},
      {"Shift+V skips the views the host forbids", 'V', true,
       [](InGameKeys& t) { t.MakeLocal(), gHostOptions = 0x100, gViewMode = ViewMode::kDriver; }, "view 1"},
      {"Shift+M cycles the cockpit mirror", 'M', true,
       [](InGameKeys&) { gViewMode = ViewMode::kDriver, gConfig.mirrorInternal = 1; }, "hud mirror : virtual | mirror 2"},
      {"a mirror mode outside 0..3 changes nothing", 'M', true,
       [](InGameKeys&) { gViewMode = ViewMode::kDriver, gConfig.mirrorInternal = 7; }, ""},
      {"N cycles the names", 'N', false, nullptr, "hud names over cars | names 1"},
      {"Shift+N toggles the sound", 'N', true, nullptr, "sound toggle"},
      {"Shift+J joins without a local driver", 'J', true, nullptr, "action 1"},
      {"Shift+P asks for the pits", 'P', true, nullptr, "action 2"},
      {"1 offline without a recording", '1', false, nullptr, "message Replay was not being recorded"},
      {"1 online supports the vote", '1', false, [](InGameKeys&) { gMultiplayerOn = 1; }, "vote"},
      {"Page Down moves the results on", kKeyPageDown, false, nullptr, "rows 4"},
      {"Esc offline opens the menu", 27, false, nullptr, "menu 0"},
      {"Esc closes an open panel first", 27, false, [](InGameKeys& t) { t.hud_.panel = InRacePanel::kSuspension; }, "panel 0"},
      {"Esc cancels an automatic join", 27, false, [](InGameKeys&) { gAutomaticJoin = 1; },
       "message Cancelled automatic join"},
      {"X is shift down by default: nothing else", 'X', false, nullptr, ""},
      {"X unassigned ends the race", 'X', false,
       [](InGameKeys&) { gActionAssignments[ACT_SHIFT_DOWN].key = -1; }, "action 6"},
      {"Q is the handbrake by default", 'Q', false, nullptr, ""},
      {"R unassigned without a local driver", 'R', false,
       [](InGameKeys&) { gActionAssignments[ACT_REAR_VIEW].key = -1; },
       "message No vote - no local drivers in race"},
      {"R unassigned with a local driver", 'R', false,
       [](InGameKeys& t) { gActionAssignments[ACT_REAR_VIEW].key = -1, t.MakeLocal(); }, "action 4"},
      {"minus blocks messages, online told", 189, false, [](InGameKeys&) { gMultiplayerOn = 1; },
       "queue 64 1 0 0 | block 1"},
      {"Shift+C asks for the controllers", 'C', true, nullptr, "hud Reinitialised Controllers"},
      {"a key without a meaning", 'Z', false, nullptr, "sound 3"},
      {"a waiting race action takes every key", 'A', true, [](InGameKeys&) { gDeferredRaceAction = 3; }, ""},
      {"in a multiplayer replay X stops the session", 'X', false, [](InGameKeys&) { gMprPlaying = 1; },
       "stopped"},
      {"Shift+U opens the layout editor with the free view", 'U', true, nullptr, "editor free view 1"},
      {"Shift+U not while a replay is watched", 'U', true, [](InGameKeys&) { gGameMode = GameMode::kReplay; }, ""},
      {"Shift+U not in a lesson", 'U', true, [](InGameKeys&) { gScriptedMode = 1; }, ""},
      {"Shift+U not on a dedicated host", 'U', true, [](InGameKeys&) { gDedicatedHost = 1; }, ""},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row starts from a clean state inside the one fixture object. TearDown comes first
    // because it clears flags that SetUp leaves alone.
    TearDown();
    SetUp();
    if (c.setup) c.setup(*this);
    // The values are sampled after the row's setup and before the key. The row with race action 3
    // already waiting therefore expects an empty log: the action is the same before and after.
    const ViewMode view = gViewMode;
    const int32_t mirror = gConfig.mirrorInternal, names = gConfig.showNames;
    const MessageBlock block = gMessageBlock;
    const int32_t action = gDeferredRaceAction;
    const float speed = gGameClock.gameSpeed;
    const uint8_t line = session_.knowledgeDisplay, rows = gRaceState.resultsFirstRow;
    Car* viewed = session_.viewedCar;
    Key(c.code, c.shift);
    // From here on lines are appended in a fixed order, after everything the fakes and the packet
    // queue logged. The order within an expected string is thus partly this code's order and not
    // the order of events: "queue 64 1 0 0 | block 1" does not say which happened first.
    for (const std::string& m : reports_.messages) log_.push_back("message " + m);
    if (gDeferredRaceAction != action) log_.push_back("action " + std::to_string(gDeferredRaceAction));
    if (gViewMode != view) log_.push_back("view " + std::to_string(static_cast<int32_t>(gViewMode)));
    if (gGameClock.gameSpeed != speed) {
      char s[48];
      // %g drops trailing zeros, so the appended text is "speed 0.5" or "speed 1", while the
      // message line for the same change has three decimals.
      std::snprintf(s, sizeof s, "speed %g", static_cast<double>(gGameClock.gameSpeed));
      log_.push_back(s);
    }
    if (gConfig.mirrorInternal != mirror) log_.push_back("mirror " + std::to_string(gConfig.mirrorInternal));
    if (gConfig.showNames != names) log_.push_back("names " + std::to_string(gConfig.showNames));
    if (gMessageBlock != block) log_.push_back("block " + std::to_string(static_cast<int32_t>(gMessageBlock)));
    if (session_.knowledgeDisplay != line) log_.push_back("line " + std::to_string(session_.knowledgeDisplay));
    if (gRaceState.resultsFirstRow != rows) log_.push_back("rows " + std::to_string(gRaceState.resultsFirstRow));
    // The pointer difference gives the car's index, which holds only while the viewed car is an
    // element of cars_.
    if (session_.viewedCar != viewed) log_.push_back("viewed " + std::to_string(session_.viewedCar - cars_));
    if (!session_.running) log_.push_back("stopped");
    // EXPECT and not ASSERT, so a failing row does not hide the rows after it; the trace above
    // names the row.
    EXPECT_EQ(Joined(log_), c.expected);
  }
}

TEST_F(InGameKeys, ARaceActionWaitsForAConnectingGuestAndRunsOnce) {
  // Shift+S only requests action 3. The fake network's "spectate" line comes when
  // RunDeferredRaceAction carries it out.
  Key('S', true);
  EXPECT_EQ(hud_.pending, 3);
  gGuestConnecting = 1;
  RunDeferredRaceAction();
  // Neither the key nor the run with a guest connecting reached the network; the action is held,
  // not dropped.
  EXPECT_TRUE(log_.empty());
  gGuestConnecting = 0;
  RunDeferredRaceAction();
  // The second run must add nothing: the action is cleared once it has been carried out.
  RunDeferredRaceAction();
  EXPECT_EQ(Joined(log_), "spectate");
  EXPECT_EQ(hud_.pending, 0);
  // The end-race action goes to the session.
  log_.clear();
  RaceActionRequest(6, 1);
  RunDeferredRaceAction();
  EXPECT_EQ(Joined(log_), "end race");
}

TEST_F(InGameKeys, CyclingFollowsTheRaceOrderThenTheOtherSlots) {
  // Order: slot 2 then slot 0; slot 1 is not ordered and comes last.
  gRaceState.orderCount = 2;
  // The entries are slot indices. With slot 1 appended the cycle is 2, 0, 1 and then 2 again.
  gRaceState.order[0] = 2, gRaceState.order[1] = 0;
  session_.viewedCar = &cars_[2];
  // A second argument of 0 steps forward and 1 steps backward.
  CycleViewedCar(&session_, 0);
  EXPECT_EQ(session_.viewedCar, &cars_[0]);
  CycleViewedCar(&session_, 0);
  EXPECT_EQ(session_.viewedCar, &cars_[1]);
  CycleViewedCar(&session_, 0);
  EXPECT_EQ(session_.viewedCar, &cars_[2]);
  // Backward from the first in the cycle wraps to its end, which is the unordered slot 1.
  CycleViewedCar(&session_, 1);
  EXPECT_EQ(session_.viewedCar, &cars_[1]);
  // In qualifying the order is not used: slot order.
  gSessionPhase = SessionPhase::kQualifying;
  session_.viewedCar = &cars_[0];
  CycleViewedCar(&session_, 0);
  EXPECT_EQ(session_.viewedCar, &cars_[1]);
  // One car cycles to itself; none clears the viewed car.
  gRaceState.slots[1].car = gRaceState.slots[2].car = nullptr;
  session_.viewedCar = &cars_[0];
  CycleViewedCar(&session_, 0);
  EXPECT_EQ(session_.viewedCar, &cars_[0]);
  // The viewed car still points at car 0 when its slot loses it, so cycling has to clear the
  // pointer and not keep a car that no slot has.
  gRaceState.slots[0].car = nullptr;
  CycleViewedCar(&session_, 1);
  EXPECT_EQ(session_.viewedCar, nullptr);
}

TEST_F(InGameKeys, TheHostsForcedCockpitHoldsForTheOwnCarOnly) {
  MakeLocal();
  // Bit 0x100 is the host's forced cockpit. For the own car views 0 and 4 then end in the driver
  // view, while view 1 is still allowed.
  gHostOptions = 0x100;
  SetCameraView(4);
  EXPECT_EQ(gViewMode, ViewMode::kDriver);
  SetCameraView(0);
  EXPECT_EQ(gViewMode, ViewMode::kDriver);
  SetCameraView(1);
  EXPECT_EQ(gViewMode, ViewMode::kHeli);
  // Assigned directly and not through ViewCar, so the next call alone decides the view mode. For
  // another driver's car view 4 is granted.
  session_.viewedCar = &cars_[1];
  SetCameraView(4);
  EXPECT_EQ(gViewMode, ViewMode::kCustom);
  // The values just outside the range 0 to 4; both are ignored and the mode stays as it was.
  for (int32_t bad : {-1, 5}) {
    SetCameraView(bad);
    EXPECT_EQ(gViewMode, ViewMode::kCustom);
  }
  // Viewing the own car again in view 4 falls back to the cockpit.
  ViewCar(&cars_[0]);
  EXPECT_EQ(gViewMode, ViewMode::kDriver);
  EXPECT_EQ(DefaultViewMode(), ViewMode::kDriver);
  // An unknown player id changes nothing; a known one views its car.
  ViewPlayer(99);
  EXPECT_EQ(session_.viewedCar, &cars_[0]);
  ViewPlayer(3);
  EXPECT_EQ(session_.viewedCar, &cars_[2]);
}

TEST_F(InGameKeys, TheOutsideProgramsCameraIsClampedAndIgnoredOutsideCockpitViews) {
  float out[6];
  gViewMode = ViewMode::kHeli;
  SetCameraPosition(1, 2, 3, 0.5f, 0, 0, 0);
  EXPECT_EQ(IsCameraPositionSet(), 0);
  EXPECT_EQ(session_.cameraPositionSet, 0u);
  gViewMode = ViewMode::kDriver;
  // The arguments are three coordinates, three angles and a time. The first angle is limited to pi
  // either way and the other two to half of pi: 4.0 becomes about 3.14, -2.0 about -1.57 and 2.0
  // about 1.57.
  SetCameraPosition(1, 2, 3, 4.0f, -2.0f, 2.0f, -1.0f);  // a negative time jumps
  ASSERT_EQ(IsCameraPositionSet(), 1);
  GetCameraPosition(out);
  EXPECT_FLOAT_EQ(out[3], kPi);
  EXPECT_FLOAT_EQ(out[4], -kPi / 2);
  EXPECT_FLOAT_EQ(out[5], kPi / 2);
  // After a jump the profiles already stand at their targets, and they hold the clamped angle, not
  // the 4.0 passed in.
  EXPECT_FLOAT_EQ(session_.externalProfiles[0].position, 1.0f);
  EXPECT_FLOAT_EQ(session_.externalProfiles[3].position, kPi);
  // A value that is not finite leaves the camera as it is.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  SetCameraPosition(nan, 0, 0, 0, 0, 0, 0);
  // A bad time rejects the whole call, so the valid 5 is not taken over either and the coordinate
  // stays 1.
  SetCameraPosition(5, 0, 0, 0, 0, 0, std::numeric_limits<float>::infinity());
  GetCameraPosition(out);
  EXPECT_FLOAT_EQ(out[0], 1.0f);
  // With a time the profiles glide: halfway they stand between.
  SetCameraPosition(3, 2, 3, 0, 0, 0, 1.0f);
  // Fifty steps of 0.01 s are half of the one second asked for, so the profile must be strictly
  // between its old position 1 and its target 3.
  for (int i = 0; i < 50; ++i) session_.externalProfiles[0].Step(0.01f);
  EXPECT_GT(session_.externalProfiles[0].position, 1.0f);
  EXPECT_LT(session_.externalProfiles[0].position, 3.0f);
  // Ends the glide at once by putting the profiles on their targets.
  ResetCameraProfiles();
  EXPECT_FLOAT_EQ(session_.externalProfiles[0].position, 3.0f);
  // Outside the cockpit views the targets read as zeros.
  gViewMode = ViewMode::kTrackCamera;
  GetCameraPosition(out);
  EXPECT_EQ(out[0], 0.0f);
  gViewMode = ViewMode::kDriver;
  // Back in a cockpit view first, so the zero read below comes from the release and not from the
  // view mode.
  ReleaseCameraPosition();
  EXPECT_EQ(IsCameraPositionSet(), 0);
  EXPECT_EQ(session_.externalCamera, 0);
  GetCameraPosition(out);
  EXPECT_EQ(out[0], 0.0f);
}

TEST_F(InGameKeys, FieldOfViewKeysAccelerateThenRoundWhenReleased) {
  gViewMode = ViewMode::kDriver;
  gTripleScreen = 0;
  gConfig.userFov = 90.0f;
  session_.useControllerButtons = 1;
  gActionAssignments[ACT_ZOOM_OUT].key = '6';
  gKeyState['6'] = 1;
  // Ten frames of 100 ms with the key held. The key time runs 100, 200, 300, 400, 500 and then
  // stays at 500, which sums to 4000; times 0.006 that is 24 degrees, from 90 to 114.
  for (int i = 0; i < 10; ++i) FieldOfViewKeys(&session_, 100);
  // The key time grows by 100 ms a frame up to 500: 0.06 x (100 + .. + 500 + 5 x 500) x 0.1.
  EXPECT_EQ(session_.fovKeyTime, 500);
  EXPECT_NEAR(gConfig.userFov, 90.0f + 0.006f * (1500.0f + 2500.0f), 0.01f);
  gKeyState['6'] = 0;
  // Cleared so that the comparison below sees only what the frame of the release logs.
  log_.clear();
  FieldOfViewKeys(&session_, 100);
  // An exact comparison is right here: the release rounds away the small float error that the held
  // frames built up.
  EXPECT_EQ(gConfig.userFov, 114.0f);
  EXPECT_EQ(session_.fovKeyTime, 0);
  // The octal escape \260 is the single byte 0xB0, the degree sign in Latin-1.
  EXPECT_EQ(Joined(log_), "hud FOV 114\260");
  // Held long enough it stops at 160.
  gKeyState['6'] = 1;
  // The key time starts again from 0, adding 9 degrees over five frames and then 3 a frame. The 46
  // degrees left to 160 take about 18 frames, so most of the hundred push against the limit.
  for (int i = 0; i < 100; ++i) FieldOfViewKeys(&session_, 100);
  EXPECT_EQ(gConfig.userFov, 160.0f);
}

TEST_F(InGameKeys, OutsideZoomAndRotationStayInRangeAndRestTogether) {
  gViewMode = ViewMode::kTrackCamera;
  session_.useControllerButtons = 1;
  gActionAssignments[ACT_ZOOM_IN].key = '5';
  gActionAssignments[ACT_RIGHT_VIEW].key = 'E';
  gKeyState['5'] = gKeyState['E'] = 1;
  // One second in steps of 0.01 s: the zoom goes from 1 to 2 and the rotation reaches a quarter
  // turn.
  for (int i = 0; i < 100; ++i) UpdateOutsideCamera(&session_, 0.01f);
  EXPECT_NEAR(session_.cameraZoom, 2.0f, 1e-3f);
  EXPECT_NEAR(session_.outsideRotation, kPi / 2, 1e-3f);
  // Three more seconds would take the zoom to 5 at that pace, so 3 is its limit. The roll checked
  // below still matches a quarter turn, so the rotation has stopped there as well.
  for (int i = 0; i < 300; ++i) UpdateOutsideCamera(&session_, 0.01f);
  EXPECT_EQ(session_.cameraZoom, 3.0f);
  // The field of view shrinks as the zoom grows: a third at zoom 3, and the full value again at
  // rest.
  EXPECT_NEAR(OutsideCameraFovScale(&session_), 1.0f / 3.0f, 1e-3f);
  // The roll is an integer angle with about 10430 units to the radian, so a quarter turn is about
  // 16383; the tolerance of 2 covers rounding.
  EXPECT_NEAR(OutsideCameraRoll(&session_), RoundToInt(kPi / 2 * 10430.0f), 2);
  // Zoom in and out together, left and right together: back to rest.
  gActionAssignments[ACT_ZOOM_OUT].key = '6';
  gActionAssignments[ACT_LEFT_VIEW].key = 'W';
  // The zoom-in and right keys are still down from above, so now both opposing pairs are held.
  gKeyState['6'] = gKeyState['W'] = 1;
  for (int i = 0; i < 100; ++i) UpdateOutsideCamera(&session_, 0.01f);
  // Compared exactly: the values must land on their rest positions and not merely come close to
  // them.
  EXPECT_EQ(session_.cameraZoom, 1.0f);
  EXPECT_EQ(session_.outsideRotation, 0.0f);
  EXPECT_NEAR(OutsideCameraFovScale(&session_), 1.0f, 1e-3f);
  // The overhead view keeps the zoom at 1.
  gViewMode = ViewMode::kHeli;
  session_.cameraZoom = 2.5f;
  // A single step of 0.01 s is enough in this view: the zoom is set back at once and does not
  // glide.
  UpdateOutsideCamera(&session_, 0.01f);
  EXPECT_EQ(session_.cameraZoom, 1.0f);
  EXPECT_EQ(OutsideCameraRoll(&session_), 0);
}

}  // namespace
