// The road of the first sample site: driving surfaces between profile strips
// under the race path's nodes.
#pragma once

#include <memory>
#include <vector>

#include "world/worldobject.h"

namespace kit {

// Surface record indices of the sample surfaces the road uses.
inline constexpr uint16_t kRoadSurface = 0;   // surface kind 0
inline constexpr uint16_t kGrassSurface = 3;  // surface kind 4, not solid

// Appends the road's strips and curved surfaces to `objects` (their strip
// indices count from the objects already there): a flat straight with
// checkpoint 1 under node 0 of the first configuration's loop (120, 0) with a
// grass apron on its outside, a ramp rising 1 m with checkpoint 2 under node
// 2 (0, 120), and a banked turn (outside edge 1 m up) with checkpoint 3 under
// node 4 (-120, 0), and a flat pit lane 16 m wide along x under the pit zone
// (0, -30). The surfaces belong to the first configuration only.
void AddSampleRoad(std::vector<std::unique_ptr<WorldObject>>& objects);

}  // namespace kit
