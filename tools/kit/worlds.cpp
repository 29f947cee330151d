#include "kit/worlds.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "base/datafile.h"
#include "base/simmath.h"
#include "kit/meshes.h"
#include "kit/environments.h"
#include "kit/scenery.h"
#include "kit/site_layouts.h"
#include "kit/surfaces.h"
#include "kit/textures.h"
#include "kit/world_places.h"
#include "kit/world_road.h"
#include "world/sites.h"
#include "world/trackworld.h"

namespace kit {

namespace {

// A path node on the 16 m sample road (limits 8 m either side), its racing
// line kept `edge` metres either side of the centre.
PathNode RoadNode(int32_t x, int32_t y, float dx, float dy, uint8_t kind, float edge) {
  PathNode n;
  n.kind = kind;
  n.x = x;
  n.y = y;
  n.dir[0] = dx;
  n.dir[1] = dy;
  n.leftLimit = -8.0f;
  n.rightLimit = 8.0f;
  n.leftEdge = -edge;
  n.rightEdge = edge;
  return n;
}

}  // namespace

TrackPath LoopPath(int count, float radius, uint32_t flags, int perSide) {
  TrackPath path;
  path.flags = flags;
  // The corners of a regular octagon, from a table so that the file does
  // not depend on the C library's sine.
  constexpr float h = 0.70710678f;
  static const float kUnit[8][2] = {{1, 0}, {h, h}, {0, 1}, {-h, h}, {-1, 0}, {-h, -h}, {0, -1}, {h, -h}};
  const auto corner = [&](int i, int32_t* x, int32_t* y) {
    const float* u = kUnit[(i * (8 / count)) % 8];
    *x = static_cast<int32_t>(u[0] * radius) * 65536;
    *y = static_cast<int32_t>(u[1] * radius) * 65536;
  };
  const auto add = [&](int32_t x, int32_t y, float dx, float dy, float edge) {
    path.nodes.push_back(RoadNode(x, y, dx, dy, 1, edge));
  };
  for (int i = 0; i < count; ++i) {
    const float* u = kUnit[(i * (8 / count)) % 8];
    int32_t ax, ay, bx, by;
    corner(i, &ax, &ay);
    corner((i + 1) % count, &bx, &by);
    // On a dense path the racing line keeps a car's wheels on the 16 m road:
    // its centre stays 1 m inside the edges, 2 m at a corner (where the line
    // bends hardest between its nodes and a car cuts inside it).
    add(ax, ay, -u[1], u[0], perSide > 1 ? 6.0f : 8.0f);
    // The nodes between two corners lie on the chord, along it.
    const float cx = static_cast<float>(bx - ax) / 65536.0f, cy = static_cast<float>(by - ay) / 65536.0f;
    const float length = std::sqrt(cx * cx + cy * cy);
    for (int k = 1; k < perSide; ++k) {
      const int64_t x = ax + (int64_t{bx} - ax) * k / perSide;
      const int64_t y = ay + (int64_t{by} - ay) * k / perSide;
      add(static_cast<int32_t>(x), static_cast<int32_t>(y), cx / length, cy / length, 7.0f);
    }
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
  m.flags[2] = 1;  // layouts place it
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

// The models layouts place that a world adds after its own: the chalk
// line, the movable tyre stack (a light body knocked by what meets it) and
// the fixed barrier block; the worlds without the cone of their own get
// one first.
void WriteLayoutModels(DataFile& f, bool withCone) {
  if (withCone) ConeModel().Write(f);
  for (QmeObject (*make)() : {MakeChalkLineModel, MakeTyreStackModel, MakeBarrierBlockModel}) {
    SharedModelRecord m;
    m.model = std::make_unique<QmeObject>(make());
    m.flags[2] = 1;
    if (make == MakeTyreStackModel) {
      m.flags[1] = 2;
      m.body[0] = 3000.0f;  // stiffness, friction factor, damping
      m.body[1] = 0.8f;
      m.body[2] = 60.0f;
      m.density = 12.0f;  // about 30 kg
    }
    m.Write(f);
  }
}

// The pit lane lies inside the loop, above the corner at the bottom
// (y = -120 m): the outer left limits of the nodes below y = -40 m reach 100 m
// into the infield, so that a car in the pit lane (y = -38 .. -22 m, its
// boxes up to -18 m) stays within 20 m of the track's limits.
void WidenPitStraight(TrackPath& path) {
  for (PathNode& n : path.nodes)
    if (n.y < -40 * kOne) n.leftLimit = -100.0f;
}

// The pit lane of the first configuration, its second node list, driven
// like the road: a lead-in node on the straight before the bottom corner,
// then the pit lane proper (flag 8) from the road's centre line, left
// into the road up to the pit zone at x = -50 m, along the zone at
// y = -30 m, and down the road at x = 50 m back onto the straight after the
// corner. The corners are arcs of 10 m radius; a node every 5 m or so. Its
// ends lie just past a path node on the straight before the corner and
// just short of one after it, so that the pit route's transitions join the
// path where its direction is the lane's.
std::vector<PathNode> SamplePitLane() {
  struct P {
    float x, y;
  };
  // On the chord from (-84, -84) to (0, -120) and from (0, -120) to (84, -84).
  const auto onChord = [](bool after, float t) {
    return after ? P{84.0f * t, -120.0f + 36.0f * t} : P{-84.0f + 84.0f * t, -84.0f - 36.0f * t};
  };
  const P corners[] = {onChord(false, 0.21f), {-50.0f, -84.0f - 36.0f * (34.0f / 84.0f)}, {-50.0f, -30.0f},
                       {50.0f, -30.0f}, {50.0f, -120.0f + 36.0f * (50.0f / 84.0f)}, onChord(true, 0.79f)};
  constexpr int kCorners = static_cast<int>(sizeof corners / sizeof corners[0]);
  constexpr float kRadius = 10.0f, kSpacing = 5.0f;
  std::vector<PathNode> nodes;
  const auto add = [&](float x, float y, float dx, float dy, uint8_t kind) {
    nodes.push_back(RoadNode(static_cast<int32_t>(std::lround(x * 65536.0f)),
                             static_cast<int32_t>(std::lround(y * 65536.0f)), dx, dy, kind, 8.0f));
  };
  const auto unit = [](P a, P b) {
    const float dx = b.x - a.x, dy = b.y - a.y, l = std::sqrt(dx * dx + dy * dy);
    return P{dx / l, dy / l};
  };
  const P lead = onChord(false, 0.05f), d0 = unit(corners[0], corners[1]);
  add(lead.x, lead.y, d0.x, d0.y, 1);
  // Each straight from where the last arc ended to where the next begins,
  // then that arc.
  P from = corners[0];
  for (int i = 1; i < kCorners; ++i) {
    const P din = unit(corners[i - 1], corners[i]);
    P to = corners[i];
    float tangent = 0.0f, turn = 0.0f;
    P dout = din;
    if (i + 1 < kCorners) {
      dout = unit(corners[i], corners[i + 1]);
      turn = static_cast<float>(sim::Atan2(din.x * dout.y - din.y * dout.x, din.x * dout.x + din.y * dout.y));
      tangent = kRadius * static_cast<float>(sim::Sin(std::fabs(turn) / 2) / sim::Cos(std::fabs(turn) / 2));
      to = {corners[i].x - din.x * tangent, corners[i].y - din.y * tangent};
    }
    const float length = std::sqrt((to.x - from.x) * (to.x - from.x) + (to.y - from.y) * (to.y - from.y));
    const int steps = std::max(1, static_cast<int>(length / kSpacing + 0.5f));
    for (int k = 0; k < steps; ++k) {
      const float t = static_cast<float>(k) / static_cast<float>(steps);
      add(from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t, din.x, din.y, 1 | 8);
    }
    if (i + 1 == kCorners) {
      add(to.x, to.y, din.x, din.y, 1 | 8);
      break;
    }
    // The arc about its centre on the inside of the turn.
    const float side = turn > 0 ? 1.0f : -1.0f;
    const P centre{to.x - din.y * kRadius * side, to.y + din.x * kRadius * side};
    const int arcSteps = std::max(2, static_cast<int>(std::fabs(turn) * kRadius / kSpacing + 0.5f));
    const float start = static_cast<float>(sim::Atan2(to.y - centre.y, to.x - centre.x));
    for (int k = 0; k < arcSteps; ++k) {
      const float a = start + turn * static_cast<float>(k) / static_cast<float>(arcSteps);
      const float c = static_cast<float>(sim::Cos(a)), s = static_cast<float>(sim::Sin(a));
      const float heading = a + side * 1.5707963f;
      add(centre.x + kRadius * c, centre.y + kRadius * s, static_cast<float>(sim::Cos(heading)),
          static_cast<float>(sim::Sin(heading)), 1 | 8);
    }
    from = {corners[i].x + dout.x * tangent, corners[i].y + dout.y * tangent};
  }
  return nodes;
}

// How a sample world is stored.
struct WorldForm {
  uint32_t worldFlags = kKitWorldFlags;  // the surface cells' mode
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
  // The configurations after the first site's own first one, their roads
  // and their furniture, from the site's description.
  WorldSurfaceSet surfaceSet = MakeSampleSurfaces(form.worldFlags);
  const SiteSurfaces siteSurfaces = full ? SiteSurfaces{} : AddSiteSurfaces(surfaceSet, form.worldFlags);
  const int siteIndex = TrackSite::IndexOf(site.name);
  BuiltSite built = BuildSite(siteIndex, full ? 1 : 0, siteSurfaces, full ? 1 : 0);
  for (int i = 0; i < 12; ++i) f.WriteF32(-0.5f);
  const int configs = static_cast<int>(built.configs.size()) + (full ? 1 : 0);
  f.WriteU16(static_cast<uint32_t>(configs));
  f.WriteU16(form.lightFile ? 1 : 0);
  for (int c = 0; c < configs; ++c) {
    if (!full || c >= 1) {
      BuiltConfig& made = built.configs[static_cast<size_t>(full ? c - 1 : c)];
      if (full && c == 1 && form.pathFile) {
        // The second configuration's second list: four of its nodes.
        std::vector<PathNode> four(4);
        for (size_t k = 0; k < 4; ++k) {
          const PathNode& n = made.path.nodes[k * made.path.nodes.size() / 4];
          four[k].kind = n.kind;
          four[k].x = n.x;
          four[k].y = n.y;
          for (int d = 0; d < 3; ++d) four[k].dir[d] = n.dir[d];
          four[k].leftLimit = n.leftLimit, four[k].rightLimit = n.rightLimit;
          four[k].leftEdge = n.leftEdge, four[k].rightEdge = n.rightEdge;
        }
        DataFile pth;
        pth.OpenWrite(nullptr, root + "/data/pth/" + site.shortCode + "2.pth", "QMPATH", kWorldFileVersion);
        WritePathFileBody(pth, 0, four);
        if (!pth.Close()) return false;
      }
      f.WriteString(made.name, 16);
      // The first site's second environment: cars with the plain reflection.
      SetPathLightSchemes(made.path, site, full ? 1 : -1);
      made.path.Write(paths);
      f.WriteU16(2);
      f.WriteU16(1);
      continue;
    }
    f.WriteString("Circuit", 16);
    // The first site's race path has a node every 18 m (5 to a side), so
    // that the pit route's transitions stay on the road.
    TrackPath p = LoopPath(8, 120.0f, 0x0Du, kSamplePathPerSide);
    SetPathLightSchemes(p, site, 1);
    WidenPitStraight(p);
    p.secondNodes = SamplePitLane();
    p.Write(paths);
    f.WriteU16(2);
    f.WriteU16(1);
  }
  f.WriteU32(form.worldFlags);
  WriteWorldSurfaceTable(f, surfaceSet);
  f.WriteF32(900.0f);
  f.WriteF32(400.0f);
  if (full) {
    // The cone, then the track-side models of the world's drawing: the start
    // light (model 1) and the barrier of three levels (model 2).
    f.WriteU32(8);
    ConeModel().Write(f);
    SharedModelRecord light;
    light.model = std::make_unique<QmeObject>(MakeStartLightModel());
    light.Write(f);
    SharedModelRecord barrier;
    barrier.model = std::make_unique<QmeObject>(MakeBarrierModel());
    barrier.Write(f);
  } else {
    // The start light.
    f.WriteU32(7);
    SharedModelRecord light;
    light.model = std::make_unique<QmeObject>(MakeStartLightModel());
    light.Write(f);
  }
  // The scenery's models last: the wind mast and the grandstand.
  const uint32_t mastModel = full ? 3 : 1;
  SharedModelRecord mast;
  mast.model = std::make_unique<QmeObject>(MakeWindMastModel());
  mast.Write(f);
  SharedModelRecord stand;
  stand.model = std::make_unique<QmeObject>(MakeGrandstandModel());
  stand.Write(f);
  WriteLayoutModels(f, !full);
  f.WriteU32(0);
  f.WriteU32(site.environmentCount);
  for (int e = 0; e < site.environmentCount; ++e) {
    MakeEnvironment(site, e).Write(f);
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
    AddSampleRoad(objects, LoopPath(8, 120.0f, 0x0Du).nodes);
    // The 80 km/h zone along the pit lane's straight (x = -40 .. 40 m,
    // y = -36 .. -24 m): the lane and every box lie inside it.
    auto zone = std::make_unique<SpeedLimitZone>(0, -30 * kOne);
    zone->speedLimit = 80;
    zone->heading = 1.5707963f;
    zone->halfWidth = 6.0f;
    zone->halfLength = 40.0f;
    objects.push_back(std::move(zone));
    auto camera = std::make_unique<TrackCameraObject>(0, 20 * kOne);
    camera->height = 6.0f;
    cameraIndex = static_cast<uint32_t>(objects.size());
    objects.push_back(std::move(camera));
    // Six pit boxes on the left of the pit lane, 4 m from its centre and
    // inside the zone (box 1 first: the pit rules' tests stop there; box 2
    // is the garage of the first car's driver), 10 m apart or more so that a
    // driver turns into one clear of its neighbours; the lane is driven
    // towards +x.
    static const int32_t kBoxes[6][2] = {{4, -26}, {-30, -26}, {-20, -26}, {-10, -26}, {14, -26}, {24, -26}};
    for (uint8_t box = 1; box <= 6; ++box) {
      auto pit = std::make_unique<MeshObject>(kBoxes[box - 1][0] * kOne, kBoxes[box - 1][1] * kOne);
      pit->flags = 8 | 0x40 | 0x80;
      pit->placeNumber = box;
      pit->heading = -1.5707963f;  // a car in the box faces along the lane (+x)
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
  if (full) {
    // The race furniture so far belongs to the first configuration.
    for (const auto& o : objects) {
      const int32_t type = o->TypeId();
      const bool furniture = type == 7 || (type == 4 && (static_cast<const MeshObject&>(*o).flags & 0x60));
      if (furniture && o->configMask == kEveryConfig) o->configMask = 0x00020002u;
    }
  }
  AddScenery(objects, site, SceneryAreasOf(siteIndex), mastModel, mastModel + 1);
  // The grid on the straight from the last path node to the first (heading
  // -pi/8, along the chord from (84.85, -84.85) to (120, 0)), its front row
  // 6.5 m before the first node and its ten rows of two behind on the road.
  auto grid = std::make_unique<StartGridObject>(117 * kOne + kOne / 2, -6 * kOne);
  grid->heading = -0.39269908f;
  grid->columns = 2;
  grid->rows = 10;
  grid->width = 4.0f;
  grid->rowSpacing = 8.0f;
  grid->configMask = 0x00000002u;
  if (full) {
    objects.push_back(std::move(grid));
    // The reversed race's grid on the chord from (84.85, 84.85) into the
    // first node, facing the other way.
    const float dx = 120.0f - 84.852814f, dy = -84.852814f, l = std::sqrt(dx * dx + dy * dy);
    auto reversed = std::make_unique<StartGridObject>(static_cast<int32_t>(std::lround((120.0f - dx / l * 6.5f) * kOne)),
                                                      static_cast<int32_t>(std::lround(-dy / l * 6.5f * kOne)));
    reversed->heading = sim::Atan2(-dx / l, dy / l);
    reversed->columns = 2;
    reversed->rows = 10;
    reversed->width = 4.0f;
    reversed->rowSpacing = 8.0f;
    reversed->configMask = 0x00020000u;
    objects.push_back(std::move(reversed));
  }
  // The configurations the site's description makes: their roads, the
  // grass field under the whole site, and their furniture.
  if (!full) {
    const float m = 40.0f;
    const float* b = built.bounds;
    built.roads.AddArea((b[0] + b[2]) / 2, (b[1] + b[3]) / 2, -1.5707963f, (b[2] - b[0]) / 2 + m, (b[3] - b[1]) / 2 + m,
                        siteSurfaces.grass, kEveryConfig, -kFieldDepth);
  }
  built.roads.Write(objects);
  const uint32_t firstFurniture = static_cast<uint32_t>(objects.size());
  for (auto& o : built.furniture) objects.push_back(std::move(o));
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
    f.WriteU32(static_cast<uint32_t>(built.cameraPoints.size()));
    for (const auto& p : built.cameraPoints) f.WriteU32(static_cast<uint32_t>(p[0])), f.WriteU32(static_cast<uint32_t>(p[1]));
    f.WriteU32(static_cast<uint32_t>(built.cameraTriangles.size()));
    for (const BuiltSite::Triangle& t : built.cameraTriangles) {
      f.WriteU32(t.a);
      f.WriteU32(t.b);
      f.WriteU32(t.c);
      f.WriteU32(firstFurniture + t.camera);
      f.WriteF32(0.0f);
    }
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

int32_t LayoutModelIndex(int site, const char* name) {
  // The first site's world has the cone first and four models of its own
  // before the other three; every other world three before all four.
  static const char* const kNames[4] = {"cone", "chalk line", "tyre stack", "barrier block"};
  for (int32_t k = 0; k < 4; ++k)
    if (name && std::strcmp(name, kNames[k]) == 0) return site == 0 ? (k == 0 ? 0 : 4 + k) : 3 + k;
  return -1;
}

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
    if (i == 1) {
      form.version = 250;  // the older object record form
      form.worldFlags = 0;  // and four-colour surface cells
    }
    form.lightFile = i == 2;
    if (!WriteWorld(root, gTrackSites[i], form) || !WriteSkyPictures(root, gTrackSites[i])) {
      if (err) *err = std::string("cannot write the world of ") + gTrackSites[i].name;
      return false;
    }
  }
  return true;
}

}  // namespace kit
