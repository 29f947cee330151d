#include "kit/worlds.h"

#include <cstdio>
#include <filesystem>

#include "base/datafile.h"
#include "kit/meshes.h"
#include "kit/surfaces.h"
#include "kit/textures.h"
#include "kit/world_places.h"
#include "kit/world_road.h"
#include "world/sites.h"
#include "world/trackworld.h"

namespace kit {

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
    n.x = static_cast<int32_t>(u[0] * radius) * 65536;
    n.y = static_cast<int32_t>(u[1] * radius) * 65536;
    n.dir[0] = -u[1];
    n.dir[1] = u[0];
    n.leftLimit = -8.0f;
    n.rightLimit = 8.0f;
    n.leftEdge = -8.0f;
    n.rightEdge = 8.0f;
    path.nodes.push_back(std::move(n));
  }
  for (int e = 0; e < environments; ++e) {
    PathLightScheme s;
    if (e == 1) {  // an environment whose cars take the plain reflection
      path.schemes.push_back(s);
      continue;
    }
    s.width = 4;
    s.height = 2;
    for (uint32_t i = 0; i < 8; ++i) s.pixels.push_back(0xFF404040u + i * (e ? 0x00101010u : 0x00202020u));
    // The cars' light along the path, one cell a pixel: the direction towards
    // the sun (bytes 0-2, each 127 + 127 x the component), open sky (shade
    // byte 3 = 0) and the light colour (bytes 4-6, 128 = full).
    const uint64_t cell = uint64_t{159} | uint64_t{82} << 8 | uint64_t{241} << 16 | uint64_t{0} << 24 |
                          uint64_t{e ? 150u : 200u} << 32 | uint64_t{e ? 150u : 196u} << 40 |
                          uint64_t{e ? 160u : 186u} << 48;
    s.second.assign(8, cell);
    path.schemes.push_back(s);
  }
  return path;
}

