/*
 * Sweeps a profile of line segments from ring to ring and joins neighbouring rings with triangles.
 * Run comes first: it copies the segments, sorts them into material batches and emits ring 0 if
 * given; ConnectRing then adds one ring and the strip back to the last. Vertices carry chains of
 * variants, split by segment and colour, and the triangles point at these. BuildLitObject or
 * FillRenderMesh finally turns the variants into output vertices, batch by batch. Colours are kept
 * as pointers, so the surface table must stay alive until then.
 */
#include "gfx/meshbuilder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <utility>

#include "gfx/colour.h"
#include "gfx/display.h"
#include "gfx/gametextures.h"
#include "gfx/litmesh.h"
#include "gfx/material.h"
#include "gfx/meshbuild.h"
#include "gfx/rendermesh.h"
#include "gfx/texture.h"
#include "gfx/texture_image.h"
#include "gfx/worldsurface.h"

MeshBuilder gMeshBuilder;

namespace {

constexpr FixedVec3 kUp{0, 0, 65536};

bool IsZero(const FixedVec3& v) { return v.x == 0 && v.y == 0 && v.z == 0; }

// f is a 16.16 fraction: 32768 gives the middle and 65536 exactly b. The difference is taken in 64
// bits because two int32 values can lie further apart than an int32 holds.
FixedVec3 Lerp(const FixedVec3& a, const FixedVec3& b, uint32_t f) {
  auto l = [f](int32_t p, int32_t q) {
    return static_cast<int32_t>(p + ((static_cast<int64_t>(q) - p) * static_cast<int64_t>(f) >> 16));
  };
  return {l(a.x, b.x), l(a.y, b.y), l(a.z, b.z)};
}

// Scales a vector to 16.16 unit length. Opposite normals can add up to nothing, and such a sum
// becomes the up vector instead of a division by zero.
FixedVec3 UnitOrUp(int64_t x, int64_t y, int64_t z) {
  const double len = std::sqrt(static_cast<double>(x) * x + static_cast<double>(y) * y + static_cast<double>(z) * z);
  if (len < 1) return kUp;
  return {RoundToInt(static_cast<float>(x * 65536.0 / len)), RoundToInt(static_cast<float>(y * 65536.0 / len)),
          RoundToInt(static_cast<float>(z * 65536.0 / len))};
}

}  // namespace

// Null when there is no surface table or the number is out of range. Run refuses such segments, so
// the emitting methods use the result unchecked.
const WorldSurface* MeshBuilder::SurfaceOf(int32_t segment) const {
  const uint32_t s = segments_[static_cast<size_t>(segment)].surface;
  return run_.surfaces && s < run_.surfaces->surfaces.size() ? &run_.surfaces->surfaces[s] : nullptr;
}

// The last cut is the end of the segment, so three cuts make three cells and four vertices.
// Without pattern mode only the two ends count.
int32_t MeshBuilder::VerticesOfSegment(int32_t segment) const {
  const WorldSurface* s = SurfaceOf(segment);
  return run_.patternMode && s ? static_cast<int32_t>(s->cuts.size()) + 1 : 2;
}

// Emissions of one segment at a ring: two at a texture seam (one ends the
// repeat, one starts the next), one at the first and the last ring.
int32_t MeshBuilder::EmissionsAt(int32_t segment, int32_t ring) const {
  // Must follow the same seam rule as EmitRing, because ConnectRing reserves room by it. With
  // repeatRings 8 and ringScale 1, ring 8 counts twice unless it is the last, and ring 7 once.
  const WorldSurface* s = SurfaceOf(segment);
  if (!run_.patternMode || !s || !s->material || !s->material->texture) return 1;
  const int32_t n = std::max(1, static_cast<int32_t>(std::lround(static_cast<float>(s->repeatRings) * run_.ringScale)));
  if (ring % n != 0 || ring == 0 || ring == run_.ringTotal) return 1;
  return 2;
}

