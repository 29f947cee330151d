// Pole banners: the sizes a record reads as, the cloth's springs and its
// motion (the pole edge fixed, hanging in calm air), the steps caught up
// from the race frame counter when it is seen, the switches that skip it,
// and the texture on its two faces.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "base/config.h"
#include "base/datafile.h"
#include "base/fixedmath.h"
#include "base/simmath.h"
#include "gfx/view.h"
#include "services/session.h"
#include "support/installed.h"
#include "support/test_support.h"
#include "world/banner.h"
#include "world/trackworld.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// A banner written by the world writer and read back through the factory.
std::unique_ptr<WorldObject> WrittenAndRead(const BannerObject& banner, std::string* error) {
  testsupport::TempDir dir;
  DataFile out;
  out.OpenWrite(nullptr, dir / "b.wld", "QMWORL", 251);
  WriteWorldObject(out, 251, banner);
  out.Close();
  std::vector<uint8_t> bytes = testsupport::ReadFileBytes(dir / "b.wld");
  DataFile in;
  int32_t version = 0;
  in.OpenMemory(bytes.data(), bytes.size(), version);
  return CreateWorldObject(in, version, error);
}

TEST(BannerRecord, SizesAreHeldToTheClothsLimitsAndNonFiniteOnesRefused) {
  struct Case {
    float width, height, wantWidth, wantHeight;
  } cases[] = {
      {0.5f, 0.2f, 1.2f, 0.6f},   // both raised to the least size
      {12.0f, 3.0f, 6.0f, 1.5f},  // too wide: scaled down, proportions kept
      {3.0f, 1.0f, 3.0f, 1.0f},
      {-4.0f, 0.0f, 1.2f, 0.6f},
      {8.0f, 0.2f, 6.0f, 0.45f},  // the height is raised before the width scales it
  };
  for (const Case& c : cases) {
    BannerObject banner(0x10000, 0x20000);
    banner.width = c.width, banner.height = c.height;
    std::string error;
    auto back = WrittenAndRead(banner, &error);
    ASSERT_NE(back, nullptr) << error;
    const auto& b = static_cast<const BannerObject&>(*back);
    EXPECT_FLOAT_EQ(b.width, c.wantWidth) << c.width << " x " << c.height;
    EXPECT_FLOAT_EQ(b.height, c.wantHeight) << c.width << " x " << c.height;
  }
  for (int field = 0; field < 3; ++field) {
    for (float bad : {kNaN, kInf, -kInf}) {
      BannerObject banner;
      (field == 0 ? banner.topHeight : field == 1 ? banner.width : banner.height) = bad;
      std::string error;
      EXPECT_EQ(WrittenAndRead(banner, &error), nullptr) << field << " " << bad;
      EXPECT_NE(error.find("object type 14"), std::string::npos) << error;
    }
  }
}

TEST(ClothSpring, PullsAlongTheSpringHeldToHalfTheRestAndSoftWhenCompressed) {
  struct Case {
    float length;      // metres between the points, along x; rest 1
    float wantOnA;     // force on a along x, in stiffnesses
  } cases[] = {
      {1.2f, 0.2f},            // stretched: a pulled towards b
      {2.5f, 0.5f},            // stretch held to rest / 2
      {0.8f, -0.2f / 8.0f},    // compressed: an eighth, pushing apart
      {0.1f, -0.5f / 8.0f},    // compression held to rest / 2 as well
      {0.0f, 0.0f},            // coinciding points: no direction, no force
  };
  const float K = 1000.0f;
  for (const Case& c : cases) {
    ClothPoint a, b;
    b.position[0] = FloatToFixed(c.length);
    ClothSpring(a, b, 1.0f, K);
    EXPECT_NEAR(a.force[0], c.wantOnA * K, 0.05f) << c.length;
    EXPECT_EQ(b.force[0], -a.force[0]) << c.length;
    EXPECT_EQ(a.force[1], 0.0f);
    EXPECT_EQ(a.force[2], 0.0f);
  }
}

// A prepared banner, 2 x 1.5 m at the default height, away from the origin.
BannerObject Prepared() {
  BannerObject b(FloatToFixed(5.0f), FloatToFixed(-3.0f));
  b.Prepare();
  return b;
}

TEST(BannerCloth, StartsFlatAndThePoleEdgeNeverMoves) {
  const float winds[][3] = {{0, 0, 0}, {0, 12, 0}, {-6, -9, 0}, {15, 3, 0}};
  for (const auto& wind : winds) {
    BannerObject b = Prepared();
    EXPECT_EQ(b.stateFlags & 4, 4);
    EXPECT_EQ(b.centre[2], FloatToFixed(1.25f));
    EXPECT_EQ(b.Grid(3, 4).position[0], FloatToFixed(7.0f));
    EXPECT_EQ(b.Grid(3, 4).position[2], FloatToFixed(0.5f));
    const BannerObject start = b;
    for (int i = 0; i < 200; ++i) b.StepCloth(wind);
    bool moved = false;
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 5; ++c) {
        const ClothPoint& now = b.Grid(r, c);
        const ClothPoint& then = start.Grid(r, c);
        const bool same = std::memcmp(now.position, then.position, sizeof now.position) == 0;
        if (c == 0)
          EXPECT_TRUE(same) << "row " << r << " wind " << wind[0] << "," << wind[1];
        else
          moved = moved || !same;
      }
    }
    EXPECT_TRUE(moved);
  }
}

