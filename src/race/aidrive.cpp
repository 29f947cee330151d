// The computer driver's driving law of the racing, cool-down and pull-over
// states: each step it predicts the car's place a short time ahead, reads
// the racing line there and sets the throttle, brake and steering demands
// and the gears.
#include <algorithm>
#include <cmath>

#include "base/fixedmath.h"
#include "base/simmath.h"
#include "race/aidriver.h"
#include "race/racestate.h"
#include "net/network.h"
#include "services/session.h"
#include "vehicle/car.h"
#include "vehicle/pitstop.h"
#include "world/racingline.h"
#include "world/trackworld.h"

namespace {

using sim::kPi;
constexpr float kG = 9.81f;

// The session lets a car be reset (always offline; online by the host's
// option).
bool CarResetAllowed() { return !gMultiplayerOn || (gHostOptions & 0x80u) != 0; }

// (p - node)·direction in metres, horizontal.
float Along(const AiNode& n, int64_t px, int64_t py) {
  const float dx = static_cast<float>(px - n.x) / 65536.0f;
  const float dy = static_cast<float>(py - n.y) / 65536.0f;
  return dx * n.direction[0] + dy * n.direction[1];
}

// The segment's span holds the node.
bool SpanHolds(const KnowledgeSegment& seg, int32_t node, int32_t count) {
  const int32_t span = KnowledgeSegment::NodeSpan(seg.firstNode, seg.lastNode, count);
  const int64_t first = static_cast<int64_t>(seg.firstNode % static_cast<uint32_t>(count));
  return ((node - first + count) % count) < span;
}

// The car's heading in the ground plane: along its velocity above
// minSpeed, else along its nose.
void GroundHeading(const AiCarView& v, float speed, float minSpeed, float* hx, float* hy) {
  if (speed > minSpeed) {
    *hx = v.velocity.x / speed;
    *hy = v.velocity.y / speed;
    return;
  }
  const float l = std::sqrt(v.forward.x * v.forward.x + v.forward.y * v.forward.y);
  *hx = l > 0.0f ? v.forward.x / l : 0.0f;
  *hy = l > 0.0f ? v.forward.y / l : 1.0f;
}

// True when a driven axle spins its wheels beyond their grip, so the
// throttle is cut: above 5 m/s a driven axle whose wheels in contact all
// slip past their peak across the heading error (and one of them slides);
// below it a launch above the launch speed, or one from the pre-launch
// speed with the car heading off the target direction.
bool DrivenWheelsSpin(const AiCarView& v, const AiNode& T, float speed) {
  const float w = v.engineSpeed;
  float hx, hy;
  GroundHeading(v, speed, 0.01f, &hx, &hy);
  int32_t rule = 0;
  float k = 0.0f;
  if (speed >= 5.0f) {
    rule = 1;
  } else if (w > v.launchSpeed) {
    rule = 2;
  } else if (w >= 0.5f * v.preLaunchSpeed) {
    k = 1.0f - std::max(0.0f, hx * T.direction[0] + hy * T.direction[1]);
    if (k > 0.001f) rule = 3;
  }
  if (rule == 0) return false;
  bool spinning[2] = {true, true}, slipping[2] = {false, false};
  const float c = hx * T.direction[1] - hy * T.direction[0];
  const float r2 = v.rotation.x * v.rotation.x + v.rotation.y * v.rotation.y + v.rotation.z * v.rotation.z;
  for (int32_t i = 0; i < v.wheelCount; ++i) {
    const AiWheelView& wheel = v.wheels[i];
    if (!wheel.groundContact) continue;
    const int32_t axle = wheel.axle & 1;
    const float p = wheel.peakSlip;
    float limit = p;
    if (rule == 1) {
      const float q = p != 0.0f ? c / p : 0.0f;
      limit = 2.0f * p / (q * q + 1.0f);
      if (wheel.sliding) slipping[axle] = true;
    } else if (rule == 3) {
      limit = ((1.0f / (r2 * 4.0f + 1.0f)) * 0.001f / (k * k) + 1.0f) * p;
    }
    if (std::fabs(wheel.slip) < limit) spinning[axle] = false;
  }
  bool cut = false;
  for (int32_t axle = 0; axle < 2; ++axle) {
    if (!(v.driveMask & (1u << axle))) continue;
    if (spinning[axle] && (rule != 1 || slipping[axle])) cut = true;
  }
  return cut;
}

// The car's nose turned on by its angular velocity over the look-ahead time.
Vec3 PredictedNose(const AiCarView& v, float la) {
  Vec3 fwd = v.forward;
  const Vec3& w3 = v.angularVelocity;
  const float turn = std::sqrt(w3.x * w3.x + w3.y * w3.y + w3.z * w3.z) * la;
  if (turn >= 1e-5f) {
    const float inv = la / turn;
    const Vec3 axis = {w3.x * inv, w3.y * inv, w3.z * inv};
    Mat3 rot;
    Mat3::AxisAngle(rot, axis, turn);
    const Vec3 f = fwd;
    fwd = {rot.m[0][0] * f.x + rot.m[0][1] * f.y + rot.m[0][2] * f.z,
           rot.m[1][0] * f.x + rot.m[1][1] * f.y + rot.m[1][2] * f.z,
           rot.m[2][0] * f.x + rot.m[2][1] * f.y + rot.m[2][2] * f.z};
  }
  return fwd;
}

// The largest peak slip of the wheels of each axle (0 rear, 1 front).
void PeakSlips(const AiCarView& v, float peak[2]) {
  peak[0] = peak[1] = 0.0f;
  for (int32_t i = 0; i < v.wheelCount; ++i) {
    const int32_t axle = v.wheels[i].axle & 1;
    peak[axle] = std::max(peak[axle], v.wheels[i].peakSlip);
  }
}

// The steering demand for a wheel angle x (radians) under the car's lock.
float SteerDemandFor(float x, float lock) { return lock > 0.0f ? std::clamp(-x / lock, -1.0f, 1.0f) : 0.0f; }

}  // namespace

