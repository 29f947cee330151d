// The race setup screen around the grid: its exit handling, the SHIFT keys,
// the garage row, the autocross refusals, the multiplayer half (titles, the
// leave questions, the goodbye, the track change) and the connection list
// with its actions, each checked against what goes out through the
// network, sound, remote-control and screens seams.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/config.h"
#include "base/frame.h"
#include "base/mainwindow.h"
#include "base/runstate.h"
#include "base/smallfiles.h"
#include "base/texts.h"
#include "gfx/frame.h"
#include "input/profile.h"
#include "platform/files.h"
#include "race/gamesession.h"
#include "race/racestart.h"
#include "race/racestate.h"
#include "screens/connectionlist.h"
#include "screens/setupscreen.h"
#include "screens/setup_fixture.h"
#include "net/connections.h"
#include "net/floodlimits.h"
#include "net/network.h"
#include "net/packettype.h"
#include "net/transport.h"
#include "platform/clock.h"
#include "services/remote.h"
#include "services/screens.h"
#include "services/session.h"
#include "services/sound.h"
#include "support/queued_packets.h"
#include "support/test_support.h"
#include "ui/buttons.h"
#include "ui/frame.h"
#include "ui/modal.h"
#include "ui/msglines.h"
#include "vehicle/car.h"
#include "vehicle/catalogue.h"
#include "world/layoutdata.h"
#include "world/sites.h"
#include "world/trackworld.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct FakeConnection {
  uint8_t id;
  uint8_t admin;
  std::string name;
};

class SessionNetwork : public NullNetwork {
 public:
  const char* JoinedHostName() override { return "Their host"; }
  void SupportVote() override { ++votes; }
  int32_t TrackChangeState() override { return trackChange; }
  void SetTrackChangeState(int32_t s) override { trackChange = s; }
  void DrawLagBars() override { ++lagBars; }

  testsupport::TransportLog log;  // what the screen sent
  int32_t votes = 0, trackChange = 0, lagBars = 0;
};

class CountingSound : public NullSound {
 public:
  void PlayUiSound(UiSound s) override { sounds.push_back(static_cast<int32_t>(s)); }
  void ToggleSound() override { ++toggles; }
  void SoundReinitialise() override { ++reinits; }
  std::vector<int32_t> sounds;
  int toggles = 0, reinits = 0;
};

class CountingRemote : public NullRemote {
 public:
  void ExolinkClearButtons(int32_t host) override { cleared.push_back(host); }
  int32_t ExolinkButtonCover() override { return cover; }
  void ExolinkDrawButtons() override { ++draws; }
  std::vector<int32_t> cleared;
  int32_t cover = 0, draws = 0;
};

class ChildScreens : public NullScreens {
 public:
  bool SetupChildAvailable(int32_t which) override { return which == available; }
  ScreenBase* OpenSetupChild(int32_t which, ScreenBase*) override {
    opened.push_back(which);
    return nullptr;
  }
  std::vector<int32_t> opened;
  int32_t available = -1;
};

