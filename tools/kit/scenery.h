// The scenery of a kit site: trees, grandstand and fence crowds, banners,
// a wind mast and track-side figures, each 2 m or more outside the limits of
// every node list of the site's configurations.
#pragma once

#include <memory>
#include <vector>

#include "world/sites.h"
#include "world/trackpath.h"
#include "world/worldobject.h"

namespace kit {

// How far (metres) scenery keeps beyond a node's wider limit, at least.
inline constexpr float kSceneryClearance = 2.0f;

// Appends the site's scenery to `objects`: places are tried beside the
// first path's nodes, outside the road, and kept only where the whole object
// lies kSceneryClearance or more beyond the limits of every segment of every
// path's node lists (closed first lists, open second ones) and within the
// field (`fieldHalfSize` metres about the
// origin). `mastModel` and `standModel` are the shared model indices of the
// wind mast (MakeWindMastModel) and the grandstand (MakeGrandstandModel),
// placed as a mesh object under the seated rows. gRandom is left as it was.
void AddScenery(std::vector<std::unique_ptr<WorldObject>>& objects, const TrackSite& site,
                const std::vector<TrackPath>& paths,
                uint32_t mastModel, uint32_t standModel, float fieldHalfSize);

}  // namespace kit
