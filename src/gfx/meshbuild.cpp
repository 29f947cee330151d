/*
 * Turns the points and triangles of an object node into a render mesh in two stages joined by the
 * shared scratch. RunGeometryPass welds triangle corners into scratch vertices and works out
 * normals; BuildMeshSurfaces then sorts the scratch by surface, adds texture coordinates and
 * writes the mesh's parts. BuildRenderMesh runs both for a node and calls itself for the children.
 * LoadMeshMaterials has to run on a node first, since a surface without a found material is left
 * out. The node is written to as well: weld heads in its points, and sometimes its mappings.
 */
#include "gfx/meshbuild.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/runstate.h"
#include "base/simmath.h"
#include "base/colourcode.h"
#include "gfx/display.h"
#include "gfx/gametextures.h"
#include "gfx/material.h"
#include "base/qmeobject.h"
#include "gfx/rendermesh.h"
#include "gfx/texture.h"

BuildScratch gBuildScratch;

namespace {

// Marks both an empty weld head in a point and the end of a vertex chain. Scratch indices stay
// below 8192, so none can equal it.
constexpr uint16_t kNone = 65535;
// The limits are tested once per source triangle, which can add two triangles and six vertices
// when it is mirrored. With 8190 triangles in the scratch the test still passes, and the pair
// fills it to exactly 8192.
constexpr int32_t kAddTriangleLimit = kBuildMaxTriangles - 2;  // 8190
constexpr int32_t kAddVertexLimit = kBuildMaxVertices - 6;     // 8186

bool EndsWithNoCase(const char* text, const char* suffix) {
  const size_t n = std::strlen(text), m = std::strlen(suffix);
  return n >= m && strcasecmp(text + n - m, suffix) == 0;
}

// Only the low five bits of the selection count, which keeps the shift within 32 bits: selection
// 33 tests mask bit 1.
bool Selected(uint32_t mask, uint8_t selection) { return (mask >> (selection & 31)) & 1u; }

// The shift rounds towards minus infinity, so -1 times 32768 gives -1, not 0.
int64_t Mul16(int64_t a, int64_t b) { return (a * b) >> 16; }

// Rounded length of a 64-bit vector (IntHypot3 on values brought into range).
int32_t Length64(const int64_t v[3]) {
  // Shifts until the largest component fits 30 bits, so that all three can be passed as int32. A
  // largest component of 2^32 needs a shift of 3, which costs the low three bits of precision.
  int shift = 0;
  int64_t m = std::max({std::llabs(v[0]), std::llabs(v[1]), std::llabs(v[2])});
  while ((m >> shift) > 0x3FFFFFFF) ++shift;
  const int64_t len = static_cast<int64_t>(IntHypot3(static_cast<int32_t>(v[0] >> shift),
                                                     static_cast<int32_t>(v[1] >> shift),
                                                     static_cast<int32_t>(v[2] >> shift)))
                      << shift;
  return static_cast<int32_t>(std::min<int64_t>(len, 0x7FFFFFFF));
}

// Working state of one geometry pass. The out slots of the points hold the head vertex of one
// chain per side, and the head gathers the normal for its whole chain.
struct GeometryBuild {
  QmeObject& node;
  const MeshBuildParams& p;
  const ColourCodeEntry* row;  // the variant's row (width entries)

  // Finds or makes the vertex for a point, side and colour entry. Vertices that differ only in
  // colour hang on one chain, so they keep separate colours yet receive one normal. New ones go at
  // the tail, so the head stays the same while the normal is summed.
  uint16_t Weld(uint32_t pointIndex, int copy, const QmeTriangle& tri) {
    QmePoint& pt = node.points[pointIndex];
    const ColourCodeEntry* colour = row ? row + tri.colour : nullptr;
    auto& verts = gBuildScratch.vertices;
    uint16_t head = pt.out[copy];
    if (head != kNone) {
      uint16_t i = head;
      for (;;) {
        // Entries are compared by address, so two entries with equal colour values still get
        // separate vertices.
        if (verts[i].colour == colour) return i;
        if (verts[i].next == kNone) break;
        i = verts[i].next;
      }
      const uint16_t n = NewVertex(pt, pointIndex, copy, colour);
      verts[i].next = n;
      return n;
    }
    const uint16_t n = NewVertex(pt, pointIndex, copy, colour);
    pt.out[copy] = n;
    // A point on the mirror plane serves both sides with one chain. Without this the two halves
    // would not weld at the seam and would get separate normals.
    if (pt.OnMirrorPlane()) pt.out[copy ^ 1] = n;
    return n;
  }

