/*
 * Keeps a rigid body whose hull is made of contact points and triangles: its mass properties, its
 * pose in the world, ray tests against it and guards on its numbers. Set-up runs from Init through
 * AllocateGeometry and filling in the hull to ComputeBounds and ComputeMassFromTriangles.
 * PlaceAtPredictedPose then writes world positions into the contacts' hit records, and MayOverlap
 * and IntersectTriangles read them, so it must run again whenever the predicted pose changes.
 * Local geometry and momentum are floats, while world positions and rays are 16.16 integers whose
 * differences may wrap.
 */
#include "vehicle/rigidbody.h"

#include <cmath>
#include <cstring>

#include "vehicle/bodymath.h"

using namespace bodymath;

// ---------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------

void ContactHit::Clear() {
  origin = {0, 0, 0};
  direction = {0, 0, 0};
  point = {0, 0, 0};
  normal = {0.0f, 0.0f, 0.0f};
  surface = nullptr;
  body = nullptr;
  // Zero stands for no hit, because the tests accept a hit when its fraction is larger than the
  // stored one.
  t = 0;
  extra = 0;
}

// The ray ends at `origin` and starts at origin minus direction. It hits when it points down,
// starts above z = 0 and ends below it; the fraction is measured back from the end. An end at
// -0.25 m with a direction z of -1 m gives 16384, a quarter.
void ContactHit::TestGroundPlane() {
  if (!(direction.z < -64)) return;
  if (!(origin.z > direction.z && origin.z < 0)) return;
  // 0 < origin z / direction z < 1, so the quotient fits 16 bits.
  const int32_t fraction =
      static_cast<int32_t>((static_cast<int64_t>(origin.z) * 65536) / direction.z);
  // A larger fraction lies nearer the start of the ray, so the first surface met wins.
  if (fraction <= t) return;
  normal = {0.0f, 0.0f, 1.0f};
  // The point is set straight above the ray's end, not where the ray crosses the plane.
  point = {origin.x, origin.y, 0};
  surface = nullptr;
  body = nullptr;
  t = fraction;
}

void ContactPoint::Reset() {
  // The local position is hull geometry, not motion, so it outlives the reset.
  const Vec3 keep = local;
  *this = ContactPoint{};
  local = keep;
}

// ---------------------------------------------------------------------------
// Construction and set-up
// ---------------------------------------------------------------------------

RigidBody::RigidBody() : orientation(Identity()), predictedOrientation(Identity()) {}

// The body owns both arrays.
RigidBody::~RigidBody() { FreeGeometry(); }

int32_t RigidBody::TypeId() const { return 0; }

// A plain body adds nothing of its own to a step; these defaults are there for derived bodies to
// override.
StepSplit RigidBody::BeginStep(float, float) { return StepSplit::kWhole; }
void RigidBody::StepMotion() {}
void RigidBody::EndStep() {}
BodyEffects* RigidBody::StepEffects() { return nullptr; }

void RigidBody::Init(uint8_t collidesWithBodiesFlag, uint8_t awakeFlag, void* ownerObject) {
  collidesWithBodies = collidesWithBodiesFlag;
  awake = awakeFlag;
  owner = ownerObject;
  // Mass and inertia must start at zero, since ComputeMassFromTriangles adds to them.
  centreOfMass = {0.0f, 0.0f, 0.0f};
  inertia = {};
  mass = 0.0f;
}

bool RigidBody::AllocateGeometry(int32_t contactPoints, int32_t triangleTotal) {
  // The old arrays go before the counts are checked, so a refused call leaves the body without
  // geometry. Triangles point at contacts, and their corners have to be set anew after each
  // allocation.
  FreeGeometry();
  if (contactPoints < 0 || contactPoints > kMaxBodyContacts || triangleTotal < 0 ||
      triangleTotal > kMaxBodyTriangles) {
    return false;
  }
  if (contactPoints > 0) contacts = new ContactPoint[contactPoints]();
  if (triangleTotal > 0) triangles = new BodyTriangle[triangleTotal]();
  contactCount = contactPoints;
  triangleCount = triangleTotal;
  return true;
}

