// The sample site's race furniture: numbered start places, the path zone of
// the pit lane's straight and three track cameras with their camera regions.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "world/trackworld.h"

namespace kit {

struct SampleCameraRegions {
  std::vector<std::array<int32_t, 2>> points;  // 16.16
  std::vector<CameraZoneTriangle> triangles;
};

// Appends the objects; `regions` gets the camera points and triangles (the
// cameras' object indices in them).
void AddSamplePlaces(std::vector<std::unique_ptr<WorldObject>>& objects, SampleCameraRegions& regions);

}  // namespace kit
