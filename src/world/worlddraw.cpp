// Drawing the track world: the model objects' levels of detail (own render
// objects with 0.95 / 1.05 hysteresis, or groups of the world's vertex-buffer
// models), the placed meshes' lit levels, the curved surfaces and revolved
// shapes through the profile mesh builder, the moved bodies, and the world's
// per-view draw with its alpha pass.
#include <algorithm>
#include <cmath>

#include "base/config.h"
#include "base/simmath.h"
#include "gfx/batch.h"
#include "gfx/colour.h"
#include "gfx/effects.h"
#include "gfx/frame.h"
#include "gfx/gametextures.h"
#include "gfx/litmesh.h"
#include "gfx/material.h"
#include "gfx/meshbuild.h"
#include "gfx/meshbuilder.h"
#include "gfx/model.h"
#include "gfx/rendermesh.h"
#include "gfx/scenemisc.h"
#include "gfx/states.h"
#include "gfx/transform.h"
#include "gfx/view.h"
#include "scene/carlook.h"
#include "vehicle/car.h"
#include "scene/cardraw.h"
#include "world/banner.h"
#include "world/collisionshape.h"
#include "world/follower.h"
#include "world/tree.h"
#include "world/trackworld.h"
#include "world/windmodel.h"

int64_t ViewSpaceCentre(const WorldObject& o, FixedVec3& out) {
  // The view position is subtracted first and the difference rotated into the camera's axes.
  // Lengths are 16.16 fixed point: an offset of 3 and 4 units (196608, 262144) returns 327680,
  // which is 5 units. The squares are summed in doubles because they can overflow integers.
  const View& v = *gCurrentView;
  const FixedVec3 rel{o.centre[0] - v.position.x, o.centre[1] - v.position.y, o.centre[2] - v.position.z};
  FixedMat3::Transform(gCameraFrame.m, rel, out);
  const double x = out.x, y = out.y, z = out.z;
  return static_cast<int64_t>(std::sqrt(x * x + y * y + z * z));
}

namespace {

constexpr float kTwoPi = 6.28318531f;

// The revolved profile of a shape through the mesh builder: N rings at
// k 2 pi / N, ring N repeating ring 0, each point through `frame`.
bool RevolveShape(const CollisionShape& shape, const FixedFrame& frame, int32_t segments, uint32_t extra,
                  const WorldSurfaceSet* surfaces) {
  // Works in three steps: collect the usable edges, compute ring 0 and start the builder with it,
  // then connect the other rings. On false the caller must not take a mesh from the builder.
  if (shape.count == 0 || shape.edges.empty() || segments < 1 || !surfaces) return false;
  const uint32_t n = std::min<uint32_t>(shape.count, kMaxShapePoints);
  std::vector<ProfileSegment> edges;
  for (const BandRecord& b : shape.edges) {
    // An edge whose surface is outside the table is left out, while the rest of the shape is still
    // built.
    if (b.surfaceIndex >= surfaces->surfaces.size()) continue;
    edges.push_back({b.surfaceIndex, b.solid, b.third, b.first, b.second});
  }
  if (edges.empty()) return false;
  float largest = 0;
  for (uint32_t i = 0; i < n; ++i) largest = std::max(largest, shape.Radius(i));
  std::vector<FixedVec3> normals(edges.size() * 2);
  auto ring = [&](int32_t k, std::vector<FixedVec3>& out) {
    // The remainder makes the last ring use exactly the angle of ring 0, so the seam closes
    // without a gap. With 4 segments the rings stand at 0, 90, 180, 270 and 0 degrees.
    const float a = kTwoPi * static_cast<float>(k % segments) / static_cast<float>(segments);
    const float s = sim::Sin(a), c = sim::Cos(a);
    out.resize(n);
    for (uint32_t i = 0; i < n; ++i) {
      const FixedVec3 local{FloatToFixed(-s * shape.Radius(i)), FloatToFixed(c * shape.Radius(i)),
                            FloatToFixed(shape.Height(i))};
      FixedFrame::TransformPoint(frame, local, out[i]);
    }
    // Each edge's profile normal (-dh, dr) turned to the ring's angle and
    // through the frame, once for each end of the edge.
    for (size_t e = 0; e < edges.size(); ++e) {
      // The profile's direction decides the side the normal faces. A vertical edge running
      // downwards (dr 0, dh -1) gives (-s, c, 0), away from the axis; running upwards it gives the
      // opposite. A flat edge running outwards faces up.
      const uint32_t pa = std::min<uint32_t>(edges[e].first, n - 1), pb = std::min<uint32_t>(edges[e].last, n - 1);
      const float dr = shape.Radius(pb) - shape.Radius(pa), dh = shape.Height(pb) - shape.Height(pa);
      const float len = std::sqrt(dr * dr + dh * dh);
      // An edge of zero length has no direction and keeps the local up vector, which avoids a
      // division by zero.
      FixedVec3 local{0, 0, 65536};
      if (len > 0) local = {FloatToFixed(dh * s / len), FloatToFixed(-dh * c / len), FloatToFixed(dr / len)};
      FixedVec3 turned;
      FixedMat3::Transform(frame.m, local, turned);
      // The frame may carry a scale, which would otherwise change the length of the normal.
      turned.Normalize();
      normals[2 * e] = normals[2 * e + 1] = turned;
    }
  };
  std::vector<FixedVec3> points;
  // Ring 0 has to be computed before Run, which is handed pointers to these two arrays. Later
  // rings overwrite the same arrays.
  ring(0, points);
  MeshBuildRun run;
  run.segmentCount = static_cast<int32_t>(edges.size());
  run.segments = edges.data();
  run.surfaces = surfaces;
  run.pointCount = static_cast<int32_t>(n);
  run.firstRing = points.data();
  run.firstNormals = normals.data();
  run.ringTotal = segments;
  run.extra = extra;
  // The largest radius shared out over the segments: radius 8 with 16 segments gives 0.5.
  run.ringScale = largest / static_cast<float>(segments);
  if (!gMeshBuilder.Run(run)) return false;
  for (int32_t k = 1; k <= segments; ++k) {
    ring(k, points);
    gMeshBuilder.ConnectRing(points.data(), normals.data());
  }
  return true;
}

}  // namespace

