// The first sample site as the bodies meet it: checkpoints and surface kinds
// under the path, road under the whole loop and every grid place, boxes settling on the road, the
// ramp, the bank and the grass, the pole pushing a box away, and the same bits after 2,000 steps in
// a second process.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "base/runstate.h"
#include "base/texts.h"
#include "kit/worlds.h"
#include "support/test_support.h"
#include "vehicle/body_fixtures.h"
#include "world/sites.h"
#include "world/trackworld.h"
#include "world/worldphysics.h"
#include "world/world_fixtures.h"

namespace {

using bodyfix::BoxParams;
using bodyfix::FxV;
using bodyfix::Identity;
using bodyfix::Sim;
int32_t Fx(float metres) { return FloatToFixed(metres); }

float M(int32_t fixed) { return static_cast<float>(fixed) / 65536.0f; }

// The kit's sample data, made once for the program.
using testsupport::SampleFolder;

// The first site loaded in graphics run mode with its objects placed.
class SampleSite {
 public:
  SampleSite() : cwd_(SampleFolder()) {
    ResetTexts();
    oldMode_ = gRunMode;
    gRunMode = RunMode::kInteractive;
    ok = worldfix::OpenSampleWorld(world) && world.grid.HasCells();
    // What the session does at a race start: the movables get their bodies.
    if (ok) world.BuildMovableGrid();
  }
  ~SampleSite() { gRunMode = oldMode_; }
  TrackWorld world;
  bool ok = false;

