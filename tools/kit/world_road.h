// The kit's roads: driving surfaces between profile strips along any centre
// line, open paved areas, and the road of the first sample site (its race
// path's whole loop of its first configuration and a grass field under the
// site).
#pragma once

#include <memory>
#include <vector>

#include "kit/surfaces.h"
#include "world/trackpath.h"
#include "world/worldobject.h"

namespace kit {

// Surface record indices of the sample surfaces the road uses.
inline constexpr uint16_t kRoadSurface = kSurfAsphalt;  // surface kind 0
inline constexpr uint16_t kGrassSurface = kSurfGrass;   // surface kind 3, not solid

// The road's half width (metres): it reaches to the path's nominal limits.
inline constexpr float kRoadHalfWidth = 8.0f;
// The grass banks that fall from the raised road's edges to the field are
// this wide (metres).
inline constexpr float kBankWidth = 8.0f;
// The grass field: a square of this half size (metres) about the origin,
// this far below the road (metres).
inline constexpr float kFieldHalfSize = 170.0f;
inline constexpr float kFieldDepth = 0.05f;

inline constexpr uint32_t kEveryConfig = 0xFFFFFFFFu;

// One cross-section of a piece: where it meets each edge (metres along the
// direction of travel from the piece's origin) and the edge heights.
struct RoadSection {
  float along[2];  // edge 0 (right of travel), edge 1 (left)
  float height[2];
};

// One piece of road: two straight edge strips on either side of a line of
// travel and the curved surface between them, cut by its cross-sections
// (in the direction of travel; the first and last become the ends).
struct RoadPiece {
  float origin[2];   // a point of the centre line, metres
  float travel[2];   // unit direction
  float lateral[2];  // of edge 0 and edge 1, metres right of the centre line
  std::vector<RoadSection> sections;
  uint16_t surface = kRoadSurface;
  uint8_t checkpoint = 0;
  uint32_t configMask = 0x00020002u;
  float segmentLength = 2.0f;
};

// A point of a centre line (16.16) and the unit direction there.
struct CentrePoint {
  int32_t x, y;
  float dir[2];
};
std::vector<CentrePoint> CentreLineOf(const std::vector<PathNode>& nodes);

// A level road along a centre line, node to node, `halfWidth` either side,
// in two pieces a segment that meet at the segment's middle and, mitred, on
// the line across each node (each with a level lip past its joints).
struct RoadRun {
  std::vector<CentrePoint> nodes;
  bool closed = true;  // the last node runs on to the first
  float halfWidth = kRoadHalfWidth;
  uint32_t configMask = kEveryConfig;
  std::vector<uint16_t> surfaces;    // per segment (node i to i + 1); missing: kRoadSurface
  std::vector<uint8_t> checkpoints;  // per node, carried by both pieces about it; missing: 0
};

// The pieces of a world's roads. A piece that lies exactly where one
// already added lies (same place, surface and checkpoint) is one piece
// whose configuration mask is the union of both.
class RoadSet {
 public:
  void Add(const RoadRun& run);
  void Add(const RoadPiece& piece);
  // A level rectangle centred on (x, y), its length along the heading (a
  // car placed with it faces (-sin, cos)), at `height` metres.
  void AddArea(float x, float y, float heading, float halfLength, float halfWidth, uint16_t surface,
               uint32_t configMask, float height = 0.0f);
  // Appends every piece's strips and curved surface to `objects`, in the
  // order the pieces were first added.
  void Write(std::vector<std::unique_ptr<WorldObject>>& objects) const;
  size_t PieceCount() const { return pieces_.size(); }

 private:
  std::vector<RoadPiece> pieces_;
};

// Appends the road's strips and curved surfaces to `objects` (their strip
// indices count from the objects already there). The road follows the closed
// loop `loop` (the first configuration's race path) node to node, 2 x 8 m
// wide, in two pieces a segment that meet at the segment's middle and,
// mitred, on the line across each node, each with a level lip 0.3 m past the
// joint. Node 0 (the finish line) carries checkpoint 1, node 2 checkpoint 2
// and node 4 checkpoint 3 (both pieces about a node carry its number). The
// road is level at height 0 at every node; on the segment from node 1 to
// node 2 it rises 1 m over the 20 m before the segment's middle and falls
// back over the 40 m after it, and the segment from node 3 to node 4 is
// banked: its outside (right) edge rises from 0 at the nodes to 1.6 m at the
// middle, the inside edge staying at 0. Grass banks kBankWidth wide fall
// from the raised edges (both sides of the ramp, the outside of the bank) to
// the field. A flat pit lane 16 m wide along x lies under the pit zone
// (0, -30). These surfaces belong to the first configuration only; under
// everything, at -kFieldDepth, lies a square grass field of every
// configuration.
void AddSampleRoad(std::vector<std::unique_ptr<WorldObject>>& objects, const std::vector<PathNode>& loop);

}  // namespace kit
