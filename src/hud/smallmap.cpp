/*
 * Draws a track path as a band of glyph quads and lays turned car arrows over it. MakeFrame first
 * reduces the path's centre and radius, the up direction and the screen place to one MapFrame, and
 * band nodes and cars both go through MapFrame::At, so an arrow lands on the band where its car
 * is. With a race order, LapStanding and SmallMapArrowIndex pick an arrow's colour index; without
 * one, the laps done decide. The converted colours are kept in a static table until the interface
 * colours change.
 */
#include "hud/smallmap.h"

#include <cmath>
#include <cstring>

#include "base/colours.h"
#include "base/fixedmath.h"
#include "hud/overlay.h"
#include "race/racestate.h"
#include "ui/look.h"
#include "vehicle/car.h"
#include "world/trackpath.h"

namespace {

constexpr int32_t kTickGlyph = 0x91;
constexpr int32_t kArrowGlyph = 0x8D;
constexpr float kArrowReach = 0.012f;

// The % operator keeps the sign of a, so n is added back to land in 0..n-1: Mod(-3, 10) is 7. n
// must be positive.
int32_t Mod(int32_t a, int32_t n) { return ((a % n) + n) % n; }

uint32_t Opaque(const UiColour& c) { return RgbToArgb(c.r, c.g, c.b); }

// The map's frame: its centre on screen, the up direction and the scales.
struct MapFrame {
  // (u, v) is the up direction at unit length. ky is negative because screen y grows downwards.
  float cx, cy, u, v, kx, ky;
  float centreX, centreY;  // the path's centre, 16.16
  SmallMapPoint At(float wx, float wy) const {
    const float X = wx - centreX, Y = wy - centreY;
    // Rotates the world so that (u, v) points up the screen. With up (0, 1), a point one radius
    // along +y lands at cy - aspect * size, the map's top edge, and one along +x at cx + size.
    return {cx + (X * v - Y * u) * kx, cy + (X * u + Y * v) * ky};
  }
};

bool MakeFrame(const TrackPath& path, float upX, float upY, float x, float y, float size, MapFrame* frame) {
  const float length = std::sqrt(upX * upX + upY * upY);
  // Written as !(length >= ...) so that a NaN length fails too. The radius is a divisor below and
  // has to be positive.
  if (!(length >= 0.0001f) || !std::isfinite(length) || path.radius <= 0) return false;
  const float a = HudAspect();
  const float scale = static_cast<float>(path.radius);
  *frame = {x + size, y + a * size, upX / length, upY / length, size / scale, -(a * size / scale),
            static_cast<float>(path.centre[0]), static_cast<float>(path.centre[1])};
  return true;
}

// The heading's turn on the map: the glyph points up for a car heading
// along the map's up.
float ArrowAngle(const Car& car, const MapFrame& frame) {
  // Both angles are measured from world +y, so their difference is the turn on screen. With the
  // map's up at +y, a car heading along +x gives -pi/2. The difference is not wrapped to one turn.
  const float hx = car.orientation.m[0][1], hy = car.orientation.m[1][1];
  return std::atan2(-hx, hy) - std::atan2(-frame.u, frame.v);
}

// A slot without an ai object still counts as computer-driven when its kind is 2 or 3.
bool IsComputer(const RaceSlot& slot) { return slot.ai != nullptr || slot.info.kind == 2 || slot.info.kind == 3; }

// A car's laps and node distance past the lap line, with the lap it has
// not yet earned taken off (its progress shows the line crossed while it
// lies in the lap's far part).
void LapStanding(const Car& car, int32_t lapNode, int32_t half, int32_t n, int32_t* laps, int32_t* distance) {
  *laps = car.race.lapsDone;
  *distance = car.pathNode >= 0 && car.pathNode < n ? Mod(car.pathNode - lapNode, n) : 0;
  // With the lap line at node 10 of 100 and half at 65, a car at node 5 has distance 95 and loses
  // the lap, while one at node 20 has distance 10 and keeps it.
  if (car.race.nextCheckpoint == 2 && *distance > half) --*laps;
}

}  // namespace

