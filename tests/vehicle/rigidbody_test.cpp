#include "vehicle/rigidbody.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "vehicle/body_fixtures.h"

namespace {

using namespace bodyfix;

// The inertia of a box shell (side lengths L, mass M spread evenly over the
// six faces) about its centre: each face is a plate at offset L_j / 2 along
// its normal axis j, with mean squares L_i^2 / 12 along the other two axes.
void ShellInertia(const double L[3], double M, double out[3]) {
  const double area = 2 * (L[0] * L[1] + L[1] * L[2] + L[0] * L[2]);
  for (int k = 0; k < 3; ++k) {
    double sum = 0;
    for (int j = 0; j < 3; ++j) {
      const double faceMass = 2 * M * (L[(j + 1) % 3] * L[(j + 2) % 3]) / area;  // both faces
      double r2 = 0;
      for (int i = 0; i < 3; ++i) {
        if (i == k) continue;
        r2 += i == j ? L[i] * L[i] / 4 : L[i] * L[i] / 12;
      }
      sum += faceMass * r2;
    }
    out[k] = sum;
  }
}

TEST(RigidBodyMass, BoxShellHasTheKnownMassCentreAndInertia) {
  struct Case {
    Vec3 half;
    Vec3 offset;  // every corner moved by this: the centre of mass follows
  } cases[] = {
      {{0.5f, 0.5f, 0.5f}, {0, 0, 0}},
      {{1.0f, 0.5f, 0.25f}, {0, 0, 0}},
      {{1.0f, 0.5f, 0.25f}, {1.0f, -2.0f, 0.5f}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "half " << k.half.x << " " << k.half.y << " " << k.half.z);
    RigidBody body;
    BoxParams params;
    params.half = k.half;
    params.mass = 12.0f;
    MakeBox(body, params, {0, 0, 0}, Identity());
    if (k.offset.x != 0 || k.offset.y != 0 || k.offset.z != 0) {
      for (int i = 0; i < 8; ++i) {
        Vec3& p = body.contacts[i].local;
        p = {p.x + k.offset.x, p.y + k.offset.y, p.z + k.offset.z};
      }
      body.Init(1, 1, nullptr);
      body.ComputeBounds();
      const Vec3& h = k.half;
      body.ComputeMassFromTriangles(12.0f / (8.0f * (h.x * h.y + h.y * h.z + h.x * h.z)));
    }
    EXPECT_NEAR(body.mass, 12.0f, 1e-4f);
    EXPECT_NEAR(body.centreOfMass.x, k.offset.x, 1e-5f);
    EXPECT_NEAR(body.centreOfMass.y, k.offset.y, 1e-5f);
    EXPECT_NEAR(body.centreOfMass.z, k.offset.z, 1e-5f);
    double expected[3];
    const double sides[3] = {2.0 * k.half.x, 2.0 * k.half.y, 2.0 * k.half.z};
    ShellInertia(sides, 12.0, expected);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(body.inertia.m[i][i], expected[i], 1e-3 * expected[i]) << "axis " << i;
      EXPECT_NEAR(body.inverseInertia.m[i][i], 1.0 / expected[i], 1e-3 / expected[i]) << "axis " << i;
      for (int j = 0; j < 3; ++j) {
        if (i != j) {
          EXPECT_NEAR(body.inertia.m[i][j], 0.0f, 1e-3f) << i << "," << j;
        }
      }
    }
    const float far = std::sqrt(std::pow(k.half.x + std::fabs(k.offset.x), 2.0f) +
                                std::pow(k.half.y + std::fabs(k.offset.y), 2.0f) +
                                std::pow(k.half.z + std::fabs(k.offset.z), 2.0f));
    EXPECT_NEAR(body.radius, far, 1e-5f);
    // The bounds always include 0.
    EXPECT_FLOAT_EQ(body.bounds[kBoundMaxX], std::max(0.0f, k.offset.x + k.half.x));
    EXPECT_FLOAT_EQ(body.bounds[kBoundMinY], std::min(0.0f, k.offset.y - k.half.y));
  }
}

