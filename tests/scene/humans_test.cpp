// The figure system built from the kit's figure file: entries per colour
// variant, the body sets with their mirrored bodies, the searches, the
// rebuild after a device change, and the pose conversions of a body set.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "kit/meshes.h"
#include "support/test_support.h"
#include "scene/humans.h"

namespace {

class HumansTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string err;
    ASSERT_TRUE(kit::WriteHumanContent(dir_.path(), &err)) << err;
    path_ = dir_ / "data/hmn/hmn.hmn";
  }
  void TearDown() override { gHumanSystem.Free(); }

  testsupport::TempDir dir_;
  std::string path_;
};

TEST_F(HumansTest, KitFileBuildsAnEntryPerFigureAndVariant) {
  ASSERT_EQ(gHumanSystem.Load(nullptr, path_.c_str()), 1);
  // Two drivers and a track-side figure, two suits each, and two crowd
  // figures of six colours each.
  ASSERT_EQ(gHumanSystem.entries.size(), 18u);
  for (const FigureEntry& e : gHumanSystem.entries)
    for (const auto& level : e.levels) EXPECT_NE(level, nullptr);
  EXPECT_EQ(gHumanSystem.FindFirstFigureOfGender(0), 0);
  EXPECT_EQ(gHumanSystem.FindFirstFigureOfGender(1), 2);
  EXPECT_EQ(gHumanSystem.FindLastFigureOfGender(0), 1);  // the track-side figure is no driver
  EXPECT_EQ(gHumanSystem.FindLastFigureOfGender(1), 3);
  EXPECT_EQ(gHumanSystem.FigureGender(2), 1u);
  EXPECT_EQ(gHumanSystem.FigureGender(18), 2u);
  EXPECT_EQ(gHumanSystem.FigureGender(-1), 2u);
  int32_t index = -1;
  const FigureEntry* track = gHumanSystem.FirstTrackFigure(&index);
  ASSERT_NE(track, nullptr);
  EXPECT_EQ(index, 4);

  // A second load keeps what is loaded; a rebuild makes the same entries.
  EXPECT_EQ(gHumanSystem.Load(nullptr, "missing.hmn"), 1);
  gHumanSystem.RebuildFigures();
  EXPECT_EQ(gHumanSystem.entries.size(), 18u);
  EXPECT_EQ(gHumanSystem.bodySets.size(), 2u);
}

TEST_F(HumansTest, MirroredBonesGiveTwoBodiesAtPlusAndMinusX) {
  ASSERT_EQ(gHumanSystem.Load(nullptr, path_.c_str()), 1);
  const HumanSkeleton& sk = gHumanSystem.file.skeletons[0];
  const BodySet& set = gHumanSystem.bodySets[0];
  ASSERT_EQ(set.boneCount, sk.BodyCount());
  int mirrored = 0;
  for (const SkeletonBone& b : sk.bones) {
    if (!(b.flags & 1)) continue;
    ++mirrored;
    const RigidBody8& left = set.bones[b.firstBody];
    const RigidBody8& right = set.bones[b.firstBody + 1];
    EXPECT_EQ(left.position.x, b.position.x);
    EXPECT_EQ(right.position.x, -b.position.x);
    EXPECT_EQ(left.position.z, right.position.z);
    const float m = 8.0f * b.halfSize[0] * b.halfSize[1] * b.halfSize[2] * sk.density;
    EXPECT_FLOAT_EQ(left.mass, m);
    EXPECT_FLOAT_EQ(right.stiffness, m * 1000.0f);
    EXPECT_EQ(left.TypeId(), 2);
  }
  EXPECT_GT(mirrored, 0);
  // Mirrored joints have an instance on each side.
  int32_t instances = 0;
  for (const SkeletonJoint& j : sk.joints) instances += (j.flags & 1) ? 2 : 1;
  EXPECT_EQ(set.jointCount, instances);
}

TEST_F(HumansTest, MissingFileIsRefused) {
  EXPECT_EQ(gHumanSystem.Load(nullptr, (dir_ / "nothing.hmn").c_str()), 0);
  EXPECT_EQ(gHumanSystem.loaded, 0);
  EXPECT_EQ(gHumanSystem.FindFirstFigureOfGender(0), 0);
  EXPECT_EQ(gHumanSystem.FigureGender(0), 2u);
}

TEST(BodySet, BlendingBetweenTwoPosesEndsOnEach) {
  BodySet set;
  set.boneCount = 2;
  set.bones = std::make_unique<RigidBody8[]>(2);
  std::vector<FixedFrame> a(2), b(2);
  for (int i = 0; i < 2; ++i) {
    a[i].m = gIdentityFixedMat3;
    a[i].t = {1000 * i, 0, 65536};
    b[i].m = gIdentityFixedMat3;
    b[i].m.m[0][1] = 32768;
    b[i].t = {1000 * i + 4000, 65536, 0};
  }
  set.TransformPlacements(a.data(), b.data(), 0.0f);
  std::vector<FixedFrame> got = set.AllocPlacements();
  EXPECT_EQ(got[1].t.x, 1000);
  EXPECT_EQ(got[1].m.m[0][1], 0);
  set.TransformPlacements(a.data(), b.data(), 1.0f);
  got = set.AllocPlacements();
  EXPECT_EQ(got[1].t.x, 5000);
  EXPECT_EQ(got[1].t.y, 65536);
  EXPECT_EQ(got[1].m.m[0][1], 32768);
  set.TransformPlacements(a.data(), b.data(), 0.5f);
  got = set.AllocPlacements();
  EXPECT_EQ(got[0].t.z, 32768);
  // Loading placements puts them back as they were.
  set.LoadPlacements(b.data());
  got = set.AllocPlacements();
  EXPECT_EQ(got[0].t.x, 4000);
  EXPECT_EQ(got[0].m.m[0][1], 32768);
}

}  // namespace