// Forgets the arrays without freeing them; FreeGeometry deletes them first, and the null pointers
// make a second call harmless.
void RigidBody::ClearGeometry() {
  contacts = nullptr;
  contactCount = 0;
  triangles = nullptr;
  triangleCount = 0;
}

void RigidBody::FreeGeometry() {
  delete[] contacts;
  delete[] triangles;
  ClearGeometry();
}

void RigidBody::ComputeBounds() {
  // Starting from zero keeps the body origin inside the box: points with x from 1 to 2 give bounds
  // of 0 to 2.
  float maxY = 0.0f, minY = 0.0f, maxX = 0.0f, minX = 0.0f;
  for (int32_t i = 0; i < contactCount; ++i) {
    const Vec3& p = contacts[i].local;
    if (p.y > maxY) maxY = p.y;
    if (p.y < minY) minY = p.y;
    if (p.x > maxX) maxX = p.x;
    if (p.x < minX) minX = p.x;
  }
  bounds[kBoundMaxY] = maxY;
  bounds[kBoundMinY] = minY;
  bounds[kBoundMaxX] = maxX;
  bounds[kBoundMinX] = minX;
}

namespace {

// The mass of a triangle of the hull at an area density, and its centroid;
// false for a triangle with a missing corner.
bool TriangleMassAndCentroid(const BodyTriangle& tri, float areaDensity, float* mass, Vec3* centroid) {
  if (!tri.corners[0] || !tri.corners[1] || !tri.corners[2]) return false;
  const Vec3 a = tri.corners[0]->local, b = tri.corners[1]->local, c = tri.corners[2]->local;
  // The cross product is twice the triangle's area long, hence the half below.
  const Vec3 n = Cross(Sub(c, a), Sub(b, a));
  const float area = std::sqrt(Dot(n, n)) / 2.0f;
  *mass = area * areaDensity;
  const Vec3 sum = Add(Add(a, b), c);
  *centroid = {sum.x / 3.0f, sum.y / 3.0f, sum.z / 3.0f};
  return true;
}

}  // namespace