  uint16_t NewVertex(const QmePoint& pt, uint32_t pointIndex, int copy, const ColourCodeEntry* colour) {
    BuiltVertex v{};
    v.point = static_cast<uint16_t>(pointIndex);
    v.next = kNone;
    v.colour = colour;
    // Bit 0 later picks the surface side in SurfacePass; the top two bits come from the point
    // unchanged.
    v.flags = static_cast<uint8_t>((pt.flags & 0xC0) | copy);
    // The mapping is read from row 0 in the colour's column, whatever the variant. A variant can
    // change colours, but not the surface a vertex falls on.
    const ColourCodeEntry* row0 = node.colourCodes.At(0, colour ? static_cast<int32_t>(colour - row) : 0);
    v.mapping = row0 ? static_cast<uint8_t>(row0->mapping & 0xFF) : 0;
    FixedVec3 src = pt.position;
    // Mirroring comes before scaling and bone transform, and the result is kept as unscaled so
    // that texture coordinates do not shift with the scale.
    if (copy) src.x = -src.x;
    v.unscaled = src;
    if (p.skeleton && p.boneFrames && pt.bone < p.skeleton->boneCount) {
      const SkeletonBone& b = p.skeleton->bones[pt.bone];
      // On a bone with flag bit 0 the mirrored side belongs to the next body: with firstBody 4,
      // copy 0 goes to bone 4 and copy 1 to bone 5.
      v.bone = static_cast<uint8_t>(b.firstBody + ((copy && (b.flags & 1)) ? 1 : 0));
      FixedFrame::InverseTransformPoint(p.boneFrames[v.bone], src, v.position);
    } else {
      // Without bone frames, or with a bone number out of range, the vertex keeps bone 0 and is
      // scaled. Vertices in bone space take no scale.
      v.position.x = static_cast<int32_t>(Mul16(src.x, p.xScale));
      v.position.y = static_cast<int32_t>(Mul16(src.y, p.yzScale));
      v.position.z = static_cast<int32_t>(Mul16(src.z, p.yzScale));
    }
    gBuildScratch.vertices.push_back(v);
    return static_cast<uint16_t>(gBuildScratch.vertices.size() - 1);
  }

