// The scene core's arithmetic without a device: the world-matrix inverse
// cache, light-map tiles, the depth-sorted list, the frustum test,
// particles and skid marks, views and the free camera.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "base/config.h"
#include "base/fixedmath.h"
#include "base/keyedtext.h"
#include "base/mainwindow.h"
#include "gfx/colour.h"
#include "gfx/display.h"
#include "gfx/effects.h"
#include "gfx/frame.h"
#include "gfx/freecam.h"
#include "gfx/lights.h"
#include "gfx/scenemisc.h"
#include "gfx/shadows.h"
#include "gfx/transform.h"
#include "gfx/view.h"
#include "services/session.h"
#include "services/world.h"
#include "support/installed.h"
#include "support/recording_reports.h"

namespace {

// Unequal scales, one off-diagonal term and a translation in row 3, so neither a transpose nor a
// plain negation can pass for the inverse. The determinant is 2 x 3 x 4 = 24, so the matrix can be
// inverted.
Mat4 Sample() {
  Mat4 a = Mat4::Identity();
  a.m[0][0] = 2.0f, a.m[0][1] = 0.5f, a.m[1][1] = 3.0f, a.m[2][2] = 4.0f;
  a.m[3][0] = 10.0f, a.m[3][1] = -2.0f, a.m[3][2] = 1.0f;
  return a;
}

TEST(WorldMatrixTest, TheCacheKeepsTheLastInverseAcrossAnIdentity) {
  const Mat4 a = Sample();
  GfxSetWorldMatrix(nullptr);
  Mat4 b = a;
  b.m[3][0] = 99.0f;  // something else first, so that A is not cached
  GfxSetWorldMatrix(&b);
  // Read only after b is set, so that the inversion b may need is not counted against a.
  const uint32_t before = gWorldInverseCount;
  GfxSetWorldMatrix(&a);
  GfxSetWorldMatrix(nullptr);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_EQ(gInverseWorldMatrix.m[i][j], i == j ? 1.0f : 0.0f);
  // Null stands for the identity and has its own inverse, as the loop above checks, but it must
  // not evict a. Setting a, null and a again may therefore add one inversion, not two.
  GfxSetWorldMatrix(&a);
  EXPECT_EQ(gWorldInverseCount, before + 1);
  // The count alone could pass with the identity's inverse still in place. Multiplying by a shows
  // that the inverse belonging to a came back.
  const Mat4 p = plat::Multiply(a, gInverseWorldMatrix);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(p.m[i][j], i == j ? 1.0f : 0.0f, 1e-5f);
}

TEST(LightMapTest, LayoutOfTheStrip) {
  LightMapSet set;
  ASSERT_TRUE(set.Layout(64, 1000, 256, 16));
  // A tile holds 256 / 64 = 4 columns side by side, and each column advances 256 - 16 = 240 rows.
  // Five columns then need two tiles, the second only partly filled.
  EXPECT_EQ(set.columnsPerTile, 4);
  EXPECT_EQ(set.step, 240);
  EXPECT_EQ(set.columnCount, 5);  // ceil(1000 / 240)
  EXPECT_EQ(set.tileCount, 2);
}

TEST(LightMapTest, UnusableSizesBuildNoTiles) {
  struct Case {
    int32_t width, height, tile, overlap;
    size_t bytes;
  };
  const Case cases[] = {
      {0, 100, 256, 16, 1 << 20},     // no width
      {300, 100, 256, 16, 1 << 20},   // wider than a tile
      {64, 100, 256, 256, 1 << 20},   // overlap as large as a tile
      {64, 100, 0, 0, 1 << 20},       // no tile size
      {64, 100, 8192, 16, 1 << 20},   // tile too large
      {64, 0, 256, 16, 1 << 20},      // no rows
      {64, 100, 256, -1, 1 << 20},    // negative overlap
      {64, 100, 256, 16, 64 * 99 * 3}, // image a row short
  };
  // The buffer is far larger than the 64 x 100 x 3 = 19200 bytes a usable case needs. The last
  // case is refused because of the byte count passed in, 19008, not because the memory is short.
  std::vector<uint8_t> image(1 << 20, 7);
  for (const Case& c : cases) {
    LightMapSet set;
    EXPECT_FALSE(set.Build(0, c.width, c.height, image.data(), c.bytes, c.tile, c.overlap))
        << c.width << " " << c.height << " " << c.tile << " " << c.overlap;
    // A refused build leaves both the count and the vector empty, so code that goes by either one
    // finds no tile.
    EXPECT_EQ(set.tileCount, 0);
    EXPECT_TRUE(set.tiles.empty());
  }
}

TEST(LightMapTest, TilePixelsComeFromTheClosedStrip) {
  // 4 pixels across, 10 rows, tiles of 8 with an overlap of 2: step 6, two
  // columns a tile; the second column starts at row 6 and wraps at row 10.
  const int32_t w = 4, h = 10;
  // Red holds the row (y x 16) and green the column (x x 64), so an expected tile pixel names the
  // strip pixel it was copied from.
  std::vector<uint8_t> strip(static_cast<size_t>(w * h * 3));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &strip[static_cast<size_t>((y * w + x) * 3)];
      p[0] = static_cast<uint8_t>(y * 16), p[1] = static_cast<uint8_t>(x * 64), p[2] = 255;
    }
  LightMapSet set;
  ASSERT_TRUE(set.Layout(w, h, 8, 2));
  ASSERT_EQ(set.columnsPerTile, 2);
  ASSERT_EQ(set.step, 6);
  std::vector<uint16_t> tile(64);
  set.FillTile(0, 0, strip.data(), tile.data());
  // Five bits a channel with red highest. The clamp to 31 matters for the bright tile, where the
  // halved divisor runs past the range.
  auto pixel = [](int r, int g, int b) { return static_cast<uint16_t>(std::min(31, r) << 10 | std::min(31, g) << 5 | std::min(31, b)); };
  EXPECT_EQ(tile[0 * 8 + 1], pixel(0, 64 / 8, 31));           // column 0, row 0
  // Index = tile row x 8 + column x 4 + x. Red is 9 x 16 = 144, and 144 / 8 = 18; green is 128 / 8
  // = 16.
  EXPECT_EQ(tile[3 * 8 + 4 + 2], pixel(9 * 16 / 8, 128 / 8, 31));  // column 1, tile row 3 = strip row 9
  EXPECT_EQ(tile[4 * 8 + 4 + 2], pixel(0, 128 / 8, 31));       // tile row 4 wrapped to strip row 0
  EXPECT_EQ(tile[7 * 8 + 4 + 3], pixel(3 * 16 / 8, 192 / 8, 31));
  // Tile 1: column 2 starts at row 12 mod 10 = 2; bright doubles (clamped).
  set.FillTile(1, 1, strip.data(), tile.data());
  // Dividing by 4 instead of 8 is the doubling: strip row 2 has red 32, which gives 8 rather than
  // 4. In the next check green 192 / 4 = 48 is clamped to 31.
  EXPECT_EQ(tile[0 * 8 + 0], pixel(2 * 16 / 4, 0, 31));
  EXPECT_EQ(tile[1 * 8 + 3], pixel(3 * 16 / 4, 192 / 4, 31));
}

