// Sample track worlds of the content kit: one world file per site of the
// site table, written with the world's own record writers.
#pragma once

#include <cstdint>
#include <string>

#include "world/trackpath.h"

namespace kit {

// Writes root/data/wld/<site>.wld for every site, every configuration of
// the site table drivable, each world with the sample surfaces
// (kit/surfaces.h, its cells in the mode of its flag word), the
// environments of the site table with their sky and "_E" pictures and a
// light scheme per path (kit/environments.h), the wind mast and the
// grandstand as the scenery's shared models, then the models layouts place
// (LayoutModelIndex), and the scenery of kit/scenery.h.
// The first site's first configuration is its own: a closed reversible race
// path round the octagon with the road of kit/world_road.h, movable cones (a
// revolved shape model) with vertex lighting, a pole, an 80 km/h pit zone
// with six pit boxes, a track camera, two start lights (kit/meshes.h, with
// their lamp pictures in data/pic), six barriers of three levels and a start
// grid a direction; the first site's other configurations and every other
// site come from the site descriptions of kit/site_layouts.h (the first
// site's second configuration takes its second node list from the path file
// data/pth/WE2.pth). The second site's world is of version 250 with
// four-colour surface cells, and the third keeps its paths and lighting in a
// light file (data/wld/BL.lgh).
bool WriteSampleWorlds(const std::string& root, std::string* err);

// A closed loop round the `count` (4 or 8) corners of a regular octagon on
// a circle of `radius` metres, `perSide` nodes from each corner to the next
// (the ones between on the chord), without light schemes: the first site's
// race path is LoopPath(8, 120, 0x0D, kSamplePathPerSide) with the pit lane
// of its second list inside the bottom corner (pit lane proper flagged 8).
inline constexpr int kSamplePathPerSide = 5;
TrackPath LoopPath(int count, float radius, uint32_t flags, int perSide = 1);

// The index of a layout model ("cone", "chalk line", "tyre stack" or
// "barrier block") among the shared models of site `site`'s sample world;
// -1 for another name.
int32_t LayoutModelIndex(int site, const char* name);

}  // namespace kit
