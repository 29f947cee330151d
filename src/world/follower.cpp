/*
 * Finds the path node a point belongs to and keeps three visibility arrays that match that node.
 * The arrays are the path's base lists with the deltas of the nodes from 0 up to the current one
 * applied by exclusive or. Locate and PlaceAt both begin with Reset and build the arrays anew. A
 * failed search sets gaveUp, and EnsureLocated then searches no more until Reset clears it.
 */
#include "world/follower.h"

#include <algorithm>
#include <cstring>

#include "base/containers.h"
#include "world/trackpath.h"
#include "world/trackworld.h"
#include "vehicle/stepoutputs.h"

namespace {

// Applies a list's flags to an array; ids outside the array are skipped.
void ApplyList(uint8_t* cells, const IdList& list, bool toggle) {
  for (uint32_t e = 0; e < list.count; ++e) {
    const IdEntry& entry = list.entries[e];
    if (entry.id >= kFollowerCells) continue;
    if (toggle)
      cells[entry.id] ^= entry.flags;
    else
      cells[entry.id] = entry.flags;
  }
}

}  // namespace

void PathFollower::Reset() {
  path = nullptr;
  gaveUp = 0;
  std::memset(cells, 0, sizeof cells);
  node = -1;
  interpolated = PathNode{};
  if (gTrackWorld == nullptr) return;
  // Layout objects are the last ones in the list: with 1000 objects, 40 of them from the layout,
  // cells 960 onwards become 255. The clamp keeps the start inside the array.
  const int64_t first = static_cast<int64_t>(gTrackWorld->objects.size()) - gTrackWorld->layoutObjectCount;
  const int64_t from = std::clamp<int64_t>(first, 0, kFollowerCells);
  for (auto& array : cells) std::memset(array + from, 255, static_cast<size_t>(kFollowerCells - from));
}

int32_t PathFollower::NodeAfter(int32_t i) const {
  const int32_t count = path != nullptr ? static_cast<int32_t>(path->nodes.size()) : 0;
  if (count <= 0) return 0;
  return (i + 1) % count;
}

// Applying a node twice cancels it, so each step along the path must call this exactly once per
// node.
void PathFollower::ToggleNodeCells(int32_t i) {
  if (path == nullptr || i < 0 || i >= static_cast<int32_t>(path->nodes.size())) return;
  const PathNode& n = path->nodes[static_cast<size_t>(i)];
  for (int k = 0; k < 3; ++k) ApplyList(cells[k], n.deltas[k], true);
}

int32_t PathFollower::Locate(int32_t x, int32_t y, int32_t fill) {
  Reset();
  TrackWorld* world = gTrackWorld;
  if (world != nullptr) {
    path = world->currentPath;
    if (path != nullptr) {
      if (path->schemes.size() != world->environments.size()) {
        ReportFailure("BUG : Path has wrong number of light schemes");
        gaveUp = 1;
        return -1;
      }
      const int32_t count = static_cast<int32_t>(path->nodes.size());
      if (count > 0) {
        if (fill)
          for (int k = 0; k < 3; ++k) ApplyList(cells[k], path->base[k], false);
        // Flag bit 0 marks a closed path, whose last node joins the first; an open path has one
        // segment fewer than nodes.
        const int32_t n = (path->flags & 1) ? count : count - 1;
        constexpr float kMetre = 1.0f / 65536.0f;
        for (int32_t i = 0; i < n; ++i) {
          // Toggled before the tests, so the arrays already include node i when it is the one
          // found.
          if (fill) ToggleNodeCells(i);
          const int32_t j = i + 1 == count ? 0 : i + 1;
          const PathNode& a = path->nodes[static_cast<size_t>(i)];
          const PathNode& b = path->nodes[static_cast<size_t>(j)];
          // Subtracting in 64 bits avoids overflow and keeps the float exact for short distances,
          // which converting the large coordinates first would not.
          const float d0x = static_cast<float>(static_cast<int64_t>(x) - a.x) * kMetre;
          const float d0y = static_cast<float>(static_cast<int64_t>(y) - a.y) * kMetre;
          const float d1x = static_cast<float>(static_cast<int64_t>(x) - b.x) * kMetre;
          const float d1y = static_cast<float>(static_cast<int64_t>(y) - b.y) * kMetre;
          // A point exactly on a's plane belongs to this segment and one on b's plane to the next,
          // so neighbours do not both claim it.
          if (d0x * a.dir[0] + d0y * a.dir[1] < 0.0f) continue;
          if (d1x * b.dir[0] + d1y * b.dir[1] >= 0.0f) continue;
          // The sideways distance in metres: with direction (0, 1), a point 3 m towards +x has
          // lateral 3.
          const float lateral = d0x * a.dir[1] - d0y * a.dir[0];
          if (lateral > a.leftLimit - 2.0f && lateral < a.rightLimit + 2.0f) {
            node = i;
            return i;
          }
        }
        if (fill) ReportMessage("Follower could not find position", 0xFFFFFFFFu);
      }
    } else if (world->currentConfig >= 1 && world->currentConfig <= static_cast<int32_t>(world->configs.size())) {
      ReportFailure("BUG : No path to follow");
    }
  }
  gaveUp = 1;
  return -1;
}

bool PathFollower::PlaceAt(int32_t i) {
  Reset();
  TrackWorld* world = gTrackWorld;
  path = world != nullptr ? world->currentPath : nullptr;
  if (path == nullptr || i < 0 || i >= static_cast<int32_t>(path->nodes.size())) {
    gaveUp = 1;
    return false;
  }
  for (int k = 0; k < 3; ++k) ApplyList(cells[k], path->base[k], false);
  // Node i itself is included, which matches the state Locate leaves.
  for (int32_t n = 0; n <= i; ++n) ToggleNodeCells(n);
  node = i;
  return true;
}

bool PathFollower::EnsureLocated(int32_t x, int32_t y) {
  if (gaveUp) return true;
  if (node >= 0) return false;
  Locate(x, y, 1);
  return gaveUp != 0;
}