  // Side 1 adds the mirror image. Flipping x turns the winding round, so the corners are then
  // taken in reverse order to keep the facing.
  void AddTriangle(const QmeTriangle& tri, int side) {
    static const int kOrder[2][3] = {{0, 1, 2}, {2, 1, 0}};
    uint16_t w[3];
    uint16_t heads[3];
    for (int k = 0; k < 3; ++k) {
      const uint16_t corner = tri.corners[kOrder[side][k]];
      const uint32_t pi = corner & kQmeCornerIndex;
      // A corner marked as mirrored uses the flipped point even on side 0, which lets one triangle
      // span both halves.
      const int copy = ((corner & kQmeCornerMirror) || side == 1) ? 1 : 0;
      w[k] = Weld(pi, copy, tri);
      // Read after Weld, which may just have made the head. The normal is summed there even when
      // this corner's colour has a vertex of its own.
      heads[k] = node.points[pi].out[copy];
    }
    auto& verts = gBuildScratch.vertices;
    BuiltTriangle t{};
    t.v[0] = w[2];
    t.v[1] = w[1];
    t.v[2] = w[0];
    t.flags = Selected(p.pickMask, tri.selection) ? 0x2000 : 0;
    t.colour = row ? row + tri.colour : nullptr;
    float P[3][3];
    for (int k = 0; k < 3; ++k) {
      P[k][0] = verts[w[k]].position.x / 65536.0f;
      P[k][1] = verts[w[k]].position.y / 65536.0f;
      P[k][2] = verts[w[k]].position.z / 65536.0f;
    }
    float e[3][3];  // e0 = B - A, e1 = C - B, e2 = A - C
    for (int i = 0; i < 3; ++i) {
      e[0][i] = P[1][i] - P[0][i];
      e[1][i] = P[2][i] - P[1][i];
      e[2][i] = P[0][i] - P[2][i];
    }
    float N[3] = {e[0][1] * e[1][2] - e[0][2] * e[1][1], e[0][2] * e[1][0] - e[0][0] * e[1][2],
                  e[0][0] * e[1][1] - e[0][1] * e[1][0]};
    const float len = std::sqrt(N[0] * N[0] + N[1] * N[1] + N[2] * N[2]);
    // The length of N is twice the triangle's area. A triangle with almost no area keeps a zero
    // normal but is still added.
    if (len >= 1e-6f) {
      t.normal.x = RoundToInt(N[0] * 65536.0f / len);
      t.normal.y = RoundToInt(N[1] * 65536.0f / len);
      t.normal.z = RoundToInt(N[2] * 65536.0f / len);
    }
    gBuildScratch.triangles.push_back(t);
    // Limits how far one large triangle outweighs its neighbours: a length of 20000 counts as
    // 8192. The weight comes after the cap, so weight 2 raises that to 16384.
    if (len > 8192.0f)
      for (float& c : N) c *= 8192.0f / len;
    if (tri.weight > 1)
      for (float& c : N) c *= static_cast<float>(tri.weight);
    float elen[3];
    for (int i = 0; i < 3; ++i) elen[i] = std::sqrt(e[i][0] * e[i][0] + e[i][1] * e[i][1] + e[i][2] * e[i][2]);
    for (int k = 0; k < 3; ++k) {
      // At corner k the edges e[(k + 2) % 3] (arriving) and e[k] (leaving) meet.
      const float* in = e[(k + 2) % 3];
      const float* out = e[k];
      const float prod = elen[(k + 2) % 3] * elen[k];
      // An edge of almost no length has no direction, and the division below needs a product clear
      // of zero.
      if (prod < 1e-6f) continue;
      float c = (in[0] * out[0] + in[1] * out[1] + in[2] * out[2]) / prod;
      // Rounding can push the cosine slightly past 1 or -1, outside the domain of the arc cosine.
      c = std::min(1.0f, std::max(-1.0f, c));
      // Both edges run along the outline, so the arc cosine gives the turn at the corner, and the
      // inner angle is pi minus it. In an equilateral triangle c is -0.5, the turn 120 degrees and
      // the angle 60.
      const float angle = 3.14159265f - sim::Acos(c);
      BuiltVertex& h = verts[heads[k]];
      // A triangle with a weight takes over the corner: the first one wipes what triangles of
      // weight 0 added and locks the head, after which only weighted ones count. Which kind wins
      // therefore does not depend on the triangle order.
      if (tri.weight == 0) {
        if (h.normalLocked) continue;
      } else if (!h.normalLocked) {
        h.acc[0] = h.acc[1] = h.acc[2] = 0;
        h.normalLocked = 1;
      }
      for (int i = 0; i < 3; ++i) h.acc[i] += RoundToInt(angle * 65536.0f * N[i]);
    }
  }

  // Turns the sums at the heads into 16.16 normals and hands them down the chains. It has to run
  // before the next group resets the out slots, as the chains cannot be found afterwards.
  void FinishNormals() {
    auto& verts = gBuildScratch.vertices;
    for (QmePoint& pt : node.points) {
      for (int copy = 0; copy < 2; ++copy) {
        const uint16_t head = pt.out[copy];
        // A point on the mirror plane has the same head in both slots, so its chain is done once.
        if (head == kNone || (copy == 1 && head == pt.out[0])) continue;
        BuiltVertex& h = verts[head];
        FixedVec3 n{};
        const int32_t len = Length64(h.acc);
        // Contributions that cancel out leave no usable direction, and the normal stays zero.
        if (len >= 16) {
          n.x = static_cast<int32_t>(h.acc[0] * 65536 / len);
          n.y = static_cast<int32_t>(h.acc[1] * 65536 / len);
          n.z = static_cast<int32_t>(h.acc[2] * 65536 / len);
        }
        if (p.skeleton && p.boneFrames) {
          FixedVec3 r;
          const FixedMat3& m = p.boneFrames[h.bone].m;
          r.x = static_cast<int32_t>((static_cast<int64_t>(m.m[0][0]) * n.x + static_cast<int64_t>(m.m[1][0]) * n.y +
                                      static_cast<int64_t>(m.m[2][0]) * n.z) >> 16);
          r.y = static_cast<int32_t>((static_cast<int64_t>(m.m[0][1]) * n.x + static_cast<int64_t>(m.m[1][1]) * n.y +
                                      static_cast<int64_t>(m.m[2][1]) * n.z) >> 16);
          r.z = static_cast<int32_t>((static_cast<int64_t>(m.m[0][2]) * n.x + static_cast<int64_t>(m.m[1][2]) * n.y +
                                      static_cast<int64_t>(m.m[2][2]) * n.z) >> 16);
          n = r;
        }
        // Colour variants of a point get the same normal, so a colour border causes no shading
        // edge.
        for (uint16_t i = head; i != kNone; i = verts[i].next) verts[i].normal = n;
      }
    }
  }
};

}  // namespace