// What one step of the driving law hands from one stage to the next.
struct AiDriver::DriveStep {
  const TrackPath* path = nullptr;
  int32_t count = 0;    // nodes of the line
  bool closed = false;  // the path is a loop
  float grip = 0.0f;    // the skill's grip factor
  float la = 0.0f;      // the look-ahead time (s)
  // The car's place one look-ahead time on (16.16).
  int64_t px = 0, py = 0;
  // The follower's node and the one after it.
  int32_t cur = 0, next = 0;
  // The line's (or the pit route's) record at the predicted place.
  AiNode T{};
  float targetSpeed = 0.0f;
  // Held to a slow pace: the pit lane, the cool-down, pulling over.
  bool slow = false;
  float speed = 0.0f, v2 = 0.0f, invMass = 0.0f;
  // The weight shares of the rear and front axles.
  float s0 = 0.0f, s1 = 0.0f;
  // The speed to gain over the look-ahead time (m/s).
  float dv = 0.0f;
  // The lateral error from the target (m, positive to the right).
  float e = 0.0f;
};

void AiDriver::Drive(float dt) {
  DriveStep s;
  if (!LineFitsPath(&s)) return;
  if (HandledStuckCar()) return;
  if (!InDrivingGear()) return;
  ReadTraffic(&s);
  if (!FollowToPredictedPlace(&s)) return;
  if (onPitRoute) FollowPitRoute(s.px, s.py, &s.T);
  ChooseTargetSpeed(&s);
  if (view.pathNode < 0 || state == AI_STOPPED) {
    // Nothing to follow.
    throttleDemand = brakeDemand = steerDemand = 0.0f;
    return;
  }
  if (SpeedError(&s) <= 0.0f || state == AI_PULL_OVER) Brake(&s, dt);
  else Accelerate(s);
  if (!AimAtTarget(&s)) return;
  if (!Steer(s)) return;
  ChooseGear(s.slow);
}

bool AiDriver::LineFitsPath(DriveStep* s) {
  const TrackWorld* world = gTrackWorld;
  const TrackPath* path = world ? world->aiPath : nullptr;
  const int32_t count = static_cast<int32_t>(line.nodes.size());
  if (!path || count == 0 || path->nodes.size() != line.nodes.size() || follower.node < 0 ||
      follower.node >= count) {
    // The path changed under the line: it is loaded again next step.
    follower.node = -1;
    throttleDemand = brakeDemand = steerDemand = 0.0f;
    return false;
  }
  s->path = path;
  s->count = count;
  s->closed = (path->flags & 1) != 0;
  return true;
}

