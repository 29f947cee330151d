#include "kit/site_layouts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/simmath.h"
#include "world/sites.h"
#include "world/trackworld.h"

namespace kit {

namespace {

constexpr float kOne = 65536.0f;
constexpr float kPi = 3.14159265f;
// Node spacing on straights and the largest turn between arc nodes.
constexpr float kNodeSpacing = 12.0f;
constexpr float kArcStep = 0.26f;  // radians, about 15 degrees
// The pit lane: its centre this far left of the road's centre line, this
// half wide, and where it leaves and rejoins the road (metres from the
// finish along the straight). It leaves and rejoins on the left half of the
// road, where the racing line runs on the finish straight, and bends from
// there to its straight and back on a smooth S (a half cosine wave of its
// side step) that a car follows at speed.
constexpr float kLaneHalfWidth = 5.0f;
constexpr float kLaneGap = 0.0f;  // the lane lies along the road's edge
constexpr float kLaneJoin = 130.0f;
constexpr float kLaneStraight = 75.0f;
constexpr float kLaneJoinSide = 3.0f;  // the lane's ends, left of the road's centre line
constexpr float kLaneSpacing = 5.0f;
constexpr float kBoxSpacing = 12.0f;  // pit boxes along the lane
constexpr int kPitBoxes = 12;
constexpr int kGarages = 8;
// The start grid: two abreast, ten rows.
constexpr int kGridColumns = 2, kGridRows = 10;
constexpr float kGridFront = 6.5f;  // the front row before the line

using P = std::array<float, 2>;

const SitePlan kPlans[kTrackSiteRows] = {
    // Westmoor: its first configuration is written with the first site's
    // own path; National and Club lie inside the octagon.
    {{{},
      {LayoutKind::kCircuit, {{-75, -65}, {75, -65}, {75, 5}, {-75, 5}}, 15.0f, 7.0f, false},
      {LayoutKind::kCircuit, {{-75, 25}, {75, 25}, {75, 70}, {-75, 70}}, 15.0f, 7.0f, false}}},
    // Ashvale: GP Long round the site, the rallycross inside it.
    {{{LayoutKind::kCircuit, {{-250, -150}, {250, -150}, {320, 50}, {100, 120}, {0, 40}, {-150, 150}, {-300, 60}}},
      {LayoutKind::kRallycross, {{-140, -90}, {120, -90}, {150, -20}, {-140, -20}}, 25.0f, 7.0f, false}}},
    // Blackridge: town streets that share the start straight.
    {{{LayoutKind::kCircuit, {{-300, -200}, {300, -200}, {300, 0}, {-300, 0}}},
      {LayoutKind::kCircuit, {{-300, -200}, {300, -200}, {300, 200}, {-300, 200}}},
      {LayoutKind::kCircuit,
       {{-300, -200}, {300, -200}, {300, 200}, {100, 200}, {100, 100}, {-100, 100}, {-100, 200}, {-300, 200}}},
      {LayoutKind::kCircuit, {{-300, -200}, {300, -200}, {300, 0}, {100, 0}, {100, 100}, {-300, 100}}}}},
    // Fernhill: three loops of growing length from one straight.
    {{{LayoutKind::kCircuit, {{-200, -150}, {200, -150}, {200, 50}, {-200, 50}}},
      {LayoutKind::kCircuit, {{-200, -150}, {200, -150}, {350, 50}, {150, 250}, {-150, 250}, {-300, 50}}},
      {LayoutKind::kCircuit,
       {{-200, -150}, {200, -150}, {450, -50}, {450, 250}, {0, 350}, {-350, 300}, {-400, 0}}}}},
    // Kestrel: four circuits on one straight, the rallycross below them.
    {{{LayoutKind::kCircuit, {{-300, -250}, {300, -250}, {400, 0}, {300, 250}, {-300, 250}, {-400, 0}}},
      {LayoutKind::kCircuit, {{-300, -250}, {300, -250}, {400, 0}, {300, 250}, {0, 100}, {-300, 250}, {-400, 0}}},
      {LayoutKind::kCircuit,
       {{-300, -250}, {300, -250}, {400, 0}, {300, 250}, {100, 250}, {100, 50}, {-100, 50}, {-100, 250},
        {-300, 250}, {-400, 0}}},
      {LayoutKind::kCircuit, {{-300, -250}, {300, -250}, {400, 0}, {0, -100}, {-400, 0}}},
      {LayoutKind::kRallycross, {{-150, -420}, {150, -420}, {150, -330}, {-150, -330}}, 25.0f, 7.0f, false}}},
    // Southmere: four quarters, an oval and a short cadet loop.
    {{{LayoutKind::kCircuit, {{-300, -150}, {300, -150}, {300, 250}, {-300, 250}}},
      {LayoutKind::kCircuit, {{-300, -150}, {300, -150}, {300, -50}, {0, -50}, {-300, 50}}},
      {LayoutKind::kCircuit, {{-300, -150}, {300, -150}, {450, 50}, {300, 250}, {150, 50}, {-300, 50}}},
      {LayoutKind::kCircuit, {{-300, -150}, {300, -150}, {300, 50}, {-150, 50}, {-450, 100}}},
      {LayoutKind::kCircuit, {{-300, -150}, {300, -150}, {300, 150}, {-300, 150}}, 90.0f},
      {LayoutKind::kCircuit, {{-350, -150}, {100, -150}, {100, -60}, {-350, -60}}, 25.0f}}},
    // Redcliffe: three paved areas inside the GP track, the drag strips
    // below it.
    {{{LayoutKind::kOpenArea, {{-250, 0}}, 30, 7, false, {60, 40}},
      {LayoutKind::kOpenArea, {{250, 0}}, 30, 7, false, {80, 50}},
      {LayoutKind::kOpenArea, {{0, 0}}, 30, 7, false, {60, 60}},
      {LayoutKind::kDragStrip, {{-300, -420}, {102, -420}}, 30, 7, false},
      {LayoutKind::kDragStrip, {{-300, -500}, {102, -500}}, 30, 16, false},
      {LayoutKind::kCircuit,
       {{-400, -300}, {400, -300}, {450, 0}, {300, 250}, {80, 250}, {0, 200}, {-80, 250}, {-300, 250}, {-450, 0}},
       25.0f, 7.0f, false},
      {LayoutKind::kCircuit, {{-400, -300}, {400, -300}, {450, 0}, {300, 250}, {-300, 250}, {-450, 0}}}}},
};

const char* const kConfigHeaders[kTrackSiteRows][7] = {
    {"Grand Prix", "National", "Club"},
    {"GP Long", "Rallycross"},
    {"Sprint 1", "Sprint 2", "City Long", "Town Course"},
    {"Green", "Gold", "Black"},
    {"Historic", "Grand Touring", "International", "Classic", "Rallycross Gr"},
    {"North", "South", "East", "West", "Oval", "Cadet"},
    {"Car Park", "Autocross", "Skid Pad", "Drag Strip", "Eight Lane", "Chicane Route", "GP Track"},
};

P Add(P a, P b) { return {a[0] + b[0], a[1] + b[1]}; }
P Sub(P a, P b) { return {a[0] - b[0], a[1] - b[1]}; }
P Scale(P a, float s) { return {a[0] * s, a[1] * s}; }
float Len(P a) { return std::sqrt(a[0] * a[0] + a[1] * a[1]); }
P Unit(P a) { return Scale(a, 1.0f / Len(a)); }
P Left(P u) { return {-u[1], u[0]}; }  // left of travel
float HeadingOf(P u) { return static_cast<float>(sim::Atan2(-u[0], u[1])); }
int32_t Fixed(float metres) { return static_cast<int32_t>(std::lround(metres * kOne)); }

// A centre-line point with its direction, and the edge of the plan it
// belongs to (the straight from corner k, or the arc about corner k + 1).
struct LinePoint {
  P at, dir;
  int edge;
  bool onArc;
};

PathNode MakeNode(P at, P dir, float halfWidth, float edge) {
  PathNode n;
  n.kind = 1;
  n.x = Fixed(at[0]);
  n.y = Fixed(at[1]);
  n.dir[0] = dir[0];
  n.dir[1] = dir[1];
  n.leftLimit = -halfWidth;
  n.rightLimit = halfWidth;
  n.leftEdge = -edge;
  n.rightEdge = edge;
  return n;
}

// The closed centre line round the corners, each corner an arc of the
// plan's radius (smaller where the straights beside it are short), and the
// index of the point in the middle of the first straight; its straights
// have a point every kNodeSpacing metres or less.
std::vector<LinePoint> ClosedLine(const ConfigPlan& plan, size_t* finish, float* finishHalf) {
  const size_t n = plan.corners.size();
  std::vector<float> tangent(n), turn(n);
  for (size_t i = 0; i < n; ++i) {
    const P in = Unit(Sub(plan.corners[i], plan.corners[(i + n - 1) % n]));
    const P out = Unit(Sub(plan.corners[(i + 1) % n], plan.corners[i]));
    turn[i] = static_cast<float>(sim::Atan2(in[0] * out[1] - in[1] * out[0], in[0] * out[0] + in[1] * out[1]));
    const float half = std::fabs(turn[i]) / 2;
    tangent[i] = plan.cornerRadius * static_cast<float>(sim::Sin(half) / sim::Cos(half));
  }
  // Short straights take smaller arcs: no more than 45 % of a straight to
  // either arc.
  for (size_t i = 0; i < n; ++i) {
    const float before = Len(Sub(plan.corners[i], plan.corners[(i + n - 1) % n]));
    const float after = Len(Sub(plan.corners[(i + 1) % n], plan.corners[i]));
    tangent[i] = std::min(tangent[i], 0.45f * std::min(before, after));
  }
  std::vector<LinePoint> points;
  *finish = 0;
  for (size_t i = 0; i < n; ++i) {
    const P a = plan.corners[i], b = plan.corners[(i + 1) % n];
    const P u = Unit(Sub(b, a));
    const P from = Add(a, Scale(u, tangent[i]));
    const P to = Sub(b, Scale(u, tangent[(i + 1) % n]));
    const float length = Len(Sub(to, from));
    int steps = std::max(1, static_cast<int>(std::ceil(length / kNodeSpacing)));
    if (i == 0 && steps % 2) ++steps;  // a point in the very middle
    if (i == 0) {
      *finish = points.size() + static_cast<size_t>(steps / 2);
      *finishHalf = length / 2;
    }
    for (int k = 0; k < steps; ++k)
      points.push_back({Add(from, Scale(u, length * static_cast<float>(k) / static_cast<float>(steps))), u,
                        static_cast<int>(i), false});
    // The arc about corner i + 1 from `to`.
    const size_t c = (i + 1) % n;
    const float side = turn[c] > 0 ? 1.0f : -1.0f;
    const float radius = tangent[c] / static_cast<float>(sim::Sin(std::fabs(turn[c]) / 2) /
                                                         sim::Cos(std::fabs(turn[c]) / 2));
    const P centre = Add(to, Scale(Left(u), radius * side));
    const int arcSteps = std::max(2, static_cast<int>(std::ceil(std::fabs(turn[c]) / kArcStep)));
    const P r0 = Sub(to, centre);
    const float start = static_cast<float>(sim::Atan2(r0[1], r0[0]));
    for (int k = 0; k < arcSteps; ++k) {
      const float a0 = start + turn[c] * static_cast<float>(k) / static_cast<float>(arcSteps);
      const P at = Add(centre, {radius * static_cast<float>(sim::Cos(a0)), radius * static_cast<float>(sim::Sin(a0))});
      const float h = a0 + side * kPi / 2;
      points.push_back({at, {static_cast<float>(sim::Cos(h)), static_cast<float>(sim::Sin(h))}, static_cast<int>(i),
                        k != 0});
    }
  }
  return points;
}

uint32_t Bits(int config, bool forward, bool reverse) {
  return (forward ? 1u << config : 0u) | (reverse ? 1u << (config + 16) : 0u);
}

struct Builder {
  BuiltSite& site;
  const SiteSurfaces& surfaces;
  uint32_t lightModel;