int32_t gTreesOff = 0;
int32_t gClothObjectsOff = 0;

// BuildVertexBuffers sets the parts' materials through this function and MergeLevelIntoModel looks
// them up through it. A part without a material is found only if null maps to the same pointer
// both times.
Material* WorldBufferMaterial(Material* m) { return m ? m : GfxCreateMaterial(nullptr, 0, 0, 1, 1, nullptr); }

// --- Model objects -----------------------------------------------------------

void ModelObject::ReleaseRenderObject() {
  // The limits go back to near 0 and far -1, where -1 means no far limit to DrawLevel.
  renderObject.reset();
  renderNear = 0;
  renderFar = -1;
}

LitMeshObject* ModelObject::LitLevel() const {
  // The type is checked before the cast because DrawLevel also stores a plain RenderObject here
  // for distances past the last level.
  if (!renderObject || renderObject->TypeId() != 2) return nullptr;
  return static_cast<LitMeshObject*>(renderObject.get());
}

void ModelObject::SetRenderLimits(int32_t level) {
  // The limits overlap so that an object near a boundary does not rebuild back and forth. With far
  // distances 100 and 200, level 0 is held up to 105 and level 1 from 95 to 210.
  renderFar = RoundToInt(1.05f * static_cast<float>(levels[level].farDistance));
  renderNear = level == 0 ? 0 : RoundToInt(0.95f * static_cast<float>(levels[level - 1].farDistance));
}

void ModelObject::Draw() {
  // A moved object is drawn at its body's place by DrawMovableObjects instead.
  if (moved) return;
  FixedVec3 view;
  const int64_t length = ViewSpaceCentre(*this, view);
  const int32_t visibility = FrustumTestSphere(view, radius);
  if (visibility == kFrustumOutside) {
    // The mask holds for one draw, so a culled object must clear it too or old lights would carry
    // over to the next one.
    lightMask = 0;
    return;
  }
  int32_t distance = 0;
  // Measured to the near side of the bounding sphere, and 0 when the view is inside it. An opaque
  // object with one level whose level 0 is in a world buffer needs no distance, so the step is
  // skipped.
  if (transparency != 0 || distanceLevels || levels[0].worldModel < 0)
    distance = static_cast<int32_t>(std::clamp<int64_t>(length - radius, 0, INT32_MAX));
  if (transparency == 0) {
    DrawLevel(distance, false, nullptr, visibility);
    return;
  }
  // Transparent objects wait for DrawBuffersAndAlpha. Value 1 is inserted by distance, other
  // nonzero values through InsertLeading. The light mask stays set until that deferred draw.
  DepthSortEntry* e = transparency == 1 ? gDepthSortList.Insert(distance) : gDepthSortList.InsertLeading();
  if (e) {
    e->object = this;
    e->kind = 0;
  }
}