TEST(RigidBodyMass, SingularInertiaGivesNoTurningInsteadOfInfinities) {
  RigidBody body;
  // A zero tensor and one of rank 2 (a flat plate seen along its normal axis
  // with that axis' moment missing).
  const Mat3 tensors[] = {{}, {{{1, 0, 0}, {0, 1, 0}, {0, 0, 0}}}};
  for (const Mat3& t : tensors) {
    body.inertia = t;
    body.UpdateInverseInertia();
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) EXPECT_EQ(body.inverseInertia.m[i][j], 0.0f);
    }
  }
  body.inertia = {{{2, 0, 0}, {0, 4, 0}, {0, 0, 8}}};
  body.UpdateInverseInertia();
  EXPECT_FLOAT_EQ(body.inverseInertia.m[2][2], 0.125f);

  // Collinear corners: no area, so no mass, and the body is not usable.
  RigidBody line;
  line.AllocateGeometry(3, 1);
  for (int i = 0; i < 3; ++i) line.contacts[i].local = {static_cast<float>(i), 0, 0};
  for (int i = 0; i < 3; ++i) line.triangles[0].corners[i] = &line.contacts[i];
  line.Init(1, 1, nullptr);
  line.ComputeMassFromTriangles(10.0f);
  EXPECT_EQ(line.mass, 0.0f);
  EXPECT_EQ(line.inverseInertia.m[0][0], 0.0f);
  EXPECT_FALSE(line.HasUsableMass());
}

TEST(RigidBodyGeometry, AllocationRefusesBadCountsAndResetKeepsLocalPositions) {
  RigidBody body;
  EXPECT_FALSE(body.AllocateGeometry(-1, 0));
  EXPECT_FALSE(body.AllocateGeometry(1, kMaxBodyTriangles + 1));
  EXPECT_EQ(body.contactCount, 0);
  EXPECT_EQ(body.contacts, nullptr);
  ASSERT_TRUE(body.AllocateGeometry(2, 0));
  body.contacts[1].local = {1, 2, 3};
  body.contacts[1].anchor = {4, 5, 6};
  body.contacts[1].forceState = kForceHolding;
  body.contacts[1].hit.t = 77;
  body.contacts[1].Reset();
  EXPECT_EQ(body.contacts[1].local.y, 2.0f);
  EXPECT_EQ(body.contacts[1].anchor.x, 0.0f);
  EXPECT_EQ(body.contacts[1].forceState, kForceNone);
  EXPECT_EQ(body.contacts[1].hit.t, 0);
}

// ---------------------------------------------------------------------------
// Ray tests

TEST(RigidBodyRays, RayLeavingThroughTheTopFaceHitsIt) {
  RigidBody box;
  MakeBox(box, {}, {0, 0, 0}, Identity());
  ContactHit hit;
  hit.Clear();
  // From 0.4 m up inside the box to 1.0 m up outside it.
  box.IntersectTriangles(FxV(0.1f, 0.25f, 0.4f), FxV(0, 0, -0.6f), hit);
  ASSERT_GT(hit.t, 0);
  EXPECT_NEAR(hit.t / 65536.0, 0.1 / 0.6, 1e-4);
  EXPECT_NEAR(M(hit.point.z), 0.5f, 1e-4f);
  EXPECT_EQ(hit.normal.z, 1.0f);
  EXPECT_EQ(hit.body, &box);
  EXPECT_EQ(hit.surface, nullptr);
}

TEST(RigidBodyRays, GrazingRaysAndPointsOnTheGroundPlaneDoNotHit) {
  RigidBody box;
  MakeBox(box, {}, {0, 0, 0}, Identity());
  const int32_t top = Fx(0.5f);
  struct Case {
    int32_t dz;  // direction z in 16.16 (direction . normal of the top face)
    bool hits;
  } cases[] = {{-64, false}, {-65, true}, {0, false}};
  for (const Case& k : cases) {
    ContactHit hit;
    hit.Clear();
    box.IntersectTriangles({Fx(0.1f), Fx(0.25f), top - 10}, {0, 0, k.dz}, hit);
    EXPECT_EQ(hit.t > 0, k.hits) << "direction z " << k.dz;
  }

  struct GroundCase {
    int32_t oz, dz;
    bool hits;
  } ground[] = {
      {0, -65536, false},          // exactly on the plane
      {-1, -65536, true},          // just below, centre above
      {-100, -64, false},          // grazing
      {-100, -101, true},          // steep enough, centre above
      {-100, -100, false},         // centre exactly on the plane
      {-65536, -32768, false},     // centre below the plane too
  };
  for (const GroundCase& g : ground) {
    ContactHit hit;
    hit.Clear();
    hit.origin = {123, 456, g.oz};
    hit.direction = {0, 0, g.dz};
    hit.TestGroundPlane();
    EXPECT_EQ(hit.t > 0, g.hits) << "origin z " << g.oz << " direction z " << g.dz;
    if (g.hits) {
      EXPECT_EQ(hit.point.x, 123);
      EXPECT_EQ(hit.point.z, 0);
      EXPECT_EQ(hit.normal.z, 1.0f);
    }
  }
}

