// World surface tables of the content kit: sample surfaces (a plain road, a
// kerb of red and white rows, a four-colour wall) and the table writer that
// the world writers embed.
#pragma once

#include "gfx/worldsurface.h"

namespace kit {

// Road (solid, surface kind 0), kerb (kind 1, bumps), wall (kind 6, corner
// colours for the four-colour mode), a grass verge that is not solid
// (kind 4, leaf texture) and the plain, firmer grass (kind 3) under the
// sample site.
WorldSurfaceSet MakeSampleSurfaces();
// The table as a world file holds it.
void WriteWorldSurfaceTable(DataFile& writer, const WorldSurfaceSet& set);

}  // namespace kit