TEST(BannerCloth, InCalmAirTheFreeEdgeHangsDownFromThePole) {
  BannerObject b = Prepared();
  const BannerObject flat = b;
  const float calm[3] = {0, 0, 0};
  for (int i = 0; i < 1000; ++i) b.StepCloth(calm);
  for (int r = 0; r < 4; ++r) {
    // Each row droops from the pole, lowest at the free edge, and stays in
    // the plane it started in.
    for (int c = 1; c < 5; ++c) {
      EXPECT_LT(b.Grid(r, c).position[2], b.Grid(r, c - 1).position[2] - (flat.Grid(r, c - 1).position[2] -
                                                                           flat.Grid(r, c).position[2]))
          << r << "," << c;
      EXPECT_EQ(b.Grid(r, c).position[1], flat.Grid(r, c).position[1]);
    }
    const ClothPoint& tip = b.Grid(r, 4);
    EXPECT_LT(tip.position[2], flat.Grid(r, 4).position[2] - FloatToFixed(0.3f)) << r;
    for (float v : tip.velocity) EXPECT_LT(std::fabs(v), 0.01f) << r;  // come to rest
  }
}

// The race state as the banners see it: a frame counter and a wind setting.
struct RaceDouble final : testsupport::Installed<SessionProvider, NullSession> {
  bool FrameCounter(int32_t* counter) override {
    *counter = frame;
    return hasRace;
  }
  bool CurrentRace(StartRace* out) override {
    out->wind = wind;
    return hasRace;
  }
  int32_t frame = 0, wind = 1;
  bool hasRace = true;
};

TEST(BannerCloth, CatchesUpAtMostFourStepsModuloTheCounterByte) {
  struct Case {
    uint8_t stamp;
    int32_t frame;  // the race frame counter
    int32_t steps;
  } cases[] = {
      {0, 300, 4},    // unseen for 300 steps: 4
      {0, 3, 3},
      {250, 258, 4},  // 8 frames past a wrap of the byte
      {253, 256, 3},  // 3 frames past a wrap
      {9, 9, 0},
  };
  const float wind[3] = {3, 4, 0};
  for (const Case& c : cases) {
    BannerObject seen = Prepared();
    seen.stepStamp = c.stamp;
    BannerObject byHand = seen;
    EXPECT_EQ(seen.CatchUp(static_cast<uint8_t>(c.frame), wind), c.steps) << c.frame;
    for (int i = 0; i < c.steps; ++i) byHand.StepCloth(wind);
    EXPECT_EQ(seen.stepStamp, static_cast<uint8_t>(c.frame));
    EXPECT_EQ(std::memcmp(seen.grid, byHand.grid, sizeof seen.grid), 0) << c.frame;
    EXPECT_EQ(std::memcmp(seen.centres, byHand.centres, sizeof seen.centres), 0) << c.frame;
  }
}

class BannerDraw : public ::testing::Test {
 protected:
  void SetUp() override {
    InitTrigTables();
    InitFixedConstants();
    SetConfigDefaults();
    ConstructMainView();
    // The eye 10 m in front of the banner (on its -y side), looking at it.
    gMainView.position = {FloatToFixed(6.0f), FloatToFixed(-13.0f), FloatToFixed(1.5f)};
    gMainView.backDir = {0, -65536, 0};
    UpdateViewMatrix();
    world_.surfaces.surfaces.resize(1);
    world_.wind[0] = 5.0f;
    gTrackWorld = &world_;
    banner_ = Prepared();
  }
  void TearDown() override {
    gTrackWorld = nullptr;
    gClothObjectsOff = 0;
  }
  // Whether a draw at the race's frame stepped the cloth.
  bool Stepped(const BannerObject& before) const {
    return std::memcmp(before.grid, banner_.grid, sizeof banner_.grid) != 0;
  }

  RaceDouble race_;
  TrackWorld world_;
  BannerObject banner_;
};

TEST_F(BannerDraw, InViewTheClothCatchesUpWithTheRaceFrames) {
  race_.frame = 300;
  BannerObject byHand = banner_;
  banner_.Draw();
  for (int i = 0; i < 4; ++i) byHand.StepCloth(world_.wind);
  EXPECT_EQ(banner_.stepStamp, 300 & 0xFF);
  EXPECT_EQ(std::memcmp(banner_.grid, byHand.grid, sizeof byHand.grid), 0);
  // Drawn again in the same frame: nothing more to catch up.
  banner_.Draw();
  EXPECT_EQ(std::memcmp(banner_.grid, byHand.grid, sizeof byHand.grid), 0);
}