TEST(RigidBodyRays, TheCrossingFirstMetOnTheWayOutWinsWhateverTheOrder) {
  // A contact ray from its centre-of-mass end at z = 1 m down to the point
  // at z = -1 m crosses the ground plane at t = 0.5 and the top face of a box
  // below it; the larger fraction (the crossing nearer the centre of mass)
  // is kept, whichever test runs first.
  struct Case {
    float boxCentreZ;
    double t;
    bool boxWins;
  } cases[] = {{0.0f, 0.75, true}, {-0.7f, 0.5, false}};
  for (const Case& k : cases) {
    RigidBody box;
    MakeBox(box, {}, FxV(0, 0, k.boxCentreZ), Identity());
    const FixedVec3 origin = FxV(0.1f, 0.25f, -1.0f);
    const FixedVec3 direction = FxV(0, 0, -2.0f);
    ContactHit a, b;
    a.Clear();
    b.Clear();
    a.origin = b.origin = origin;
    a.direction = b.direction = direction;
    a.TestGroundPlane();
    box.IntersectTriangles(origin, direction, a);
    box.IntersectTriangles(origin, direction, b);
    b.TestGroundPlane();
    EXPECT_EQ(a.t, b.t) << "box at " << k.boxCentreZ;
    EXPECT_NEAR(a.t / 65536.0, k.t, 1e-4);
    EXPECT_EQ(a.body == &box, k.boxWins);
    EXPECT_EQ(b.body == &box, k.boxWins);
  }
}

// ---------------------------------------------------------------------------
// Near and overlap tests

TEST(RigidBodyNear, DistanceMarginAndClosingSpeed) {
  RigidBody box;
  MakeBox(box, {}, {0, 0, 0}, Identity());  // radius 0.866
  struct Case {
    float px, py;
    int32_t margin;
    float vx;
    bool near;
  } cases[] = {
      {81.0f, 0, 1000, 1000.0f, false},  // beyond 80 m nothing is near
      {0.9f, 0, 0, 0, true},             // within 1 m always
      {0.5f, 0.5f, 0, -100.0f, true},
      {5.0f, 0, 0, 0, false},
      {5.0f, 0, 5, 0, true},             // the margin
      {5.0f, 0, 0, 5.0f, true},          // one second of closing speed
      {5.0f, 0, 0, -5.0f, false},        // moving away earns nothing
      {0, 5.0f, 3, 0, false},            // 5 - 0.866 - 3 > 0
  };
  for (const Case& k : cases) {
    box.velocity = {k.vx, 0, 0};
    EXPECT_EQ(box.IsNearPoint(Fx(k.px), Fx(k.py), k.margin), k.near)
        << k.px << "," << k.py << " margin " << k.margin << " v " << k.vx;
  }
}

TEST(RigidBodyNear, RoughOverlapUsesTheXYBoundsAndTheOtherBodysCorners) {
  RigidBody a;
  MakeBox(a, {}, {0, 0, 0}, Identity());
  struct Case {
    Vec3 half;
    Vec3 at;
    bool overlaps;
  } cases[] = {
      {{0.1f, 0.1f, 0.1f}, {0.3f, 0.2f, 0}, true},     // centre inside the bounds
      {{0.1f, 0.1f, 0.1f}, {0.3f, 0.2f, 9.0f}, true},  // z is not tested
      {{0.2f, 0.2f, 0.2f}, {1.0f, 0, 0}, false},       // all corners beyond +x
      {{0.6f, 0.2f, 0.2f}, {1.0f, 0, 0}, true},        // a corner reaches in
      {{0.2f, 0.2f, 0.2f}, {1.0f, 1.0f, 0}, false},    // beyond +x and +y
      {{0.2f, 2.0f, 0.2f}, {1.0f, 0.0f, 0}, false},    // long in y, still all beyond +x
      // Corners beyond different sides only: the mask empties.
      {{0.8f, 0.8f, 0.1f}, {0.9f, 0.9f, 0}, true},
  };
  for (const Case& k : cases) {
    RigidBody b;
    BoxParams params;
    params.half = k.half;
    MakeBox(b, params, FxV(k.at.x, k.at.y, k.at.z), Identity());
    EXPECT_EQ(a.MayOverlap(b), k.overlaps) << k.at.x << "," << k.at.y << " half " << k.half.x;
  }
}

}  // namespace
