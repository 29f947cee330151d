// Revolved collision shapes: a 2-D profile of (radius, height) points turned
// about the vertical axis, with one band record per profile edge. The world
// file holds them as shared models of kind 1; a movable placed object gets a
// six-segment convex body from its shape. Also the small 2-D vector helpers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/containers.h"
#include "world/worldobject.h"

class RigidBody;
struct DataFile;

// The most profile points a shape may have (band indices are bytes, and the
// body builder marks at most this many).
inline constexpr uint32_t kMaxShapePoints = 64;
inline constexpr uint32_t kMaxShapeEdges = 64;

// The profile's pairs are (radius, height) in metres.
struct CollisionShape : FloatPairTable {
  std::vector<BandRecord> edges;
  char name[17] = {};  // 16 bytes on file, and a terminator
  uint32_t value = 5;  // the segment count of the drawn shape

  CollisionShape() = default;
  void Init();
  void Free() override;
  // Name, value, a dropped word, the profile and the edges. False (and the
  // shape as initialised) when a count exceeds its limit or the bytes left,
  // a point is not finite or an edge names a point outside the profile.
  bool Read(DataFile& file, int32_t version, std::string* error);
  // The counterpart of Read.
  void Write(DataFile& file) const;

  float Radius(uint32_t i) const { return pairs[i].x; }
  float Height(uint32_t i) const { return pairs[i].y; }
};

// Fills the body's contact points and triangles with the shape's solid edges
// revolved in six segments of 60 degrees, scaled by `scale`. Answers ": OK",
// or the refusal text with the body left untouched.
const char* BuildConvexShape(const CollisionShape& shape, RigidBody& body, float scale);

// 2-D vectors as (f32, f32) pairs. None tests for a zero vector: callers
// keep zero vectors away from the last two.
float Vec2Length(const FloatPair& v);
float Vec2LengthSq(const FloatPair& v);
void Vec2SetLength(FloatPair& v, float length);
// Scales v to unit length and answers the old length.
float Vec2Normalize(FloatPair& v);
