// The scenery of a kit site: trees, grandstand and fence crowds, banners,
// a wind mast and track-side figures, in the site's scenery areas.
#pragma once

#include <memory>
#include <vector>

#include "kit/site_layouts.h"
#include "world/sites.h"
#include "world/trackpath.h"
#include "world/worldobject.h"

namespace kit {

// Appends the site's scenery to `objects`, every object inside one of
// `areas` (SceneryAreasOf): the grandstand in the first area it fits, banners
// and track-side figures at the front of the others, one wind mast and rows
// of trees at their backs. `mastModel` and `standModel` are the shared model
// indices of the wind mast (MakeWindMastModel) and the grandstand
// (MakeGrandstandModel), placed as a mesh object under the seated rows.
// gRandom is left as it was.
void AddScenery(std::vector<std::unique_ptr<WorldObject>>& objects, const TrackSite& site,
                const std::vector<SceneryArea>& areas, uint32_t mastModel, uint32_t standModel);

}  // namespace kit
