// Points on path nodes and the checkpoint search over a world of driving
// surfaces: first nodes of repeated checkpoints, the reversed order, the
// missing ones, lap distances, the drivable fraction and the path info file.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "base/config.h"
#include "base/datafile.h"
#include "support/recording_reports.h"
#include "support/test_support.h"
#include "world/world_fixtures.h"

namespace {

using namespace worldfix;

class PathPoints : public ::testing::Test {
 protected:
  void SetUp() override { gTrackWorld = &world_; }
  void TearDown() override { gTrackWorld = nullptr; }
  // Surfaces of 10 m along x from x = 0, 8 m wide about y = 0, with the
  // given checkpoint numbers; a race path with nodes every 2 m from x = 1.
  void Build(std::vector<uint8_t> checkpoints, int nodes, uint32_t flags, uint32_t surfaceKind = 0) {
    world_.configs.resize(1);
    world_.currentConfig = 1;
    for (size_t i = 0; i < checkpoints.size(); ++i) {
      SurfaceSpec spec;
      spec.checkpoint = checkpoints[i];
      spec.surfaceSpare = surfaceKind << 24;
      AddSurface(world_, spec, 10.0f * static_cast<float>(i), -4.0f);
    }
    PlaceObjects(world_);
    TrackPath& path = world_.configs[0].path;
    path.flags = flags;
    for (int i = 0; i < nodes; ++i) {
      PathNode n;
      n.x = Fx(1.0f + 2.0f * static_cast<float>(i));
      n.dir[0] = 1.0f;
      n.leftLimit = n.leftEdge = -4.0f;
      n.rightLimit = n.rightEdge = 4.0f;
      n.samples[0].offset = -1.0f;
      n.samples[2].offset = 1.0f;
      path.nodes.push_back(std::move(n));
    }
    world_.SelectPaths();
  }
  TrackPath& path() { return world_.configs[0].path; }