void ModelObject::DrawLevel(int32_t distance, bool immediate, LightSet* lights, int32_t visibility) {
  // An object without distance levels always uses distance 0. Otherwise the scale shifts the
  // switching points: with a scale of 2, a distance of 60 is treated as 120.
  distance = distanceLevels ? RoundToInt(static_cast<float>(distance) * gLodScale) : 0;
  const int32_t count = std::clamp<int32_t>(levelCount, 0, 4);
  // Finds the first level that reaches the distance. With far distances 100 and 300, a distance of
  // 100 gives level 0, 101 gives level 1, and 301 gives 2, which equals count and means past the
  // last level.
  int32_t level = 0;
  while (level < count && levels[level].farDistance < distance) ++level;
  // This path is open only to objects whose level 0 went into a world buffer; others draw from
  // their own render objects at every level.
  if (levels[0].worldModel >= 0 && gTrackWorld && !gTrackWorld->worldModels.empty()) {
    if (level < count && levels[level].worldModel >= 0 &&
        levels[level].worldModel < static_cast<int32_t>(gTrackWorld->worldModels.size())) {
      Model* m = gTrackWorld->worldModels[static_cast<size_t>(levels[level].worldModel)];
      // Normally the group is just queued and DrawBuffersAndAlpha draws the whole model later. An
      // immediate call comes after that point, so it must draw the queue itself.
      m->QueueGroup(levels[level].group, lightMask);
      if (immediate) {
        m->DrawQueue(nullptr, nullptr);
        if (lightMask) m->DrawShadowedQueue(0, nullptr, lights);
      }
      lightMask = 0;
      return;
    }
    // A level that fitted no buffer draws from its own render object.
    if (level < count && levels[level].worldModel >= 0) {
      // The level names a model outside the present list, so nothing is drawn for it in this pass.
      lightMask = 0;
      return;
    }
  }
  lightMask = 0;
  // The test uses the widened limits of the level held now, not the level just chosen, and this is
  // what makes the overlap in SetRenderLimits work.
  if (renderObject && (distance < renderNear || (renderFar != -1 && distance > renderFar))) ReleaseRenderObject();
  if (!renderObject) {
    if (level < count) {
      BuildLod(level, 0);
    } else {
      // A plain render object marks the range past the last level. It is kept until the distance
      // falls below that level's far distance, so the levels are not tried again on each draw.
      renderObject = std::make_unique<RenderObject>();
      renderNear = count > 0 ? levels[count - 1].farDistance : 0;
      renderFar = -1;
    }
  }
  // BuildLod can leave the pointer null, for example when the object has no shared model.
  if (renderObject) renderObject->Draw(visibility);
}

// Copies the lit level built beforehand by BuildLod into the model as one group. Without a lit
// level nothing is recorded, so the object goes on drawing by itself.
void ModelObject::MergeLevelIntoModel(Model& model, int32_t modelIndex, int32_t level) {
  if (level < 0 || level >= levelCount) return;
  const LitMeshObject* lit = LitLevel();
  if (!lit) return;
  levels[level].worldModel = modelIndex;
  levels[level].group = model.BeginFill();
  // The parts lie one after another in the mesh's vertex and triangle arrays. These offsets must
  // advance for skipped parts too, or the later parts would read the wrong ranges.
  size_t firstV = 0, firstT = 0;
  for (const MeshPart& part : lit->parts) {
    const size_t vEnd = firstV + static_cast<size_t>(std::max(0, part.vertexCount));
    const size_t tEnd = firstT + static_cast<size_t>(std::max(0, part.triangleCount));
    auto found = model.materialParts.find(WorldBufferMaterial(part.material));
    if (found != model.materialParts.end() && vEnd <= lit->vertices.size() && tEnd <= lit->triangles.size()) {
      const int32_t p = found->second;
      // Earlier objects may already have put vertices into this material's part, so the new
      // indices start after them.
      const int32_t base = static_cast<int32_t>(model.parts[static_cast<size_t>(p)].fillVertices.size());
      for (size_t i = firstV; i < vEnd; ++i) {
        const LitVertex& v = lit->vertices[i];
        const float pos[3] = {static_cast<float>(v.position.x) / 65536.0f, static_cast<float>(v.position.y) / 65536.0f,
                              static_cast<float>(v.position.z) / 65536.0f};
        model.AddVertex(p, pos, v.normal, v.u, v.v, v.colour, 0);
      }
      const uint32_t lo = static_cast<uint32_t>(firstV), hi = static_cast<uint32_t>(vEnd);
      for (size_t i = firstT; i < tEnd; ++i) {
        const auto& t = lit->triangles[i];
        // A triangle that reaches outside its part's vertices cannot be renumbered into the
        // material's part and is dropped.
        if (t[0] < lo || t[0] >= hi || t[1] < lo || t[1] >= hi || t[2] < lo || t[2] >= hi) continue;
        // For a part starting at vertex 40 and a base of 100, index 42 becomes 102. The vertex
        // limit per material keeps the result within 16 bits.
        auto local = [&](uint32_t k) { return static_cast<uint16_t>(base + static_cast<int32_t>(k - lo)); };
        // The second and third corners change places, which reverses the winding of the triangle.
        model.parts[static_cast<size_t>(p)].AddTriangle(local(t[0]), local(t[2]), local(t[1]));
      }
    }
    firstV = vEnd;
    firstT = tEnd;
  }
  model.EndFill();
}

// --- Placed meshes -----------------------------------------------------------

void MeshObject::DropRenderObject() {
  // Without a model index BuildLod might have nothing to rebuild from, so the present object is
  // kept.
  if (modelIndex >= 0) ReleaseRenderObject();
}

