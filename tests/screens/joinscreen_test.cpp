// The join screen over the entry screen: the Multiplayer row and "/mp" open
// it, the form and its buttons, and how a failed join closes it.
#include "screens/joinscreen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/config.h"
#include "base/frame.h"
#include "base/runstate.h"
#include "base/texts.h"
#include "gfx/frame.h"
#include "net/connections.h"
#include "net/netstate.h"
#include "net/transport.h"
#include "race/racestate.h"
#include "screens/entryscreen.h"
#include "screens/least_screens.h"
#include "services/commands.h"
#include "support/test_support.h"
#include "ui/buttons.h"
#include "ui/frame.h"
#include "ui/modal.h"
#include "ui/msglines.h"
#include "ui/reports.h"
#include "platform/clock.h"

namespace {

// Runs on through all tests of the file and is never reset, so the game time doesn't jump back
// when the next test starts.
uint32_t gClockMs = 0;

// Gives back what the screen's frame function returns: the screen itself while it stays, nullptr
// once it has closed. With ms at 0 a frame runs without the game time moving on.
ScreenBase* Frame(ScreenBase* screen, int32_t ms = 40) {
  gClockMs += static_cast<uint32_t>(ms);
  FrameTimes t;
  t.gameMs = ms;
  t.gameTimeMs = gClockMs;
  BeginInterfaceFrame(t, ViewScale{});
  ClearButtons();
  return screen->frame(screen);
}

// Finds the first button with exactly this text, or nullptr. The pointer leads into gButtons, so
// use it before the next Frame, which clears the list.
const Button* FindButton(const char* text) {
  for (int i = 0; i < gButtonCount; ++i) {
    const char* t = WordPtr<const char>(gButtons[i].text);
    if (t && std::strcmp(t, text) == 0) return &gButtons[i];
  }
  return nullptr;
}

class JoinScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetTexts();
    ClearMessageLines();
    gRunMode = RunMode::kInteractive;
    gDeviceLost = 0;
    gExitState = ExitState::kRunning;
    gStartMode = StartAction::kNormal;
    gStartModeWord = StartModeWord::kNone;
    gJoinParams = JoinParameters{};
    // The providers go in before the entry screen opens. The start mode and word are reset above
    // for the same reason: left over from another test, they could start a join at once.
    Provider<CommandProvider>::Install(&commands_);
    Provider<ReportProvider>::Install(&InterfaceReports());
    OpenEntryScreen(nullptr);
    entry_ = &gEntryScreen->base;
  }
  void TearDown() override {
    // entry_ is only good while gEntryScreen is set. The child is closed and run out first, then
    // the entry screen, and the network goes down after both.
    if (gEntryScreen) {
      if (entry_->child) {
        entry_->child->Close();
        entry_->RunChild();
      }
      entry_->Close();
      Frame(entry_);
    }
    NetShutdown();
    plat::NetCleanup(0);
    // commands_ is a member and dies with the fixture, so the global provider must let go of it
    // here.
    Provider<CommandProvider>::Install(nullptr);
    Provider<ReportProvider>::Install(nullptr);
    gRunMode = RunMode::kInvisible;
  }
  // Declared before cwd_, which needs its path. Members are destroyed in reverse order, so the
  // directory outlives the object that made it current.
  testsupport::TempDir dir_;
  testsupport::ScopedCwd cwd_{dir_.path()};
  NullCommands commands_;
  LeastScreens screens_;
  ScreenBase* entry_ = nullptr;
};

TEST_F(JoinScreenTest, TheMultiplayerRowOpensTheFormAndBackCloses) {
  ASSERT_EQ(Frame(entry_), entry_);
  const Button* row = FindButton("Multiplayer");
  ASSERT_NE(row, nullptr);
  ASSERT_NE(row->action, nullptr);
  // Calls the row's own action with the row's own target, so the test covers what the row is wired
  // to, not just that it is drawn.
  row->action(gEntryScreen, 1, WordInt(row->target));
  ASSERT_NE(gJoinScreen, nullptr);
  EXPECT_EQ(entry_->child, &gJoinScreen->base);
  EXPECT_EQ(gFocusScreen, &gJoinScreen->base);
  EXPECT_EQ(gMaxRaceCars, 12);

  // The form by name (the default), then by address with its port.
  Frame(entry_);
  EXPECT_NE(FindButton("Join Specific Host"), nullptr);
  EXPECT_NE(FindButton("Host name :"), nullptr);
  EXPECT_NE(FindButton("Host password :"), nullptr);
  JoinScreenAction(gJoinScreen, kJoinActionToggleBy);
  Frame(entry_);
  EXPECT_NE(FindButton("Host IP address :"), nullptr);
  EXPECT_NE(FindButton("Host port :"), nullptr);
  ASSERT_NE(FindButton("connect"), nullptr);

  // An address off the local network is refused over the form.
  std::snprintf(gJoinParams.typedAddress, sizeof gJoinParams.typedAddress, "8.8.8.8");
  JoinScreenAction(gJoinScreen, kJoinActionConnect);
  // State 0 means that no attempt was begun; the child checked next is the box with the refusal.
  EXPECT_EQ(gJoinScreen->join.state, 0);
  ASSERT_NE(gJoinScreen->base.child, nullptr);
  gJoinScreen->base.child->Close();
  Frame(entry_);
  EXPECT_EQ(gJoinScreen->base.child, nullptr);

  // Escape goes back to the menu.
  int32_t escape = 27;
  gJoinScreen->base.input(&gJoinScreen->base, kInputKey, &escape);
  Frame(entry_);
  Frame(entry_);
  EXPECT_EQ(gJoinScreen, nullptr);
  EXPECT_EQ(entry_->child, nullptr);
}