bool MeshBuilder::Run(const MeshBuildRun& run) {
  vertices_.clear();
  triangles_.clear();
  variants_.clear();
  batches_.clear();
  ringIndex_ = 0;
  // The old build is already cleared at this point, so a refused run leaves the builder empty.
  if (run.segmentCount < 0 || run.segmentCount > kMaxSegments || (run.segmentCount > 0 && !run.segments)) return false;
  // This copies pointers, not what they point to: the surfaces and sample colours are read again
  // while rings are added and when the output is built.
  run_ = run;
  segments_.clear();
  // A segment that names a point outside the ring is dropped without failing the run. Segment
  // numbers from here on count the kept ones only.
  for (int32_t s = 0; s < run.segmentCount; ++s)
    if (run.segments[s].first < run.pointCount && run.segments[s].last < run.pointCount)
      segments_.push_back(run.segments[s]);
  run_.segmentCount = static_cast<int32_t>(segments_.size());
  for (int32_t s = 0; s < run_.segmentCount; ++s)
    if (!SurfaceOf(s)) return false;
  // The first ring is kept for closing a revolution.
  const int32_t points = std::max(0, run.pointCount);
  // A copy is kept, so closing the ring later does not depend on the caller's array.
  firstRing_.assign(run.firstRing ? run.firstRing : nullptr, run.firstRing ? run.firstRing + points : nullptr);
  // Segment normals follow the working copy's segments.
  firstNormals_.clear();
  // The same test as for the segments picks the normals, two per segment. Otherwise a dropped
  // segment would shift the normals of those after it.
  if (run.firstNormals)
    for (int32_t s = 0; s < run.segmentCount; ++s)
      if (run.segments[s].first < run.pointCount && run.segments[s].last < run.pointCount) {
        firstNormals_.push_back(run.firstNormals[2 * s]);
        firstNormals_.push_back(run.firstNormals[2 * s + 1]);
      }
  // The batches and segment states have to exist before the first ring is emitted, since EmitRing
  // records its vertex numbers in them.
  Prepare();
  if (run.firstRing) AddRing(run.firstRing, firstNormals_.empty() ? nullptr : firstNormals_.data());
  return true;
}

// Resets the segment states, assigns batches and adds up the triangles one ring step can need.
void MeshBuilder::Prepare() {
  verticesPerRing_ = trianglesPerRing_ = 0;
  // Outside pattern mode this single batch serves the whole mesh.
  if (!run_.patternMode) batches_.push_back({0, 0, run_.noMaterial ? nullptr : gPlainWhiteMaterial});
  for (int32_t s = 0; s < run_.segmentCount; ++s) {
    SegmentState& st = state_[s];
    st = SegmentState{};
    const WorldSurface* surf = SurfaceOf(s);
    const int32_t cuts = static_cast<int32_t>(surf->cuts.size());
    if (run_.patternMode) {
      // Segments are grouped by the material pointer, so two surfaces with the same material share
      // a batch.
      Material* key = run_.byName ? GfxGetMaterial(surf->textureName, gUse2xTextures, 0, 1, 0, nullptr) : surf->material;
      int32_t found = -1;
      for (size_t b = 0; b < batches_.size(); ++b)
        if (batches_[b].material == key) found = static_cast<int32_t>(b);
      if (found < 0 && static_cast<int32_t>(batches_.size()) < kMaxBatches) {
        // The sky and flag values come from the first surface that uses the material; later ones
        // in the batch do not change them.
        batches_.push_back({surf->skyOrEnv, static_cast<uint8_t>((surf->flags >> 3) & 1), key});
        found = static_cast<int32_t>(batches_.size()) - 1;
      }
      // Once the batch table is full, a segment with a new material goes into batch 0 and is drawn
      // with that material.
      st.batch = std::max(found, 0);
      verticesPerRing_ += cuts + 1;
      // An upper bound: two triangles a cell, or four in four-colour mode. Holes and tiny
      // triangles make the real number smaller.
      trianglesPerRing_ += 2 * cuts * (run_.fourColour ? 2 : 1);
    } else {
      verticesPerRing_ += 2;
      trianglesPerRing_ += 2;
    }
  }
}

int32_t MeshBuilder::AddVertex(const FixedVec3& position, const FixedVec3& normal, float u, float v,
                               uint32_t orientation) {
  // The -1 means no variant yet. A vertex no triangle uses keeps it and never reaches the output,
  // which is built from variants.
  Vertex x{position, normal, -1, 0, 0};
  ApplyTextureOrientation(orientation, u, v, x.u, x.v);
  vertices_.push_back(x);
  return static_cast<int32_t>(vertices_.size()) - 1;
}

