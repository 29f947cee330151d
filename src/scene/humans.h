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

struct FigureEntry {
  uint32_t flags = 0;     // value 1 a driver, value 4 a track-side figure
  uint32_t skeleton = 0;  // also the gender
  float value = 0.0f;
  QmeObject* mesh = nullptr;
  std::unique_ptr<RenderMesh> levels[4];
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
};
extern HumanSystem gHumanSystem;

// A figure's pose as world objects and cars hold it: the current placement
// and the placements of all bodies.
struct PoseTrack {
  FixedFrame current{};
  int32_t bodyCount = 0;
  std::vector<FixedFrame> placements;
  uint32_t word = 0;

  PoseTrack() { Reset(); }
  // Identity placement and no placements.
  void Reset();
  void Free() { Reset(); }
  // The placements: a copy of the body set's current pose without a source,
  // else of the source's first key (none when it has no key of the set's
  // body count).
  void SetFrames(const Animation* source, const BodySet& set);
};

// One body per bone (two for a mirrored pair) and the joint instances.
void BuildBodySet(HumanSkeleton& skeleton, BodySet& set);
