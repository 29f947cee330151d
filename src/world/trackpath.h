// A configuration's driving path: its node lists, the base visibility lists
// and the per-environment light schemes, as the world, light and path files
// hold them; and the two node-list operations the loader and the reversal use.
#pragma once

#include <cstdint>
#include <vector>

#include "base/containers.h"

struct DataFile;

inline constexpr int32_t kMaxLightSchemePixels = 1 << 20;

struct RubberSample {
  float offset = 0, value = 0;
  int32_t point[3] = {0, 0, 0};
  uint32_t colour = 0;
};

struct PathNode {
  uint8_t kind = 0;
  uint8_t step = 0;
  int32_t x = 0, y = 0, z = 0;
  float dir[3] = {0, 0, 0};
  float leftLimit = 0, rightLimit = 0;
  float leftEdge = 0, rightEdge = 0;
  float distance = 0;
  RubberSample samples[3];
  uint8_t lateral[8][2][8] = {};
  uint32_t extra = 0xFFFFFFFFu;
  IdList deltas[3];

  // False when the node is short or holds a bad value.
  bool Read(DataFile& file, int32_t version, bool lateralRecords);
  void Write(DataFile& file, bool lateralRecords) const;

  // Placing points on the node (read by the followers, the start objects,
  // the cars' rubber marks and the computer drivers).
  // This node becomes the one between a and b at fraction t; its delta
  // lists are emptied.
  void Interpolate(const PathNode& a, const PathNode& b, float t);
  // The world point (16.16) at a lateral offset in metres along
  // (dir y, -dir x), z of the node.
  void LateralPoint(int32_t out[3], float offset) const;
  // The same with the offset kept within the road edges less 1 m + margin.
  void ClampedLateralPoint(int32_t out[3], float margin, float offset) const;
  // The lateral offset in metres of a world point (16.16) along (dir y,
  // -dir x), and its slot 0..7 between the left and right limits (0 for
  // equal limits or values that are no numbers).
  float LateralOffset(int32_t px, int32_t py) const;
  int32_t LateralSlot(int32_t px, int32_t py) const;
  // With `onDrivable`: set to 1, then probes the world below the centre and
  // answers the checkpoint number found there (0 none). With graphics the
  // rubber samples' points and brightness are renewed; `onDrivable` becomes
  // 0 when the centre sample lies on no road.
  int32_t ProjectSamplePoints(int32_t* onDrivable);
};

struct PathLightScheme {
  uint32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;
  std::vector<uint64_t> second;
};

struct TrackPath {
  uint32_t flags = 0;
  std::vector<PathNode> nodes;        // the first list
  std::vector<PathNode> secondNodes;  // the second list
  std::vector<PathLightScheme> schemes;
  IdList base[3];

  // Derived by FindCheckpointNodes (read by the lap timing, the object grid,
  // the small map and the track kind).
  int32_t centre[3] = {0, 0, 0};  // 16.16, z 0
  int32_t radius = 0;             // 16.16
  float drivableFraction = 1.0f;
  int32_t checkpointNodes[4] = {-1, -1, -1, -1};  // finish, checkpoints 1..3

  // False (and an empty path) when a count, a size or a node is refused.
  bool Read(DataFile& file, int32_t version);
  // Writes the path as Read reads it (the first list's lateral records when
  // flag bit 4 is set).
  void Write(DataFile& file) const;
  void Free();
};

// Narrows the road edges until no two neighbouring nodes differ by more than
// `step` metres (the last node neighbours the first).
void LimitEdgeSteps(std::vector<PathNode>& nodes, float step);
// Reverses the order of the nodes and mirrors each: direction, limits, edges,
// lateral records and the flag bits of the delta lists.
void ReversePathNodes(std::vector<PathNode>& nodes);
