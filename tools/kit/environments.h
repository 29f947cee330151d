// The environments of the kit's sites: a record for each of the site
// table's environments (its time of day and weather), the sky and "_E"
// reflection pictures it names, and a light scheme for every path.
#pragma once

#include <string>

#include "world/sites.h"
#include "world/trackpath.h"
#include "world/trackworld.h"

namespace kit {

// The sky picture of environment e of a site: "<code>_SKY<e>" (its
// reflection picture adds "_E").
std::string SkyPictureName(const TrackSite& site, int environment);
// The record of environment e: the site table's time of day and weather,
// the sun's heading and elevation and the light colours of that time, and
// the sky picture.
EnvironmentRecord MakeEnvironment(const TrackSite& site, int environment);
// One light scheme per environment of the site onto `path` (replacing any):
// a 4 x 2 grid of pixels and the cars' light of each cell (towards the sun,
// open sky, the sun's colour); environment `plainEnvironment`'s scheme has
// no pixels, so that its cars take the plain reflection.
void SetPathLightSchemes(TrackPath& path, const TrackSite& site, int plainEnvironment = -1);
// The sky picture (128 x 128: a gradient from the zenith at the top to the
// horizon at the bottom, clouds as the weather has them) and its reflection
// (32 x 32: sky above, ground below) of every environment of the site into
// root/data/pic.
bool WriteSkyPictures(const std::string& root, const TrackSite& site);

}  // namespace kit
