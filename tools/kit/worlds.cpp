#include "kit/worlds.h"

#include <filesystem>

#include "base/datafile.h"
#include "kit/surfaces.h"
#include "kit/world_road.h"
#include "world/sites.h"
#include "world/trackworld.h"

namespace kit {

namespace {

constexpr int32_t kOne = 65536;

// A closed loop of `count` (4 or 8) nodes round a circle of `radius` metres.
TrackPath LoopPath(int count, float radius, uint32_t flags, int environments) {
  TrackPath path;
  path.flags = flags;
  for (int i = 0; i < count; ++i) {
    // The corners of a regular octagon, from a table so that the file does
    // not depend on the C library's sine.
    constexpr float h = 0.70710678f;
    static const float kUnit[8][2] = {{1, 0}, {h, h}, {0, 1}, {-h, h}, {-1, 0}, {-h, -h}, {0, -1}, {h, -h}};
    const float* u = kUnit[(i * (8 / count)) % 8];
    PathNode n;
    n.kind = 1;
    n.x = static_cast<int32_t>(u[0] * radius) * kOne;
    n.y = static_cast<int32_t>(u[1] * radius) * kOne;
    n.dir[0] = -u[1];
    n.dir[1] = u[0];
    n.leftLimit = -8.0f;
    n.rightLimit = 8.0f;
    n.leftEdge = -5.0f;
    n.rightEdge = 5.0f;
    path.nodes.push_back(std::move(n));
  }
  for (int e = 0; e < environments; ++e) {
    PathLightScheme s;
    s.width = 4;
    s.height = 2;
    for (uint32_t i = 0; i < 8; ++i) s.pixels.push_back(0xFF404040u + i * (e ? 0x00101010u : 0x00202020u));
    s.second.assign(8, 0);
    path.schemes.push_back(s);
  }
  return path;
}

bool WriteWorld(const std::string& path, const TrackSite& site, bool full) {
  DataFile f;
  f.OpenWrite(nullptr, path, "QMWORL", kWorldFileVersion);
  if (!f.IsOpen()) return false;
  for (int i = 0; i < 12; ++i) f.WriteF32(-0.5f);
  const int configs = full ? 2 : 1;
  f.WriteU16(static_cast<uint32_t>(configs));
  f.WriteU16(0);
  for (int c = 0; c < configs; ++c) {
    f.WriteString(c == 0 ? "Circuit" : "Short", 16);
    LoopPath(c == 0 ? 8 : 4, c == 0 ? 120.0f : 60.0f, c == 0 ? 0x0Du : 0x05u, site.environmentCount).Write(f);
    f.WriteU16(2);
    f.WriteU16(1);
  }
  f.WriteU32(8);
  WriteWorldSurfaceTable(f, full ? MakeSampleSurfaces() : WorldSurfaceSet());
  f.WriteF32(900.0f);
  f.WriteF32(400.0f);
  f.WriteU32(0);  // shared models
  f.WriteU32(0);
  f.WriteU32(site.environmentCount);
  for (int e = 0; e < site.environmentCount; ++e) {
    EnvironmentRecord env;
    env.useSiteValues = 1;
    env.colourA[0] = env.colourA[1] = env.colourA[2] = 200;
    env.intensityA = 1.0f;
    env.sunElevation = 0.6f;
    env.Write(f);
  }
  std::vector<std::unique_ptr<WorldObject>> objects;
  if (full) {
    for (int i = 0; i < 4; ++i) {
      auto cone = std::make_unique<MeshObject>((10 + 2 * i) * kOne, 6 * kOne);
      cone->configMask = 0x10003u;  // the first configuration only
      objects.push_back(std::move(cone));
    }
    auto pole = std::make_unique<MeshObject>(30 * kOne, -8 * kOne);
    pole->poleRadius = 15;
    objects.push_back(std::move(pole));
    AddSampleRoad(objects);
    auto zone = std::make_unique<SpeedLimitZone>(0, -30 * kOne);
    zone->speedLimit = 80;
    zone->halfWidth = 6.0f;
    zone->halfLength = 40.0f;
    objects.push_back(std::move(zone));
    auto camera = std::make_unique<TrackCameraObject>(0, 20 * kOne);
    camera->height = 6.0f;
    objects.push_back(std::move(camera));
  }
  auto grid = std::make_unique<StartGridObject>(0, 0);
  grid->columns = 2;
  grid->rows = 6;
  grid->width = 4.0f;
  grid->rowSpacing = 8.0f;
  objects.push_back(std::move(grid));
  f.WriteU32(static_cast<uint32_t>(objects.size()));
  for (const auto& o : objects) WriteWorldObject(f, kWorldFileVersion, *o);
  if (full) {
    f.WriteU32(3);  // a camera region round the track camera
    const int32_t pts[3][2] = {{-50, -50}, {50, -50}, {0, 60}};
    for (const auto& p : pts) f.WriteU32(static_cast<uint32_t>(p[0] * kOne)), f.WriteU32(static_cast<uint32_t>(p[1] * kOne));
    f.WriteU32(1);
    f.WriteU32(0);
    f.WriteU32(1);
    f.WriteU32(2);
    f.WriteU32(static_cast<uint32_t>(objects.size() - 2));  // the track camera
    f.WriteF32(0.0f);
  } else {
    f.WriteU32(0);
    f.WriteU32(0);
  }
  for (int g = 0; g < 4; ++g) f.WriteU32(g < 3 ? 0x001E1EFFu : 0x001EFF1Eu);
  f.WriteU32(0);
  f.WriteU32(0);
  f.WriteF32(0.5f);
  return f.Close();
}

}  // namespace

bool WriteSampleWorlds(const std::string& root, std::string* err) {
  const std::string folder = root + "/data/wld";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  for (int i = 0; i < kTrackSiteRows; ++i) {
    const std::string path = folder + "/" + gTrackSites[i].name + ".wld";
    if (!WriteWorld(path, gTrackSites[i], i == 0)) {
      if (err) *err = "cannot write " + path;
      return false;
    }
  }
  return true;
}

}  // namespace kit
