// The reset request's check and apply, and the reset heading on a path node.
#include "world/resetcheck.h"

#include <cmath>
#include <cstdlib>

#include "base/debuglog.h"
#include "base/simmath.h"
#include "services/session.h"
#include "vehicle/car.h"
#include "vehicle/carstate.h"
#include "vehicle/physicsworld.h"
#include "world/follower.h"
#include "world/trackpath.h"
#include "world/trackworld.h"

namespace {

constexpr float kQuarterPi = 0.78539816f;
// How far a kept position may lie from the point at its offset on the
// halfway node: across, beyond half the node gap, and up or down.
constexpr float kKeptAcrossMargin = 2.0f;
constexpr float kKeptHeight = 5.0f;

float Ratio(float a, float b) { return b != 0.0f ? a / b : 0.0f; }

float Metres(int32_t a, int32_t b) { return static_cast<float>(int64_t{a} - b) * (1.0f / 65536.0f); }

// The node halfway between node i and the one after it.
bool HalfwayNode(const PathFollower& follower, int32_t i, PathNode* out) {
  if (!follower.path) return false;
  const std::vector<PathNode>& nodes = follower.path->nodes;
  const int32_t count = static_cast<int32_t>(nodes.size());
  if (i < 0 || i >= count) return false;
  out->Interpolate(nodes[i], nodes[follower.NodeAfter(i)], 0.5f);
  return true;
}

int32_t NodeCount(const Car& car) {
  if (!car.pathFollower || !car.pathFollower->path) return 0;
  return static_cast<int32_t>(car.pathFollower->path->nodes.size());
}

}  // namespace

float ComputeNodeAngle(const PathNode& node, float lat) {
  const float base = sim::Atan2(-node.dir[0], node.dir[1]);
  const float innerLeft = node.leftEdge, outerLeft = node.leftLimit;
  const float innerRight = node.rightEdge, outerRight = node.rightLimit;
  if (lat < innerLeft) return base - (Ratio(lat - innerLeft, outerLeft - innerLeft) + 1.0f) * kQuarterPi;
  if (lat < 0.0f) return base - Ratio(lat, innerLeft) * kQuarterPi;
  if (lat >= innerRight) return base + (Ratio(lat - innerRight, outerRight - innerRight) + 1.0f) * kQuarterPi;
  return base + Ratio(lat, innerRight) * kQuarterPi;
}

