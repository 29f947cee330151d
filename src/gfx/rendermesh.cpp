/*
 * Draws a tree of meshes by transforming and lighting the vertices on the CPU, then handing them
 * to the 3-D batch in view space under an identity view matrix. Draw is the usual path,
 * DrawSkinned places vertices by bones, and both pass to DrawFlat while gFlatViewDistance is
 * non-zero. FillModel instead copies the mesh into a Model for its device buffers. Parts are
 * consecutive runs of the triangle array, so the loops over them carry a running start that must
 * advance for each part, drawn or not. Draw relies on a radius from ComputeBounds that also covers
 * the children.
 */
#include "gfx/rendermesh.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "gfx/batch.h"
#include "gfx/colour.h"
#include "base/colourcode.h"
#include "gfx/display.h"
#include "gfx/gametextures.h"
#include "gfx/material.h"
#include "gfx/model.h"
#include "gfx/scenemisc.h"
#include "gfx/states.h"
#include "gfx/texture.h"
#include "gfx/transform.h"
#include "gfx/view.h"

// Only zero or non-zero matters here: any other value than 0 sends Draw and DrawSkinned to
// DrawFlat.
int32_t gFlatViewDistance = 0;


namespace {

// Vertices keep pointers to these two entries, so they must live as long as any mesh; hence
// namespace scope.
const ColourCodeEntry kOverrideOn = [] {
  ColourCodeEntry e;
  e.red = 255, e.green = 160, e.blue = 60;
  return e;
}();
const ColourCodeEntry kOverrideOff = [] {
  ColourCodeEntry e;
  e.red = 255;
  return e;
}();

// Callers index the result from 0 to 3, so red must be followed directly by green, blue and the
// flag byte. A vertex without an entry counts as white with no flags.
const uint8_t* EntryBytes(const ColourCodeEntry* e) {
  static const uint8_t kWhite[4] = {255, 255, 255, 0};
  return e ? &e->red : kWhite;
}

constexpr float kToMetres = 1.0f / 65536.0f;

// Per-draw scratch: view-space positions and the batch index of each vertex.
std::vector<FixedVec3> gViewPositions;
// An entry of -1 means the vertex is not in the current batch. Draw keeps both vectors between
// calls to save allocations, so a nested Draw overwrites them.
std::vector<int32_t> gEmitted;

void RotateOnly(const FixedMat3& m, const FixedVec3& v, FixedVec3& out) { FixedMat3::Transform(m, v, out); }

// The view matrix is identity while vertices are emitted in view space.
Mat4 SetIdentityView() {
  const Mat4 saved = gViewMatrix;
  GfxSetViewMatrix(nullptr);
  return saved;
}
void RestoreView(const Mat4& saved) { GfxSetViewMatrix(&saved); }

}  // namespace

void RenderMesh::Reset() {
  Init();
  vertices.clear();
  triangles.clear();
  parts.clear();
  partCount = 0;
}

// On success the pointers lead into the vertex array and go stale once it is resized or freed. On
// false, out is left untouched.
bool RenderMesh::GetTriangle(int32_t index, const FixedVec3* out[3]) const {
  if (index < 0 || index >= TriangleCount()) return false;
  const RenderTriangle& t = triangles[static_cast<size_t>(index)];
  if (!(t.flags & kTrianglePickable)) return false;
  for (int i = 0; i < 3; ++i) out[i] = &vertices[t.v[i]].position;
  return true;
}

// Reset keeps the capacity for refilling; here shrink_to_fit asks for the vertex and triangle
// memory back.
void RenderMesh::Free() {
  vertices.clear();
  vertices.shrink_to_fit();
  triangles.clear();
  triangles.shrink_to_fit();
  parts.clear();
  partCount = 0;
  ownColours.clear();
}

