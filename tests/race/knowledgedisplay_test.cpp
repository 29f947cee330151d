// The knowledge display's holder in the race session: the viewed car's file
// on the computer drivers' path of the sample site, refused files, a line
// that does not fit the road, and the holder emptied again.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "base/provider.h"
#include "base/runstate.h"
#include "kit/knowledge.h"
#include "race/racesession.h"
#include "support/test_support.h"
#include "world/knowledge.h"
#include "world/trackworld.h"
#include "world/world_fixtures.h"

namespace {

using testsupport::SampleFolder;

class KnowledgeDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cwd_ = std::make_unique<testsupport::ScopedCwd>(SampleFolder());
    world_ = std::make_unique<TrackWorld>();
    ASSERT_TRUE(worldfix::OpenSampleWorld(*world_)) << world_->errorLine;
    gTrackWorld = world_.get();
  }
  void TearDown() override {
    session_.ClearKnowledge();
    world_.reset();
    gTrackWorld = nullptr;
  }
  RaceSlotSession session_;
  std::unique_ptr<TrackWorld> world_;
  std::unique_ptr<testsupport::ScopedCwd> cwd_;
};

TEST_F(KnowledgeDisplayTest, LoadsBuildsAndProfilesTheViewedCarsLine) {
  EXPECT_EQ(session_.KnowledgeHolder(), nullptr);
  ASSERT_EQ(session_.LoadKnowledge("data\\knw\\WE1_FXR.knw", 0.9f), 1);
  const auto* k = static_cast<const AiKnowledge*>(session_.KnowledgeHolder());
  ASSERT_NE(k, nullptr);
  ASSERT_EQ(k->nodes.size(), world_->aiPath->nodes.size());
  for (const AiNode& n : k->nodes) {
    EXPECT_TRUE(std::isfinite(n.speed) && n.speed >= 1.0f) << n.speed;
    EXPECT_LT(n.offset, 0.0f);  // the inside of the loop's left-hand turn
  }
  session_.ClearKnowledge();
  EXPECT_EQ(session_.KnowledgeHolder(), nullptr);
}

TEST_F(KnowledgeDisplayTest, MissingMismatchedAndUnfittingFiles) {
  EXPECT_EQ(session_.LoadKnowledge("data\\knw\\WE1_NOT.knw", 0.9f), 0);
  EXPECT_EQ(session_.KnowledgeHolder(), nullptr);
  // The 4-node loop's file on the 8-node path.
  EXPECT_EQ(session_.LoadKnowledge("data\\knw\\WE2_FXR.knw", 0.9f), 0);
  EXPECT_EQ(session_.KnowledgeHolder(), nullptr);
  // Two half-loop segments: their curves stray far off the road between
  // the control points, so the line cannot be built.
  ASSERT_NE(gTrackWorld->aiPath, nullptr);
  const int32_t nodes = static_cast<int32_t>(gTrackWorld->aiPath->nodes.size());
  kit::KnowledgeFile f;
  f.nodeCount = nodes;
  KnowledgeSegment a, b;
  a.firstNode = 0, a.lastNode = nodes / 2;
  b.firstNode = nodes / 2, b.lastNode = 0;
  f.segments = {a, b};
  ASSERT_TRUE(kit::WriteKnowledgeFile("data/knw/WE1_BAD.knw", f));
  EXPECT_EQ(session_.LoadKnowledge("data\\knw\\WE1_BAD.knw", 0.9f), -1);
  EXPECT_EQ(session_.KnowledgeHolder(), nullptr);
  // Without a track world there is no path to load for.
  gTrackWorld = nullptr;
  EXPECT_EQ(session_.LoadKnowledge("data\\knw\\WE1_FXR.knw", 0.9f), 0);
}

}  // namespace