// Adds one segment's vertices in a row from first to last point and returns the number of the
// first. The callers rely on that run: vertex j of the segment is first + j.
int32_t MeshBuilder::Emit(int32_t segment, const FixedVec3* points, const FixedVec3* normals, float v) {
  const ProfileSegment& seg = segments_[static_cast<size_t>(segment)];
  const WorldSurface* s = SurfaceOf(segment);
  float h = 0;
  if (s->material && s->material->texture && s->material->texture->width > 0) {
    // Half a texel is kept clear at either edge so that filtering does not pick up the opposite
    // side. At width 256 that is 0.5 / 256; a compressed format gets four times as much, two
    // texels.
    h = 0.5f / static_cast<float>(s->material->texture->width);
    if (TexFormatCompressed(s->material->texture->format)) h *= 4;
  }
  const float uStart = s->uOffset / 64.0f + h, width = s->uScale / 64.0f - 2 * h;
  // Without normals zero vectors are stored, which AddTriangle takes as a sign to use the face
  // normal.
  const FixedVec3 none{};
  const FixedVec3& n0 = normals ? normals[2 * segment] : none;
  const FixedVec3& n1 = normals ? normals[2 * segment + 1] : none;
  const FixedVec3& p0 = points[seg.first];
  const FixedVec3& p1 = points[seg.last];
  const int32_t first = AddVertex(p0, n0, uStart, v, s->orientation);
  if (run_.patternMode)
    for (size_t j = 0; j + 1 < s->cuts.size(); ++j) {
      const uint32_t f = s->cuts[j];
      AddVertex(Lerp(p0, p1, f), Lerp(n0, n1, f), uStart + width * static_cast<float>(f) / 65536.0f, v,
                s->orientation);
    }
  AddVertex(p1, n1, uStart + width, v, s->orientation);
  return first;
}

// Emits the profile once for the current ring and notes two starts per segment: curFirst for the
// strip that ends here and nextFirst for the one that begins here. They differ only at a texture
// seam.
void MeshBuilder::EmitRing(const FixedVec3* points, const FixedVec3* normals) {
  for (int32_t s = 0; s < run_.segmentCount; ++s) {
    const WorldSurface* surf = SurfaceOf(s);
    SegmentState& st = state_[s];
    const float h = (surf->material && surf->material->texture && surf->material->texture->width > 0)
                        ? 0.5f / static_cast<float>(surf->material->texture->width) *
                              (TexFormatCompressed(surf->material->texture->format) ? 4.0f : 1.0f)
                        : 0.0f;
    // The usable height shrinks by the margin at both ends, and the offset moves in by one margin.
    const float span = surf->vScale / 64.0f - 2 * h, offset = surf->vOffset / 64.0f + h;
    const int32_t n =
        std::max(1, static_cast<int32_t>(std::lround(static_cast<float>(surf->repeatRings) * run_.ringScale)));
    const int32_t r = ringIndex_ % n;
    const bool textured = run_.patternMode && surf->material && surf->material->texture;
    // A seam ring would need two texture heights at once: the end of one repeat and the start of
    // the next. Hence two sets of vertices at the same place, except at the first and last ring,
    // which have a strip on one side only.
    if (textured && r == 0) {
      if (ringIndex_ == 0) {
        st.curFirst = st.nextFirst = Emit(s, points, normals, 1 - offset);
      } else if (ringIndex_ == run_.ringTotal) {
        st.curFirst = st.nextFirst = Emit(s, points, normals, 1 - (span + offset));
      } else {
        st.curFirst = Emit(s, points, normals, 1 - (span + offset));
        st.nextFirst = Emit(s, points, normals, 1 - offset);
      }
    } else {
      // Between seams the height follows the ring's share of the repeat: ring 2 of 8 lies a
      // quarter of the span past the offset.
      st.curFirst = st.nextFirst =
          Emit(s, points, normals, 1 - (static_cast<float>(r) / static_cast<float>(n) * span + offset));
    }
  }
}

void MeshBuilder::AddRing(const FixedVec3* points, const FixedVec3* normals) { EmitRing(points, normals); }

// Emits the first ring's points again instead of reusing its vertices, since the texture height
// differs at the end of the sweep.
void MeshBuilder::AddClosingRing() {
  EmitRing(firstRing_.data(), firstNormals_.empty() ? nullptr : firstNormals_.data());
}

