// The object-mesh reader over arbitrary bytes (a whole file image), then
// everything that walks what was read: mirroring there and back, marked
// parts, bounds, a render mesh of every level and variant, and the collision
// hull. A refused read must leave the node as initialised.
#include <cstdint>
#include <cstdlib>

#include "base/datafile.h"
#include "base/fixedmath.h"
#include "gfx/material.h"
#include "gfx/meshbuild.h"
#include "base/qmeobject.h"
#include "gfx/rendermesh.h"
#include "vehicle/hull.h"
#include "vehicle/rigidbody.h"

namespace {
Material gMaterial;

void Prepare(QmeObject& n) {
  for (QmeSurface& s : n.surfaces) s.found = &gMaterial;
  for (QmeObject& c : n.children) Prepare(c);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool tables = [] {
    InitTrigTables();
    InitFixedConstants();
    return true;
  }();
  (void)tables;
  DataFile r;
  int32_t version = 0;
  r.OpenMemory(data, size, version);
  if (!r.IsOpen()) return 0;
  QmeObject node;
  if (!node.Read(r, version, true, true)) {
    if (!node.points.empty() || !node.triangles.empty() || !node.children.empty() || node.lodCount != 1) std::abort();
    return 0;
  }
  node.MirrorX();
  node.MirrorX();
  node.MirrorMarkedParts();
  node.SetClockFace(3);
  FixedVec3 centre;
  int32_t radius = 0;
  node.ComputeBounds(centre, radius);
  Prepare(node);
  for (int lod = 0; lod < node.lodCount; ++lod) {
    MeshBuildParams p;
    p.lod = lod;
    p.variant = lod;
    RenderMesh mesh;
    BuildRenderMesh(node, mesh, p);
    mesh.MakeRotatedCopies(2);
    mesh.DestroyTree();
  }
  RigidBody body;
  BuildCollisionHull(node, body, 1.0f, 0xFFFFFFFFu);
  return 0;
}
