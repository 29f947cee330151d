// The intro loads the track of "Map Name " a step a frame with a doubled
// budget, and goes on without a track when the start leaves it none or the
// track cannot be opened.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/config.h"
#include "base/runstate.h"
#include "base/texts.h"
#include "gfx/material.h"
#include "services/commands.h"
#include "screens/least_screens.h"
#include "support/test_support.h"
#include "ui/screen.h"
#include "world/sites.h"
#include "world/trackworld.h"

namespace {

class Intro : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetTexts();
    ASSERT_TRUE(testsupport::MakeSampleData(dir_.path()));
    gRunMode = RUN_INVISIBLE;
    gExitState = 0;
    std::snprintf(gConfig.mapName, sizeof gConfig.mapName, "%s", gTrackSites[0].name);
    gConfig.config = 2;
    gConfig.flip = 0;
    gConfig.lighting = 1;
    gConfig.welcomeX30 = 0;
    gConfig.editorOptions = 0;
  }
  void TearDown() override {
    // Closing the intro frees its world.
    gExitState = 1;
    if (screen_) screen_->frame(screen_);
    gExitState = 0;
    EXPECT_EQ(gTrackWorld, nullptr);
    EXPECT_EQ(gLoadBudgetMs, 50);
  }
  // The frames until the intro gives way (at most 3); the screen it gives.
  ScreenBase* NextScreen() {
    ScreenBase* next = screen_;
    for (int i = 0; i < 3 && next == screen_; ++i) next = screen_->frame(screen_);
    return next;
  }
  // Frames until the world is loaded (or 100 frames).
  int RunFrames() {
    int frames = 0;
    while (frames < 100 && gTrackWorld && gTrackWorld->IsLoading()) {
      EXPECT_EQ(screen_->frame(screen_), screen_);
      ++frames;
    }
    return frames;
  }
  testsupport::TempDir dir_;
  testsupport::ScopedCwd cwd_{dir_.path()};
  LeastScreens screens_;
  ScreenBase* screen_ = nullptr;
};

TEST_F(Intro, LoadsTheMapNamesTrackAStepAFrame) {
  screen_ = screens_.StartIntro(1, false);
  ASSERT_NE(screen_, nullptr);
  ASSERT_NE(gTrackWorld, nullptr);
  EXPECT_EQ(gLoadBudgetMs, 100);
  EXPECT_STREQ(gTrackWorld->siteCode, "WE");
  const int frames = RunFrames();
  EXPECT_GE(frames, 15);  // one stage a frame
  ASSERT_NE(gTrackWorld, nullptr);
  EXPECT_EQ(gTrackWorld->loaderStage, 0);
  EXPECT_EQ(gTrackWorld->loadFailed, 0) << gTrackWorld->errorLine;
  EXPECT_EQ(gTrackWorld->objects.size(), 106u);
  EXPECT_EQ(gTrackWorld->currentConfig, 2);
  EXPECT_EQ(gTrackWorld->currentEnvironment, 1);
  // The frame after the load puts the budget back and closes into the entry
  // screen, which keeps the intro's track.
  ScreenBase* next = screen_->frame(screen_);
  EXPECT_EQ(next, LeastEntryScreen());
  EXPECT_EQ(gLoadBudgetMs, 50);
  EXPECT_NE(gTrackWorld, nullptr);
}

TEST_F(Intro, EntryScreenFinishesTheMeshesOfADrawnWorld) {
  // With graphics the reading stages end in the mesh build (stage 17), which
  // no longer counts as loading: the intro closes over it, and the world
  // draws nothing until the entry screen (under the race too) runs it out.
  gRunMode = RUN_NO;
  screen_ = screens_.StartIntro(1, false);
  ASSERT_NE(gTrackWorld, nullptr);
  RunFrames();
  ASSERT_NE(gTrackWorld, nullptr);
  EXPECT_EQ(gTrackWorld->loaderStage, 17);
  ScreenBase* entry = screen_->frame(screen_);
  ASSERT_EQ(entry, LeastEntryScreen());
  screen_ = entry;  // closed by the fixture when a check stops the test
  for (int frames = 0; frames < 100 && gTrackWorld->loaderStage != 0; ++frames) EXPECT_EQ(entry->frame(entry), entry);
  EXPECT_EQ(gTrackWorld->loaderStage, 0);
  EXPECT_EQ(gTrackWorld->loadFailed, 0) << gTrackWorld->errorLine;
  // A rebuild started later is run out the same way.
  gTrackWorld->StartRebuild(0);
  for (int frames = 0; frames < 100 && gTrackWorld->loaderStage != 0; ++frames) entry->frame(entry);
  EXPECT_EQ(gTrackWorld->loaderStage, 0);
  // Closed by an exit of the program, which frees the world.
  gExitState = 1;
  entry->frame(entry);
  EXPECT_EQ(entry->frame(entry), nullptr);
  gExitState = 0;
  screen_ = nullptr;
  GfxReleaseMaterials(0);  // the mesh build's materials (the program frees them at shutdown)
}

TEST_F(Intro, GoesOnWithoutATrack) {
  // A normal start with a handed-over file and the welcome shown loads none.
  screen_ = screens_.StartIntro(1, true);
  EXPECT_EQ(gTrackWorld, nullptr);
  ScreenBase* next = NextScreen();
  EXPECT_EQ(next, LeastEntryScreen());
  gExitState = 1;
  screen_->frame(screen_);
  gExitState = 0;
  // A track that cannot be opened leaves no world either.
  std::filesystem::remove(dir_ / (std::string("data/wld/") + gTrackSites[0].name + ".wld"));
  screen_ = screens_.StartIntro(2, false);
  EXPECT_EQ(gTrackWorld, nullptr);
  next = NextScreen();
  EXPECT_EQ(next, LeastEntryScreen());
}

// The entry screen runs "autoexec" when it opens, is idle for "/sp" while
// nothing is open over it, comes back after an exit to the entry screen and
// ends the program on an exit of the program.
class RecordingCommands : public NullCommands {
 public:
  void RunScript(const char* name) override { scripts.push_back(name); }
  std::vector<std::string> scripts;
};

TEST_F(Intro, EntryScreenRunsAutoexecAndServesExitRequests) {
  RecordingCommands commands;
  Provider<CommandProvider>::Install(&commands);
  screen_ = screens_.StartIntro(1, true);  // no track
  ScreenBase* entry = NextScreen();
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry, LeastEntryScreen());
  EXPECT_EQ(gFocusScreen, entry);
  EXPECT_EQ(commands.scripts, std::vector<std::string>{"autoexec"});
  EXPECT_TRUE(screens_.IsEntryScreenIdle());
  // "/sp" without a track opens nothing.
  screens_.OpenSetupFromEntry();
  EXPECT_EQ(LeastSetupScreen(), nullptr);
  EXPECT_EQ(entry->child, nullptr);
  // Back to the entry screen: the request is served and the screen stays.
  gExitState = 1;
  gExitTarget = 1;
  ScreenBase* next = entry->frame(entry);
  EXPECT_EQ(next, entry);
  EXPECT_EQ(gExitState, 0);
  EXPECT_EQ(gExitTarget, 0);
  // An exit of the program closes it, and no screen follows.
  gExitState = 1;
  next = entry->frame(entry);
  EXPECT_EQ(next, entry);
  next = entry->frame(entry);
  EXPECT_EQ(next, nullptr);
  EXPECT_EQ(LeastEntryScreen(), nullptr);
  EXPECT_FALSE(screens_.IsEntryScreenIdle());
  gExitState = 0;
  Provider<CommandProvider>::Install(nullptr);
}

}  // namespace
