// Two effect stores beside the scene: up to 1024 dust particles that drift
// into the track's wind and fade, drawn as camera-facing quads; and a ring
// of 8192 skid-mark segments laid by the wheels, drawn as dark strips in the
// track's alpha pass. Fixed tables, no allocation.
#pragma once

#include <cstdint>

#include "base/fixedmath.h"

struct Particle {
  FixedVec3 position;
  FixedVec3 velocity;
  int32_t startSize;
  int32_t endSize;
  uint8_t colour[4];
  int32_t age;
  int32_t lifetime;
};

struct ParticleList {
  static constexpr int kMax = 1024;
  int32_t count = 0;
  Particle particles[kMax];
};
extern ParticleList gParticles;

void ClearParticles();
// Nothing when the list is full or the lifetime is not positive.
void AddParticle(const FixedVec3& position, const FixedVec3& velocity, int32_t startSize, int32_t endSize,
                 const uint8_t colour[4], int32_t lifetime);
void StepParticles();
void DrawParticles();

struct SkidSegment {
  FixedVec3 edgeA;
  FixedVec3 edgeB;
  SkidSegment* prev;
  SkidSegment* next;
  uint16_t pathNode;
  uint8_t darkness;
  uint8_t batchTag;
  uint16_t vertexIndex;
  uint8_t stepCounter;
};

struct SkidMarks {
  static constexpr int kSegments = 8192;
  SkidSegment segments[kSegments];
  int32_t writeIndex = 0;
  int32_t wrapped = 0;
};
extern SkidMarks gSkidMarks;

void ClearSkidMarks();
// handle -1 (or any handle outside the ring) starts a new mark; the handle
// to continue it with is returned.
int32_t AddSkidMark(const FixedVec3& edgeA, const FixedVec3& edgeB, float intensity, int32_t handle,
                    uint16_t pathNode);
// The alpha of a segment `order` places from the oldest in a walk of n:
// the oldest n - 7680 fade in over 512 segments.
uint32_t SkidSegmentAlpha(uint8_t darkness, int32_t order, int32_t n);
// first = last = 0: every node.
void DrawSkidMarks(int32_t firstNode, int32_t lastNode);
// The number of batches the last DrawSkidMarks drew (diagnostics).
extern int32_t gSkidBatchesDrawn;