// Works from the triangles to their colour entries, the mappings of these and the surfaces on both
// sides, then loads materials only for the surfaces reached. Triangles of all levels from 0 up
// count, so one call serves them all.
void LoadMeshMaterials(QmeObject& node, bool worldMode, bool carMode, int32_t plateIndex, uint32_t groupMask) {
  std::vector<uint8_t> entryUsed(node.colourCodes.width, 0), surfaceUsed(node.surfaces.size(), 0);
  for (const QmeTriangle& t : node.triangles)
    if (t.lod >= 0 && Selected(groupMask, t.selection) && t.colour < entryUsed.size()) entryUsed[t.colour] = 1;
  for (size_t i = 0; i < entryUsed.size(); ++i) {
    if (!entryUsed[i]) continue;
    const ColourCodeEntry* e = node.colourCodes.At(0, static_cast<int32_t>(i));
    // A missing entry becomes a number far too large for the range test below, which then skips
    // it.
    const uint32_t m = e ? (e->mapping & 0xFFu) : 0xFFFFFFFFu;
    if (m >= node.mappings.size()) continue;
    for (uint32_t s : node.mappings[m].surface)
      if (s < surfaceUsed.size()) surfaceUsed[s] = 1;
  }
  // worldMode wins when both flags are set.
  const int32_t mode = worldMode ? 0 : (carMode ? 2 : 1);
  const int32_t savedCompression = gTextureCompression;
  for (size_t i = 0; i < node.surfaces.size(); ++i) {
    QmeSurface& s = node.surfaces[i];
    if (!surfaceUsed[i] || s.material >= node.materials.size()) {
      s.found = nullptr;
      continue;
    }
    const QmeMaterial& mat = node.materials[s.material];
    // Drops the bits an earlier load may have set, so a node can be loaded again in another mode.
    s.flags &= 1;
    // Compression is off for this one load and restored below, so the choice does not carry over
    // to the next surface.
    if (mat.flags[0] & 2) gTextureCompression = 0;
    if (mat.flags[0] & 1) s.flags |= 0x80;
    if (mode == 1 && !(s.flags & 1)) s.flags |= 0x40;
    s.found = GetMeshMaterial(mat.name, mode, carMode && !(s.flags & 1), plateIndex, &s.reflective);
    gTextureQuality = 0;
    gTextureCompression = savedCompression;
  }
}

bool RunGeometryPass(QmeObject& node, const MeshBuildParams& p) {
  gBuildScratch.vertices.clear();
  gBuildScratch.triangles.clear();
  GeometryBuild b{node, p, node.colourCodes.At(p.variant, 0)};
  // When the variant gives no row, row 0 is tried. With no row at all the pass fails and leaves
  // the scratch empty.
  if (!b.row && node.colourCodes.width > 0) b.row = node.colourCodes.At(0, 0);
  if (!b.row) return false;
  for (uint32_t g = 0; g < node.groupCount; ++g) {
    // Resetting the heads for each group keeps groups apart: a point used by two groups gets
    // separate vertices and normals, which leaves a hard edge between them.
    for (QmePoint& pt : node.points) pt.out[0] = pt.out[1] = kNone;
    for (const QmeTriangle& t : node.triangles) {
      if (t.group != g || t.lod != p.lod || !Selected(p.groupMask, t.selection)) continue;
      // Near the limit the triangle is skipped together with its mirror image, so a pair is never
      // half added. The vertices already made still get their normals.
      if (static_cast<int32_t>(gBuildScratch.triangles.size()) > kAddTriangleLimit ||
          static_cast<int32_t>(gBuildScratch.vertices.size()) > kAddVertexLimit)
        continue;
      b.AddTriangle(t, 0);
      if (t.flags & 1) b.AddTriangle(t, 1);
    }
    b.FinishNormals();
  }
  return !gBuildScratch.vertices.empty() && !gBuildScratch.triangles.empty();
}

