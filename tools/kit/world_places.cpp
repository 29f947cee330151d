#include "kit/world_places.h"

namespace kit {

namespace {

constexpr int32_t kOne = 65536;

}  // namespace

void AddSamplePlaces(std::vector<std::unique_ptr<WorldObject>>& objects, SampleCameraRegions& regions) {
  for (uint8_t n = 1; n <= 4; ++n) {
    // Numbered start places on the first straight, facing along the path.
    auto place = std::make_unique<MeshObject>((n % 2 ? 117 : 123) * kOne, (-6 - 8 * n) * kOne);
    place->flags = 8 | 0x40;
    place->placeNumber = n;
    objects.push_back(std::move(place));
  }
  // The path zone of the straight below the pit lane: the path's node
  // there sees what the zone's viewers see.
  auto zone = std::make_unique<SpeedLimitZone>(0, -118 * kOne);
  zone->flags = 1;
  zone->heading = 1.5707963f;
  zone->halfWidth = 6.0f;
  zone->halfLength = 30.0f;
  zone->pathPoint[0] = 5 * kOne;
  zone->pathPoint[1] = -120 * kOne;
  objects.push_back(std::move(zone));
  // A fixed camera over the start, a tracking one on the back straight and
  // one that zooms by distance at the far corner, each with a region.
  struct Camera {
    int32_t x, y;
    uint32_t flags;
    int32_t region[3][2];
  } cameras[3] = {
      {130, 0, 1, {{60, -60}, {180, -60}, {180, 60}}},
      {-130, 0, 0, {{-60, 60}, {-180, 60}, {-180, -60}}},
      {0, 130, 4, {{-60, 60}, {60, 60}, {0, 180}}},
  };
  for (const Camera& c : cameras) {
    auto camera = std::make_unique<TrackCameraObject>(c.x * kOne, c.y * kOne);
    camera->flags = c.flags;
    camera->height = 8.0f;
    camera->heading = 3.1415927f;
    camera->pitch = 0.2f;
    camera->zoom = 2.0f;
    camera->nearZoom = 0.8f;
    camera->nearDistance = 20.0f;
    camera->farDistance = 120.0f;
    const uint32_t first = static_cast<uint32_t>(regions.points.size());
    for (const auto& p : c.region) regions.points.push_back({p[0] * kOne, p[1] * kOne});
    regions.triangles.push_back({first, first + 1, first + 2, static_cast<uint32_t>(objects.size()), 0.0f});
    objects.push_back(std::move(camera));
  }
}

}  // namespace kit
