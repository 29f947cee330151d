// Type 6: a track-side human figure standing at a heading and height,
// playing a pose drawn from the figure's pose sets.
#pragma once

#include <cstdint>
#include <memory>

#include "scene/humans.h"
#include "world/worldobject.h"

class FigureObject : public WorldObject {
 public:
  explicit FigureObject(int32_t x = 0, int32_t y = 0) : WorldObject(x, y) {}
  // Body: reserved (u32), heading (f32, radians), height (f32, metres).
  bool Read(DataFile& file, int32_t version, std::string* error) override;
  int32_t TypeId() const override { return 6; }
  void GetPlacement(int32_t position[3], uint32_t* word) const override {
    GetPlacementWithHeading(*this, heading, position, word);
  }
  void SetPlacement(const int32_t position[3], uint32_t word) override {
    SetPlacementWithHeading(*this, &heading, position, word);
  }
  void Destroy() override { ReleaseInstance(); }
  // A 2 m sphere about the figure's feet.
  void Prepare() override;
  // The pose track of the first track-side figure at the placement, playing
  // an animation of class bit 0 drawn with gWorldRandom; without such an
  // animation the figure stands still. No instance without a track-side
  // figure.
  void CreateInstance(HumanSystem& humans);
  void ReleaseInstance() { instance.reset(); }
  void Draw() override;
  // The level drawn for the current view, -1 none.
  int32_t DrawFigure(HumanSystem& humans);

  uint32_t reserved = 0;
  float heading = 0.0f;
  float height = 0.0f;
  std::unique_ptr<PoseTrack> instance;
};

// What the world's figures, crowds and marshals share.
// Draws x := (5x + 1) mod 65536 of gWorldRandom and takes x mod count until
// `fits` takes the index; -1 (and gWorldRandom untouched) when no index in
// 0..count-1 fits. The draw's full period reaches every index.
template <class Fits>
int32_t DrawFittingIndex(int32_t count, Fits fits);
// The view-space length of a world point's offset from the view (16.16),
// and the offset in camera space.
int64_t ViewSpaceOffset(const FixedVec3& point, FixedVec3& camera);
// Draws the posed figure placed by `placement` (world frame, 16.16) for the
// current view at the level of `distance`; the level drawn, -1 none.
int32_t DrawPosedFigure(HumanSystem& humans, const PoseTrack& pose, const FixedFrame& placement, int32_t distance);
// The pose of a figure's body set for an animation: a copy of its first
// key, or for a blend the bones posed between the keys of a and b at
// `blend` and taken as they stand; the still pose without an animation.
void PoseFigure(PoseTrack& track, BodySet& set, const FigureAnimation* animation, float blend);

// Steps the world's random word gWorldRandom once and returns the new value.
uint32_t StepWorldRandom();

template <class Fits>
int32_t DrawFittingIndex(int32_t count, Fits fits) {
  if (count <= 0) return -1;
  bool any = false;
  for (int32_t i = 0; i < count && !any; ++i) any = fits(i);
  if (!any) return -1;
  for (int32_t tries = 0; tries < 65536; ++tries) {
    const int32_t i = static_cast<int32_t>(StepWorldRandom() % static_cast<uint32_t>(count));
    if (fits(i)) return i;
  }
  return -1;
}
