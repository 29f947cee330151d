// Revolved shapes and the bodies of movable placed meshes: the six-segment
// convex body and its limits, the shape record's reader, the body of a
// placed mesh, its placement frame and its levels of detail.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "base/datafile.h"
#include "base/fixedmath.h"
#include "base/report.h"
#include "support/test_support.h"
#include "vehicle/rigidbody.h"
#include "world/collisionshape.h"
#include "world/trackworld.h"

namespace {

// A shape of (radius, height) points and solid edges (pairs of indices).
void MakeShape(CollisionShape& s, const std::vector<std::pair<float, float>>& points,
               const std::vector<std::pair<int, int>>& edges, uint16_t solid = 1) {
  s.Init();
  s.count = static_cast<uint32_t>(points.size());
  // count and pairs have to agree. Edges refer to these points by position, and the casts below
  // keep only a byte, so indices above 255 would wrap.
  s.pairs = new FloatPair[points.size()];
  for (size_t i = 0; i < points.size(); ++i) s.pairs[i] = {points[i].first, points[i].second};
  for (auto [a, b] : edges) s.edges.push_back({0, solid, 0, static_cast<uint8_t>(a), static_cast<uint8_t>(b)});
}

TEST(ConvexShape, AConeFromTheAxisHasSevenPointsAndSixOutwardFacets) {
  CollisionShape cone;
  MakeShape(cone, {{0.0f, 1.0f}, {0.5f, 0.0f}}, {{0, 1}});
  RigidBody body;
  // The result is a text, not a flag. It starts with a colon so that a caller can put the shape's
  // name before it, as the PlacedMesh log line shows.
  ASSERT_STREQ(BuildConvexShape(cone, body, 2.0f), ": OK");
  // The axis point gives one contact and the rim point a ring of six: 1 + 6 = 7. At scale 2 the
  // rim radius 0.5 becomes 1 and the apex height 1 becomes 2.
  ASSERT_EQ(body.contactCount, 7);
  ASSERT_EQ(body.triangleCount, 6);
  EXPECT_FLOAT_EQ(body.contacts[0].local.z, 2.0f);  // the apex, scaled
  EXPECT_FLOAT_EQ(body.contacts[1].local.y, 1.0f);  // the rim on ring 0
  for (int i = 1; i < 7; ++i) {
    const Vec3& p = body.contacts[i].local;
    EXPECT_NEAR(std::sqrt(p.x * p.x + p.y * p.y), 1.0f, 1e-5f);
    EXPECT_FLOAT_EQ(p.z, 0.0f);
  }
  for (int t = 0; t < 6; ++t) {
    const BodyTriangle& tri = body.triangles[t];
    // Corners are pointers into the body's own contacts array, so the apex is checked by address
    // and not by value.
    EXPECT_EQ(tri.corners[0], &body.contacts[0]);
    // The sum of the corners, not their mean: only its direction counts for the sign test below.
    Vec3 mid{0, 0, 0};
    for (const ContactPoint* c : tri.corners) mid = {mid.x + c->local.x, mid.y + c->local.y, mid.z + c->local.z};
    const Vec3& n = tri.localNormal;
    EXPECT_NEAR(n.x * n.x + n.y * n.y + n.z * n.z, 1.0f, 1e-5f);
    EXPECT_GT(n.x * mid.x + n.y * mid.y, 0.0f) << t;  // away from the axis
    EXPECT_GT(n.z, 0.0f) << t;
  }
}

TEST(ConvexShape, LimitsAndRefusals) {
  // Three rim points and six points on the axis: seven fans make 24 points
  // and 42 triangles.
  const std::vector<std::pair<float, float>> full = {{1, 0}, {2, 1}, {3, 2}, {0, 0}, {0, 1},
                                                     {0, 2}, {0, 3}, {0, 4}, {0, 5}};
  // The first six fans already use all nine points: 3 x 6 + 6 = 24. The seventh joins two of them
  // again and so adds six triangles but no point, which shows that shared points are stored once.
  const std::vector<std::pair<int, int>> fans = {{3, 0}, {4, 0}, {5, 1}, {6, 1}, {7, 2}, {8, 2}, {3, 1}};
  struct Case {
    const char* name;
    std::vector<std::pair<float, float>> points;
    std::vector<std::pair<int, int>> edges;
    // Given to every edge of the case. With 0 the edges are passed over, and the shape ends up
    // without triangles.
    uint16_t solid;
    const char* result;
    int points_, triangles;
  };
  std::vector<std::pair<int, int>> oneMoreTriangle = fans;
  // Again between points already in use: 48 triangles with still 24 points, so only the triangle
  // limit can refuse it.
  oneMoreTriangle.push_back({3, 2});
  const std::vector<Case> cases = {
      {"24 points, 42 triangles", full, fans, 1, ": OK", 24, 42},
      {"one more fan", full, oneMoreTriangle, 1, ": No physics - More than 42 triangles", 0, 0},
      // Four rim points (24) and one on the axis, 3 bands and a fan: 42
      // triangles but 25 points.
      {"25 points", {{1, 0}, {2, 1}, {3, 2}, {4, 3}, {0, 4}}, {{0, 1}, {1, 2}, {2, 3}, {4, 3}}, 1,
       ": No physics - More than 24 points", 0, 0},
      {"both ends on the axis", {{0, 0}, {1, 0}, {0, 1}}, {{0, 1}, {0, 2}}, 1,
       ": No Physics - Unusable surface found", 0, 0},
      {"no solid edge", {{0, 0}, {1, 0}}, {{0, 1}}, 0, ": No physics - No triangles", 0, 0},
      {"no edges", {{0, 0}, {1, 0}}, {}, 1, ": No physics - No triangles", 0, 0},
      {"a band", {{1, 0}, {1, 2}}, {{0, 1}}, 1, ": OK", 12, 12},
  };
  for (const Case& c : cases) {
    CollisionShape shape;
    MakeShape(shape, c.points, c.edges, c.solid);
    RigidBody body;
    // The comparison is exact, and the texts differ in the case of "physics" between refusals.
    EXPECT_STREQ(BuildConvexShape(shape, body, 1.0f), c.result) << c.name;
    // A refused shape leaves the body empty even if earlier edges were usable: in "both ends on
    // the axis" the first edge alone is a good fan.
    EXPECT_EQ(body.contactCount, c.points_) << c.name;
    EXPECT_EQ(body.triangleCount, c.triangles) << c.name;
  }
}

TEST(CollisionShapeFile, RoundTripsWithTheWideEdgeFormAndRefusesBadCounts) {
  testsupport::TempDir dir;
  const std::string path = dir / "shape.bin";
  CollisionShape shape;
  // The third point repeats the second. It is there so that index 2 is in range for an edge whose
  // two ends are equal.
  MakeShape(shape, {{0, 1}, {0.5f, 0}, {0.5f, 0}}, {{0, 1}, {2, 2}});
  std::snprintf(shape.name, sizeof shape.name, "cone");
  shape.value = 12;
  {
    DataFile f;
    f.OpenWrite(nullptr, path, "QMWORL", 251);
    shape.Write(f);
    // Closed, and the close checked, before the same path is opened for reading.
    ASSERT_TRUE(f.Close());
  }
  int32_t version = 0;
  DataFile f;
  f.OpenRead(nullptr, path, "QMWORL", version, 251, false);
  CollisionShape back;
  std::string error;
  ASSERT_TRUE(back.Read(f, version, &error)) << error;
  EXPECT_STREQ(back.name, "cone");
  EXPECT_EQ(back.value, 12u);
  ASSERT_EQ(back.count, 3u);
  ASSERT_EQ(back.edges.size(), 2u);
  EXPECT_EQ(back.edges[1].first, 2);  // equal bytes: the two words follow
  EXPECT_EQ(back.edges[1].second, 2);
  // The reader took exactly what the writer put out. Had it left the extra words of the wide edge
  // unread, bytes would remain here.
  EXPECT_EQ(f.BytesLeft(), 0u);

  struct Bad {
    const char* name;
    uint32_t points, edges;
    int first;
  };
  // Index 2 is one past the end of two points. "short" announces three edges, but the image holds
  // only one.
  for (const Bad& b : {Bad{"65 points", 65, 0, 0}, Bad{"edge index", 2, 1, 2}, Bad{"65 edges", 2, 65, 0},
                       Bad{"short", 2, 3, 0}}) {
    testsupport::FileImage image;
    image.Header("QMWORL", 251).Text("bad", 16).U32(5).U32(0).U32(b.points);
    for (uint32_t i = 0; i < b.points; ++i) image.F32(1).F32(0);
    image.U32(b.edges);
    // Only the count of 3 meets this condition and is cut to one record; 0, 1 and 65 are written
    // in full.
    const uint32_t written = b.edges > 2 && b.edges < 64 ? 1 : b.edges;
    for (uint32_t i = 0; i < written; ++i) image.U16(0).U16(1).U16(0).U8(b.first).U8(1);
    image.Write(path);
    DataFile g;
    g.OpenRead(nullptr, path, "QMWORL", version, 251, false);
    CollisionShape refused;
    EXPECT_FALSE(refused.Read(g, version, &error)) << b.name;
    // Also holds when the points themselves were good, as in "edge index" and "short": a failed
    // read leaves no half-filled shape.
    EXPECT_EQ(refused.count, 0u) << b.name;
    EXPECT_TRUE(refused.edges.empty()) << b.name;
  }
}

TEST(Vec2, LengthsAndScaling) {
  FloatPair v{3, 4};
  EXPECT_FLOAT_EQ(Vec2Length(v), 5.0f);
  EXPECT_FLOAT_EQ(Vec2LengthSq(v), 25.0f);
  Vec2SetLength(v, 10.0f);
  EXPECT_FLOAT_EQ(v.x, 6.0f);
  EXPECT_FLOAT_EQ(v.y, 8.0f);
  // Returns the length before scaling, here the 10 set above, while v itself becomes one unit
  // long.
  EXPECT_FLOAT_EQ(Vec2Normalize(v), 10.0f);
  EXPECT_FLOAT_EQ(v.x, 0.6f);
}

// Keeps a copy of each message shown, so a test can check both the wording and that nothing was
// reported.
struct MessageLog final : NullReports {
  void ShowMessage(const char* text, uint32_t) override { lines.emplace_back(text); }
  std::vector<std::string> lines;
};

class PlacedMesh : public ::testing::Test {
 protected:
  void SetUp() override {
    InitTrigTables();
    InitFixedConstants();
    Provider<ReportProvider>::Install(&log_);
    gTrackWorld = &world_;
  }
  // Both globals point at members of the fixture, so they are cleared before those members are
  // destroyed.
  void TearDown() override {
    gTrackWorld = nullptr;
    Provider<ReportProvider>::Install(nullptr);
  }
  // A shape model; movable byte `movable`.
  SharedModelRecord& AddShape(std::vector<std::pair<float, float>> points, std::vector<std::pair<int, int>> edges,
                              uint8_t movable, float scale = 1.0f) {
    SharedModelRecord& m = world_.sharedModels.emplace_back();
    m.kind = 1;
    m.scale = scale;
    // The three entries reach the body as stiffness, friction factor and damping, in that order.
    m.body[0] = 2000.0f;
    m.body[1] = 0.7f;
    m.body[2] = 30.0f;
    m.density = 5.0f;
    // 0 makes CreateBody do nothing and report nothing; 1 and 2 make it build a body, and with 2
    // the body also collides with other bodies.
    m.flags[1] = movable;
    m.shape = std::make_unique<CollisionShape>();
    MakeShape(*m.shape, points, edges);
    // The record is already in the list, so names count from 1: the model with index 1 is "cone2".
    std::snprintf(m.shape->name, sizeof m.shape->name, "cone%zu", world_.sharedModels.size());
    return m;
  }
  MessageLog log_;
  TrackWorld world_;
};

TEST_F(PlacedMesh, MovableShapesGetBodiesAndFailuresAreNamed) {
  AddShape({{0, 0.6f}, {0.2f, 0}}, {{0, 1}}, 2);  // a movable cone colliding with bodies
  AddShape({{0, 0}, {0, 1}}, {{0, 1}}, 1);        // unusable: both ends on the axis
  AddShape({{0, 0.6f}, {0.2f, 0}}, {{0, 1}}, 0);  // fixed
  MeshObject cone(5 << 16, -(3 << 16));
  cone.modelIndex = 0;
  cone.height = 0.25f;
  cone.heading = 1.0f;
  cone.CreateBody();
  ASSERT_NE(cone.body, nullptr);
  EXPECT_EQ(cone.body->contactCount, 7);
  // The body points back at its mesh, so the mesh must stay at its address while the body exists.
  EXPECT_EQ(cone.body->owner, &cone);
  EXPECT_EQ(cone.body->collidesWithBodies, 1);
  EXPECT_EQ(cone.body->awake, 0);
  EXPECT_FLOAT_EQ(cone.body->stiffness, 2000.0f);
  EXPECT_FLOAT_EQ(cone.body->frictionFactor, 0.7f);
  EXPECT_FLOAT_EQ(cone.body->damping, 30.0f);
  EXPECT_GT(cone.body->mass, 0.0f);
  EXPECT_EQ(cone.body->position.x, 5 << 16);
  // Positions are 16.16 fixed point: height 0.25 x 65536 = 16384.
  EXPECT_EQ(cone.body->position.z, 16384);
  EXPECT_NEAR(cone.body->orientation.m[1][0], std::sin(1.0f), 1e-6f);
  EXPECT_TRUE(log_.lines.empty());

  MeshObject broken(0, 0), fixed(0, 0);
  broken.modelIndex = 1;
  fixed.modelIndex = 2;
  broken.CreateBody();
  fixed.CreateBody();
  EXPECT_EQ(broken.body, nullptr);
  EXPECT_EQ(fixed.body, nullptr);
  // One line for two meshes without a body: the broken shape is reported, the fixed one is silent.
  ASSERT_EQ(log_.lines.size(), 1u);
  EXPECT_EQ(log_.lines[0], "cone2 : No Physics - Unusable surface found");
  cone.Destroy();
  EXPECT_EQ(cone.body, nullptr);
}

TEST_F(PlacedMesh, PlacementFrameTruncatesAnglesAndRoundsScaledEntries) {
  MeshObject m(7 << 16, 9 << 16);
  m.height = 1.5f;
  FixedFrame frame;
  FixedMat3 unscaled;
  // 0.00009 rad x 10430 = 0.94: truncated to angle 0 both ways round.
  for (float heading : {0.00009f, -0.00009f}) {
    m.heading = heading;
    m.PlacementFrame(1.5f, &frame, &unscaled);
    // 1.5 x 65536: the scale is in the frame's matrix, while the unscaled one keeps 65536.
    // Rounding the angle to the nearest unit would give 1 or -1 and a sine entry other than 0.
    EXPECT_EQ(frame.m.m[0][0], 98304) << heading;
    EXPECT_EQ(frame.m.m[0][1], 0) << heading;
    EXPECT_EQ(unscaled.m[0][0], 65536) << heading;
  }
  EXPECT_EQ(frame.t.x, 7 << 16);
  // The same number as the scaled entry above, but from the height of 1.5; the scale does not
  // enter the translation.
  EXPECT_EQ(frame.t.z, 98304);
  m.heading = 1.0f;  // angle 10430
  // The unscaled matrix is optional: null leaves it out.
  m.PlacementFrame(0.5f, &frame, nullptr);
  EXPECT_EQ(frame.m.m[1][0], RoundToInt(static_cast<float>(gSinTable[10430]) * 0.5f));
  EXPECT_EQ(frame.m.m[0][1], RoundToInt(static_cast<float>(-gSinTable[10430]) * 0.5f));
}

TEST_F(PlacedMesh, ShapeLevelsFollowTheSegmentCount) {
  struct Case {
    uint32_t segments;
    std::vector<uint16_t> levels;
  };
  // Segments halve as long as at least 5 remain, and a level of 3 comes last. 12 gives 6, then 3;
  // 9 would give 4 and goes straight to 3; 4 is first raised to 5.
  for (const Case& c : {Case{4, {5, 3}}, Case{12, {12, 6, 3}}, Case{9, {9, 3}}, Case{10, {10, 5, 3}}}) {
    // Ends the previous pass's model reference and makes the new model index 0 again.
    world_.sharedModels.clear();
    SharedModelRecord& model = AddShape({{0, 2}, {1, 0}}, {{0, 1}}, 0, 2.0f);
    model.shape->value = c.segments;
    MeshObject m(3 << 16, 0);
    m.modelIndex = 0;
    m.height = 1.0f;
    m.Prepare();
    ASSERT_EQ(m.levelCount, c.levels.size()) << c.segments;
    for (size_t i = 0; i < c.levels.size(); ++i) EXPECT_EQ(m.levels[i].segments, c.levels[i]) << c.segments;
    // The raised count is written back into the shape, which other meshes of the same model share.
    EXPECT_EQ(model.shape->value, std::max<uint32_t>(c.segments, 5));
    // Radius: sqrt(1 + 1) x 2 about (0, 0, 1); centre raised by the height.
    EXPECT_EQ(m.radius, FloatToFixed(std::sqrt(2.0f) * 2.0f));
    // The middle of the heights 0 and 2 is 1, doubled by the scale, plus the placement height 1: 3
    // units.
    EXPECT_EQ(m.centre[2], 65536 + 2 * 65536);
    EXPECT_EQ(m.levels[0].flagWord, 1);
    EXPECT_EQ(m.levels[0].farDistance, 32 * m.radius);
    EXPECT_EQ(m.levels[m.levelCount - 1].farDistance, 256 * m.radius);
    EXPECT_EQ(m.distanceLevels, 0);
  }
  // Its modelIndex is left at the default. The world still holds the last pass's model, yet the
  // mesh gets radius 0 and its centre at the placement.
  MeshObject none(3 << 16, 4 << 16);
  none.Prepare();
  EXPECT_EQ(none.radius, 0);
  EXPECT_EQ(none.centre[1], 4 << 16);
}

}  // namespace
