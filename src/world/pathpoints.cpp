// Points on path nodes, the rubber samples' projection onto the world and
// the search of the checkpoint nodes.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/config.h"
#include "base/fixedmath.h"
#include "base/report.h"
#include "base/runstate.h"
#include "vehicle/rigidbody.h"
#include "vehicle/tyre.h"
#include "world/trackpath.h"
#include "world/trackworld.h"

namespace {

// Turns path nodes into world points: it blends two nodes, converts between a lateral offset in
// metres and a 16.16 position, and probes the track under the nodes. FindCheckpointNodes walks the
// current path and has ProjectSamplePoints probe each node, which places and colours the rubber
// samples and reports the checkpoint and the drivability there. From these answers it fills the
// path's checkpoint nodes, distances, centre and radius. The global gCheckpointQueryMask is
// changed for the length of that walk and then put back.
constexpr int32_t kMetre = 65536;

// The difference is taken in 64 bits because two far coordinates can differ by more than an
// int32_t holds, and the sum is unsigned so that it wraps without undefined behaviour.
int32_t Lerp(int32_t a, int32_t b, float t) {
  const float d = static_cast<float>(static_cast<int64_t>(b) - a);
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(RoundToInt(d * t)));
}
float Lerp(float a, float b, float t) { return a + (b - a) * t; }
int32_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

// The road flag of the surface a probe hit.
bool OnRoad(const ContactHit& hit) {
  const auto* surface = static_cast<const WorldSurface*>(hit.surface);
  return surface != nullptr && SurfaceOf(surface->SurfaceKind()).road != 0;
}

}  // namespace

// Resets this node before reading a and b, so neither may be this node itself. The blended
// direction is not normalised again.
void PathNode::Interpolate(const PathNode& a, const PathNode& b, float t) {
  *this = PathNode{};
  x = Lerp(a.x, b.x, t);
  y = Lerp(a.y, b.y, t);
  z = Lerp(a.z, b.z, t);
  for (int i = 0; i < 3; ++i) dir[i] = Lerp(a.dir[i], b.dir[i], t);
  leftLimit = Lerp(a.leftLimit, b.leftLimit, t);
  rightLimit = Lerp(a.rightLimit, b.rightLimit, t);
  leftEdge = Lerp(a.leftEdge, b.leftEdge, t);
  rightEdge = Lerp(a.rightEdge, b.rightEdge, t);
  const float along = (static_cast<float>(static_cast<int64_t>(b.x) - a.x) * dir[0] +
                       static_cast<float>(static_cast<int64_t>(b.y) - a.y) * dir[1] +
                       static_cast<float>(static_cast<int64_t>(b.z) - a.z) * dir[2]) *
                      (1.0f / 65536.0f) * 5.0f;
  // The chord from a to b measured along the blended direction, in steps of 0.2 m: 4 m gives 20,
  // and anything from 51 m up stays at 255.
  step = static_cast<uint8_t>(std::clamp(RoundToInt(along), 0, 255));
  samples[0].offset = -1.0f;
  samples[1].offset = 0.0f;
  samples[2].offset = 1.0f;
  const uint8_t* pa = &a.lateral[0][0][0];
  const uint8_t* pb = &b.lateral[0][0][0];
  uint8_t* out = &lateral[0][0][0];
  for (size_t i = 0; i < sizeof lateral; ++i)
    out[i] = static_cast<uint8_t>(
        std::clamp(RoundToInt(static_cast<float>(pa[i]) + (static_cast<float>(pb[i]) - pa[i]) * t), 0, 255));
  extra = 0xFFFFFFFFu;
}

// The sideways vector is (dir[1], -dir[0]), so a positive offset lies to the right of the
// direction. The height stays the node's own.
void PathNode::LateralPoint(int32_t out[3], float offset) const {
  out[0] = Wrap(int64_t{x} + RoundToInt(offset * dir[1] * 65536.0f));
  out[1] = Wrap(int64_t{y} - RoundToInt(offset * dir[0] * 65536.0f));
  out[2] = z;
}