// Treats the hull as a thin shell of even area density. It sums mass and centre first, then the
// inertia about the body origin, and last shifts that to the centre of mass. The corners' local
// positions must be set beforehand, and a triangle with a missing corner is skipped in both
// passes.
void RigidBody::ComputeMassFromTriangles(float areaDensity) {
  float (&I)[3][3] = inertia.m;
  // Pass 1: mass and first moments. Each triangle's mass and centroid are
  // kept for the second pass.
  float totalMass = 0.0f;
  Vec3 moments = {0.0f, 0.0f, 0.0f};
  for (int32_t i = 0; i < triangleCount; ++i) {
    float m;
    Vec3 g;
    if (!TriangleMassAndCentroid(triangles[i], areaDensity, &m, &g)) continue;
    totalMass += m;
    moments = Add(moments, Scale(g, m));
  }
  // Mass already in the body is kept and counts as lying at the origin when the centre is worked
  // out.
  mass += totalMass;
  if (mass > 0.0f) {
    centreOfMass = {moments.x / mass, moments.y / mass, moments.z / mass};
  }
  // Pass 2: second moments about the body origin.
  for (int32_t i = 0; i < triangleCount; ++i) {
    float m;
    Vec3 gv;
    if (!TriangleMassAndCentroid(triangles[i], areaDensity, &m, &gv)) continue;
    const float g[3] = {gv.x, gv.y, gv.z};
    // Each triangle first counts as a point mass at its centroid; the products go into the
    // off-diagonal elements with a minus sign.
    I[0][0] += (g[1] * g[1] + g[2] * g[2]) * m;
    I[1][1] += (g[0] * g[0] + g[2] * g[2]) * m;
    I[2][2] += (g[0] * g[0] + g[1] * g[1]) * m;
    for (int r = 0; r < 3; ++r) {
      for (int k = r + 1; k < 3; ++k) {
        const float product = g[r] * g[k] * m;
        I[r][k] -= product;
        I[k][r] -= product;
      }
    }
    // The triangle's own spread about its centroid.
    const float s = m / 18.0f;
    const BodyTriangle& tri = triangles[i];
    const Vec3 pv = Sub(tri.corners[0]->local, gv), qv = Sub(tri.corners[1]->local, gv),
               rv = Sub(tri.corners[2]->local, gv);
    const float p[3] = {pv.x, pv.y, pv.z}, q[3] = {qv.x, qv.y, qv.z}, w[3] = {rv.x, rv.y, rv.z};
    float S[3];
    for (int k = 0; k < 3; ++k) {
      S[k] = s * (p[k] * p[k] + q[k] * q[k] + w[k] * w[k] - (p[k] * q[k] + p[k] * w[k] + q[k] * w[k]));
    }
    I[0][0] += S[1] + S[2];
    I[1][1] += S[0] + S[2];
    I[2][2] += S[0] + S[1];
    for (int r = 0; r < 3; ++r) {
      for (int k = r + 1; k < 3; ++k) {
        const float P =
            s * (p[r] * p[k] + q[r] * q[k] + w[r] * w[k] -
                 0.5f * (p[r] * q[k] + p[r] * w[k] + q[r] * p[k] + q[r] * w[k] + w[r] * p[k] +
                         w[r] * q[k]));
        I[r][k] -= P;
        I[k][r] -= P;
      }
    }
  }
  // Parallel-axis shift to the centre of mass.
  const float c[3] = {centreOfMass.x, centreOfMass.y, centreOfMass.z};
  const float M = mass;
  // The sums were taken about the origin, so the share of the whole mass at its centre is taken
  // off the diagonal and given back to the products.
  I[0][0] -= (c[1] * c[1] + c[2] * c[2]) * M;
  I[1][1] -= (c[0] * c[0] + c[2] * c[2]) * M;
  I[2][2] -= (c[0] * c[0] + c[1] * c[1]) * M;
  for (int r = 0; r < 3; ++r) {
    for (int k = r + 1; k < 3; ++k) {
      const float product = c[r] * c[k] * M;
      I[r][k] += product;
      I[k][r] += product;
    }
  }
  // The inverse has to follow the shift, as it is worked from the finished inertia.
  UpdateInverseInertia();
  // Radius: the farthest contact point.
  float largest = 0.0f;
  for (int32_t i = 0; i < contactCount; ++i) {
    // The length is taken from the body origin, not from the centre of mass, which suits the
    // distance to `position` in IsNearPoint.
    const float len = std::sqrt(Dot(contacts[i].local, contacts[i].local));
    if (len > largest) largest = len;
  }
  radius = largest;
}

void RigidBody::UpdateInverseInertia() {
  const float(&m)[3][3] = inertia.m;
  const float det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) +
                    m[0][1] * (m[1][2] * m[2][0] - m[1][0] * m[2][2]) +
                    m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  Mat3 inverse = {};
  // A singular or non-finite inertia leaves a zero inverse, with which AngularVelocity gives no
  // spin. The second test catches an inverse that overflowed on a tiny determinant.
  if (det != 0.0f && IsFinite(det)) Mat3::Inverse(inverse, inertia);
  if (!IsFinite(inverse)) inverse = {};
  inverseInertia = inverse;
}

// Stops the body where it is: position and orientation stay. The hit records are emptied too, so
// PoseContacts is needed before the next geometric test.
void RigidBody::ResetMotion() {
  touched = 0;
  movedTime = 0;
  enabled = 1;
  velocity = {0.0f, 0.0f, 0.0f};
  angularMomentum = {0.0f, 0.0f, 0.0f};
  force = {0.0f, 0.0f, 0.0f};
  torque = {0.0f, 0.0f, 0.0f};
  impulse = {0.0f, 0.0f, 0.0f};
  angularImpulse = {0.0f, 0.0f, 0.0f};
  displacement = {0.0f, 0.0f, 0.0f};
  for (int32_t i = 0; i < contactCount; ++i) contacts[i].Reset();
  RefreshTriangleNormals(orientation);
}