namespace {

constexpr int32_t kOne = 65536;


// A traffic cone as a revolved shape: one solid edge from the tip on the
// axis to the rim.
SharedModelRecord ConeModel() {
  SharedModelRecord m;
  m.kind = 1;
  m.scale = 1.0f;
  m.body[0] = 4000.0f;  // stiffness, friction factor, damping
  m.body[1] = 0.6f;
  m.body[2] = 40.0f;
  m.density = 2.0f;
  m.flags[1] = 2;  // movable, and knocked by the bodies it meets
  m.flags[3] = 1;  // a zone mesh inside the pit zone
  m.shape = std::make_unique<CollisionShape>();
  CollisionShape& shape = *m.shape;
  std::snprintf(shape.name, sizeof shape.name, "cone");
  shape.value = 8;
  shape.count = 2;
  shape.pairs = new FloatPair[2]{{0.0f, 0.7f}, {0.18f, 0.0f}};
  shape.edges.push_back({0, 1, 0, 0, 1});
  return m;
}

// The pit lane lies inside the loop, beside the straight at the bottom
// (y = -120 m): the outer left limits of that straight's three nodes reach
// to y = -20 m, so that a car in the pit lane (y = -38 .. -22 m, its boxes
// up to -18 m) stays within 20 m of the track's limits.
void WidenPitStraight(TrackPath& path) {
  for (PathNode& n : path.nodes)
    if (n.y < -60 * kOne) n.leftLimit = -100.0f;
}

// How a sample world is stored.
struct WorldForm {
  bool full = false;
  int32_t version = kWorldFileVersion;
  bool lightFile = false;   // paths and lighting in <code>.lgh
  bool pathFile = false;    // the second configuration's second list in <code>2.pth
};

bool WriteWorld(const std::string& root, const TrackSite& site, const WorldForm& form) {
  const bool full = form.full;
  const std::string path = root + "/data/wld/" + site.name + ".wld";
  DataFile f;
  f.OpenWrite(nullptr, path, "QMWORL", static_cast<uint32_t>(form.version));
  if (!f.IsOpen()) return false;
  DataFile light;
  if (form.lightFile) {
    light.OpenWrite(nullptr, root + "/data/wld/" + site.shortCode + ".lgh", "QMLGHT", kWorldFileVersion);
    if (!light.IsOpen()) return false;
  }
  DataFile& paths = form.lightFile ? light : f;
  for (int i = 0; i < 12; ++i) f.WriteF32(-0.5f);
  const int configs = full ? 2 : 1;
  f.WriteU16(static_cast<uint32_t>(configs));
  f.WriteU16(form.lightFile ? 1 : 0);
  for (int c = 0; c < configs; ++c) {
    f.WriteString(c == 0 ? "Circuit" : "Short", 16);
    TrackPath p = LoopPath(c == 0 ? 8 : 4, c == 0 ? 120.0f : 60.0f, c == 0 ? 0x0Du : 0x05u, site.environmentCount);
    if (full && c == 0) WidenPitStraight(p);
    if (c == 1 && form.pathFile) {
      DataFile pth;
      pth.OpenWrite(nullptr, root + "/data/pth/" + site.shortCode + "2.pth", "QMPATH", kWorldFileVersion);
      WritePathFileBody(pth, 0, LoopPath(4, 66.0f, 0, 0).nodes);
      if (!pth.Close()) return false;
    }
    p.Write(paths);
    f.WriteU16(2);
    f.WriteU16(1);
  }
  f.WriteU32(8);
  WriteWorldSurfaceTable(f, full ? MakeSampleSurfaces() : WorldSurfaceSet());
  f.WriteF32(900.0f);
  f.WriteF32(400.0f);
  if (full) {
    // The cone, then the track-side models of the world's drawing: the start
    // light (model 1) and the barrier of three levels (model 2).
    f.WriteU32(3);
    ConeModel().Write(f);
    SharedModelRecord light;
    light.model = std::make_unique<QmeObject>(MakeStartLightModel());
    light.Write(f);
    SharedModelRecord barrier;
    barrier.model = std::make_unique<QmeObject>(MakeBarrierModel());
    barrier.Write(f);
  } else {
    f.WriteU32(0);
  }
  f.WriteU32(0);
  f.WriteU32(site.environmentCount);
  for (int e = 0; e < site.environmentCount; ++e) {
    EnvironmentRecord env;
    env.useSiteValues = 1;
    env.colourA[0] = env.colourA[1] = env.colourA[2] = 200;
    env.intensityA = 1.0f;
    env.sunElevation = 0.6f;
    if (full) std::snprintf(env.skyName, sizeof env.skyName, "%s", SampleSkyName(e));
    env.Write(f);
  }
  std::vector<std::unique_ptr<WorldObject>> objects;
  uint32_t cameraIndex = 0;
  SampleCameraRegions regions;
  if (full) {
    for (int i = 0; i < 4; ++i) {
      // Movable cones of the first configuration, in the pit zone.
      auto cone = std::make_unique<MeshObject>((-2 + 2 * i) * kOne, -24 * kOne);
      cone->configMask = 0x10003u;
      cone->modelIndex = 0;
      objects.push_back(std::move(cone));
    }
    // The first cone's own vertex lighting in the first environment.
    auto& lit = static_cast<MeshObject&>(*objects[0]);
    lit.AllocateLighting(static_cast<size_t>(site.environmentCount));
    lit.lighting[0].flags = 3;
    lit.lighting[0].value = 0.8f;
    lit.lighting[0].levels = std::make_unique<LevelLighting[]>(4);
    lit.lighting[0].levels[0].a = {0xFF808080u, 0xFF909090u};
    lit.lighting[0].levels[0].c = {0xFF202020u};
    lit.lighting[0].levels[0].wordC = 1;
    auto pole = std::make_unique<MeshObject>(30 * kOne, -8 * kOne);
    pole->poleRadius = 15;
    objects.push_back(std::move(pole));
    AddSampleRoad(objects, LoopPath(8, 120.0f, 0x0Du, 0).nodes);
    auto zone = std::make_unique<SpeedLimitZone>(0, -30 * kOne);
    zone->speedLimit = 80;
    zone->halfWidth = 6.0f;
    zone->halfLength = 40.0f;
    objects.push_back(std::move(zone));
    auto camera = std::make_unique<TrackCameraObject>(0, 20 * kOne);
    camera->height = 6.0f;
    cameraIndex = static_cast<uint32_t>(objects.size());
    objects.push_back(std::move(camera));
    // Ten pit boxes on the left of the pit lane, 4 m from its centre and
    // inside the zone (box 1 first: the pit rules' tests stop there).
    static const int32_t kBoxes[10][2] = {{4, -26}, {-30, -26}, {-24, -26}, {-18, -26}, {-12, -26}, {-6, -26},
                                          {10, -26}, {16, -26}, {22, -26}, {28, -26}};
    for (uint8_t box = 1; box <= 10; ++box) {
      auto pit = std::make_unique<MeshObject>(kBoxes[box - 1][0] * kOne, kBoxes[box - 1][1] * kOne);
      pit->flags = 8 | 0x40 | 0x80;
      pit->placeNumber = box;
      pit->heading = 1.5707963f;
      objects.push_back(std::move(pit));
    }
    // The world's drawing: two start lights beside the pit lane and a row of
    // barriers along its far side.
    for (int side = 0; side < 2; ++side) {
      auto light = std::make_unique<MeshObject>((side ? 9 : -9) * kOne, -20 * kOne);
      light->flags = 8 | 0x20;
      light->modelIndex = 1;
      objects.push_back(std::move(light));
    }
    for (int i = 0; i < 6; ++i) {
      auto barrier = std::make_unique<MeshObject>((-10 + 4 * i) * kOne, -40 * kOne);
      barrier->modelIndex = 2;
      objects.push_back(std::move(barrier));
    }
    AddSamplePlaces(objects, regions);
  }
  // The grid on the straight from the last path node to the first (heading
  // -pi/8, along the chord from (84.85, -84.85) to (120, 0)), its front row
  // 6.5 m before the first node and its ten rows of two behind on the road.
  auto grid = std::make_unique<StartGridObject>(117 * kOne + kOne / 2, -6 * kOne);
  grid->heading = -0.39269908f;
  grid->columns = 2;
  grid->rows = 10;
  grid->width = 4.0f;
  grid->rowSpacing = 8.0f;
  objects.push_back(std::move(grid));
  f.WriteU32(static_cast<uint32_t>(objects.size()));
  for (const auto& o : objects) WriteWorldObject(f, form.version, *o);
  if (full) {
    // A camera region round the first track camera, then the others'.
    const int32_t pts[3][2] = {{-50, -50}, {50, -50}, {0, 60}};
    for (const auto& p : pts) regions.points.insert(regions.points.begin() + (&p - pts), {p[0] * kOne, p[1] * kOne});
    for (CameraZoneTriangle& t : regions.triangles) t.a += 3, t.b += 3, t.c += 3;
    regions.triangles.insert(regions.triangles.begin(), {0, 1, 2, cameraIndex, 0.0f});
    f.WriteU32(static_cast<uint32_t>(regions.points.size()));
    for (const auto& p : regions.points) f.WriteU32(static_cast<uint32_t>(p[0])), f.WriteU32(static_cast<uint32_t>(p[1]));
    f.WriteU32(static_cast<uint32_t>(regions.triangles.size()));
    for (const CameraZoneTriangle& t : regions.triangles) {
      f.WriteU32(t.a);
      f.WriteU32(t.b);
      f.WriteU32(t.c);
      f.WriteU32(t.camera);
      f.WriteF32(t.floorHeight);
    }
  } else {
    f.WriteU32(0);
    f.WriteU32(0);
  }
  for (int g = 0; g < 4; ++g) f.WriteU32(g < 3 ? 0x001E1EFFu : 0x001EFF1Eu);
  f.WriteU32(0);
  f.WriteU32(0);
  f.WriteF32(0.5f);
  DataFile& lighting = form.lightFile ? light : f;
  for (int e = 0; e < site.environmentCount; ++e)
    for (const auto& o : objects)
      if (o->IsSolid()) WriteObjectLighting(lighting, *o, static_cast<size_t>(e));
  if (form.lightFile && !light.Close()) return false;
  return f.Close();
}

}  // namespace

