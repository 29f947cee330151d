// Collision hulls from object meshes: the lowest level of a node becomes the
// contact points and triangles of a rigid body, within fixed limits.
#pragma once

#include <cstdint>
#include <vector>

#include "base/containers.h"
#include "base/fixedmath.h"

class RigidBody;
struct QmeObject;

inline constexpr int32_t kHullMaxPoints = 24;
inline constexpr int32_t kHullMaxTriangles = 42;

// The physics form of a mesh node, a temporary of BuildCollisionHull. Its
// operations stand in the order of a render mesh's.
struct CollisionMesh : DrawNode {
  std::vector<CollisionPoint> points;
  std::vector<CollisionTriangle> triangles;

  CollisionMesh() = default;
  ~CollisionMesh() override { DestroyTree(); }
  void Reset();
  int32_t IsRenderable() const { return 0; }
  int32_t VertexCount() const { return static_cast<int32_t>(points.size()); }
  int32_t TriangleCount() const override { return static_cast<int32_t>(triangles.size()); }
  // The three corner positions, only for triangles flagged 0x2000.
  bool GetTriangle(int32_t index, const FixedVec3* out[3]) const;
  void Free() override;
  // The radius of the points about the origin.
  void ComputeBounds();
  // A physics mesh is not drawn: colour override and the three draws do
  // nothing.
  void SetColourOverride(bool) {}
  void Draw(bool, const FixedFrame&, int32_t) {}
  void DrawSkinned(const FixedFrame&, const FixedFrame*, int32_t) {}
  void DrawFlat(bool, const FixedFrame&, const FixedFrame*, int32_t, bool) {}
  // x range of the points in metres; (0, 0) without points.
  void GetXRange(float& minX, float& maxX) const;
};

// Fills the collision mesh from the node's lowest level (mirror copies as
// points and triangles of their own, every triangle pickable).
void BuildCollisionMesh(const QmeObject& node, uint32_t groupMask, CollisionMesh& mesh);

// Replaces the body's hull with the node's lowest level scaled by `scale`
// and answers ": OK", or answers the refusal text and keeps the old hull.
const char* BuildCollisionHull(const QmeObject& node, RigidBody& body, float scale, uint32_t groupMask);