void RigidBody::RefreshTriangleNormals(const Mat3& turn) {
  for (int32_t i = 0; i < triangleCount; ++i) {
    BodyTriangle& tri = triangles[i];
    tri.worldNormal = Mul(turn, tri.localNormal);
    // A normal that is not finite can't be converted to integers, so it becomes zero.
    tri.fixedNormal = IsFinite(tri.worldNormal) ? ToFixed(tri.worldNormal) : FixedVec3{0, 0, 0};
  }
}

void RigidBody::PoseContacts() {
  predictedPosition = position;
  predictedOrientation = orientation;
  PlaceAtPredictedPose();
}

void RigidBody::PlaceAtPredictedPose() {
  // The contact rays and the triangles of the predicted pose.
  const FixedVec3 k = ToFixed(Mul(predictedOrientation, centreOfMass));
  for (int32_t i = 0; i < contactCount; ++i) {
    ContactPoint& c = contacts[i];
    // Offset from the body position, turned into world axes.
    const FixedVec3 q = ToFixed(Mul(predictedOrientation, c.local));
    c.hit.Clear();
    c.hit.origin = WrapAdd(q, predictedPosition);
    // The direction runs from the centre of mass to the contact point, so each ray starts at the
    // centre of mass and ends at the hull.
    c.hit.direction = WrapSub(q, k);
  }
  RefreshTriangleNormals(predictedOrientation);
}

// ---------------------------------------------------------------------------
// Geometric tests
// ---------------------------------------------------------------------------

bool RigidBody::MayOverlap(const RigidBody& other) const {
  const float(&R)[3][3] = orientation.m;
  // A point in this body's frame (x and y only), relative to the predicted
  // position.
  const auto local = [&](const FixedVec3& p, float& lx, float& ly) {
    const Vec3 d = ToMetres(WrapSub(p, predictedPosition));
    // Multiplying by the columns applies the transpose, which turns a world offset into the body's
    // frame.
    lx = R[0][0] * d.x + R[1][0] * d.y + R[2][0] * d.z;
    ly = R[0][1] * d.x + R[1][1] * d.y + R[2][1] * d.z;
  };
  const auto beyond = [&](float lx, float ly) {
    // One bit for each side of the box that the point lies beyond; zero means inside.
    uint32_t mask = 0;
    if (ly > bounds[kBoundMaxY]) mask |= 1;
    if (ly < bounds[kBoundMinY]) mask |= 2;
    if (lx > bounds[kBoundMaxX]) mask |= 4;
    if (lx < bounds[kBoundMinX]) mask |= 8;
    return mask;
  };
  float lx, ly;
  local(other.predictedPosition, lx, ly);
  uint32_t mask = beyond(lx, ly);
  if (mask == 0) return true;
  for (int32_t i = 0; i < other.contactCount; ++i) {
    local(other.contacts[i].hit.origin, lx, ly);
    // A bit survives when all points so far lie beyond the same side, which proves the bodies
    // apart. Masks 4 and 5 leave 4, but 4 and 1 leave 0, and the answer is then a possible overlap
    // even if no point is inside.
    mask &= beyond(lx, ly);
    if (mask == 0) return true;
  }
  return false;
}

// True when the body could come within its radius plus `margin` of the point in a second at its
// present velocity. The coordinates are 16.16, but the margin is in whole metres.
bool RigidBody::IsNearPoint(int32_t x, int32_t y, int32_t margin) const {
  const float dx = static_cast<float>(WrapSub(x, position.x)) * FIXED_TO_FLOAT;
  const float dy = static_cast<float>(WrapSub(y, position.y)) * FIXED_TO_FLOAT;
  const float d2 = dx * dx + dy * dy;
  if (d2 > 6400.0f) return false;
  // Under 1 m the answer is settled, which also keeps the division by d away from zero.
  if (d2 < 1.0f) return true;
  const float d = std::sqrt(d2);
  float closing = dx * velocity.x + dy * velocity.y;
  if (closing < 0.0f) closing = 0.0f;
  // closing / d is the speed towards the point: at 50 m with radius 3, margin 10 and 40 m/s the
  // sum is -3, so the point is near.
  return d - radius - static_cast<float>(margin) - closing / d < 0.0f;
}

