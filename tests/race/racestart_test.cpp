// Loading the chosen track for the race setup: a name that is no site opens
// nothing, the chosen site opens and becomes the world, another
// configuration of the loaded site is selected in place, and the world is
// freed again.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/runstate.h"
#include "race/headless_race.h"
#include "race/racestart.h"
#include "support/test_support.h"
#include "world/sites.h"
#include "world/trackworld.h"

namespace {

using testsupport::SampleFolder;

class TrackChoice : public ::testing::Test {
 protected:
  void SetUp() override {
    cwd_ = std::make_unique<testsupport::ScopedCwd>(SampleFolder());
    oldMode_ = gRunMode;
    gRunMode = RunMode::kInteractive;
    saved_ = gSessionTrack;
  }
  void TearDown() override {
    FreeTrackWorld();
    gSessionTrack = saved_;
    gRunMode = oldMode_;
    cwd_.reset();
  }
  static void Finish() {
    for (int i = 0; gTrackWorld && gTrackWorld->IsLoading() && i < 400; ++i) gTrackWorld->LoadStep();
  }
  std::unique_ptr<testsupport::ScopedCwd> cwd_;
  RunMode oldMode_ = RunMode::kInteractive;
  SessionTrack saved_;
};

TEST_F(TrackChoice, OnlyASiteOfTheTableOpensAndTheWorldIsFreedAgain) {
  std::snprintf(gSessionTrack.site, sizeof gSessionTrack.site, "%s", "../nosuchsite");
  LoadSelectedTrack();
  EXPECT_EQ(gTrackWorld, nullptr);

  std::snprintf(gSessionTrack.site, sizeof gSessionTrack.site, "%s", gTrackSites[0].name);
  gSessionTrack.config = 1;
  EXPECT_TRUE(IsTrackChangeNeeded());
  ApplyTrackChoice();
  ASSERT_NE(gTrackWorld, nullptr);
  Finish();
  ASSERT_FALSE(gTrackWorld->loadFailed) << gTrackWorld->errorLine;
  EXPECT_FALSE(IsTrackChangeNeeded());
  char code[16];
  TrackCode(code, sizeof code);
  EXPECT_EQ(std::string(code), std::string(gTrackSites[0].shortCode) + "1");

  // The same site: an out-of-range configuration is clamped, nothing reloads.
  TrackWorld* before = gTrackWorld;
  gSessionTrack.config = 99;
  gSessionTrack.environment = -4;
  ApplyTrackChoice();
  EXPECT_EQ(gTrackWorld, before);
  EXPECT_GE(gSessionTrack.config, 1);
  EXPECT_LE(gSessionTrack.config, static_cast<int32_t>(gTrackWorld->configs.size()));
  EXPECT_EQ(gSessionTrack.environment, 0);

  FreeTrackWorld();
  EXPECT_EQ(gTrackWorld, nullptr);
}

}  // namespace
