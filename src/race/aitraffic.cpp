// The computer driver's traffic handling: a lateral gap to the cars beside
// it, passing a slower car ahead on the first side that stays clear or
// following it, and keeping an offset from the racing line only while the
// road ahead leaves room for it. Its results are the offset the steering
// follows and a speed cap.
#include "race/aitraffic.h"

#include <algorithm>
#include <cmath>

#include "race/aidriver.h"
#include "race/racestate.h"
#include "vehicle/car.h"
#include "world/racingline.h"
#include "world/trackpath.h"
#include "world/trackworld.h"

AiField gAiField;

namespace {

constexpr float kG = 9.81f;
constexpr float kTrafficRange = 100.0f;     // m: farther cars are looked at again in 100 steps
constexpr float kGapFactor = 1.4f;          // x both half widths
constexpr int32_t kPassLookAhead = 20;      // nodes
constexpr float kFollowDistance = 10.0f;    // m
constexpr float kSlowerBy = 0.001f;         // m/s
constexpr float kFollowBelow = 3.0f;        // m/s under the car ahead
constexpr float kEdgeMargin = 0.9f;         // m
constexpr float kPassRate = 0.08f;          // m a step
constexpr float kReturnRate = 0.01f;        // m a step
constexpr float kNoBound = 256.0f;
constexpr float kStandingSpeed = 0.5f;      // m/s: a car below it stands
constexpr float kStopShort = 1.0f;          // m kept between nose and tail by a held car

struct ExtraCars {
  Car* cars[kAiFieldCars - kAiFieldSlots] = {};
  int32_t count = 0;
};
ExtraCars gExtraCars;

// What the traffic reads of a car, mapped as ReadAiCarView maps it.
void ReadFieldCar(const Car& car, int32_t index, AiFieldCar* out) {
  out->index = index;
  out->car = &car;
  out->node = car.pathNode;
  out->lateral = car.lateralOffset;
  out->position = car.position;
  out->velocity = car.velocity;
  out->speed = car.speed;
  out->frontExtent = car.bounds[0];
  out->rearExtent = car.bounds[1];
  out->halfWidth = std::max(car.bounds[2], -car.bounds[3]);
  out->bodyHalfWidth = car.halfWidth;
  out->longAccelG = car.localAcceleration.y;
}

void AddFieldCar(const Car* car, int32_t index) {
  if (!car || car->pathNode < 0 || gAiField.count >= kAiFieldCars) return;
  ReadFieldCar(*car, index, &gAiField.cars[gAiField.count++]);
}

// The road halfway between two path nodes leaves room for a car whose
// edges lie `half` metres either side of `offset` beside the racing line
// there. Between nodes the line runs on its arc, which can lie metres from
// the line's offsets at the two nodes where nodes are far apart.
bool MidwayClear(const PathNode& a, const PathNode& b, const AiNode& la, const AiNode& lb, float offset,
                 float half) {
  AiNode mid;
  Interpolate(la, lb, 0.5f, true, &mid);
  float dx = 0.5f * (a.dir[0] + b.dir[0]), dy = 0.5f * (a.dir[1] + b.dir[1]);
  const float l = std::sqrt(dx * dx + dy * dy);
  if (!(l > 1e-6f)) return true;
  dx /= l;
  dy /= l;
  const int64_t px = (static_cast<int64_t>(a.x) + b.x) / 2, py = (static_cast<int64_t>(a.y) + b.y) / 2;
  const float lineLat = static_cast<float>(mid.x - px) / 65536.0f * dy - static_cast<float>(mid.y - py) / 65536.0f * dx;
  const float centre = lineLat + offset;
  return !(0.5f * (a.leftEdge + b.leftEdge) > centre - half || 0.5f * (a.rightEdge + b.rightEdge) < centre + half);
}

// The deceleration the driver counts on when it brakes at `speed`, m/s^2.
float BrakingEstimate(float speed, float frontAero) { return speed * speed * frontAero + 0.6f * kG; }

float Towards(float v, float target, float step) {
  if (target > v) return std::min(target, v + step);
  return std::max(target, v - step);
}

}  // namespace