TEST_F(JoinScreenTest, SlashMpJoinsAtOnceAndAFailedJoinClosesOnceItsBoxIsAnswered) {
  // What "/mp 127.0.0.1 <port>" leaves for the menu: a port nobody listens on.
  plat::SocketHandle probe = plat::OpenTcpSocket();
  plat::NetAddress free;
  ASSERT_TRUE(plat::BindSocket(probe, {0x7F000001u, 0}));
  ASSERT_TRUE(plat::LocalAddress(probe, &free));
  plat::CloseSocket(probe);
  std::snprintf(gDirectJoinAddress, sizeof gDirectJoinAddress, "127.0.0.1");
  std::snprintf(gDirectJoinPort, sizeof gDirectJoinPort, "%u", free.port);
  gStartModeWord = StartModeWord::kDirectJoin;
  Frame(entry_);
  ASSERT_NE(gJoinScreen, nullptr);
  // The frame has used up the word, so later frames don't start the same join again.
  EXPECT_EQ(gStartModeWord, StartModeWord::kNone);
  EXPECT_EQ(gJoinScreen->join.state, 7);
  EXPECT_STREQ(gJoinParams.address, "127.0.0.1");

  // The connect is refused: its box over the form, the network shut down.
  for (int i = 0; i < 2000 && gJoinScreen->join.state != 0; ++i) {
    Frame(entry_, 0);
    plat::SleepMs(1);
  }
  EXPECT_EQ(gJoinScreen->join.state, 0);
  EXPECT_EQ(gNetInitialised, 0);
  ASSERT_NE(gJoinScreen->base.child, nullptr);
  // Only the box is closed. The form stays open and serves the second half of the test.
  gJoinScreen->base.child->Close();
  Frame(entry_);

  // A fatal error: the screen stays while its box is open, then closes and
  // the session is single play again.
  AbortJoin("Unexpected size packet");
  // The abort only asks for the close. The frame after it still finds the screen, because its box
  // has not been answered.
  EXPECT_TRUE(gJoinScreen->join.closeRequested);
  Frame(entry_);
  ASSERT_NE(gJoinScreen, nullptr);
  EXPECT_EQ(gMultiplayerOn, 0);
  ASSERT_NE(gJoinScreen->base.child, nullptr);
  gJoinScreen->base.child->Close();
  Frame(entry_);
  Frame(entry_);
  EXPECT_EQ(gJoinScreen, nullptr);
  EXPECT_EQ(gGuestJoin, nullptr);
}

TEST_F(JoinScreenTest, TheCommandLinesJoinByNameConnectsAtOnce) {
  // SetUp opened the entry screen with a normal start. The join start is acted on while the screen
  // opens, so it has to be closed and opened anew.
  entry_->Close();
  EXPECT_EQ(Frame(entry_), nullptr);
  std::snprintf(gConfig.serverName, sizeof gConfig.serverName, "Far Host");
  gStartMode = StartAction::kJoin;
  OpenEntryScreen(nullptr);
  // The old pointer belongs to the closed screen; the frames below and TearDown need the new one.
  entry_ = &gEntryScreen->base;
  ASSERT_NE(gJoinScreen, nullptr);
  EXPECT_EQ(entry_->child, &gJoinScreen->base);
  EXPECT_STREQ(gJoinParams.typedHostName, "Far Host");
  // The attempt is already under way before any frame has run; the next frame ends it with a box.
  EXPECT_EQ(gJoinScreen->join.state, 3);
  Frame(entry_);
  EXPECT_EQ(gJoinScreen->join.state, 0);
  EXPECT_NE(gJoinScreen->base.child, nullptr);  // "Could not create master thread"
  // SetUp doesn't touch the host name in gConfig, so it is cleared here for the tests that follow.
  std::memset(gConfig.serverName, 0, sizeof gConfig.serverName);
}

}  // namespace