TEST(ShadowAtlasTest, GridAndCellSizes) {
  int32_t grid = 0, cell = 0;
  // The grid and the cell size come back through the pointers. Their product is the side of the
  // whole texture, which the second argument halves from 128 to 64.
  ShadowAtlasLayout(1, 0, 32, &grid, &cell);
  EXPECT_EQ(grid * cell, 128);
  ShadowAtlasLayout(1, 1, 32, &grid, &cell);
  EXPECT_EQ(grid * cell, 64);
  ShadowAtlasLayout(4, 0, 32, &grid, &cell);
  EXPECT_EQ(grid, 2);
  ShadowAtlasLayout(5, 0, 32, &grid, &cell);
  // Four fit a 2 x 2 grid exactly. Five would fit 3 x 3, but the grid doubles to 4 x 4 instead.
  EXPECT_EQ(grid, 4);
  char name[32];
  ShadowTextureName(name, sizeof name, '4', 64);
  EXPECT_STREQ(name, "4~!SHTX64");
}

TEST(DepthSortTest, BucketsAndOrder) {
  DepthSortList& list = gDepthSortList;
  // The list is a global that other tests fill too, so each use starts by clearing it.
  list.Clear();
  const int32_t five = 5 << 24;
  // The returned pointers are compared with the walked addresses at the end, so an entry must stay
  // where it is while later ones are inserted.
  DepthSortEntry* a = list.Insert(five);
  // One unit more is the smallest difference there is, and it must still put b ahead of a.
  DepthSortEntry* b = list.Insert(five + 1);
  DepthSortEntry* far = list.Insert(32 << 24);
  DepthSortEntry* neg = list.Insert(-7);
  DepthSortEntry* same = list.Insert(five);  // equal keys: after the earlier entry
  DepthSortEntry* l1 = list.InsertLeading();
  DepthSortEntry* l2 = list.InsertLeading();
  EXPECT_EQ(DepthSortList::Bucket(32 << 24), 15);
  EXPECT_EQ(DepthSortList::Bucket(-7), 0);
  std::vector<const DepthSortEntry*> order;
  list.Walk([&](const DepthSortEntry& e) { order.push_back(&e); });
  // Leading entries come first in the order they were added, then the keys from large to small.
  // The two equal keys keep their insertion order, and the negative key comes last.
  const std::vector<const DepthSortEntry*> want = {l1, l2, far, b, a, same, neg};
  EXPECT_EQ(order, want);
}