void MeshObject::BuildLod(int32_t level, int32_t mode) {
  (void)mode;
  SharedModelRecord* m = const_cast<SharedModelRecord*>(Model());
  // A level count of 0 is treated as one level, so level 0 can still be built. Level 3 is the
  // highest.
  if (!m || level < 0 || level >= std::max<int32_t>(levelCount, 1) || level > 3) return;
  FixedFrame frame;
  FixedMat3 unscaled;
  PlacementFrame(m->scale, &frame, &unscaled);
  // Kind 1 revolves a profile shape and kind 0 builds from a mesh model. A record that has neither
  // leaves the old render object and its limits alone.
  if (m->kind == 1 && m->shape && gTrackWorld) {
    const ModelLevel& l = levels[level];
    auto lit = std::make_unique<LitMeshObject>();
    // At least 3 segments are used, as fewer enclose no volume. If the shape cannot be revolved,
    // the empty lit mesh is still stored, so DrawLevel does not retry on each draw.
    if (RevolveShape(*m->shape, frame, std::max<int32_t>(l.segments, 3), l.flagWord, &gTrackWorld->surfaces))
      gMeshBuilder.BuildLitObject(*lit, nullptr, 0, 0);
    for (const BandRecord& b : m->shape->edges) {
      if (b.surfaceIndex >= gTrackWorld->surfaces.surfaces.size()) continue;
      const WorldSurface& s = gTrackWorld->surfaces.surfaces[b.surfaceIndex];
      // These marks are only raised here, never cleared. Draw reads transparency to decide between
      // drawing at once and the depth-sorted list.
      if (s.alpha) transparency = 1;
      if (s.alphaTest) secondMaterial = 1;
    }
    renderObject = std::move(lit);
  } else if (m->kind == 0 && m->model) {
    QmeObject& model = *m->model;
    LoadMeshMaterials(model, true, false, 0, 0xFFFFFFFFu);
    auto lit = std::make_unique<LitMeshObject>();
    // A start light's lamps take the colour words of their materials (the
    // lamp groups switch them): the colour entries of the lamp surfaces are
    // given the colours for the build and put back after it.
    std::vector<ColourCodeEntry> kept;
    if (IsStartLight()) {
      // The model is shared, so colours left behind here would show on other objects built from
      // it.
      kept = model.colourCodes.entries;
      for (ColourCodeEntry& e : model.colourCodes.entries) {
        // Each entry is followed through mapping, first surface and material to the colour word.
        // An index out of range at any step leaves the entry as it was.
        if (e.mapping >= model.mappings.size()) continue;
        const uint32_t surface = model.mappings[e.mapping].surface[0];
        if (surface >= model.surfaces.size() || model.surfaces[surface].material >= model.materials.size()) continue;
        const uint32_t c = model.materials[model.surfaces[surface].material].colour;
        if (c == 0xFFFFFFFFu) continue;  // not a lamp
        // Red is in the lowest byte: 0x00FF8040 gives red 0x40, green 0x80 and blue 0xFF.
        e.red = static_cast<uint8_t>(c), e.green = static_cast<uint8_t>(c >> 8), e.blue = static_cast<uint8_t>(c >> 16);
      }
    }
    BuildLitMesh(model, *lit, frame, unscaled, level, 0);
    if (IsStartLight()) model.colourCodes.entries = kept;
    transparency = 0;
    // A first alpha part of 255 means the mesh has none, so it stays opaque. Bit 0 of the record's
    // second byte selects value 2, which Draw queues through InsertLeading.
    if (lit->firstAlphaPart != 255) transparency = (m->bytes[1] & 1) ? 2 : 1;
    secondMaterial = lit->alphaTest;
    renderObject = std::move(lit);
  } else {
    return;
  }
  SetRenderLimits(level);
}

RenderMesh* SharedModelRecord::BuildMesh() {
  // Built once and kept until ReleaseObjectMeshes drops it; each later call returns the same mesh.
  // The record stays its owner.
  if (renderMesh) return renderMesh.get();
  // The scale in 16.16 fixed point: 1.5 becomes 98304.
  const int32_t scale16 = RoundToInt(scale * 65536.0f);
  if (kind == 0 && model) {
    LoadMeshMaterials(*model, true, false, 0, 0xFFFFFFFFu);
    renderMesh = std::make_unique<RenderMesh>();
    MeshBuildParams p;
    p.xScale = p.yzScale = scale16;
    BuildRenderMesh(*model, *renderMesh, p);
  } else if (kind == 1 && shape && gTrackWorld) {
    FixedFrame frame;
    FixedMat3 m{};
    // The scale goes on the diagonal of a frame at the origin. It is thus part of the mesh's
    // points, and DrawAt needs only a rotation and a position.
    for (int i = 0; i < 3; ++i) m.m[i][i] = scale16;
    FixedFrame::Set(frame, m, FixedVec3{0, 0, 0});
    renderMesh = std::make_unique<RenderMesh>();
    // The shape's value is the segment count, held to 5..64: a value of 3 gives 5 segments. After
    // a failure the mesh stays empty and is not tried again until it is released.
    if (RevolveShape(*shape, frame, static_cast<int32_t>(std::clamp<uint32_t>(shape->value, 5, 64)), 0,
                     &gTrackWorld->surfaces))
      gMeshBuilder.FillRenderMesh(*renderMesh);
  }
  return renderMesh.get();
}

void SharedModelRecord::DrawAt(const FixedMat3& rotation, const FixedVec3& position) {
  RenderMesh* mesh = gCurrentView ? BuildMesh() : nullptr;
  if (!mesh) return;
  const View& v = *gCurrentView;
  FixedFrame frame;
  // The object's rotation is joined with the camera's, and its place is taken relative to the view
  // before being rotated, so the mesh is drawn directly in camera space.
  FixedMat3::Multiply(gCameraFrame.m, rotation, frame.m);
  const FixedVec3 rel{position.x - v.position.x, position.y - v.position.y, position.z - v.position.z};
  FixedMat3::Transform(gCameraFrame.m, rel, frame.t);
  mesh->Draw(true, frame, 0);
}