void MeshBuilder::AdvanceRing() {
  for (int32_t s = 0; s < run_.segmentCount; ++s) state_[s].prevFirst = state_[s].nextFirst;
}

// Adds the next ring and joins it to the last one; null points close the sweep on the first ring.
void MeshBuilder::ConnectRing(const FixedVec3* points, const FixedVec3* normals) {
  if (!points && firstRing_.empty()) return;
  const int32_t ring = ringIndex_ + 1;
  // A seam ring's textured segments are emitted twice: count them so.
  int32_t need = 0;
  for (int32_t s = 0; s < run_.segmentCount; ++s) need += VerticesOfSegment(s) * EmissionsAt(s, ring);
  // All room is checked before anything changes, with three new variants assumed per triangle. A
  // ring that does not fit is skipped whole, and the ring number and segment states stay as they
  // were.
  if (VertexCount() + need > kMaxVertices || TriangleCount() + trianglesPerRing_ > kMaxTriangles ||
      VariantCount() + 3 * trianglesPerRing_ > kMaxVariants)
    return;
  // Has to come before the new ring is emitted, because EmitRing overwrites nextFirst. The ring
  // number must be raised first too, as the texture height depends on it.
  for (int32_t s = 0; s < run_.segmentCount; ++s) state_[s].prevFirst = state_[s].nextFirst;
  ringIndex_ = ring;
  if (points)
    AddRing(points, normals);
  else
    AddClosingRing();
  for (int32_t s = 0; s < run_.segmentCount; ++s) {
    SegmentState& st = state_[s];
    const WorldSurface* surf = SurfaceOf(s);
    const int32_t P = st.prevFirst, C = st.curFirst;
    if (!run_.patternMode) {
      if (surf->flags & kSurfaceHasPattern) {
        // The cell between the two rings is cut along the diagonal from P + 1 to C, and both
        // halves run the same way round.
        AddTriangle(P, P + 1, C, surf->lit, s);
        AddTriangle(P + 1, C + 1, C, surf->lit, s);
      }
    } else if (surf->rowCount > 0) {
      // The pattern rows repeat along the sweep: with four rows, the strip at counter 5 uses row
      // 1.
      const uint32_t row = static_cast<uint32_t>(st.counter) % surf->rowCount;
      for (uint32_t j = 0; j < surf->cuts.size(); ++j) {
        const int32_t pj = P + static_cast<int32_t>(j), cj = C + static_cast<int32_t>(j);
        if (!run_.fourColour) {
          const uint32_t index = surf->CellColour(row, j, 0, false);
          // Index 255 is a hole in the pattern: no triangle is made.
          if (index == 255) continue;
          const uint8_t* colour = reinterpret_cast<const uint8_t*>(&surf->palette[index]);
          AddTriangle(pj, pj + 1, cj, colour, s);
          AddTriangle(pj + 1, cj + 1, cj, colour, s);
        } else {
          const int32_t corner[4] = {pj, cj, pj + 1, cj + 1};
          // Each triangle leaves out one corner of the cell. Numbers 0 and 2 cover the cell along
          // one diagonal, 1 and 3 along the other, so a cell with all four colours set is covered
          // twice and one with holes can show a half.
          static const int kCorners[4][3] = {{0, 2, 3}, {2, 3, 1}, {3, 1, 0}, {1, 0, 2}};
          for (int k = 0; k < 4; ++k) {
            const uint32_t index = surf->CellColour(row, j, k, true);
            if (index == 255) continue;
            const uint8_t* colour = reinterpret_cast<const uint8_t*>(&surf->palette[index]);
            AddTriangle(corner[kCorners[k][0]], corner[kCorners[k][1]], corner[kCorners[k][2]], colour, s);
          }
        }
      }
    }
    // Counts connected rings even where nothing was drawn, so that holes do not shift the pattern.
    ++st.counter;
  }
}

