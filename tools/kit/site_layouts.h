// The drivable half of the kit's sample sites: one description a site (the
// centre line of each configuration, its width and its features), and what
// is made of it: the configurations' paths, their roads, the race furniture
// and the areas outside the track limits where scenery stands.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "gfx/worldsurface.h"
#include "kit/world_road.h"
#include "world/trackpath.h"
#include "world/worldobject.h"

namespace kit {

enum class LayoutKind : uint8_t {
  kCircuit,     // a closed race path
  kRallycross,  // a closed race path, paved on its finish straight only
  kDragStrip,   // a straight point-to-point race path (flag bit 2 only)
  kOpenArea,    // a paved area without a race path
};

// One configuration of a site, in metres.
struct ConfigPlan {
  LayoutKind kind = LayoutKind::kCircuit;
  // Circuits and rallycross: the corners of the centre line in driving
  // order; the finish lies in the middle of the straight from the first
  // corner to the second. A drag strip: its start line and its finish.
  // An open area: its centre.
  std::vector<std::array<float, 2>> corners;
  float cornerRadius = 30.0f;
  float halfWidth = 7.0f;
  bool pitLane = true;
  float areaHalf[2] = {0, 0};  // an open area's half length (along x) and half width
};

struct SitePlan {
  std::vector<ConfigPlan> configs;  // as many as the site table lists
};

// The description of site `site` (0..6, the order of the site table).
const SitePlan& SitePlanOf(int site);

// An area outside the track limits of every configuration (2 m or more
// beyond every road edge and paved area of the site): a rectangle centred on
// (x, y), `halfLength` along the direction `heading` (a car placed with the
// heading faces (-sin, cos)) and `halfWidth` across it. `facing` is the
// heading that looks from the area towards the road beside it.
struct SceneryArea {
  float x, y, heading, halfLength, halfWidth, facing;
};

// Where the scenery of site `site` may stand.
std::vector<SceneryArea> SceneryAreasOf(int site);

// The surface records of a site's roads that the sample table lacks, as
// indices into the table `AddSiteSurfaces` appends them to.
struct SiteSurfaces {
  uint16_t road = kRoadSurface, dirt = 0, pitLane = 0, grass = kGrassSurface;
};

// Appends the dirt of the rallycross (MakeDirtSurface, its cells in the mode
// of `worldFlags`) to the sample table; the pit lane takes the sample
// concrete.
SiteSurfaces AddSiteSurfaces(WorldSurfaceSet& set, uint32_t worldFlags);

// What a configuration is made into.
struct BuiltConfig {
  TrackPath path;        // the nodes, the pit lane's second list and the flags (no light schemes)
  const char* name = "";  // the record's 16-byte header
};

// A site made from its plan: the paths of its configurations, its roads and
// its furniture (start grids, start places and lights, pit lanes with their
// zones, pit and garage boxes), its track cameras and their regions.
struct BuiltSite {
  std::vector<BuiltConfig> configs;
  RoadSet roads;
  std::vector<std::unique_ptr<WorldObject>> furniture;  // after the roads' objects
  // Track cameras (object indices counted from the first furniture object)
  // and the camera regions' points (16.16) and triangles over them.
  std::vector<std::array<int32_t, 2>> cameraPoints;
  struct Triangle {
    uint32_t a, b, c, camera;
  };
  std::vector<Triangle> cameraTriangles;
  float bounds[4] = {0, 0, 0, 0};  // min x, min y, max x, max y of every road (metres)
};

// Builds configurations `firstConfig`.. (0-based) of site `site` (the
// earlier ones are made elsewhere, and only a whole site gets the track
// cameras); the start light is shared model `startLightModel`.
// Configurations with outline byte 1 in the site table are reversible.
BuiltSite BuildSite(int site, int firstConfig, const SiteSurfaces& surfaces, uint32_t startLightModel);


}  // namespace kit
