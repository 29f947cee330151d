// Trees and the wind-sway sphere: the body's refusals, the grown tree's heap
// order, levels and leaf sizes, the seed's determinism, the bounded redraw of
// a second branch, the bounds and pole radius, and the sphere's springs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/datafile.h"
#include "support/test_support.h"
#include "world/sway.h"
#include "world/tree.h"
#include "world/worldobject.h"

namespace {

constexpr int32_t kOne = 65536;

std::vector<uint8_t> Record(const TreeObject& tree) {
  testsupport::TempDir dir;
  DataFile out;
  out.OpenWrite(nullptr, dir / "t.wld", "QMWORL", 251u);
  WriteWorldObject(out, 251, tree);
  out.Close();
  return testsupport::ReadFileBytes(dir / "t.wld");
}

// Reads a record image; the tree or null with the refusal in *error.
std::unique_ptr<WorldObject> ReadRecord(std::vector<uint8_t> bytes, std::string* error) {
  DataFile in;
  int32_t version = 0;
  in.OpenMemory(bytes.data(), bytes.size(), version);
  return CreateWorldObject(in, version, error);
}

void PutU32(std::vector<uint8_t>& bytes, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

TEST(TreeRecord, LeafCountAndSpreadOutOfRangeAreRefused) {
  // Body offsets past the 8-byte file header and the 12-byte object header.
  constexpr size_t kSpread = 20 + 20, kLeaves = 20 + 28, kPicture = 20 + 0, kRow = 20 + 4;
  struct Case {
    const char* what;
    size_t at;
    uint32_t value;
    bool reads;
  } cases[] = {
      {"one leaf", kLeaves, 1, true},
      {"1024 leaves", kLeaves, 1024, true},
      {"no leaves", kLeaves, 0, false},
      {"1025 leaves", kLeaves, 1025, false},
      {"huge leaf count", kLeaves, 0xFFFFFFFFu, false},
      {"spread 15", kSpread, 15, true},
      {"spread 16", kSpread, 16, false},
      // Drawn without leaves, never refused.
      {"picture 4", kPicture, 4, true},
      {"leaf row 16", kRow, 16, true},
  };
  TreeObject tree(kOne, 2 * kOne);
  const std::vector<uint8_t> good = Record(tree);
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = good;
    ASSERT_LE(c.at + 4, bytes.size());
    PutU32(bytes, c.at, c.value);
    std::string error;
    auto back = ReadRecord(bytes, &error);
    EXPECT_EQ(back != nullptr, c.reads) << c.what << ": " << error;
    if (!c.reads) {
      EXPECT_NE(error.find("object type 11"), std::string::npos) << c.what;
    }
  }
}

TreeObject MakeTree(uint32_t leaves, uint32_t seed, uint32_t flags = 0) {
  TreeObject t(10 * kOne, -4 * kOne);
  t.leafCount = leaves;
  t.seed = seed;
  t.flags = flags;
  t.leafLength = 2.0f;
  t.leafWidth = 1.0f;
  return t;
}

std::vector<TreeNode> Grown(const TreeObject& t) {
  InitSwaySphere();
  std::vector<TreeNode> nodes;
  t.Grow(gSwaySphere, false, t.Foot(), nodes);
  return nodes;
}

TEST(TreeGrowth, NodesLevelsAndLeafSizes) {
  struct Case {
    uint32_t leaves;
    size_t nodes;
    uint32_t levels;
    size_t firstLeaf;
    size_t smallerFrom;  // leaves from here on are 0.7937 times the fields
  } cases[] = {
      {32, 63, 5, 31, 63},
      {24, 47, 4, 23, 31},
      {1, 1, 0, 0, 1},
      {1024, 2047, 10, 1023, 2047},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.leaves);
    const TreeObject t = MakeTree(c.leaves, 17);
    EXPECT_EQ(TreeObject::LevelCountFor(c.leaves), c.levels);
    const std::vector<TreeNode> nodes = Grown(t);
    ASSERT_EQ(nodes.size(), c.nodes);
    for (size_t k = 0; k < nodes.size(); ++k) {
      const TreeNode& n = nodes[k];
      ASSERT_GE(n.column, 0);
      ASSERT_LT(n.column, kSwayColumns);
      ASSERT_GE(n.row, 0);
      ASSERT_LT(n.row, kSwayRows);
      if (k < c.firstLeaf) {
        EXPECT_EQ(n.leafLength, 0.0f) << k;
        continue;
      }
      const float scale = k >= c.smallerFrom ? 0.7937f : 1.0f;
      EXPECT_FLOAT_EQ(n.leafLength, 2.0f * scale) << k;
      EXPECT_FLOAT_EQ(n.leafHalfWidth, 0.5f * scale) << k;
    }
  }
}

