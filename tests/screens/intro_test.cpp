// The intro loads the track of "Map Name " a step a frame with a doubled
// budget, and goes on without a track when the start leaves it none or the
// track cannot be opened.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "base/config.h"
#include "base/runstate.h"
#include "base/texts.h"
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
  EXPECT_EQ(gTrackWorld->objects.size(), 98u);
  EXPECT_EQ(gTrackWorld->currentConfig, 2);
  EXPECT_EQ(gTrackWorld->currentEnvironment, 1);
  // The frame after the load puts the budget back.
  EXPECT_EQ(screen_->frame(screen_), screen_);
  EXPECT_EQ(gLoadBudgetMs, 50);
}

TEST_F(Intro, GoesOnWithoutATrack) {
  // A normal start with a handed-over file and the welcome shown loads none.
  screen_ = screens_.StartIntro(1, true);
  EXPECT_EQ(gTrackWorld, nullptr);
  EXPECT_EQ(screen_->frame(screen_), screen_);
  gExitState = 1;
  screen_->frame(screen_);
  gExitState = 0;
  // A track that cannot be opened leaves no world either.
  std::filesystem::remove(dir_ / (std::string("data/wld/") + gTrackSites[0].name + ".wld"));
  screen_ = screens_.StartIntro(2, false);
  EXPECT_EQ(gTrackWorld, nullptr);
  EXPECT_EQ(screen_->frame(screen_), screen_);
}

}  // namespace
