// Sample track worlds of the content kit: one world file per site of the
// site table, written with the world's own record writers.
#pragma once

#include <cstdint>
#include <string>

#include "world/trackpath.h"

namespace kit {

// Writes root/data/wld/<site>.wld for every site. The first site's world has
// two configurations (a closed reversible race path, and a second path whose
// second node list comes from the path file data/pth/WE2.pth), the sample
// surfaces, two environments with a light scheme each per path, and objects
// of every kind the loader reads: movable cones of the first configuration
// (a revolved shape model) with vertex lighting, a pole, the road of
// kit/world_road.h, an 80 km/h pit zone,
// ten pit boxes along it, a track camera, two start lights (kit/meshes.h, with their
// lamp pictures in data/pic), six barriers of three levels and a start
// grid. The other sites hold a
// short path and a start grid; the second site's world is of version 250 and
// the third keeps its paths and lighting in a light file (data/wld/BL.lgh).
bool WriteSampleWorlds(const std::string& root, std::string* err);

// A closed loop round the `count` (4 or 8) corners of a regular octagon on
// a circle of `radius` metres, `perSide` nodes from each corner to the next
// (the ones between on the chord), with a light scheme for each
// environment: the first site's race path is LoopPath(8, 120, 0x0D,
// environments, kSamplePathPerSide) with the pit lane of its second list
// inside the bottom corner (pit lane proper flagged 8).
inline constexpr int kSamplePathPerSide = 5;
// The first site's second configuration: LoopPath(4, 60, 0x05,
// environments, kShortPathPerSide), one-way.
inline constexpr int kShortPathPerSide = 6;
// One light scheme a sample environment, appended to the path's.
void AddSampleLightSchemes(TrackPath& path, int environments);
TrackPath LoopPath(int count, float radius, uint32_t flags, int environments, int perSide = 1);

}  // namespace kit