// Finds where a ray enters the hull and updates `hit` if that lies nearer the ray's start than
// what it already holds. Corner pointers are followed without a test, so they must all be set.
void RigidBody::IntersectTriangles(const FixedVec3& origin, const FixedVec3& direction, ContactHit& hit) {
  for (int32_t i = 0; i < triangleCount; ++i) {
    const BodyTriangle& tri = triangles[i];
    // A zero normal (one that was not finite) fails the facing test.
    const FixedVec3& n = tri.fixedNormal;
    const int64_t de = DotWide(direction, n) >> 16;
    // The ray has to run against the outward normal by more than 64 units, which also keeps the
    // divisor below away from zero.
    if (!(de < -64)) continue;
    const FixedVec3& a = tri.corners[0]->hit.origin;
    const FixedVec3& b = tri.corners[1]->hit.origin;
    const FixedVec3& c = tri.corners[2]->hit.origin;
    // The depth of the ray's end behind the face; the test below wants the end behind the plane
    // and the start in front of it.
    const int64_t dn = DotWide(WrapSub(origin, a), n) >> 16;
    if (!(de < dn && dn < 0)) continue;
    // 0 < dn / de < 1.
    const int32_t t = static_cast<int32_t>((dn * 65536) / de);
    if (t <= hit.t) continue;
    const FixedVec3 p = {
        WrapSub(origin.x, static_cast<int32_t>((static_cast<int64_t>(direction.x) * t) >> 16)),
        WrapSub(origin.y, static_cast<int32_t>((static_cast<int64_t>(direction.y) * t) >> 16)),
        WrapSub(origin.z, static_cast<int32_t>((static_cast<int64_t>(direction.z) * t) >> 16))};
    // p must lie inside every edge: (edge x (p - corner)) . n > 0.
    const auto inside = [&](const FixedVec3& from, const FixedVec3& to) {
      const FixedVec3 e = WrapSub(to, from);
      const FixedVec3 q = WrapSub(p, from);
      // Each product is shifted back to 16.16 before the next multiplication, to leave room in 64
      // bits.
      const int64_t cx = (static_cast<int64_t>(e.y) * q.z - static_cast<int64_t>(e.z) * q.y) >> 16;
      const int64_t cy = (static_cast<int64_t>(e.z) * q.x - static_cast<int64_t>(e.x) * q.z) >> 16;
      const int64_t cz = (static_cast<int64_t>(e.x) * q.y - static_cast<int64_t>(e.y) * q.x) >> 16;
      return ((cx * n.x + cy * n.y + cz * n.z) >> 16) > 0;
    };
    if (!inside(a, b) || !inside(b, c) || !inside(c, a)) continue;
    hit.normal = tri.worldNormal;
    hit.point = p;
    hit.surface = nullptr;
    hit.body = this;
    hit.t = t;
  }
}

// ---------------------------------------------------------------------------
// Guards
// ---------------------------------------------------------------------------

float RigidBody::InverseMass() const { return (mass > 0.0f && IsFinite(mass)) ? 1.0f / mass : 0.0f; }

Vec3 RigidBody::AngularVelocity() const {
  // The momentum is turned into the body's frame, where the inverse inertia holds, and the result
  // is turned back to the world.
  return Mul(orientation, Mul(inverseInertia, MulTransposed(orientation, angularMomentum)));
}