TEST(DepthSortTest, AFullListIsReportedOnceUntilItIsNotFull) {
  testsupport::RecordingReports reports;
  DepthSortList& list = gDepthSortList;
  gOrthoSize = 0;
  // One frame's use of the list: clear, insert, walk. It returns how many inserts were accepted,
  // and the walk must visit just those.
  auto pass = [&](int inserts) {
    list.Clear();
    int accepted = 0;
    for (int i = 0; i < inserts; ++i) accepted += list.Insert(i * 1000) != nullptr;
    int walked = 0;
    WalkAlphaList(list, [&](const DepthSortEntry&) { ++walked; });
    EXPECT_EQ(walked, accepted);
    return accepted;
  };
  EXPECT_EQ(pass(641), 640);  // the 641st insert is refused
  // Leading entries draw on the same 640 places, so a full list refuses them as well.
  EXPECT_EQ(list.InsertLeading(), nullptr);
  pass(700);
  ASSERT_EQ(reports.failures.size(), 1u);
  EXPECT_EQ(reports.failures[0], "MAX ALPHA OBS");
  // A pass of 10 leaves room and arms the report again. The pass of 640 after it refuses no
  // insert, yet a list filled to its last place counts as full and is reported.
  pass(10);
  pass(640);
  EXPECT_EQ(reports.failures.size(), 2u);
  // A size other than 0 selects the plan view. The same two passes that gave a second report above
  // must add none here.
  gOrthoSize = 65536;
  pass(10);
  pass(640);
  EXPECT_EQ(reports.failures.size(), 2u);  // not in plan views
  gOrthoSize = 0;
}

// A 640 x 480 view with a 90 degree field of view looking along +y.
class ViewTest : public ::testing::Test {
 protected:
  // The display, view and ortho globals are put back before each test because the tests change
  // them. The matrices are computed last, from the position, direction and sizes set before.
  void SetUp() override {
    SetConfigDefaults();
    InitTrigTables();
    InitFixedConstants();
    gDisplayWidth = 640, gDisplayHeight = 480;
    gFovFactor = 2.0f;
    gOrthoSize = 0;
    gViewportMode = 0;
    gTripleScreen = 0;
    ConstructMainView();
    gMainView.position = {0, 0, 0};
    // This vector points from the scene back to the eye, so -y here means looking along +y. 65536
    // is 1.0 in 16.16 fixed point.
    gMainView.backDir = {0, -65536, 0};
    gMainView.roll = 0;
    UpdateViewMatrix();
  }
};

