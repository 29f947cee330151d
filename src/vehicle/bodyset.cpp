/*
 * Moves a figure's pose between its bodies, which hold float orientations, and arrays of
 * fixed-point frames. Entry i belongs to bone i throughout, so bones and the callers' arrays need
 * at least boneCount entries.
 */
#include "vehicle/bodyset.h"

#include "base/fixedmath.h"

RigidBody8::RigidBody8() {
  Init(1, 1, nullptr);
  stiffness = 18000.0f;
  frictionFactor = 0.5f;
  damping = 250.0f;
  AllocateGeometry(8, 0);
}

// Also serves as Free: the bones are destroyed and both counts return to zero, so the pose loops
// then do nothing.
void BodySet::Init() {
  boneCount = 0;
  jointCount = 0;
  bones.reset();
  joints.clear();
}

std::vector<FixedFrame> BodySet::AllocPlacements() const {
  std::vector<FixedFrame> out(static_cast<size_t>(boneCount));
  SavePlacements(out.data());
  return out;
}

void BodySet::SavePlacements(FixedFrame* placements) const {
  for (int32_t i = 0; i < boneCount; ++i) {
    Mat3::ToFixed(bones[i].orientation, placements[i].m);
    placements[i].t = bones[i].position;
  }
}

void BodySet::LoadPlacements(const FixedFrame* placements) {
  for (int32_t i = 0; i < boneCount; ++i) {
    FixedMat3::ToFloat(placements[i].m, bones[i].orientation);
    bones[i].position = placements[i].t;
  }
}

void BodySet::TransformPlacements(const FixedFrame* a, const FixedFrame* b, float t) {
  for (int32_t i = 0; i < boneCount; ++i) {
    Mat3 ma, mb;
    FixedMat3::ToFloat(a[i].m, ma);
    FixedMat3::ToFloat(b[i].m, mb);
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) bones[i].orientation.m[r][c] = ma.m[r][c] + (mb.m[r][c] - ma.m[r][c]) * t;
    // The difference is taken in integers and must fit 32 bits: 65536 to 131072 at t = 0.25 gives
    // 81920.
    auto blend = [t](int32_t from, int32_t to) {
      return RoundToInt(static_cast<float>(from) + static_cast<float>(to - from) * t);
    };
    bones[i].position = {blend(a[i].t.x, b[i].t.x), blend(a[i].t.y, b[i].t.y), blend(a[i].t.z, b[i].t.z)};
  }
}
