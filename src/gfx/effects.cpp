/*
 * Keeps drifting particles in a packed array and tyre marks in a ring of linked segments, and
 * draws both as blended quads. StepParticles ages and moves the particles, and DrawParticles
 * derives size and opacity from the same ages. A caller extends a mark by passing AddSkidMark the
 * handle it returned last; DrawSkidMarks then walks the ring from its oldest segment and joins
 * linked neighbours. A full particle array refuses new entries, while a full ring overwrites its
 * oldest.
 */
#include "gfx/effects.h"

#include <algorithm>
#include <cmath>

#include "base/config.h"
#include "gfx/batch.h"
#include "gfx/material.h"
#include "gfx/states.h"
#include "gfx/transform.h"
#include "gfx/view.h"
#include "services/world.h"

ParticleList gParticles;
SkidMarks gSkidMarks;
int32_t gSkidBatchesDrawn = 0;

void ClearParticles() { gParticles.count = 0; }

void AddParticle(const FixedVec3& position, const FixedVec3& velocity, int32_t startSize, int32_t endSize,
                 const uint8_t colour[4], int32_t lifetime) {
  if (gParticles.count >= ParticleList::kMax || lifetime <= 0) return;
  Particle& p = gParticles.particles[gParticles.count++];
  p.position = position;
  p.velocity = velocity;
  p.startSize = startSize;
  p.endSize = endSize;
  for (int i = 0; i < 4; ++i) p.colour[i] = colour[i];
  p.age = 0;
  p.lifetime = lifetime;
}

void StepParticles() {
  float wind[3] = {0, 0, 0};
  World().WindVector(wind);
  int32_t w[3];
  for (int i = 0; i < 3; ++i) w[i] = FloatToFixed(wind[i]);
  int32_t i = 0;
  while (i < gParticles.count) {
    Particle& p = gParticles.particles[i];
    p.age += 10;
    // f is the spent part of the life in 16.16 and k the square of the rest. With lifetime 1000,
    // age 870 gives k = 1107 and the particle stays; age 880 gives 943 and it is removed, near 7/8
    // of its life.
    const int64_t f = (static_cast<int64_t>(p.age) << 16) / p.lifetime;
    const int64_t t = 65536 - f;
    const int64_t k = t * t / 65536;
    if (k > 1024) {
      int32_t* pos = &p.position.x;
      const int32_t* vel = &p.velocity.x;
      for (int a = 0; a < 3; ++a) {
        // The velocity blends from the particle's own towards the wind as k falls. 655/65536 is
        // about 0.01, so a velocity is the distance covered in 100 steps.
        const int64_t v = w[a] + (static_cast<int64_t>(vel[a] - w[a]) * k) / 65536;
        pos[a] += static_cast<int32_t>(v * 655 / 65536);
      }
      ++i;
    } else {
      // The last particle fills the gap and i stays put, so the moved one still gets its step in
      // this pass. Array order is not kept.
      if (i != gParticles.count - 1) p = gParticles.particles[gParticles.count - 1];
      --gParticles.count;
    }
  }
}