 private:
  testsupport::ScopedCwd cwd_;
  RunMode oldMode_;
};

// A physics session on the site: the test session's list with the world's
// view of the bodies installed.
struct SiteSim {
  SiteSim() : sim(false) { BodyWorldInstall(&site.world); }
  RigidBody& Drop(float x, float y, float z, const Vec3& v = {0, 0, 0}) {
    BoxParams box;
    box.mass = 20.0f;
    return sim.AddBox(box, FxV(x, y, z), Identity(), v);
  }
  SampleSite site;
  Sim sim;
};

TEST(SampleRoad, CheckpointsAndSurfaceKindsLieUnderThePath) {
  SampleSite s;
  ASSERT_TRUE(s.ok) << s.world.errorLine;
  EXPECT_EQ(s.world.checkpointCount, 3);
  const TrackPath& path = s.world.configs[0].path;
  constexpr int kSide = kit::kSamplePathPerSide;
  ASSERT_EQ(path.nodes.size(), 8u * kSide);
  gCheckpointQueryMask = s.world.ActiveConfigBit();
  // Checkpoints 1 to 3 at the corners 0, 2 and 4.
  for (int k = 0; k < 3; ++k) {
    const PathNode& node = path.nodes[static_cast<size_t>(2 * k * kSide)];
    ContactHit hit;
    hit.Clear();
    ASSERT_TRUE(s.world.CollideObjectsAt({node.x, node.y, Fx(-20)}, {0, 0, Fx(-80)}, hit)) << k;
    EXPECT_EQ(hit.extra, k + 1) << k;
    ASSERT_NE(hit.surface, nullptr);
    EXPECT_EQ(static_cast<const WorldSurface*>(hit.surface)->SurfaceKind(), 0) << "road under node " << 2 * k;
  }
  gCheckpointQueryMask = 0;
  // The grass beside the straight: kind 3, not solid, a little below the
  // road.
  ContactHit hit;
  hit.Clear();
  ASSERT_TRUE(s.world.CollideObjectsAt({Fx(130), Fx(2), Fx(-20)}, {0, 0, Fx(-80)}, hit));
  ASSERT_NE(hit.surface, nullptr);
  EXPECT_EQ(gBodyWorld->SurfaceKind(hit.surface), 3u);
  EXPECT_EQ(gBodyWorld->SurfaceFlags(hit.surface) & 1u, 1u);
  // Road under the whole loop out to its limits (8 m either side): at
  // every node and segment middle, on the centre line and 7.5 m aside.
  gGameMode = GameMode::kLive;
  for (size_t i = 0; i < path.nodes.size(); ++i) {
    PathNode mid;
    mid.Interpolate(path.nodes[i], path.nodes[(i + 1) % path.nodes.size()], 0.5f);
    for (const PathNode* n : {&path.nodes[i], static_cast<const PathNode*>(&mid)}) {
      for (float offset : {-7.5f, 0.0f, 7.5f}) {
        int32_t p[3];
        n->LateralPoint(p, offset);
        hit.Clear();
        ASSERT_TRUE(s.world.CollideObjectsAt({p[0], p[1], Fx(-20)}, {0, 0, Fx(-80)}, hit)) << i << " " << offset;
        EXPECT_EQ(gBodyWorld->SurfaceKind(hit.surface), 0u) << i << " " << offset;
        EXPECT_GE(M(hit.point.z), 0.0f) << i << " " << offset;
      }
    }
  }
  // The ramp's crest and the bank's middle (the outside edge 1.6 m up) at
  // the middles of the segments from node 1 and from node 3.
  EXPECT_NEAR(M(s.world.ProbeObjectsBelow(Fx(42), Fx(102), 0, 1)), 1.0f, 0.002f);
  EXPECT_NEAR(M(s.world.ProbeObjectsBelow(Fx(-102), Fx(42), 0, 1)), 0.8f, 0.002f);
  EXPECT_NEAR(M(s.world.ProbeObjectsBelow(Fx(-102 - 0.919f * 4), Fx(42 + 0.394f * 4), 0, 1)), 1.2f, 0.003f);
  // Grass banks fall from the ramp's crest on both sides to the field
  // (about half way down 4 m out from the road's edge).
  for (float side : {12.0f, -12.0f}) {
    const int32_t x = Fx(42 + 0.394f * side), y = Fx(102 + 0.919f * side);
    EXPECT_NEAR(M(s.world.ProbeObjectsBelow(x, y, 0, 1)), 0.475f, 0.01f) << side;
    hit.Clear();
    ASSERT_TRUE(s.world.CollideObjectsAt({x, y, Fx(-20)}, {0, 0, Fx(-80)}, hit));
    EXPECT_EQ(gBodyWorld->SurfaceKind(hit.surface), 3u) << side;
  }
  // Off the road: the grass field.
  EXPECT_NEAR(M(s.world.ProbeObjectsBelow(Fx(60), Fx(60), 0, 1)), -0.05f, 0.002f);
  gGameMode = GameMode::kFrontEnd;
}

// Every place of a full field stands on the road and faces along the path.
TEST(SampleRoad, EveryGridPlaceOfAFullFieldIsOnTheRoadAlongThePath) {
  SampleSite s;
  ASSERT_TRUE(s.ok) << s.world.errorLine;
  constexpr int32_t kFullField = 20;
  ASSERT_GE(s.world.StartPositionCount(), kFullField);
  const TrackPath& path = s.world.configs[0].path;
  ASSERT_EQ(path.nodes.size(), 8u * kit::kSamplePathPerSide);
  // The grid lies on the road's straight from the last corner to the first.
  const PathNode& from = path.nodes[7 * kit::kSamplePathPerSide];
  const PathNode& to = path.nodes[0];
  const float cx = M(to.x - from.x), cy = M(to.y - from.y), length = std::hypot(cx, cy);
  const float chord[2] = {cx / length, cy / length};
  gGameMode = GameMode::kLive;
  for (int32_t n = 0; n < kFullField; ++n) {
    int32_t p[3];
    float heading = 0;
    s.world.GetStartPosition(p, &heading, n, true, nullptr);
    ContactHit hit;
    hit.Clear();
    ASSERT_TRUE(s.world.CollideObjectsAt({p[0], p[1], Fx(-20)}, {0, 0, Fx(-80)}, hit)) << n;
    EXPECT_EQ(gBodyWorld->SurfaceKind(hit.surface), 0u) << "place " << n << " at " << M(p[0]) << ", " << M(p[1]);
    EXPECT_EQ(gBodyWorld->SurfaceFlags(hit.surface) & 1u, 0u) << n;
    // Facing along the straight (forward axis (-sin, cos)), between its
    // ends and within its road edges.
    EXPECT_GT(-std::sin(heading) * chord[0] + std::cos(heading) * chord[1], 0.9999f) << n;
    const float dx = M(p[0] - from.x), dy = M(p[1] - from.y);
    const float along = dx * chord[0] + dy * chord[1];
    EXPECT_GT(along, 0.0f) << n;
    EXPECT_LT(along, length) << n;
    EXPECT_LT(std::fabs(dx * chord[1] - dy * chord[0]), from.rightLimit) << n;
  }
  gGameMode = GameMode::kFrontEnd;
}

TEST(SampleRoad, BoxesSettleOnTheRoadTheRampTheBankAndTheGround) {
  SiteSim s;
  ASSERT_TRUE(s.site.ok) << s.site.world.errorLine;
  struct Case {
    const char* name;
    float x, y, ground;  // the surface height under the box
  } cases[] = {
      {"road", 120, 5, 0.0f},         {"ramp top", 42, 102, 1.0f}, {"ramp slope", 51.19f, 98.06f, 0.5f},
      {"bank", -102, 42, 0.8f},       {"grass", 60, 60, -0.05f},
  };
  std::vector<RigidBody*> boxes;
  for (const Case& c : cases) boxes.push_back(&s.Drop(c.x, c.y, c.ground + 1.5f));
  s.sim.Run(400);
  for (size_t i = 0; i < boxes.size(); ++i) {
    const Case& c = cases[i];
    const RigidBody& b = *boxes[i];
    // A 1 m box on a slope of 0.1 stands about 0.5025 m above the point
    // under its centre (where it came to rest).
    gGameMode = GameMode::kLive;
    const float under = M(s.site.world.ProbeObjectsBelow(b.position.x, b.position.y, 0, 1));
    gGameMode = GameMode::kFrontEnd;
    EXPECT_NEAR(under, c.ground, 0.05f) << c.name;
    EXPECT_NEAR(M(b.position.z), under + 0.5f, 0.03f) << c.name;
    // Dropped onto a slope a box slips a little downhill before it rests.
    EXPECT_NEAR(M(b.position.x), c.x, 0.4f) << c.name;
    EXPECT_NEAR(M(b.position.y), c.y, 0.4f) << c.name;
    const float speed2 = b.velocity.x * b.velocity.x + b.velocity.y * b.velocity.y + b.velocity.z * b.velocity.z;
    EXPECT_LT(speed2, 0.01f) << c.name;
  }
  // On the slopes the box stands tilted with the surface: 0.05 on the ramp,
  // 0.1 across the bank.
  const auto tilt = [](const RigidBody& b) {
    return std::sqrt(b.orientation.m[0][2] * b.orientation.m[0][2] + b.orientation.m[1][2] * b.orientation.m[1][2]);
  };
  EXPECT_NEAR(tilt(*boxes[2]), 0.05f, 0.005f);
  EXPECT_NEAR(tilt(*boxes[3]), 0.1f, 0.005f);
  EXPECT_NEAR(tilt(*boxes[0]), 0.0f, 0.001f);
  // Downhill: towards +x on both (back down the ramp, towards the low inner
  // edge of the bank).
  EXPECT_GT(M(boxes[2]->position.x), 51.19f);
  EXPECT_GT(M(boxes[3]->position.x), -102.0f);
}

TEST(SampleRoad, ThePolePushesASlidingBoxBack) {
  // The kit's pole (15 cm) stands at (30, -8); the same throw 12 m aside
  // slides on past its place.
  float stopped[2];
  for (int lane = 0; lane < 2; ++lane) {
    SiteSim s;
    ASSERT_TRUE(s.site.ok);
    RigidBody& b = s.Drop(27.0f, lane ? -20.0f : -8.0f, 0.5f, {8.0f, 0, 0});
    s.sim.Run(300);
    stopped[lane] = M(b.position.x);
  }
  EXPECT_LT(stopped[0], 30.0f - 0.15f - 0.5f + 0.05f);
  EXPECT_GT(stopped[1], 30.5f);
}

TEST(SampleRoad, AKnockedConeIsParkedAndPutBack) {
  SiteSim s;
  ASSERT_TRUE(s.site.ok) << s.site.world.errorLine;
  TrackWorld& world = s.site.world;
  // The four cones of the pit lane got bodies and rest in the grid.
  ASSERT_EQ(world.grid.movables.size(), 4u);
  MeshObject& cone = *world.grid.movables[0];
  ASSERT_NE(cone.body, nullptr);
  EXPECT_EQ(cone.body->contactCount, 7);
  EXPECT_EQ(cone.x, Fx(-2));
  auto listed = [&]() {
    struct Search {
      void* cone;
      int found;
    } search{&cone, 0};
    const int32_t x = cone.x, y = cone.y;
    gBodyWorld->VisitCellMovables(
        {x, y, x, y}, [](void* n, void* o) { static_cast<Search*>(n)->found += o == static_cast<Search*>(n)->cone; },
        &search);
    return search.found;
  };
  EXPECT_EQ(listed(), 1);
  int32_t frame = 0;
  bodyfix::gTestRace.frameCounter = [&frame](int32_t* c) {
    *c = frame;
    return true;
  };
  // A box slides into the cone and is taken away again.
  RigidBody& box = s.Drop(-5.0f, -24.0f, 0.52f, {8.0f, 0, 0});
  for (; frame < 100; ++frame) s.sim.Run(1);
  EXPECT_EQ(cone.moved, 1);
  EXPECT_GT(FixedVec3::DistanceMetres2D(cone.body->position, {cone.x, cone.y, 0}), 0.05f);
  box.position = FxV(60, 60, 0.5f);
  box.velocity = {0, 0, 0};
  box.PoseContacts();
  // Parked at the eighth 100-step check after it moved, then back in place.
  bool parked = false;
  for (; frame < 1200; ++frame) {
    s.sim.Run(1);
    parked = parked || cone.parked;
  }
  EXPECT_TRUE(parked);
  EXPECT_EQ(cone.moved, 0);
  EXPECT_EQ(cone.parked, 0);
  ASSERT_NE(cone.body, nullptr);
  EXPECT_EQ(cone.body->position.x, cone.x);
  EXPECT_EQ(cone.body->position.y, cone.y);
  EXPECT_EQ(cone.body->awake, 0);
  EXPECT_EQ(listed(), 1);
}

// A busy scene on the site: boxes thrown with spin across the road, the
// grass, the ramp and the bank, and past the pole.
uint32_t SiteChecksum(int steps) {
  SiteSim s;
  if (!s.site.ok) return 0;
  struct Throw {
    Vec3 at, v, spin;
  } throws[] = {
      {{118, -10, 1.5f}, {0.5f, 4.0f, 0}, {1, 2, 3}},     {{128, 5, 1.0f}, {-3.0f, 0.2f, 0}, {0, 0, 5}},
      {{48, 100, 1.2f}, {-4.0f, 0, 1.0f}, {2, -1, 0}},    {{-102, 42, 2.0f}, {0.3f, -3.0f, 0}, {-3, 0, 1}},
      {{26, -8.2f, 0.6f}, {7.0f, 0.1f, 0}, {0, 0, 2}},    {{121, 10, 3.0f}, {0, 0, -2.0f}, {4, 4, 0}},
  };
  std::vector<RigidBody*> boxes;
  for (const Throw& t : throws) {
    RigidBody& b = s.Drop(t.at.x, t.at.y, t.at.z, t.v);
    b.angularMomentum = {t.spin.x * 5.0f, t.spin.y * 5.0f, t.spin.z * 5.0f};
    boxes.push_back(&b);
  }
  for (int i = 0; i < steps; ++i) {
    if (i % 700 == 699) {
      RigidBody& b = *boxes[static_cast<size_t>(i / 700) % boxes.size()];
      b.velocity = {2.0f, -1.5f, 3.0f};
      b.angularMomentum = {3.0f, -4.0f, 6.0f};
      if (!b.awake) {
        b.awake = 1;
        AddPhysicsObject(&s.sim.list, &b);
      }
    }
    s.sim.Run(1);
  }
  uint32_t crc = 0xFFFFFFFFu;
  for (RigidBody* b : boxes) crc = bodyfix::BodyStateCrc(crc, *b);
  return crc;
}

constexpr int kSiteSteps = 2000;

TEST(SampleRoadChild, DISABLED_PrintSiteChecksum) {
  std::printf("SITE_CRC=%08x\n", SiteChecksum(kSiteSteps));
  std::fflush(stdout);
}

TEST(SampleRoad, TheSameThrowsGiveTheSameBitsInASecondProcess) {
  const uint32_t here = SiteChecksum(kSiteSteps);
  ASSERT_NE(here, 0u);
  EXPECT_NE(here, SiteChecksum(kSiteSteps - 1));  // the checksum sees the motion
  const std::string output = testsupport::RunTestInChildProcess("SampleRoadChild.DISABLED_PrintSiteChecksum");
  const size_t at = output.find("SITE_CRC=");
  ASSERT_NE(at, std::string::npos) << output;
  EXPECT_EQ(static_cast<uint32_t>(std::stoul(output.substr(at + 9, 8), nullptr, 16)), here);
}

}  // namespace
