// Path followers: which node holds a point (plane pair, widened lateral
// limits, the last node of an open path), the refusals, and the visibility
// arrays returning bit for bit after a trip round the loop and back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "world/follower.h"
#include "world/world_fixtures.h"

namespace {

using namespace worldfix;


class FollowerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    world_.configs.resize(1);
    world_.currentConfig = 1;
    world_.SelectPaths();
    world_.environments.resize(1);
    path().schemes.resize(1);
    gTrackWorld = &world_;
  }
  void TearDown() override { gTrackWorld = nullptr; }
  TrackPath& path() { return world_.configs[0].path; }

  // An open straight path along x: nodes every 10 m, limits -5 .. 5.
  void Straight(int n) {
    for (int i = 0; i < n; ++i) {
      PathNode node;
      node.x = Fx(10.0f * static_cast<float>(i));
      node.dir[0] = 1.0f;
      node.leftLimit = -5.0f;
      node.rightLimit = 5.0f;
      path().nodes.push_back(std::move(node));
    }
  }
  // A closed loop of n nodes on a circle of 50 m, each with its own deltas.
  void Loop(int n) {
    path().flags = 1;
    for (int i = 0; i < n; ++i) {
      const double a = 2.0 * M_PI * i / n;
      PathNode node;
      node.x = Fx(static_cast<float>(50.0 * std::cos(a)));
      node.y = Fx(static_cast<float>(50.0 * std::sin(a)));
      node.dir[0] = static_cast<float>(-std::sin(a));
      node.dir[1] = static_cast<float>(std::cos(a));
      node.leftLimit = -6.0f;
      node.rightLimit = 6.0f;
      SetIdList(node.deltas[0], {{static_cast<uint16_t>(i), 0x0F}, {20, static_cast<uint8_t>(1 << (i % 8))}});
      SetIdList(node.deltas[2], {{static_cast<uint16_t>(i + 1), 0xF0}, {16383, 0x81}, {20000, 0xFF}});
      path().nodes.push_back(std::move(node));
    }
    SetIdList(path().base[1], {{5, 0x33}, {16384, 0x01}});
  }

  TrackWorld world_;
};

TEST_F(FollowerTest, LocatesTheFirstNodeWhosePlanePairAndWidenedLimitsHoldThePoint) {
  Straight(3);
  struct Case {
    float x, y;
    int32_t node;
  } cases[] = {
      {5, 0, 0},
      {5, 6.9f, 0},     // 1.9 m beyond the left limit (lateral -6.9)
      {5, 7.0f, -1},    // 2 m beyond it
      {5, -6.9f, 0},
      {5, -7.0f, -1},
      {10, 0, 1},       // on node 1's plane
      {0, 0, 0},        // on node 0's plane
      {25, 0, -1},      // past the last node of an open path
      {-0.5f, 0, -1},
  };
  for (const Case& c : cases) {
    PathFollower f;
    EXPECT_EQ(f.Locate(Fx(c.x), Fx(c.y), 0), c.node) << c.x << "," << c.y;
    EXPECT_EQ(f.node, c.node);
    EXPECT_EQ(f.gaveUp, c.node < 0 ? 1 : 0);
  }
}

TEST_F(FollowerTest, GivesUpOnWrongSchemeCountsEmptyPathsAndNoPath) {
  PathFollower f;
  EXPECT_EQ(f.Locate(0, 0, 1), -1);  // no nodes
  EXPECT_TRUE(f.EnsureLocated(0, 0));
  Straight(3);
  path().schemes.resize(2);
  EXPECT_EQ(f.Locate(Fx(5), 0, 1), -1);
  EXPECT_EQ(f.gaveUp, 1);
  path().schemes.resize(1);
  f.Reset();
  EXPECT_FALSE(f.EnsureLocated(Fx(15), 0));
  EXPECT_EQ(f.node, 1);
  EXPECT_EQ(f.NextNode(), 2);
  EXPECT_EQ(f.NodeAfter(2), 0);
  world_.currentPath = nullptr;
  EXPECT_EQ(f.Locate(Fx(5), 0, 1), -1);
  EXPECT_EQ(f.path, nullptr);
}

TEST_F(FollowerTest, ResetShowsLayoutObjectsOnly) {
  for (int i = 0; i < 10; ++i) world_.objects.push_back(std::make_unique<StripObject>(0, 0));
  world_.layoutObjectCount = 3;
  PathFollower f;
  for (const auto& array : f.cells) {
    EXPECT_EQ(array[6], 0);
    EXPECT_EQ(array[7], 255);
    EXPECT_EQ(array[kFollowerCells - 1], 255);
  }
}

TEST_F(FollowerTest, ArraysFollowTheDeltasAndReturnAfterALoopBitForBit) {
  Loop(12);
  for (int i = 0; i < 30; ++i) world_.objects.push_back(std::make_unique<StripObject>(0, 0));
  PathFollower f;
  const double a = 2.0 * M_PI * 3.5 / 12;
  ASSERT_EQ(f.Locate(Fx(static_cast<float>(50 * std::cos(a))), Fx(static_cast<float>(50 * std::sin(a))), 1), 3);
  // Base list 1 then the deltas of nodes 0..3; ids past the arrays are skipped.
  EXPECT_EQ(f.cells[1][5], 0x33);
  EXPECT_EQ(f.cells[0][2], 0x0F);
  EXPECT_EQ(f.cells[0][20], 0x0F);
  EXPECT_EQ(f.cells[2][16383], 255);  // past the objects: layout cells
  EXPECT_EQ(f.cells[2][4], 0xF0);
  uint8_t before[3][kFollowerCells];
  std::memcpy(before, f.cells, sizeof before);
  int32_t node = f.node;
  for (int step = 0; step < 12; ++step) {  // forward once round
    node = f.NodeAfter(node);
    f.ToggleNodeCells(node);
  }
  EXPECT_EQ(node, 3);
  for (int step = 0; step < 12; ++step) {  // and back
    f.ToggleNodeCells(node);
    node = node == 0 ? 11 : node - 1;
  }
  EXPECT_EQ(std::memcmp(before, f.cells, sizeof before), 0);
}

}  // namespace