// Projects the unscaled point onto a plane, then converts the result from the mapping's range to
// texture space. A mapping or surface out of range gives (0, 0).
void MeshTexCoords(const QmeObject& node, const BuiltVertex& v, uint32_t surface, float& u, float& vOut) {
  u = vOut = 0;
  if (v.mapping >= node.mappings.size() || surface >= node.surfaces.size()) return;
  const QmeMapping& m = node.mappings[v.mapping];
  const QmeSurface& s = node.surfaces[surface];
  const FixedVec3& q = v.unscaled;
  int64_t S = 0, T = 0;
  // The projections come in pairs on the same plane that differ in the sign of S. Other values
  // leave both at zero.
  switch (m.projection) {
    case 1: S = -static_cast<int64_t>(q.x), T = q.z; break;
    case 2: S = q.x, T = q.z; break;
    case 3: S = q.y, T = q.z; break;
    case 4: S = -static_cast<int64_t>(q.y), T = q.z; break;
    case 5: S = q.x, T = q.y; break;
    case 6: S = -static_cast<int64_t>(q.x), T = q.y; break;
    default: break;
  }
  const int64_t midU = (static_cast<int64_t>(m.uMin) + m.uMax) / 2, midV = (static_cast<int64_t>(m.vMin) + m.vMax) / 2;
  // With work set, a point on the other side of zero from the range is folded over, so both halves
  // of a mirrored body show the same image. With midU 100, S = -30 becomes 30.
  if (m.work && ((S < 0 && midU > 0) || (S > 0 && midU < 0))) S = -S;
  if (m.rotation != 0) {
    const int32_t* cs = gAngleTable[static_cast<uint8_t>(m.rotation)];
    // The turn is about the middle of the range, which keeps the image centred on it.
    const int64_t ds = S - midU, dt = T - midV;
    S = midU + ((ds * cs[0] - dt * cs[1]) >> 16);
    T = midV + ((ds * cs[1] + dt * cs[0]) >> 16);
  }
  const float us = s.uScale / 64.0f, vs = s.vScale / 64.0f, uo = s.uOffset / 64.0f, vo = s.vOffset / 64.0f;
  // An empty range gives 0 instead of a division by zero. Scales are in 64ths: for a range of 0 to
  // 400, S = 100 and uScale 128 give 0.25 * 2 = 0.5 before the offset.
  const float U = m.uMax == m.uMin ? 0.0f
                                   : static_cast<float>(S - m.uMin) * us / static_cast<float>(static_cast<int64_t>(m.uMax) - m.uMin) + uo;
  // V runs against T: with vScale 64 and no offset, the low end of the range gives 1 and the high
  // end 0.
  const float V = m.vMax == m.vMin
                      ? 0.0f
                      : 1.0f - (static_cast<float>(T - m.vMin) * vs / static_cast<float>(static_cast<int64_t>(m.vMax) - m.vMin) + vo);
  ApplyTextureOrientation(s.orientation, U, V, u, vOut);
}

void ApplyTextureOrientation(uint32_t orientation, float U, float V, float& u, float& v) {
  // Rows 0 to 3 are quarter turns and 4 to 7 mirrored ones. The last two numbers move the turned
  // unit square back onto 0..1: orientation 1 takes (0.25, 0) to (0, 0.75).
  static const int8_t kOrient[8][6] = {{1, 0, 0, 1, 0, 0},  {0, 1, -1, 0, 0, 1}, {-1, 0, 0, -1, 1, 1},
                                       {0, -1, 1, 0, 1, 0}, {-1, 0, 0, 1, 1, 0}, {0, 1, 1, 0, 0, 0},
                                       {1, 0, 0, -1, 0, 1}, {0, -1, -1, 0, 1, 1}};
  const int8_t* o = kOrient[orientation & 7];
  u = o[0] * U + o[1] * V + o[4];
  v = o[2] * U + o[3] * V + o[5];
}

