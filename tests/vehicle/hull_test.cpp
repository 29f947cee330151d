#include "vehicle/hull.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <utility>

#include "base/qmeobject.h"
#include "kit/meshes.h"
#include "vehicle/body_fixtures.h"
#include "vehicle/catalogue.h"
#include "vehicle/physicsworld.h"

namespace {

using namespace bodyfix;

// A node whose lowest level uses `plain` points, `mirrored` points with a
// mirror copy, and `triangles` triangles over them (the first `mirroredTris`
// of them also mirrored). A level-0 triangle of a two-level node is ignored.
QmeObject LimitNode(int plain, int mirrored, int triangles, int mirroredTris) {
  QmeObject n;
  n.lodCount = 2;
  n.groupCount = 1;
  n.colourCodes.rows = n.colourCodes.width = 1;
  n.colourCodes.entries.resize(1);
  const int count = plain + mirrored;
  for (int i = 0; i < count; ++i) {
    QmePoint p;
    p.flags = i < mirrored ? 1 : 0;
    p.position = {Fx(1.0f + 0.1f * static_cast<float>(i)), Fx(0.2f * static_cast<float>(i)), Fx(i % 2 ? 1.0f : 0.0f)};
    n.points.push_back(p);
  }
  for (int k = 0; k < triangles; ++k) {
    QmeTriangle t;
    t.lod = 1;
    t.flags = k < mirroredTris ? 1 : 0;
    for (int c = 0; c < 3; ++c) t.corners[c] = static_cast<uint16_t>((k + c) % count);
    n.triangles.push_back(t);
  }
  QmeTriangle other;  // level 0: not part of the hull
  other.lod = 0;
  other.corners[1] = 1;
  other.corners[2] = 2;
  n.triangles.push_back(other);
  return n;
}

TEST(CollisionHull, LimitsCountMirrorCopiesTwice) {
  struct Case {
    const char* what;
    int plain, mirrored, triangles, mirroredTris;
    const char* text;
  } cases[] = {
      {"24 points and 42 triangles", 0, 12, 21, 21, ": OK"},
      {"24 plain points", 24, 0, 42, 0, ": OK"},
      {"25 points", 1, 12, 21, 21, ": No physics - More than 24 vertices in lowest LOD"},
      {"43 triangles", 24, 0, 22, 21, ": No physics - More than 42 triangles in lowest LOD"},
      {"no triangles in the level", 3, 0, 0, 0, ": No physics - No points in lowest LOD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QmeObject node = LimitNode(c.plain, c.mirrored, c.triangles, c.mirroredTris);
    RigidBody body;
    MakeBox(body, BoxParams{}, FxV(0, 0, 0), Identity());
    const std::string text = BuildCollisionHull(node, body, 1.0f, 0xFFFFFFFFu);
    EXPECT_EQ(text, c.text);
    if (text == ": OK") {
      EXPECT_EQ(body.contactCount, c.plain + 2 * c.mirrored);
      EXPECT_EQ(body.triangleCount, c.triangles + c.mirroredTris);
    } else {
      // A refused hull leaves the body's old one in place.
      EXPECT_EQ(body.contactCount, 8);
      EXPECT_EQ(body.triangleCount, 12);
    }
  }
}

TEST(CollisionHull, MirroredTriangleUsesMirrorCopiesInReverseOrderAndScale) {
  QmeObject node = LimitNode(1, 2, 1, 1);  // points 0, 1 mirrored, 2 plain
  node.points[2].position.x = 0;           // on the mirror plane
  RigidBody body;
  ASSERT_STREQ(BuildCollisionHull(node, body, 2.0f, 0xFFFFFFFFu), ": OK");
  ASSERT_EQ(body.contactCount, 5);  // 0, 0', 1, 1', 2
  ASSERT_EQ(body.triangleCount, 2);
  EXPECT_FLOAT_EQ(body.contacts[0].local.x, 2.0f);
  EXPECT_FLOAT_EQ(body.contacts[1].local.x, -2.0f);
  const BodyTriangle& a = body.triangles[0];
  const BodyTriangle& b = body.triangles[1];
  EXPECT_EQ(a.corners[0], &body.contacts[0]);
  EXPECT_EQ(b.corners[0], &body.contacts[4]);  // c (plain point 2, its own mirror)
  EXPECT_EQ(b.corners[1], &body.contacts[3]);  // b'
  EXPECT_EQ(b.corners[2], &body.contacts[1]);  // a'
  // The mirror image's normal is the first's with x negated.
  EXPECT_NEAR(b.localNormal.x, -a.localNormal.x, 1e-4f);
  EXPECT_NEAR(b.localNormal.y, a.localNormal.y, 1e-4f);
  EXPECT_NEAR(b.localNormal.z, a.localNormal.z, 1e-4f);
  // The temporary physics mesh: pickable triangles, bounds and x range.
  CollisionMesh mesh;
  BuildCollisionMesh(node, 0xFFFFFFFFu, mesh);
  const FixedVec3* corners[3];
  ASSERT_TRUE(mesh.GetTriangle(1, corners));
  EXPECT_EQ(corners[2]->x, -Fx(1.0f));
  EXPECT_FALSE(mesh.GetTriangle(2, corners));
  float lo = 0, hi = 0;
  mesh.GetXRange(lo, hi);
  EXPECT_NEAR(lo, -1.1f, 1e-4f);
  EXPECT_NEAR(hi, 1.1f, 1e-4f);
  mesh.ComputeBounds();
  EXPECT_GT(mesh.radius, Fx(1.1f));
  // Selection bits outside the group mask build nothing.
  EXPECT_STREQ(BuildCollisionHull(node, body, 1.0f, 0xFFFFFFFEu), ": No physics - No points in lowest LOD");
}

// Every kit body: an accepted, closed, outward hull whose body, dropped on the
// ground plane, comes to rest on it.
TEST(CollisionHull, EveryKitBodyIsAClosedHullThatRestsOnTheGround) {
  for (int i = 0; i < kBodyModelCount; ++i) {
    SCOPED_TRACE(gBodyModelCodes[i]);
    const QmeObject node = kit::MakeBodyModel(i);
    Sim sim(false);
    RigidBody& body = *sim.bodies.emplace_back(std::make_unique<RigidBody>());
    ASSERT_STREQ(BuildCollisionHull(node, body, 1.0f, 0xFFFFFFFFu), ": OK");
    EXPECT_LE(body.contactCount, kHullMaxPoints);
    EXPECT_LE(body.triangleCount, kHullMaxTriangles);

    std::map<std::pair<const void*, const void*>, int> edges;
    float volume = 0;
    for (int k = 0; k < body.triangleCount; ++k) {
      const BodyTriangle& t = body.triangles[k];
      for (int c = 0; c < 3; ++c) ++edges[{t.corners[c], t.corners[(c + 1) % 3]}];
      const Vec3 &p = t.corners[0]->local, &q = t.corners[1]->local, &r = t.corners[2]->local;
      volume += (p.x * (q.y * r.z - q.z * r.y) - p.y * (q.x * r.z - q.z * r.x) + p.z * (q.x * r.y - q.y * r.x)) / 6;
    }
    for (const auto& [edge, count] : edges) {
      EXPECT_EQ(count, 1);
      EXPECT_EQ(edges.count({edge.second, edge.first}), 1u) << "open edge";
    }
    EXPECT_GT(volume, 0.05f);  // outward facing

    body.Init(1, 1, nullptr);
    body.stiffness = 300000.0f;
    body.damping = 8000.0f;
    body.frictionFactor = 0.8f;
    body.ComputeBounds();
    body.ComputeMassFromTriangles(60.0f);
    EXPECT_GT(body.mass, 0.0f);
    body.orientation = Identity();
    body.position = FxV(0, 0, 1.0f);
    body.ResetMotion();
    body.PoseContacts();
    ASSERT_EQ(AddPhysicsObject(&sim.list, &body), 1);
    for (int step = 0; step < 600 && body.awake; ++step) sim.Run(1);
    float lowest = 1e9f;
    for (int k = 0; k < body.contactCount; ++k) {
      const Vec3& l = body.contacts[k].local;
      const Mat3& m = body.orientation;
      lowest = std::min(lowest, M(body.position.z) + m.m[2][0] * l.x + m.m[2][1] * l.y + m.m[2][2] * l.z);
    }
    EXPECT_NEAR(lowest, 0.0f, 0.03f);
    EXPECT_LT(std::fabs(body.velocity.z), 0.05f);
  }
}

}  // namespace
