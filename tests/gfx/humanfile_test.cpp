// The human figure file and the animation files: what is written reads back,
// the older version without animations, stored body counts, and refusals of
// damaged files.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "base/datafile.h"
#include "gfx/humanfile.h"
#include "gfx/material.h"
#include "gfx/meshbuild.h"
#include "gfx/rendermesh.h"
#include "platform/files.h"
#include "support/test_support.h"
#include "kit/meshes.h"

namespace {

// Bit 0 of the flags makes the bone a mirrored pair, which counts as two bodies. Positions are
// 16.16 fixed point, so x = 20000 is about 0.305 m, while the half sizes are floats.
SkeletonBone Bone(uint32_t flags, float h, int32_t x) {
  SkeletonBone b;
  b.flags = flags;
  b.halfSize[0] = b.halfSize[1] = b.halfSize[2] = h;
  b.position = {x, 0, 0};
  return b;
}

// The three coordinates differ for any x but 0, so a reader that takes y or z for x returns a
// wrong number.
FixedFrame Placement(int32_t x) {
  FixedFrame f{};
  f.m = gIdentityFixedMat3;
  f.t = {x, 2 * x, 3 * x};
  return f;
}

// Each placement carries its key and body in x, as 1000 * key + body, which stays unique below
// 1000 bodies. keyCount is stored apart from the keys vector and has to be set to match it.
Animation Steps(int32_t keys, int32_t bodies) {
  Animation a;
  a.rate = 2.0f;
  for (int32_t k = 0; k < keys; ++k) {
    AnimTrack t;
    t.value = static_cast<float>(k);
    for (int32_t b = 0; b < bodies; ++b) t.placements.push_back(Placement(1000 * k + b));
    a.keys.push_back(t);
  }
  a.keyCount = static_cast<uint16_t>(keys);
  return a;
}

// Three bodies: one plain bone and a mirrored pair.
HumanFile SmallFile(bool withFigure) {
  HumanFile f;
  HumanSkeleton s;
  s.density = 900.0f;
  // Bone 0 gives one body and bone 1, with its flag set, gives two. This is why the animations
  // below are made with 3 placements a key.
  s.bones = {Bone(0, 0.1f, 0), Bone(1, 0.05f, 20000)};
  SkeletonJoint j;
  // The joint uses both bones, so index 2 is the first that lies outside the skeleton.
  j.kind = 1;
  j.boneA = 0;
  j.boneB = 1;
  s.joints = {j};
  s.animations[0] = Steps(9, 3);
  // The animations sit in fixed slots, and this count says how many of them are in use.
  s.animationCount = 1;
  PoseSet p;
  // Flag value 4 goes with a second pose in b, as in the kit's seated blends.
  p.flags = 4;
  p.a = Steps(1, 3);
  p.b = Steps(2, 3);
  p.params[0] = 0.25f;
  s.poseSets.push_back(p);
  f.skeletons.push_back(s);
  if (withFigure) {
    FigureRecord fig;
    fig.flags = 1;
    fig.mesh = kit::MakeHelmetModel();
    f.figures.push_back(std::move(fig));
  }
  return f;
}

// The bytes a writer makes, as a file image.
std::vector<uint8_t> Image(const char* magic, int32_t version, const std::function<void(DataFile&)>& body) {
  testsupport::TempDir dir;
  const std::string path = dir / "image.bin";
  {
    // The inner block ends the writer's life, and Close is checked, before the file is read back.
    // The bytes are returned in a vector, so they do not depend on the scratch folder.
    DataFile w;
    w.OpenWrite(nullptr, path, magic, static_cast<uint32_t>(version));
    EXPECT_TRUE(w.IsOpen());
    body(w);
    EXPECT_TRUE(w.Close());
  }
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(plat::ReadWholeFile(path, bytes));
  return bytes;
}

// The version handed to Read is the one OpenMemory takes from the image, so a test picks the
// layout to be read through the version it gave Image.
bool ReadHuman(const std::vector<uint8_t>& bytes, HumanFile* out) {
  DataFile r;
  int32_t version = 0;
  r.OpenMemory(bytes.data(), bytes.size(), version);
  return out->Read(r, version);
}

TEST(HumanFile, WrittenFileReadsBack) {
  const HumanFile f = SmallFile(true);
  HumanFile back;
  ASSERT_TRUE(ReadHuman(Image("QMHSYS", 251, [&](DataFile& w) { f.Write(w, 251); }), &back));
  ASSERT_EQ(back.figures.size(), 1u);
  EXPECT_EQ(back.figures[0].flags, 1u);
  EXPECT_EQ(back.figures[0].mesh.points.size(), f.figures[0].mesh.points.size());
  ASSERT_EQ(back.skeletons.size(), 1u);
  const HumanSkeleton& s = back.skeletons[0];
  EXPECT_EQ(s.BodyCount(), 3);
  EXPECT_FLOAT_EQ(s.density, 900.0f);
  EXPECT_EQ(s.bones[1].position.x, 20000);
  ASSERT_EQ(s.animationCount, 1);
  ASSERT_EQ(s.animations[0].keys.size(), 9u);
  // The last body of the last key: 1000 * 8 + 2 = 8002. A slip in the size of any earlier
  // placement would shift this value.
  EXPECT_EQ(s.animations[0].keys[8].placements[2].t.x, 8002);
  ASSERT_EQ(s.poseSets.size(), 1u);
  EXPECT_EQ(s.poseSets[0].b.keys.size(), 2u);
  EXPECT_FLOAT_EQ(s.poseSets[0].params[0], 0.25f);
}

TEST(HumanFile, Version120HasNoAnimationsOrPoseSets) {
  const HumanFile f = SmallFile(false);
  HumanFile back;
  // The figure file written here does hold an animation and a pose set, so the empty lists below
  // show that version 120 leaves them out. The joints must still be read.
  ASSERT_TRUE(ReadHuman(Image("QMHSYS", 120, [&](DataFile& w) { f.Write(w, 120); }), &back));
  ASSERT_EQ(back.skeletons.size(), 1u);
  EXPECT_EQ(back.skeletons[0].animationCount, 0);
  EXPECT_TRUE(back.skeletons[0].poseSets.empty());
  EXPECT_EQ(back.skeletons[0].joints.size(), 1u);
}

// An animation body with `stored` placements a key as the file says.
std::vector<uint8_t> AnimationImage(uint16_t storedWord, int32_t actuallyStored) {
  // The stored word and the number of placements really written are separate arguments because
  // word 0 means 25. A placement takes 9 matrix words and 3 position words, 48 bytes.
  return Image("QMANIM", 251, [&](DataFile& w) {
    w.WriteU32(0);
    w.WriteF32(1.0f);
    w.WriteU16(2);
    w.WriteU16(storedWord);
    for (int k = 0; k < 2; ++k) {
      w.WriteF32(static_cast<float>(k));
      for (int i = 0; i < actuallyStored; ++i) {
        // The + 1 keeps x away from 0, the value expected for a body with no stored placement.
        const FixedFrame p = Placement(100 * k + i + 1);
        for (const auto& row : p.m.m)
          for (int32_t e : row) w.WriteU32(static_cast<uint32_t>(e));
        w.WriteU32(static_cast<uint32_t>(p.t.x));
        w.WriteU32(static_cast<uint32_t>(p.t.y));
        w.WriteU32(static_cast<uint32_t>(p.t.z));
      }
    }
  });
}

TEST(HumanFile, StoredBodiesPerKey) {
  struct Case {
    uint16_t word;
    int32_t stored, bodies;
  };
  // 0 stands for 25; fewer stored than bodies; more stored than bodies.
  for (const Case c : {Case{0, 25, 30}, Case{4, 4, 10}, Case{12, 12, 3}}) {
    SCOPED_TRACE(c.stored);
    const std::vector<uint8_t> bytes = AnimationImage(c.word, c.stored);
    DataFile r;
    int32_t version = 0;
    r.OpenMemory(bytes.data(), bytes.size(), version);
    Animation a;
    // The caller gives the body count and the file gives the stored count. With 12 stored and 3
    // bodies, 9 placements or 432 bytes a key have to be skipped.
    ASSERT_TRUE(a.Read(r, c.bodies, version));
    EXPECT_EQ(r.BytesLeft(), 0u);  // surplus placements are skipped, not left
    ASSERT_EQ(a.keys.size(), 2u);
    // The second key is checked because it comes out right only if the reader used up exactly the
    // first key's placements, surplus included.
    const AnimTrack& key = a.keys[1];
    ASSERT_EQ(key.placements.size(), static_cast<size_t>(c.bodies));
    for (int32_t i = 0; i < c.bodies; ++i) {
      if (i < c.stored) {
        EXPECT_EQ(key.placements[i].t.x, 100 + i + 1);
      } else {
        // A body without a stored placement gets the identity frame at the origin; 65536 is 1.0 in
        // 16.16.
        EXPECT_EQ(key.placements[i].t.x, 0);
        EXPECT_EQ(key.placements[i].m.m[1][1], 65536);
      }
    }
  }
  // Keys past the end of the file.
  std::vector<uint8_t> cut = AnimationImage(4, 4);
  // The cut takes the last placement's z, its y and half of its x. The first key is still whole,
  // yet the failed read must leave no keys at all.
  cut.resize(cut.size() - 10);
  DataFile r;
  int32_t version = 0;
  r.OpenMemory(cut.data(), cut.size(), version);
  Animation a;
  EXPECT_FALSE(a.Read(r, 4, version));
  EXPECT_TRUE(a.keys.empty());
}

TEST(HumanFile, AnimationFileRoundTrip) {
  testsupport::TempDir dir;
  const Animation a = Steps(9, 3);
  ASSERT_TRUE(SaveAnimationFile(a, dir / "steer.ban"));
  Animation back;
  // The body count is passed in, since a load fits the stored placements to the number of bodies
  // the caller has.
  ASSERT_TRUE(back.LoadFile(dir / "steer.ban", nullptr, 3));
  EXPECT_EQ(back.keys.size(), 9u);
  EXPECT_FLOAT_EQ(back.rate, 2.0f);
  EXPECT_FALSE(back.LoadFile(dir / "missing.ban", nullptr, 3));
}

TEST(HumanFile, DamagedFilesAreRefused) {
  // As a constexpr value it can be used in the lambda below without being captured.
  constexpr float nan = std::numeric_limits<float>::quiet_NaN();
  // Each case spoils one value in a file that otherwise reads. With one skeleton of two bones,
  // skeleton index 1 and bone index 2 are the first ones out of range. The writer stores the bad
  // value as it is, so the refusal has to come from Read.
  const std::vector<std::pair<const char*, std::function<void(HumanFile&)>>> cases = {
      {"joint bone outside", [](HumanFile& f) { f.skeletons[0].joints[0].boneB = 2; }},
      {"figure skeleton outside", [](HumanFile& f) { f.figures[0].skeleton = 1; }},
      {"mesh bone outside", [](HumanFile& f) { f.figures[0].mesh.points[0].bone = 2; }},
      {"zero density", [](HumanFile& f) { f.skeletons[0].density = 0.0f; }},
      {"size not a number", [](HumanFile& f) { f.skeletons[0].bones[0].halfSize[1] = nan; }},
      {"negative size", [](HumanFile& f) { f.skeletons[0].bones[1].halfSize[0] = -1.0f; }},
  };
  for (const auto& [what, damage] : cases) {
    SCOPED_TRACE(what);
    HumanFile f = SmallFile(true);
    damage(f);
    HumanFile back;
    EXPECT_FALSE(ReadHuman(Image("QMHSYS", 251, [&](DataFile& w) { f.Write(w, 251); }), &back));
    // A refused file must leave nothing behind, not even the parts read before the fault was met.
    EXPECT_TRUE(back.figures.empty());
    EXPECT_TRUE(back.skeletons.empty());
  }
  // More animations than a skeleton has slots, each of them well formed.
  HumanFile back;
  EXPECT_FALSE(ReadHuman(Image("QMHSYS", 251, [](DataFile& w) {
                           // These words describe one skeleton with density 1000 and 19
                           // animations. The density has to be valid, since a zero one would be
                           // refused for its own sake.
                           for (uint32_t v : {0u, 1u, 0x447A0000u /* 1000.0 */, 0u, 0u, 19u}) w.WriteU32(v);
                           for (int i = 0; i < 19; ++i) {
                             w.WriteU32(0);
                             w.WriteF32(1.0f);
                             w.WriteU16(0);
                             // With no keys an animation is just these 12 bytes, whatever its
                             // stored word says.
                             w.WriteU16(1);
                           }
                           w.WriteU32(0);
                         }),
                         &back));
  // The same with 18 reads.
  EXPECT_TRUE(ReadHuman(Image("QMHSYS", 251, [](DataFile& w) {
                          // Only the count differs from the image above, so the refusal of 19 is
                          // due to the number of slots and not to the layout.
                          for (uint32_t v : {0u, 1u, 0x447A0000u, 0u, 0u, 18u}) w.WriteU32(v);
                          for (int i = 0; i < 18; ++i) {
                            w.WriteU32(0);
                            w.WriteF32(1.0f);
                            w.WriteU16(0);
                            w.WriteU16(1);
                          }
                          w.WriteU32(0);
                        }),
                        &back));
  // The bounds-checked at() throws if the read left no skeleton, where an index would be undefined
  // behaviour.
  EXPECT_EQ(back.skeletons.at(0).animationCount, 18);
  // A count far past the bytes left.
  EXPECT_FALSE(ReadHuman(Image("QMHSYS", 251, [](DataFile& w) { w.WriteU32(0x7FFFFFFF); }), &back));
  // The first count is 0 here so that the reader gets as far as the second one, which is also too
  // large for an image that ends there.
  EXPECT_FALSE(ReadHuman(Image("QMHSYS", 251, [](DataFile& w) {
                           w.WriteU32(0);
                           w.WriteU32(1000000);
                         }),
                         &back));
}

}  // namespace

