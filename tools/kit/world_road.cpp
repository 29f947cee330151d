#include "kit/world_road.h"

#include <cmath>

#include "base/simmath.h"

namespace kit {

namespace {

constexpr int32_t kOne = 65536;
constexpr uint32_t kFirstConfig = 0x00020002u;  // configuration 1, both directions
constexpr uint32_t kEveryConfig = 0xFFFFFFFFu;
constexpr float kOverlap = 0.3f;  // metres, how far the road pieces reach past their joints

int32_t Fixed(float metres) { return static_cast<int32_t>(std::lround(metres * kOne)); }

// One cross-section of a piece: where it meets each edge (metres along the
// direction of travel from the piece's origin) and the edge heights.
struct Section {
  float along[2];   // edge 0 (right of travel), edge 1 (left)
  float height[2];
};

// One piece of road: two straight edge strips on either side of a line of
// travel and the curved surface between them, cut by its cross-sections
// (in the direction of travel; the first and last become the ends).
struct Piece {
  float origin[2];  // a point of the centre line, metres
  float travel[2];  // unit direction
  float lateral[2];  // of edge 0 and edge 1, metres right of the centre line
  std::vector<Section> sections;
  uint16_t surface = kRoadSurface;
  uint8_t checkpoint = 0;
  uint32_t configMask = kFirstConfig;
  float segmentLength = 2.0f;
};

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

float NodeX(const PathNode& n) { return static_cast<float>(n.x) / kOne; }
float NodeY(const PathNode& n) { return static_cast<float>(n.y) / kOne; }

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
Piece HalfSegment(const PathNode& a, const PathNode& b, bool after, SegmentShape shape, uint8_t checkpoint,
                  Strip strip = Strip::kRoad) {
  const PathNode& node = after ? a : b;
  const float dx = NodeX(b) - NodeX(a), dy = NodeY(b) - NodeY(a);
  const float length = std::sqrt(dx * dx + dy * dy);
  Piece p;
  p.origin[0] = NodeX(node);
  p.origin[1] = NodeY(node);
  p.travel[0] = dx / length;
  p.travel[1] = dy / length;
  const float w = kRoadHalfWidth, outer = kRoadHalfWidth + kBankWidth;
  p.lateral[0] = strip == Strip::kRoad ? w : strip == Strip::kRightBank ? outer : -w;
  p.lateral[1] = strip == Strip::kRoad ? -w : strip == Strip::kRightBank ? w : -outer;
  if (strip == Strip::kRoad) {
    p.checkpoint = checkpoint;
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

}  // namespace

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
