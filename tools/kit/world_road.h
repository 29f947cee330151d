// The road of the first sample site: driving surfaces between profile strips
// under the whole race path of its first configuration, and a grass field
// under the site.
#pragma once

#include <memory>
#include <vector>

#include "world/trackpath.h"
#include "world/worldobject.h"

namespace kit {

// Surface record indices of the sample surfaces the road uses.
inline constexpr uint16_t kRoadSurface = 0;   // surface kind 0
inline constexpr uint16_t kGrassSurface = 4;  // surface kind 3, not solid, untextured

// The road's half width (metres): it reaches to the path's nominal limits.
inline constexpr float kRoadHalfWidth = 8.0f;
// The grass banks that fall from the raised road's edges to the field are
// this wide (metres).
inline constexpr float kBankWidth = 8.0f;
// The grass field: a square of this half size (metres) about the origin,
// this far below the road (metres).
inline constexpr float kFieldHalfSize = 170.0f;
inline constexpr float kFieldDepth = 0.05f;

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