// The returned pointer stays the same between calls; a colour change rewrites the array behind it.
const uint32_t* SmallMapArrowColours() {
  static InterfaceColours seen;
  static bool made = false;
  static uint32_t colours[kSmallMapArrowColours];
  const InterfaceColours& now = gInterfaceColours;
  if (!made || std::memcmp(&seen, &now, sizeof seen) != 0) {
    // The order here has to match the SmallMapArrow values, which index the result.
    const UiColour* order[kSmallMapArrowColours] = {&now.ownCar,  &now.carAhead,     &now.carBehind,   &now.aiAhead,
                                                    &now.aiBehind, &now.carLapBehind, &now.carLapAhead};
    for (int32_t i = 0; i < kSmallMapArrowColours; ++i) colours[i] = Opaque(*order[i]);
    std::memcpy(&seen, &now, sizeof seen);
    made = true;
  }
  return colours;
}

uint32_t SmallMapMarkerColour(uint32_t base, const int32_t markers[4], int32_t node) {
  // The first marker is tested first, so it wins where a split shares its node.
  if (node == markers[0]) return RgbToArgb(255, 255, 128);
  for (int32_t i = 1; i < 4; ++i)
    if (node == markers[i]) return RgbToArgb(224, 224, 224);
  return base;
}

int32_t SmallMapArrowIndex(bool computer, bool aheadOrFinished, int32_t laps, int32_t distance, int32_t viewedLaps,
                           int32_t viewedDistance) {
  // base + 1 below relies on each "behind" value following its "ahead" value in the enum.
  const int32_t base = computer ? kArrowAiAhead : kArrowCarAhead;
  // A difference of one lap counts as lapped only when the distance confirms a full lap. Against a
  // viewed car at 3 laps and distance 40, a car at 4 laps and distance 60 gets kArrowLapAhead, but
  // at distance 20 it is less than a lap in front and keeps the plain colour.
  const int32_t lapsAhead = laps - viewedLaps;
  if (aheadOrFinished)
    return lapsAhead > 1 || (lapsAhead == 1 && distance > viewedDistance) ? kArrowLapAhead : base;
  return lapsAhead < -1 || (lapsAhead == -1 && distance < viewedDistance) ? kArrowLapBehind : base + 1;
}

SmallMapPoint SmallMapProject(const TrackPath& path, float upX, float upY, float x, float y, float size, int32_t wx,
                              int32_t wy) {
  MapFrame frame;
  // Without a usable frame the answer is the middle of the map's top edge.
  if (!MakeFrame(path, upX, upY, x, y, size, &frame)) return {x + size, y};
  return frame.At(static_cast<float>(wx), static_cast<float>(wy));
}