class SetupSession : public ::testing::Test {
 protected:
  void SetUp() override {
    cwd_ = std::make_unique<testsupport::ScopedCwd>(testsupport::SampleFolder());
    ResetTexts();
    SetDefaultDriverNames();
    gRunMode = RunMode::kInteractive;
    gExitState = ExitState::kRunning, gExitTarget = ExitTarget::kLeaveProgram;
    gDeviceLost = 0;
    gMultiplayerOn = 0;
    gIsHost = 1;
    gGuestConnecting = 0;
    gShiftDown = gCtrlDown = 0;
    gLayoutStart.defined = 0;
    Provider<NetworkProvider>::Install(&net_);
    Provider<SoundProvider>::Install(&sound_);
    Provider<RemoteProvider>::Install(&remote_);
    Provider<ScreensProvider>::Install(&screens_);
    world_ = setupfixture::LoadFirstSite();
    ASSERT_NE(world_, nullptr);
    gTrackWorld = world_.get();
    std::snprintf(gConfig.selectedCar, sizeof gConfig.selectedCar, "%s", gCarNames[0]);
    std::snprintf(gConfig.gameName, sizeof gConfig.gameName, "My host");
    gHostRace = {0, 5, 1};
    gSessionKind = 0;
    std::memset(gReadyMarks, 0, sizeof gReadyMarks);
    Time(1000);
  }
  void TearDown() override {
    gOwnConnection = 0;
    gExitState = ExitState::kRunning, gExitTarget = ExitTarget::kLeaveProgram;
    gMultiplayerOn = 0;
    gIsHost = 1;
    gGuestConnecting = 0;
    gShiftDown = gCtrlDown = 0;
    gLayoutStart.defined = 0;
    gConnectionCount = 1;
    gConnectedToHost = 0;
    for (GameConnection& c : gConnections) c = GameConnection{};
    if (gSetupScreen) {
      gSetupScreen->child = nullptr;
      gSetupScreen->Close();
      gSetupScreen->frame(gSetupScreen);
    }
    EXPECT_EQ(gSetupScreen, nullptr);
    gTrackWorld = nullptr;
    world_.reset();
    Provider<NetworkProvider>::Install(nullptr);
    Provider<SoundProvider>::Install(nullptr);
    Provider<RemoteProvider>::Install(nullptr);
    Provider<ScreensProvider>::Install(nullptr);
    gDeviceLost = 1;
    cwd_.reset();
  }
  static void Time(uint32_t nowMs) {
    FrameTimes t;
    t.nowMs = nowMs;
    BeginInterfaceFrame(t, ViewScale{});
  }
  SetupScreen* Open(int32_t hotLapping = 0) {
    SetupScreen* s = OpenSetupScreen(nullptr, hotLapping);
    net_.log.Clear();
    joins_.joins = 0;
    return s;
  }
  static RaceSlot* Join(uint8_t kind, uint8_t id, const char* name) { return setupfixture::Join(kind, id, name); }
  // The local driver's record as it joined: under an older name (and the
  // plate made from it) when `renamed`.
  void JoinLocal(uint8_t id, bool renamed) {
    RaceSlot* slot = Join(0, id, "");
    slot->info.FillLocal(nullptr);
    slot->info.playerId = id;
    if (renamed) {
      std::snprintf(slot->info.name, sizeof slot->info.name, "Old name");
      std::memcpy(slot->info.plate, "OLD NAME", 8);
    }
  }
  // The screen opened in single play, then turned into a multiplayer
  // session of these connections.
  SetupScreen* OpenOnline(bool host, std::vector<FakeConnection> connections, int32_t own) {
    SetupScreen* s = Open();
    gMultiplayerOn = 1;
    gIsHost = host ? 1 : 0;
    for (GameConnection& c : gConnections) c = GameConnection{};
    for (size_t i = 0; i < connections.size(); ++i) {
      gConnections[i].id = connections[i].id;
      gConnections[i].admin = connections[i].admin;
      std::snprintf(gConnections[i].name, sizeof gConnections[i].name, "%s", connections[i].name.c_str());
    }
    gOwnConnection = own;
    gConnectionCount = static_cast<int32_t>(connections.size());
    gConnectedToHost = host ? 0 : 1;
    net_.log.Clear();  // from the new own connection's ring
    return s;
  }
  // The immediate packets that went to the host's connection (0, on the
  // stream of client 0) so far, and how many of them were goodbyes.
  const std::vector<Bytes>& ToHostConnection() {
    for (const Bytes& m : hostStream_.Messages())
      if (!m.empty() && m[0] == kMsgImmediate) toHostConnection_.emplace_back(m.begin() + 1, m.end());
    return toHostConnection_;
  }
  size_t Byes() {
    const Bytes bye = {TypeByte(PacketType::kBye), 0, 0, 0};
    const std::vector<Bytes>& sent = ToHostConnection();
    return static_cast<size_t>(std::count(sent.begin(), sent.end(), bye));
  }
  static std::vector<const Button*> Find(const char* text) {
    std::vector<const Button*> found;
    for (int i = 0; i < gButtonCount; ++i) {
      const char* t = WordPtr<const char>(gButtons[i].text);
      if (t && std::strcmp(t, text) == 0) found.push_back(&gButtons[i]);
    }
    return found;
  }
  static size_t Clickable(const char* text) {
    size_t n = 0;
    for (const Button* b : Find(text)) n += b->action != nullptr;
    return n;
  }
  static ScreenBase* Frame(SetupScreen* s) {
    ClearButtons();
    return s->base.frame(&s->base);
  }
  static void Key(SetupScreen* s, int32_t code, bool shift = false) {
    gShiftDown = shift ? 1 : 0;
    s->base.input(&s->base, kInputKey, &code);
    gShiftDown = 0;
  }
  static std::string LastLine() {
    return gMessageLineCount > 0 ? gMessageLines[gMessageLineCount - 1].text : "";
  }