int32_t CheckResetRequest(Car& car, uint8_t* request, int32_t length, int32_t row) {
  if (!request || length != kResetRequestBytes) {
    DebugLogf("reset request refused: length %d", length);
    return kResetBadNode;
  }
  // The node and the offset asked for.
  const int32_t count = NodeCount(car);
  const int32_t node = PacketI32(request + 4);
  float offset = PacketF32(request + 8);
  if (node < 0 || node >= count || !std::isfinite(offset)) return kResetBadNode;

  // The halfway node and the position asked for.
  const PathFollower& follower = *car.pathFollower;
  PathNode half;
  HalfwayNode(follower, node, &half);
  const float h = car.halfWidth;
  int32_t position[3] = {PacketI32(request + 12), PacketI32(request + 16), PacketI32(request + 20)};

  // A position kept must also lie near the point at its offset, so no
  // request puts a car far from where it says it is.
  bool keep = request[2] == 0 && offset >= half.leftLimit + h && offset <= half.rightLimit - h;
  if (keep) {
    int32_t at[3];
    half.LateralPoint(at, offset);
    const std::vector<PathNode>& nodes = follower.path->nodes;
    const PathNode& a = nodes[node];
    const PathNode& b = nodes[follower.NodeAfter(node)];
    const float gx = Metres(b.x, a.x), gy = Metres(b.y, a.y);
    const float gap = std::sqrt(gx * gx + gy * gy);
    const float dx = Metres(position[0], at[0]), dy = Metres(position[1], at[1]);
    const float across = std::sqrt(dx * dx + dy * dy);
    if (!(across <= 0.5f * gap + kKeptAcrossMargin) || !(std::fabs(Metres(position[2], at[2])) <= kKeptHeight))
      keep = false;
  }
  if (!keep) {
    const float lo = half.leftEdge + h, hi = half.rightEdge - h;
    offset = offset < lo ? lo : (offset > hi ? hi : offset);
    if (lo > hi) offset = 0.5f * (half.leftEdge + half.rightEdge);
    request[3] = 1;
    PutPacketF32(request + 8, offset);
    half.LateralPoint(position, offset);
    for (int i = 0; i < 3; ++i) PutPacketU32(request + 12 + 4 * i, static_cast<uint32_t>(position[i]));
  }

  // The other cars near the position, their approach, and a yellow flag behind it.
  const bool aiPath = gTrackWorld && gTrackWorld->aiPath && !gTrackWorld->aiPath->nodes.empty();
  int32_t result = kResetAllowed;
  const int32_t rows = Session().ParticipantCount();
  for (int32_t s = 0; s < rows; ++s) {
    if (s == row) continue;
    RigidBody* body = Session().ParticipantCar(s);
    if (!body || body == &car || body->TypeId() != 1) continue;
    const Car& other = static_cast<const Car&>(*body);
    const float dx = Metres(position[0], other.position.x), dy = Metres(position[1], other.position.y);
    const float d = std::sqrt(dx * dx + dy * dy);
    float approach = d > 0.1f ? 4.0f * (dx * other.velocity.x + dy * other.velocity.y) / d : 0.0f;
    if (!(approach > 0.0f)) approach = 0.0f;
    const float radii = car.radius + other.radius;
    if (d < radii + approach) {
      result = kResetHitsCar;
    } else if (other.race.recentlyReset) {
      const float rx = Metres(position[0], other.race.resetPosition[0]);
      const float ry = Metres(position[1], other.race.resetPosition[1]);
      if (std::sqrt(rx * rx + ry * ry) < radii + 1.0f) result = kResetHitsResetCar;
    }
    if (aiPath && other.pathNode >= 0 && other.pathNode < count) {
      PathNode otherHalf;
      HalfwayNode(follower, other.pathNode, &otherHalf);
      if (other.speed > other.HalfCappedTopSpeed(otherHalf.step)) {
        const int32_t ahead = ((node - other.pathNode) % count + count) % count;
        if (ahead >= 1 && ahead <= 30) result = kResetYellowFlag;
      }
    }
  }
  return result;
}

bool ApplyResetRequest(Car& car, const uint8_t* request, int32_t length) {
  if (!request || length != kResetRequestBytes) {
    DebugLogf("reset request refused: length %d", length);
    return false;
  }
  const int32_t node = PacketI32(request + 4);
  const float offset = PacketF32(request + 8);
  const int32_t count = NodeCount(car);
  if (!std::isfinite(offset) || (count > 0 && (node < 0 || node >= count))) {
    DebugLogf("reset request refused: node %d of %d", node, count);
    return false;
  }
  car.position = {PacketI32(request + 12), PacketI32(request + 16), PacketI32(request + 20)};
  car.lateralOffset = offset;
  float heading = 0.0f;
  if (PathFollower* follower = car.pathFollower) {
    if (follower->node < 0 || std::abs(int64_t{follower->node} - node) > 1) {
      // The car now stands halfway from the named node to the next; where
      // the search misses that point (far from the node's own line between
      // nodes far apart) the named node is the follower's.
      if (follower->Locate(car.position.x, car.position.y, 1) < 0) follower->PlaceAt(node);
    }
    car.pathNode = follower->node;
    PathNode half;
    if (HalfwayNode(*follower, follower->node, &half)) heading = ComputeNodeAngle(half, offset);
  }
  const int32_t followed = car.pathNode;
  car.RepairMeshes(0, 1);
  car.ResetState(heading, 1, request[3]);
  // The reset clears the car's place on its path; the request names it.
  car.lateralOffset = offset;
  car.pathNode = followed;
  car.engine.ResetIdle();
  AddPhysicsObject(gPhysicsList, &car);
  return true;
}