TEST(TreeGrowth, EachBranchHangsFromItsParentAlongItsDirection) {
  TreeObject t = MakeTree(32, 5);
  t.trunkLength = 3.0f;
  t.branchFactor = 0.5f;
  const std::vector<TreeNode> nodes = Grown(t);
  const FixedVec3 foot = t.Foot();
  // The trunk stands straight up from the foot.
  EXPECT_EQ(nodes[0].position.x, foot.x);
  EXPECT_EQ(nodes[0].position.z, foot.z + 3 * kOne);
  // Level L (nodes 2^L - 1 .. 2^(L+1) - 2) is 3 x 0.5^L long, from node (k - 1) / 2.
  for (size_t k = 1; k < nodes.size(); ++k) {
    int level = 0;
    while ((size_t{2} << level) - 1 <= k) ++level;
    const TreeNode& p = nodes[(k - 1) / 2];
    const double dx = nodes[k].position.x - p.position.x, dy = nodes[k].position.y - p.position.y,
                 dz = nodes[k].position.z - p.position.z;
    EXPECT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz) / kOne, 3.0 * std::pow(0.5, level), 1e-3) << k;
  }
}

TEST(TreeGrowth, ABranchOfACraftedLengthWrapsLikeAWorldPosition) {
  // A trunk far beyond the fixed-point range is held at its end of it
  // (-32768 m); the foot 1 m down then wraps to just below +32768 m, as
  // world positions add, instead of overflowing.
  TreeObject t = MakeTree(2, 5);
  t.baseHeight = -1.0f;
  t.trunkLength = 1.0e30f;
  const std::vector<TreeNode> nodes = Grown(t);
  ASSERT_EQ(nodes.size(), 3u);
  EXPECT_EQ(nodes[0].position.z, static_cast<int32_t>(0x7FFF0000u));
  t.Prepare();  // the bounds grow the same tree
  EXPECT_GE(t.radius, 0);
}

TEST(TreeGrowth, TheSeedAloneDecidesTheShape) {
  for (uint32_t flags : {0u, 2u}) {
    const std::vector<TreeNode> a = Grown(MakeTree(24, 9, flags));
    const std::vector<TreeNode> again = Grown(MakeTree(24, 9, flags));
    const std::vector<TreeNode> other = Grown(MakeTree(24, 10, flags));
    ASSERT_EQ(a.size(), again.size());
    bool differs = false;
    for (size_t k = 0; k < a.size(); ++k) {
      EXPECT_EQ(a[k].position.x, again[k].position.x);
      EXPECT_EQ(a[k].position.y, again[k].position.y);
      EXPECT_EQ(a[k].position.z, again[k].position.z);
      differs = differs || a[k].position.x != other[k].position.x || a[k].position.y != other[k].position.y;
    }
    EXPECT_TRUE(differs) << flags;
  }
}

bool NextTo(const TreeNode& a, const TreeNode& b) {
  const int dc = std::abs(a.column - b.column);
  return std::abs(a.row - b.row) < 2 && (dc < 2 || dc == 23);
}

TEST(TreeGrowth, SecondBranchesTurnAwayFromTheirSiblingsAndNarrowSpreadsEnd) {
  // A wide spread always finds room: no pair ends next to each other.
  for (uint32_t seed = 0; seed < 64; ++seed) {
    TreeObject t = MakeTree(64, seed);
    t.spread = 4;
    const std::vector<TreeNode> nodes = Grown(t);
    for (size_t k = 2; k < nodes.size(); k += 2) ASSERT_FALSE(NextTo(nodes[k], nodes[k - 1])) << seed << " " << k;
  }
  // Spread 0 keeps every branch in its parent's direction: the redraw can
  // never succeed and the growth still ends, every pair on one direction.
  TreeObject straight = MakeTree(1024, 3);
  straight.spread = 0;
  const std::vector<TreeNode> nodes = Grown(straight);
  ASSERT_EQ(nodes.size(), 2047u);
  for (const TreeNode& n : nodes) EXPECT_TRUE(n.column == 0 && n.row == 0);
  // Spread 1 grows to the end for every seed.
  for (uint32_t seed = 0; seed < 64; ++seed) {
    TreeObject t = MakeTree(1024, seed);
    t.spread = 1;
    EXPECT_EQ(Grown(t).size(), 2047u);
  }
}