  std::unique_ptr<MeshObject> Mesh(P at, float heading, uint32_t flags, uint32_t mask) {
    auto m = std::make_unique<MeshObject>(Fixed(at[0]), Fixed(at[1]));
    m->flags = flags;
    m->heading = heading;
    m->configMask = mask;
    return m;
  }

  void Grid(P front, P dir, float spacing, int columns, int rows, float width, uint32_t mask) {
    auto grid = std::make_unique<StartGridObject>(Fixed(front[0]), Fixed(front[1]));
    grid->heading = HeadingOf(dir);
    grid->columns = static_cast<uint8_t>(columns);
    grid->rows = static_cast<uint8_t>(rows);
    grid->width = width;
    grid->rowSpacing = spacing;
    grid->configMask = mask;
    site.furniture.push_back(std::move(grid));
  }

  void StartLights(P at, P dir, float halfWidth, uint32_t mask) {
    for (const float side : {-1.0f, 1.0f}) {
      auto light = Mesh(Add(at, Scale(Left(dir), side * (halfWidth + 1.5f))), HeadingOf(dir), 8 | 0x20, mask);
      light->modelIndex = lightModel;
      site.furniture.push_back(std::move(light));
    }
  }

  // The pit lane beside the finish straight (on the left of travel), its
  // road, zone, boxes, garages and the start places on it, for both
  // directions where the configuration is reversible.
  void PitLane(int config, bool reversible, P finish, P u, float halfWidth, TrackPath& path) {
    const P left = Left(u);
    const float offset = halfWidth + kLaneGap + kLaneHalfWidth;
    const auto at = [&](float along, float lateral) { return Add(finish, Add(Scale(u, along), Scale(left, lateral))); };
    std::vector<PathNode> lane;
    lane.push_back(MakeNode(at(-kLaneJoin - 15.0f, kLaneJoinSide), u, halfWidth, halfWidth - 1));
    // The lane's side of the road at `along`: the S from the join to the
    // straight, the straight, and the S back.
    const float bend = kLaneJoin - kLaneStraight;
    const auto side = [&](float along) {
      const float into = std::clamp((kLaneJoin - std::fabs(along)) / bend, 0.0f, 1.0f);
      return kLaneJoinSide + (offset - kLaneJoinSide) * 0.5f * (1.0f - static_cast<float>(sim::Cos(kPi * into)));
    };
    const auto slope = [&](float along) {
      const float into = (kLaneJoin - std::fabs(along)) / bend;
      if (!(into > 0.0f && into < 1.0f)) return 0.0f;
      const float s = (offset - kLaneJoinSide) * 0.5f * kPi / bend * static_cast<float>(sim::Sin(kPi * into));
      return along < 0.0f ? s : -s;
    };
    const int steps = static_cast<int>(std::ceil(2.0f * kLaneJoin / kLaneSpacing));
    for (int k = 0; k <= steps; ++k) {
      const float along = -kLaneJoin + 2.0f * kLaneJoin * static_cast<float>(k) / static_cast<float>(steps);
      lane.push_back(MakeNode(at(along, side(along)), Unit(Add(u, Scale(left, slope(along)))), kLaneHalfWidth,
                              kLaneHalfWidth - 1));
    }
    for (size_t k = 1; k < lane.size(); ++k) lane[k].kind = 1 | 8;
    const uint32_t both = Bits(config, true, true);
    RoadRun road;
    road.nodes = CentreLineOf(lane);
    road.nodes.erase(road.nodes.begin());
    road.closed = false;
    road.halfWidth = kLaneHalfWidth;
    road.configMask = both;
    road.surfaces.assign(road.nodes.size(), surfaces.pitLane);
    site.roads.Add(road);
    // The apron of the boxes and the garages beyond the lane, reaching well
    // past the garages: a car turns into a garage as into a pit box.
    const P apron = at(0, offset + kLaneHalfWidth + 8.0f);
    site.roads.AddArea(apron[0], apron[1], HeadingOf(u), kLaneStraight, 8.0f, surfaces.pitLane, both);
    path.secondNodes = std::move(lane);
    // The zone covers the lane's straight and its boxes.
    const P zoneAt = at(0, offset + 3.0f);
    auto zone = std::make_unique<SpeedLimitZone>(Fixed(zoneAt[0]), Fixed(zoneAt[1]));
    zone->speedLimit = 80;
    zone->heading = HeadingOf(u);
    zone->halfWidth = kLaneHalfWidth + 6.0f;
    zone->halfLength = kLaneStraight + 5.0f;
    zone->configMask = both;
    site.furniture.push_back(std::move(zone));
    for (int direction = 0; direction < (reversible ? 2 : 1); ++direction) {
      const float sense = direction ? -1.0f : 1.0f;
      const P along = Scale(u, sense);
      const uint32_t mask = Bits(config, direction == 0, direction == 1);
      for (int b = 0; b < kPitBoxes; ++b) {
        const float s = sense * (-kBoxSpacing * (kPitBoxes - 1) / 2 + kBoxSpacing * static_cast<float>(b));
        auto box = Mesh(at(s, offset + 3.5f), HeadingOf(along), 8 | 0x40 | 0x80, mask);
        box->placeNumber = static_cast<uint8_t>(b + 1);
        site.furniture.push_back(std::move(box));
      }
      // Garages beyond the boxes, facing the lane; a car leaves them
      // forward.
      for (int g = 0; g < kGarages; ++g) {
        const float s = sense * (-kBoxSpacing * (kGarages - 1) / 2 + kBoxSpacing * static_cast<float>(g));
        auto garage = Mesh(at(s, offset + kLaneHalfWidth + 7.0f), HeadingOf(Scale(left, -1.0f)),
                           8 | 0x40 | 0x80 | 0x200, mask);
        garage->placeNumber = static_cast<uint8_t>(kPitBoxes + g + 1);
        site.furniture.push_back(std::move(garage));
      }
      // Numbered start places at the lane's exit end.
      for (int p = 0; p < 4; ++p) {
        auto place = Mesh(at(sense * (kLaneStraight - 6.0f - 8.0f * static_cast<float>(p)), offset), HeadingOf(along),
                          8 | 0x40, mask);
        place->placeNumber = static_cast<uint8_t>(p + 1);
        site.furniture.push_back(std::move(place));
      }
    }
  }