bool AiDriver::HandledStuckCar() {
  if ((gRaceState.raceFrame & 0x7F) != 0) return false;
  const AiCarView& v = view;
  if (v.pitLaneState == kPitLaneOutside && v.speedLimiter) car->controls[ControlWord::kSpeedLimiter] = 1;
  // A car standing for its pit work or its stop-go is not stuck; one whose
  // stop is done (and that cannot move off) is.
  const bool standing = (v.pitStopInProgress && v.pitLaneState != kPitLaneDone) || v.pitWorkPending ||
                        (onPitRoute && boxStage == 5);
  if (standing || !CheckStuck(car->position)) return false;
  follower.node = v.pathNode;
  const bool upright = v.up.z >= 0.5f;
  if (!upright || v.gearboxType == 2) {
    if (CarResetAllowed()) car->RequestReset(0);
    else SetState(AI_STOPPED);
  } else if (v.engineRunning) {
    StartReversing();
  }
  return true;
}

bool AiDriver::InDrivingGear() {
  const AiCarView& v = view;
  if (v.selectedGear < 2) {
    if (v.gearboxType == 2) ShiftDown();
    else ShiftUp();
    return false;
  }
  return v.gear >= 2;
}

void AiDriver::ReadTraffic(DriveStep* s) {
  s->grip = kAiSkillGrip[skill];
  trafficBlocked = offsetBlocked = 0;
  trafficSpeed = 200.0f;
  if (!onPitRoute && !(s->path->flags & 2)) TrafficStep();
  // The handbrake off and the throttle shut until the speed error opens it.
  car->controls[ControlWord::kHandbrake] = 0;
  throttleDemand = 0.0f;
}

bool AiDriver::FollowToPredictedPlace(DriveStep* s) {
  const AiCarView& v = view;
  const float la = lookAheadTime;
  s->la = la;
  s->px = car->position.x + static_cast<int64_t>(RoundToInt(v.velocity.x * la * 65536.0f));
  s->py = car->position.y + static_cast<int64_t>(RoundToInt(v.velocity.y * la * 65536.0f));
  if (!AdvanceFollower(s)) return false;
  // The line's record between the two nodes at the predicted place.
  const AiNode& a = line.nodes[static_cast<size_t>(s->cur)];
  const AiNode& b = line.nodes[static_cast<size_t>(s->next)];
  const float sa = Along(a, s->px, s->py), sb = Along(b, s->px, s->py);
  float t = std::fabs(sa - sb) <= 0.001f ? 0.0f : sa / (sa - sb);
  if (!(t >= 0.0f)) t = 0.0f;
  if (t > 1.0f) t = 1.0f;
  Interpolate(a, b, t, true, &s->T);
  return true;
}

bool AiDriver::AdvanceFollower(DriveStep* s) {
  const int32_t count = s->count;
  const bool closed = s->closed;
  const int64_t px = s->px, py = s->py;
  int32_t cur = follower.node;
  int32_t next = (cur + 1) % count;
  if (Along(line.nodes[static_cast<size_t>(next)], px, py) > 0.0f) {
    int32_t node = cur + 1;
    if (node >= count) {
      if (!closed) {
        SetState(AI_STOPPED);
        return false;
      }
      node = 0;
    }
    follower.node = cur = node;
    EnterPitRouteAt(cur);
    // Into the next segment: its car model and speed profile.
    const int32_t segments = static_cast<int32_t>(line.SegmentCount());
    if (segments > 1) {
      const int32_t after = (segment + 1) % segments;
      if (SpanHolds(line.segments[static_cast<size_t>(after)], cur, count)) {
        segment = after;
        ComputeCarModel(line, view);
        ComputeSpeedProfile(line, view, kProfileLive, s->grip, -1, closed, nullptr);
      }
    }
    next = (cur + 1) % count;
    if (Along(line.nodes[static_cast<size_t>(next)], px, py) > 0.0f) return false;
  }
  if (Along(line.nodes[static_cast<size_t>(cur)], px, py) < 0.0f) {
    int32_t back = cur - 1;
    if (back < 0) {
      if (!closed) {
        SetState(AI_STOPPED);
        return false;
      }
      back = count - 1;
    }
    next = cur;
    follower.node = cur = back;
  }
  s->cur = cur;
  s->next = next;
  return true;
}