void SmallMapDraw(const TrackPath* path, const float* direction, float x, float y, float size, uint32_t colour,
                  int32_t nodeStep, const Car* viewed, int32_t viewedIndex) {
  if (!path || !direction || (path->flags & 0x5u) != 0x5u) return;
  const std::vector<PathNode>& nodes = path->nodes;
  const int32_t n = static_cast<int32_t>(nodes.size());
  if (n < 2) return;
  MapFrame frame;
  if (!MakeFrame(*path, direction[1], direction[4], x, y, size, &frame)) return;
  // A step of 0 would never end the node loop.
  if (nodeStep < 1) nodeStep = 1;
  HudCanvas& canvas = ActiveHudCanvas();

  // The band: two points across each taken node, joined node to node and
  // the last taken node to the first.
  const float halfWidth = static_cast<float>(
      RoundToInt(std::sqrt(static_cast<float>(path->radius) / (65536.0f * 65536.0f)) * 1310720.0f));
  // A larger step could pass over a marker node, so the lap and split colours are used only when
  // no node is skipped.
  const bool sections = nodeStep == 1 && path->checkpointNodes[0] >= 0;
  HudVertex first[2] = {}, previous[2] = {};
  bool havePrevious = false;
  auto across = [&](const PathNode& node, int32_t index, HudVertex out[2]) {
    // 21823 is about a third of 65536, so the offset is a third of the edges' sum in 16.16: a sum
    // of 3 gives 65469, close to one unit.
    const float offset = (node.leftEdge + node.rightEdge) * 21823.0f;
    const float lx = node.dir[1], ly = -node.dir[0];
    const uint32_t c = sections ? SmallMapMarkerColour(colour, path->checkpointNodes, index) : colour;
    for (int32_t k = 0; k < 2; ++k) {
      // The half width grows with the square root of the radius: a radius of 1024 units gives 2.5
      // units. A track four times as large thus gets a band half as wide on the map.
      const float along = k == 0 ? offset - halfWidth : offset + halfWidth;
      const SmallMapPoint p =
          frame.At(static_cast<float>(node.x) + lx * along, static_cast<float>(node.y) + ly * along);
      out[k] = {p.x, p.y, static_cast<float>(k), 0.5f, c};
    }
  };
  auto join = [&](const HudVertex a[2], const HudVertex b[2]) {
    // The corners run around the outline; swapping the last two would cross the quad over itself.
    const HudVertex quad[4] = {a[0], a[1], b[1], b[0]};
    canvas.Quad(quad, kTickGlyph);
  };
  for (int32_t i = 0; i < n; i += nodeStep) {
    HudVertex here[2];
    across(nodes[static_cast<size_t>(i)], i, here);
    if (havePrevious) join(previous, here);
    else first[0] = here[0], first[1] = here[1];
    previous[0] = here[0], previous[1] = here[1];
    havePrevious = true;
  }
  if (path->flags & 0x1u) join(previous, first);

  // The arrows: the other cars from the last race position to the first,
  // the viewed car last.
  if (!viewed || !gRaceState.created) return;
  const uint32_t* colours = SmallMapArrowColours();
  auto arrow = [&](const Car& car, int32_t index) {
    const SmallMapPoint p = frame.At(static_cast<float>(car.position.x), static_cast<float>(car.position.y));
    canvas.TurnedGlyph(kArrowGlyph, p.x, p.y, kArrowReach, ArrowAngle(car, frame), colours[index]);
  };
  // Both counts are capped at the size of the slot arrays they index.
  const int32_t slots = gRaceState.slotCount < kMaxRaceSlots ? gRaceState.slotCount : kMaxRaceSlots;
  const int32_t orderCount = gRaceState.orderCount < kMaxRaceSlots ? gRaceState.orderCount : kMaxRaceSlots;
  const int32_t lapNode = path->checkpointNodes[0];
  if (orderCount <= 0 || lapNode < 0 || lapNode >= n) {
    // With no order or lap line to compare by, a car that has not finished a lap gets the "behind"
    // colour and the others "ahead".
    for (int32_t i = 0; i < slots; ++i) {
      const RaceSlot& slot = gRaceState.slots[i];
      if (!slot.car || slot.car == viewed) continue;
      arrow(*slot.car, (IsComputer(slot) ? kArrowAiAhead : kArrowCarAhead) + (slot.car->race.lapsDone == 0 ? 1 : 0));
    }
  } else {
    const int32_t second = path->checkpointNodes[1];
    // Half lies midway between the second checkpoint and the next crossing of the lap line: (30 +
    // 100) / 2 = 65 for a checkpoint 30 nodes on. Without a second checkpoint it is n, which no
    // distance exceeds, so no lap is taken off.
    const int32_t half = second >= 0 && second < n ? (Mod(second - lapNode, n) + n) / 2 : n;
    int32_t viewedLaps = 0, viewedDistance = 0;
    LapStanding(*viewed, lapNode, half, n, &viewedLaps, &viewedDistance);
    for (int32_t i = orderCount - 1; i >= 0; --i) {
      const int32_t s = gRaceState.order[i];
      if (s < 0 || s >= kMaxRaceSlots) continue;
      const RaceSlot& slot = gRaceState.slots[s];
      if (!slot.car || slot.car == viewed) continue;
      int32_t laps = 0, distance = 0;
      LapStanding(*slot.car, lapNode, half, n, &laps, &distance);
      // viewedIndex is compared with i, so it is a position in the race order and not a slot
      // number. When negative, only finished cars count as ahead.
      const bool ahead = (viewedIndex >= 0 && i < viewedIndex) || slot.car->race.finishedFlag;
      arrow(*slot.car, SmallMapArrowIndex(IsComputer(slot), ahead, laps, distance, viewedLaps, viewedDistance));
    }
  }
  // Drawn from the pointer itself, so the viewed car appears even if no slot or order entry holds
  // it.
  arrow(*viewed, kArrowOwnCar);
}