void MeshObject::DrawBody() {
  SharedModelRecord* m = const_cast<SharedModelRecord*>(Model());
  // The placement in the object's own fields is not used: orientation and position come from the
  // body.
  if (!m || !body) return;
  FixedMat3 rotation;
  Mat3::ToFixed(body->orientation, rotation);
  m->DrawAt(rotation, body->position);
}

// --- Curved surfaces -----------------------------------------------------------

void CurveObject::BuildDrawnLevel(int32_t level) {
  if (level < 0 || level >= levelCount || curves.empty() || bands.empty() || !surfaceTable || !gTrackWorld) return;
  const std::vector<WorldSurface>& table = *surfaceTable;
  for (const BandRecord& b : bands) {
    // One band with an unknown surface gives up the whole level, whereas a band with a bad curve
    // index is merely left out of the profile below.
    if (b.surfaceIndex >= table.size()) return;
    if (table[b.surfaceIndex].alpha) transparency = 1;
    if (table[b.surfaceIndex].alphaTest) secondMaterial = 1;
  }
  const int32_t segments = std::max<int32_t>(levels[level].segments, 1);
  std::vector<ProfileSegment> profile;
  for (const BandRecord& b : bands) {
    if (b.first >= curves.size() || b.second >= curves.size()) continue;
    profile.push_back({b.surfaceIndex, b.solid, b.third, b.first, b.second});
  }
  if (profile.empty()) return;
  // Every row is computed before the build starts, because the normals of a row need the rows
  // before and after it. N segments have N + 1 rows.
  std::vector<std::vector<FixedVec3>> rows(static_cast<size_t>(segments) + 1);
  for (int32_t r = 0; r <= segments; ++r) RowPoints(r, segments, rows[static_cast<size_t>(r)]);
  // Band normals of a row: across the band and along the surface, facing up.
  std::vector<FixedVec3> normals(profile.size() * 2);
  auto rowNormals = [&](int32_t r) {
    // At the first and last rows the missing neighbour is replaced by the row itself, giving a
    // one-sided direction along the surface instead of a read outside the array.
    const std::vector<FixedVec3>& prev = rows[static_cast<size_t>(std::max(r - 1, 0))];
    const std::vector<FixedVec3>& next = rows[static_cast<size_t>(std::min(r + 1, segments))];
    const std::vector<FixedVec3>& here = rows[static_cast<size_t>(r)];
    for (size_t b = 0; b < profile.size(); ++b) {
      for (int end = 0; end < 2; ++end) {
        // Each end of a band takes the along direction from its own curve, so the two ends may
        // have different normals on a bend or twist.
        const size_t a = end ? profile[b].last : profile[b].first;
        const FixedVec3& p0 = here[profile[b].first];
        const FixedVec3& p1 = here[profile[b].last];
        const double u[3] = {(static_cast<double>(p1.x) - p0.x), (static_cast<double>(p1.y) - p0.y),
                             (static_cast<double>(p1.z) - p0.z)};
        const double w[3] = {(static_cast<double>(next[a].x) - prev[a].x), (static_cast<double>(next[a].y) - prev[a].y),
                             (static_cast<double>(next[a].z) - prev[a].z)};
        // The cross product of the across and along directions: (1, 0, 0) and (0, 1, 0) give (0,
        // 0, 1). Doubles hold the products, which can exceed 32-bit integers.
        double n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
        const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        FixedVec3 out{0, 0, 65536};
        if (len > 0) {
          // The result depends on the order of the curves, so a downward normal is turned round to
          // make the surface lit from above.
          const double sign = n[2] < 0 ? -1.0 : 1.0;
          out = {static_cast<int32_t>(sign * n[0] / len * 65536.0), static_cast<int32_t>(sign * n[1] / len * 65536.0),
                 static_cast<int32_t>(sign * n[2] / len * 65536.0)};
        }
        normals[2 * b + static_cast<size_t>(end)] = out;
      }
    }
    // The same array is returned each time, so a row's normals must be used before the next call
    // overwrites them.
    return normals.data();
  };
  MeshBuildRun run;
  run.segmentCount = static_cast<int32_t>(profile.size());
  run.segments = profile.data();
  run.surfaces = &gTrackWorld->surfaces;
  run.pointCount = static_cast<int32_t>(curves.size());
  run.firstRing = rows[0].data();
  run.firstNormals = rowNormals(0);
  run.ringTotal = segments;
  run.extra = levels[level].flagWord;
  // The average width shared out over the segments: 8 units with 4 segments gives 2. Without a
  // width it falls back to 1.
  run.ringScale = averageWidth > 0 ? static_cast<float>(averageWidth) / 65536.0f / static_cast<float>(segments) : 1.0f;
  // A failed run leaves the render object and its limits unchanged.
  if (!gMeshBuilder.Run(run)) return;
  for (int32_t r = 1; r <= segments; ++r) gMeshBuilder.ConnectRing(rows[static_cast<size_t>(r)].data(), rowNormals(r));
  auto lit = std::make_unique<LitMeshObject>();
  gMeshBuilder.BuildLitObject(*lit, nullptr, 0, 0);
  renderObject = std::move(lit);
  // The same 5 percent overlap as in SetRenderLimits, but cut towards zero: a far distance of 30
  // gives 31.5 and so 31.
  renderFar = static_cast<int32_t>(1.05 * levels[level].farDistance);
  renderNear = level == 0 ? 0 : static_cast<int32_t>(0.95 * levels[level - 1].farDistance);
}