void DrawParticles() {
  if (gParticles.count == 0) return;
  const int32_t m = 255 - RoundToInt(gConfig.dustLod * 96.0f);
  const Mat4 savedView = gViewMatrix;
  // The corners below are already in camera space, so the scene's view matrix is set aside until
  // after the flush.
  GfxSetViewMatrix(nullptr);
  GfxBegin3D(GfxGetMaterial("DUSTALPHA", 0, 0, 1, 0, nullptr));
  GfxSetBlendMode(1, 0, 1, 0);
  const View& view = *gCurrentView;
  for (int32_t i = 0; i < gParticles.count; ++i) {
    const Particle& p = gParticles.particles[i];
    const int64_t f = (static_cast<int64_t>(p.age) << 16) / p.lifetime;
    const int32_t s = p.startSize + static_cast<int32_t>((static_cast<int64_t>(p.endSize - p.startSize) * f) >> 16);
    const FixedVec3 d{p.position.x - view.position.x, p.position.y - view.position.y, p.position.z - view.position.z};
    FixedVec3 c;
    FixedMat3::Transform(gCameraFrame.m, d, c);
    // Opacity ramps from 0 to m between depths 1.0 and 2.0, so dust does not pop at the camera:
    // c.z = 98304 (1.5) gives half of m.
    if (c.z <= 65536) continue;
    const int64_t a = c.z < 131072 ? (static_cast<int64_t>(m) * (c.z - 65536)) >> 16 : m;
    const int64_t alpha = (p.colour[3] * (((65536 - f) * a) / 65536)) / 256;
    const uint32_t colour = static_cast<uint32_t>(std::clamp<int64_t>(alpha, 0, 255)) << 24 |
                            static_cast<uint32_t>(p.colour[0]) << 16 | static_cast<uint32_t>(p.colour[1]) << 8 |
                            p.colour[2];
    const float x = static_cast<float>(c.x) / 65536.0f, y = static_cast<float>(c.y) / 65536.0f;
    const float z = static_cast<float>(c.z) / 65536.0f, h = static_cast<float>(s) / 65536.0f;
    const uint16_t v0 = GfxVertex3D(x - h, y + h, z, 0, 0, colour);
    const uint16_t v1 = GfxVertex3D(x + h, y + h, z, 1, 0, colour);
    const uint16_t v2 = GfxVertex3D(x - h, y - h, z, 0, 1, colour);
    const uint16_t v3 = GfxVertex3D(x + h, y - h, z, 1, 1, colour);
    GfxQuad(v0, v1, v3, v2);
  }
  GfxFlush3D();
  GfxSetBlendMode(0, 1, 1, 1);
  GfxSetViewMatrix(&savedView);
}

// ---------------------------------------------------------------------------
// Skid marks

void ClearSkidMarks() {
  gSkidMarks.writeIndex = 0;
  gSkidMarks.wrapped = 0;
  // AddSkidMark follows s.next when it reuses a segment, so a stale link would blank part of a new
  // mark.
  for (SkidSegment& s : gSkidMarks.segments) s.prev = s.next = nullptr;
}

int32_t AddSkidMark(const FixedVec3& edgeA, const FixedVec3& edgeB, float intensity, int32_t handle,
                    uint16_t pathNode) {
  SkidMarks& r = gSkidMarks;
  if (handle < -1 || handle >= SkidMarks::kSegments) handle = -1;
  SkidSegment* prev = nullptr;
  int32_t counter = 0;
  const uint8_t dark = static_cast<uint8_t>(std::clamp(RoundToInt(intensity * 255.0f), 0, 255));
  // The first three calls lay three segments (counters 0, 1, 2). The next seven drag the third
  // along, with 9 falling back to 1, and the eleventh lays a fourth; from then on a segment is
  // added once in eight calls.
  if (handle != -1) {
    SkidSegment& h = r.segments[handle];
    counter = (h.stepCounter + 1) % 256;
    if (counter >= 3) {
      if (counter == 9) counter = 1;
      h.edgeA = edgeA;
      h.edgeB = edgeB;
      h.pathNode = pathNode;
      h.stepCounter = static_cast<uint8_t>(counter);
      // A segment without prev starts a strip and keeps darkness 0, so the mark fades in over its
      // first quad.
      if (h.prev) h.darkness = dark;
      return handle;
    }
    prev = &h;
  }
  const int32_t index = r.writeIndex;
  SkidSegment& s = r.segments[index];
  // The follower of the overwritten segment becomes the start of its strip. Without this it would
  // be joined by a long quad to the new position.
  if (s.next && s.next != &s) {
    s.next->prev = nullptr;
    s.next->darkness = 0;
  }
  if (prev == &s) prev = nullptr;  // the ring came round to the mark's own segment
  s.edgeA = edgeA;
  s.edgeB = edgeB;
  s.pathNode = pathNode;
  if (prev) {
    s.prev = prev;
    prev->next = &s;
    s.darkness = dark;
  } else {
    s.prev = nullptr;
    s.darkness = 0;
  }
  s.stepCounter = static_cast<uint8_t>(counter);
  s.next = nullptr;
  s.batchTag = 255;
  if (++r.writeIndex == SkidMarks::kSegments) {
    r.writeIndex = 0;
    r.wrapped = 1;
  }
  return index;
}