namespace {

// Groups the scratch into parts, one surface after the other. A triangle
// whose vertices fall into two surfaces sends its first vertex's mapping to
// the normal-side surface on both sides and starts again; one that no
// mapping change settles is dropped, so the pass always ends.
void SurfacePass(QmeObject& node, RenderMesh& mesh) {
  const auto& sv = gBuildScratch.vertices;
  const auto& st = gBuildScratch.triangles;
  // Survives a restart, so a triangle given up once is not tried again.
  std::vector<uint8_t> dropped(st.size(), 0);
  std::vector<int32_t> newIndex(sv.size());
  for (;;) {
    mesh.vertices.clear();
    mesh.triangles.clear();
    mesh.partCount = 0;
    mesh.firstAlphaPart = 255;
    mesh.alphaTest = 0;
    bool restart = false;
    for (uint32_t s = 0; s < node.surfaces.size() && !restart; ++s) {
      const QmeSurface& surf = node.surfaces[s];
      if (!surf.found) continue;
      const char* name = surf.material < node.materials.size() ? node.materials[surf.material].name : "";
      MeshPart cand;
      cand.material = surf.found;
      if (std::strlen(name) > 5 &&
          (EndsWithNoCase(name, "ALPHA") || EndsWithNoCase(name, "ALP15") || EndsWithNoCase(name, "ALP24")))
        cand.flags |= kPartAlpha;
      bool atest = EndsWithNoCase(name, "ATEST");
      if (surf.reflective) cand.flags |= kPartReflective;
      cand.flags |= surf.flags & 0xE0;
      // -1 marks a scratch vertex outside this surface; the triangle loop counts corners by it.
      std::fill(newIndex.begin(), newIndex.end(), -1);
      for (size_t i = 0; i < sv.size(); ++i) {
        const BuiltVertex& v = sv[i];
        if (v.mapping >= node.mappings.size() || node.mappings[v.mapping].surface[v.flags & 1] != s) continue;
        RenderVertex r;
        r.bone = v.bone;
        r.normalLocked = v.normalLocked;
        r.mapping = v.mapping;
        r.flags = v.flags;
        r.position = v.position;
        r.normal = v.normal;
        r.colour = static_cast<const ColourCodeEntry*>(v.colour);
        MeshTexCoords(node, v, s, r.u, r.v);
        newIndex[i] = static_cast<int32_t>(mesh.vertices.size());
        mesh.vertices.push_back(r);
        ++cand.vertexCount;
      }
      for (size_t k = 0; k < st.size(); ++k) {
        if (dropped[k]) continue;
        const BuiltTriangle& t = st[k];
        const int in = (newIndex[t.v[0]] >= 0) + (newIndex[t.v[1]] >= 0) + (newIndex[t.v[2]] >= 0);
        if (in == 0) continue;
        if (in < 3) {
          // Making the two sides equal can happen once per mapping, which bounds the number of
          // restarts. The change stays in the node after the build.
          QmeMapping* m = sv[t.v[0]].mapping < node.mappings.size() ? &node.mappings[sv[t.v[0]].mapping] : nullptr;
          if (m && m->surface[1] != m->surface[0]) {
            m->surface[1] = m->surface[0];
            restart = true;
            break;
          }
          dropped[k] = 1;
          continue;
        }
        RenderTriangle r;
        for (int c = 0; c < 3; ++c) r.v[c] = static_cast<uint16_t>(newIndex[t.v[c]]);
        r.flags = t.flags;
        r.colour = static_cast<const ColourCodeEntry*>(t.colour);
        r.normal = t.normal;
        mesh.triangles.push_back(r);
        ++cand.triangleCount;
      }
      if (restart) break;
      if (cand.vertexCount == 0 && cand.triangleCount == 0) continue;
      if (atest) mesh.alphaTest = 1;
      MeshPart* prev = mesh.partCount > 0 ? &mesh.parts[static_cast<size_t>(mesh.partCount - 1)] : nullptr;
      // Only the part just before can be extended, since the vertices and triangles of a part must
      // lie in one run.
      if (prev && prev->material == cand.material && prev->flags == cand.flags) {
        prev->vertexCount += cand.vertexCount;
        prev->triangleCount += cand.triangleCount;
      } else {
        if ((cand.flags & kPartAlpha) && mesh.firstAlphaPart == 255)
          mesh.firstAlphaPart = static_cast<uint8_t>(mesh.partCount);
        mesh.parts[static_cast<size_t>(mesh.partCount++)] = cand;
      }
    }
    if (!restart) break;
  }
  // Vertices of a part only index their own part: the copy order keeps them
  // together, and triangle indices are counted from the mesh start.
}

}  // namespace