// --- Profile strips ---------------------------------------------------------------

void OrientTexture(uint32_t orientation, float u, float v, float out[2]) {
  // Each row holds a 2 by 2 turn and an offset that brings the unit square back onto itself. The
  // point (0.25, 0) becomes (0, 0.75), (0.75, 1) and (1, 0.25) for orientations 1, 2 and 3. Higher
  // bits of the orientation are ignored.
  static const float kOrient[4][6] = {{1, 0, 0, 1, 0, 0}, {0, 1, -1, 0, 0, 1}, {-1, 0, 0, -1, 1, 1}, {0, -1, 1, 0, 1, 0}};
  const float* t = kOrient[orientation & 3];
  out[0] = t[0] * u + t[1] * v + t[4];
  out[1] = t[2] * u + t[3] * v + t[5];
}

void StripObject::Draw() {
  // Triangles are stored as four bytes, three point indices and a side mask, so fewer than four
  // bytes hold none.
  if (triangles.size() < 4 || points.empty() || !gTrackWorld) return;
  const std::vector<WorldSurface>& table = gTrackWorld->surfaces.surfaces;
  if (surfaceIndex >= table.size()) return;
  const WorldSurface& surface = table[surfaceIndex];
  FixedVec3 view;
  ViewSpaceCentre(*this, view);
  if (FrustumTestSphere(view, radius) == kFrustumOutside) return;
  const View& v = *gCurrentView;
  const float c = sim::Cos(heading), s = sim::Sin(heading);
  const float ex = static_cast<float>(static_cast<int64_t>(centre[0]) - v.position.x);
  const float ey = static_cast<float>(static_cast<int64_t>(centre[1]) - v.position.y);
  // The sign tells on which side of the strip's vertical plane the view lies. At heading 0 with
  // the view at a smaller y than the centre, ey is positive and the side is 0x80. The normal below
  // then becomes (0, -1, 0), towards the viewer.
  const uint8_t side = ey * c - ex * s >= 0.0f ? 0x80 : 0x40;
  if (!(flags & side)) return;
  const float sign = side == 0x40 ? 1.0f : -1.0f;
  const FixedVec3 normal{FloatToFixed(-s * sign), FloatToFixed(c * sign), 0};
  // Without the texture bit or a material, the strip is drawn in the surface's average colour on
  // plain white.
  const bool textured = (flags & 8) && surface.material;
  const uint32_t colour = LightVertexColourWorld(normal, textured ? surface.lit : surface.average);
  // Texture coordinates over the points' box (along and height).
  int32_t aLo = points[0].along, aHi = aLo, hLo = points[0].height, hHi = hLo;
  for (const StripPointRecord& p : points) {
    aLo = std::min(aLo, p.along), aHi = std::max(aHi, p.along);
    hLo = std::min(hLo, p.height), hHi = std::max(hHi, p.height);
  }
  // A span of at least 1 keeps the divisions below valid when the points share one position or one
  // height.
  const float aSpan = std::max(1.0f, static_cast<float>(static_cast<int64_t>(aHi) - aLo));
  const float hSpan = std::max(1.0f, static_cast<float>(static_cast<int64_t>(hHi) - hLo));
  // The points are transformed to camera space here, so the view matrix must be off during the
  // batch. It is put back at the end for the objects drawn next.
  GfxSetViewMatrix(nullptr);
  GfxBegin3D(textured ? surface.material : gPlainWhiteMaterial);
  std::vector<uint16_t> emitted(points.size());
  for (size_t i = 0; i < points.size(); ++i) {
    FixedVec3 w;
    PointWorld(1, static_cast<int32_t>(i), w);
    const FixedVec3 rel{w.x - v.position.x, w.y - v.position.y, w.z - v.position.z};
    FixedVec3 cam;
    FixedMat3::Transform(gCameraFrame.m, rel, cam);
    const StripPointRecord& p = points[i];
    // Scales and offsets are in 64ths: a scale of 64 covers the strip's length once and 128 twice.
    // V starts at 1 at the lowest point, before the offset, and falls with height for a positive
    // scale.
    const float U = static_cast<float>(static_cast<int64_t>(p.along) - aLo) / aSpan * (surface.uScale / 64.0f) +
                    surface.uOffset / 64.0f;
    const float V = 1.0f - surface.vOffset / 64.0f -
                    static_cast<float>(static_cast<int64_t>(p.height) - hLo) / hSpan * (surface.vScale / 64.0f);
    float uv[2];
    OrientTexture(surface.orientation, U, V, uv);
    // The returned vertex numbers are kept by point index, since the triangles refer to points and
    // several can share one.
    emitted[i] = GfxVertex3D(static_cast<float>(cam.x) / 65536.0f, static_cast<float>(cam.y) / 65536.0f,
                             static_cast<float>(cam.z) / 65536.0f, uv[0], uv[1], colour);
  }
  for (size_t k = 0; k + 4 <= triangles.size(); k += 4) {
    // A triangle is drawn only if its mask includes the side being viewed; one with both bits
    // shows from either side.
    if (!(triangles[k + 3] & side)) continue;
    const uint8_t a = triangles[k], b = triangles[k + 1], d = triangles[k + 2];
    if (a >= points.size() || b >= points.size() || d >= points.size()) continue;
    GfxTriangle(emitted[d], emitted[b], emitted[a]);
  }
  GfxFlush3D();
  const Mat4 restored = CameraViewMatrix();
  GfxSetViewMatrix(&restored);
}