void RenderMesh::ComputeBounds() {
  float maxSq = 0;
  int32_t zMin = 0, zMax = 0;
  for (size_t i = 0; i < vertices.size(); ++i) {
    const FixedVec3& p = vertices[i].position;
    KeepMaxSquaredLength(maxSq, p);
    if (i == 0 || p.z < zMin) zMin = p.z;
    if (i == 0 || p.z > zMax) zMax = p.z;
  }
  // A sphere too large for 32 bits takes the largest radius: the mesh is
  // then never culled, and no value is converted that does not fit.
  const float farthest = std::sqrt(maxSq) * 65536.0f;
  radius = farthest < 2147483648.0f ? static_cast<int32_t>(farthest) : INT32_MAX;
  // A mesh at most 64 units thick in z, about a millimetre, gets its textures biased towards
  // sharper mip levels. The bias is stored in the texture, so it applies to every other user of
  // that texture too. The emptiness test is needed because a mesh without vertices would also
  // measure 0.
  if (!vertices.empty() && static_cast<int64_t>(zMax) - zMin <= 64)
    for (int32_t i = 0; i < partCount; ++i)
      if (parts[static_cast<size_t>(i)].material && parts[static_cast<size_t>(i)].material->texture)
        parts[static_cast<size_t>(i)].material->texture->lodBias = -2.0f;
  // A child reaches as far as its offset plus its own radius: at (3, 4, 0) metres with radius 2 it
  // needs 7. The radii of the children must therefore be computed before their parent's.
  for (int32_t i = 0; i < childCount; ++i) {
    const DrawNode* c = children[i];
    const FixedVec3& t = c->localFrame.t;
    const int32_t distance = IntHypot3(t.x, t.y, t.z);  // negative when it does not fit
    const int64_t reach = distance < 0 ? int64_t{INT32_MAX} : int64_t{distance} + c->radius;
    radius = static_cast<int32_t>(std::clamp<int64_t>(reach, radius, INT32_MAX));
  }
}

// The former colour pointers are overwritten and not kept. Children get the off colour whichever
// way the call goes.
void RenderMesh::SetColourOverride(bool on) {
  for (RenderVertex& v : vertices) v.colour = on ? &kOverrideOn : &kOverrideOff;
  for (int32_t i = 0; i < childCount; ++i) Child(i)->SetColourOverride(false);
}

// Covers the mesh's own vertices in its own space, in metres; children are left out, and an empty
// mesh gives 0 to 0.
void RenderMesh::GetXRange(float& minX, float& maxX) const {
  minX = maxX = 0;
  for (size_t i = 0; i < vertices.size(); ++i) {
    const float x = static_cast<float>(vertices[i].position.x) * kToMetres;
    if (i == 0 || x < minX) minX = x;
    if (i == 0 || x > maxX) maxX = x;
  }
}

void RenderMesh::Draw(bool withChildren, const FixedFrame& parent, int32_t tag) {
  if (gFlatViewDistance != 0) {
    DrawFlat(withChildren, parent, nullptr, 0, false);
    return;
  }
  FixedFrame::Compose(parent, localFrame, viewFrame);
  // This drops the children as well, which is right only while radius encloses them.
  if (FrustumTestSphere(viewFrame.t, radius) == kFrustumOutside) return;
  // Children go first because each of their draws overwrites gViewPositions and gEmitted, which
  // are filled for this mesh below.
  if (withChildren)
    for (int32_t i = 0; i < childCount; ++i) Child(i)->Draw(true, viewFrame, tag);
  if (vertices.empty()) return;
  gViewPositions.resize(vertices.size());
  gEmitted.assign(vertices.size(), -1);
  for (size_t i = 0; i < vertices.size(); ++i)
    FixedFrame::TransformPoint(viewFrame, vertices[i].position, gViewPositions[i]);
  // From here to RestoreView there must be no early return, or later draws would run with the
  // identity matrix.
  const Mat4 savedView = SetIdentityView();
  bool blending = false;
  size_t firstV = 0, firstT = 0;
  for (int32_t p = 0; p < partCount; ++p) {
    const MeshPart& part = parts[static_cast<size_t>(p)];
    // Blending stays on from this part to the last, so opaque parts must all come before
    // firstAlphaPart.
    if (p == firstAlphaPart && !blending) {
      GfxSetBlendMode(1, 0, 1, 1);
      blending = true;
    }
    GfxBegin3D(part.material);
    for (int32_t k = 0; k < part.triangleCount; ++k) {
      const RenderTriangle& t = triangles[firstT + static_cast<size_t>(k)];
      FixedVec3 n;
      RotateOnly(viewFrame.m, t.normal, n);
      const FixedVec3& a = gViewPositions[t.v[0]];
      // The eye is the origin of view space, so a negative product of normal and vertex means the
      // triangle faces it. Any corner gives the same sign. The sums need 64 bits, as a product of
      // two 16.16 values soon exceeds 32.
      const int64_t dot = static_cast<int64_t>(n.x) * a.x + static_cast<int64_t>(n.y) * a.y +
                          static_cast<int64_t>(n.z) * a.z;
      if (dot >= 0) continue;
      uint16_t idx[3];
      for (int c = 0; c < 3; ++c) {
        const uint16_t vi = t.v[c];
        // A vertex is lit and added at its first use by a visible triangle and then shared, so
        // vertices seen only from behind cost no lighting.
        if (gEmitted[vi] < 0) {
          const RenderVertex& v = vertices[vi];
          FixedVec3 vn;
          RotateOnly(viewFrame.m, v.normal, vn);
          const FixedVec3& q = gViewPositions[vi];
          gEmitted[vi] = GfxVertex3D(static_cast<float>(q.x) * kToMetres, static_cast<float>(q.y) * kToMetres,
                                     static_cast<float>(q.z) * kToMetres, v.u, v.v,
                                     LightVertexColourSpecular(vn, EntryBytes(v.colour), v.flags >> 6));
        }
        idx[c] = static_cast<uint16_t>(gEmitted[vi]);
      }
      GfxTriangle(idx[0], idx[1], idx[2]);
    }
    GfxFlush3D();
    // A flush starts a new batch: the indices of emitted vertices are stale.
    for (int32_t k = 0; k < part.triangleCount; ++k)
      for (uint16_t vi : triangles[firstT + static_cast<size_t>(k)].v) gEmitted[vi] = -1;
    firstV += static_cast<size_t>(part.vertexCount);
    firstT += static_cast<size_t>(part.triangleCount);
  }
  (void)firstV;
  if (blending) GfxSetBlendMode(0, 1, 1, 1);
  RestoreView(savedView);
}