TEST_F(ViewTest, WorldToScreenEdges) {
  // The 7s are markers: a point nearer than the limit must leave x as it was.
  float x = 7, y = 7;
  EXPECT_EQ(gMainView.WorldToScreen({0, FloatToFixed(0.2f), 0}, &x, &y), 0);
  EXPECT_EQ(x, 7.0f);
  // 16384 is 0.25 in 16.16, the nearest depth that is accepted; 0.2 above was refused.
  EXPECT_EQ(gMainView.WorldToScreen({0, 16384, 0}, &x, &y), 1);
  EXPECT_FLOAT_EQ(x, 0.0f);
  // x = v.x / (v.z * halfFactor) with halfFactor 1: the edges at |x| = z.
  EXPECT_EQ(gMainView.WorldToScreen({10 * 65536, 10 * 65536, 0}, &x, &y), 0);
  // A point on the right edge is refused, but its x is still written: 10 / (10 x 1) = 1. Only a
  // point that is too near leaves the output alone.
  EXPECT_FLOAT_EQ(x, 1.0f);
  // The left edge belongs to the view and the right edge does not, so the accepted range is -1 <=
  // x < 1.
  EXPECT_EQ(gMainView.WorldToScreen({-10 * 65536, 10 * 65536, 0}, &x, &y), 1);
  EXPECT_FLOAT_EQ(x, -1.0f);
}

TEST_F(ViewTest, ViewportModes) {
  gDisplayWidth = 1024, gDisplayHeight = 768;
  gViewportMode = 1;
  SetViewportMode();
  // Mode 1 leaves a bar of 96 rows above and below: 768 - 2 x 96 = 576 rows stay visible, and the
  // centre remains at 384.
  EXPECT_EQ(gViewTop, 96);
  EXPECT_EQ(gViewBottom, 672);
  EXPECT_EQ(gMainView.centreY, 384);
  gDisplayWidth = 3072;
  gTripleScreen = 1;
  gViewportMode = 2;
  gConfig.screenCx = 0.5f, gConfig.screenXmul = 0.5f, gConfig.screenCy = 0.0f, gConfig.screenYmul = 1.0f;
  SetViewportMode();
  EXPECT_EQ(gMainView.centreX, 1024 + 768);  // left edge 1024, width 1536
  // Left equals right here and top equals bottom in the next call. An empty rectangle is refused
  // before anything of the view is changed.
  EXPECT_FALSE(SetViewRectangle(10, 10, 10, 100, 10, 50));
  EXPECT_FALSE(SetViewRectangle(10, 10, 100, 10, 50, 10));
  EXPECT_EQ(gMainView.centreX, 1024 + 768);  // unchanged
}

TEST_F(ViewTest, FarPlaneWithoutAWorldAndTheCameraFrame) {
  EXPECT_EQ(gProjectionFar, 8192.0f);
  EXPECT_FLOAT_EQ(gProjectionNear, 0.125f);
  // Looking along +y: right is +x, up is +z, forward is +y.
  EXPECT_EQ(gCameraFrame.m.m[0][0], 65536);
  EXPECT_EQ(gCameraFrame.m.m[1][2], 65536);
  EXPECT_EQ(gCameraFrame.m.m[2][1], 65536);
}

TEST_F(ViewTest, PlanViewsAreOrthographicAndStepBack) {
  // The size is half the width shown: 10 m to each side makes 20 m across, hence the 2 / 20 below.
  // The height follows the display's shape, 20 x 480 / 640 = 15 m.
  gOrthoSize = 10 * 65536;
  gMainView.position = {0, 0, 50 * 65536};
  // The small y part keeps the direction off the vertical, so a heading can still be derived from
  // it.
  gMainView.backDir = {0, -6553, 65208};  // nearly straight down
  UpdateViewMatrix();
  EXPECT_FLOAT_EQ(gProjectionMatrix.m[0][0], 0.1f);  // 2 / (2 x 10 m)
  EXPECT_FLOAT_EQ(gProjectionMatrix.m[1][1], 2.0f / (20.0f * 480.0f / 640.0f));
  EXPECT_FLOAT_EQ(gProjectionMatrix.m[2][2], 1.0f / 1024.0f);
  // The eye 128 m back along the view: a point 1 m in front of it is at
  // depth 129 m.
  const float fwd[3] = {static_cast<float>(gCameraFrame.m.m[2][0]) / 65536, static_cast<float>(gCameraFrame.m.m[2][1]) / 65536,
                        static_cast<float>(gCameraFrame.m.m[2][2]) / 65536};
  const float p[3] = {fwd[0], fwd[1], 50.0f + fwd[2]};
  // Points are row vectors: the depth is the translation in row 3 plus the point times the
  // matrix's third column.
  float z = gViewMatrix.m[3][2];
  for (int i = 0; i < 3; ++i) z += p[i] * gViewMatrix.m[i][2];
  EXPECT_NEAR(z, 129.0f, 0.01f);  // 16.16 axes
  gOrthoSize = 0;
}