  TrackWorld world_;
  testsupport::RecordingReports reports_;
};

TEST_F(PathPoints, CheckpointNodesAreTheFirstOfEachRunAndReversedPathsMeetThemBackwards) {
  Build({1, 2, 3, 4}, 20, 4);
  ASSERT_EQ(world_.checkpointCount, 4);
  world_.FindCheckpointNodes();
  EXPECT_EQ(path().checkpointNodes[0], 0);
  EXPECT_EQ(path().checkpointNodes[1], 5);
  EXPECT_EQ(path().checkpointNodes[2], 10);
  EXPECT_EQ(path().checkpointNodes[3], 15);
  EXPECT_FLOAT_EQ(path().drivableFraction, 1.0f);
  EXPECT_TRUE(reports_.failures.empty());
  // Open path: distances from node 0; the radius is at least 384 m.
  EXPECT_FLOAT_EQ(path().nodes[19].distance, 38.0f);
  EXPECT_EQ(path().radius, 384 * kOne);
  EXPECT_EQ(path().centre[0], Fx(20.0f));

  world_.reversed = 1;  // surface 2 fills entry 3, surface 4 entry 1
  world_.FindCheckpointNodes();
  EXPECT_EQ(path().checkpointNodes[0], 0);
  EXPECT_EQ(path().checkpointNodes[3], 5);
  EXPECT_EQ(path().checkpointNodes[2], 10);
  EXPECT_EQ(path().checkpointNodes[1], 15);
}

TEST_F(PathPoints, MissingCheckpointsAreNamedAndClosedLoopsStartAtTheFinish) {
  Build({0, 0, 1, 2}, 20, 5, 2);  // surface kind 2 is no road
  world_.checkpointCount = 3;
  world_.FindCheckpointNodes();
  EXPECT_EQ(path().checkpointNodes[0], 10);
  EXPECT_EQ(path().checkpointNodes[1], 15);
  EXPECT_EQ(path().checkpointNodes[2], -1);
  EXPECT_EQ(reports_.messages, std::vector<std::string>{"Checkpoint 3 path node not found"});
  EXPECT_EQ(reports_.failures, std::vector<std::string>{"Lap timing error"});
  EXPECT_EQ(path().drivableFraction, 0.0f);  // a rallycross track
  // The node after the finish holds 2 m, the finish the whole lap.
  EXPECT_FLOAT_EQ(path().nodes[11].distance, 2.0f);
  EXPECT_FLOAT_EQ(path().nodes[10].distance, 76.0f);
  EXPECT_FLOAT_EQ(path().nodes[9].distance, 74.0f);
  // Under graphics the samples sit 1/32 m above the surface and carry no
  // brightness off the road.
  EXPECT_NEAR(path().nodes[3].samples[1].point[2], 2048, 8);
  EXPECT_EQ(path().nodes[3].samples[1].colour, 0u);
}

TEST_F(PathPoints, AReversedCountAboveFourWritesNoEntryPastTheFour) {
  Build({5, 2, 3}, 15, 4);
  world_.reversed = 1;
  world_.checkpointCount = 9;
  world_.FindCheckpointNodes();
  EXPECT_EQ(path().checkpointNodes[0], -1);
  EXPECT_EQ(path().checkpointNodes[1], -1);
  EXPECT_EQ(path().checkpointNodes[2], -1);
  EXPECT_EQ(path().checkpointNodes[3], -1);
  EXPECT_EQ(reports_.messages.size(), 4u);
}

TEST(PathNodePoints, LateralAndClampedPointsAndInterpolation) {
  PathNode n;
  n.x = Fx(10);
  n.y = Fx(20);
  n.z = Fx(3);
  n.dir[1] = 1.0f;  // facing +y: lateral offsets run along +x
  n.leftEdge = -2.5f;
  n.rightEdge = 2.5f;
  int32_t p[3];
  n.LateralPoint(p, -1.5f);
  EXPECT_EQ(p[0], Fx(8.5f));
  EXPECT_EQ(p[1], Fx(20));
  EXPECT_EQ(p[2], Fx(3));
  // A road narrower than 2 + 2 x margin: the lower bound below it, else the
  // upper bound.
  struct Case {
    float margin, offset, x;
  } cases[] = {{0.5f, 0.0f, 10.0f}, {0.5f, 1.4f, 11.0f}, {0.5f, -3.0f, 9.0f},
               {2.0f, 0.0f, 10.5f}, {2.0f, -3.0f, 10.5f}, {2.0f, 0.7f, 9.5f}};
  for (const Case& c : cases) {
    n.ClampedLateralPoint(p, c.margin, c.offset);
    EXPECT_EQ(p[0], Fx(c.x)) << c.margin << " " << c.offset;
  }

  PathNode a, b, mid;
  a.dir[0] = b.dir[0] = 1.0f;
  b.x = Fx(40);
  b.lateral[2][1][3] = 200;
  b.leftLimit = -8.0f;
  b.deltas[0].entries = new IdEntry[1];
  b.deltas[0].count = 1;
  mid.Interpolate(a, b, 0.25f);
  EXPECT_EQ(mid.x, Fx(10));
  EXPECT_EQ(mid.step, 200);  // a to b in 0.2 m units
  EXPECT_FLOAT_EQ(mid.leftLimit, -2.0f);
  EXPECT_EQ(mid.lateral[2][1][3], 50);
  EXPECT_EQ(mid.extra, 0xFFFFFFFFu);
  EXPECT_EQ(mid.deltas[0].count, 0u);
  EXPECT_EQ(mid.samples[2].offset, 1.0f);
  b.x = Fx(100);
  mid.Interpolate(a, b, 1.0f);
  EXPECT_EQ(mid.step, 255);
}

TEST_F(PathPoints, PathInformationRoundTripsAndRefusesAnotherCount) {
  testsupport::TempDir dir;
  std::filesystem::create_directories(dir / "data/knw");
  testsupport::ScopedCwd cwd(dir.path());
  Build({1}, 5, 5);
  std::strcpy(world_.siteCode, "WE");
  char name[64];
  world_.PathInfoFileName(name, sizeof name);
  EXPECT_STREQ(name, "data\\knw\\WE1.trs");
  for (PathNode& n : path().nodes)
    for (RubberSample& s : n.samples) s.offset += 0.1f, s.value = 1.0f / 3.0f;
  ASSERT_TRUE(world_.SavePathInfo());
  std::vector<PathNode> saved;
  for (const PathNode& n : path().nodes) {
    PathNode copy;
    for (int k = 0; k < 3; ++k) copy.samples[k] = n.samples[k];
    saved.push_back(std::move(copy));
  }
  for (PathNode& n : path().nodes) n.samples[1].value = 0.5f;
  world_.LoadPathInfo();
  for (size_t i = 0; i < saved.size(); ++i)
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(path().nodes[i].samples[k].offset, saved[i].samples[k].offset);
      EXPECT_EQ(path().nodes[i].samples[k].value, saved[i].samples[k].value);
    }
  EXPECT_TRUE(reports_.messages.empty());

  path().nodes.emplace_back();  // the path changed: defaults and a notice
  world_.LoadPathInfo();
  EXPECT_EQ(reports_.messages, std::vector<std::string>{"Path info changed"});
  for (const PathNode& n : path().nodes) {
    EXPECT_EQ(n.samples[0].offset, -1.0f);
    EXPECT_EQ(n.samples[1].value, 0.0f);
  }
  // A file whose count claims more than it holds is refused before reading.
  DataFile out;
  out.OpenWrite(nullptr, name, "QMTRST", 246);
  out.WriteU32(6);
  out.WriteF32(9.0f);
  ASSERT_TRUE(out.Close());
  path().nodes[0].samples[0].value = 0.25f;
  world_.LoadPathInfo();
  EXPECT_EQ(path().nodes[0].samples[0].value, 0.0f);
  EXPECT_EQ(reports_.messages.size(), 2u);
}

}  // namespace
