// The track selection's content: the map outline of every configuration
// that has one ("data/smx/<code><n>.pth", from the configuration's race
// path) and a picture of every site ("data/pic/x_<code>.jpg", a map of all
// its configurations' roads seen from above; the grey form "x_<code>.jbw"
// is the same file read as greyscale).
#pragma once

#include <string>
#include <vector>

#include "kit/images.h"
#include "world/sites.h"
#include "world/trackpath.h"
#include "world/trackselection.h"

namespace kit {

// The first node list of configuration `config` (1-based) of site `site`
// as the sample world holds it; empty for a configuration the kit does not
// make.
std::vector<PathNode> SampleRacePath(int site, int config);

// The outline of a race path as its world holds it: its nodes in driving
// order, their direction, the road edges as the two lateral distances, the
// start at the path's lap line (the node of its first checkpoint).
MapOutline MakeMapOutline(const TrackPath& racePath);

// Writes "data/smx/<code><config>.pth" (relative to the working folder) of
// a configuration with the outline flag from its loaded race path; true
// without writing for a configuration without the flag. The knowledge
// writer calls it with every sample world loaded.
bool WriteMapOutlineOf(const TrackSite& site, int32_t config, const TrackPath& racePath);

// The site's picture, `size` pixels square: grass, every configuration's
// road drawn at its width, north up.
RgbImage MakeSitePicture(int site, int size);

// Makes root/data/smx for the outlines and writes root/data/pic/x_<code>.jpg
// for every site.
bool WriteTrackMaps(const std::string& root, std::string* err);

}  // namespace kit