  std::unique_ptr<testsupport::ScopedCwd> cwd_;
  std::unique_ptr<TrackWorld> world_;
  SessionNetwork net_;
  testsupport::PeerStream hostStream_{0, 0};
  std::vector<Bytes> toHostConnection_;
  setupfixture::JoinRecorder joins_;
  CountingSound sound_;
  CountingRemote remote_;
  ChildScreens screens_;
};

TEST_F(SetupSession, ShiftKeysReachTheirServices) {
  SetupScreen* s = Open();
  Join(0, 1, gDriverName);
  Join(2, 2, "AI");
  Key(s, 'B', true);
  Key(s, 'I', true);
  EXPECT_EQ(remote_.cleared, (std::vector<int32_t>{0, 1}));
  Key(s, 'W', true);
  EXPECT_EQ(sound_.reinits, 1);
  Key(s, 'N', true);
  EXPECT_EQ(sound_.toggles, 1);
  Key(s, 'O', true);
  EXPECT_EQ(screens_.opened, std::vector<int32_t>{kSetupChildOptions});
  // SHIFT+P goes to the garage, but not once the local connection is ready.
  Key(s, 'P', true);
  EXPECT_EQ(net_.log.Packets(), (std::vector<Bytes>{{18, 0, 0, 0}}));
  gReadyMarks[0] = 1;
  Key(s, 'P', true);
  EXPECT_EQ(net_.log.Packets().size(), 1u);
  gReadyMarks[0] = 0;
  // The letters without SHIFT, and 1 in single play, do nothing but the
  // invalid-key sound (1 is silent).
  EXPECT_TRUE(sound_.sounds.empty());
  Key(s, 'B');
  Key(s, 'W');
  Key(s, '1');
  EXPECT_EQ(sound_.sounds, (std::vector<int32_t>{3, 3}));
  EXPECT_EQ(net_.votes, 0);
  gMultiplayerOn = 1;
  Key(s, '1');
  Key(s, 97);  // keypad 1
  EXPECT_EQ(net_.votes, 2);
}

TEST_F(SetupSession, RowsComeBackAfterATypedLine) {
  SetupScreen* s = Open();
  Join(0, 1, gDriverName);
  Key(s, 'T');
  ASSERT_NE(s->base.child, nullptr);
  EXPECT_EQ(s->childOpened, 1);
  s->base.child = nullptr;  // the box closed itself
  Frame(s);
  EXPECT_EQ(s->childOpened, 0);
  EXPECT_EQ(Clickable("-"), 1u);
}