// --- The world ------------------------------------------------------------------

void TrackWorld::Draw(const uint8_t* viewerFlags, int32_t lateralSlot, int32_t shadowCount, int32_t firstNode,
                      int32_t lastNode, const void* knowledge) {
  // Nothing is drawn while the loader is at work or without a view. The objects come first, as
  // they fill the buffer queues and the depth list that DrawBuffersAndAlpha then empties onto the
  // screen.
  if (loaderStage != 0 || !gCurrentView) return;
  const Mat4 view = CameraViewMatrix();
  GfxSetViewMatrix(&view);
  ComputeViewLightTerms();
  const uint32_t bit = ActiveConfigBit();
  const int32_t slot = std::clamp(lateralSlot, 0, 7);
  if (drawnLampRevision != lampRevision) {
    // The lamp colours changed: the start lights are built again.
    drawnLampRevision = lampRevision;
    for (int32_t i = 0; i < std::clamp(startLightCount, 0, 16); ++i)
      if (startLights[i]) startLights[i]->DropRenderObject();
  }
  // The settings as this pass sees them: 2 switches a feature off, and the
  // mirror pass, which doubles them, also 1.
  const bool treesOff = (gConfig.noTrees & 6) != 0;
  if (!treesOff) TreeObject::PrepareSphereView();
  gTreesOff = treesOff ? 1 : 0;
  gClothObjectsOff = ClothObjectsOffFor(gConfig.noFlags);
  for (size_t i = 0; i < objects.size(); ++i) {
    WorldObject& o = *objects[i];
    if (!o.ActiveFor(bit)) continue;
    // With a cell list, an object's index picks its byte and the slot picks the bit in it. Objects
    // past the last cell are skipped. A null list leaves just the test for the active
    // configuration.
    if (viewerFlags && (i >= static_cast<size_t>(kFollowerCells) || !(viewerFlags[i] & (1u << slot)))) continue;
    o.Draw();
  }
  DrawMarshals();
  // The two switches hold during this pass only; left on, they would affect tree and cloth draws
  // made elsewhere.
  gTreesOff = 0;
  gClothObjectsOff = 0;
  DrawBuffersAndAlpha(shadowCount, firstNode, lastNode, knowledge);
}

const uint8_t* TrackWorld::ViewerCells(int32_t array, int32_t node, int32_t* slot) {
  *slot = 0;
  // A null result means no restriction, which is how Draw treats it, so failures here show too
  // many objects and not too few.
  if (!currentPath || array < 0 || array > 2 || node < 0 || node >= static_cast<int32_t>(currentPath->nodes.size()))
    return nullptr;
  // A path without visibility lists restricts nothing: every object drawn.
  if (currentPath->base[array].count == 0) return nullptr;
  if (!viewFollower) viewFollower = std::make_unique<PathFollower>();
  PathFollower& f = *viewFollower;
  // The cells were worked out for one path, direction and object count. If any of these changes,
  // the follower is located afresh instead of being moved along.
  const uint32_t key[3] = {static_cast<uint32_t>(reversed), static_cast<uint32_t>(objects.size()),
                           static_cast<uint32_t>(layoutObjectCount)};
  if (f.path != currentPath || f.node < 0 || !std::equal(key, key + 3, viewFollowerKey)) {
    // Located at the node's own point, which belongs to the node.
    const PathNode& n = currentPath->nodes[static_cast<size_t>(node)];
    if (f.Locate(n.x, n.y, 1) < 0 || !f.path) return nullptr;
    std::copy(key, key + 3, viewFollowerKey);
  }
  // Each array is the base with the deltas of the nodes up to the current
  // one: moving is toggling the nodes in between.
  for (; f.node < node; ++f.node) f.ToggleNodeCells(f.node + 1);
  // Toggling twice restores a cell, so going back toggles the nodes being left. From node 3 to 5
  // nodes 4 and 5 are toggled; from 5 to 3, nodes 5 and 4.
  for (; f.node > node; --f.node) f.ToggleNodeCells(f.node);
  const PathNode& n = currentPath->nodes[static_cast<size_t>(node)];
  *slot = n.LateralSlot(gCurrentView->position.x, gCurrentView->position.y);
  return f.cells[array];
}