void BuildMeshSurfaces(QmeObject& node, RenderMesh& mesh) {
  // SurfacePass adds at most one part per surface and does not check the array, so it has to be
  // large enough beforehand.
  if (mesh.parts.size() < node.surfaces.size()) mesh.parts.assign(node.surfaces.size(), MeshPart{});
  mesh.vertices.reserve(gBuildScratch.vertices.size());
  mesh.triangles.reserve(gBuildScratch.triangles.size());
  // Folding is for projections that use x and whose range does not cross zero. A range of 20 to 80
  // is folded; one of -50 to 50 covers both halves itself and is left alone.
  for (QmeMapping& m : node.mappings)
    if ((m.projection == 1 || m.projection == 2 || m.projection == 5 || m.projection == 6) &&
        !(m.uMin != 0 && m.uMax != 0 && ((m.uMin < 0) != (m.uMax < 0))))
      m.work = 1;
  SurfacePass(node, mesh);
  // Cleared so that a MeshTexCoords call outside this pass does no folding.
  for (QmeMapping& m : node.mappings) m.work = 0;
}

// Expects the node's own materials to be loaded; only those of the children are loaded here. A
// hidden node, or one without the wanted level, gets no geometry but still its frame, placement
// and children.
void BuildRenderMesh(QmeObject& node, RenderMesh& mesh, const MeshBuildParams& p) {
  node.builtMesh = &mesh;
  mesh.kind = node.kind;
  mesh.firstAlphaPart = 255;
  mesh.alphaTest = 0;
  FixedFrame::Set(mesh.localFrame, mesh.localFrame.m, node.position);
  FixedMat3::RotationZXY(mesh.localFrame.m, static_cast<uint16_t>(node.angles[2]), static_cast<uint16_t>(node.angles[0]),
                         static_cast<uint16_t>(node.angles[1]));
  mesh.parts.assign(node.surfaces.size(), MeshPart{});
  mesh.partCount = 0;
  // Written before the children are visited, so a parent's six values come ahead of theirs.
  if (p.placements) {
    const int32_t v[6] = {node.position.x, node.position.y, node.position.z, node.angles[0], node.angles[1], node.angles[2]};
    p.placements->insert(p.placements->end(), v, v + 6);
  }
  const int32_t lod = std::max(0, std::min(p.lod, 3));
  mesh.lodFar = node.lodDistance[lod];
  // Each level begins where the finer one ends: level 2 spans lodDistance[1] to lodDistance[2],
  // and level 0 starts at 0.
  mesh.lodNear = lod > 0 ? node.lodDistance[lod - 1] : 0;
  if (p.lod < node.lodCount && !node.hidden && RunGeometryPass(node, p)) BuildMeshSurfaces(node, mesh);
  // The node's own surfaces must be finished by now, as building a child clears the shared
  // scratch.
  if (p.withChildren && !node.children.empty()) {
    int32_t count = 0;
    for (const QmeObject& c : node.children) count += (c.flags & 1) ? 2 : 1;
    mesh.childCount = count;
    mesh.children = new DrawNode*[static_cast<size_t>(count)];
    int32_t slot = 0;
    for (QmeObject& c : node.children) {
      MeshBuildParams cp = p;
      // A child with fewer variants or levels uses its last one: level 3 on a child with two
      // levels becomes 1.
      cp.variant = std::min(p.variant, std::max(0, c.colourCodes.rows - 1));
      cp.lod = std::max(0, std::min(p.lod, c.lodCount - 1));
      LoadMeshMaterials(c, false, false, 0, p.groupMask);
      if (c.flags & 1) {
        // The child is mirrored in place and turned back before the plain build, which relies on a
        // second MirrorX undoing the first. The plain build comes last, so builtMesh ends up at
        // the unmirrored mesh.
        c.MirrorX();
        auto* m = new RenderMesh;
        mesh.children[slot++] = m;
        BuildRenderMesh(c, *m, cp);
        c.MirrorX();
      }
      auto* m = new RenderMesh;
      mesh.children[slot++] = m;
      BuildRenderMesh(c, *m, cp);
    }
  }
  mesh.ComputeBounds();
}