  void Extend(float x, float y, float margin) {
    site.bounds[0] = std::min(site.bounds[0], x - margin);
    site.bounds[1] = std::min(site.bounds[1], y - margin);
    site.bounds[2] = std::max(site.bounds[2], x + margin);
    site.bounds[3] = std::max(site.bounds[3], y + margin);
  }

  void Circuit(int config, const ConfigPlan& plan, bool reversible, BuiltConfig& out) {
    size_t finish = 0;
    float finishHalf = 0;
    const std::vector<LinePoint> line = ClosedLine(plan, &finish, &finishHalf);
    const size_t n = line.size();
    const bool rallycross = plan.kind == LayoutKind::kRallycross;
    RoadRun road;
    road.halfWidth = plan.halfWidth;
    road.configMask = Bits(config, true, true);
    std::vector<PathNode>& nodes = out.path.nodes;
    for (size_t k = 0; k < n; ++k) {
      const LinePoint& p = line[(finish + k) % n];
      // On a dense line the racing line keeps a car's wheels on the road: its
      // centre 2 m inside the edges, on the straights as on the arcs (a step
      // of the edges where an arc begins bends the line hard there).
      nodes.push_back(MakeNode(p.at, p.dir, plan.halfWidth, plan.halfWidth - 2.0f));
      // The rallycross is paved on its finish straight only.
      road.surfaces.push_back(rallycross && !(p.edge == 0 && !p.onArc) ? surfaces.dirt : surfaces.road);
      Extend(p.at[0], p.at[1], plan.halfWidth + 30.0f);
    }
    road.nodes = CentreLineOf(nodes);
    road.checkpoints.assign(n, 0);
    road.checkpoints[0] = 1;
    road.checkpoints[n / 3] = 2;
    road.checkpoints[2 * n / 3] = 3;
    out.path.flags = 1 | 4 | (reversible ? 8 : 0);
    const P finishAt = line[finish].at, u = line[finish].dir;
    if (plan.pitLane) {
      // The nodes beside the lane reach over it and its boxes, so that a car
      // in the lane stays within the track's limits.
      for (PathNode& node : nodes) {
        const P d = Sub({static_cast<float>(node.x) / kOne, static_cast<float>(node.y) / kOne}, finishAt);
        if (std::fabs(d[0] * u[0] + d[1] * u[1]) <= kLaneJoin + 20.0f &&
            std::fabs(d[0] * -u[1] + d[1] * u[0]) < 1.0f)
          node.leftLimit = -(plan.halfWidth + kLaneGap + 2 * kLaneHalfWidth + 14.0f);
      }
      PitLane(config, reversible, finishAt, u, plan.halfWidth, out.path);
    }
    site.roads.Add(road);
    // The grid on the finish straight, its rows as close as the straight
    // needs; for the reversed direction a second one facing the other way.
    const float spacing = std::min(8.0f, (finishHalf - kGridFront - 3.0f) / static_cast<float>(kGridRows - 1));
    for (int direction = 0; direction < (reversible ? 2 : 1); ++direction) {
      const P d = Scale(u, direction ? -1.0f : 1.0f);
      const uint32_t mask = Bits(config, direction == 0, direction == 1);
      Grid(Sub(finishAt, Scale(d, kGridFront)), d, spacing, kGridColumns, kGridRows, 5.0f, mask);
      StartLights(Add(finishAt, Scale(d, 10.0f)), d, plan.halfWidth, mask);
    }
  }