TEST(TreePrepare, BoundsCoverEveryClusterAndThePoleFollowsTheTrunk) {
  TreeObject t = MakeTree(32, 21);
  t.baseHeight = 1.0f;
  t.trunkWidth = 0.34f;
  t.poleRadius = 50;  // the header gave one: the tree collides
  InitSwaySphere();
  t.Prepare();
  EXPECT_EQ(t.levelCount, 5u);
  EXPECT_EQ(t.poleRadius, 34);
  std::vector<TreeNode> nodes;
  t.Grow(gSwaySphere, false, t.Foot(), nodes);
  auto inside = [&](const FixedVec3& p, int32_t margin) {
    const double d = std::hypot(std::hypot(double(p.x) - t.centre[0], double(p.y) - t.centre[1]),
                                double(p.z) - t.centre[2]);
    return d <= t.radius + margin + 2;
  };
  EXPECT_TRUE(inside(t.Foot(), 0));
  for (size_t k = 31; k < nodes.size(); ++k) {
    EXPECT_TRUE(inside(nodes[k].position, 0)) << k;
    EXPECT_GE(nodes[k].position.x, t.minX - 2 * kOne);
    EXPECT_LE(nodes[k].position.x, t.maxX + 2 * kOne);
  }
  EXPECT_GT(t.radius, 3 * kOne);
  // Without a pole radius from the header the tree stays without one.
  TreeObject free = MakeTree(32, 21);
  free.poleRadius = 0;
  free.Prepare();
  EXPECT_EQ(free.poleRadius, 0);
}

double LargestOffset(const SwaySphere& s) {
  double most = 0;
  for (const auto& row : s.cells)
    for (const SwayDirection& d : row)
      most = std::max(most, std::hypot(std::hypot(double(d.point.x - d.rest.x), double(d.point.y - d.rest.y)),
                                       double(d.point.z - d.rest.z)) / kOne);
  return most;
}

TEST(SwaySphere, WindBendsItAndCalmAirBringsItBackToRest) {
  SwaySphere s;
  // The sphere starts at rest on its unit points.
  EXPECT_EQ(s.At(0, 0).rest.z, kOne);
  EXPECT_EQ(s.At(5, 15).rest.z, -kOne);
  EXPECT_NEAR(s.At(6, 8).rest.y / double(kOne), std::sin(8 * M_PI / 15), 1e-4);
  EXPECT_EQ(LargestOffset(s), 0.0);
  const float wind[3] = {12.0f, 0.0f, 0.0f}, calm[3] = {0.0f, 0.0f, 0.0f};
  for (int frame = 0; frame < 250; ++frame) StepSwaySphere(40, wind, s);  // 10 s
  const double bent = LargestOffset(s);
  EXPECT_GT(bent, 0.1);
  EXPECT_GT(s.At(6, 8).point.x, s.At(6, 8).rest.x);  // downwind
  for (int frame = 0; frame < 500; ++frame) StepSwaySphere(40, calm, s);  // 20 s
  EXPECT_LT(LargestOffset(s), 0.01) << "after " << bent;
  for (const auto& row : s.cells)
    for (const SwayDirection& d : row) {
      EXPECT_NEAR(d.direction.x, d.rest.x, 700);
      EXPECT_NEAR(d.direction.z, d.rest.z, 700);
    }
}

TEST(SwaySphere, StepsAreTheFramesGameMillisecondsInTensAtMostFour) {
  const float wind[3] = {5.0f, 3.0f, 1.0f};
  struct Case {
    int32_t ms;
    int32_t steps;
  } cases[] = {{0, 0}, {9, 0}, {10, 1}, {39, 3}, {40, 4}, {250, 4}, {-20, 0}};
  for (const Case& c : cases) {
    SwaySphere frame, single;
    StepSwaySphere(c.ms, wind, frame);
    for (int i = 0; i < c.steps; ++i) StepSwaySphere(10, wind, single);
    for (int r = 0; r < kSwayRows; ++r)
      for (int col = 0; col < kSwayColumns; ++col) {
        ASSERT_EQ(frame.At(col, r).point.x, single.At(col, r).point.x) << c.ms;
        ASSERT_EQ(frame.At(col, r).point.z, single.At(col, r).point.z) << c.ms;
      }
  }
}

}  // namespace