TEST_F(BannerDraw, SkippedBannersKeepTheirClothAndStamp) {
  race_.frame = 40;
  struct Case {
    const char* what;
    void (*change)(BannerObject&, TrackWorld&);
  } cases[] = {
      {"banners off", [](BannerObject&, TrackWorld&) { gClothObjectsOff = 1; }},
      {"surface beyond the records", [](BannerObject& b, TrackWorld&) { b.surfaceIndex = 1; }},
      {"behind the eye", [](BannerObject& b, TrackWorld&) {
         b.y = FloatToFixed(-20.0f);
         b.Prepare();
       }},
  };
  for (const Case& c : cases) {
    banner_ = Prepared();
    c.change(banner_, world_);
    const BannerObject before = banner_;
    banner_.Draw();
    EXPECT_EQ(banner_.stepStamp, 0) << c.what;
    EXPECT_FALSE(Stepped(before)) << c.what;
    gClothObjectsOff = 0;
  }
}

TEST(BannerSwitch, NoFlagsBitsOneAndTwoOrARaceWithoutWindSwitchBannersOff) {
  RaceDouble race;
  struct Case {
    int32_t noFlags;
    bool hasRace;
    int32_t wind;
    int32_t off;
  } cases[] = {
      {0, true, 1, 0}, {1, true, 2, 0},  // 1 is off in the mirror only, where it is doubled
      {2, true, 1, 1}, {4, true, 1, 1}, {3, true, 1, 1},
      {0, true, 0, 1},                   // a race without wind
      {0, false, 0, 0},                  // a world drawn outside a race
  };
  for (const Case& c : cases) {
    race.hasRace = c.hasRace;
    race.wind = c.wind;
    EXPECT_EQ(ClothObjectsOffFor(c.noFlags), c.off) << c.noFlags << " " << c.hasRace << " " << c.wind;
  }
}

// An object that notes the banner switch while the world draws it.
class SwitchWatcher : public WorldObject {
 public:
  bool Read(DataFile&, int32_t, std::string*) override { return true; }
  int32_t TypeId() const override { return 14; }
  void Draw() override { seen = gClothObjectsOff; }
  int32_t seen = -1;
};

TEST(BannerSwitch, TheWorldsDrawSetsTheSwitchForItsObjectsAndClearsItAfter) {
  InitTrigTables();
  InitFixedConstants();
  ConstructMainView();
  SetConfigDefaults();
  gConfig.noRubber = 2;
  RaceDouble race;
  TrackWorld world;
  world.currentConfig = 1;
  auto watcher = std::make_unique<SwitchWatcher>();
  SwitchWatcher& w = *watcher;
  world.objects.push_back(std::move(watcher));
  for (int32_t wind : {0, 2}) {
    race.wind = wind;
    world.Draw(nullptr, 0, 32, 0, 0, nullptr);
    EXPECT_EQ(w.seen, wind == 0 ? 1 : 0);
    EXPECT_EQ(gClothObjectsOff, 0);
  }
}

TEST(BannerTexture, BackFaceMirrorsUUnlessFlagBitZeroAndBothTurnWithTheSurface) {
  WorldSurface s;
  s.uOffset = 16, s.uScale = 32, s.vOffset = 8, s.vScale = 48;
  // u 0.25 .. 0.75 across the columns, v 0.125 .. 0.875 down the rows
  // before the orientation.
  struct Case {
    uint32_t flags, orientation;
    int point;
    float front[2], back[2];
  } cases[] = {
      {0, 0, 0, {0.25f, 0.125f}, {0.75f, 0.125f}},    // top at the pole
      {0, 0, 19, {0.75f, 0.875f}, {0.25f, 0.875f}},   // bottom at the free edge
      {1, 0, 0, {0.25f, 0.125f}, {0.25f, 0.125f}},
      {0, 2, 0, {0.75f, 0.875f}, {0.25f, 0.875f}},    // turned half round
      {1, 1, 7, {0.375f, 0.5f}, {0.375f, 0.5f}},      // quarter turn: (v, 1 - u)
  };
  for (const Case& c : cases) {
    BannerObject b;
    b.flags = c.flags;
    s.orientation = c.orientation;
    BannerTexture t;
    b.TextureCoordinates(s, t);
    SCOPED_TRACE(testing::Message() << "flags " << c.flags << " orientation " << c.orientation << " point " << c.point);
    EXPECT_FLOAT_EQ(t.front[c.point][0], c.front[0]);
    EXPECT_FLOAT_EQ(t.front[c.point][1], c.front[1]);
    EXPECT_FLOAT_EQ(t.back[c.point][0], c.back[0]);
    EXPECT_FLOAT_EQ(t.back[c.point][1], c.back[1]);
  }
}

}  // namespace