TEST_F(ViewTest, LightingTermsFromTheViewColours) {
  gMainView.groundColour[0] = 200, gMainView.groundColour[1] = 100, gMainView.groundColour[2] = 0;
  gMainView.ambientColour[0] = 250, gMainView.ambientColour[1] = 50, gMainView.ambientColour[2] = 10;
  gConfig.sunColour = MakeColourWord(255, 128, 64);
  gConfig.sunIntensity = 0.5f;
  SetViewLightingFromSettings();
  EXPECT_EQ(gMainView.sunLight[0], 127);
  EXPECT_EQ(gMainView.sunLight[1], 64);
  EXPECT_EQ(gMainView.sunLight[2], 32);
  EXPECT_EQ(gLightBase[0], 255);  // 200 x 255 / 200, capped
  // 100 x 255 / 200 = 127.5, cut to 127.
  EXPECT_EQ(gLightBase[1], 127);
  EXPECT_EQ(gLightRange[0], 63);  // (250 - 200) x 255 / 200
  // A range is negative where the ambient colour is darker than the ground colour: (50 - 100) x
  // 255 / 200 = -63.75. It is cut towards zero, so the result is -63 and not -64.
  EXPECT_EQ(gLightRange[1], -63);
  EXPECT_EQ(gLightRange[2], 12);
}

TEST_F(ViewTest, AVerticalBackDirectionKeepsTheLastHeading) {
  const FixedMat3 before = gCameraFrame.m;
  // With x and y both 0 the direction holds no heading. The right axis must then stay as it was,
  // or the picture would turn when the camera passes the vertical.
  gMainView.backDir = {0, 0, 65536};
  UpdateViewMatrix();
  EXPECT_EQ(gCameraFrame.m.m[0][0], before.m[0][0]);
  EXPECT_EQ(gCameraFrame.m.m[0][1], before.m[0][1]);
  EXPECT_EQ(gCameraFrame.m.m[2][2], -65536);  // looking straight down
}

TEST_F(ViewTest, FrustumCountsMatchAFloatReference) {
  // The fixed seed gives the same spheres in every run, so a difference can be reproduced.
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> pos(-60.0f, 60.0f), depth(-5.0f, 120.0f), rad(0.1f, 8.0f);
  int counts[3] = {0, 0, 0}, ref[3] = {0, 0, 0};
  for (int i = 0; i < 1000; ++i) {
    const float cx = pos(rng), cy = pos(rng), cz = depth(rng), r = rad(rng);
    const FixedVec3 c{FloatToFixed(cx), FloatToFixed(cy), FloatToFixed(cz)};
    const int32_t m = FrustumTestSphere(c, FloatToFixed(r));
    // The result has three classes: the outside value, a non-zero mask of the limits crossed, and
    // 0 for a sphere wholly inside.
    ++counts[m == kFrustumOutside ? 0 : m != 0 ? 1 : 2];
    // Reference in doubles from the same planes.
    int out = 0, crossing = 0;
    if (cz + r < 0.25) out = 1;
    if (cz - r <= 0.25) crossing = 1;
    // Only the centre counts against the far limit; the radius does not help. Depths here end at
    // 120, so the next test covers this limit.
    if (cz > 8192.0) out = 1;
    for (const FixedVec3& p : gFrustumPlanes) {
      // The side planes pass through the eye and need no distance term. Their normals are 16.16,
      // hence the division.
      const double d = (p.x * double(cx) + p.y * double(cy) + p.z * double(cz)) / 65536.0;
      if (d < -r) out = 1;
      if (d <= r) crossing = 1;
    }
    ++ref[out ? 0 : crossing ? 1 : 2];
  }
  EXPECT_EQ(counts[0], ref[0]);
  EXPECT_EQ(counts[1], ref[1]);
  EXPECT_EQ(counts[2], ref[2]);
  // Each class must hold a fair share of the 1000 spheres, or equal counts would prove little.
  EXPECT_GT(counts[0], 50);
  EXPECT_GT(counts[1], 50);
  EXPECT_GT(counts[2], 50);
}