void RefreshAiField() {
  gAiField.count = 0;
  const int32_t slots = std::clamp(gRaceState.slotCount, 0, kAiFieldSlots);
  for (int32_t i = 0; i < slots; ++i) AddFieldCar(gRaceState.slots[i].car, i);
  for (int32_t i = 0; i < gExtraCars.count; ++i) AddFieldCar(gExtraCars.cars[i], kAiFieldSlots + i);
}

void SetAiFieldExtraCars(Car* const* cars, int32_t count) {
  gExtraCars = ExtraCars{};
  if (!cars) return;
  gExtraCars.count = std::clamp(count, 0, kAiFieldCars - kAiFieldSlots);
  for (int32_t i = 0; i < gExtraCars.count; ++i) gExtraCars.cars[i] = cars[i];
}

uint32_t AiDriver::IsOffsetClearAhead(int32_t node, float offset, float speed, float horizon) const {
  const TrackPath* path = gTrackWorld ? gTrackWorld->aiPath : nullptr;
  const int32_t count = static_cast<int32_t>(line.nodes.size());
  if (!path || count == 0 || path->nodes.size() != line.nodes.size() || node < 0 || node >= count) return 1;
  const float half = view.bodyHalfWidth + kEdgeMargin;
  float t = 0.0f;
  int32_t prev = node;
  // At most one lap: a car too slow to cover the horizon has seen the whole
  // road.
  for (int32_t steps = 0; steps < count; ++steps) {
    const int32_t k = (prev + 1) % count;
    const PathNode& p = path->nodes[static_cast<size_t>(k)];
    const PathNode& q = path->nodes[static_cast<size_t>(prev)];
    if (!MidwayClear(q, p, line.nodes[static_cast<size_t>(prev)], line.nodes[static_cast<size_t>(k)], offset, half))
      return 1;
    const float centre = offset + line.nodes[static_cast<size_t>(k)].offset;
    if (p.leftEdge > centre - half || p.rightEdge < centre + half) return 1;
    if (speed > 0.0f) {
      const float dx = static_cast<float>(static_cast<int64_t>(p.x) - q.x) / 65536.0f;
      const float dy = static_cast<float>(static_cast<int64_t>(p.y) - q.y) / 65536.0f;
      t += std::sqrt(dx * dx + dy * dy) / speed;
      if (t >= horizon) return 2;
    }
    prev = k;
  }
  return 2;
}

uint32_t AiDriver::IsCurrentOffsetClear(int32_t node, float offset, float speed, float horizon) const {
  return IsOffsetClearAhead(node, offset, speed, horizon) == 2 ? 3u : 1u;
}