// The bone frames are combined with parent directly, without localFrame. Outside the flat view
// this path draws no children and does no culling, neither by sphere nor by facing.
void RenderMesh::DrawSkinned(const FixedFrame& parent, const FixedFrame* bones, int32_t boneCount) {
  if (gFlatViewDistance != 0) {
    DrawFlat(true, parent, bones, boneCount, false);
    return;
  }
  std::vector<FixedFrame> composed(static_cast<size_t>(std::max(boneCount, 0)));
  for (int32_t i = 0; i < boneCount; ++i) FixedFrame::Compose(parent, bones[i], composed[static_cast<size_t>(i)]);
  const View* view = gCurrentView;
  const Mat4 savedView = SetIdentityView();
  size_t firstT = 0;
  std::vector<int32_t> emitted;
  for (int32_t p = 0; p < partCount; ++p) {
    const MeshPart& part = parts[static_cast<size_t>(p)];
    GfxBegin3D(part.material);
    // The flush after each part ends the batch, so indices must not carry over to the next part.
    emitted.assign(vertices.size(), -1);
    for (int32_t k = 0; k < part.triangleCount; ++k) {
      const RenderTriangle& t = triangles[firstT + static_cast<size_t>(k)];
      uint16_t idx[3];
      for (int c = 0; c < 3; ++c) {
        const uint16_t vi = t.v[c];
        if (emitted[vi] < 0) {
          const RenderVertex& v = vertices[vi];
          // A bone number beyond the given bones falls back to the parent frame, so no read goes
          // past the array.
          const FixedFrame& f = (v.bone < composed.size()) ? composed[v.bone] : parent;
          FixedVec3 q, n;
          FixedFrame::TransformPoint(f, v.position, q);
          FixedMat3::Transform(f.m, v.normal, n);
          const uint8_t* e = EntryBytes(v.colour);
          uint32_t rgb[3] = {e[0], e[1], e[2]};
          if (view) {
            // The product with the up vector runs from -65536 to 65536, and the offset makes it 0
            // to 131072. Halved below, it weighs gLightRange: a normal pointing straight down gets
            // the base light alone, one pointing straight up base plus full range.
            const int64_t hemi = ((static_cast<int64_t>(n.x) * view->upCam.x + static_cast<int64_t>(n.y) * view->upCam.y +
                                   static_cast<int64_t>(n.z) * view->upCam.z) >> 16) + 65536;
            const int64_t s = (static_cast<int64_t>(n.x) * view->sunDirCam.x +
                               static_cast<int64_t>(n.y) * view->sunDirCam.y +
                               static_cast<int64_t>(n.z) * view->sunDirCam.z) >> 16;
            // With shift 8 a light of 256 leaves a colour as it is, so 200 stays 200; with
            // gUse2xTextures the shift is 9 and the result 100.
            const int shift = 8 + (gUse2xTextures ? 1 : 0);
            for (int ch = 0; ch < 3; ++ch) {
              int64_t light = gLightBase[ch] + ((gLightRange[ch] * (hemi / 2)) >> 16);
              // The sun only adds light; surfaces turned away from it keep the hemisphere light.
              if (s > 0) light += (s * view->sunLight[ch]) >> 16;
              rgb[ch] = static_cast<uint32_t>(std::min<int64_t>(255, std::max<int64_t>(0, (rgb[ch] * light) >> shift)));
            }
          }
          emitted[vi] = GfxVertex3D(static_cast<float>(q.x) * kToMetres, static_cast<float>(q.y) * kToMetres,
                                    static_cast<float>(q.z) * kToMetres, v.u, v.v, RgbToArgb(rgb[0], rgb[1], rgb[2]));
        }
        idx[c] = static_cast<uint16_t>(emitted[vi]);
      }
      GfxTriangle(idx[0], idx[1], idx[2]);
    }
    GfxFlush3D();
    firstT += static_cast<size_t>(part.triangleCount);
  }
  RestoreView(savedView);
}

