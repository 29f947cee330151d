/*
 * Loads and saves a profile of points and edges, and revolves that profile about its axis into a
 * six-sided triangle body. Read accepts a shape only when its counts, coordinates and edge indices
 * hold, and leaves it empty otherwise. BuildConvexShape then counts what the solid edges need,
 * allocates the body once, and fills contacts before the triangles that point at them.
 */
#include "world/collisionshape.h"

#include <cmath>
#include <cstring>

#include "base/datafile.h"
#include "base/simmath.h"
#include "vehicle/bodymath.h"
#include "vehicle/rigidbody.h"

using bodymath::Cross;
using bodymath::Dot;
using bodymath::Scale;
using bodymath::Sub;

namespace {

bool Refuse(std::string* error, const char* text) {
  if (error) *error = text;
  return false;
}

}  // namespace

void CollisionShape::Init() {
  FloatPairTable::Free();
  count = 0;
  edges.clear();
  std::memset(name, 0, sizeof name);
  value = 5;
}

// Name and value survive here, unlike in Init.
void CollisionShape::Free() {
  edges.clear();
  FloatPairTable::Free();
  count = 0;
}

bool CollisionShape::Read(DataFile& f, int32_t version, std::string* error) {
  Init();
  if (!f.HasBytes(16 + 4 + 4 + 4)) return Refuse(error, "WLD : shape past the end");
  f.ReadBytes(name, 16);
  // The stored name may fill all 16 bytes, so the terminator is added separately.
  name[16] = 0;
  value = f.ReadU32();
  f.ReadU32();
  // The comma expression runs Init first, so a failed read leaves no partial points or edges
  // behind.
  if (!FloatPairTable::Read(f, version)) return Init(), Refuse(error, "WLD : shape past the end");
  if (count > kMaxShapePoints) return Init(), Refuse(error, "WLD : bad shape point count");
  for (uint32_t i = 0; i < count; ++i)
    if (!std::isfinite(pairs[i].x) || !std::isfinite(pairs[i].y) || std::fabs(pairs[i].x) > 1.0e4f ||
        std::fabs(pairs[i].y) > 1.0e4f)
      return Init(), Refuse(error, "WLD : bad shape point");
  if (!f.HasBytes(4)) return Init(), Refuse(error, "WLD : shape past the end");
  const uint32_t edgeCount = f.ReadU32();
  // The bytes for all edges are checked before the resize, so a bad count cannot cause a large
  // allocation.
  if (edgeCount > kMaxShapeEdges || !f.HasBytes(edgeCount, 8)) return Init(), Refuse(error, "WLD : bad shape edge count");
  edges.resize(edgeCount);
  for (BandRecord& b : edges) {
    if (!ReadBandRecord(f, &b)) return Init(), Refuse(error, "WLD : shape past the end");
    if (b.first >= count || b.second >= count) return Init(), Refuse(error, "WLD : bad shape point index");
  }
  return true;
}

// Fields go out in the order Read takes them; the zero fills the word that Read discards.
void CollisionShape::Write(DataFile& f) const {
  f.WriteString(name, 16);
  f.WriteU32(value);
  f.WriteU32(0);
  f.WriteU32(count);
  for (uint32_t i = 0; i < count; ++i) {
    f.WriteF32(pairs[i].x);
    f.WriteF32(pairs[i].y);
  }
  f.WriteU32(static_cast<uint32_t>(edges.size()));
  for (const BandRecord& b : edges) WriteBandRecord(f, b);
}