void AiDriver::ConsiderOvertaking(const AiFieldCar& b) {
  const int32_t count = static_cast<int32_t>(line.nodes.size());
  if (otherIndex >= static_cast<uint32_t>(kAiFieldCars) || count == 0 || follower.node < 0 || follower.node >= count)
    return;
  AiTrafficRecord& rec = traffic[otherIndex];
  // Behind, not closing, or too far along the path: dn in (-N/2, N/2].
  // A car standing before this one's nose is looked at whether this one
  // closes on it or not: this one may stand too, and it closes as soon as
  // it moves off.
  int32_t dn = ((b.node - view.pathNode) % count + count) % count;
  if (dn > count / 2) dn -= count;
  const float closing = view.velocity.x * toOther[0] + view.velocity.y * toOther[1] + view.velocity.z * toOther[2];
  const float before = view.forward.x * toOther[0] + view.forward.y * toOther[1] + view.forward.z * toOther[2];
  const bool standing = b.speed < kStandingSpeed && before > 0.0f;
  if (dn < 0 || (closing <= 0.0f && !standing) || dn >= kPassLookAhead) {
    rec.passMark = 0;
    rec.countdown = 100;
    return;
  }
  // Not slower: follow at a distance.
  const float speedA = view.speed;
  if (!standing && b.speed + kSlowerBy >= speedA) {
    rec.passMark = 0;
    if (otherDistance >= kFollowDistance) {
      rec.countdown = 10;
    } else {
      trafficSpeed = std::min(trafficSpeed, b.speed - kFollowBelow);
      rec.countdown = 0;
    }
    return;
  }
  // Not in the way.
  const float w = (view.bodyHalfWidth + b.bodyHalfWidth) * kGapFactor;
  if (std::fabs(b.lateral - view.lateralPosition) > w) {
    rec.countdown = 10;
    return;
  }
  // Nothing to do while it can still brake in time (or, behind a car
  // standing, while it is no faster).
  const float dv = speedA - b.speed;
  if (otherDistance >= kFollowDistance) {
    if (!(dv > 0.0f)) {
      rec.countdown = 10;
      return;
    }
    const float brake = BrakingEstimate(speedA, line.frontAero);
    float tClose = (otherDistance - kFollowDistance) / dv;
    float tBrake = dv / brake;
    const float closingSpeed = dv - b.longAccelG * kG * tBrake;
    if (std::fabs(closingSpeed) > 0.001f) {
      tClose = (otherDistance - kFollowDistance) / closingSpeed;
      tBrake = closingSpeed / brake;
    }
    if (tBrake < tClose) {
      rec.countdown = 10;
      return;
    }
  }
  // A side: right of the other car first when it is left of or level
  // with this one.
  const float horizon = dv > 0.0f ? std::max(2.0f, std::min(otherDistance / dv, 12.0f)) : 12.0f;
  const int32_t at = follower.node;
  const float fromLine = OffsetFromLineAt(b.node, b.position.x, b.position.y);
  const float right = fromLine + w, left = fromLine - w;
  const bool rightFirst = b.lateral <= view.lateralPosition;
  const float sides[2] = {rightFirst ? right : left, rightFirst ? left : right};
  for (const float side : sides) {
    if (IsOffsetClearAhead(at, side, speedA, horizon) == 2) {
      rec.passMark = 1;
      rec.passOffset = side;
      rec.countdown = 0;
      // Until it is out of the other car's way the car goes no faster than
      // lets it stop short of that car's tail.
      const float room = std::max(0.0f, otherDistance - (view.frontExtent - b.rearExtent) - kStopShort);
      passHoldSpeed = std::min(passHoldSpeed, b.speed + std::sqrt(2.0f * BrakingEstimate(speedA, line.frontAero) * room));
      return;
    }
  }
  // Both sides blocked: follow.
  rec.passMark = 0;
  trafficBlocked = 1;
  trafficSpeed = std::min(trafficSpeed, b.speed - kFollowBelow);
  rec.countdown = 0;
}