// Takes the place of both other draw paths and skips the sphere test. With bones, the vertices
// follow them but the children still follow viewFrame.
void RenderMesh::DrawFlat(bool withChildren, const FixedFrame& parent, const FixedFrame* bones, int32_t boneCount,
                          bool plainSkins) {
  FixedFrame::Compose(parent, localFrame, viewFrame);
  if (withChildren)
    for (int32_t i = 0; i < childCount; ++i) Child(i)->DrawFlat(true, viewFrame, nullptr, 0, plainSkins);
  if (vertices.empty()) return;
  std::vector<FixedFrame> composed;
  if (bones) {
    composed.resize(static_cast<size_t>(std::max(boneCount, 0)));
    for (int32_t i = 0; i < boneCount; ++i) FixedFrame::Compose(parent, bones[i], composed[static_cast<size_t>(i)]);
  }
  std::vector<FixedVec3> pos(vertices.size()), nrm(vertices.size());
  for (size_t i = 0; i < vertices.size(); ++i) {
    // Unlike DrawSkinned, a vertex without a valid bone uses viewFrame, which includes localFrame.
    const FixedFrame& f = (bones && vertices[i].bone < composed.size()) ? composed[vertices[i].bone] : viewFrame;
    FixedFrame::TransformPoint(f, vertices[i].position, pos[i]);
    FixedMat3::Transform(f.m, vertices[i].normal, nrm[i]);
  }
  const Mat4 savedView = SetIdentityView();
  bool blending = false;
  size_t firstT = 0;
  std::vector<int32_t> emitted;
  for (int32_t p = 0; p < partCount; ++p) {
    const MeshPart& part = parts[static_cast<size_t>(p)];
    if (p == firstAlphaPart && !blending) {
      GfxSetBlendMode(1, 0, 1, 1);
      blending = true;
    }
    // Skin parts turn plain white only when the caller asks and the white material exists;
    // otherwise the part keeps its own.
    GfxBegin3D((plainSkins && (part.flags & kPartSkin) && gPlainWhiteMaterial) ? gPlainWhiteMaterial : part.material);
    emitted.assign(vertices.size(), -1);
    for (int32_t k = 0; k < part.triangleCount; ++k) {
      const RenderTriangle& t = triangles[firstT + static_cast<size_t>(k)];
      // Facing is judged by the view axis alone, which suits a view without perspective. With
      // bones the test is skipped, because the corners of a triangle may follow different frames
      // and its stored normal fits none for certain.
      if (!bones) {
        FixedVec3 n;
        FixedMat3::Transform(viewFrame.m, t.normal, n);
        if (n.z >= 1) continue;
      }
      uint16_t idx[3];
      for (int c = 0; c < 3; ++c) {
        const uint16_t vi = t.v[c];
        if (emitted[vi] < 0) {
          const RenderVertex& v = vertices[vi];
          // Moves the vertex 1000 metres deeper, the same distance DrawLitCylinder adds in 16.16
          // for orthographic views.
          emitted[vi] = GfxVertex3D(static_cast<float>(pos[vi].x) * kToMetres, static_cast<float>(pos[vi].y) * kToMetres,
                                    static_cast<float>(pos[vi].z) * kToMetres + 1000.0f, v.u, v.v,
                                    LightVertexColour(nrm[vi], EntryBytes(v.colour)));
        }
        idx[c] = static_cast<uint16_t>(emitted[vi]);
      }
      GfxTriangle(idx[0], idx[1], idx[2]);
    }
    GfxFlush3D();
    firstT += static_cast<size_t>(part.triangleCount);
  }
  if (blending) GfxSetBlendMode(0, 1, 1, 1);
  RestoreView(savedView);
}

