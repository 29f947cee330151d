/*
 * Loads, saves, narrows and reverses a driving path. TrackPath::Read checks the node and scheme
 * counts against the bytes left before it allocates, empties the lists when anything is refused,
 * and evens out the road edges of the first list before it reads the second. Write emits the same
 * field order, so a layout change must be made in both. LimitEdgeSteps and ReversePathNodes work
 * in place on a bare node list.
 */
#include "world/trackpath.h"

#include <algorithm>
#include <cmath>

#include "base/datafile.h"

namespace {

bool Finite(float v, float limit = 1.0e6f) { return std::isfinite(v) && std::fabs(v) <= limit; }

// Lateral offsets beyond this many metres are refused: they are no road, and
// the edge narrowing steps by millimetres.
constexpr float kMaxLateral = 1000.0f;

void WriteIdList(DataFile& f, const IdList& list) {
  f.WriteU32(list.count);
  for (uint32_t i = 0; i < list.count; ++i) {
    f.WriteU16(list.entries[i].id);
    f.WriteU8(list.entries[i].flags);
    f.WriteU8(0);
  }
}

}  // namespace

// Values are checked as well as size, because a NaN or a huge edge would upset the comparisons in
// LimitEdgeSteps. A refused node is left partly filled; TrackPath::Read then discards the whole
// path.
bool PathNode::Read(DataFile& f, int32_t version, bool lateralRecords) {
  if (!f.HasBytes(48 + (lateralRecords ? 128 : 0) + 4)) return false;
  kind = static_cast<uint8_t>(f.ReadU8());
  f.ReadU8();
  f.ReadU8();
  f.ReadU8();
  x = static_cast<int32_t>(f.ReadU32());
  y = static_cast<int32_t>(f.ReadU32());
  z = static_cast<int32_t>(f.ReadU32());
  for (float& d : dir) d = f.ReadF32();
  leftLimit = f.ReadF32();
  rightLimit = f.ReadF32();
  leftEdge = f.ReadF32();
  rightEdge = f.ReadF32();
  for (float v : {dir[0], dir[1], dir[2]})
    if (!Finite(v, 2.0f)) return false;
  for (float v : {leftLimit, rightLimit, leftEdge, rightEdge})
    if (!Finite(v, kMaxLateral)) return false;
  if (lateralRecords) f.ReadBytes(lateral, sizeof lateral);
  extra = f.ReadU32();
  samples[0].offset = -1.0f;
  samples[1].offset = 0.0f;
  samples[2].offset = 1.0f;
  for (IdList& list : deltas)
    if (!list.Read(f, version)) return false;
  return true;
}

bool TrackPath::Read(DataFile& f, int32_t version) {
  Free();
  if (!f.HasBytes(12)) return false;
  flags = f.ReadU32();
  f.ReadU32();
  const int32_t first = f.ReadI16();
  const int32_t second = f.ReadI16();
  if (first < 0 || second < 0) return false;
  // Every node takes at least 60 bytes on file.
  if (!f.HasBytes(static_cast<uint64_t>(first) + static_cast<uint64_t>(second), 60)) return false;
  nodes.resize(static_cast<size_t>(first));
  // Bit 4 announces 128 more bytes in each node of this list; the second list is read without
  // them.
  for (PathNode& n : nodes)
    if (!n.Read(f, version, (flags & 0x10) != 0)) return Free(), false;
  LimitEdgeSteps(nodes, 1.0f);
  secondNodes.resize(static_cast<size_t>(second));
  for (PathNode& n : secondNodes)
    if (!n.Read(f, version, false)) return Free(), false;
  for (IdList& list : base)
    if (!list.Read(f, version)) return Free(), false;
  if (!f.HasBytes(4)) return Free(), false;
  const uint32_t count = f.ReadU32();
  // A scheme takes at least 8 bytes, its width and height, so the file's size bounds the
  // allocation.
  if (!f.HasBytes(count, 8)) return Free(), false;
  schemes.resize(count);
  for (PathLightScheme& s : schemes) {
    if (!f.HasBytes(8)) return Free(), false;
    s.width = f.ReadU32();
    s.height = f.ReadU32();
    // Two 32-bit sizes cannot overflow a 64-bit product. Each pixel takes 12 bytes, 4 in pixels
    // and 8 in second; 1024 x 1024 is the largest square that passes.
    const uint64_t n = static_cast<uint64_t>(s.width) * s.height;
    if (n > static_cast<uint64_t>(kMaxLightSchemePixels) || !f.HasBytes(n, 12)) return Free(), false;
    s.pixels.resize(n);
    s.second.resize(n);
    for (uint32_t& p : s.pixels) p = f.ReadU32();
    for (uint64_t& e : s.second) {
      // The low word comes first, and its own statement fixes the order of the two reads.
      const uint64_t lo = f.ReadU32();
      e = lo | static_cast<uint64_t>(f.ReadU32()) << 32;
    }
  }
  return true;
}

