// The in-race menu: its rows by mode and role, the actions it carries out
// once it closes, and an action that waits while a guest connects.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/config.h"
#include "base/mainwindow.h"
#include "base/texts.h"
#include "gfx/frame.h"
#include "input/controls.h"
#include "input/profile.h"
#include "race/gamesession.h"
#include "race/ingamekeys.h"
#include "race/racestate.h"
#include "screens/inracemenu.h"
#include "screens/setupscreen.h"
#include "net/network.h"
#include "services/session.h"
#include "support/installed.h"
#include "support/queued_packets.h"
#include "support/recording_reports.h"
#include "ui/buttons.h"
#include "world/layoutdata.h"

namespace {

// Puts a word into calls for each join, leave, restart or spectate request, so a test can check
// both which request the menu made and that it made none. The player id 4 has to match the one
// AddLocalDriver writes into its slot.
struct FakeNetwork : testsupport::Installed<NetworkProvider, NullNetwork> {
  int32_t LocalPlayerId() override { return 4; }
  void TryJoinRace() override { calls.push_back("join"); }
  void GuestLeave() override { calls.push_back("leave"); }
  // The comma operator records the call first and then yields 1 as the result.
  int32_t RequestRestart() override { return calls.push_back("restart"), 1; }
  int32_t RequestSpectate() override { return calls.push_back("spectate"), 1; }
  testsupport::TransportLog log;  // what the menu sent
  std::vector<std::string> calls;
};

struct FakeSession : testsupport::Installed<SessionProvider, NullSession> {
  void RequestEndRace() override { ++endRace; }
  int endRace = 0;
};

// parent_ plays the screen below the menu: the menu hangs on it as its child, and
// parent_.RunChild() is what draws it, closes it and lets a chosen action run.
class InRaceMenu : public ::testing::Test {
 public:
  // These globals outlive a test, so each one is set here: a created race, a single-play host in
  // live mode, no slots filled. The rows test also calls this by hand between its cases.
  void SetUp() override {
    SetConfigDefaults();
    ResetTexts();
    gRaceState = RaceState();
    gRaceState.created = 1;
    gIsHost = 1;
    gMultiplayerOn = 0;
    gGuestConnecting = 0;
    gGameMode = GameMode::kLive;
    gShiftDown = 0;
    gTestDrive = 0;
    gLayoutStart.defined = 0;
    // The empty plate goes with the value-initialised PlayerInfo that AddLocalDriver stores. A
    // case can then make the two differ by changing the profile alone.
    std::memset(gPlayerProfile.numberPlate, 0, sizeof gPlayerProfile.numberPlate);
    std::snprintf(gConfig.selectedCar, sizeof gConfig.selectedCar, "%s", "kit car");
    parent_ = ScreenBase{};
    parent_.active = 1;
    gDeviceLost = 0;  // the rows are drawn as with a device
  }
  // An open menu is made inactive and run once more, so that it closes while the fakes, which are
  // members of the fixture, still exist.
  void TearDown() override {
    if (parent_.child) {
      parent_.child->active = 0;
      parent_.RunChild();
    }
    gRaceState = RaceState();
    gIsHost = 1;
    gMultiplayerOn = 0;
    gGuestConnecting = 0;
    gTestDrive = 0;
    gLayoutStart.defined = 0;
    gDeviceLost = 1;
  }
  void AddLocalDriver() {
    // The old count is the index: the first call fills slot 0 and leaves slotCount at 1.
    RaceSlot& slot = gRaceState.slots[gRaceState.slotCount++];
    slot.info = PlayerInfo{};
    slot.info.kind = 0;
    slot.info.playerId = 4;
  }
  // One frame; the texts of the menu's own elements in order.
  std::vector<std::string> Frame() {
    // Without this the buttons of the frame before would still be in the list and show up as extra
    // rows.
    ClearButtons();
    parent_.RunChild();
    std::vector<std::string> rows;
    for (int32_t i = 0; i < gButtonCount; ++i) {
      const Button& b = gButtons[i];
      // The first test matters once the menu has closed: parent_.child is then null, and a button
      // without an owner would otherwise match it. A frame that closes the menu thus gives an
      // empty list.
      if (b.owner && b.owner == parent_.child) rows.emplace_back(WordPtr<const char>(b.text));
    }
    return rows;
  }
  RaceMenu* Open(RaceMenuMode mode) {
    RaceMenu* m = OpenRaceMenu(&parent_, mode);
    EXPECT_EQ(parent_.child, &m->base);
    return m;
  }
  // Shift is down only during the input call, so it can't leak into the next key. A menu must be
  // open, as parent_.child is used unchecked.
  void Key(int32_t code, bool shift = false) {
    gShiftDown = shift ? 1 : 0;
    parent_.child->input(parent_.child, kInputKey, &code);
    gShiftDown = 0;
  }