void TrackWorld::DrawBuffersAndAlpha(int32_t shadowCount, int32_t firstNode, int32_t lastNode, const void* knowledge) {
  (void)shadowCount;
  for (Model* m : worldModels) {
    // Draws the groups queued by DrawLevel during the object loop, before the marks and the
    // transparent objects that blend over them.
    m->DrawQueue(nullptr, nullptr);
    if (gConfig.shadowMode > 0) m->DrawShadowedQueue(0, nullptr, nullptr);
  }
  // A non-null knowledge pointer draws the marks even when the setting switches them off.
  if ((gConfig.noRubber & 6) == 0 || knowledge) {
    DrawRubberMarks(firstNode, lastNode);
    DrawSkidMarks(firstNode, lastNode);
    GfxSetBlendMode(0, 1, 1, 1);
  }
  WalkAlphaList(gDepthSortList, [](const DepthSortEntry& e) {
    if (!e.object) return;
    // The kind decides the cast: 1 is a car, and ModelObject::Draw stores 0. An entry queued with
    // the wrong kind would be read as the wrong type.
    if (e.kind == 1) {
      DrawCarDeferredAlpha(*static_cast<Car*>(e.object), true);
    } else {
      auto* o = static_cast<ModelObject*>(e.object);
      FixedVec3 view;
      ViewSpaceCentre(*o, view);
      // Immediate, because the world models' queues were already drawn above. The frustum result
      // is not stored in the entry, so it is worked out again.
      o->DrawLevel(e.key, true, nullptr, FrustumTestSphere(view, o->radius));
    }
  });
}

void TrackWorld::DrawRubberMarks(int32_t first, int32_t last) {
  if (!aiPath || aiPath->nodes.size() < 2) return;
  const std::vector<PathNode>& nodes = aiPath->nodes;
  const int32_t count = static_cast<int32_t>(nodes.size());
  // The pair 0, 0 stands for the whole path.
  if (first == 0 && last == 0) first = 0, last = count;
  Material* material = GfxGetMaterial("RACELINEALPHA", 0, 0, 1, 0, nullptr);
  GfxBegin3D(material);
  GfxSetBlendMode(1, 0, 1, 0);
  int32_t quads = 0;
  auto emit = [](const RubberSample& s, float u) {
    return GfxVertex3D(static_cast<float>(s.point[0]) / 65536.0f, static_cast<float>(s.point[1]) / 65536.0f,
                       static_cast<float>(s.point[2]) / 65536.0f, u, 0.5f, s.colour);
  };
  for (int32_t i = 0; i < count; ++i) {
    // A range may run over the end of the path: from 90 to 10 on 100 nodes takes 90..99 and 0..9.
    // Equal nonzero ends take every node.
    const bool inRange = first < last ? (first <= i && i < last) : (i >= first || i < last);
    const int32_t j = i + 1 < count ? i + 1 : 0;
    // The strip from the last node back to the first is drawn only on a closed path, marked by bit
    // 0 of the path's flags.
    if (!inRange || (j == 0 && !(aiPath->flags & 1))) continue;
    const PathNode& a = nodes[static_cast<size_t>(i)];
    const PathNode& b = nodes[static_cast<size_t>(j)];
    bool any = false;
    // The top byte of the colour is its opacity. A strip whose six samples are all fully
    // transparent is skipped.
    for (int k = 0; k < 3; ++k) any = any || (a.samples[k].colour >> 24) || (b.samples[k].colour >> 24);
    if (!any) continue;
    uint16_t va[3], vb[3];
    for (int k = 0; k < 3; ++k) {
      // The three samples across the line get u values of 0, 0.5 and 1, and the two quads below
      // meet at the middle one.
      va[k] = emit(a.samples[k], 0.5f * static_cast<float>(k));
      vb[k] = emit(b.samples[k], 0.5f * static_cast<float>(k));
    }
    for (int k = 0; k < 2; ++k) GfxQuad(va[k], vb[k], vb[k + 1], va[k + 1]);
    // The batch is flushed every 1024 quads, or 512 strips with 6 vertices each. Each strip emits
    // its own vertices, so no vertex number is carried over into the new batch.
    if ((quads += 2) >= 1024) {
      quads = 0;
      GfxFlush3D();
      GfxBegin3D(material);
    }
  }
  GfxFlush3D();
}

void TrackWorld::DrawMovableObjects() {
  if (loaderStage != 0 || !gCurrentView) return;
  // These are the objects that ModelObject::Draw passes over once they are moved; without a body
  // there is no place to draw them at.
  for (MeshObject* o : grid.movables)
    if (o && o->moved && o->body) o->DrawBody();
}

void TrackWorld::ReleaseObjectMeshes() {
  for (auto& o : objects) {
    // The cast below relies on every solid object being a ModelObject. Their levels are built
    // again on a later draw.
    if (!o->IsSolid()) continue;
    static_cast<ModelObject&>(*o).ReleaseRenderObject();
  }
  for (auto& o : objects)
    if (o->TypeId() == 5) static_cast<SharedModelObject&>(*o).ReleaseMesh();
  // The records stay in place and lose only their meshes, which BuildMesh makes again when next
  // needed.
  for (SharedModelRecord& m : sharedModels) m.renderMesh.reset();
}