// Adds a triangle and finds or makes a variant for each corner. All refusals come before the first
// change, so a false result leaves the mesh untouched.
bool MeshBuilder::AddTriangle(int32_t a, int32_t b, int32_t c, const uint8_t* colour, int32_t segment) {
  const int32_t idx[3] = {a, b, c};
  for (int32_t i : idx)
    if (i < 0 || i >= VertexCount()) return false;
  if (TriangleCount() >= kMaxTriangles || VariantCount() + 3 > kMaxVariants) return false;
  // Refuses a triangle with an edge shorter than 256 on all three axes, 1/256 of a unit. Such
  // slivers arise where profile points or rings meet and have no reliable normal.
  for (int k = 0; k < 3; ++k) {
    const FixedVec3& p = vertices_[static_cast<size_t>(idx[k])].position;
    const FixedVec3& q = vertices_[static_cast<size_t>(idx[(k + 1) % 3])].position;
    if (std::llabs(static_cast<int64_t>(q.x) - p.x) < 256 && std::llabs(static_cast<int64_t>(q.y) - p.y) < 256 &&
        std::llabs(static_cast<int64_t>(q.z) - p.z) < 256)
      return false;
  }
  Triangle t{};
  TriangleUnitNormal(vertices_[static_cast<size_t>(a)].position, vertices_[static_cast<size_t>(b)].position,
                     vertices_[static_cast<size_t>(c)].position, t.normal);
  for (int k = 0; k < 3; ++k) {
    Vertex& v = vertices_[static_cast<size_t>(idx[k])];
    int32_t found = -1, last = -1;
    for (int32_t i = v.firstVariant; i >= 0; i = variants_[static_cast<size_t>(i)].next) {
      const Variant& x = variants_[static_cast<size_t>(i)];
      // The four colour bytes are compared, not the pointers, so equal colours from different
      // palette entries share a variant.
      if (x.segment == segment && std::memcmp(x.colour, colour, 4) == 0) {
        found = i;
        break;
      }
      last = i;
    }
    if (found < 0) {
      // Colour flag bit 2 forces the up normal; otherwise the vertex normal is used, or the face
      // normal if that is zero. Later triangles reuse the variant, so the first one decides the
      // normal.
      Variant x{segment, colour, (colour[3] & 4) ? kUp : (!IsZero(v.normal) ? v.normal : t.normal), idx[k], -1};
      variants_.push_back(x);
      found = static_cast<int32_t>(variants_.size()) - 1;
      // New variants go to the end of the chain. The order matters, as BuildLitObject takes the
      // normal of the first match.
      if (last >= 0)
        variants_[static_cast<size_t>(last)].next = found;
      else
        v.firstVariant = found;
    }
    t.v[k] = idx[k];
    t.variant[k] = found;
  }
  t.batch = state_[segment].batch;
  t.colour = colour;
  triangles_.push_back(t);
  return true;
}

// Samples are numbered like the variants, so the array needs an entry for each. Colour flag bit 0
// makes the variant ignore its sample.
uint32_t MeshBuilder::LitColour(const Variant& v, const FixedVec3& normal, int32_t sample) const {
  if (!run_.sampleColours || (v.colour[3] & 1)) return ComputeVertexLight(v.colour, normal, 0);
  // A light sample scales the variant's colour; without its flag bit 0 it
  // carries ambient light only, so the surface takes no sun term.
  const uint32_t s = run_.sampleColours[sample];
  // 255 leaves a channel unchanged: colour 200 with sample 128 gives 200 * 128 / 255 = 100.
  const uint8_t lit[4] = {static_cast<uint8_t>(v.colour[0] * (s & 0xFF) / 255),
                          static_cast<uint8_t>(v.colour[1] * ((s >> 8) & 0xFF) / 255),
                          static_cast<uint8_t>(v.colour[2] * ((s >> 16) & 0xFF) / 255), v.colour[3]};
  return ((s >> 24) & 1) ? ComputeVertexLight(lit, normal, 0) : RgbToArgb(lit[0], lit[1], lit[2]);
}

