// Where one car, camera or zone is along the current configuration's path:
// the node it is at and, per visibility array, which of the eight lateral
// slots across the road see each world object from there.
#pragma once

#include <cstdint>

#include "world/trackpath.h"

struct TrackPath;

inline constexpr int32_t kFollowerCells = 16384;

struct PathFollower {
  TrackPath* path = nullptr;
  int32_t node = -1;
  int32_t gaveUp = 0;
  // Bit s of cells[k][object] set: the object is visible from lateral slot s
  // at the current node. Layout objects are always 255.
  uint8_t cells[3][kFollowerCells] = {};
  // The node between the current node and the next at the car's place,
  // kept by the race progress (race/raceprogress.cpp) for the lane, the
  // lateral offset and the readers of the car's place on the path.
  PathNode interpolated;

  PathFollower() { Reset(); }
  // Clears everything; with a world the layout objects' cells become 255.
  void Reset();
  // Finds the first node whose plane pair holds (x, y) within the node's
  // lateral limits widened by 2 m; with `fill` the arrays are built up to
  // that node. -1 (and given up) when nothing holds the point.
  int32_t Locate(int32_t x, int32_t y, int32_t fill);
  // Puts the follower on node i of the current path with the arrays built
  // up to it, as Locate would for a point there. False (given up) for a
  // node the path does not hold.
  bool PlaceAt(int32_t i);
  // True when given up; false once a node is known (locating when needed).
  bool EnsureLocated(int32_t x, int32_t y);
  int32_t NextNode() const { return NodeAfter(node); }
  int32_t NodeAfter(int32_t i) const;
  // Applies node i's three delta lists to the arrays (exclusive or).
  void ToggleNodeCells(int32_t i);
};
