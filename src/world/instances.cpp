// The per-object instances of a track world: the spectators of the crowd
// rows, the poses of the track-side figures and the three marshals that
// stand in a layout's restricted areas.
#include <algorithm>

#include "gfx/scenemisc.h"
#include "gfx/view.h"
#include "world/crowd.h"
#include "world/figure.h"
#include "world/trackworld.h"

// Sets up, draws and lets go of the posed instances of a track world. CreateObjectInstances does
// nothing until the human system is loaded; it then fills the crowd and figure objects and poses
// three shared marshals at time 0. DrawMarshals walks the layout circles and lets DrawMarshal
// place one of those shared poses in each restricted circle that asks for one, so creation has to
// come first. ReleaseObjectInstances goes through the same objects and marshals again to release
// them.
void TrackWorld::CreateObjectInstances(HumanSystem& humans) {
  if (!humans.loaded) return;
  for (const auto& o : objects) {
    if (o->TypeId() == 13) static_cast<CrowdObject&>(*o).Populate(crowdFill, humans);
    else if (o->TypeId() == 6) static_cast<FigureObject&>(*o).CreateInstance(humans);
  }
  for (int32_t k = 0; k < 3; ++k) {
    PoseTrack& marshal = marshals[k];
    // Reset comes before the body set test, so a marshal skipped below is left reset and does not
    // keep an earlier pose.
    marshal.Reset();
    int32_t index = 0;
    const FigureEntry* figure = humans.FirstTrackFigure(&index);
    BodySet* set = figure ? humans.FigureBodySet(*figure) : nullptr;
    if (!set) continue;
    marshal.figure = index;
    FigureAnimation animation;
    const int32_t chosen = MarshalAnimation(humans, *figure, k + 1);
    const bool found = chosen >= 0 && humans.AnimationOf(*figure, chosen, &animation);
    if (found) animation.flags &= ~4u;  // the first pose of a blend
    PoseFigure(marshal, *set, found ? &animation : nullptr, 0.0f);
  }
}

void TrackWorld::ReleaseObjectInstances() {
  for (const auto& o : objects) {
    if (o->TypeId() == 13) static_cast<CrowdObject&>(*o).Release();
    else if (o->TypeId() == 6) static_cast<FigureObject&>(*o).ReleaseInstance();
  }
  for (PoseTrack& m : marshals) m.Free();
}

int32_t TrackWorld::MarshalAnimation(const HumanSystem& humans, const FigureEntry& figure, int32_t marshal) {
  static constexpr uint32_t kBits[3] = {0, 8, 9};
  if (marshal < 1 || marshal > 3) return -1;
  const uint32_t bit = kBits[marshal - 1];
  int32_t chosen = -1;
  FigureAnimation a;
  // The first animation with class bit 0 becomes the fallback, and from then on each one carrying
  // the marshal's own bit replaces it, so the last match wins. For marshal 2 (bit 8), masks 0x1,
  // 0x100, 0x100 give index 2. A bit 8 entry ahead of the fallback is passed over.
  for (int32_t i = 0; humans.AnimationOf(figure, i, &a); ++i)
    if (chosen < 0 ? (a.classMask & 1u) : ((a.classMask >> bit) & 1u)) chosen = i;
  return chosen;
}

int32_t TrackWorld::DrawMarshal(const LayoutCirclePlacement& placement, const LayoutObjectRecord& record,
                                HumanSystem& humans) {
  // The low two flag bits are 0 for no marshal or 1 to 3, hence the - 1 when indexing marshals.
  const int32_t marshal = record.flags & 3;
  if (marshal == 0 || !gCurrentView) return -1;
  FixedVec3 camera;
  const int64_t length = ViewSpaceOffset({placement.x, placement.y, placement.z}, camera);
  if (FrustumTestSphere(camera, 131072) == kFrustumOutside) return -1;
  const PoseTrack& pose = marshals[marshal - 1];
  const int64_t distance = length * gCurrentView->projFactorX / 131072;
  // The circle's rotation and position carry the figure's own placement.
  FixedFrame circle;
  std::copy(placement.matrix, placement.matrix + 9, &circle.m.m[0][0]);
  circle.t = {placement.x, placement.y, placement.z};
  FixedFrame world;
  FixedFrame::Compose(circle, pose.current, world);
  // The distance is worked out in 64 bits; the min keeps the narrowing cast in range for far
  // circles.
  return DrawPosedFigure(humans, pose, world, static_cast<int32_t>(std::min<int64_t>(distance, INT32_MAX)));
}

void TrackWorld::DrawMarshals() {
  // Clamping keeps the loop within kLayoutCirclesMax entries, and a negative count draws nothing.
  const int32_t count = std::clamp(gLayoutCircleCount, 0, kLayoutCirclesMax);
  for (int32_t i = 0; i < count; ++i) {
    const LayoutCircle& c = gLayoutCircles[i];
    if (c.Restricted() && (c.record.flags & 3) != 0) DrawMarshal(c.placement, c.record, gHumanSystem);
  }
}