// Lights the variants, optionally splits triangles, then writes vertices and triangles grouped by
// batch. With no variants the output is just cleared.
void MeshBuilder::BuildLitObject(LitMeshObject& out, const SplitEntry* splits, int32_t splitCount,
                                 int32_t spareVertices) {
  out.Clear();
  if (variants_.empty()) return;
  // The normal of a variant: that of the first variant of the same segment
  // on its vertex.
  auto normalOf = [&](const Variant& x) {
    for (int32_t i = vertices_[static_cast<size_t>(x.vertex)].firstVariant; i >= 0;
         i = variants_[static_cast<size_t>(i)].next)
      if (variants_[static_cast<size_t>(i)].segment == x.segment) return variants_[static_cast<size_t>(i)].normal;
    return x.normal;
  };
  struct Built {
    LitVertex v;
    int32_t batch;
    const uint8_t* colour;
    FixedVec3 normal;
  };
  std::vector<Built> built;
  built.reserve(variants_.size());
  // One entry per variant in the same order, so the variant numbers in the triangles also index
  // this list.
  for (size_t i = 0; i < variants_.size(); ++i) {
    const Variant& x = variants_[i];
    const Vertex& vx = vertices_[static_cast<size_t>(x.vertex)];
    Built b;
    b.normal = normalOf(x);
    b.v.position = vx.position;
    b.v.normal[0] = b.normal.x / 65536.0f, b.v.normal[1] = b.normal.y / 65536.0f, b.v.normal[2] = b.normal.z / 65536.0f;
    b.v.u = vx.u;
    b.v.v = vx.v;
    b.v.colour = LitColour(x, b.normal, static_cast<int32_t>(i));
    b.batch = state_[x.segment].batch;
    b.colour = x.colour;
    built.push_back(b);
  }
  struct Tri {
    int32_t v[3];
    int32_t batch;
  };
  std::vector<Tri> tris;
  for (const Triangle& t : triangles_) tris.push_back({{t.variant[0], t.variant[1], t.variant[2]}, t.batch});
  // Refinement: midpoints made once per edge, within the spare room.
  std::map<std::pair<int32_t, int32_t>, int32_t> cache;
  const size_t limit = built.size() + static_cast<size_t>(std::max(0, spareVertices));
  auto midpoint = [&](int32_t a, int32_t b) -> int32_t {
    // The key is sorted, so two triangles that run along an edge in opposite directions find the
    // same midpoint and no crack opens.
    const auto key = std::make_pair(std::min(a, b), std::max(a, b));
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    // -1 means no room. Midpoints made earlier are still found, as the cache is asked first.
    if (built.size() >= limit || static_cast<int32_t>(cache.size()) >= kMaxSplitEdges) return -1;
    const Built &p = built[static_cast<size_t>(a)], &q = built[static_cast<size_t>(b)];
    // Batch and base colour come from end a. The colour is lit anew with the averaged normal
    // below, not averaged from the two ends.
    Built m = p;
    m.v.position = Lerp(p.v.position, q.v.position, 32768);
    m.normal = UnitOrUp(static_cast<int64_t>(p.normal.x) + q.normal.x, static_cast<int64_t>(p.normal.y) + q.normal.y,
                        static_cast<int64_t>(p.normal.z) + q.normal.z);
    m.v.normal[0] = m.normal.x / 65536.0f, m.v.normal[1] = m.normal.y / 65536.0f, m.v.normal[2] = m.normal.z / 65536.0f;
    m.v.u = (p.v.u + q.v.u) / 2;
    m.v.v = (p.v.v + q.v.v) / 2;
    Variant x{0, p.colour, m.normal, 0, -1};
    m.v.colour = run_.sampleColours ? LitColour(x, m.normal, a) : ComputeVertexLight(p.colour, m.normal, 0);
    built.push_back(m);
    cache.emplace(key, static_cast<int32_t>(built.size()) - 1);
    return static_cast<int32_t>(built.size()) - 1;
  };
  for (int32_t i = 0; splits && i < splitCount; ++i) {
    const SplitEntry& e = splits[i];
    // The number is checked against the growing list, so an entry can split a triangle made by an
    // earlier one.
    if (e.triangle >= tris.size() || e.mode < 1 || e.mode > 3) continue;
    // Taken by value, because adding triangles below can move the array.
    Tri t = tris[e.triangle];
    // Rotate so the two split edges are (0, 1) and (1, 2).
    const int rot = e.mode - 1;
    const int32_t a = t.v[rot % 3], b = t.v[(rot + 1) % 3], c = t.v[(rot + 2) % 3];
    const int32_t mab = midpoint(a, b), mbc = midpoint(b, c);
    // Without room for both midpoints the triangle stays whole; a midpoint already made may then
    // remain unused.
    if (mab < 0 || mbc < 0) continue;
    // The corner at b replaces the old triangle, and the four-sided rest is added as two more, all
    // with the same winding.
    tris[e.triangle] = {{mab, b, mbc}, t.batch};
    tris.push_back({{a, mab, mbc}, t.batch});
    tris.push_back({{a, mbc, c}, t.batch});
  }
  // One part a batch, vertices and triangles gathered in batch order.
  std::vector<int32_t> remap(built.size(), -1);
  for (size_t b = 0; b < batches_.size(); ++b) {
    MeshPart part;
    part.material = batches_[b].material;
    part.flags = static_cast<uint8_t>(batches_[b].skyOrEnv | (batches_[b].flag3 << 1));
    const uint32_t base = static_cast<uint32_t>(out.vertices.size());
    for (size_t i = 0; i < built.size(); ++i)
      if (built[i].batch == static_cast<int32_t>(b)) {
        remap[i] = static_cast<int32_t>(out.vertices.size());
        out.vertices.push_back(built[i].v);
      }
    for (const Tri& t : tris)
      if (t.batch == static_cast<int32_t>(b))
        out.triangles.push_back({static_cast<uint32_t>(remap[static_cast<size_t>(t.v[0])]),
                                 static_cast<uint32_t>(remap[static_cast<size_t>(t.v[1])]),
                                 static_cast<uint32_t>(remap[static_cast<size_t>(t.v[2])])});
    part.vertexCount = static_cast<int32_t>(out.vertices.size() - base);
    part.triangleCount = 0;
    for (const Tri& t : tris) part.triangleCount += t.batch == static_cast<int32_t>(b);
    if (part.vertexCount > 0 || part.triangleCount > 0) out.parts.push_back(part);
  }
}

