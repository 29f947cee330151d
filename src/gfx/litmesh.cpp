/*
 * Flattens a node tree into world-space vertices lit once, and draws the result. BuildLitMesh runs
 * Collect, which walks the tree and gathers geometry by material into PartBuild records, then
 * joins these into the object's single vertex and triangle arrays. Draw steps through those arrays
 * in the same part order, so the counts in parts must match them. Colours are fixed at build time;
 * only reflective texture coordinates follow the view.
 */
#include "gfx/litmesh.h"

#include <algorithm>
#include <cmath>

#include "gfx/batch.h"
#include "gfx/colour.h"
#include "base/colourcode.h"
#include "gfx/material.h"
#include "gfx/meshbuild.h"
#include "base/qmeobject.h"
#include "gfx/states.h"
#include "gfx/texture.h"
#include "gfx/view.h"
#include "platform/gldevice.h"

namespace {

// Parts with their own vertices and triangles (local indices) while a tree
// is merged; flattened at the end.
struct PartBuild {
  MeshPart part;
  std::vector<LitVertex> vertices;
  std::vector<std::array<uint32_t, 3>> triangles;
};

struct LitBuild {
  std::vector<PartBuild> parts;
  uint8_t alphaTest = 0;

  // Matches by material address, so surfaces of different nodes share a part; its flags come from
  // the first one met. The returned reference holds only until the next call, since adding a part
  // can move the vector.
  PartBuild& PartFor(const MeshPart& p) {
    for (PartBuild& b : parts)
      if (b.part.material == p.material) return b;
    parts.push_back(PartBuild{});
    parts.back().part.material = p.material;
    parts.back().part.flags = p.flags;
    return parts.back();
  }
};

// The frame alone places this node: its own position and angles are not read here, but by the
// level above when it is a child. A hidden node adds no geometry, yet its children are still
// visited.
void Collect(QmeObject& node, LitBuild& out, const FixedFrame& frame, const FixedMat3& normals, int32_t lod,
             int32_t variant) {
  if (lod >= node.lodCount) return;
  if (!node.hidden) {
    MeshBuildParams p;
    p.lod = lod;
    p.variant = variant;
    p.pickMask = 0;
    if (RunGeometryPass(node, p)) {
      RenderMesh mesh;
      mesh.parts.assign(node.surfaces.size(), MeshPart{});
      BuildMeshSurfaces(node, mesh);
      if (mesh.alphaTest) out.alphaTest = 1;
      size_t firstV = 0, firstT = 0;
      for (int32_t k = 0; k < mesh.partCount; ++k) {
        const MeshPart& mp = mesh.parts[static_cast<size_t>(k)];
        PartBuild& b = out.PartFor(mp);
        const uint32_t base = static_cast<uint32_t>(b.vertices.size());
        for (int32_t i = 0; i < mp.vertexCount; ++i) {
          const RenderVertex& rv = mesh.vertices[firstV + static_cast<size_t>(i)];
          LitVertex lv;
          FixedFrame::TransformPoint(frame, rv.position, lv.position);
          // Straight up in 16.16. A colour with flag value 4 keeps this normal, both for the
          // lighting and in the stored vertex, whatever the surface's slope.
          FixedVec3 n{0, 0, 65536};
          if (!(rv.colour && (rv.colour->flags & 4))) FixedMat3::Transform(normals, rv.normal, n);
          lv.normal[0] = static_cast<float>(n.x) / 65536.0f;
          lv.normal[1] = static_cast<float>(n.y) / 65536.0f;
          lv.normal[2] = static_cast<float>(n.z) / 65536.0f;
          static const uint8_t kWhite[4] = {255, 255, 255, 0};
          lv.colour = ComputeVertexLight(rv.colour ? &rv.colour->red : kWhite, n, rv.flags >> 6);
          lv.u = rv.u;
          lv.v = rv.v;
          b.vertices.push_back(lv);
        }
        for (int32_t i = 0; i < mp.triangleCount; ++i) {
          // With 100 vertices already in the merged part and a mesh part starting at 40, index 45
          // becomes 105.
          const RenderTriangle& t = mesh.triangles[firstT + static_cast<size_t>(i)];
          // Mesh triangle indices count from the mesh start; the part's
          // vertices start at firstV.
          b.triangles.push_back({base + t.v[0] - static_cast<uint32_t>(firstV), base + t.v[1] - static_cast<uint32_t>(firstV),
                                 base + t.v[2] - static_cast<uint32_t>(firstV)});
        }
        firstV += static_cast<size_t>(mp.vertexCount);
        firstT += static_cast<size_t>(mp.triangleCount);
      }
    }
  }
  for (QmeObject& c : node.children) {
    // A child may have fewer levels or variants than asked for, so each request is cut to its last
    // one: level 3 on a child with 2 levels becomes 1.
    const int32_t childLod = std::max(0, std::min(lod, c.lodCount - 1));
    const int32_t childVariant = std::min(variant, std::max(0, c.colourCodes.rows - 1));
    LoadMeshMaterials(c, true, false, 0, 0xFFFFFFFFu);
    // A child with flag value 1 is collected twice, mirrored first. MirrorX changes the node
    // itself, so rotation and position are read after it, and the second call turns the node back;
    // leaving the loop between the two would keep it mirrored.
    for (int pass = (c.flags & 1) ? 0 : 1; pass < 2; ++pass) {
      if (pass == 0) c.MirrorX();
      FixedMat3 rot;
      FixedMat3::RotationZXY(rot, static_cast<uint16_t>(c.angles[2]), static_cast<uint16_t>(c.angles[0]),
                             static_cast<uint16_t>(c.angles[1]));
      FixedFrame local;
      FixedFrame::Set(local, rot, c.position);
      FixedFrame childFrame;
      FixedFrame::Compose(frame, local, childFrame);
      FixedMat3 childNormals;
      FixedMat3::Multiply(normals, rot, childNormals);
      Collect(c, out, childFrame, childNormals, childLod, childVariant);
      if (pass == 0) c.MirrorX();
    }
  }
}

}  // namespace

