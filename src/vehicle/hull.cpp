/*
 * Builds a collision mesh from the last level of detail of a model node, and from that mesh the
 * hull of a rigid body. Points are collected first, mirror copies included, then triangles are set
 * up with pointers to them, and finally both are copied into the body as floats. Mesh positions
 * are 16.16 fixed point. The point array must not grow while triangles refer to it.
 */
#include "vehicle/hull.h"

#include <cmath>

#include "base/qmeobject.h"
#include "vehicle/rigidbody.h"

void CollisionMesh::Reset() {
  Init();
  points.clear();
  triangles.clear();
}

// A triangle without flag 0x2000 counts as absent; on false, out is left as it was. The pointers
// lead into the mesh and last only as long as its points.
bool CollisionMesh::GetTriangle(int32_t index, const FixedVec3* out[3]) const {
  if (index < 0 || index >= TriangleCount()) return false;
  const CollisionTriangle& t = triangles[static_cast<size_t>(index)];
  if (!(t.flags & 0x2000)) return false;
  for (int i = 0; i < 3; ++i) out[i] = &t.corners[i]->position;
  return true;
}

void CollisionMesh::Free() {
  points.clear();
  triangles.clear();
}

// The radius is taken about the mesh origin, not the centre of the points, in 16.16: a farthest
// point at (3, 4, 0) gives 5 x 65536 = 327680, and an empty mesh gives 0.
void CollisionMesh::ComputeBounds() {
  float maxSq = 0;
  for (const CollisionPoint& p : points) KeepMaxSquaredLength(maxSq, p.position);
  radius = static_cast<int32_t>(std::sqrt(maxSq) * 65536.0f);
}

void CollisionMesh::GetXRange(float& minX, float& maxX) const {
  minX = maxX = 0;
  for (size_t i = 0; i < points.size(); ++i) {
    const float x = static_cast<float>(points[i].position.x) / 65536.0f;
    if (i == 0 || x < minX) minX = x;
    if (i == 0 || x > maxX) maxX = x;
  }
}

void BuildCollisionMesh(const QmeObject& node, uint32_t groupMask, CollisionMesh& mesh) {
  mesh.Reset();
  const int32_t lod = node.lodCount - 1;
  auto selected = [&](const QmeTriangle& t) {
    return t.lod == lod && ((groupMask >> (t.selection & 31)) & 1u) != 0;
  };
  // Collision point of each used point and of its mirror copy.
  std::vector<int32_t> index(node.points.size() * 2, -1);
  for (const QmeTriangle& t : node.triangles)
    if (selected(t))
      for (uint16_t c : t.corners) index[2 * (c & kQmeCornerIndex)] = 0;
  // Entry 2i is the point, 2i + 1 its mirror copy. With points 0 and 1 both used and only 0
  // mirrored, the entries become 0, 1, 2, 2; unused points stay -1 and do not reach the mesh.
  for (size_t i = 0; i < node.points.size(); ++i) {
    if (index[2 * i] < 0) continue;
    const QmePoint& p = node.points[i];
    index[2 * i] = static_cast<int32_t>(mesh.points.size());
    mesh.points.push_back(CollisionPoint{0, p.position});
    if (p.HasMirror()) {
      index[2 * i + 1] = static_cast<int32_t>(mesh.points.size());
      mesh.points.push_back(CollisionPoint{0, FixedVec3{-p.position.x, p.position.y, p.position.z}});
    } else {
      index[2 * i + 1] = index[2 * i];
    }
  }
  auto point = [&](uint16_t corner, bool mirror) {
    const size_t i = corner & kQmeCornerIndex;
    // Two mirrorings cancel: a corner already on the mirror side returns to the original side in
    // the mirrored triangle.
    const bool copy = mirror != ((corner & kQmeCornerMirror) != 0);
    return index[2 * i + (copy ? 1 : 0)];
  };
  std::vector<int32_t> corners;
  std::vector<const ColourCodeEntry*> colours;
  for (const QmeTriangle& t : node.triangles) {
    if (!selected(t)) continue;
    const ColourCodeEntry* colour = const_cast<ColourCodeTable&>(node.colourCodes).At(0, t.colour);
    colours.push_back(colour);
    if (t.flags & 1) colours.push_back(colour);
    corners.push_back(point(t.corners[0], false));
    corners.push_back(point(t.corners[1], false));
    corners.push_back(point(t.corners[2], false));
    // Mirroring in x reverses the winding, so the copy takes its corners backwards; otherwise its
    // normal would point to the wrong side.
    if (t.flags & 1) {
      corners.push_back(point(t.corners[2], true));
      corners.push_back(point(t.corners[1], true));
      corners.push_back(point(t.corners[0], true));
    }
  }
  // The point array is complete, so the corner pointers stay valid.
  mesh.triangles.resize(corners.size() / 3);
  for (size_t k = 0; k < mesh.triangles.size(); ++k) {
    const ColourCodeEntry* colour = colours[k];
    CollisionTriangle::Set(mesh.triangles[k], &mesh.points[static_cast<size_t>(corners[3 * k])],
                           &mesh.points[static_cast<size_t>(corners[3 * k + 1])],
                           &mesh.points[static_cast<size_t>(corners[3 * k + 2])],
                           reinterpret_cast<const MeshColourEntry*>(colour), 0x2000, 0);
  }
}

const char* BuildCollisionHull(const QmeObject& node, RigidBody& body, float scale, uint32_t groupMask) {
  CollisionMesh mesh;
  BuildCollisionMesh(node, groupMask, mesh);
  if (mesh.points.empty()) return ": No physics - No points in lowest LOD";
  if (mesh.triangles.empty()) return ": No physics - No triangles in lowest LOD";
  // The limits apply after mirroring: 13 mirrored points make 26 and are refused, while 21
  // mirrored triangles make 42 and pass.
  if (mesh.VertexCount() > kHullMaxPoints) return ": No physics - More than 24 vertices in lowest LOD";
  if (mesh.TriangleCount() > kHullMaxTriangles) return ": No physics - More than 42 triangles in lowest LOD";
  if (!body.AllocateGeometry(mesh.VertexCount(), mesh.TriangleCount()))
    return ": No physics - More than 24 vertices in lowest LOD";
  for (int32_t i = 0; i < mesh.VertexCount(); ++i) {
    const FixedVec3& p = mesh.points[static_cast<size_t>(i)].position;
    body.contacts[i].local = {static_cast<float>(p.x) / 65536.0f * scale, static_cast<float>(p.y) / 65536.0f * scale,
                              static_cast<float>(p.z) / 65536.0f * scale};
  }
  for (int32_t k = 0; k < mesh.TriangleCount(); ++k) {
    const CollisionTriangle& t = mesh.triangles[static_cast<size_t>(k)];
    BodyTriangle& b = body.triangles[k];
    b.localNormal = {t.normal.x / 65536.0f, t.normal.y / 65536.0f, t.normal.z / 65536.0f};
    // The mesh dies with this function, so each corner pointer is turned into an index and then
    // into the body's contact of that index, which the loop above filled in the same order.
    for (int c = 0; c < 3; ++c) b.corners[c] = &body.contacts[t.corners[c] - mesh.points.data()];
  }
  return ": OK";
}
