// The entry screen: what it sets when it opens, the menu's elements, the
// exit question, the replay request and its refusals, the host restart and
// the exit requests it serves.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/config.h"
#include "base/frame.h"
#include "base/mainwindow.h"
#include "base/runstate.h"
#include "base/texts.h"
#include "gfx/frame.h"
#include "race/racestate.h"
#include "screens/entryscreen.h"
#include "screens/least_screens.h"
#include "screens/setupscreen.h"
#include "services/commands.h"
#include "net/network.h"
#include "services/remote.h"
#include "support/test_support.h"
#include "ui/buttons.h"
#include "ui/frame.h"
#include "ui/modal.h"
#include "ui/msglines.h"
#include "world/trackworld.h"

namespace {

class RecordingCommands : public NullCommands {
 public:
  void RunScript(const char* name, LineOrigin) override { scripts.push_back(name); }
  bool StartHost(ScreenBase*) override { return ++hostStarts, true; }
  void StopHost() override { ++hostStops; }
  std::vector<std::string> scripts;
  int hostStarts = 0;
  int hostStops = 0;
};

class RecordingNetwork : public NullNetwork {
 public:
};

class RecordingRemote : public NullRemote {
 public:
  void ExolinkClearButtons(int32_t host) override { cleared.push_back(host); }
  std::vector<int32_t> cleared;
};

uint32_t gClockMs = 0;

// One frame of the entry screen after `ms` game milliseconds, with a fresh
// element list.
ScreenBase* Frame(ScreenBase* screen, int32_t ms = 40) {
  gClockMs += static_cast<uint32_t>(ms);
  FrameTimes t;
  t.gameMs = ms;
  t.gameTimeMs = gClockMs;
  BeginInterfaceFrame(t, ViewScale{});
  ClearButtons();
  return screen->frame(screen);
}

const Button* FindButton(const char* text) {
  for (int i = 0; i < gButtonCount; ++i) {
    const Button& b = gButtons[i];
    const char* t = WordPtr<const char>(b.text);
    if (t && std::strcmp(t, text) == 0) return &b;
  }
  return nullptr;
}

bool ShownLine(const std::string& text) {
  for (const std::string& line : ShownMessages())
    if (line.find(text) != std::string::npos) return true;
  return false;
}

class Entry : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetTexts();
    ClearMessageLines();
    gRunMode = RunMode::kInteractive;  // the question box waits for an answer
    gDeviceLost = 0;    // the menu's elements are laid out (nothing is drawn without a device)
    gExitState = ExitState::kRunning;
    gExitTarget = ExitTarget::kLeaveProgram;
    gHostRestartState = HostRestart::kNone;
    gStartMode = StartAction::kNormal;
    gStartReplayKind = HandOffKind::kNone;
    gConfig.welcomeX30 = 1;
    gConfig.startWindowed = 1;
    std::memcpy(savedName_, gConfig.plyName, sizeof savedName_);
    std::snprintf(gConfig.plyName, sizeof gConfig.plyName, "%s", "Kim");
    Provider<CommandProvider>::Install(&commands_);
    Provider<NetworkProvider>::Install(&network_);
  }
  void TearDown() override {
    if (gEntryScreen) {
      ScreenBase* e = &gEntryScreen->base;
      if (e->child) {
        e->child->Close();
        e->RunChild();
      }
      e->Close();
      EXPECT_EQ(Frame(e), nullptr);
    }
    EXPECT_EQ(gEntryScreen, nullptr);
    gRunMode = RunMode::kInvisible;
    std::memcpy(gConfig.plyName, savedName_, sizeof savedName_);
    Provider<CommandProvider>::Install(nullptr);
    Provider<NetworkProvider>::Install(nullptr);
  }
  EntryScreen* Open() {
    OpenEntryScreen(nullptr);
    return gEntryScreen;
  }
  char savedName_[sizeof gConfig.plyName] = {};
  testsupport::TempDir dir_;
  testsupport::ScopedCwd cwd_{dir_.path()};
  RecordingCommands commands_;
  RecordingNetwork network_;
  LeastScreens screens_;
};

TEST_F(Entry, OpeningSetsTheMenusStateAndRunsAutoexec) {
  gConfig.plyName[0] = 0;
  gAllowedCarMask = 0;
  EntryScreen* e = Open();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(gFocusScreen, &e->base);
  EXPECT_STREQ(gConfig.plyName, "unnamed");
  EXPECT_EQ(gConfig.welcomeX30, 0);
  EXPECT_EQ(gAllowedCarMask, 0xFFFFF);
  EXPECT_EQ(commands_.scripts, std::vector<std::string>{"autoexec"});
  EXPECT_EQ(commands_.hostStarts, 0);
  EXPECT_TRUE(screens_.IsEntryScreenIdle());
  // A host start opens the host at once (the multiplayer screen's place).
  e->base.Close();
  Frame(&e->base);
  gStartMode = StartAction::kHost;
  Open();
  EXPECT_EQ(commands_.hostStarts, 1);
  EXPECT_EQ(gStartMode, StartAction::kNormal);
}