TEST_F(SetupSession, GarageRowRemovesARenamedDriverFirst) {
  struct Case {
    const char* what;
    std::function<void()> grid;
    int32_t guestConnecting;
    std::vector<Bytes> expected;
  };
  const std::vector<Case> cases = {
      {"only local humans", [this] { Join(0, 4, "someone else"); }, 1, {{18, 0, 0, 0}}},
      {"empty grid", [] {}, 0, {{18, 0, 0, 0}}},
      {"same driver", [this] { JoinLocal(4, false), Join(2, 5, "AI"); }, 0, {{18, 0, 0, 0}}},
      {"renamed", [this] { JoinLocal(4, true), Join(2, 5, "AI"); }, 0, {{11, 0, 4, 0}, {18, 0, 0, 0}}},
      {"a guest connecting", [this] { JoinLocal(4, true), Join(2, 5, "AI"); }, 1, {}},
  };
  for (const Case& c : cases) {
    SetupScreen* s = Open();
    gRaceState.slotCount = 0;
    c.grid();
    gGuestConnecting = c.guestConnecting;
    SetupScreenRowAction(s, 0, 2);
    gGuestConnecting = 0;
    EXPECT_EQ(net_.log.Packets(), c.expected) << c.what;
    s->base.Close();
    s->base.frame(&s->base);
  }
  EXPECT_EQ(LastLine(), "Please wait - a guest is connecting");
}

TEST_F(SetupSession, RowsOpenOnlyTheChildScreensThatExist) {
  SetupScreen* s = Open();
  Join(0, 1, gDriverName);
  Frame(s);
  EXPECT_EQ(Clickable("Driver"), 0u);
  EXPECT_EQ(Clickable("Track"), 0u);
  EXPECT_EQ(Clickable("Garage"), 1u);
  screens_.available = kSetupChildTrackSelect;
  Frame(s);
  EXPECT_EQ(Clickable("Track"), 1u);
  SetupScreenRowAction(s, 0, 3);
  SetupScreenRowAction(s, 0, 4);
  EXPECT_EQ(screens_.opened, (std::vector<int32_t>{kSetupChildTrackSelect, kSetupChildOptions}));
  // Once ready the rows go; a guest sees the Track row only when guests
  // may choose tracks.
  gReadyMarks[0] = 1;
  Frame(s);
  EXPECT_TRUE(Find("Driver").empty());
  EXPECT_TRUE(Find("Garage").empty());
  gReadyMarks[0] = 0;
  gMultiplayerOn = 1;
  gIsHost = 0;
  gHostOptions = 0;
  Frame(s);
  EXPECT_TRUE(Find("Track").empty());
  gHostOptions = 2;
  Frame(s);
  EXPECT_EQ(Find("Track").size(), 1u);
}

TEST_F(SetupSession, AutocrossRefusesGridAndLengthChanges) {
  gLayoutStart.defined = 1;
  SetupScreen* s = Open();
  EXPECT_EQ(gHostRace.raceLength, 3);  // no grid file: 3 laps
  Join(0, 1, gDriverName);
  AddAiDriver(s, 0, 0);
  EXPECT_EQ(LastLine(), "Autocross : only one start position");
  JoinOrSwapPosition(s, 0, 1);
  EXPECT_EQ(LastLine(), "Autocross : only one start position");
  StepRaceLength(s, 0, 1);
  EXPECT_EQ(LastLine(), "Autocross : fixed number of laps");
  EXPECT_TRUE(net_.log.Packets().empty());
  // With nobody on the grid joining is allowed.
  gRaceState.slotCount = 0;
  JoinOrSwapPosition(s, 0, 0);
  EXPECT_EQ(joins_.joins, 1);
}