  ScreenBase parent_{};
  FakeNetwork net_;
  FakeSession session_;
  testsupport::RecordingReports reports_;
};

// One string lets a single comparison cover the texts, their number and their order: "Options" and
// "Pits" become "Options | Pits".
std::string Joined(const std::vector<std::string>& rows) {
  std::string s;
  for (const std::string& r : rows) {
    if (!s.empty()) s.append(" | ");
    s.append(r);
  }
  return s;
}

// The cases fill this by position, so the order of the six flags must stay as it is. rows is the
// expected text in the form Joined gives.
struct RowsCase {
  const char* name;
  RaceMenuMode mode;
  bool host, online, localDriver, qualifying, layoutStart, plateChanged;
  const char* rows;
};

// Cases differ in a few flags, so a changed row can be traced to its cause. Without a local
// driver, for instance, Garage and Join take the place of Pits and Spectate, and Qualify needs
// qualifying minutes.
TEST_F(InRaceMenu, RowsFollowTheModeAndTheRole) {
  const RowsCase cases[] = {
      {"single play with its driver", RaceMenuMode::kLive, true, false, true, true, false, false,
       "Options | Pits | Spectate | Replay | Start race | Qualify | Resume | end race"},
      {"a new plate hides the pits", RaceMenuMode::kLive, true, false, true, false, false, true,
       "Options | Spectate | Replay | Start race | Resume | end race"},
      {"single play watching", RaceMenuMode::kLive, true, false, false, false, false, false,
       "Options | Garage | Join | Replay | Start race | Resume | end race"},
      {"an online host with a layout start", RaceMenuMode::kLive, true, true, true, false, true, false,
       "Options | Pits | Spectate | Restart | Resume | end race"},
      {"a guest votes", RaceMenuMode::kLive, false, true, true, true, false, false,
       "Options | Pits | Spectate | Vote to start race | Vote to end race | Vote to qualify | Resume | leave"},
      {"a replay watched in game", RaceMenuMode::kReplayInGame, true, false, false, false, false, false,
       "Options | Replay | Output lap data | Start race | Resume | end race"},
      {"a replay loaded from a file", RaceMenuMode::kReplayFromFile, true, false, false, false, false, false,
       "Options | Replay | Output lap data | Test drive | Resume | end race"},
  };
  for (const RowsCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The last case's menu must be closed first, because SetUp overwrites parent_ and with it the
    // only pointer the fixture has to that menu. On the first pass there is no child and this just
    // resets the globals.
    TearDown();
    SetUp();
    gIsHost = c.host ? 1 : 0;
    gMultiplayerOn = c.online ? 1 : 0;
    if (c.localDriver) AddLocalDriver();
    // Five characters without a terminator; the rest of the field is still zero from SetUp.
    if (c.plateChanged) std::memcpy(gPlayerProfile.numberPlate, "NEW 1", 5);
    gRaceState.qualifyingMinutes = c.qualifying ? 5 : 0;
    gLayoutStart.defined = c.layoutStart ? 1 : 0;
    Open(c.mode);
    EXPECT_EQ(Joined(Frame()), c.rows);
  }
}

TEST_F(InRaceMenu, XChoosesEndRaceAndEscResumes) {
  RaceMenu* m = Open(RaceMenuMode::kLive);
  Frame();
  EXPECT_STREQ(m->hints[0], "SHIFT + O");
  Key('X');
  ASSERT_EQ(m->base.active, 0);
  // The key only made the menu inactive. This frame takes it off its parent, and the request to
  // end the race is counted after it.
  Frame();
  EXPECT_EQ(parent_.child, nullptr);
  EXPECT_EQ(session_.endRace, 1);
  // Esc closes through the default keys and does nothing more.
  Open(RaceMenuMode::kLive);
  Key(27);
  Frame();
  EXPECT_EQ(parent_.child, nullptr);
  // Still 1 from the first half of the test, so Esc has added no second request.
  EXPECT_EQ(session_.endRace, 1);
  EXPECT_TRUE(net_.calls.empty());
}

TEST_F(InRaceMenu, AGuestWithoutLocalDriversGetsNoVote) {
  gIsHost = 0;
  gMultiplayerOn = 1;
  Open(RaceMenuMode::kLive);
  Frame();
  // No slot was filled, so the choice ends in a message. endRace stays 0 as well: a guest doesn't
  // end the race by itself.
  RaceMenuChoose(parent_.child, 0, 5);
  Frame();
  EXPECT_EQ(session_.endRace, 0);
  ASSERT_EQ(reports_.messages.size(), 1u);
  EXPECT_EQ(reports_.messages[0], "No vote - no local drivers in race");
}

TEST_F(InRaceMenu, JoinWaitsWhileAGuestConnects) {
  RaceMenu* m = Open(RaceMenuMode::kLive);
  Frame();
  gGuestConnecting = 1;
  RaceMenuChoose(m, 0, 8);
  EXPECT_EQ(m->base.active, 1);
  // One button with the waiting action's word; keys do nothing now.
  EXPECT_EQ(Joined(Frame()), "join");
  // Both keys close the menu in the test above. Here they must neither close it nor replace the
  // action that waits.
  Key('X');
  Key(27);
  EXPECT_EQ(m->base.active, 1);
  EXPECT_EQ(Joined(Frame()), "join");
  EXPECT_TRUE(net_.calls.empty());
  // The guest is in: the menu closes and joins once.
  gGuestConnecting = 0;
  // The first frame sees that the guest is in and closes the menu, the second takes it off its
  // parent. Exactly one recorded call shows that the join isn't repeated.
  Frame();
  Frame();
  EXPECT_EQ(parent_.child, nullptr);
  ASSERT_EQ(net_.calls.size(), 1u);
  EXPECT_EQ(net_.calls[0], "join");
  // Options, replay and lap data never wait.
  gGuestConnecting = 1;
  m = Open(RaceMenuMode::kReplayInGame);
  RaceMenuChoose(m, 0, 9);
  EXPECT_EQ(m->base.active, 0);
}

TEST_F(InRaceMenu, ATestDriveNeedsARealDriverInTheReplay) {
  Open(RaceMenuMode::kReplayFromFile);
  Frame();
  RaceMenuChoose(parent_.child, 0, 4);
  // Closes the first menu, which brings up the message and frees parent_ for the menu opened
  // below.
  Frame();
  ASSERT_EQ(reports_.messages.size(), 1u);
  EXPECT_EQ(reports_.messages[0], "Can't test drive - no real driver in replay");
  EXPECT_EQ(gTestDrive, 0);
  EXPECT_TRUE(net_.log.Packets().empty());
  AddLocalDriver();
  Open(RaceMenuMode::kReplayFromFile);
  RaceMenuChoose(parent_.child, 0, 4);
  Frame();
  EXPECT_EQ(gTestDrive, 1);
  ASSERT_EQ(net_.log.Packets().size(), 1u);
  EXPECT_EQ(net_.log.Packets()[0], (std::vector<uint8_t>{17, 1, 4, 0}));
  EXPECT_TRUE(net_.calls.empty());  // no restart asked for
}

TEST_F(InRaceMenu, EscInARaceOpensItOverTheSessionsScreen) {
  Provider<InGameScreensProvider>::Install(&InGameScreenSet());
  // What X does in a race comes from the key assignments, so the test sets the defaults instead of
  // relying on what an earlier test left.
  SetDefaultAssignments();
  GameSession session;
  session.screen = &parent_;
  session.running = 1;
  gGameSession = &session;
  // X shifts down by default: in a live race it does nothing else.
  int32_t key = 'X';
  SetupScreenInput(&parent_, kInputKey, &key);
  EXPECT_EQ(parent_.child, nullptr);
  key = 27;
  SetupScreenInput(&parent_, kInputKey, &key);
  // Cleared before the assertions: ASSERT_NE leaves the function when it fails, and the global
  // would then point at a session that no longer exists.
  gGameSession = nullptr;
  Provider<InGameScreensProvider>::Install(nullptr);
  ASSERT_NE(parent_.child, nullptr);
  EXPECT_EQ(parent_.child->frame, RaceMenuFrame);
  // The cast works only while base sits at the start of RaceMenu.
  EXPECT_EQ(reinterpret_cast<RaceMenu*>(parent_.child)->mode, RaceMenuMode::kLive);
}

}  // namespace