  void DragStrip(int config, const ConfigPlan& plan, BuiltConfig& out) {
    const P a = plan.corners[0], b = plan.corners[1];
    const P u = Unit(Sub(b, a));
    const float length = Len(Sub(b, a));
    // The path runs from 100 m before the start line (room for the grid)
    // to 200 m past the finish (room to stop): the world's surfaces are
    // found within its reach only. The start line carries checkpoint 1,
    // the finish checkpoint 3.
    const int steps = static_cast<int>(std::ceil(length / kNodeSpacing));
    const float edge = plan.halfWidth - 1.0f;
    std::vector<PathNode>& nodes = out.path.nodes;
    for (int k = -10; k < 0; ++k)
      nodes.push_back(MakeNode(Add(a, Scale(u, 10.0f * static_cast<float>(k))), u, plan.halfWidth, edge));
    const size_t start = nodes.size();
    for (int k = 0; k <= steps; ++k)
      nodes.push_back(
          MakeNode(Add(a, Scale(u, length * static_cast<float>(k) / static_cast<float>(steps))), u, plan.halfWidth, edge));
    for (int k = 1; k <= 20; ++k)
      nodes.push_back(MakeNode(Add(b, Scale(u, 10.0f * static_cast<float>(k))), u, plan.halfWidth, edge));
    out.path.flags = 4;
    RoadRun road;
    road.closed = false;
    road.halfWidth = plan.halfWidth;
    road.configMask = Bits(config, true, true);
    road.nodes = CentreLineOf(nodes);
    // The road ends 10 m past the last node.
    const P end = Add(b, Scale(u, 210.0f));
    road.nodes.push_back({Fixed(end[0]), Fixed(end[1]), {u[0], u[1]}});
    road.checkpoints.assign(road.nodes.size(), 0);
    road.checkpoints[start] = 1;
    road.checkpoints[start + static_cast<size_t>(steps / 2)] = 2;
    road.checkpoints[start + static_cast<size_t>(steps)] = 3;
    for (const CentrePoint& n : road.nodes)
      Extend(static_cast<float>(n.x) / kOne, static_cast<float>(n.y) / kOne, plan.halfWidth + 30.0f);
    site.roads.Add(road);
    const uint32_t mask = Bits(config, true, false);
    // Every lane four metres wide; as many rows as 20 places need.
    const int columns = std::max(2, static_cast<int>(plan.halfWidth * 2 / 4.0f));
    const int rows = (20 + columns - 1) / columns;
    Grid(Sub(a, Scale(u, kGridFront)), u, 8.0f, columns, rows, 4.0f * static_cast<float>(columns - 1), mask);
    StartLights(Add(a, Scale(u, 10.0f)), u, plan.halfWidth, mask);
  }