TEST_F(SetupSession, ReturnAndExitRequests) {
  // A return to the entry screen waits for the track's loading, then closes
  // the screen and is served.
  SetupScreen* s = Open();
  gExitState = ExitState::kRequested;
  gExitTarget = ExitTarget::kEntryScreen;
  world_->loaderStage = 3;
  EXPECT_EQ(Frame(s), &s->base);
  EXPECT_EQ(gExitState, ExitState::kRequested);
  world_->loaderStage = 0;
  EXPECT_EQ(Frame(s), nullptr);
  EXPECT_EQ(gExitState, ExitState::kRunning);
  EXPECT_EQ(gExitTarget, ExitTarget::kLeaveProgram);
  // An exit of the program closes it in single play and moves on.
  s = Open();
  gExitState = ExitState::kRequested;
  EXPECT_EQ(Frame(s), nullptr);
  EXPECT_EQ(gExitState, ExitState::kRequestedWhileHosting);
  EXPECT_EQ(gSetupScreen, nullptr);
  // A guest says goodbye once, and again only after 4000 ms.
  gExitState = ExitState::kRunning;
  s = OpenOnline(false, {{0, 1, "host"}, {5, 0, "me"}}, 1);
  gExitState = ExitState::kRequested;
  Frame(s);
  Time(4999);
  Frame(s);
  EXPECT_EQ(Byes(), 1u);
  Time(5000);
  Frame(s);
  EXPECT_EQ(Byes(), 2u);
  // Not while a guest connects, and never on the host.
  gGuestConnecting = 1;
  Time(20000);
  Frame(s);
  gGuestConnecting = 0;
  gIsHost = 1;
  Frame(s);
  EXPECT_EQ(Byes(), 2u);
  EXPECT_NE(gSetupScreen, nullptr);
}

TEST_F(SetupSession, LeavingAMultiplayerSession) {
  // The host: Esc asks "End online host?", yes ends the session and the
  // screen closes once multiplayer is off.
  SetupScreen* s = OpenOnline(true, {{0, 1, "me"}, {7, 0, "guest"}}, 0);
  Frame(s);
  EXPECT_EQ(Find("My host").size(), 1u);
  Key(s, 27);
  ASSERT_EQ(s->base.child, &gQuestionBox.base);
  EXPECT_STREQ(gQuestionBox.line1, "End online host?");
  gQuestionBox.callback(&s->base, gQuestionBox.a, gQuestionBox.b);
  s->base.child = nullptr;
  EXPECT_EQ(gMultiplayerOn, 0);
  EXPECT_EQ(s->leaving, 1);
  EXPECT_TRUE(gRaceState.created);
  EXPECT_EQ(gRaceState.slotCount, 0);
  EXPECT_EQ(Frame(s), &s->base);
  EXPECT_FALSE(s->base.active);
  EXPECT_EQ(Frame(s), nullptr);

  // A guest: "Leave online host?", the goodbye; while a guest connects the
  // leave is refused.
  s = OpenOnline(false, {{0, 1, "host"}, {7, 0, "me"}}, 1);
  Frame(s);
  EXPECT_EQ(Find("Their host").size(), 1u);
  gGuestConnecting = 1;
  SetupScreenRowAction(s, 0, 0);
  SetupScreenRowAction(s, 0, 1);
  EXPECT_EQ(s->base.child, nullptr);
  EXPECT_EQ(LastLine(), "Can't leave host - a guest is connecting");
  gGuestConnecting = 0;
  SetupScreenRowAction(s, 0, 0);
  ASSERT_EQ(s->base.child, &gQuestionBox.base);
  EXPECT_STREQ(gQuestionBox.line1, "Leave online host?");
  s->base.child = nullptr;
  SetupScreenRowAction(s, 0, 1);
  EXPECT_EQ(Byes(), 1u);
  EXPECT_EQ(s->leaving, 1);
  EXPECT_EQ(Frame(s), &s->base);
  EXPECT_TRUE(s->base.active);  // until the host lets the guest go
}