// The inverse of LateralPoint: the dot product with the same sideways vector, exact up to rounding
// while the horizontal part of dir has length one.
float PathNode::LateralOffset(int32_t px, int32_t py) const {
  const float dx = static_cast<float>(int64_t{px} - x) * (1.0f / 65536.0f);
  const float dy = static_cast<float>(int64_t{py} - y) * (1.0f / 65536.0f);
  return dx * dir[1] - dy * dir[0];
}

// Divides the width between the limits into eight slots. With limits -4 and 4 an offset of 1 gives
// (1 + 4) * 8 / 8 = slot 5; points beyond a limit take slot 0 or 7. Equal limits divide by zero,
// and the result is then slot 0.
int32_t PathNode::LateralSlot(int32_t px, int32_t py) const {
  const float slot = (LateralOffset(px, py) - leftLimit) * 8.0f / (rightLimit - leftLimit);
  return std::isfinite(slot) ? static_cast<int32_t>(std::clamp(slot, 0.0f, 7.0f)) : 0;
}

void PathNode::ClampedLateralPoint(int32_t out[3], float margin, float offset) const {
  const float low = leftEdge + 1.0f + margin;
  const float high = rightEdge - (1.0f + margin);
  if (offset < low)
    offset = low;
  else if (offset > high)
    offset = high;
  LateralPoint(out, offset);
}

// Returns the checkpoint number under the node, looked up only when onDrivable is given, else 0.
// onDrivable starts at 1 and drops to 0 only when the middle sample hits a surface that is not
// road.
int32_t PathNode::ProjectSamplePoints(int32_t* onDrivable) {
  TrackWorld* world = gTrackWorld;
  int32_t checkpoint = 0;
  if (onDrivable) {
    *onDrivable = 1;
    if (world) {
      ContactHit hit;
      hit.Clear();
      if (world->CollideObjectsAt({x, y, Wrap(int64_t{z} - 2 * kMetre)}, {0, 0, -3 * kMetre}, hit))
        checkpoint = hit.extra;
    }
  }
  // Without graphics the samples are neither placed nor probed, so onDrivable keeps its 1.
  if (!RunModeHasGraphics()) return checkpoint;
  const int64_t dx = RoundToInt(dir[0] * 65536.0f), dy = RoundToInt(dir[1] * 65536.0f);
  const float width = samples[2].offset - samples[0].offset;
  // Samples spread wider than 2 m are weakened in proportion: offsets -2 and 2 give a scale of
  // 0.5.
  const float scale = std::min(2.0f / width, 1.0f);
  for (RubberSample& s : samples) {
    const int64_t o = RoundToInt(s.offset * 65536.0f);
    s.point[0] = Wrap(x + ((o * dy) >> 16));
    s.point[1] = Wrap(y - ((o * dx) >> 16));
    s.point[2] = z;
    float v = s.value * scale;
    // std::clamp lets a NaN through, so it has to be replaced first.
    v = std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
    s.colour = static_cast<uint32_t>(std::clamp(RoundToInt(v * gConfig.rubberDark * 255.0f), 0, 255)) << 24;
  }
  if (!world) return checkpoint;
  for (int k = 0; k < 3; ++k) {
    RubberSample& s = samples[k];
    ContactHit hit;
    hit.Clear();
    if (world->CollideObjectsAt({s.point[0], s.point[1], Wrap(int64_t{s.point[2]} - 4 * kMetre)}, {0, 0, -6 * kMetre},
                                hit)) {
      // Raised by 2048 / 65536 m, about 3 cm, over the surface that was hit.
      s.point[2] = Wrap(int64_t{hit.point.z} + 2048);
      if (OnRoad(hit)) continue;
      s.colour = 0;
      if (k == 1 && onDrivable) *onDrivable = 0;
    } else {
      s.colour = 0;
    }
  }
  return checkpoint;
}