// The result is a status text, with ": OK" for success. The limits are tested before
// AllocateGeometry, so a shape refused by them leaves the body's geometry as it was.
const char* BuildConvexShape(const CollisionShape& shape, RigidBody& body, float scale) {
  if (shape.edges.empty()) return ": No physics - No triangles";
  // 0 unmarked, 1 on the axis (one point), 2 off the axis (six points).
  uint8_t mark[kMaxShapePoints] = {};
  int32_t triangles = 0;
  for (const BandRecord& e : shape.edges) {
    if (!e.solid) continue;
    if (e.first >= shape.count || e.second >= shape.count || e.first >= kMaxShapePoints ||
        e.second >= kMaxShapePoints)
      return ": No Physics - Unusable surface found";
    // A radius of exactly zero puts a point on the axis. An edge with both ends there sweeps no
    // surface and is refused.
    const bool axisA = shape.Radius(e.first) == 0.0f, axisB = shape.Radius(e.second) == 0.0f;
    if (axisA && axisB) return ": No Physics - Unusable surface found";
    mark[e.first] = axisA ? 1 : 2;
    mark[e.second] = axisB ? 1 : 2;
    // Each of the six sectors takes one triangle if the edge touches the axis, otherwise a quad of
    // two. A closed cylinder with three edges needs 6 + 12 + 6 = 24.
    triangles += (axisA || axisB) ? 6 : 12;
  }
  if (triangles > 42) return ": No physics - More than 42 triangles";
  if (triangles == 0) return ": No physics - No triangles";
  int32_t points = 0;
  // Counting marks rather than edge ends counts a shared point once: the same cylinder has 1 + 6 +
  // 6 + 1 = 14 points.
  for (uint8_t m : mark) points += m == 1 ? 1 : m == 2 ? 6 : 0;
  if (points > 24) return ": No physics - More than 24 points";
  if (!body.AllocateGeometry(points, triangles)) return ": No physics - More than 24 points";

  // index[ring][point]: the contact point of a profile point on a ring; the
  // points on the axis are shared by all rings.
  int32_t index[6][kMaxShapePoints] = {};
  int32_t next = 0;
  for (uint32_t p = 0; p < kMaxShapePoints; ++p) {
    if (!mark[p]) continue;
    body.contacts[next].local = {0.0f, shape.Radius(p) * scale, shape.Height(p) * scale};
    // Every ring gets this index for now; the next loop replaces it for points off the axis in
    // rings 1 to 5.
    for (auto& ring : index) ring[p] = next;
    ++next;
  }
  for (int k = 1; k < 6; ++k) {
    const float angle = static_cast<float>(k) * 1.04719755f;
    const float s = sim::Sin(angle), c = sim::Cos(angle);
    for (uint32_t p = 0; p < kMaxShapePoints; ++p) {
      if (mark[p] != 2) continue;
      const float r = shape.Radius(p) * scale;
      body.contacts[next].local = {-s * r, c * r, shape.Height(p) * scale};
      index[k][p] = next++;
    }
  }
  int32_t t = 0;
  auto add = [&](int32_t a, int32_t b, int32_t c) {
    BodyTriangle& tri = body.triangles[t++];
    // Corners are pointers into body.contacts, so that storage must stay in place while the
    // triangles are used.
    tri.corners[0] = &body.contacts[a];
    tri.corners[1] = &body.contacts[b];
    tri.corners[2] = &body.contacts[c];
    const Vec3 n = Cross(Sub(body.contacts[b].local, body.contacts[a].local),
                         Sub(body.contacts[c].local, body.contacts[a].local));
    const float length = std::sqrt(Dot(n, n));
    // A triangle without area gets a zero normal instead of a division by zero.
    tri.localNormal = length > 0.0f ? Scale(n, 1.0f / length) : Vec3{0.0f, 0.0f, 0.0f};
  };
  for (int k = 1; k <= 6; ++k) {
    const int32_t* before = index[k - 1];
    // The modulo joins the sixth sector back to ring 0.
    const int32_t* ring = index[k % 6];
    for (const BandRecord& e : shape.edges) {
      if (!e.solid) continue;
      const uint8_t a = e.first, b = e.second;
      // Corner order follows the edge from first to second, which decides the side the normal
      // faces. With a positive scale, an edge running down in height at constant radius faces
      // outward.
      if (mark[a] == 1) {
        add(before[a], before[b], ring[b]);
      } else if (mark[b] == 1) {
        add(before[a], before[b], ring[a]);
      } else {
        add(before[a], before[b], ring[a]);
        add(before[b], ring[b], ring[a]);
      }
    }
  }
  return ": OK";
}

float Vec2Length(const FloatPair& v) { return std::sqrt(v.x * v.x + v.y * v.y); }
float Vec2LengthSq(const FloatPair& v) { return v.x * v.x + v.y * v.y; }
void Vec2SetLength(FloatPair& v, float length) {
  const float f = length / Vec2Length(v);
  v.x *= f;
  v.y *= f;
}
// Returns the length from before the scaling: (3, 4) gives 5 and becomes (0.6, 0.8). The vector
// must not be zero.
float Vec2Normalize(FloatPair& v) {
  const float length = Vec2Length(v);
  v.x /= length;
  v.y /= length;
  return length;
}
