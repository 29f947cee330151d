#include "world/figure.h"

#include <cmath>

#include "gfx/scenemisc.h"
#include "gfx/view.h"
#include "scene/cardraw.h"
#include "world/objectread.h"

namespace {

constexpr int32_t kTwoMetres = 131072;

}  // namespace

bool FigureObject::Read(DataFile& file, int32_t, std::string* error) {
  if (!file.HasBytes(12)) return objectread::Fail(error, "object record past the end", 6);
  reserved = file.ReadU32();
  if (!objectread::ReadFloat(file, &heading) || !objectread::ReadFloat(file, &height))
    return objectread::Fail(error, "bad value", 6);
  return true;
}

void FigureObject::Prepare() {
  stateFlags |= 4;
  BoundAtPlacement();
  radius = kTwoMetres;
  centre[2] = FloatToFixed(height);
}

void FigureObject::CreateInstance(HumanSystem& humans) {
  instance.reset();
  int32_t index = 0;
  const FigureEntry* figure = humans.FirstTrackFigure(&index);
  BodySet* set = figure ? humans.FigureBodySet(*figure) : nullptr;
  if (!set) return;
  instance = std::make_unique<PoseTrack>();
  instance->figure = index;
  instance->current.t = {x, y, FloatToFixed(height)};
  FixedMat3::RotationZ(instance->current.m, RadiansToAngle16(heading));
  FigureAnimation animation;
  const int32_t chosen = DrawFittingIndex(humans.AnimationCount(*figure), [&](int32_t i) {
    FigureAnimation a;
    return humans.AnimationOf(*figure, i, &a) && (a.classMask & 1u);
  });
  const bool found = chosen >= 0 && humans.AnimationOf(*figure, chosen, &animation);
  // A blend plays its first pose: the track-side figures have no seat height.
  if (found) animation.flags &= ~4u;
  PoseFigure(*instance, *set, found ? &animation : nullptr, 0.0f);
}

void FigureObject::Draw() { DrawFigure(gHumanSystem); }

int32_t FigureObject::DrawFigure(HumanSystem& humans) {
  if (!instance || !gCurrentView) return -1;
  FixedVec3 camera;
  const int64_t length = ViewSpaceOffset({centre[0], centre[1], centre[2]}, camera);
  if (FrustumTestSphere(camera, kTwoMetres) == kFrustumOutside) return -1;
  return DrawPosedFigure(humans, *instance, instance->current,
                         RoundToInt(static_cast<float>(length) * gLodScale));
}

int64_t ViewSpaceOffset(const FixedVec3& point, FixedVec3& camera) {
  const View& v = *gCurrentView;
  const FixedVec3 rel{point.x - v.position.x, point.y - v.position.y, point.z - v.position.z};
  FixedMat3::Transform(gCameraFrame.m, rel, camera);
  const double x = camera.x, y = camera.y, z = camera.z;
  return static_cast<int64_t>(std::sqrt(x * x + y * y + z * z));
}

int32_t DrawPosedFigure(HumanSystem& humans, const PoseTrack& pose, const FixedFrame& placement, int32_t distance) {
  if (pose.figure < 0 || pose.figure >= static_cast<int32_t>(humans.entries.size()) || !gCurrentView) return -1;
  FigureEntry& figure = humans.entries[static_cast<size_t>(pose.figure)];
  const int32_t level = figure.LevelFor(distance);
  if (level < 0) return -1;
  FixedFrame frame;
  FixedMat3::Multiply(gCameraFrame.m, placement.m, frame.m);
  ViewSpaceOffset(placement.t, frame.t);
  DrawPoseTrack(figure, level, frame, pose);
  return level;
}

void PoseFigure(PoseTrack& track, BodySet& set, const FigureAnimation* animation, float blend) {
  const auto firstKey = [&set](const Animation* a) -> const FixedFrame* {
    if (!a || a->keys.empty() || a->keys[0].placements.size() != static_cast<size_t>(set.boneCount)) return nullptr;
    return a->keys[0].placements.data();
  };
  track.placements.clear();
  track.bodyCount = set.boneCount;
  if (animation && animation->Blend()) {
    const FixedFrame* a = firstKey(animation->a);
    const FixedFrame* b = firstKey(animation->b);
    if (a && b) set.TransformPlacements(a, b, blend);
    track.placements = set.AllocPlacements();
  } else {
    track.SetFrames(animation ? animation->a : nullptr, set);
  }
}
