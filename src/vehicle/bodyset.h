// The bones of a human figure: box bodies with eight corner contacts, a set
// of them with the joints between them, and the conversion between their
// poses and arrays of placements (animation keys and rest poses).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/fixedmath.h"
#include "vehicle/rigidbody.h"

class RigidBody8 : public RigidBody {
 public:
  RigidBody8();
  int32_t TypeId() const override { return 2; }
};

// One joint between two bones, on one side of the figure.
struct JointInstance {
  uint32_t kind = 0;
  int32_t bodyA = 0, bodyB = 0;
  Vec3 anchorA{}, anchorB{};  // in each body's axes, metres
  Mat3 rest{};                // B's orientation relative to A at rest
  float limitChords[2] = {0, 0};
  Vec3 accumulators[2]{};
};

struct BodySet {
  int32_t boneCount = 0;
  int32_t jointCount = 0;
  std::unique_ptr<RigidBody8[]> bones;
  std::vector<JointInstance> joints;

  void Init();
  void Free() { Init(); }
  // Bone-count placements of the current pose (the caller owns them).
  std::vector<FixedFrame> AllocPlacements() const;
  void SavePlacements(FixedFrame* placements) const;
  void LoadPlacements(const FixedFrame* placements);
  // Each bone blended element by element between two poses (not
  // re-orthonormalised).
  void TransformPlacements(const FixedFrame* a, const FixedFrame* b, float t);
};