TEST_F(SetupSession, TrackChangeAndNetworkIndicator) {
  SetupScreen* s = OpenOnline(true, {{0, 1, "me"}, {7, 0, "guest"}}, 0);
  // Waiting for the guests' tracks: nothing until all have it, then the
  // marks are cleared and "track loaded" goes out (no layout to send).
  net_.trackChange = 1;
  gConnections[1].trackLoadedMark = 0;
  Frame(s);
  EXPECT_TRUE(net_.log.Packets().empty());
  EXPECT_TRUE(Find("Race").empty());  // no race header during a track change
  gConnections[1].trackLoadedMark = 1;
  gConnections[0].trackLoadedMark = 1;
  Frame(s);
  EXPECT_EQ(gConnections[0].trackLoadedMark, 0);  // the marks cleared
  EXPECT_EQ(gConnections[1].trackLoadedMark, 0);
  EXPECT_EQ(net_.trackChange, 0);
  EXPECT_EQ(net_.log.Packets(), (std::vector<Bytes>{{23, 0, 0, 0}}));
  // Alone in its session a copy waits for nobody.
  net_.trackChange = 2;
  gConnectionCount = 1;
  Frame(s);
  EXPECT_EQ(net_.trackChange, 0);
  // The remote-control buttons are drawn each frame; covering the left
  // side they hide the grid.
  const int32_t draws = remote_.draws;
  remote_.cover = 16;
  Frame(s);
  EXPECT_EQ(remote_.draws, draws + 1);
  EXPECT_TRUE(Find("-").empty());
}

TEST_F(SetupSession, ConnectionListRowsAndLooks) {
  // A guest that is no admin, with vote kick allowed: kick and ban on the
  // other guests' rows only, "options" never (not the host).
  std::vector<FakeConnection> list = {{0, 1, "Host"}, {4, 0, "Me"}, {6, 0, "Other"}, {8, 1, "Admin"}};
  SetupScreen* s = OpenOnline(false, list, 1);
  gHostOptions = 1;
  gReadyMarks[2] = 1;
  Frame(s);
  EXPECT_EQ(Find("Connections (4)").size(), 1u);
  EXPECT_EQ(Find("kick").size(), 2u);  // Other and Admin (a non-admin sees no admins)
  EXPECT_TRUE(Find("options").empty());
  EXPECT_EQ(Clickable("Me"), 0u);  // the own row takes no message
  EXPECT_EQ(Clickable("Host"), 1u);
  EXPECT_EQ(Find("local").size() >= 1, true);
  EXPECT_EQ(Find("direct").size(), 1u);
  EXPECT_EQ(Find("ready").size() >= 1, true);
  EXPECT_EQ(Find("remote").size(), 1u);  // Admin's row, seen by a non-admin
  // Without the vote bit the columns go.
  gHostOptions = 0;
  Frame(s);
  EXPECT_TRUE(Find("kick").empty());
  s->base.Close();
  s->base.frame(&s->base);

  // The host, an admin: "options" on its row, no kick on another admin's,
  // "admin" for that one. 30 connections shrink every row.
  list.clear();
  list.push_back({0, 1, "Host"});
  list.push_back({3, 1, "Admin"});
  for (int i = 2; i < 30; ++i) {
    char name[8];
    std::snprintf(name, sizeof name, "g%d", i);
    list.push_back({static_cast<uint8_t>(10 + i), 0, name});
  }
  s = OpenOnline(true, list, 0);
  gRaceState.slotCount = 0;
  gHostOptions = 0;
  Frame(s);
  ASSERT_EQ(Find("options").size(), 1u);
  EXPECT_EQ(Find("kick").size(), 28u);
  EXPECT_EQ(Find("admin").size(), 1u);
  const Button* row = Find("g5")[0];
  EXPECT_NEAR(row->y1 - row->y0, 0.05f * 24.0f / 30.0f, 1e-6f);
}

