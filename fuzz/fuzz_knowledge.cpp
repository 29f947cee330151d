// Knowledge files over arbitrary bytes: the path's node count comes from the
// first byte, the rest is the file image (header included). A file that is
// read must hold only node indices inside the path and finite values; its
// segments are then built on a flat circle of that many nodes, filled and
// tested against the road, and the racing line is built on it over flat
// ground: a line that is built keeps its points inside the road edges.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "base/datafile.h"
#include "base/fixedmath.h"
#include "world/knowledge.h"
#include "world/racingline.h"
#include "world/trackpath.h"

namespace {

const TrackPath& FlatCircle(int32_t n) {
  static std::vector<TrackPath> paths(17);
  TrackPath& path = paths[static_cast<size_t>(n)];
  if (path.nodes.empty()) {
    path.flags = 0x0D;
    for (int32_t i = 0; i < n; ++i) {
      const float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(n);
      PathNode node;
      node.x = FloatToFixed(80.0f * std::cos(a));
      node.y = FloatToFixed(80.0f * std::sin(a));
      node.dir[0] = -std::sin(a);
      node.dir[1] = std::cos(a);
      node.leftEdge = -5, node.rightEdge = 5, node.leftLimit = -8, node.rightLimit = 8;
      path.nodes.push_back(std::move(node));
    }
  }
  return path;
}

// Level ground of surface kind 0 everywhere, no speed-limit zones.
class FlatGround final : public LineSurroundings {
 public:
  bool Probe(const FixedVec3&, const FixedVec3&, int32_t* hitZ, Vec3* normal, uint32_t* kind) const override {
    *hitZ = 0;
    *normal = {0, 0, 1};
    *kind = 0;
    return true;
  }
  bool InSpeedLimitZone(int32_t, int32_t) const override { return false; }
  uint8_t SpeedLimit() const override { return 255; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int32_t nodes = 1 + data[0] % 16;
  DataFile f;
  int32_t version = 0;
  f.OpenMemory(data + 1, size - 1, version);
  if (!f.IsOpen()) return 0;
  AiKnowledge k;
  if (!k.Read(f, version, nodes)) return 0;
  if (k.nodeCount != static_cast<uint32_t>(nodes)) std::abort();
  if (!std::isfinite(k.lapTime) || !std::isfinite(k.fuelPerLap) || !std::isfinite(k.topSpeed) ||
      !std::isfinite(k.tankCapacity))
    std::abort();
  const TrackPath& path = FlatCircle(nodes);
  std::vector<AiNode> points(static_cast<size_t>(nodes));
  for (KnowledgeSegment& s : k.segments) {
    if (s.firstNode >= k.nodeCount || s.lastNode >= k.nodeCount || !std::isfinite(s.angle) || !std::isfinite(s.offset))
      std::abort();
    if (!s.Build(path, points.data(), s.firstNode, s.lastNode, s.offset, s.offset, 0.9f)) std::abort();
    s.FillFloatPoints(path, points.data());
    s.LeavesRoad(path, points.data(), 0.9f);
  }
  static const FlatGround ground;
  AiKnowledge line = k;
  if (BuildLine(line, path, 0.9f, ground)) {
    if (line.nodes.size() != path.nodes.size()) std::abort();
    for (size_t i = 0; i < line.nodes.size(); ++i) {
      const PathNode& p = path.nodes[i];
      const float o = line.nodes[i].offset;
      if (!(o >= p.leftEdge + 1.79f && o <= p.rightEdge - 1.79f)) std::abort();
      if (!std::isfinite(line.nodes[i].curvature) || !std::isfinite(line.nodes[i].distance)) std::abort();
    }
  }
  for (int32_t n = -1; n <= nodes; ++n) {
    const int32_t segment = k.FindSegment(n);
    if (segment < 0 || (segment > 0 && static_cast<uint32_t>(segment) >= k.SegmentCount())) std::abort();
  }
  return 0;
}
