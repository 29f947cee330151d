// The human figure file reader over arbitrary bytes (a whole file image),
// then what walks what was read: body counts and every animation key. A
// refused read must leave the record empty.
#include <cstdint>
#include <cstdlib>

#include "base/datafile.h"
#include "base/fixedmath.h"
#include "gfx/humanfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  DataFile r;
  int32_t version = 0;
  r.OpenMemory(data, size, version);
  if (!r.IsOpen()) return 0;
  HumanFile f;
  if (!f.Read(r, version)) {
    if (!f.figures.empty() || !f.skeletons.empty()) std::abort();
    return 0;
  }
  for (const FigureRecord& fig : f.figures)
    if (fig.skeleton >= f.skeletons.size()) std::abort();
  for (const HumanSkeleton& s : f.skeletons) {
    const size_t bodies = static_cast<size_t>(s.BodyCount());
    for (const SkeletonJoint& j : s.joints)
      if (j.boneA >= s.bones.size() || j.boneB >= s.bones.size()) std::abort();
    for (int32_t i = 0; i < s.animationCount; ++i)
      for (const AnimTrack& k : s.animations[i].keys)
        if (k.placements.size() != bodies) std::abort();
  }
  return 0;
}