// Needs the current path's nodes in driving order, since both the checkpoint runs and the
// distances follow the index.
void TrackWorld::FindCheckpointNodes() {
  TrackPath* path = currentPath;
  if (path == nullptr) return;
  path->drivableFraction = racePath ? 0.0f : 1.0f;
  for (int32_t& c : path->checkpointNodes) c = -1;
  const int32_t count = static_cast<int32_t>(path->nodes.size());
  if (count == 0) {
    path->centre[0] = path->centre[1] = path->centre[2] = 0;
    path->radius = 0;
    return;
  }
  const uint32_t savedMask = gCheckpointQueryMask;
  gCheckpointQueryMask = racePath ? ActiveConfigBit() : 0;
  const int32_t n = checkpointCount;
  int32_t minX = path->nodes[0].x, maxX = minX, minY = path->nodes[0].y, maxY = minY;
  int32_t remembered = 0;
  for (int32_t i = 0; i < count; ++i) {
    PathNode& node = path->nodes[static_cast<size_t>(i)];
    int32_t onDrivable = 0;
    const int32_t c = node.ProjectSamplePoints(&onDrivable);
    if (racePath && onDrivable == 1) path->drivableFraction += 1.0f / static_cast<float>(count);
    if (c == 0) {
      // Forgetting the checkpoint between runs means a run records its first node, and a later run
      // over the same checkpoint replaces the earlier entry.
      remembered = 0;
    } else if (c != remembered) {
      remembered = c;
      if (c == 1) {
        path->checkpointNodes[0] = i;
      } else if (c >= 2 && c <= 4) {
        // A reversed path meets the checkpoints in the reversed order.
        const int32_t entry = reversed ? n - c + 1 : c - 1;
        // With four checkpoints a reversed path maps 2 to entry 3 and 4 to entry 1. The range
        // check drops numbers above the count, such as 4 of 3, which would give entry 0.
        if (entry >= 1 && entry <= 3) path->checkpointNodes[entry] = i;
      }
    }
    minX = std::min(minX, node.x);
    maxX = std::max(maxX, node.x);
    minY = std::min(minY, node.y);
    maxY = std::max(maxY, node.y);
  }
  gCheckpointQueryMask = savedMask;

  if (racePath && n >= 1) {
    bool missing = false;
    for (int32_t k = 0; k < std::min(n, 4); ++k) {
      if (path->checkpointNodes[k] != -1) continue;
      char line[64];
      std::snprintf(line, sizeof line, "Checkpoint %d path node not found", k + 1);
      Reports().ShowMessage(line, 0xFFFFFFFFu);
      missing = true;
    }
    if (missing) Reports().ShowFailure("Lap timing error");
  }

  auto position = [&](int32_t i) {
    const PathNode& node = path->nodes[static_cast<size_t>(i)];
    return FixedVec3{node.x, node.y, node.z};
  };
  if (!(path->flags & 1)) {
    path->nodes[0].distance = 0.0f;
    for (int32_t i = 1; i < count; ++i)
      path->nodes[static_cast<size_t>(i)].distance =
          path->nodes[static_cast<size_t>(i - 1)].distance + FixedVec3::DistanceMetres(position(i - 1), position(i));
  } else {
    // A closed path is measured from the first checkpoint's node, or from node 0 when none was
    // found. The loop ends on the start node, which therefore holds the full lap length and not 0.
    const int32_t start = std::max(path->checkpointNodes[0], 0);
    float total = 0.0f;
    for (int32_t k = 1; k <= count; ++k) {
      const int32_t i = (start + k) % count;
      const int32_t before = (start + k - 1) % count;
      total += FixedVec3::DistanceMetres(position(before), position(i));
      path->nodes[static_cast<size_t>(i)].distance = total;
    }
  }

  path->centre[0] = static_cast<int32_t>((int64_t{minX} + maxX) >> 1);
  path->centre[1] = static_cast<int32_t>((int64_t{minY} + maxY) >> 1);
  path->centre[2] = 0;
  const int32_t halfX = static_cast<int32_t>((int64_t{maxX} - minX) / 2);
  const int32_t halfY = static_cast<int32_t>((int64_t{maxY} - minY) / 2);
  // Half the diagonal of the bounding box plus 20 m, never under 384 m: a box of 600 by 800 m
  // gives 500 + 20 = 520 m.
  const int64_t r = int64_t{IntHypot2(halfX, halfY)} + 20 * kMetre;
  path->radius = static_cast<int32_t>(std::clamp<int64_t>(r, 384 * kMetre, INT32_MAX));
}