bool RigidBody::HasUsableMass() const {
  // Written as a negated comparison so that a NaN mass fails as well.
  if (!(mass > 0.0f) || !IsFinite(mass)) return false;
  if (!IsFinite(inverseInertia) || !IsFinite(centreOfMass)) return false;
  if (!IsFinite(radius) || !(radius >= 0.0f)) return false;
  if (!IsFinite(stiffness) || !(stiffness >= 0.0f)) return false;
  if (!IsFinite(damping) || !(damping >= 0.0f)) return false;
  if (!IsFinite(frictionFactor) || !(frictionFactor >= 0.0f)) return false;
  if (contactCount < 0 || (contactCount > 0 && !contacts)) return false;
  if (triangleCount < 0 || (triangleCount > 0 && !triangles)) return false;
  for (int32_t i = 0; i < triangleCount; ++i) {
    for (ContactPoint* corner : triangles[i].corners) {
      // IntersectTriangles follows these pointers unchecked.
      if (!corner) return false;
    }
  }
  return true;
}

// Returns true when something was not finite and had to be repaired. The repair stops all motion,
// including values that were still good, and keeps the position.
bool RigidBody::RepairState() {
  bool sound = IsFinite(velocity) && IsFinite(angularMomentum) && IsFinite(impulse) &&
               IsFinite(angularImpulse) && IsFinite(displacement) && IsFinite(force) &&
               IsFinite(torque);
  const bool poseSound = IsFinite(orientation) && IsFinite(predictedOrientation);
  for (int32_t i = 0; sound && i < contactCount; ++i) {
    const ContactPoint& c = contacts[i];
    sound = IsFinite(c.local) && IsFinite(c.force) && IsFinite(c.anchor) && IsFinite(c.previousDepth) &&
            IsFinite(c.previousPoint) && IsFinite(c.currentPoint) && IsFinite(c.previousNormal) &&
            IsFinite(c.currentNormal) && IsFinite(c.previousGrip) && IsFinite(c.currentGrip) &&
            IsFinite(c.hit.normal);
  }
  if (sound && poseSound) return false;
  // A bad predicted orientation needs no line of its own, because PoseContacts copies this one
  // over it.
  if (!IsFinite(orientation)) orientation = Identity();
  for (int32_t i = 0; i < contactCount; ++i) {
    // ResetMotion keeps local positions and PoseContacts converts them to integers, so they must
    // be finite before either runs.
    if (!IsFinite(contacts[i].local)) contacts[i].local = {0.0f, 0.0f, 0.0f};
  }
  // ResetMotion clears these marks, but a repair must not wake, enable or otherwise re-mark the
  // body, so they are put back.
  const uint8_t keepTouched = touched;
  const int32_t keepMoved = movedTime;
  const uint8_t keepEnabled = enabled;
  ResetMotion();
  PoseContacts();
  touched = keepTouched;
  movedTime = keepMoved;
  enabled = keepEnabled;
  return true;
}

// The length of a float vector worked in double, so that no square
// overflows.
static double WideLength(const Vec3& v) {
  const double x = v.x, y = v.y, z = v.z;
  return std::sqrt(x * x + y * y + z * z);
}

void RigidBody::ClampSpeeds() {
  // A length that is not a number or infinite (an overflow on the way) stops
  // the motion outright.
  const double speed = WideLength(velocity);
  // The negated test also lets a NaN in, which the branch below turns into zero velocity. Scaling
  // keeps the direction.
  if (!(speed <= static_cast<double>(kMaxBodySpeed))) {
    velocity = std::isfinite(speed)
                   ? Scale(velocity, static_cast<float>(static_cast<double>(kMaxBodySpeed) / speed))
                   : Vec3{0.0f, 0.0f, 0.0f};
  }
  const double spin = WideLength(AngularVelocity());
  if (!(spin <= static_cast<double>(kMaxBodySpin))) {
    // Spin is proportional to momentum at a fixed orientation, so one factor serves both: twice
    // the allowed spin halves the momentum.
    angularMomentum =
        std::isfinite(spin)
            ? Scale(angularMomentum, static_cast<float>(static_cast<double>(kMaxBodySpin) / spin))
            : Vec3{0.0f, 0.0f, 0.0f};
  }
}
