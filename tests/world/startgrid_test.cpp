// Speed-limit zones, the places of the start grid, and the bounds, world
// centre and grid extent that the start-object set-up works out.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>

#include "base/fixedmath.h"
#include "world/trackworld.h"

namespace {

constexpr int32_t kOne = 65536;

StartGridObject Grid(float heading = 0.0f) {
  StartGridObject g(0, 0);
  g.columns = 2;
  g.rows = 16;
  g.heading = heading;
  g.width = 10.0f;
  g.rowSpacing = 16.0f;
  g.stagger = 8.0f;
  return g;
}

void ExpectPlace(const StartGridObject& g, int n, float x, float y, const char* what) {
  int32_t p[3];
  float heading = 0;
  g.GetPlace(n, p, &heading);
  EXPECT_NEAR(p[0] / 65536.0, x, 0.001) << what << " place " << n;
  EXPECT_NEAR(p[1] / 65536.0, y, 0.001) << what << " place " << n;
  EXPECT_EQ(p[2], 0);
}

TEST(StartGrid, StraightPlacesStandInColumnsAndRowsBehindTheOrigin) {
  StartGridObject g = Grid();
  g.Prepare();
  EXPECT_EQ(g.stateFlags & 4, 4);
  ExpectPlace(g, 0, -5, 0, "default");
  ExpectPlace(g, 1, 5, -8, "default");
  ExpectPlace(g, 2, -5, -16, "default");
  ExpectPlace(g, 31, 5, -15 * 16 - 8, "default");
  g.flags = 1;  // columns counted from the other side
  ExpectPlace(g, 0, 5, 0, "swapped");
  ExpectPlace(g, 1, -5, -8, "swapped");
  g.flags = 0;
  g.columns = 1;
  ExpectPlace(g, 3, 0, -48, "one column");
  // Facing -x (heading pi/2): behind is +x, the first column on -y.
  StartGridObject turned = Grid(1.5707963f);
  turned.x = 100 * kOne;
  turned.Prepare();
  ExpectPlace(turned, 0, 100, -5, "turned");
  ExpectPlace(turned, 1, 108, 5, "turned");
  float heading = 0;
  int32_t p[3];
  turned.GetPlace(5, p, &heading);
  EXPECT_FLOAT_EQ(heading, 1.5707963f);
}

TEST(StartGrid, BentRowsFollowTheCurveToTheBendEnd) {
  StartGridObject g = Grid();
  g.rows = 8;
  g.width = 4.0f;
  g.rowSpacing = 8.0f;
  g.stagger = 0.0f;
  g.flags = 2;
  g.bendRow = 2;
  // From (0, -16) the curve runs 40 m to (-24, -48), arriving facing -x
  // when driven from its end.
  g.bendEnd[0] = -24 * kOne;
  g.bendEnd[1] = -48 * kOne;
  g.bendHeading = 1.5707963f;
  g.Prepare();
  EXPECT_EQ(g.curveLength, 40 * kOne);
  ExpectPlace(g, 2, -2, -8, "straight row 1");
  // Row 2 is the curve's start: the grid's own direction.
  int32_t p[3];
  float heading = 0;
  g.GetPlace(4, p, &heading);
  EXPECT_NEAR(p[0] / 65536.0, -2, 0.01);
  EXPECT_NEAR(p[1] / 65536.0, -16, 0.01);
  EXPECT_NEAR(heading, 0.0f, 1e-3f);
  // Five rows on, at s = 0: the bend end, in the bend end's direction.
  g.GetPlace(14, p, &heading);
  EXPECT_NEAR(heading, 1.5707963f, 1e-3f);
  EXPECT_NEAR(p[0] / 65536.0, -24, 0.01);
  EXPECT_NEAR(p[1] / 65536.0, -50, 0.01);
  // A bend of no length divides by nothing.
  g.bendEnd[0] = 0;
  g.bendEnd[1] = -16 * kOne;
  g.Prepare();
  EXPECT_EQ(g.curveLength, 0);
  g.GetPlace(6, p, &heading);
  EXPECT_TRUE(std::isfinite(heading));
}

TEST(SpeedLimitZone, HoldsPointsStrictlyInsideItsRectangle) {
  SpeedLimitZone z(10 * kOne, 0);
  z.halfWidth = 5.0f;
  z.halfLength = 30.0f;
  z.Prepare();
  EXPECT_FLOAT_EQ(z.extentSq, 925.0f);
  EXPECT_EQ(z.stateFlags & 4, 4);
  struct Case {
    float x, y;
    bool inside;
  };
  for (const Case& c : {Case{10, 0, true}, Case{14.99f, 0, true}, Case{15, 0, false}, Case{5, 0, false},
                        Case{10, 29.9f, true}, Case{10, -30, false}, Case{14, 29, true}})
    EXPECT_EQ(z.Holds(FloatToFixed(c.x), FloatToFixed(c.y)), c.inside) << c.x << " " << c.y;
  z.heading = 1.5707963f;  // the width now runs along y
  z.Prepare();
  EXPECT_TRUE(z.Holds(FloatToFixed(35), FloatToFixed(4)));
  EXPECT_FALSE(z.Holds(FloatToFixed(10), FloatToFixed(6)));
}

TEST(StartObjects, BoundsHoldTheOriginAndTheGridMeetsThePath) {
  TrackWorld world;
  // A surface far from the origin: 1000..1100 m by 500..600 m.
  auto curve = std::make_unique<CurveObject>();
  curve->flags = 1;
  curve->minX = 1000 * kOne;
  curve->maxX = 1100 * kOne;
  curve->minY = 500 * kOne;
  curve->maxY = 600 * kOne;
  world.objects.push_back(std::move(curve));
  auto hidden = std::make_unique<CurveObject>();  // no surface: not counted
  hidden->minX = -5000 * kOne;
  world.objects.push_back(std::move(hidden));
  world.currentConfig = 0;
  world.SetUpStartObjects();
  EXPECT_EQ(world.worldCentre[0], 550 * kOne);
  EXPECT_EQ(world.worldCentre[1], 300 * kOne);
  EXPECT_EQ(world.worldHalfSize, 1100 * kOne);
  EXPECT_EQ(world.grid.minX, 0);
  EXPECT_EQ(world.grid.cellWidth, 1100 * kOne / 16);
  EXPECT_EQ(world.grid.cellHeight, 600 * kOne / 16);
  EXPECT_EQ(world.grid.maxY, 16 * world.grid.cellHeight);

  // A path of one node at (1050, 550) m heading +y, limits -8 and 8: its
  // box reaches 28 m to each side.
  world.configs.resize(1);
  PathNode node;
  node.x = 1050 * kOne;
  node.y = 550 * kOne;
  node.dir[1] = 1.0f;
  node.leftLimit = -8.0f;
  node.rightLimit = 8.0f;
  world.configs[0].path.nodes.push_back(std::move(node));
  world.currentConfig = 1;
  world.SetUpStartObjects();
  EXPECT_EQ(world.currentPath, &world.configs[0].path);
  EXPECT_EQ(world.grid.minX, 1022 * kOne);
  EXPECT_EQ(world.grid.minY, 550 * kOne);
  EXPECT_EQ(world.grid.cellWidth, 0xA0000);  // 56 m / 16 is below 10 m
  EXPECT_EQ(world.grid.maxX, 1022 * kOne + 16 * 0xA0000);
}

}  // namespace