  void OpenArea(int config, const ConfigPlan& plan, BuiltConfig& out) {
    const P c = plan.corners[0];
    const float hx = plan.areaHalf[0], hy = plan.areaHalf[1];
    const uint32_t mask = Bits(config, true, true);
    site.roads.AddArea(c[0], c[1], -kPi / 2, hx, hy, surfaces.road, mask);
    Extend(c[0] - hx, c[1] - hy, 30.0f);
    Extend(c[0] + hx, c[1] + hy, 30.0f);
    // A loop of nodes round the inside, for the followers: no race path.
    ConfigPlan loop;
    loop.corners = {{c[0] - hx + 15, c[1] - hy + 15}, {c[0] + hx - 15, c[1] - hy + 15},
                    {c[0] + hx - 15, c[1] + hy - 15}, {c[0] - hx + 15, c[1] + hy - 15}};
    loop.cornerRadius = 10.0f;
    size_t finish = 0;
    float half = 0;
    const std::vector<LinePoint> line = ClosedLine(loop, &finish, &half);
    // Their limits reach the area's edges.
    for (const LinePoint& p : line) out.path.nodes.push_back(MakeNode(p.at, p.dir, 15.0f, 7.0f));
    out.path.flags = 1;
    // Places in two rows of five across the middle, facing +x.
    Grid({c[0] + 10.0f, c[1]}, {1, 0}, 8.0f, 5, 2, 24.0f, Bits(config, true, false));
  }