TEST_F(ViewTest, FrustumNearAndFarLimits) {
  const int32_t tenth = FloatToFixed(0.1f);
  // 0.1 + 0.2 = 0.3 reaches past the near limit of 0.25, while in the next check 0.1 + 0.1 = 0.2
  // does not.
  EXPECT_NE(FrustumTestSphere({0, 0, tenth}, FloatToFixed(0.2f)), kFrustumOutside);
  EXPECT_EQ(FrustumTestSphere({0, 0, tenth}, FloatToFixed(0.1f)), kFrustumOutside);
  // The centre is half a metre past 8192, and even a radius of 10000 does not bring the sphere
  // back in.
  EXPECT_EQ(FrustumTestSphere({0, 0, 8192 * 65536 + 32768}, 10000 * 65536), kFrustumOutside);
  EXPECT_EQ(FrustumTestSphere({0, 0, 20 * 65536}, 65536), 0);
  // Bit 0 is the near limit. A sphere this large also crosses side planes, so the other bits are
  // masked off.
  EXPECT_EQ(FrustumTestSphere({0, 0, 65536}, 2 * 65536) & 1, 1);
}

TEST_F(ViewTest, APickLookingLevelFails) {
  gMainView.position = {0, 0, 10 * 65536};
  gPaused = 1;  // the pick uses the shown view
  gMouseHoverX = 320, gMouseHoverY = 240;
  FixedVec3 p{1, 2, 3};
  EXPECT_EQ(PickGroundPoint(&p, 0), 0);
  // 46341 is 65536 / sqrt(2). From 10 m up at 45 degrees the ray through the screen's centre meets
  // the ground 10 m ahead, which is the y expected below.
  gMainView.backDir = {0, -46341, 46341};  // 45 degrees down
  ASSERT_EQ(PickGroundPoint(&p, 0), 1);
  gPaused = 0;
  EXPECT_NEAR(p.y, 10 * 65536, 2);
  EXPECT_EQ(p.z, 0);
}

TEST(ParticleTest, ListLimitsAndLifetime) {
  ClearParticles();
  const uint8_t colour[4] = {200, 180, 150, 255};
  // The list holds 1024 particles, and the 1025th is dropped without disturbing the others.
  for (int i = 0; i < 1025; ++i) AddParticle({0, 0, 0}, {0, 0, 0}, 65536, 65536, colour, 1000);
  EXPECT_EQ(gParticles.count, 1024);
  ClearParticles();
  AddParticle({0, 0, 0}, {0, 0, 0}, 65536, 65536, colour, 0);
  AddParticle({0, 0, 0}, {0, 0, 0}, 65536, 65536, colour, -5);
  EXPECT_EQ(gParticles.count, 0);
  AddParticle({0, 0, 0}, {100 * 65536, 0, 0}, 65536, 65536, colour, 1000);
  AddParticle({0, 0, 0}, {0, 0, 0}, 65536, 65536, colour, 2000);
  // Each step is 10 ms, so 87 steps bring both particles to an age of 870.
  for (int i = 0; i < 87; ++i) StepParticles();
  EXPECT_EQ(gParticles.count, 2);
  EXPECT_GT(gParticles.particles[0].position.x, 0);
  StepParticles();  // age 880: the first particle dies, the last takes its slot
  ASSERT_EQ(gParticles.count, 1);
  // The lifetime tells which particle is left. Since the last one fills the gap, an index does not
  // stay with its particle across steps.
  EXPECT_EQ(gParticles.particles[0].lifetime, 2000);
}

TEST(ParticleTest, TheFirstStepMovesByTheOwnVelocity) {
  ClearParticles();
  const uint8_t colour[4] = {1, 2, 3, 4};
  // With so long a lifetime, one step of 10 ms is a negligible part of it.
  AddParticle({0, 0, 0}, {65536, 0, 0}, 0, 0, colour, 100000);
  StepParticles();
  // k is nearly 65536 at the start: almost 655 / 65536 of 1 m/s.
  EXPECT_NEAR(gParticles.particles[0].position.x, 655, 1);
}