void LitMeshObject::Clear() {
  tag = 0;
  index = -1;
  vertices.clear();
  triangles.clear();
  parts.clear();
  firstAlphaPart = 255;
  alphaTest = 0;
}

// Unlike Clear, this keeps tag and index. A level past the node's last leaves the object empty
// rather than with its old geometry.
void BuildLitMesh(QmeObject& node, LitMeshObject& out, const FixedFrame& frame, const FixedMat3& normals,
                  int32_t lod, int32_t variant) {
  out.vertices.clear();
  out.triangles.clear();
  out.parts.clear();
  out.firstAlphaPart = 255;
  out.alphaTest = 0;
  if (lod >= node.lodCount) return;
  LitBuild b;
  Collect(node, b, frame, normals, lod, variant);
  for (PartBuild& p : b.parts) {
    if (p.vertices.empty() && p.triangles.empty()) continue;
    // Part-local indices become indices into the whole vertex array: after a part of 8 vertices,
    // (0, 1, 2) is stored as (8, 9, 10).
    const uint32_t base = static_cast<uint32_t>(out.vertices.size());
    if ((p.part.flags & kPartAlpha) && out.firstAlphaPart == 255) out.firstAlphaPart = static_cast<uint8_t>(out.parts.size());
    p.part.vertexCount = static_cast<int32_t>(p.vertices.size());
    p.part.triangleCount = static_cast<int32_t>(p.triangles.size());
    out.parts.push_back(p.part);
    out.vertices.insert(out.vertices.end(), p.vertices.begin(), p.vertices.end());
    for (auto t : p.triangles) out.triangles.push_back({t[0] + base, t[1] + base, t[2] + base});
  }
  out.alphaTest = b.alphaTest;
  if (!out.parts.empty() && !node.points.empty()) {
    int32_t lo = node.points[0].position.z, hi = lo;
    for (const QmePoint& p : node.points) lo = std::min(lo, p.position.z), hi = std::max(hi, p.position.z);
    // When the root's own points are flat to within 64/65536 of a unit, the textures of all parts
    // are biased to finer mip levels. The bias sits in the texture record, which other materials
    // may share.
    if (static_cast<int64_t>(hi) - lo <= 64)
      for (const MeshPart& p : out.parts)
        if (p.material && p.material->texture) p.material->texture->lodBias = -2.0f;
  }
}

void LitMeshObject::Draw(int32_t) {
  const View* view = gCurrentView;
  size_t firstV = 0, firstT = 0;
  for (const MeshPart& part : parts) {
    GfxBegin3D(part.material);
    const bool sphere = (part.flags & kPartReflective) && view;
    const uint32_t base = static_cast<uint32_t>(firstV);
    // Holds the batch index GfxVertex3D returned for each vertex, because the triangles must be
    // emitted with those and not with array positions.
    std::vector<uint16_t> emitted(static_cast<size_t>(part.vertexCount));
    for (int32_t i = 0; i < part.vertexCount; ++i) {
      const LitVertex& v = vertices[firstV + static_cast<size_t>(i)];
      float u = v.u, w = v.v;
      if (sphere) {
        // Sphere mapping: d, the unit direction from eye to vertex, is reflected about the normal,
        // and the result's x and y are turned by sunSin and sunCos and moved to 0..1. Looking
        // straight down on an upward normal gives rx = ry = 0, so both coordinates are 0.5.
        float d[3] = {static_cast<float>(v.position.x - view->position.x) / 65536.0f,
                      static_cast<float>(v.position.y - view->position.y) / 65536.0f,
                      static_cast<float>(v.position.z - view->position.z) / 65536.0f * view->distanceRatio};
        const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        if (len > 0)
          for (float& c : d) c /= len;
        const float dn = d[0] * v.normal[0] + d[1] * v.normal[1] + d[2] * v.normal[2];
        const float rx = d[0] - 2 * dn * v.normal[0], ry = d[1] - 2 * dn * v.normal[1];
        u = (ry * view->sunSin + rx * view->sunCos + 1) / 2;
        w = (ry * view->sunCos - rx * view->sunSin + 1) / 2;
      }
      emitted[static_cast<size_t>(i)] =
          GfxVertex3D(static_cast<float>(v.position.x) / 65536.0f, static_cast<float>(v.position.y) / 65536.0f,
                      static_cast<float>(v.position.z) / 65536.0f, u, w, v.colour);
    }
    for (int32_t k = 0; k < part.triangleCount; ++k) {
      const auto& t = triangles[firstT + static_cast<size_t>(k)];
      GfxTriangle(emitted[t[0] - base], emitted[t[2] - base], emitted[t[1] - base]);
    }
    GfxFlush3D();
    firstV += static_cast<size_t>(part.vertexCount);
    firstT += static_cast<size_t>(part.triangleCount);
  }
  // Drops the material, shader, texture and alpha test, so that later drawing does not take the
  // last part's state for its own.
  gCurrentMaterial = nullptr;
  GfxForgetVertexShader();
  GfxSetTexture(0, nullptr);
  GfxSetRenderState(plat::RS_ALPHATESTENABLE, 0);
}