void AiDriver::ChooseTargetSpeed(DriveStep* s) {
  const AiCarView& v = view;
  float vt = std::min(s->T.speed, trafficSpeed);
  bool slow = false;
  const bool inPitLane = v.pitLaneState != kPitLaneOutside;
  if (state == AI_RACING || state == AI_COOL_DOWN) {
    if (!v.engineRunning) {
      SetState(AI_PULL_OVER);
    } else {
      slow = inPitLane;
      if (state == AI_COOL_DOWN) {
        if (onPitRoute || gSessionPhase != SessionPhase::kQualifying) slow = true;
        if (countdown != 0 && --countdown == 0) SetState(AI_PULL_OVER);
      }
    }
  } else if (state == AI_PULL_OVER) {
    if (v.speed < 0.1f) SetState(AI_STOPPED);
    slow = true;
  }
  if (state == AI_STOPPED) slow = true;
  if (vt > pitSpeed) {
    if (inPitLane) vt = pitSpeed;
    else if (slow) vt = std::max(0.667f * vt, pitSpeed);
  }
  s->targetSpeed = vt;
  s->slow = slow;
}

float AiDriver::SpeedError(DriveStep* s) {
  const AiCarView& v = view;
  const float la = s->la;
  s->s0 = RearWeightShare(v);
  s->s1 = 1.0f - s->s0;
  s->speed = v.speed;
  s->v2 = s->speed * s->speed;
  s->invMass = 1.0f / EffectiveMass(v);
  const float v2 = s->v2;
  s->dv = (s->targetSpeed - s->speed) + CorneringDrag(line, v, kProfileLive, s->T, v2, s->s0) * la +
          s->T.longSlope * la * kG + s->invMass * v.dragFactor * v2 * la;
  return s->dv;
}

void AiDriver::Brake(DriveStep* s, float dt) {
  const float speed = s->speed;
  const float ve = std::min(speed, s->T.speed);
  const float ve2 = ve * ve;
  bool pullOver = false;
  if (state == AI_PULL_OVER) {
    if ((s->path->flags & 2) || speed < 0.1f) {
      s->dv = -speed;
    } else if (s->dv < 0.0f) {
      pullOverChosen = 0;
    } else {
      pullOver = true;
    }
  }
  const float decel =
      pullOver ? PullOverToEdge(*s, dt) : std::min(BrakingDecel(line, view, s->T, s->grip, ve2), -s->dv / s->la);
  brakeDemand = line.brakeDecel > 0.0f ? std::min(1.0f, decel / line.brakeDecel) : 1.0f;
}

float AiDriver::PullOverToEdge(const DriveStep& s, float dt) {
  const float speed = s.speed;
  const int32_t count = s.count;
  const float d = speed / 3.0f;
  const float dist = d * speed * 0.5f;
  // The node where the car comes to a stop.
  int32_t k = s.cur;
  float sum = 0.0f;
  for (int32_t steps = 0; dist > 0.0f && steps < count && (steps == 0 || sum < dist); ++steps) {
    sum += line.nodes[static_cast<size_t>(k)].distance;
    k = (k + 1) % count;
  }
  const PathNode& P = s.path->nodes[static_cast<size_t>(k)];
  if (!pullOverChosen) {
    const float o = line.nodes[static_cast<size_t>(k)].offset;
    pullOverRight = std::fabs(o - P.leftEdge) < std::fabs(P.rightEdge - o) ? 1 : 0;
    pullOverChosen = 1;
  }
  const float edge = pullOverRight ? P.rightEdge : P.leftEdge;
  targetOffset = edge;
  if (d > 0.0f) currentOffset += (edge - currentOffset) * dt / d;
  return 3.0f;
}

void AiDriver::Accelerate(const DriveStep& s) {
  // The brake demand of the last braking step goes: left standing it would
  // hold the brake word above 0 and keep the throttle shut for good.
  brakeDemand = 0.0f;
  const AiCarView& v = view;
  const float speed = s.speed;
  const float w = v.engineSpeed;
  if (!(speed >= 5.0f || w >= v.preLaunchSpeed)) {
    throttleDemand = 1.0f;
    return;
  }
  const Engine& engine = car->engine;
  const float torque = engine.Torque(w);
  const float friction = engine.Friction(w);
  const float F = ((friction + (1.0f + v.boost) * torque) * v.drivetrainFactor * w) / std::max(speed, 1.0f);
  const float A = F * s.invMass;
  const float amax = TractionAccel(line, v, s.T, s.grip, s.v2, s.s0, s.s1, A);
  if (!(amax > 0.0f)) return;
  if (F >= 1.0f) {
    const float acc = std::min(amax, s.dv / s.la);
    const float base = torque > 1.0f ? std::fabs(friction / torque) : 0.0f;
    throttleDemand = std::min(1.0f, base + (1.0f - base) * acc / A);
  } else {
    throttleDemand = 1.0f;
  }
  if (DrivenWheelsSpin(v, s.T, speed)) throttleDemand = 0.0f;
}