TEST(SkidMarkTest, ACycleOfEightCalls) {
  ClearSkidMarks();
  const FixedVec3 a{0, 0, 0}, b{65536, 0, 0};
  // Handle -1 starts a mark. Its first segment has no predecessor and darkness 0 although 1.0 was
  // passed, so a mark begins invisible.
  int32_t h = AddSkidMark(a, b, 1.0f, -1, 0);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(gSkidMarks.segments[0].prev, nullptr);
  EXPECT_EQ(gSkidMarks.segments[0].darkness, 0);
  h = AddSkidMark(a, b, 1.0f, h, 0);
  EXPECT_EQ(h, 1);
  h = AddSkidMark(a, b, 0.5f, h, 0);
  EXPECT_EQ(h, 2);
  EXPECT_EQ(gSkidMarks.segments[2].prev, &gSkidMarks.segments[1]);
  EXPECT_EQ(gSkidMarks.segments[1].next, &gSkidMarks.segments[2]);
  EXPECT_EQ(gSkidMarks.segments[2].darkness, 128);
  // Seven more calls keep segment 2 and only move its leading edge, which ends at the last i, 6.
  // The eighth call after its creation takes segment 3.
  for (int i = 0; i < 7; ++i) EXPECT_EQ(h = AddSkidMark(a, {i * 65536, 0, 0}, 1.0f, h, 0), 2);
  EXPECT_EQ(gSkidMarks.segments[2].edgeB.x, 6 * 65536);
  EXPECT_EQ(gSkidMarks.segments[2].stepCounter, 1);
  EXPECT_EQ(h = AddSkidMark(a, b, 1.0f, h, 0), 3);
  EXPECT_EQ(gSkidMarks.writeIndex, 4);
  // A handle outside the ring starts a new mark.
  for (int32_t bad : {-2, 8192, 100000}) {
    // 8192 is the first index past the ring. The result must itself be a valid index, since it is
    // used as one right away.
    const int32_t n = AddSkidMark(a, b, 1.0f, bad, 0);
    EXPECT_EQ(gSkidMarks.segments[n].prev, nullptr) << bad;
  }
}

TEST(SkidMarkTest, TheOldestOfAFullRingFadeOut) {
  // The second argument counts from the oldest segment and the third is the number held. With 7680
  // held, 512 short of the ring's size, even the oldest is not faded.
  EXPECT_EQ(SkidSegmentAlpha(200, 0, 7680), 200u);
  EXPECT_EQ(SkidSegmentAlpha(200, 0, 8192), 0u);
  EXPECT_EQ(SkidSegmentAlpha(200, 256, 8192), 100u);
  // The quotient is 0.996 and gives 1, so it is not simply cut down.
  EXPECT_EQ(SkidSegmentAlpha(255, 2, 8192), 1u);  // 255 x 2 / 512
  EXPECT_EQ(SkidSegmentAlpha(200, 512, 8192), 200u);
  EXPECT_EQ(SkidSegmentAlpha(200, 8191, 8192), 200u);
}

TEST(SkidMarkTest, TheRingOverwritesItsOldestSegments) {
  ClearSkidMarks();
  int32_t h = -1;
  // The first two segments last one call each and later ones eight, so 65536 calls take 2 + 8192 =
  // 8194 segments. That is two more than the ring holds.
  for (int i = 0; i < 8192 * 8; ++i) h = AddSkidMark({i, 0, 0}, {i, 65536, 0}, 1.0f, h, 0);
  EXPECT_EQ(gSkidMarks.wrapped, 1);
  // The segment after the write index is the oldest; it begins the visible
  // chain once its predecessor was taken again.
  const int32_t w = gSkidMarks.writeIndex;
  // The link must be cut, because the slot it pointed to now holds a new segment at the other end
  // of the chain.
  EXPECT_EQ(gSkidMarks.segments[w].prev, nullptr);
  EXPECT_EQ(gSkidMarks.segments[w].darkness, 0);
  EXPECT_NE(gSkidMarks.segments[(w + 1) % 8192].prev, nullptr);
}