TEST_F(Entry, MenuRowsAndTheirActions) {
  EntryScreen* e = Open();
  ASSERT_EQ(Frame(&e->base), &e->base);
  EXPECT_EQ(gInterfaceDrawn, 1);
  // The driver line, then six rows a row height + 0.02 apart; only the
  // screens this build has take a click.
  const Button* driver = FindButton("Driver : Kim");
  ASSERT_NE(driver, nullptr);
  EXPECT_FLOAT_EQ(driver->y0, -0.06f);
  EXPECT_FLOAT_EQ(driver->x0, -0.85f);
  EXPECT_FLOAT_EQ(driver->x1, -0.1f);
  struct Row {
    const char* text;
    intptr_t action;
    bool acts;
  };
  const Row rows[] = {{"Training", 5, false},    {"Multiplayer", 2, true}, {"Single player", 1, true},
                      {"Hot lapping", 6, true},  {"Replays", 4, false},     {"Options", 3, false}};
  float y = kEntryFirstRowY;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    const Button* b = FindButton(r.text);
    ASSERT_NE(b, nullptr);
    EXPECT_NEAR(b->y0, y, 1e-6f);
    EXPECT_NEAR(b->y1 - b->y0, 0.1f, 1e-6f);
    EXPECT_EQ(WordInt(b->target), r.action);
    EXPECT_EQ(b->action != nullptr, r.acts);
    y += 0.12f;
  }
  const Button* exit = FindButton("exit");
  ASSERT_NE(exit, nullptr);
  EXPECT_LT(exit->x0, -0.9f);
  EXPECT_GT(exit->y0, 0.8f);
  // Single player without a track is refused; every action sets the car
  // limit.
  gMaxRaceCars = 20;
  FindButton("Single player")->action(e, 1, 1);
  EXPECT_EQ(gMaxRaceCars, 12);
  EXPECT_EQ(e->base.child, nullptr);
  EXPECT_TRUE(ShownLine("No track is loaded"));
  // "exit" closes the menu, which ends the program.
  exit->action(e, 1, WordInt(exit->target));
  EXPECT_EQ(e->base.active, 0);
  EXPECT_EQ(Frame(&e->base), nullptr);
}

TEST_F(Entry, EscAsksBeforeLeaving) {
  EntryScreen* e = Open();
  for (int32_t key : {27, 81, 88}) {
    SCOPED_TRACE(key);
    int32_t code = key;
    e->base.input(&e->base, kInputKey, &code);
    ASSERT_EQ(e->base.child, &gQuestionBox.base);
    EXPECT_STREQ(gQuestionBox.line1, "Exit VTL?");
    EXPECT_FALSE(screens_.IsEntryScreenIdle());
    // The menu is not drawn under the box.
    Frame(&e->base);
    EXPECT_EQ(FindButton("Single player"), nullptr);
    const Button* no = FindButton(Tx(TX_3a_small_no));
    ASSERT_NE(no, nullptr);
    no->action(no->owner, 1, WordInt(no->target));
    Frame(&e->base);
    EXPECT_EQ(e->base.child, nullptr);
    EXPECT_EQ(e->base.active, 1);
  }
  int32_t esc = 27;
  e->base.input(&e->base, kInputKey, &esc);
  Frame(&e->base);
  const Button* yes = FindButton(Tx(TX_3a_smallyes));
  ASSERT_NE(yes, nullptr);
  yes->action(yes->owner, 1, WordInt(yes->target));
  EXPECT_EQ(e->base.active, 0);
  EXPECT_EQ(Frame(&e->base), nullptr);
}

TEST_F(Entry, ShiftKeysClearTheRemoteButtons) {
  RecordingRemote remote;
  Provider<RemoteProvider>::Install(&remote);
  EntryScreen* e = Open();
  for (const int32_t shift : {0, 1}) {
    gShiftDown = shift;
    for (int32_t key : {66, 73}) e->base.input(&e->base, kInputKey, &key);
  }
  gShiftDown = 0;
  EXPECT_EQ(remote.cleared, (std::vector<int32_t>{0, 1}));
  Provider<RemoteProvider>::Install(nullptr);
}