bool AiDriver::AimAtTarget(DriveStep* s) {
  const AiNode& T = s->T;
  targetDir[0] = T.direction[0];
  targetDir[1] = T.direction[1];
  targetDir[2] = T.direction[2];
  const float ex = static_cast<float>(s->px - T.x) / 65536.0f, ey = static_cast<float>(s->py - T.y) / 65536.0f;
  s->e = ex * T.direction[1] - ey * T.direction[0] - currentOffset;
  if (onPitRoute) DrivePitBox(&s->e, s->px, s->py, T);
  if (state == AI_STOPPED) {
    // Stopped in the garage.
    throttleDemand = brakeDemand = steerDemand = 0.0f;
    return false;
  }
  return true;
}

bool AiDriver::Steer(const DriveStep& s) {
  const AiCarView& v = view;
  const AiNode& T = s.T;
  const float speed = s.speed;
  const float la = s.la;
  float hx, hy;
  GroundHeading(v, speed, 0.001f, &hx, &hy);
  const float cross = hx * targetDir[1] - hy * targetDir[0];
  // The front axle's direction of travel.
  const float r = (v.axleY[1] - v.cgY) * v.angularVelocity.z;
  float vfx = v.velocity.x - r * v.right.x, vfy = v.velocity.y - r * v.right.y;
  const float vf2 = vfx * vfx + vfy * vfy;
  if (vf2 < 0.01f) {
    steerDemand = 0.0f;
    return false;
  }
  const float vfl = std::sqrt(vf2);
  vfx /= vfl;
  vfy /= vfl;
  const float sigma = vfy * v.forward.x - v.forward.y * vfx;
  const float slip = std::fabs(sigma) >= 1.0f ? 0.0f : static_cast<float>(sim::Asin(static_cast<double>(sigma)));
  // The front wheels' angles stay within their peak slip of the front
  // axle's travel.
  float peak[2];
  PeakSlips(v, peak);
  const float frontLimit = static_cast<float>(sim::Atan(static_cast<double>(peak[1])));
  const float lo = slip - frontLimit, hi = slip + frontLimit;
  const Vec3 fwd = PredictedNose(v, la);
  const float hs = fwd.x * hy - fwd.y * hx;
  const float headAngle = std::fabs(hs) > 1.0f ? 0.0f : static_cast<float>(sim::Asin(static_cast<double>(hs)));
  const float lat = (hx * targetDir[0] + hy * targetDir[1]) * s.e * 0.1f;
  const float head = cross * 1.0f;
  // The target direction turned by the rear's slip in the curve.
  const float lateral = LateralGrip(T, 1.0f, s.v2, line.rearAero, line.frontAero);
  const float q = lateral > 0.0f ? s.v2 * T.curvature / lateral : 0.0f;
  float sn, cs;
  sim::SinCos(peak[0] * q, sn, cs);
  const float tdx = cs * targetDir[0] - sn * targetDir[1];
  const float tdy = sn * targetDir[0] + cs * targetDir[1];
  const float lock = v.steerLockDegrees * (kPi / 180.0f);
  if (v.wheelCount == 2) {
    const float x = std::clamp(head + lat, -0.05f, 0.05f);
    steerDemand = SteerDemandFor(x, lock);
  } else {
    float x = -(tdx * v.right.x + tdy * v.right.y + targetDir[2] * v.right.z) * std::fabs(q) * 1.0f + head + lat +
              headAngle;
    if ((x < 1.5f * lo || x > 1.5f * hi) && speed > 5.0f) throttleDemand = 0.0f;
    x = std::clamp(x, lo, hi);
    steerDemand = SteerDemandFor(x, lock);
  }
  return true;
}

void AiDriver::ChooseGear(bool slow) {
  float wGear = std::max(car->EngineSpeedFromWheels(), view.engineSpeed);
  if (slow) wGear *= 1.5f;
  const int32_t choice = car->ChooseAutoShift(wGear);
  if (choice == 1) ShiftDown();
  else if (choice == 2) ShiftUp();
}