TEST_F(SetupSession, KickAndBanAskAnAdminAndVoteOtherwise) {
  SetupScreen* s = OpenOnline(false, {{0, 1, "Host"}, {4, 0, "Me"}, {6, 0, "Other"}}, 1);
  std::snprintf(gConnectionNames[2], sizeof gConnectionNames[2], "other_user");
  const intptr_t other = ConnectionRowValue(2);
  // Not an admin: the votes go at once to the host.
  ConnPanelKick(s, 1, other);
  ConnPanelBan(s, 1, other);
  EXPECT_EQ(ToHostConnection(), (std::vector<Bytes>{{21, 1, 6, 0}, {21, 2, 6, 0}}));
  EXPECT_EQ(s->base.child, nullptr);
  // A row outside the connections, and a row that shows another connection
  // since it was drawn, do nothing.
  EXPECT_EQ(ConnectionRowValue(3), -1);
  ConnPanelKick(s, 1, 3);
  ConnPanelKick(s, 1, -1);
  gConnections[2].id = 9;
  ConnPanelKick(s, 1, other);
  ConnPanelBan(s, 1, other);
  EXPECT_EQ(ToHostConnection().size(), 2u);
  gConnections[2].id = 6;
  // An admin: the question, then the admin action to the host.
  gConnections[1].admin = 1;
  ConnPanelKick(s, 1, other);
  ASSERT_EQ(s->base.child, &gQuestionBox.base);
  EXPECT_STREQ(gQuestionBox.line1, "Kick guest Other^8? (other_user^8)");
  gQuestionBox.callback(&s->base, 0, 0);
  s->base.child = nullptr;
  ConnPanelBan(s, 1, other);
  ASSERT_EQ(s->base.child, &gTextEntryBox.base);
  EXPECT_STREQ(gTextEntryBox.prompt, "How many days to ban Other^8? (other_user^8)");
  s->base.child = nullptr;
  ConnPanelBanConfirmed(&s->base, "7", 0);
  ConnPanelBanConfirmed(&s->base, "9999", 0);
  EXPECT_EQ(ToHostConnection(), (std::vector<Bytes>{{21, 1, 6, 0}, {21, 2, 6, 0}, {'S', 6, 0, 0}, {'S', 6, 1, 7}, {'S', 6, 1, 255}}));
  std::memset(gConnectionNames[2], 0, sizeof gConnectionNames[2]);
}

TEST_F(SetupSession, ANameClickAddressesAMessageToThatPlayer) {
  SetupScreen* s = OpenOnline(true, {{0, 1, "Me"}, {6, 0, "Mate"}}, 0);
  std::snprintf(gConnectionNames[1], sizeof gConnectionNames[1], "mate_user");
  Time(100000);
  plat::FakeClock ms(100000);
  while (!CommandFloodCheck()) ms.Advance(600);
  ms.Advance(600);  // the message entry opens at most once a 501 ms
  ConnPanelNameClick(s, 1, ConnectionRowValue(1));
  ASSERT_EQ(s->base.child, &gTextEntryBox.base);
  // The field keeps the colours per character: "^3Mate^7 - ^8" reads back
  // in its own encoding.
  EXPECT_EQ(std::string(gTextEntryBox.field.text).rfind("^3Mate", 0), 0u);
  EXPECT_NE(std::string(gTextEntryBox.field.text).find("- "), std::string::npos);
  s->base.child = nullptr;
  // Another button: the message entry holding the name; CTRL+SHIFT take the
  // user name.
  gCtrlDown = gShiftDown = 1;
  ConnPanelNameClick(s, 2, ConnectionRowValue(1));
  gCtrlDown = gShiftDown = 0;
  ASSERT_EQ(s->base.child, &gTextEntryBox.base);
  EXPECT_STREQ(gTextEntryBox.prompt, "Enter message");
  EXPECT_STREQ(gTextEntryBox.field.text, "mate_user");
  s->base.child = nullptr;
  std::memset(gConnectionNames[1], 0, sizeof gConnectionNames[1]);
}

TEST_F(SetupSession, ConnectionActionsQueueTheirPackets) {
  SetupScreen* s = OpenOnline(true, {{0, 1, "Me"}, {6, 0, "Mate"}}, 0);
  ConnPanelSendSetup(s, 1, 6);
  ConnPanelRequestTakeOver(s, 1, ConnectionRowValue(1));
  ConnPanelRequestTakeOver(s, 1, 2);  // no such connection
  EXPECT_EQ(net_.log.Packets(), (std::vector<Bytes>{{'#', 6, 0, 0}, {'G', 1, 6, 0}}));
  EXPECT_EQ(LastLine(), "Sent setup");
  // Offering the own car needs one.
  net_.log.Clear();
  ConnPanelOfferTakeOver(s, 1, ConnectionRowValue(1));
  EXPECT_TRUE(net_.log.Packets().empty());
  // Saving a driver's setup: the driver must be found.
  ConnPanelSaveDriverSetup(s, 1, ConnectionRowValue(1));
  EXPECT_EQ(LastLine(), "Driver not found");
  EXPECT_STREQ(ReasonText(32), "Name is already used");
}

