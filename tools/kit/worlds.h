// Sample track worlds of the content kit: one world file per site of the
// site table, written with the world's own record writers.
#pragma once

#include <string>

namespace kit {

// Writes root/data/wld/<site>.wld for every site. The first site's world has
// two configurations (a closed reversible race path and a second path), the
// sample surfaces, two environments and objects of every kind the loader
// reads: cones and a pole, the road of kit/world_road.h, an 80 km/h pit zone, a track camera and a start
// grid. The other sites hold a short path and a start grid.
bool WriteSampleWorlds(const std::string& root, std::string* err);

}  // namespace kit
