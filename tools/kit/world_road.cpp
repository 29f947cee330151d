#include "kit/world_road.h"

#include <algorithm>
#include <cmath>

#include "base/simmath.h"

namespace kit {

namespace {

constexpr int32_t kOne = 65536;
constexpr uint32_t kFirstConfig = 0x00020002u;  // configuration 1, both directions
constexpr float kOverlap = 0.3f;  // metres, how far the road pieces reach past their joints

int32_t Fixed(float metres) { return static_cast<int32_t>(std::lround(metres * kOne)); }

using Section = RoadSection;
using Piece = RoadPiece;

StripObject EdgeStrip(const Piece& p, int edge) {
  // Right of travel (dx, dy) is (dy, -dx); edge 0 on the right.
  const float side = p.lateral[edge];
  const float rx = p.travel[1], ry = -p.travel[0];
  StripObject s(Fixed(p.origin[0] + rx * side), Fixed(p.origin[1] + ry * side));
  s.heading = sim::Atan2(p.travel[1], p.travel[0]);  // the project's own, so the file is the same everywhere
  s.surfaceIndex = p.surface;
  s.configMask = p.configMask;
  const size_t n = p.sections.size();
  for (size_t i = 0; i < n; ++i) {
    StripPointRecord point;
    point.along = Fixed(p.sections[i].along[edge]);
    point.height = Fixed(p.sections[i].height[edge]);
    point.id = static_cast<uint8_t>(i == 0 ? 1 : i + 1 == n ? 2 : 0);
    s.points.push_back(point);
  }
  return s;
}

void AddPiece(std::vector<std::unique_ptr<WorldObject>>& objects, const Piece& p) {
  const uint16_t first = static_cast<uint16_t>(objects.size());
  objects.push_back(std::make_unique<StripObject>(EdgeStrip(p, 0)));
  objects.push_back(std::make_unique<StripObject>(EdgeStrip(p, 1)));
  auto curve = std::make_unique<CurveObject>();
  curve->flags = 1;
  curve->configMask = p.configMask;
  // Edge 1 is used from its far end, so that it runs against edge 0 and the
  // surface lies on the left of edge 0.
  curve->edgeDirection[0] = 1;
  curve->edgeDirection[1] = 0;
  curve->edgeObject[0] = first;
  curve->edgeObject[1] = static_cast<uint16_t>(first + 1);
  curve->checkpoint = p.checkpoint;
  curve->checkpointMask = p.checkpoint ? p.configMask : kEveryConfig;
  const size_t n = p.sections.size();
  for (size_t i = 0; i < n; ++i) {
    CurveRecord c;
    c.kind = 2;  // straight across in plan and height
    c.point0 = static_cast<uint8_t>(i);
    c.point1 = static_cast<uint8_t>(n - 1 - i);
    curve->curves.push_back(c);
    if (i + 1 < n) curve->bands.push_back({p.surface, 1, 0, static_cast<uint8_t>(i), static_cast<uint8_t>(i + 1)});
  }
  curve->segmentLength = p.segmentLength;
  curve->textureLength = 8.0f;
  objects.push_back(std::move(curve));
}

template <class Node>
float NodeX(const Node& n) { return static_cast<float>(n.x) / kOne; }
template <class Node>
float NodeY(const Node& n) { return static_cast<float>(n.y) / kOne; }

// The checkpoint number of the pieces about a node.
uint8_t CheckpointOf(size_t node) { return node == 0 ? 1 : node == 2 ? 2 : node == 4 ? 3 : 0; }

// How a segment is shaped between its nodes.
enum class SegmentShape { kLevel, kRamp, kBank };

SegmentShape ShapeOf(size_t segment) {
  return segment == 1 ? SegmentShape::kRamp : segment == 3 ? SegmentShape::kBank : SegmentShape::kLevel;
}

// Which strip of a half segment: the road, or the grass bank that falls from
// its right or left edge to the field.
enum class Strip { kRoad, kRightBank, kLeftBank };

// The half of segment `a` -> `b` that touches node `a` (after = true) or
// node `b` (after = false), with its origin at that node: the end at the
// node lies on the line across the node (along its lateral axis), the other
// at the segment's middle, square to it.
template <class Node>
Piece HalfSegment(const Node& a, const Node& b, bool after, SegmentShape shape, uint8_t checkpoint,
                  Strip strip = Strip::kRoad, float halfWidth = kRoadHalfWidth, uint32_t configMask = kFirstConfig,
                  uint16_t surface = kRoadSurface) {
  const Node& node = after ? a : b;
  const float dx = NodeX(b) - NodeX(a), dy = NodeY(b) - NodeY(a);
  const float length = std::sqrt(dx * dx + dy * dy);
  Piece p;
  p.origin[0] = NodeX(node);
  p.origin[1] = NodeY(node);
  p.travel[0] = dx / length;
  p.travel[1] = dy / length;
  p.configMask = configMask;
  const float w = halfWidth, outer = halfWidth + kBankWidth;
  p.lateral[0] = strip == Strip::kRoad ? w : strip == Strip::kRightBank ? outer : -w;
  p.lateral[1] = strip == Strip::kRoad ? -w : strip == Strip::kRightBank ? w : -outer;
  if (strip == Strip::kRoad) {
    p.checkpoint = checkpoint;
    p.surface = surface;
  } else {
    p.surface = kGrassSurface;
  }
  // Where each edge meets the line across the node: the edge at lateral
  // offset w (right positive) reaches along a with w (r . n) + a (d . n) = 0,
  // n the node's direction and r the right of travel.
  const float rx = p.travel[1], ry = -p.travel[0];
  const float dn = p.travel[0] * node.dir[0] + p.travel[1] * node.dir[1];
  const float rn = rx * node.dir[0] + ry * node.dir[1];
  float mitre[2];
  for (int edge = 0; edge < 2; ++edge) mitre[edge] = -p.lateral[edge] * rn / dn;
  const float half = length / 2;
  // The profile from the node to the segment's middle: distance from the
  // node, right and left edge heights.
  struct Point {
    float from;
    float right, left;
  };
  std::vector<Point> profile;
  if (shape == SegmentShape::kRamp) {
    // 1 m up over the 20 m before the middle, down over the 40 m after it.
    const float slope = after ? 20.0f : 40.0f;
    profile = {{0, 0, 0}, {half - slope, 0, 0}, {half, 1, 1}};
  } else if (shape == SegmentShape::kBank) {
    profile = {{0, 0, 0}, {half, 1.6f, 0}};
  } else {
    profile = {{0, 0, 0}, {half, 0, 0}};
  }
  // Sections in the direction of travel.
  const size_t n = profile.size();
  for (size_t k = 0; k < n; ++k) {
    const Point& q = profile[after ? k : n - 1 - k];
    Section s;
    for (int edge = 0; edge < 2; ++edge) s.along[edge] = after ? q.from : -q.from;
    if (q.from == 0) s.along[0] = mitre[0], s.along[1] = mitre[1];
    // A bank runs from the road's edge down to the field.
    s.height[0] = strip == Strip::kRoad ? q.right : strip == Strip::kRightBank ? -kFieldDepth : q.left;
    s.height[1] = strip == Strip::kRoad ? q.left : strip == Strip::kRightBank ? q.right : -kFieldDepth;
    p.sections.push_back(s);
  }
  // A level lip kOverlap long past each joint: a wheel's ray that crosses
  // the surface on one side of a joint while its end lies on the other is
  // then found by one piece whole.
  Section first = p.sections.front(), last = p.sections.back();
  for (float& a : first.along) a -= kOverlap;
  for (float& a : last.along) a += kOverlap;
  p.sections.insert(p.sections.begin(), first);
  p.sections.push_back(last);
  return p;
}


bool SamePlace(const Piece& a, const Piece& b) {
  if (a.surface != b.surface || a.checkpoint != b.checkpoint || a.segmentLength != b.segmentLength) return false;
  for (int i = 0; i < 2; ++i)
    if (a.origin[i] != b.origin[i] || a.travel[i] != b.travel[i] || a.lateral[i] != b.lateral[i]) return false;
  if (a.sections.size() != b.sections.size()) return false;
  for (size_t k = 0; k < a.sections.size(); ++k)
    for (int e = 0; e < 2; ++e)
      if (a.sections[k].along[e] != b.sections[k].along[e] || a.sections[k].height[e] != b.sections[k].height[e])
        return false;
  return true;
}

}  // namespace

std::vector<CentrePoint> CentreLineOf(const std::vector<PathNode>& nodes) {
  std::vector<CentrePoint> line;
  for (const PathNode& n : nodes) line.push_back({n.x, n.y, {n.dir[0], n.dir[1]}});
  return line;
}

void RoadSet::Add(const RoadPiece& piece) {
  for (RoadPiece& p : pieces_)
    if (SamePlace(p, piece)) {
      p.configMask |= piece.configMask;
      return;
    }
  pieces_.push_back(piece);
}

void RoadSet::Add(const RoadRun& run) {
  const size_t count = run.nodes.size();
  const size_t segments = run.closed ? count : count - 1;
  if (count < 2) return;
  const auto checkpoint = [&](size_t node) -> uint8_t {
    return node < run.checkpoints.size() ? run.checkpoints[node] : 0;
  };
  for (size_t i = 0; i < segments; ++i) {
    const CentrePoint& a = run.nodes[i];
    const CentrePoint& b = run.nodes[(i + 1) % count];
    const uint16_t surface = i < run.surfaces.size() ? run.surfaces[i] : kRoadSurface;
    Add(HalfSegment(a, b, true, SegmentShape::kLevel, checkpoint(i), Strip::kRoad, run.halfWidth, run.configMask,
                    surface));
    Add(HalfSegment(a, b, false, SegmentShape::kLevel, checkpoint((i + 1) % count), Strip::kRoad, run.halfWidth,
                    run.configMask, surface));
  }
}

void RoadSet::AddArea(float x, float y, float heading, float halfLength, float halfWidth, uint16_t surface,
                      uint32_t configMask, float height) {
  Piece p;
  p.origin[0] = x;
  p.origin[1] = y;
  // Travel along (-sin, cos) of the heading, as a car placed with it faces.
  p.travel[0] = static_cast<float>(-sim::Sin(heading));
  p.travel[1] = static_cast<float>(sim::Cos(heading));
  p.lateral[0] = halfWidth;
  p.lateral[1] = -halfWidth;
  p.sections = {{{-halfLength, -halfLength}, {height, height}}, {{halfLength, halfLength}, {height, height}}};
  p.surface = surface;
  p.configMask = configMask;
  p.segmentLength = std::max(2.0f, std::min(40.0f, halfLength / 8.0f));
  Add(p);
}

void RoadSet::Write(std::vector<std::unique_ptr<WorldObject>>& objects) const {
  for (const Piece& p : pieces_) AddPiece(objects, p);
}


void AddSampleRoad(std::vector<std::unique_ptr<WorldObject>>& objects, const std::vector<PathNode>& loop) {
  const size_t count = loop.size();
  for (size_t i = 0; i < count; ++i) {
    const PathNode& a = loop[i];
    const PathNode& b = loop[(i + 1) % count];
    AddPiece(objects, HalfSegment(a, b, true, ShapeOf(i), CheckpointOf(i)));
    AddPiece(objects, HalfSegment(a, b, false, ShapeOf(i), CheckpointOf((i + 1) % count)));
  }
  // Grass banks beside the raised road: both sides of the ramp, the outside
  // of the bank.
  for (size_t i = 0; i < count; ++i) {
    const SegmentShape shape = ShapeOf(i);
    if (shape == SegmentShape::kLevel) continue;
    const PathNode& a = loop[i];
    const PathNode& b = loop[(i + 1) % count];
    for (const Strip strip : {Strip::kRightBank, Strip::kLeftBank}) {
      if (shape == SegmentShape::kBank && strip == Strip::kLeftBank) continue;
      for (const bool after : {true, false}) AddPiece(objects, HalfSegment(a, b, after, shape, 0, strip));
    }
  }
  // The pit lane under the pit zone, wide enough for the cones at its side,
  // and the two roads from it at x = -50 and 50 m down onto the road inside
  // the bottom corner (reaching 2 m under the road's centre line there).
  Piece pits{{0, -30}, {1, 0}, {8, -8}, {{{-58, -58}, {0, 0}}, {{58, 58}, {0, 0}}}};
  AddPiece(objects, pits);
  const float joint = 84.0f + 36.0f * (34.0f / 84.0f);  // the road's centre line at x = +-50 m
  for (const float x : {-50.0f, 50.0f}) {
    Piece link{{x, -joint}, {0, 1}, {8, -8}, {{{-2, -2}, {0, 0}}, {{joint - 22, joint - 22}, {0, 0}}}};
    AddPiece(objects, link);
  }
  // The grass field under the site, for every configuration.
  const float h = kFieldHalfSize, z = -kFieldDepth;
  Piece field{{0, 0}, {1, 0}, {h, -h}, {{{-h, -h}, {z, z}}, {{h, h}, {z, z}}}};
  field.surface = kGrassSurface;
  field.configMask = kEveryConfig;
  field.segmentLength = 40.0f;
  AddPiece(objects, field);
}

}  // namespace kit
