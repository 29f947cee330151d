// Placed meshes as the world file holds them: the per-environment lighting
// record, the flag word of records without bit 3, and the levels of detail
// of a mesh model.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "base/datafile.h"
#include "base/qmeobject.h"
#include "support/test_support.h"
#include "world/trackworld.h"

namespace {

// One level block: counts A, B, C with words i + 1, 100 + i, ...
void Level(testsupport::FileImage& image, uint32_t a, uint32_t b, uint32_t c) {
  image.U32(a);
  for (uint32_t i = 0; i < a; ++i) image.U32(i + 1);
  image.U32(b);
  for (uint32_t i = 0; i < b; ++i) image.U32(100 + i);
  image.U32(c);
  // The extra word 7 goes before the C words only when C is non-zero, so an all-zero level is just
  // three words. Counts {2, 1, 1} give 2, 1, 2, 1, 100, 1, 7, 200.
  if (c) {
    image.U32(7);
    for (uint32_t i = 0; i < c; ++i) image.U32(200 + i);
  }
}

TEST(ObjectLighting, KeepsLevelZerosArraysAndDropsEmptyRecords) {
  testsupport::TempDir dir;
  const std::string path = dir / "light.bin";
  struct Case {
    const char* name;
    uint32_t flags;
    std::vector<std::array<uint32_t, 3>> levels;  // counts A, B, C of levels 0..3
    uint32_t keptFlags;
    bool levelsKept;
  };
  // With flag 1, a count A or B in any level keeps the levels and turns the flags into 3. Counts C
  // alone clear both. Flag 4 is followed by no level blocks and comes back unchanged.
  const std::vector<Case> cases = {
      {"level 0 arrays", 1, {{2, 1, 1}, {1, 3, 2}, {0, 0, 0}, {0, 0, 0}}, 3, true},
      {"only counts C", 1, {{0, 0, 4}, {0, 0, 1}, {0, 0, 0}, {0, 0, 0}}, 0, false},
      {"count B of a later level", 1, {{0, 0, 0}, {0, 2, 0}, {0, 0, 0}, {0, 0, 0}}, 3, true},
      {"no level blocks", 4, {}, 4, false},
  };
  for (const Case& c : cases) {
    testsupport::FileImage image;
    image.Header("QMWORL", 251).U32(c.flags);
    for (const auto& l : c.levels) Level(image, l[0], l[1], l[2]);
    // Reading 0xABCD back afterwards proves that the reader consumed exactly the words of this
    // layout, including the blocks it then drops.
    image.F32(0.25f).U32(0xABCD);  // the value, then the next record's first word
    image.Write(path);
    DataFile f;
    int32_t version = 0;
    f.OpenRead(nullptr, path, "QMWORL", version, 251, false);
    MeshObject mesh(0, 0);
    // Two environments, with the record read into index 1, so that index 0 can show that an unread
    // one stays empty.
    mesh.AllocateLighting(2);
    std::string error;
    ASSERT_TRUE(mesh.ReadLighting(f, version, 1, &error)) << c.name << ": " << error;
    EXPECT_EQ(f.ReadU32(), 0xABCDu) << c.name;  // the record ended where written
    const EnvironmentLighting& e = mesh.lighting[1];
    EXPECT_EQ(e.flags, c.keptFlags) << c.name;
    EXPECT_FLOAT_EQ(e.value, 0.25f) << c.name;
    EXPECT_EQ(e.levels != nullptr, c.levelsKept) << c.name;
    EXPECT_EQ(mesh.CurrentLighting(0, 0), nullptr) << c.name;  // the other environment has none
    if (!c.levelsKept) {
      EXPECT_EQ(mesh.CurrentLighting(1, 0), nullptr) << c.name;
      continue;
    }
    const LevelLighting* zero = mesh.CurrentLighting(1, 0);
    const LevelLighting* one = mesh.CurrentLighting(1, 1);
    // In the third case level 0 has no words at all, yet its pointer must be valid because level 1
    // has a count B.
    ASSERT_NE(zero, nullptr);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(zero->a.size(), c.levels[0][0]) << c.name;
    EXPECT_EQ(zero->b.size(), c.levels[0][1]) << c.name;
    EXPECT_EQ(zero->c.size(), c.levels[0][2]) << c.name;
    EXPECT_EQ(one->a.size(), c.levels[1][0]) << c.name;
    EXPECT_TRUE(one->b.empty() && one->c.empty()) << c.name;  // B and C are kept for level 0 only
    if (c.levels[0][2]) {
      EXPECT_EQ(zero->wordC, 7u);
      EXPECT_EQ(zero->c[0], 200u);
    }
  }
  // A count past the end is refused.
  testsupport::FileImage image;
  // Flag 1 and a count A of 1000 with a single word behind it: the read must fail and leave the
  // flags at 0.
  image.Header("QMWORL", 251).U32(1).U32(1000).U32(1);
  image.Write(path);
  DataFile f;
  int32_t version = 0;
  f.OpenRead(nullptr, path, "QMWORL", version, 251, false);
  MeshObject mesh(0, 0);
  mesh.AllocateLighting(1);
  std::string error;
  EXPECT_FALSE(mesh.ReadLighting(f, version, 0, &error));
  EXPECT_EQ(mesh.lighting[0].flags, 0u);
}

TEST(MeshRecord, FlagsWithoutBitThreeKeepTheirLowHalf) {
  testsupport::TempDir dir;
  const std::string path = dir / "mesh.bin";
  struct Case {
    uint32_t flags;
    int16_t model;
    uint32_t read;
  };
  // Bit 3 (0x8) or a model index of -1 preserves the whole word; otherwise the upper half is lost,
  // so 0x10040 with model 2 reads back as 0x40.
  for (const Case& c : {Case{0x10000, 0, 0}, Case{0x10008, 0, 0x10008}, Case{0x10040, 2, 0x40},
                        Case{0x10000, -1, 0x10000}}) {
    MeshObject mesh(0, 0);
    mesh.flags = c.flags;
    mesh.modelIndex = c.model;
    {
      // The inner scope ends the writer before the same path is opened for reading.
      DataFile f;
      f.OpenWrite(nullptr, path, "QMWORL", 251);
      WriteWorldObject(f, 251, mesh);
      ASSERT_TRUE(f.Close());
    }
    DataFile f;
    int32_t version = 0;
    f.OpenRead(nullptr, path, "QMWORL", version, 251, false);
    std::string error;
    auto back = CreateWorldObject(f, version, &error);
    ASSERT_NE(back, nullptr) << error;
    EXPECT_EQ(static_cast<MeshObject&>(*back).flags, c.read) << std::hex << c.flags;
  }
}

TEST(MeshModelLevels, FarDistancesStopAtTheReachOfTheRadius) {
  InitTrigTables();
  InitFixedConstants();
  TrackWorld world;
  // Prepare takes no arguments, so the mesh's model index 0 has to be resolved through this
  // global.
  gTrackWorld = &world;
  // A mesh of half-diagonal 50 m at scale 2 (radius 100 m), three levels.
  SharedModelRecord& m = world.sharedModels.emplace_back();
  m.kind = 0;
  m.scale = 2.0f;
  m.model = std::make_unique<QmeObject>();
  QmeObject& node = *m.model;
  node.points.resize(3);
  // Positions are 16.16 fixed point, so 50 << 16 is 50 m; the points span 50 m either side of the
  // origin, and scale 2 makes the radius 100 m.
  node.points[0].position = {-50 << 16, 0, 0};
  node.points[1].position = {50 << 16, 0, 0};
  node.points[2].position = {0, 0, 0};
  node.triangles.resize(1);
  node.triangles[0].corners[1] = 1;
  node.triangles[0].corners[2] = 2;
  node.lodCount = 3;
  node.lodDistance[0] = 20 << 16;
  node.lodDistance[1] = 50 << 16;
  node.lodDistance[2] = 90 << 16;
  MeshObject mesh(1 << 16, 2 << 16);
  mesh.modelIndex = 0;
  mesh.Prepare();
  EXPECT_EQ(mesh.radius, 100 << 16);
  EXPECT_EQ(mesh.levelCount, 3);
  EXPECT_EQ(mesh.distanceLevels, 1);
  EXPECT_EQ(mesh.levels[0].farDistance, 20 << 16);
  EXPECT_EQ(mesh.levels[1].farDistance, 50 << 16);
  // The last level does not keep its own 90 m: 256 * (64 << 16) is 2^30, which is 16384 m and
  // still fits int32_t.
  EXPECT_EQ(mesh.levels[2].farDistance, 256 * (64 << 16));
  EXPECT_EQ(mesh.centre[0], 1 << 16);
  // minX is the object's own x of 1 m, not x less the radius, which would be -99 m.
  EXPECT_EQ(mesh.minX, 1 << 16);
  // The world is a local of this test, so the global must not outlive it.
  gTrackWorld = nullptr;
}

}  // namespace