// One call copies either the alpha parts or the others, so a mesh with both kinds takes two calls.
void RenderMesh::FillModel(Model& model, bool alphaPass) const {
  model.BeginFill();
  size_t firstV = 0, firstT = 0;
  for (int32_t p = 0; p < partCount; ++p) {
    const MeshPart& part = parts[static_cast<size_t>(p)];
    const size_t v0 = firstV, t0 = firstT;
    firstV += static_cast<size_t>(part.vertexCount);
    firstT += static_cast<size_t>(part.triangleCount);
    // The running starts are advanced above, before any skip, or the parts after a skipped one
    // would read the wrong vertices. A material the model has no part for is left out silently.
    if (((part.flags & kPartAlpha) != 0) != alphaPass) continue;
    auto it = model.materialParts.find(part.material);
    if (it == model.materialParts.end()) continue;
    const int32_t mp = it->second;
    // Vertex indices of a model part count within the part's group.
    const int32_t base = static_cast<int32_t>(model.parts[static_cast<size_t>(mp)].fillVertices.size());
    for (size_t i = v0; i < firstV; ++i) {
      const RenderVertex& v = vertices[i];
      const float pos[3] = {v.position.x * kToMetres, v.position.y * kToMetres, v.position.z * kToMetres};
      const float nrm[3] = {v.normal.x * kToMetres, v.normal.y * kToMetres, v.normal.z * kToMetres};
      const uint8_t* e = EntryBytes(v.colour);
      // The upper flag bits darken by halving: flags 0x80 give a shift of 2, so red 200 becomes
      // 50. An entry with its low flag bit set keeps full brightness.
      const int shade = (e[3] & 1) ? 0 : (v.flags >> 6);
      model.AddVertex(mp, pos, nrm, v.u, v.v, RgbToArgb(e[0] >> shade, e[1] >> shade, e[2] >> shade), 0);
    }
    for (size_t k = t0; k < firstT; ++k) {
      const RenderTriangle& t = triangles[k];
      // Turns a mesh-wide index into one within the group: with v0 = 100 and base = 40, vertex 103
      // becomes 43. The triangle may use only vertices of its own part, and base must be read
      // before AddVertex adds any.
      model.parts[static_cast<size_t>(mp)].AddTriangle(static_cast<uint16_t>(base + t.v[0] - static_cast<int32_t>(v0)),
                                                       static_cast<uint16_t>(base + t.v[1] - static_cast<int32_t>(v0)),
                                                       static_cast<uint16_t>(base + t.v[2] - static_cast<int32_t>(v0)));
    }
  }
  model.EndFill();
}

// Adds n - 1 copies turned about the x axis, evenly spread over a full circle. Each is computed
// from the first set, so rounding errors do not build up.
void RenderMesh::MakeRotatedCopies(int32_t n) {
  if (n <= 1 || vertices.empty()) return;
  const size_t vc = vertices.size(), tc = triangles.size();
  // Triangles hold 16-bit vertex indices. 5000 vertices times 14 would be 70000, so that call
  // leaves the mesh unchanged.
  if (vc * static_cast<size_t>(n) > 65535) return;
  vertices.resize(vc * static_cast<size_t>(n));
  triangles.resize(tc * static_cast<size_t>(n));
  for (int32_t k = 1; k < n; ++k) {
    const double angle = 2.0 * 3.14159265358979323846 * k / n;
    FixedMat3 rot;
    // The factor 10430 is about 65536 / (2 pi), so angles count in 65536ths of a turn: k = 1 of n
    // = 4 gives 16383, close to a quarter.
    FixedMat3::RotationX(rot, static_cast<uint32_t>(RoundToInt(static_cast<float>(angle * 10430.0))) & 0xFFFFu);
    for (size_t i = 0; i < vc; ++i) {
      RenderVertex v = vertices[i];
      FixedMat3::Transform(rot, vertices[i].position, v.position);
      FixedMat3::Transform(rot, vertices[i].normal, v.normal);
      vertices[static_cast<size_t>(k) * vc + i] = v;
    }
    for (size_t i = 0; i < tc; ++i) {
      RenderTriangle t = triangles[i];
      // Each copy refers to its own vertices: index 5 in copy 2 of a 100-vertex mesh becomes 205.
      for (uint16_t& x : t.v) x = static_cast<uint16_t>(x + k * static_cast<int32_t>(vc));
      FixedMat3::Transform(rot, triangles[i].normal, t.normal);
      triangles[static_cast<size_t>(k) * tc + i] = t;
    }
  }
  // The first part takes over all vertices and triangles, which presupposes a mesh with a single
  // part.
  if (partCount > 0) {
    parts[0].vertexCount = static_cast<int32_t>(vertices.size());
    parts[0].triangleCount = static_cast<int32_t>(triangles.size());
  }
}