namespace {

float Metres(int32_t fixed) { return static_cast<float>(fixed) / 65536.0f; }

TEST(HumanFile, KitFiguresReadAndBuildAtEveryLevel) {
  testsupport::TempDir dir;
  std::string err;
  ASSERT_TRUE(kit::WriteHumanContent(dir.path(), &err)) << err;
  HumanFile f;
  ASSERT_TRUE(LoadHumanFile(&f, nullptr, dir / "data/hmn/hmn.hmn"));
  ASSERT_EQ(f.skeletons.size(), 2u);
  ASSERT_EQ(f.figures.size(), 5u);
  // Two drivers, the track-side figure and a male and a female crowd figure,
  // all of scale 1.
  const uint32_t flags[5] = {1, 1, 4, 2, 2}, gender[5] = {0, 1, 0, 0, 1};
  for (size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const FigureRecord& fig = f.figures[i];
    EXPECT_EQ(fig.flags, flags[i]);
    // The gender table doubles as the expected skeleton index: 0 and 1 select the two skeletons of
    // the file.
    EXPECT_EQ(fig.skeleton, gender[i]);
    EXPECT_EQ(fig.value, 1.0f);
    EXPECT_GE(fig.mesh.colourCodes.rows, fig.flags == 2 ? 4 : 2);
    ASSERT_EQ(fig.mesh.lodCount, 4);
    const HumanSkeleton& sk = f.skeletons[fig.skeleton];
    // The head and neck are bodies 0 and 1, unmirrored.
    EXPECT_EQ(sk.bones[0].flags & 1, 0u);
    EXPECT_EQ(sk.bones[1].flags & 1, 0u);
    // Rest frames of the bodies, the second of a pair mirrored.
    std::vector<SkeletonBone> bones = sk.bones;
    std::vector<FixedFrame> frames;
    for (SkeletonBone& b : bones) {
      // Taken before the bone's own frames are added, so it is the index of its first body. A
      // plain bone followed by a pair gives 0 and 1, with 3 frames in total.
      b.firstBody = static_cast<uint32_t>(frames.size());
      for (int side = 0; side < ((b.flags & 1) ? 2 : 1); ++side) {
        FixedFrame fr{};
        fr.m = gIdentityFixedMat3;
        fr.t = b.position;
        // The second body of a pair is mirrored by negating x alone; its rotation stays the
        // identity.
        if (side) fr.t.x = -fr.t.x;
        frames.push_back(fr);
      }
    }
    ASSERT_EQ(static_cast<int32_t>(frames.size()), sk.BodyCount());
    // This holds a pointer into bones, and the build parameters hold one into frames, so neither
    // vector may grow or go away until the last level is built.
    BuildSkeleton skeleton{bones.data(), static_cast<int32_t>(bones.size())};
    QmeObject mesh = fig.mesh;
    Material plain;
    // Done on a copy of the mesh, so the loaded figure never points at this local material.
    for (QmeSurface& s : mesh.surfaces) s.found = &plain;
    for (int lod = 0; lod < 4; ++lod) {
      MeshBuildParams p;
      p.lod = lod;
      p.variant = 1;
      p.skeleton = &skeleton;
      p.boneFrames = frames.data();
      RenderMesh built;
      BuildRenderMesh(mesh, built, p);
      EXPECT_FALSE(built.vertices.empty()) << lod;
      built.DestroyTree();
    }
  }
  // Each skeleton's pose sets as read back: a standing pose for each of the
  // track-side class bits 0, 8 and 9 (the pointing ones holding an arm out
  // at shoulder height on their own side), a standing crowd pose of flag word
  // 0 and seated ones whose height ranges hold a seat of 0.5 m, one a blend
  // between two poses.
  for (const HumanSkeleton& sk : f.skeletons) {
    // Returns the first pose set whose value has the given bit, or null. The pointer goes into the
    // skeleton's own list.
    const auto first = [&](uint32_t bit) -> const PoseSet* {
      for (const PoseSet& p : sk.poseSets)
        if (p.value & (1u << bit)) return &p;
      return nullptr;
    };
    for (uint32_t bit : {0u, 8u, 9u, 1u}) {
      const PoseSet* p = first(bit);
      ASSERT_NE(p, nullptr) << bit;
      EXPECT_EQ(p->flags, 0u) << bit;
      ASSERT_EQ(p->a.keys.size(), 1u);
      // Standing: the shins' feet on the ground, the head above 1.5 m.
      const std::vector<FixedFrame>& key = p->a.keys[0].placements;
      // The centre of body 10 less the half height of its bone 7 gives the lowest point, which
      // must be within 1 cm of z = 0.
      EXPECT_NEAR(Metres(key[10].t.z) - sk.bones[7].halfSize[2], 0.0f, 0.01f) << bit;
      EXPECT_GT(Metres(key[0].t.z), 1.5f) << bit;
      // Bodies 4 and 5 are the left and right upper arm.
      const float left = Metres(key[4].t.x), right = -Metres(key[5].t.x);
      // Comparing with == tests both directions: the left arm is out for bit 8 and must not be out
      // for bits 0, 1 and 9.
      EXPECT_EQ(left > 0.3f, bit == 8) << bit;
      EXPECT_EQ(right > 0.3f, bit == 9) << bit;
    }
    int seated = 0, blends = 0;
    for (const PoseSet& p : sk.poseSets) {
      // Value 4 is bit 2, the mark of a seated pose; its two parameters must lie on either side of
      // the 0.5 m seat.
      if (!(p.value & 4u)) continue;
      ++seated;
      EXPECT_NE(p.flags, 0u);
      EXPECT_LT(p.params[0], 0.5f);
      EXPECT_GT(p.params[1], 0.5f);
      if (p.flags & 4) {
        ++blends;
        ASSERT_EQ(p.b.keys.size(), 1u);
        EXPECT_GT(p.b.keys[0].placements[3].t.z, p.a.keys[0].placements[3].t.z);  // the pelvis higher
      }
    }
    EXPECT_GE(seated, 2);
    EXPECT_EQ(blends, 1);
  }
  // The steering animation runs from full left to full right lock.
  for (const char* name : {"steer_STD.ban", "steer_STD_F.ban"}) {
    SCOPED_TRACE(name);
    Animation steer;
    ASSERT_TRUE(steer.LoadFile(dir / (std::string("data/move/") + name), nullptr, f.skeletons[0].BodyCount()));
    ASSERT_GE(steer.keys.size(), 9u);
    // Body 4 is the left upper arm, and its y has to change between the first and last key, or the
    // arms would not follow the wheel.
    EXPECT_NE(steer.keys.front().placements[4].t.y, steer.keys.back().placements[4].t.y);
    Animation sit;
    // Index 9 is the character just after "steer_STD", either '.' or '_', so each steering file is
    // paired with sit_STD.ban or sit_STD_F.ban.
    EXPECT_TRUE(sit.LoadFile(dir / (std::string("data/move/sit_STD") + (name[9] == '_' ? "_F" : "") + ".ban"),
                             nullptr, f.skeletons[0].BodyCount()));
  }
}

}  // namespace