TEST_F(SetupSession, TakeOverAndViewingFollowTheConnectionsCars) {
  SetupScreen* s = OpenOnline(true, {{0, 1, "Me"}, {6, 0, "Mate"}}, 0);
  gRaceState.slotCount = 0;
  RaceSlot* own = Join(0, 3, ConnectionName(0));
  Car car;
  car.race.nextCheckpoint = 2;
  car.race.lapDone = 1;
  car.race.lapsDone = 0x0104;
  car.race.lastTime = 0x01020304;
  car.race.lapStartStep = 1000;
  car.race.raceTimeAtCrossing = 70000;
  own->car = &car;
  ConnPanelOfferTakeOver(s, 1, ConnectionRowValue(1));
  const Bytes state = {74, 3, 2, 1, 0, 0, 0x04, 0x01, 0x04, 0x03, 0x02, 0x01,
                       0xE8, 0x03, 0, 0, 0x70, 0x11, 0x01, 0};
  EXPECT_EQ(net_.log.Packets(), (std::vector<Bytes>{state, {'G', 2, 6, 0}}));
  // The view prefers a connection's human driver to its computer driver.
  RaceSlot* ai = Join(3, 8, "AI");
  ai->info.connectionIndex = 6;
  Car aiCar;
  ai->car = &aiCar;
  RaceSlot* mate = Join(1, 9, "Mate");
  mate->info.connectionIndex = 6;
  Car mateCar;
  mate->car = &mateCar;
  ConnPanelViewDriver(s, 1, 6);  // no session: nothing
  GameSession session;
  gGameSession = &session;
  ConnPanelViewDriver(s, 1, 6);
  EXPECT_EQ(session.viewedCar, &mateCar);
  mate->car = nullptr;
  ConnPanelViewDriver(s, 1, 6);
  EXPECT_EQ(session.viewedCar, &aiCar);
  gGameSession = nullptr;
  own->car = ai->car = nullptr;
}

TEST_F(SetupSession, SavingADriversSetupNeverOverwrites) {
  SetupScreen* s = Open();
  std::snprintf(s->heldCar, sizeof s->heldCar, "%s", gCarCodes[0]);
  s->heldSetup.flags = 0x80;
  char path[96];
  std::snprintf(path, sizeof path, "data\\setups\\%s_%s.set", gCarCodes[0], "taken");
  plat::MakeFolder("data\\setups");
  ASSERT_TRUE(plat::WriteWholeFile(path, "keep", 4));
  // Outside a session nothing is saved.
  SaveDriverSetupAs(&s->base, "fresh", 0);
  std::snprintf(path, sizeof path, "data\\setups\\%s_%s.set", gCarCodes[0], "fresh");
  EXPECT_FALSE(plat::FileExists(path));
  GameSession session;
  gGameSession = &session;
  SaveDriverSetupAs(&s->base, "taken", 0);
  ASSERT_EQ(s->base.child, &gQuestionBox.base);
  EXPECT_STREQ(gQuestionBox.line1, "Name is already used");
  s->base.child = nullptr;
  std::snprintf(path, sizeof path, "data\\setups\\%s_%s.set", gCarCodes[0], "taken");
  EXPECT_EQ(plat::FileSize(path), 4);
  SaveDriverSetupAs(&s->base, "fresh", 0);
  EXPECT_EQ(LastLine(), "Saved setup");
  std::snprintf(path, sizeof path, "data\\setups\\%s_%s.set", gCarCodes[0], "fresh");
  EXPECT_GT(plat::FileSize(path), 4);
  gGameSession = nullptr;
}

}  // namespace
