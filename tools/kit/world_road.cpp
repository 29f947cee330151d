#include "kit/world_road.h"

namespace kit {

namespace {

constexpr int32_t kOne = 65536;
constexpr uint32_t kFirstConfig = 0x00020002u;  // configuration 1, both directions

// One piece of road: two strips on either side of a centre line and the
// curved surface between them. Heights and along values are metres at the
// strip points, in the direction of travel; ids 1 and 2 pin the end points.
struct Piece {
  float centre[2];
  float travel[2];  // unit direction, axis-aligned
  float heading;    // of travel, radians
  float width;
  std::vector<float> along0, along1;    // along each edge
  std::vector<float> height0, height1;  // edge 0 on the right of travel
  std::vector<uint8_t> kinds;           // per cross-section (ends become kind 2)
  float slopeOffset = 0.0f;             // the same for both ends of the middle sections
  uint16_t surface = kRoadSurface;
  uint8_t checkpoint = 0;
};

StripObject EdgeStrip(const Piece& p, float side, const std::vector<float>& along, const std::vector<float>& height) {
  // Right of travel (dx, dy) is (dy, -dx).
  const float rx = p.travel[1], ry = -p.travel[0];
  StripObject s(static_cast<int32_t>((p.centre[0] + rx * side) * kOne),
                static_cast<int32_t>((p.centre[1] + ry * side) * kOne));
  s.heading = p.heading;
  s.surfaceIndex = p.surface;
  s.configMask = kFirstConfig;
  for (size_t i = 0; i < along.size(); ++i) {
    StripPointRecord point;
    point.along = static_cast<int32_t>(along[i] * kOne);
    point.height = static_cast<int32_t>(height[i] * kOne);
    point.id = static_cast<uint8_t>(i == 0 ? 1 : i + 1 == along.size() ? 2 : 0);
    s.points.push_back(point);
  }
  return s;
}

void AddPiece(std::vector<std::unique_ptr<WorldObject>>& objects, const Piece& p) {
  const uint16_t first = static_cast<uint16_t>(objects.size());
  objects.push_back(std::make_unique<StripObject>(EdgeStrip(p, p.width / 2, p.along0, p.height0)));
  objects.push_back(std::make_unique<StripObject>(EdgeStrip(p, -p.width / 2, p.along1, p.height1)));
  auto curve = std::make_unique<CurveObject>();
  curve->flags = 1;
  curve->configMask = kFirstConfig;
  // Edge 1 is used from its far end, so that it runs against edge 0 and the
  // surface lies on the left of edge 0.
  curve->edgeDirection[0] = 1;
  curve->edgeDirection[1] = 0;
  curve->edgeObject[0] = first;
  curve->edgeObject[1] = static_cast<uint16_t>(first + 1);
  curve->checkpoint = p.checkpoint;
  curve->checkpointMask = p.checkpoint ? kFirstConfig : 0xFFFFFFFFu;
  const size_t n = p.along0.size();
  for (size_t i = 0; i < n; ++i) {
    CurveRecord c;
    c.kind = p.kinds[i];
    c.point0 = static_cast<uint8_t>(i);
    c.point1 = static_cast<uint8_t>(n - 1 - i);
    if (i != 0 && i + 1 != n) c.slopeOffset0 = c.slopeOffset1 = p.slopeOffset;
    curve->curves.push_back(c);
    if (i + 1 < n) curve->bands.push_back({p.surface, 1, 0, static_cast<uint8_t>(i), static_cast<uint8_t>(i + 1)});
  }
  curve->segmentLength = 2.0f;
  curve->textureLength = 8.0f;
  objects.push_back(std::move(curve));
}

}  // namespace

void AddSampleRoad(std::vector<std::unique_ptr<WorldObject>>& objects) {
  const float halfPi = 1.57079633f, pi = 3.14159265f;
  // Flat straight, checkpoint 1, and the grass on its outside.
  Piece straight{{120, 0}, {0, 1}, halfPi, 10, {-15, 0, 15}, {-15, 0, 15}, {0, 0, 0}, {0, 0, 0}, {2, 1, 2}};
  straight.checkpoint = 1;
  AddPiece(objects, straight);
  Piece grass{{130, 0}, {0, 1}, halfPi, 10, {-15, 15}, {-15, 15}, {0, 0}, {0, 0}, {2, 2}};
  grass.surface = kGrassSurface;
  AddPiece(objects, grass);
  // The ramp: 1 m up over the first 10 m, then level.
  Piece ramp{{0, 120}, {-1, 0}, pi, 10, {-10, 0, 10}, {-10, 0, 10}, {0, 1, 1}, {0, 1, 1}, {2, 1, 2}};
  ramp.checkpoint = 2;
  AddPiece(objects, ramp);
  // The banked turn: the outside edge (edge 0 on a left-hand loop) is longer
  // and 1 m higher; the middle cross-section is shaped in plan and height,
  // falling linearly across (the slope offsets: -1 m over 10 m).
  Piece bank{{-120, 0}, {0, -1}, -halfPi, 10, {-12, 0, 12}, {-8, 0, 8}, {1, 1, 1}, {0, 0, 0}, {2, 0, 2}};
  bank.slopeOffset = -0.1f;
  bank.checkpoint = 3;
  AddPiece(objects, bank);
  // The pit lane under the pit zone, wide enough for the cones at its side.
  Piece pits{{0, -30}, {1, 0}, 0.0f, 16, {-40, 40}, {-40, 40}, {0, 0}, {0, 0}, {2, 2}};
  AddPiece(objects, pits);
}

}  // namespace kit
