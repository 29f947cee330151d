// The race setup screen: each button and key queues its exact game packet
// (the session applies it at its next step), stale grid clicks do nothing,
// and the layout follows the grid, the mode and the settings.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/config.h"
#include "base/runstate.h"
#include "base/smallfiles.h"
#include "base/texts.h"
#include "gfx/frame.h"
#include "platform/files.h"
#include "race/racestart.h"
#include "world/layoutdata.h"
#include "race/racestate.h"
#include "screens/setupscreen.h"
#include "screens/setup_fixture.h"
#include "net/network.h"
#include "net/transport.h"
#include "services/session.h"
#include "support/queued_packets.h"
#include "support/test_support.h"
#include "ui/buttons.h"
#include "vehicle/catalogue.h"
#include "world/sites.h"
#include "world/trackworld.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Records what the screen sends.
class RecordingNetwork : public NullNetwork {
 public:
  const char* CheckActionBlocked(const char*) override { return blocked; }
  testsupport::TransportLog log;
  const char* blocked = nullptr;
};

class Setup : public ::testing::Test {
 protected:
  void SetUp() override {
    cwd_ = std::make_unique<testsupport::ScopedCwd>(testsupport::SampleFolder());
    ResetTexts();
    SetDefaultDriverNames();
    gRunMode = RunMode::kInteractive;
    gExitState = ExitState::kRunning;
    gExitTarget = ExitTarget::kLeaveProgram;
    gDeviceLost = 0;  // the rows are drawn as with a device
    Provider<NetworkProvider>::Install(&net_);
    world_ = setupfixture::LoadFirstSite();
    ASSERT_NE(world_, nullptr);
    ASSERT_EQ(world_->loadFailed, 0) << world_->errorLine;
    gTrackWorld = world_.get();
    std::snprintf(gConfig.selectedCar, sizeof gConfig.selectedCar, "%s", gCarNames[0]);
    gHostRace = {0, 5, 1};
    gSessionKind = 0;
    gAiNameCursor = 0;
  }
  void TearDown() override {
    if (gSetupScreen) {
      gSetupScreen->Close();
      gSetupScreen->frame(gSetupScreen);
    }
    EXPECT_EQ(gSetupScreen, nullptr);
    gTrackWorld = nullptr;
    world_.reset();
    Provider<NetworkProvider>::Install(nullptr);
    gDeviceLost = 1;
    cwd_.reset();
  }
  SetupScreen* Open(int32_t hotLapping = 0) {
    SetupScreen* s = OpenSetupScreen(nullptr, hotLapping);
    net_.log.Clear();
    joins_.joins = 0;
    return s;
  }
  static RaceSlot* Join(uint8_t kind, uint8_t id, const char* name) { return setupfixture::Join(kind, id, name); }
  // The elements of the last frame whose text is `text`.
  static std::vector<const Button*> Find(const char* text) {
    std::vector<const Button*> found;
    for (int i = 0; i < gButtonCount; ++i) {
      const char* t = WordPtr<const char>(gButtons[i].text);
      if (t && std::strcmp(t, text) == 0) found.push_back(&gButtons[i]);
    }
    return found;
  }
  // Those of them that act when clicked.
  static size_t Clickable(const char* text) {
    size_t n = 0;
    for (const Button* b : Find(text)) n += b->action != nullptr;
    return n;
  }
  static void Frame(SetupScreen* s) {
    ClearButtons();
    s->base.frame(&s->base);
  }

  std::unique_ptr<testsupport::ScopedCwd> cwd_;
  std::unique_ptr<TrackWorld> world_;
  RecordingNetwork net_;
  setupfixture::JoinRecorder joins_;
};