// Fading the oldest part hides the overwriting. In a full ring (n = 8192, faded = 512) order 128
// gives factor 0.25, so darkness 200 becomes 50.
uint32_t SkidSegmentAlpha(uint8_t darkness, int32_t order, int32_t n) {
  const int32_t faded = n > 7680 ? n - 7680 : 0;
  float factor = 1.0f;
  if (order < faded) factor = 1.0f - static_cast<float>(faded - order) / 512.0f;
  return static_cast<uint32_t>(std::clamp(RoundToInt(static_cast<float>(darkness) * factor), 0, 255));
}

void DrawSkidMarks(int32_t first, int32_t last) {
  SkidMarks& r = gSkidMarks;
  gSkidBatchesDrawn = 0;
  if (first == 0 && last == 0) first = -1, last = 8192;
  const int32_t n = r.wrapped ? SkidMarks::kSegments : r.writeIndex;
  if (n == 0) return;
  const int32_t start = r.wrapped ? r.writeIndex : 0;
  // Vertex indices hold for one batch, so tags from the last draw are voided; 255 is never a batch
  // number.
  for (int32_t i = 0; i < SkidMarks::kSegments; ++i) r.segments[i].batchTag = 255;
  Material* material = GfxGetMaterial("RACELINEALPHA", 0, 0, 1, 0, nullptr);
  GfxBegin3D(material);
  GfxSetBlendMode(1, 0, 1, 0);
  uint8_t batch = 0;
  int32_t quads = 0;
  gSkidBatchesDrawn = 1;
  for (int32_t k = 0; k < n; ++k) {
    SkidSegment& s = r.segments[(start + k) % SkidMarks::kSegments];
    const int32_t node = s.pathNode;
    // A range with first >= last wraps: first = 900, last = 50 takes nodes from 900 up and those
    // below 50.
    const bool inRange = first < last ? (first <= node && node < last) : (node >= first || node < last);
    if (!inRange) {
      s.batchTag = 255;
      continue;
    }
    auto alphaOf = [&](const SkidSegment& seg, int32_t order) { return SkidSegmentAlpha(seg.darkness, order, n); };
    // If prev was out of range or went out with an earlier batch, its two vertices are written
    // again, with the alpha of its own place in the walk. With start = 100, index 50 is place
    // 8142.
    if (s.prev && s.prev->batchTag != batch) {
      SkidSegment& p = *s.prev;
      const int32_t porder = static_cast<int32_t>((&p - r.segments) - start + SkidMarks::kSegments) % SkidMarks::kSegments;
      const uint32_t pa = alphaOf(p, porder) << 24;
      p.vertexIndex = GfxVertex3D(static_cast<float>(p.edgeA.x) / 65536.0f, static_cast<float>(p.edgeA.y) / 65536.0f,
                                  static_cast<float>(p.edgeA.z) / 65536.0f, 0.0f, 0.5f, pa);
      GfxVertex3D(static_cast<float>(p.edgeB.x) / 65536.0f, static_cast<float>(p.edgeB.y) / 65536.0f,
                  static_cast<float>(p.edgeB.z) / 65536.0f, 1.0f, 0.5f, pa);
      p.batchTag = batch;
    }
    const uint32_t a = alphaOf(s, k) << 24;
    s.vertexIndex = GfxVertex3D(static_cast<float>(s.edgeA.x) / 65536.0f, static_cast<float>(s.edgeA.y) / 65536.0f,
                                static_cast<float>(s.edgeA.z) / 65536.0f, 0.0f, 0.5f, a);
    GfxVertex3D(static_cast<float>(s.edgeB.x) / 65536.0f, static_cast<float>(s.edgeB.y) / 65536.0f,
                static_cast<float>(s.edgeB.z) / 65536.0f, 1.0f, 0.5f, a);
    s.batchTag = batch;
    if (s.prev) {
      const uint16_t p0 = s.prev->vertexIndex;
      GfxQuad(p0, static_cast<uint16_t>(p0 + 1), static_cast<uint16_t>(s.vertexIndex + 1), s.vertexIndex);
      if (++quads == 1024) {
        quads = 0;
        GfxFlush3D();
        if (++batch == 8) break;
        ++gSkidBatchesDrawn;
        GfxBegin3D(material);
      }
    }
  }
  GfxFlush3D();
  GfxSetBlendMode(0, 1, 1, 1);
}