// Writes the variants as a mesh that owns its colours. Unlike BuildLitObject it keeps each
// variant's own normal and does no lighting.
void MeshBuilder::FillRenderMesh(RenderMesh& mesh) {
  mesh.Free();
  // The vertices point into this array, so it must not grow past its reserve. One colour per
  // variant at most keeps it within.
  mesh.ownColours.reserve(variants_.size());
  mesh.parts.assign(batches_.size(), MeshPart{});
  std::vector<int32_t> remap(variants_.size(), -1);
  for (size_t b = 0; b < batches_.size(); ++b) {
    // The slot moves on only after a batch that produced something, so empty batches leave no gap.
    MeshPart& part = mesh.parts[static_cast<size_t>(mesh.partCount)];
    part.material = batches_[b].material;
    part.flags = static_cast<uint8_t>(batches_[b].skyOrEnv | (batches_[b].flag3 << 1));
    for (size_t i = 0; i < variants_.size(); ++i) {
      const Variant& x = variants_[i];
      // Triangle corners are 16-bit, so the mesh stops at 65535 vertices. Variants past that keep
      // -1 in remap, and the triangles that use them are left out.
      if (state_[x.segment].batch != static_cast<int32_t>(b) || mesh.vertices.size() >= 65535) continue;
      const Vertex& vx = vertices_[static_cast<size_t>(x.vertex)];
      ColourCodeEntry e;
      e.red = x.colour[0], e.green = x.colour[1], e.blue = x.colour[2], e.flags = x.colour[3];
      mesh.ownColours.push_back(e);
      RenderVertex r;
      r.position = vx.position;
      r.normal = x.normal;
      r.u = vx.u;
      r.v = vx.v;
      r.colour = &mesh.ownColours.back();
      remap[i] = static_cast<int32_t>(mesh.vertices.size());
      mesh.vertices.push_back(r);
      ++part.vertexCount;
    }
    for (const Triangle& t : triangles_) {
      if (t.batch != static_cast<int32_t>(b)) continue;
      if (remap[static_cast<size_t>(t.variant[0])] < 0 || remap[static_cast<size_t>(t.variant[1])] < 0 ||
          remap[static_cast<size_t>(t.variant[2])] < 0)
        continue;
      RenderTriangle r;
      // Render meshes keep their corners in the reverse of the file order.
      for (int k = 0; k < 3; ++k) r.v[2 - k] = static_cast<uint16_t>(remap[static_cast<size_t>(t.variant[k])]);
      r.normal = t.normal;
      // Colours and vertices are added in step, so a vertex number also finds its colour.
      r.colour = &mesh.ownColours[static_cast<size_t>(remap[static_cast<size_t>(t.variant[0])])];
      mesh.triangles.push_back(r);
      ++part.triangleCount;
    }
    if (part.vertexCount > 0 || part.triangleCount > 0) ++mesh.partCount;
    else part = MeshPart{};
  }
  mesh.ComputeBounds();
}