TEST_F(Entry, ReplayRequestsAndTheirRefusals) {
  // A command-line replay is requested when the menu opens; the menu opens
  // no replay file, so the request ends at the load-error line and the menu
  // is idle.
  std::snprintf(gStartReplayName, sizeof gStartReplayName, "%s", "my race");
  gStartReplayKind = HandOffKind::kMultiplayerReplay;
  EntryScreen* e = Open();
  EXPECT_EQ(gStartReplayKind, HandOffKind::kNone);
  EXPECT_EQ(e->replayState, 1u);
  EXPECT_EQ(e->isMultiplayerReplay, 1u);
  EXPECT_STREQ(e->replayName, "my race");
  EXPECT_FALSE(screens_.IsEntryScreenIdle());
  Frame(&e->base);
  EXPECT_EQ(e->replayState, 2u);
  Frame(&e->base);
  EXPECT_EQ(e->replayState, 0u);
  EXPECT_TRUE(ShownLine("data\\mpr\\my race.mpr"));
  EXPECT_TRUE(screens_.IsEntryScreenIdle());
  // Names that are no plain file names open nothing.
  for (const char* bad : {"../cfg", "a/b", "c:x", ""}) {
    SCOPED_TRACE(bad);
    ClearMessageLines();
    screens_.RequestMenuReplay(bad, 0);
    EXPECT_EQ(e->replayState, 0u);
    EXPECT_TRUE(ShownLine(ReasonText(45)));
  }
  // A child open over the menu refuses the request.
  int32_t esc = 27;
  e->base.input(&e->base, kInputKey, &esc);
  ASSERT_NE(e->base.child, nullptr);
  screens_.RequestMenuReplay("race", 0);
  EXPECT_EQ(e->replayState, 0u);
  // A requested replay takes no menu keys.
  gQuestionBox.base.Close();
  e->base.RunChild();
  screens_.RequestMenuReplay("race", 0);
  EXPECT_EQ(e->replayState, 1u);
  e->base.input(&e->base, kInputKey, &esc);
  EXPECT_EQ(e->base.child, nullptr);
}

TEST_F(Entry, HostRestartWaitsThreeSeconds) {
  EntryScreen* e = Open();
  for (const HostRestart request : {HostRestart::kRestartNow, HostRestart::kStopAndRestart}) {
    SCOPED_TRACE(static_cast<int32_t>(request));
    ClearMessageLines();
    commands_.hostStarts = commands_.hostStops = 0;
    gHostRestartState = request;
    Frame(&e->base);
    EXPECT_EQ(commands_.hostStops, request == HostRestart::kStopAndRestart ? 1 : 0);
    EXPECT_EQ(gHostRestartState, HostRestart::kWaiting);
    EXPECT_TRUE(ShownLine("Host will restart in 3 seconds"));
    Frame(&e->base, 2000);
    Frame(&e->base, 999);
    EXPECT_EQ(commands_.hostStarts, 0);
    EXPECT_EQ(gHostRestartState, HostRestart::kWaiting);
    Frame(&e->base, 1);  // 3000 ms after the request
    EXPECT_EQ(commands_.hostStarts, 1);
    EXPECT_EQ(gHostRestartState, HostRestart::kNone);
    EXPECT_EQ(gStartMode, StartAction::kHost);
    gStartMode = StartAction::kNormal;
  }
}

TEST_F(Entry, ServesExitRequests) {
  EntryScreen* e = Open();
  // A pending host restart takes the exit request's place.
  gExitState = ExitState::kRequested;
  gHostRestartState = HostRestart::kWaiting;
  EXPECT_EQ(Frame(&e->base), &e->base);
  EXPECT_EQ(gHostRestartState, HostRestart::kNone);
  EXPECT_EQ(e->base.active, 1);
  // Back to the entry screen: served, and the menu stays.
  gExitTarget = ExitTarget::kEntryScreen;
  EXPECT_EQ(Frame(&e->base), &e->base);
  EXPECT_EQ(gExitState, ExitState::kRunning);
  EXPECT_EQ(gExitTarget, ExitTarget::kLeaveProgram);
  EXPECT_EQ(gFocusScreen, &e->base);
  // An exit of the program closes it; its close stops the host.
  gExitState = ExitState::kRequested;
  EXPECT_EQ(Frame(&e->base), &e->base);
  EXPECT_EQ(e->base.active, 0);
  EXPECT_EQ(Frame(&e->base), nullptr);
  EXPECT_EQ(commands_.hostStops, 1);
  EXPECT_EQ(LeastEntryScreen(), nullptr);
  EXPECT_FALSE(screens_.IsEntryScreenIdle());
  gExitState = ExitState::kRunning;
}

}  // namespace