TEST_F(Setup, OpeningInSinglePlayerSetsTheRulesAndJoinsTheLocalDriver) {
  gConfig.mpFlags = 64 | 128 | 1;
  SetupScreen* s = OpenSetupScreen(nullptr, 0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(gSetupScreen, &s->base);
  EXPECT_EQ(gMaxRaceCars, 20);
  EXPECT_EQ(gAllowedCarMask, 0xFFFFF);
  EXPECT_EQ(gHostOptions, 35u | 64u | 128u);
  EXPECT_EQ(joins_.joins, 1);
  EXPECT_TRUE(gRaceState.created);
  // A loaded track reports itself as loaded.
  ASSERT_FALSE(net_.log.Packets().empty());
  EXPECT_EQ(net_.log.Packets().back(), (Bytes{23, 0, 0, 0}));
  EXPECT_GT(plat::FileSize("data\\pic\\bkg_setup.jpg"), 0);
  EXPECT_GT(plat::FileSize("data\\pic\\bkg_garage.jpg"), 0);
}

TEST_F(Setup, ButtonsQueueTheirPackets) {
  struct Case {
    const char* what;
    std::function<void()> prepare;
    ButtonAction action;
    intptr_t buttons, value;
    std::vector<Bytes> expected;
  };
  const auto q = [](int32_t v) { return [v] { gHostRace.qualMinutes = v; }; };
  const auto len = [](int32_t v) { return [v] { gHostRace.raceLength = v; }; };
  const auto wind = [](int32_t v) { return [v] { gHostRace.wind = v; }; };
  const std::vector<Case> cases = {
      {"qualifying up", q(5), StepQualifyingTime, 0, 1, {{27, 6, 0, 0}}},
      {"qualifying up by 10 to the cap", q(55), StepQualifyingTime, 2, 1, {{27, 60, 0, 0}}},
      {"qualifying at the cap", q(60), StepQualifyingTime, 0, 1, {}},
      {"qualifying down by 10 to 0", q(5), StepQualifyingTime, 2, 0, {{27, 0, 0, 0}}},
      {"qualifying down at 0", q(0), StepQualifyingTime, 0, 0, {}},
      {"laps 100 to 101", len(100), StepRaceLength, 0, 1, {{28, 0, 101, 0}}},
      {"laps 190 to 191 (1 hour)", len(190), StepRaceLength, 0, 1, {{28, 0, 191, 0}}},
      {"laps up by 10 to 238", len(235), StepRaceLength, 2, 1, {{28, 0, 238, 0}}},
      {"laps at 238", len(238), StepRaceLength, 0, 1, {}},
      {"laps down at practice", len(0), StepRaceLength, 0, 0, {}},
      {"laps down by 10", len(5), StepRaceLength, 2, 0, {{28, 0, 0, 0}}},
      {"wind down", wind(1), StepWind, 0, 0, {{29, 0, 0, 0}}},
      {"wind up at 2", wind(2), StepWind, 0, 1, {}},
      {"ready", [] { gRaceState.slots[1].info.kind = 3; }, SetupScreenReady, 0, 0, {{14, 1, 0, 0}}},
      {"cancel", [] {}, SetupScreenCancel, 0, 0, {{14, 0, 0, 0}}},
      {"remove slot 1", [] {}, RemoveGridDriver, 0, 1 | (7 << 8), {{11, 0, 7, 0}}},
      {"swap with the selected", [] { gRaceState.selectedSlot = 1; }, JoinOrSwapPosition, 0, 1, {{11, 1, 3, 7}}},
      {"join without a car", [] { gConfig.selectedCar[0] = 0; }, JoinOrSwapPosition, 0, 0, {{18, 0, 0, 0}}},
  };
  for (const Case& c : cases) {
    SetupScreen* s = Open();
    Join(0, 3, "me");
    Join(2, 7, "AI 1");
    c.prepare();
    c.action(s, c.buttons, c.value);
    EXPECT_EQ(net_.log.Packets(), c.expected) << c.what;
    s->base.Close();
    s->base.frame(&s->base);
    std::snprintf(gConfig.selectedCar, sizeof gConfig.selectedCar, "%s", gCarNames[0]);
  }
}

TEST_F(Setup, BlockedAndStaleActionsSendNothing) {
  SetupScreen* s = Open();
  Join(0, 3, "me");
  Join(2, 7, "AI 1");
  // The row showed player 7 in slot 1; it now holds player 9.
  const intptr_t shown = GridRowValue(1);
  gRaceState.slots[1].info.playerId = 9;
  RemoveGridDriver(s, 0, shown);
  SelectGridEntry(s, 0, shown);
  EXPECT_EQ(gRaceState.selectedSlot, -1);
  // A row beyond the grid.
  RemoveGridDriver(s, 0, 5 | (7 << 8));
  // The session's action check refuses.
  net_.blocked = "Can't change wind - a guest is connecting";
  StepWind(s, 0, 1);
  SetupScreenReady(s, 0, 0);
  net_.blocked = nullptr;
  // A race in progress refuses grid changes.
  gSessionKind = 1;
  RemoveGridDriver(s, 0, GridRowValue(0));
  AddAiDriver(s, 0, 0);
  gSessionKind = 0;
  EXPECT_TRUE(net_.log.Packets().empty());
  EXPECT_TRUE(joins_.aiJoins.empty());
}

TEST_F(Setup, ComputerDriverNamesAreTakenInTurnUntilAllAreUsed) {
  SetupScreen* s = Open();
  Join(0, 1, "me");
  Join(2, 2, gAiDrivers[0].name);
  AddAiDriver(s, 0, 0);
  EXPECT_EQ(joins_.aiJoins, std::vector<int32_t>{1});
  // Every name in use: nobody is added.
  for (int i = 1; i < kAiDriverCount; ++i) Join(2, static_cast<uint8_t>(10 + i), gAiDrivers[i].name);
  EXPECT_EQ(PickFreeAiName(), 0);
  gMaxRaceCars = 32;
  AddAiDriver(s, 0, 0);
  EXPECT_EQ(joins_.aiJoins.size(), 1u);
  // The grid at the driver limit adds nobody either.
  gRaceState.slotCount = 2;
  gRaceState.slots[1].info.name[0] = 0;
  gMaxRaceCars = 2;
  AddAiDriver(s, 0, 0);
  EXPECT_EQ(joins_.aiJoins.size(), 1u);
}

TEST_F(Setup, KeysFollowTheEnterDefaultAndEscCloses) {
  SetupScreen* s = Open();
  Join(0, 1, "me");
  Frame(s);
  EXPECT_EQ(s->enterDefault, EnterDefault::kReady);
  int32_t enter = 13;
  s->base.input(&s->base, kInputKey, &enter);
  EXPECT_EQ(net_.log.Packets(), (std::vector<Bytes>{{14, 1, 0, 0}}));
  // Once ready the button is "cancel" and Enter cancels.
  gReadyMarks[OwnConnectionId()] = 1;
  Frame(s);
  EXPECT_EQ(s->enterDefault, EnterDefault::kCancel);
  EXPECT_EQ(Find("cancel").size(), 1u);
  s->base.input(&s->base, kInputKey, &enter);
  EXPECT_EQ(net_.log.Packets().back(), (Bytes{14, 0, 0, 0}));
  gReadyMarks[OwnConnectionId()] = 0;
  // Removing the last local driver: "join race", and Enter joins.
  gRaceState.slotCount = 0;
  Frame(s);
  EXPECT_EQ(Find("join race").size(), 1u);
  EXPECT_EQ(Find("no drivers").size(), 1u);
  s->base.input(&s->base, kInputKey, &enter);
  EXPECT_EQ(joins_.joins, 1);
  // Esc closes the screen in single play.
  int32_t esc = 27;
  s->base.input(&s->base, kInputKey, &esc);
  EXPECT_EQ(s->base.frame(&s->base), nullptr);
  EXPECT_EQ(gSetupScreen, nullptr);
  EXPECT_FALSE(gRaceState.created);
}

TEST_F(Setup, LayoutFollowsTheGridAndTheMode) {
  SetupScreen* s = Open();
  Join(0, 1, "me");
  for (int i = 0; i < 29; ++i) Join(2, static_cast<uint8_t>(2 + i), "x");
  Frame(s);
  EXPECT_EQ(Clickable("-"), 30u);
  const auto removes = Find("-");
  ASSERT_EQ(removes.size(), 30u);
  EXPECT_NEAR(removes[0]->y1 - removes[0]->y0, 0.05f * 24.0f / 30.0f, 1e-6f);
  EXPECT_EQ(Find("add AI driver").size(), 1u);
  EXPECT_EQ(Find("GO").size(), 1u);
  EXPECT_EQ(Find(">").size(), 4u);  // skill, qualifying, laps, wind
  ASSERT_EQ(Find(s->qualifyText).size(), 1u);
  // An autocross start leaves no qualifying to set.
  gLayoutStart.defined = 1;
  Frame(s);
  EXPECT_EQ(Find(">").size(), 3u);
  EXPECT_EQ(Find(s->qualifyText).size(), 0u);
  gLayoutStart.defined = 0;
  // The options toggle their bit of "MP Flags " and set the rules again.
  gConfig.mpFlags = 0;
  Frame(s);
  ASSERT_EQ(Find("Pit stop required : no").size(), 1u);
  ToggleOptionBit(s, 0, 64);
  EXPECT_EQ(gHostOptions, 35u | 64u);
  Frame(s);
  EXPECT_EQ(Find("Pit stop required : yes").size(), 1u);
  // A participant waiting for its join record has no actions.
  gRaceState.slots[3].joinFlags = 1;
  Frame(s);
  EXPECT_EQ(Clickable("-"), 29u);
  EXPECT_EQ(Find("GO").size(), 1u);
  EXPECT_EQ(Clickable("GO"), 0u);  // the start waits for the join
  s->base.Close();
  s->base.frame(&s->base);

  // Hot lapping: no skill row, no computer drivers, no settings arrows,
  // "ready", no options; the settings are 0.
  s = Open(1);
  EXPECT_EQ(gHostRace.raceLength, 0);
  EXPECT_EQ(gHostOptions, 35u);
  Join(0, 1, "me");
  Frame(s);
  EXPECT_EQ(Find("add AI driver").size(), 0u);
  EXPECT_EQ(Find(">").size(), 0u);
  EXPECT_EQ(Find("ready").size(), 1u);
  EXPECT_EQ(Find("Start grid").size(), 1u);
  EXPECT_EQ(Find("Options").size(), 0u);
  ToggleOptionBit(s, 0, 128);
  EXPECT_EQ(gHostOptions, 35u);
}

// Every row has a place of its own: the track code, configuration and
// environment rows stand between the Track row and the grid, and nothing
// is drawn over another element.
TEST_F(Setup, NoElementIsDrawnOverAnother) {
  world_->reversed = 1;
  ASSERT_GT(world_->environments.size(), 1u);  // the "[reversed <environment>]" row is shown
  ASSERT_FALSE(world_->configs.empty());
  SetupScreen* s = Open();
  Join(0, 1, "me");
  for (int i = 0; i < 3; ++i) Join(2, static_cast<uint8_t>(2 + i), "x");
  Frame(s);
  ASSERT_EQ(Find(s->trackText).size(), 1u);
  ASSERT_EQ(Find(s->reversedText).size(), 1u);
  constexpr float kEps = 1e-4f;
  for (int i = 0; i < gButtonCount; ++i)
    for (int j = i + 1; j < gButtonCount; ++j) {
      const Button& a = gButtons[i];
      const Button& b = gButtons[j];
      const bool apart = a.x1 <= b.x0 + kEps || b.x1 <= a.x0 + kEps || a.y1 <= b.y0 + kEps || b.y1 <= a.y0 + kEps;
      EXPECT_TRUE(apart) << WordPtr<const char>(a.text) << " and " << WordPtr<const char>(b.text);
    }
}

TEST(SetupTexts, RaceLengthQualifyingAndWind) {
  const std::vector<std::pair<int32_t, std::string>> lengths = {
      {0, "practice"}, {1, "race 1 lap"}, {100, "race 100 laps"}, {101, "race 110 laps"},
      {190, "race 1000 laps"}, {191, "race 1 hour"}, {238, "race 48 hours"}};
  char text[32];
  for (const auto& [code, expected] : lengths) {
    RaceLengthText(code, text, sizeof text);
    EXPECT_EQ(text, expected) << code;
  }
  QualifyingText(0, text, sizeof text);
  EXPECT_STREQ(text, "no qualify");
  QualifyingText(1, text, sizeof text);
  EXPECT_STREQ(text, "qual 1 min");
  QualifyingText(25, text, sizeof text);
  EXPECT_STREQ(text, "qual 25 mins");
  EXPECT_STREQ(WindText(2), "high wind");
}

}  // namespace