void AiDriver::TrafficStep() {
  const int32_t count = static_cast<int32_t>(line.nodes.size());
  const int32_t c = view.pathNode;
  if (count == 0 || c < 0 || c >= count || follower.node < 0 || follower.node >= count) return;
  // The four bounds relative to the line.
  const int32_t prev = (c + count - 1) % count, next = (c + 1) % count;
  float alongL = -kNoBound, alongR = kNoBound, aheadL = -kNoBound, aheadR = kNoBound;
  float fx = view.forward.x, fy = view.forward.y;
  const float fl = std::sqrt(fx * fx + fy * fy);
  if (fl > 1e-6f) {
    fx /= fl;
    fy /= fl;
  }
  passHoldSpeed = 200.0f;
  bool seen[kAiFieldCars] = {};
  for (int32_t i = 0; i < gAiField.count; ++i) {
    const AiFieldCar& o = gAiField.cars[i];
    if (o.car == car || o.index < 0 || o.index >= kAiFieldCars) continue;
    seen[o.index] = true;
    const float dx = static_cast<float>(static_cast<int64_t>(o.position.x) - view.position.x) / 65536.0f;
    const float dy = static_cast<float>(static_cast<int64_t>(o.position.y) - view.position.y) / 65536.0f;
    const float dz = static_cast<float>(static_cast<int64_t>(o.position.z) - view.position.z) / 65536.0f;
    // Cars within one node that do not lie wholly ahead: those beside
    // this one, and those whose nose is ahead of this one's nose (the cars
    // it gives way to when its offset is blocked: of two level cars only
    // one gives way). d is the other car's offset from the racing line
    // where it is, as this driver's own offset is measured.
    if (o.node == c || o.node == prev || o.node == next) {
      const float along = dx * fx + dy * fy;
      if (along < view.frontExtent - o.rearExtent) {
        const float w = (view.halfWidth + o.halfWidth) * kGapFactor;
        const float d = OffsetFromLineAt(o.node, o.position.x, o.position.y);
        const bool onLeft = o.lateral <= view.lateralPosition;
        if (along + o.frontExtent > view.frontExtent) {
          if (onLeft) aheadL = std::max(aheadL, d + w);
          else aheadR = std::min(aheadR, d - w);
        }
        if (o.frontExtent - view.rearExtent > -along) {
          if (onLeft) alongL = std::max(alongL, d + w);
          else alongR = std::min(alongR, d - w);
        }
      }
    }
    // Its record's turn.
    AiTrafficRecord& rec = traffic[o.index];
    if (--rec.countdown < 1) {
      otherIndex = static_cast<uint32_t>(o.index);
      toOther[0] = dx;
      toOther[1] = dy;
      toOther[2] = dz;
      otherDistance = std::sqrt(dx * dx + dy * dy + dz * dz);
      if (otherDistance >= kTrafficRange) {
        rec.passMark = 0;
        rec.countdown = 100;
      } else {
        ConsiderOvertaking(o);
      }
    }
  }
  // A car gone from the field (no node, or no car) takes its pass plan
  // with it; it is looked at again when it is back.
  for (int32_t i = 0; i < kAiFieldCars; ++i) {
    if (seen[i]) continue;
    traffic[i].passMark = 0;
    traffic[i].countdown = 0;
  }
  // The pass plans together: passes on opposite sides block.
  bool holding = false;
  if (state == AI_RACING && trafficBlocked == 0) {
    bool any = false, conflict = false;
    float o = 0.0f;
    for (const AiTrafficRecord& rec : traffic) {
      if (!rec.passMark) continue;
      if (!any) {
        o = rec.passOffset;
        any = true;
      } else if (rec.passOffset * o <= 0.0f) {
        trafficBlocked = 1;
        conflict = true;
      } else {
        o = o > 0.0f ? std::max(o, rec.passOffset) : std::min(o, rec.passOffset);
      }
    }
    if (any && !conflict) {
      targetOffset = o;
      holding = true;
    }
  }
  // The offset driven now must stay clear ahead. A clear answer leaves
  // every plan standing.
  if (state != AI_PULL_OVER && currentOffset != 0.0f &&
      IsCurrentOffsetClear(c, currentOffset, view.speed, 2.0f) == 1) {
    offsetBlocked = 1;
    for (AiTrafficRecord& rec : traffic) rec.passMark = 0;
    trafficBlocked = 1;
    holding = false;
  }
  // Nothing in the way: the traffic sets no speed limit but that of the
  // passes still planned.
  if (trafficBlocked == 0) trafficSpeed = 200.0f;
  trafficSpeed = std::min(trafficSpeed, passHoldSpeed);
  // The target and the rate.
  float rate = kPassRate;
  if (offsetBlocked == 0) {
    if (!holding) {
      if (state == AI_RACING) {
        if (alongL > 0.0f) {
          targetOffset = alongL;
        } else if (alongR < 0.0f) {
          targetOffset = alongR;
        } else {
          targetOffset = 0.0f;
          rate = kReturnRate;
        }
      } else {
        rate = kReturnRate;
      }
    }
  } else {
    const float x = aheadL > 0.0f ? aheadL : (aheadR < 0.0f ? aheadR : 0.0f);
    if (x == 0.0f) {
      targetOffset = 0.0f;
    } else {
      // Let the car beside go.
      trafficBlocked = 1;
      targetOffset = x;
      trafficSpeed = 0.0f;
    }
  }
  currentOffset = Towards(currentOffset, targetOffset, rate);
}