bool WriteSampleWorlds(const std::string& root, std::string* err) {
  std::error_code ec;
  // The start light's lamp pictures: plain white, the lamp colour comes from
  // the model's colour entries.
  std::filesystem::create_directories(root + "/data/pic", ec);
  for (const char* lamp : {"l_red1", "l_red2", "l_red3", "l_green"})
    if (!WriteRawColour(root + "/data/pic/" + lamp + ".raw", 8, std::vector<uint8_t>(8 * 8 * 3, 255))) {
      if (err) *err = std::string("cannot write the lamp picture ") + lamp;
      return false;
    }
  std::filesystem::create_directories(root + "/data/wld", ec);
  std::filesystem::create_directories(root + "/data/pth", ec);
  std::filesystem::create_directories(root + "/data/knw", ec);
  for (int i = 0; i < kTrackSiteRows; ++i) {
    WorldForm form;
    form.full = i == 0;
    form.pathFile = i == 0;
    if (i == 1) form.version = 250;  // the older object record form
    form.lightFile = i == 2;
    if (!WriteWorld(root, gTrackSites[i], form) ||
        (form.full && !WriteSampleSkyPictures(root, gTrackSites[i].environmentCount))) {
      if (err) *err = std::string("cannot write the world of ") + gTrackSites[i].name;
      return false;
    }
  }
  return true;
}

}  // namespace kit
