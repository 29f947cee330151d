// The human figures of the program: the figure file read once at start-up,
// a body set per skeleton and, per figure and colour variant, four skinned
// levels of detail; the figure searches of the driver choice and the
// track-side figures.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "gfx/humanfile.h"
#include "gfx/rendermesh.h"
#include "vehicle/bodyset.h"

struct ScreenBase;

// The figure entries' flag values.
inline constexpr uint32_t kFigureDriver = 1;
inline constexpr uint32_t kFigureCrowd = 2;
inline constexpr uint32_t kFigureTrackSide = 4;

struct FigureEntry {
  uint32_t flags = 0;     // kFigureDriver, kFigureCrowd, kFigureTrackSide
  uint32_t skeleton = 0;  // also the gender
  float value = 0.0f;     // the figure's scale
  QmeObject* mesh = nullptr;
  std::unique_ptr<RenderMesh> levels[4];

  float Scale() const { return value; }
  // The first level whose distance limit (16.16) is at least the distance;
  // -1 beyond the last level or without a mesh.
  int32_t LevelFor(int32_t distance) const;
};

// A figure's animation as the world's figures and crowds choose it: one of
// the pose sets of the figure's skeleton. A blend poses the bones between
// the first keys of a and b by where a seat height lies in the range.
struct FigureAnimation {
  uint32_t flags = 0;      // bit 2 a blend of a and b; 0: no height test
  uint32_t classMask = 0;  // bit 0 the track-side figures' animations
  float low = 0.0f, high = 1.0f;  // height range, metres
  const Animation* a = nullptr;
  const Animation* b = nullptr;
  bool Blend() const { return (flags & 4) != 0; }
};

struct HumanSystem {
  int32_t loaded = 0;
  HumanFile file;
  std::vector<BodySet> bodySets;  // one per skeleton
  std::vector<FigureEntry> entries;

  // Reads "data\hmn\hmn.hmn" (or the path given) and builds the figures; 0
  // on failure (the reader reports it over the screen).
  int32_t Load(ScreenBase* screen, const char* path = "data\\hmn\\hmn.hmn");
  void Free();
  void RebuildFigures();
  void FreeFigures();
  void BuildFigures();

  int32_t FindFirstFigureOfGender(uint32_t gender) const;
  int32_t FindLastFigureOfGender(uint32_t gender) const;
  uint32_t FigureGender(int32_t n) const;
  // The first track-side figure and its index; the entry count and none
  // when there is none.
  const FigureEntry* FirstTrackFigure(int32_t* index) const;

  // Entry n, or null outside the entries.
  const FigureEntry* Entry(int32_t n) const;
  // The figure's body set (null for a skeleton outside the body sets).
  BodySet* FigureBodySet(const FigureEntry& figure);
  // The figure's animations: the count, and animation i (false outside).
  int32_t AnimationCount(const FigureEntry& figure) const;
  bool AnimationOf(const FigureEntry& figure, int32_t i, FigureAnimation* out) const;
};
extern HumanSystem gHumanSystem;

// A figure's pose as world objects and cars hold it: the current placement
// and the placements of all bodies.
struct PoseTrack {
  FixedFrame current{};
  int32_t bodyCount = 0;
  std::vector<FixedFrame> placements;
  uint32_t word = 0;
  int32_t figure = -1;  // the figure entry drawn with the pose, -1 none

  PoseTrack() { Reset(); }
  // Identity placement and no placements.
  void Reset();
  void Free() { Reset(); }
  // The placements: a copy of the body set's current pose without a source,
  // else of the source's first key (none when it has no key of the set's
  // body count).
  void SetFrames(const Animation* source, const BodySet& set);
};

// Draws a level of the figure skinned with the pose's placements, the frame
// in view space; nothing for a level outside the figure's or without
// placements.
void DrawPoseTrack(FigureEntry& figure, int32_t level, const FixedFrame& frame, const PoseTrack& pose);

// One body per bone (two for a mirrored pair) and the joint instances.
void BuildBodySet(HumanSkeleton& skeleton, BodySet& set);