  // Track cameras at the four corners of the site, each over the quarter
  // of the site on its side, for every configuration.
  void Cameras() {
    const float x0 = site.bounds[0], y0 = site.bounds[1], x1 = site.bounds[2], y1 = site.bounds[3];
    const P centre = {(x0 + x1) / 2, (y0 + y1) / 2};
    const P corners[4] = {{x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
    const uint32_t flags[4] = {1, 0, 4, 0};
    site.cameraPoints.push_back({Fixed(centre[0]), Fixed(centre[1])});
    for (const P& p : corners) site.cameraPoints.push_back({Fixed(p[0]), Fixed(p[1])});
    for (uint32_t k = 0; k < 4; ++k) {
      const P& p = corners[k];
      const P towards = Unit(Sub(centre, p));
      const P at = Add(p, Scale(towards, 20.0f));
      auto camera = std::make_unique<TrackCameraObject>(Fixed(at[0]), Fixed(at[1]));
      camera->flags = flags[k];
      camera->height = 10.0f;
      camera->heading = HeadingOf(towards);
      camera->pitch = 0.2f;
      camera->zoom = 2.0f;
      camera->nearZoom = 0.8f;
      camera->nearDistance = 30.0f;
      camera->farDistance = 250.0f;
      // The quarter between this corner and the next, counter-clockwise.
      site.cameraTriangles.push_back({0, k + 1, (k + 1) % 4 + 1, static_cast<uint32_t>(site.furniture.size())});
      site.furniture.push_back(std::move(camera));
    }
  }
};

// How far (metres) a point lies beyond the nearest road of the site: from
// each path's segments less their half width, and from the open areas.
float ClearanceFrom(const std::vector<BuiltConfig>& configs, const SitePlan& plans, P at) {
  float best = 1e9f;
  for (const BuiltConfig& c : configs)
    for (const auto* list : {&c.path.nodes, &c.path.secondNodes}) {
      const size_t n = list->size();
      for (size_t k = 0; k + 1 < n + ((c.path.flags & 1) && list == &c.path.nodes ? 1 : 0); ++k) {
        const PathNode& a = (*list)[k];
        const PathNode& b = (*list)[(k + 1) % n];
        const P pa = {static_cast<float>(a.x) / kOne, static_cast<float>(a.y) / kOne};
        const P pb = {static_cast<float>(b.x) / kOne, static_cast<float>(b.y) / kOne};
        const P d = Sub(pb, pa);
        const float l2 = d[0] * d[0] + d[1] * d[1];
        const float t = l2 > 0 ? std::clamp(((at[0] - pa[0]) * d[0] + (at[1] - pa[1]) * d[1]) / l2, 0.0f, 1.0f) : 0.0f;
        const float width = std::max({-a.leftLimit, a.rightLimit, -b.leftLimit, b.rightLimit});
        best = std::min(best, Len(Sub(at, Add(pa, Scale(d, t)))) - width);
      }
    }
  for (const ConfigPlan& plan : plans.configs) {
    if (plan.kind != LayoutKind::kOpenArea) continue;
    const float dx = std::fabs(at[0] - plan.corners[0][0]) - plan.areaHalf[0];
    const float dy = std::fabs(at[1] - plan.corners[0][1]) - plan.areaHalf[1];
    best = std::min(best, std::max(dx, dy));
  }
  return best;
}


}  // namespace

SiteSurfaces AddSiteSurfaces(WorldSurfaceSet& set, uint32_t worldFlags) {
  SiteSurfaces s;
  s.dirt = static_cast<uint16_t>(set.surfaces.size());
  set.surfaces.push_back(MakeDirtSurface(worldFlags));
  s.pitLane = kSurfPitLane;
  return s;
}

const SitePlan& SitePlanOf(int site) { return kPlans[std::clamp(site, 0, kTrackSiteRows - 1)]; }

BuiltSite BuildSite(int siteIndex, int firstConfig, const SiteSurfaces& surfaces, uint32_t startLightModel) {
  BuiltSite site;
  const SitePlan& plans = SitePlanOf(siteIndex);
  const TrackSite& row = gTrackSites[siteIndex];
  Builder b{site, surfaces, startLightModel};
  for (int c = firstConfig; c < row.configCount && c < static_cast<int>(plans.configs.size()); ++c) {
    const ConfigPlan& plan = plans.configs[static_cast<size_t>(c)];
    BuiltConfig config;
    config.name = kConfigHeaders[siteIndex][c];
    const int number = c + 1;
    const bool reversible = row.mapOutline[c] == 1;
    switch (plan.kind) {
      case LayoutKind::kCircuit:
      case LayoutKind::kRallycross:
        b.Circuit(number, plan, reversible, config);
        break;
      case LayoutKind::kDragStrip:
        b.DragStrip(number, plan, config);
        break;
      case LayoutKind::kOpenArea:
        b.OpenArea(number, plan, config);
        break;
    }
    site.configs.push_back(std::move(config));
  }
  if (firstConfig == 0) b.Cameras();
  return site;
}


std::vector<SceneryArea> SceneryAreasOf(int siteIndex) {
  // The paths of every configuration, the first site's too.
  std::vector<BuiltConfig> configs;
  if (siteIndex == 0) {
    // The first site's octagon and its inner loops lie within 130 m of the
    // origin: its scenery stands outside the octagon's two far sides, clear
    // of the wide infield limits of its pit half (y < 0).
    std::vector<SceneryArea> areas;
    for (int k = 1; k <= 2; ++k) {
      const float a = static_cast<float>(k) * kPi / 4 + kPi / 8;
      const P at = {150.0f * static_cast<float>(sim::Cos(a)), 150.0f * static_cast<float>(sim::Sin(a))};
      const P inward = Scale(Unit(at), -1.0f);
      areas.push_back({at[0], at[1], HeadingOf(Left(inward)), 30.0f, 6.0f, HeadingOf(inward)});
    }
    return areas;
  }
  BuiltSite site = BuildSite(siteIndex, 0, SiteSurfaces{}, 0);
  std::vector<SceneryArea> areas;
  // Beside every straight of every configuration, both sides, at 6 m to
  // 16 m beyond the road's edge, where no road of the site comes within
  // 2 m of it.
  for (const BuiltConfig& c : site.configs) {
    if (!(c.path.flags & 4)) continue;  // an open area's loop lies on its paving
    const std::vector<PathNode>& nodes = c.path.nodes;
    for (size_t k = 0; k + 4 < nodes.size(); k += 4) {
      const PathNode& n = nodes[k];
      const P at = {static_cast<float>(n.x) / kOne, static_cast<float>(n.y) / kOne};
      const P u = {n.dir[0], n.dir[1]};
      const float width = std::max(-n.leftLimit, n.rightLimit);
      for (const float side : {-1.0f, 1.0f}) {
        const P centre = Add(at, Scale(Left(u), side * (width + 11.0f)));
        const SceneryArea area{centre[0], centre[1], HeadingOf(u), 6.0f, 5.0f, HeadingOf(Scale(Left(u), -side))};
        // The area's reach from its centre: its half diagonal.
        const float reach = std::sqrt(area.halfLength * area.halfLength + area.halfWidth * area.halfWidth);
        if (ClearanceFrom(site.configs, SitePlanOf(siteIndex), centre) < reach + 2.0f) continue;
        bool near = false;
        for (const SceneryArea& o : areas)
          near = near || Len(Sub({o.x, o.y}, centre)) < 20.0f;
        if (!near) areas.push_back(area);
      }
    }
  }
  return areas;
}

}  // namespace kit