// The editor's view for the free camera.
struct EditorWorld : testsupport::Installed<WorldProvider, NullWorld> {
  // A test sets this before it sends input; 2 is used for the plan view.
  int32_t kind = 0;
  int32_t EditorViewKind() override { return kind; }
  float EditorProjectionFactor() override { return 2.0f; }
};

class FreeCameraTest : public ViewTest {
 protected:
  // The base set-up comes first because it constructs the main view. The smoothing is reset last,
  // so that it starts from the view just prepared.
  void SetUp() override {
    ViewTest::SetUp();
    gPaused = 0;
    gCtrlDown = 0;
    std::memset(gKeyState, 0, sizeof gKeyState);
    gFreeCameraDistance = 65536;
    gMainView.heading = 0;
    gMainView.pitch = 0;
    ResetCameraSmoothing();
  }
  EditorWorld world;
};

TEST_F(FreeCameraTest, RightDragPitchLimits) {
  FreeCameraMouseEvent ev;
  ev.right = 1;
  // Far more than either limit allows, so the pitch that remains is the limit itself: 0 for kind
  // 1, -15474 for kind 0.
  ev.dy = 1000;
  world.kind = 1;
  FreeCameraMouse(ev);
  EXPECT_EQ(gMainView.pitch, 0);
  world.kind = 0;
  gMainView.pitch = 0;
  FreeCameraMouse(ev);
  EXPECT_EQ(gMainView.pitch, -15474);
  ev.dy = 0;
  ev.dx = 10;
  FreeCameraMouse(ev);
  EXPECT_EQ(gMainView.heading, 360);
}

TEST_F(FreeCameraTest, PlanViewWheelAndHeight) {
  world.kind = 2;
  gMainView.backDir = {0, -6553, 65208};
  gMainView.position = {0, 0, 20 * 65536};
  gConfig.editorOptions = 0;  // zoom by the orbit distance
  FreeCameraMouseEvent ev;
  ev.wheel = 1;
  FreeCameraMouse(ev);
  // One notch takes 3856 off 65536, about a seventeenth of the distance.
  EXPECT_NEAR(gFreeCameraDistance, 61680, 1);
  // Ctrl and Up for one second: four times as high.
  gCtrlDown = 1;
  gKeyState[kKeyUp] = 1;
  // The climb is proportional to the height, so the check is a factor: 20 m become 80 m.
  const int32_t z = gMainView.position.z;
  FreeCameraKeys(65536, 1000);
  EXPECT_NEAR(gMainView.position.z, z * 4, 4);
}

TEST_F(FreeCameraTest, APanWithAFailingPickLeavesTheView) {
  world.kind = 0;
  gMainView.position = {5 * 65536, 6 * 65536, 10 * 65536};
  gMainView.backDir = {0, -65536, 0};  // level: every pick fails
  ResetCameraSmoothing();
  const FixedVec3 before = gMainView.position;
  FreeCameraMouseEvent ev;
  ev.left = 1;
  ev.dx = 20;
  gMouseHoverX = 320, gMouseHoverY = 100;  // above the horizon
  FreeCameraMouse(ev);
  // A pan moves the view by points picked on the ground. With no such point the position must
  // stay, rather than jump to a leftover one.
  EXPECT_EQ(gMainView.position.x, before.x);
  EXPECT_EQ(gMainView.position.y, before.y);
}

TEST_F(FreeCameraTest, WhilePausedTheSmoothedCameraIsTheView) {
  gMainView.position = {1, 2, 3};
  ResetCameraSmoothing();
  // The view moves after the reset, so the smoothed camera and the view now differ and the two
  // calls below can be told apart.
  gMainView.position = {100 * 65536, 0, 0};
  FixedVec3 p, d;
  gPaused = 1;
  GetSmoothedCamera(&p, &d);
  EXPECT_EQ(p.x, 100 * 65536);
  gPaused = 0;
  GetSmoothedCamera(&p, &d);
  // No step has run since the reset, so the smoothed x is still 1. Reading it while paused did not
  // pull it to the view.
  EXPECT_EQ(p.x, 1);
}

}  // namespace