// Flags and the derived fields keep their values; only the lists are emptied.
void TrackPath::Free() {
  nodes.clear();
  secondNodes.clear();
  schemes.clear();
  for (IdList& list : base) list.Clear();
}

// Sweeps round the ring until a whole pass changes nothing; edges only move inwards, so it ends.
// With step 1, a left edge of -8 next to one of -3 becomes -3.999, and a further -8 beyond it
// -4.998. The extra millimetre keeps rounding from triggering the same test again.
void LimitEdgeSteps(std::vector<PathNode>& nodes, float step) {
  const size_t n = nodes.size();
  if (n < 2) return;
  for (bool changed = true; changed;) {
    changed = false;
    for (size_t k = 1; k <= n; ++k) {
      const PathNode& node = nodes[k % n];
      for (size_t j : {(k + n - 1) % n, (k + 1) % n}) {
        PathNode& other = nodes[j];
        if (other.leftEdge < node.leftEdge - step) {
          other.leftEdge = (node.leftEdge - step) + 0.001f;
          changed = true;
        }
        if (other.rightEdge > node.rightEdge + step) {
          other.rightEdge = (node.rightEdge + step) - 0.001f;
          changed = true;
        }
      }
    }
  }
}

void ReversePathNodes(std::vector<PathNode>& nodes) {
  std::reverse(nodes.begin(), nodes.end());
  for (PathNode& node : nodes) {
    // Offsets are measured along (dir y, -dir x), so negating dir flips their sign: limits of -4
    // and 6 become -6 and 4. The old left values are saved because they are overwritten first.
    for (float& d : node.dir) d = -d;
    const float leftLimit = node.leftLimit, leftEdge = node.leftEdge;
    node.leftLimit = -node.rightLimit;
    node.rightLimit = -leftLimit;
    node.leftEdge = -node.rightEdge;
    node.rightEdge = -leftEdge;
    for (auto& record : node.lateral) std::swap(record[0], record[1]);
    // The slots run from the left limit to the right, so slot 0 must become slot 7.
    std::reverse(std::begin(node.lateral), std::end(node.lateral));
    for (IdList& list : node.deltas) list.ReverseFlagBits();
  }
}

void PathNode::Write(DataFile& f, bool lateralRecords) const {
  f.WriteU8(kind);
  f.WriteU8(0);
  f.WriteU16(0);
  f.WriteU32(static_cast<uint32_t>(x));
  f.WriteU32(static_cast<uint32_t>(y));
  f.WriteU32(static_cast<uint32_t>(z));
  for (float d : dir) f.WriteF32(d);
  f.WriteF32(leftLimit);
  f.WriteF32(rightLimit);
  f.WriteF32(leftEdge);
  f.WriteF32(rightEdge);
  if (lateralRecords) f.WriteBytes(lateral, sizeof lateral);
  f.WriteU32(extra);
  for (const IdList& list : deltas) WriteIdList(f, list);
}

void TrackPath::Write(DataFile& f) const {
  f.WriteU32(flags);
  f.WriteU32(0);
  f.WriteU16(static_cast<uint32_t>(nodes.size()));
  f.WriteU16(static_cast<uint32_t>(secondNodes.size()));
  for (const PathNode& n : nodes) n.Write(f, (flags & 0x10) != 0);
  for (const PathNode& n : secondNodes) n.Write(f, false);
  for (const IdList& list : base) WriteIdList(f, list);
  f.WriteU32(static_cast<uint32_t>(schemes.size()));
  for (const PathLightScheme& s : schemes) {
    f.WriteU32(s.width);
    f.WriteU32(s.height);
    // Both vectors must hold width x height entries, since Read works out their sizes from those
    // two numbers alone.
    for (uint32_t p : s.pixels) f.WriteU32(p);
    for (uint64_t e : s.second) {
      f.WriteU32(static_cast<uint32_t>(e));
      f.WriteU32(static_cast<uint32_t>(e >> 32));
    }
  }
}
