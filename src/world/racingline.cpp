// The racing line and its speed profile.
#include "world/racingline.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/simmath.h"
#include "gfx/worldsurface.h"
#include "vehicle/rigidbody.h"
#include "vehicle/tyre.h"
#include "world/trackpath.h"
#include "world/trackworld.h"
#include "world/worldobject.h"

namespace {

// Builds the line a computer driver follows and the speed it can hold there. BuildLine turns the
// segments' control points into node offsets, positions and geometry by probing the world, while
// ComputeLineGeometry derives the geometry alone from positions already set. ComputeCarModel
// stores the car's braking, aero and track values in the same AiKnowledge. ComputeSpeedProfile
// reads both, so it has to run after them; it limits each node by cornering grip, then by braking
// and, for the display profile, by acceleration. Interpolate gives a point between two finished
// nodes.
constexpr int32_t kMetre = 65536;
constexpr float kMinSpeed = 1.0f;  // m/s: the least speed anything is divided by

// Keeps the low 32 bits, so a coordinate past the range wraps around.
int32_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }
float Metres(int64_t fixed) { return static_cast<float>(fixed) * (1.0f / 65536.0f); }
int32_t LerpFixed(int32_t a, int32_t b, float t) {
  return Wrap(int64_t{a} + RoundToInt(static_cast<float>(int64_t{b} - a) * t));
}
// The difference is an int, so falling pairs work too: 200 to 100 at 0.25 gives 175.
uint8_t LerpByte(uint8_t a, uint8_t b, float t) {
  return static_cast<uint8_t>(std::clamp(a + RoundToInt(static_cast<float>(b - a) * t), 0, 255));
}
float Lerp(float a, float b, float t) { return a + (b - a) * t; }
uint8_t LevelByte(float level) { return static_cast<uint8_t>(std::clamp(RoundToInt(level * 255.0f), 0, 255)); }

// Returns false and leaves the vector as it was when its length is zero or NaN.
bool Normalise(float v[3]) {
  const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (!(len > 0.0f)) return false;
  for (int i = 0; i < 3; ++i) v[i] /= len;
  return true;
}

// Adds nothing to the base class, whose methods look at gTrackWorld on each call, so one static
// instance keeps up with a change of world.
class GlobalSurroundings final : public LineSurroundings {};

// N_i(x) of the grip functions, before the bank factor and the skill factor.
float AxleNormal(const AiNode& n, int axle, float v2, float aero, float x) {
  const float mu = axle == 0 ? n.rearGrip : n.frontGrip;
  // An acceleration in m/s^2, not a force. Over a crest vertCurvature is negative and can outweigh
  // gravity at speed: -0.01 at 40 m/s takes off 16 m/s^2. The floor of 1 keeps the result
  // positive, as callers divide by the grip.
  return std::max(1.0f, ((aero + n.vertCurvature) * v2 + kLineGravity + x) * mu);
}

// The longitudinal load transfer (m/s^2) of an acceleration a; none for a
// car without a wheelbase.
float LongTransfer(const AiCarView& car, float a) {
  return car.wheelbase > 0.0f ? a * car.cgHeight / car.wheelbase : 0.0f;
}

float LoadTransfer(const AiCarView& car, float lat) {
  // The share of the inner wheel's load that has moved outwards; 1 means the inner wheel carries
  // nothing. With cgHeight 0.5, halfWidth 0.75 and 0.9 g the result is 0.6.
  return std::min(1.0f, lat * car.cgHeight / (car.halfWidth * kLineGravity));
}

// The grip of the wheel with tyre type `type` on surface kind `kind` (the
// load rule included).
float WheelGrip(const AiCarView& car, const AiWheelView& w, int32_t mode, uint32_t kind, uint8_t surfaceClass) {
  const AiAxleView& axle = car.axles[w.axle & 1];
  float mu = GripOf(axle.tyreType, kind);
  if (kind == 1) mu *= 0.92f;
  float load = w.staticLoad;
  // The live profile takes the wheel's present wear, heat and load; the other modes use the static
  // load and a tyre at full grip.
  if (mode == kProfileLive) {
    const float wear = surfaceClass == 1 ? 1.0f : 1.0f - w.treadWear;
    const float optimum = TyreTypeOf(axle.tyreType).optimumCelsius + 273.15f;
    float sum = 0.0f;
    for (int z = 0; z < 3; ++z) {
      const float capacity = w.zoneShare[z] * axle.treadVolume * 2000.0f * 910.0f;
      // A zone without rubber counts as far from its optimum.
      float factor = 0.5f;
      if (capacity > 0.0f) {
        // Heat over capacity is a temperature in kelvin, hence the 273.15 above. The factor is 1
        // at the optimum, 0.75 at 60 degrees to either side and approaches 0.5 far away.
        const float x = (w.zoneHeat[z] / capacity - optimum) / 60.0f;
        factor = 0.5f / (x * x + 1.0f) + 0.5f;
      }
      sum += factor * mu;
    }
    // The factor 0.333 makes the sum of the three zones a mean.
    mu = sum * wear * 0.333f;
    load = w.load;
  }
  // Grip falls as load rises, so a wheel with twice the load gives less than twice the force: the
  // factor is about 0.95 at a load of 260000 and 0.76 at 500000.
  return mu * 0.95f * 960000.06f / (load + 700000.0f);
}

// The values that depend on neither node nor speed, worked out once per profile. Index 0 is the
// rear axle and 1 the front, and s0 and s1 are their weight shares, which add up to 1.
struct ProfileTerms {
  float s0 = 0.5f, s1 = 0.5f;
  float effectiveMass = 1.0f;
  float roll[2] = {};  // rolling drag per axle
  float dragPerMass = 0.0f;
  float engineDrag = 0.0f;  // W (negative)
};

ProfileTerms MakeTerms(const AiCarView& car, int32_t mode) {
  ProfileTerms t;
  t.s0 = RearWeightShare(car);
  t.s1 = 1.0f - t.s0;
  t.effectiveMass = EffectiveMass(car);
  // The mass is a divisor here and in the profile, so a car without one counts as 1.
  if (!(t.effectiveMass > 0.0f)) t.effectiveMass = 1.0f;
  for (int a = 0; a < 2; ++a) {
    const AiAxleView& x = car.axles[a];
    if (!x.present) continue;
    const float kt = TyreTypeOf(x.tyreType).heatFactor;
    const float r = x.radius, b = x.width;
    const float num = kt * 280.0f * r * 0.015f * 2.0f + kt * b * 260.0f * r * 0.03f * 3.0f;
    float den;
    if (mode == kProfileLive)
      den = (car.wheels[x.wheels[0]].load + car.wheels[x.wheels[1]].load) * 0.5f * x.sidewall;
    else
      den = (x.staticLoad[0] + x.staticLoad[1]) * 500.0f * x.sidewall;
    t.roll[a] = den > 0.0f ? num / den : 0.0f;
  }
  t.dragPerMass = car.dragFactor / t.effectiveMass;
  t.engineDrag = car.drivetrainFactor > 0.0f ? car.frictionAtMaxPower * car.maxPowerSpeed / car.drivetrainFactor : 0.0f;
  return t;
}

// The resistance (m/s) over a step of dt seconds that starts at node a with
// speed v.
float StepLoss(const AiKnowledge& k, const AiCarView& car, int32_t mode, const ProfileTerms& t, const AiNode& a,
               float v, float dt) {
  const float v2 = v * v;
  // Each axle's load per unit of mass, with its downforce and the dip or crest, times its rolling
  // coefficient and weight share.
  const float roll = ((k.frontAero + a.vertCurvature) * v2 + kLineGravity) * t.roll[1] * t.s1 +
                     ((k.rearAero + a.vertCurvature) * v2 + kLineGravity) * t.roll[0] * t.s0;
  // longSlope is positive uphill. Downhill it can outweigh the drag, and the loss is then
  // negative, a gain in speed.
  return (a.longSlope * kLineGravity + v2 * t.dragPerMass + CorneringDrag(k, car, mode, a, v2, t.s0) + roll) * dt;
}

// The drive grip of the car's driven axles, with the split of the drive and
// the share of the differential's lock.
float DriveGrip(const AiKnowledge& k, const AiCarView& car, const AiNode& n, float f, float v2, float x, float s0,
                float s1, float* split) {
  *split = 1.0f;
  switch (car.driveMask) {
    case 1:
      return DriveGripRear(n, f, v2, k.rearAero, k.frontAero, x, s0, s1, split);
    case 2:
      return DriveGripFront(n, f, v2, k.rearAero, k.frontAero, x, s0, s1, split);
    default:
      return DriveGripBoth(n, f, v2, k.rearAero, k.frontAero, x);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// The world around the line

bool LineSurroundings::Probe(const FixedVec3& s, const FixedVec3& v, int32_t* hitZ, Vec3* normal,
                             uint32_t* kind) const {
  // Without a world or a hit the outputs are left untouched, so they may be read only after true.
  if (gTrackWorld == nullptr) return false;
  ContactHit hit;
  hit.Clear();
  if (!gTrackWorld->CollideObjectsAt(s, v, hit)) return false;
  *hitZ = hit.point.z;
  *normal = hit.normal;
  const auto* surface = static_cast<const WorldSurface*>(hit.surface);
  *kind = surface ? surface->SurfaceKind() : 0;
  return true;
}

bool LineSurroundings::InSpeedLimitZone(int32_t x, int32_t y) const {
  return gTrackWorld != nullptr && gTrackWorld->FindSpeedLimitZone(x, y) != nullptr;
}

// Without a world InSpeedLimitZone is false everywhere, so in this class the 255 is not applied to
// a node.
uint8_t LineSurroundings::SpeedLimit() const { return gTrackWorld ? gTrackWorld->SpeedLimit() : 255; }

const LineSurroundings& TrackWorldSurroundings() {
  static const GlobalSurroundings world;
  return world;
}

// ---------------------------------------------------------------------------
// Building the line

namespace {

// Positions and surfaces of the nodes; the provisional lateral vectors go
// to `lateral`. False when a line point comes too near a road edge.
bool ComputeNodePositions(AiKnowledge& k, const TrackPath& path, float margin, const LineSurroundings& world,
                          std::vector<Vec3>& lateral) {
  // BuildLine holds the control points 1 m plus the margin from the edges. The curve between them
  // may come 0.1 m nearer before the line is refused.
  const float keep = margin + 0.9f;
  for (uint32_t i = 0; i < k.nodeCount; ++i) {
    const PathNode& p = path.nodes[i];
    AiNode& n = k.nodes[i];
    // Written as negated comparisons so that a NaN offset is refused too.
    if (!(n.offset >= p.leftEdge + keep) || !(n.offset <= p.rightEdge - keep)) return false;
    const Vec3 l = {p.dir[1], -p.dir[0], 0.0f};
    int32_t point[3];
    p.LateralPoint(point, n.offset);
    n.x = point[0];
    n.y = point[1];
    n.z = p.z;
    // The surface is probed at one margin to either side of the line. With a margin of zero both
    // probes meet in one point, the lateral vector vanishes and ComputeNodeGeometry refuses the
    // line.
    const int32_t mx = RoundToInt(l.x * margin * 65536.0f), my = RoundToInt(l.y * margin * 65536.0f);
    const FixedVec3 down = {0, 0, -6 * kMetre};
    const int32_t probeZ = Wrap(int64_t{p.z} - 4 * kMetre);
    int32_t rz = 0, lz = 0;
    Vec3 rn{}, ln{};
    uint32_t rk = 0, lk = 0;
    auto kindByte = [](uint32_t kind) { return static_cast<uint8_t>(kind > 11 ? 0 : kind); };
    bool both = false;
    if (world.Probe({Wrap(int64_t{n.x} + mx), Wrap(int64_t{n.y} + my), probeZ}, down, &rz, &rn, &rk)) {
      n.rightSurface = kindByte(rk);
      if (world.Probe({Wrap(int64_t{n.x} - mx), Wrap(int64_t{n.y} - my), probeZ}, down, &lz, &ln, &lk)) {
        n.leftSurface = kindByte(lk);
        n.z = Wrap((int64_t{rz} + lz) / 2 + static_cast<int64_t>(kProbeRaise));
        // The vector from the left hit to the right hit, in metres. Its height difference carries
        // the banking of the road into the normal.
        lateral[i] = {Metres(2 * int64_t{mx}), Metres(2 * int64_t{my}), Metres(int64_t{rz} - lz)};
        both = true;
      }
    }
    if (both) continue;
    int32_t cz = 0;
    Vec3 cn{};
    uint32_t ck = 0;
    // With a side probe missing, one probe at the centre serves both sides and overwrites a right
    // surface already stored. The lateral vector is then direction x surface normal, which also
    // points right.
    if (world.Probe({n.x, n.y, probeZ}, down, &cz, &cn, &ck)) {
      n.leftSurface = n.rightSurface = kindByte(ck);
      n.z = Wrap(int64_t{cz} + static_cast<int64_t>(kProbeRaise));
      const Vec3 d = {p.dir[0], p.dir[1], p.dir[2]};
      lateral[i] = {d.y * cn.z - d.z * cn.y, d.z * cn.x - d.x * cn.z, d.x * cn.y - d.y * cn.x};
    } else {
      // Nothing was hit: the node keeps the path's height and counts as level across.
      n.leftSurface = n.rightSurface = 0;
      lateral[i] = l;
    }
  }
  return true;
}

// Direction, normal, slopes, distance, curvatures, surface and bank factor.
// False when a node has no usable chord or its normal lies too flat.
bool ComputeNodeGeometry(AiKnowledge& k, bool closed, const std::vector<Vec3>& lateral) {
  const int64_t count = k.nodeCount;
  for (int64_t i = 0; i < count; ++i) {
    // A closed line wraps around. At the ends of an open line the node is its own neighbour, so
    // the chord covers one step, the curvature there is 0 and the last node's distance is 0.
    const int64_t ip = closed ? (i + count - 1) % count : std::max<int64_t>(i - 1, 0);
    const int64_t in = closed ? (i + 1) % count : std::min<int64_t>(i + 1, count - 1);
    AiNode& n = k.nodes[i];
    const AiNode& prev = k.nodes[ip];
    const AiNode& next = k.nodes[in];
    const Vec3 c = {Metres(int64_t{next.x} - prev.x), Metres(int64_t{next.y} - prev.y),
                    Metres(int64_t{next.z} - prev.z)};
    const float c2 = c.x * c.x + c.y * c.y;
    // Neighbours within 1 mm of each other on the plane give no direction and would make the
    // divisions by c2 blow up.
    if (!(c2 > 1e-6f)) return false;
    const Vec3& L = lateral[static_cast<size_t>(i)];
    // Lateral x chord, right x forward, which points up on a drivable road.
    n.normal[0] = L.y * c.z - L.z * c.y;
    n.normal[1] = L.z * c.x - L.x * c.z;
    n.normal[2] = L.x * c.y - L.y * c.x;
    if (!Normalise(n.normal) || !(n.normal[2] > 0.1f)) return false;
    const float cl = std::sqrt(c2);
    n.direction[0] = c.x / cl;
    n.direction[1] = c.y / cl;
    n.direction[2] = 0.0f;
    const float dx = n.direction[0], dy = n.direction[1];
    // Positive when the normal leans to the left, that is, when the road drops towards the left.
    n.sideSlope = n.normal[1] * dx - n.normal[0] * dy;
    n.longSlope = -(n.normal[0] * dx) - n.normal[1] * dy;
    const float tx = Metres(int64_t{n.x} - next.x), ty = Metres(int64_t{n.y} - next.y);
    n.distance = std::sqrt(tx * tx + ty * ty);
    // The offset of the node from its chord, by 1/R = 8 * sagitta / chord^2. On a left turn of 100
    // m radius with nodes 10 m apart, 8 * 0.5 / 20^2 = 0.01. Positive means a left turn, with the
    // outer wheels on the right.
    n.curvature = 8.0f * (tx * dy - ty * dx) / c2;
    n.surface = n.curvature > 0.0f ? n.rightSurface : n.leftSurface;
    n.surfaceClass = SurfaceOf(n.surface).loose;
    n.bankFactor = 1.0f;
    // Positive when the road leans into the turn, which raises the grip; a road leaning outwards
    // lowers it by the same measure.
    const float lean = n.curvature * n.sideSlope;
    if (lean > 1e-6f)
      n.bankFactor = 1.0f + std::fabs(n.sideSlope);
    else if (lean < -1e-6f)
      n.bankFactor = 1.0f - std::fabs(n.sideSlope);
    const float mid = Metres((int64_t{prev.z} + next.z) / 2 - n.z);
    // The same sagitta formula in height: positive in a dip, where speed adds load, and negative
    // over a crest.
    n.vertCurvature = mid * 8.0f / c2;
  }
  return true;
}

}  // namespace

// On false the nodes have been reset and may be half filled, so they must not be used as a line.
bool BuildLine(AiKnowledge& k, const TrackPath& path, float margin, const LineSurroundings& world) {
  const size_t count = path.nodes.size();
  k.nodes.assign(count, AiNode{});
  k.nodeCount = static_cast<uint32_t>(count);
  if (count < 3) return false;
  for (const KnowledgeSegment& seg : k.segments)
    if (seg.firstNode >= count || seg.lastNode >= count) return false;
  // Control points.
  for (KnowledgeSegment& seg : k.segments) {
    // A segment's last node is its control point. All of them are set before the first Build call,
    // because a segment also starts from the offset of the node where another one ends.
    const PathNode& p = path.nodes[seg.lastNode];
    AiNode& n = k.nodes[seg.lastNode];
    float sn, cs;
    sim::SinCos(seg.angle, sn, cs);
    // Turns the path's direction by the segment's angle, a positive angle to the left.
    n.direction[0] = cs * p.dir[0] - sn * p.dir[1];
    n.direction[1] = sn * p.dir[0] + cs * p.dir[1];
    n.direction[2] = p.dir[2];
    const float low = p.leftEdge + 1.0f + margin, high = p.rightEdge - (1.0f + margin);
    float offset = seg.offset;
    if (offset < low) offset = low;
    if (offset > high) offset = high;
    // The clamped offset is written back, so the segment itself is changed and agrees with its
    // node.
    seg.offset = offset;
    n.offset = offset;
  }
  // Segment curves and the offsets between the control points.
  for (KnowledgeSegment& seg : k.segments)
    if (!seg.Build(path, k.nodes.data(), seg.firstNode, seg.lastNode, k.nodes[seg.firstNode].offset,
                   k.nodes[seg.lastNode].offset, margin))
      return false;
  for (const KnowledgeSegment& seg : k.segments) seg.FillFloatPoints(path, k.nodes.data());
  std::vector<Vec3> lateral(count);
  // Positions need the finished offsets, and the geometry needs the positions of both neighbours,
  // so this order is fixed.
  if (!ComputeNodePositions(k, path, margin, world, lateral)) return false;
  return ComputeNodeGeometry(k, (path.flags & 1) != 0, lateral);
}

// Expects positions and left and right surfaces in the nodes and one lateral vector per node. A
// closed line of two nodes fails, as both neighbours are then the same node.
bool ComputeLineGeometry(AiKnowledge& k, bool closed, const std::vector<Vec3>& lateral) {
  if (k.nodes.size() != k.nodeCount || lateral.size() != k.nodes.size() || k.nodeCount < 2) return false;
  return ComputeNodeGeometry(k, closed, lateral);
}

// ---------------------------------------------------------------------------
// The car model

float EffectiveMass(const AiCarView& car) {
  float m = car.mass;
  for (int32_t i = 0; i < car.wheelCount && i < kAiViewMaxWheels; ++i) {
    const float r = car.axles[car.wheels[i].axle & 1].radius;
    // A turning wheel resists acceleration like extra mass: inertia 0.9 at radius 0.3 adds 0.9 /
    // 0.09 = 10.
    if (r > 0.0f) m += car.wheels[i].inertia / (r * r);
  }
  return m;
}

// The nearer the centre of gravity is to the rear axle, the larger the share: front axle at 1.4,
// centre at 0 and wheelbase 2.5 give 0.56. Without a wheelbase the weight is split evenly.
float RearWeightShare(const AiCarView& car) {
  if (!(car.wheelbase > 0.0f)) return 0.5f;
  return (car.axleY[1] - car.cgY) / car.wheelbase;
}

void ComputeCarModel(AiKnowledge& k, const AiCarView& car) {
  k.tankCapacity = car.tankCapacity;
  const float em = EffectiveMass(car);
  float torque = 0.0f;
  for (int a = 0; a < 2; ++a)
    if (car.axles[a].radius > 0.0f) torque += car.axles[a].brakeTorque / car.axles[a].radius;
  // Each axle has two wheels, hence the 2. Torque 1500 at radius 0.3 on both axles and a mass of
  // 1250 give 2 * 10000 / 1250 = 16 m/s^2.
  k.brakeDecel = em > 0.0f ? 2.0f * torque / em : 0.0f;
  const float s0 = RearWeightShare(car);
  const float rearMass = s0 * car.mass, frontMass = (1.0f - s0) * car.mass;
  // Downforce per unit of the mass on that axle, so that multiplied by v^2 it adds directly to
  // gravity in AxleNormal.
  k.rearAero = rearMass > 0.0f ? car.downforce[0] / rearMass : 0.0f;
  k.frontAero = frontMass > 0.0f ? car.downforce[1] / frontMass : 0.0f;
  k.rearTrack = car.trackWidth[0];
  k.frontTrack = car.trackWidth[1];
}

// ---------------------------------------------------------------------------
// Grip functions

float LateralGrip(const AiNode& n, float f, float v2, float a0, float a1) {
  // The car holds the turn only as long as both axles do, so the weaker one decides.
  return std::min(AxleNormal(n, 0, v2, a0, 0.0f), AxleNormal(n, 1, v2, a1, 0.0f)) * n.bankFactor * f;
}

float AxleGrip(const AiNode& n, float f, float v2, float a0) {
  return AxleNormal(n, 0, v2, a0, 0.0f) * n.bankFactor * f;
}

float DriveGripRear(const AiNode& n, float f, float v2, float a0, float a1, float x, float s0, float s1,
                    float* split) {
  // Accelerating by x loads the rear axle and relieves the front. The split is the driven axle's
  // part of the total: 10 and 8 at shares 0.6 and 0.4 give 6 / 9.2 = 0.65.
  const float n0 = AxleNormal(n, 0, v2, a0, x), n1 = AxleNormal(n, 1, v2, a1, -x);
  *split = n0 * s0 / (n1 * s1 + n0 * s0);
  return n0 * n.bankFactor * f;
}

float DriveGripFront(const AiNode& n, float f, float v2, float a0, float a1, float x, float s0, float s1,
                     float* split) {
  const float n0 = AxleNormal(n, 0, v2, a0, x), n1 = AxleNormal(n, 1, v2, a1, -x);
  *split = n1 * s1 / (n0 * s0 + n1 * s1);
  return n1 * n.bankFactor * f;
}

float DriveGripBoth(const AiNode& n, float f, float v2, float a0, float a1, float x) {
  return std::min(AxleNormal(n, 0, v2, a0, x), AxleNormal(n, 1, v2, a1, -x)) * n.bankFactor * f;
}

float BrakeGrip(const AiNode& n, float f, float v2, float a0, float a1, float x) {
  // The signs are opposite to those of driving, because braking moves load to the front.
  return std::min(AxleNormal(n, 0, v2, a0, -x), AxleNormal(n, 1, v2, a1, x)) * n.bankFactor * f;
}

// Grip depends on the load transfer and the transfer on the deceleration, so it starts without
// transfer and refines the value in five rounds. The result lies between the brakes' limit and 0,
// the answer when cornering takes all the grip.
float BrakingDecel(const AiKnowledge& k, const AiCarView& car, const AiNode& n, float f, float v2) {
  const float lat = std::fabs(n.curvature) * v2;
  const float tr = LoadTransfer(car, lat);
  float G = BrakeGrip(n, f, v2, k.rearAero, k.frontAero, 0.0f);
  if (lat >= G) return 0.0f;
  const float tracks = k.rearTrack + k.frontTrack;
  // Part of the grip is given up to the sideways load transfer. With equal tracks and a transfer
  // of 0.2, 0.8 of it remains before the bonus.
  const float c = (1.0f - (tracks > 0.0f ? 2.0f * k.frontTrack / tracks : 1.0f) * tr) * kFrictionCircleBonus;
  auto circle = [&](float g) {
    const float q = lat / g;
    // The friction circle: a grip of 10 with 6 used sideways leaves 8 for braking. The root is
    // real only because lat >= g has been ruled out before each call.
    return g * std::sqrt(1.0f - q * q) * c;
  };
  float a = circle(G);
  for (int i = 0; i < 5; ++i) {
    // Capped before the transfer is worked out, so that no more load moves than the brakes can
    // cause.
    a = std::min(a, k.brakeDecel);
    const float x = LongTransfer(car, a);
    G = BrakeGrip(n, f, v2, k.rearAero, k.frontAero, x);
    if (lat >= G) return 0.0f;
    a = circle(G);
  }
  return std::min(a, k.brakeDecel);
}

float TractionAccel(const AiKnowledge& k, const AiCarView& car, const AiNode& n, float f, float v2, float s0,
                    float s1, float aPower) {
  const float lat = std::fabs(n.curvature) * v2;
  const float tr = lat * car.cgHeight / (car.halfWidth * kLineGravity);
  const float tracks = k.rearTrack + k.frontTrack;
  float c = 1.0f, lock = 0.0f;
  if (car.driveMask == 1 || car.driveMask == 2) {
    const int axle = car.driveMask == 1 ? 0 : 1;
    const float own = axle == 0 ? k.rearTrack : k.frontTrack;
    // The loss on the inner wheel is scaled by the driven axle's track against the mean of both; a
    // car driving both axles keeps 1.
    c = tracks > 0.0f ? 2.0f * own / tracks : 1.0f;
    if (car.axles[axle].diffType == kAiDiffLimitedSlip) lock = car.axles[axle].lockPercent * 0.01f;
  }
  float split = 1.0f;
  float G = DriveGrip(k, car, n, f, v2, 0.0f, s0, s1, &split);
  if (lat >= G) return 0.0f;
  const float base = 1.0f - c * std::min(1.0f, tr);
  // Reads split by reference, so each DriveGrip call must come before the accel call that uses its
  // split.
  auto accel = [&](float g) {
    const float q = lat / g;
    const float g1 = std::sqrt(1.0f - q * q) * g * split * kFrictionCircleBonus;
    float a = base * g1;
    // A limited slip differential wins back part of the loss, at most up to the grip without any
    // loss. With a lock of 40 percent a base of 0.7 becomes 0.84, while 0.9 would become 1.08 and
    // is held at 1.
    if (lock > 0.0f) a = std::min(a * (1.0f + 0.5f * lock), g1);
    return a;
  };
  float a = accel(G);
  for (int i = 0; i < 5; ++i) {
    a = std::min(a, aPower);
    const float x = LongTransfer(car, a);
    G = DriveGrip(k, car, n, f, v2, x, s0, s1, &split);
    if (lat >= G) return 0.0f;
    a = accel(G);
  }
  return std::min(a, aPower);
}

float CorneringDrag(const AiKnowledge& k, const AiCarView& car, int32_t mode, const AiNode& n, float v2, float s0) {
  const AiAxleView& rear = car.axles[0];
  if (!rear.present) return 0.0f;
  const float lat = std::fabs(n.curvature) * v2;
  const float tracks = k.frontTrack + k.rearTrack;
  const float tr = LoadTransfer(car, lat);
  // The outer rear wheel's part of the axle load: 0.5 with no transfer, 1 when the inner wheel is
  // off the ground, given equal tracks.
  const float p = ((tracks > 0.0f ? 2.0f * k.rearTrack / tracks : 1.0f) * tr + 1.0f) * 0.5f;
  // A left turn loads the wheel at index 1. On a straight the choice does not matter, since lat is
  // 0 and so is the drag.
  const int side = n.curvature > 0.0f ? 1 : 0;
  const float F = mode == kProfileLive ? car.wheels[rear.wheels[side]].load : rear.staticLoad[side] * 1000.0f;
  // Uses a grip factor of 1, so the drag does not depend on the factor given to the profile.
  const float G = AxleGrip(n, 1.0f, v2, k.rearAero);
  const float den = 1.8f * rear.contact * F * rear.radius;
  if (!(den > 0.0f)) return 0.0f;
  const float d = std::sqrt(G * car.mass * p * s0 / den) * car.surfaceDrag[n.surfaceClass & 1] * 0.35f;
  return d * (lat / G) * lat;
}

// ---------------------------------------------------------------------------
// The speed profile

void ComputeSpeedProfile(AiKnowledge& k, const AiCarView& car, int32_t mode, float grip, int32_t limitNode,
                         bool closed, const AiNode* joinNodes, const LineSurroundings& world) {
  const uint32_t count = static_cast<uint32_t>(k.nodes.size());
  if (count == 0) return;
  AiNode* nodes = k.nodes.data();

  // Wheel grip, per axle for the wheels of side -1 and +1.
  float minus[2] = {}, plus[2] = {};
  for (uint32_t i = 0; i < count; ++i) {
    AiNode& n = nodes[i];
    // Wheel grip depends on the node only through its surface, so the values in plus and minus
    // carry over until the surface changes.
    if (i == 0 || n.surface != nodes[i - 1].surface) {
      for (int32_t w = 0; w < car.wheelCount && w < kAiViewMaxWheels; ++w) {
        const AiWheelView& wheel = car.wheels[w];
        const float mu = WheelGrip(car, wheel, mode, n.surface, n.surfaceClass);
        const int a = wheel.axle & 1;
        // A wheel with side 0 counts for both sides.
        if (wheel.side >= 0.0f) plus[a] = mu;
        if (wheel.side <= 0.0f) minus[a] = mu;
      }
    }
    const bool left = n.curvature > 0.0f;
    // The outer wheels carry the turn, so the node takes their grip: side +1 in a left turn, the
    // same side whose surface it stored.
    n.rearGrip = left ? plus[0] : minus[0];
    n.frontGrip = left ? plus[1] : minus[1];
    n.brakeLevel = 0;
    n.throttleLevel = 0;
  }

  // Pass 1: the cornering limit.
  const float vTop = car.topSpeed;
  const float vTop2 = vTop * vTop;
  // Speed limit zones count only when a limit node is given.
  const bool zones = limitNode != -1;
  // One km/h under the limit, in m/s: a limit of 80 gives 79 / 3.6 = 21.9.
  const float zoneSpeed = (static_cast<float>(world.SpeedLimit()) - 1.0f) * 0.2777778f;
  uint32_t slowest = 0;
  float slowestSpeed = vTop;
  for (uint32_t i = 0; i < count; ++i) {
    AiNode& n = nodes[i];
    const float g0 = LateralGrip(n, grip, 0.0f, 0.0f, 0.0f);
    const float kk = std::fabs(n.curvature);
    // Also takes in a curvature of 0, which the branch below would divide by.
    if (kk <= g0 / vTop2) {
      n.speed = vTop;
    } else {
      // Here s is v^2. Downforce and dips make the grip depend on speed, so v^2 = grip / curvature
      // is iterated; a grip of 10 at curvature 0.01 gives 1000, or 31.6 m/s. It stops as soon as
      // the top speed is reached.
      float s = g0 / kk;
      bool top = false;
      for (int it = 0; it < 8; ++it) {
        s = LateralGrip(n, grip, s, k.rearAero, k.frontAero) / kk;
        if (s >= vTop2) {
          top = true;
          break;
        }
      }
      n.speed = top ? vTop : std::sqrt(s);
      // Only cornering speeds count here, so a speed limit zone can still hold a slower node than
      // the one the closed passes start from.
      if (!top && n.speed < slowestSpeed) {
        slowestSpeed = n.speed;
        slowest = i;
      }
    }
    if (zones && world.InSpeedLimitZone(n.x, n.y)) {
      n.speed = std::min(n.speed, zoneSpeed);
      AiNode& before = nodes[(i + count - 1) % count];
      before.speed = std::min(before.speed, zoneSpeed);
    }
  }

  // Boundary.
  uint32_t start = slowest;
  if (!closed) {
    start = count - 1;
    if (limitNode == -1 || joinNodes == nullptr) {
      nodes[0].speed = kMinSpeed;
      nodes[count - 1].speed = kMinSpeed;
    } else {
      nodes[count - 1].speed = joinNodes[limitNode].speed;
    }
  }

  const ProfileTerms terms = MakeTerms(car, mode);
  const float invMass = 1.0f / terms.effectiveMass;
  // An open line walks N - 1 steps; a closed one N, then on while the last
  // step changed a speed, at most one lap more.
  const uint32_t steps = closed ? count : count - 1;
  const uint32_t most = closed ? 2 * count : count - 1;

  // Pass 2: braking, walking backwards.
  {
    uint32_t ai = start;
    for (uint32_t step = 0; step < most; ++step) {
      const uint32_t bi = (ai + count - 1) % count;
      AiNode& a = nodes[ai];
      AiNode& b = nodes[bi];
      bool changed = false;
      // Braking is needed only where the later node a is slower than the earlier node b.
      if (a.speed < b.speed) {
        const float va = std::max(a.speed, kMinSpeed);
        const float D = BrakingDecel(k, car, a, grip, a.speed * a.speed);
        const float dt = b.distance / va;
        const float loss = StepLoss(k, car, mode, terms, a, a.speed, dt);
        // The highest speed at b from which the car can still slow to a's speed; resistance helps,
        // so it is added. From 20 m/s with a step of 0.5 s, a deceleration of 8 and a loss of 0.5
        // it is 24.5.
        const float vMax = std::max(dt * D + a.speed + loss, kMinSpeed);
        float level;
        if (b.speed <= vMax) {
          const float y = b.speed - ((terms.engineDrag / va) * invMass * dt + a.speed + loss);
          level = y <= 0.0f || !(dt > 0.0f) || !(k.brakeDecel > 0.0f) ? 0.0f : std::min(1.0f, y / dt / k.brakeDecel);
        } else {
          b.speed = vMax;
          changed = true;
          // The brakes work at the limit of grip. D never exceeds brakeDecel, so the level stays
          // at most 1.
          level = k.brakeDecel > 0.0f ? D / k.brakeDecel : 0.0f;
        }
        b.brakeLevel = LevelByte(level);
      }
      ai = bi;
      // After the full round the walk goes on only while it still lowers speeds, so the effect of
      // the start node reaches across the seam.
      if (step + 1 >= steps && !changed) break;
    }
  }

  // Pass 3: acceleration, walking forwards (display profile only).
  if (mode == kProfileDisplay) {
    uint32_t ai = closed ? slowest : 0;
    for (uint32_t step = 0; step < most; ++step) {
      const uint32_t ni = (ai + 1) % count;
      AiNode& a = nodes[ai];
      AiNode& next = nodes[ni];
      const float va = std::max(a.speed, kMinSpeed);
      // Power over speed is force, over mass acceleration: 200000 W at 40 m/s and 1250 kg give 4
      // m/s^2. The floor on va keeps a standing start finite.
      const float aPower = (car.drivetrainFactor * car.maxPower / va) * invMass;
      const float A = TractionAccel(k, car, a, grip, a.speed * a.speed, terms.s0, terms.s1, aPower);
      const float dt = a.distance / va;
      const float loss = StepLoss(k, car, mode, terms, a, a.speed, dt);
      // Drag that would stop the car within the step leaves it at the least
      // speed rather than below it.
      const float vMax = std::max(dt * A + a.speed - loss, kMinSpeed);
      bool changed = false;
      float level;
      if (next.speed <= vMax) {
        const float y = next.speed - ((terms.engineDrag / va) * invMass * dt + a.speed + loss);
        level = y <= 0.0f || !(dt > 0.0f) || !(aPower > 0.0f) ? 0.0f : std::min(1.0f, y / dt / aPower);
      } else {
        // This pass too only lowers speeds, so the cornering limits of pass 1 still hold.
        next.speed = vMax;
        changed = true;
        level = aPower > 0.0f ? A / aPower : 0.0f;
      }
      // A node with throttle loses the brake level pass 2 gave it, so no node is left with both;
      // without throttle the brake level stays.
      if (level != 0.0f) {
        a.brakeLevel = 0;
        a.throttleLevel = LevelByte(level);
      }
      ai = ni;
      if (step + 1 >= steps && !changed) break;
    }
  }
}

// ---------------------------------------------------------------------------
// Interpolation

void Interpolate(const AiNode& a, const AiNode& b, float t, bool onArc, AiNode* out) {
  AiNode& n = *out;
  n.offset = Lerp(a.offset, b.offset, t);
  n.speed = Lerp(a.speed, b.speed, t);
  n.curvature = Lerp(a.curvature, b.curvature, t);
  n.vertCurvature = Lerp(a.vertCurvature, b.vertCurvature, t);
  n.rearGrip = Lerp(a.rearGrip, b.rearGrip, t);
  n.frontGrip = Lerp(a.frontGrip, b.frontGrip, t);
  n.sideSlope = Lerp(a.sideSlope, b.sideSlope, t);
  n.longSlope = Lerp(a.longSlope, b.longSlope, t);
  n.bankFactor = Lerp(a.bankFactor, b.bankFactor, t);
  n.distance = Lerp(a.distance, b.distance, t);
  // Surface kinds cannot be blended, so an interpolated node carries 0 for them.
  n.leftSurface = n.rightSurface = n.surface = n.surfaceClass = 0;
  n.brakeLevel = LerpByte(a.brakeLevel, b.brakeLevel, t);
  n.throttleLevel = LerpByte(a.throttleLevel, b.throttleLevel, t);
  n.x = LerpFixed(a.x, b.x, t);
  n.y = LerpFixed(a.y, b.y, t);
  n.z = LerpFixed(a.z, b.z, t);
  n.direction[0] = Lerp(a.direction[0], b.direction[0], t);
  n.direction[1] = Lerp(a.direction[1], b.direction[1], t);
  n.direction[2] = 0.0f;
  Normalise(n.direction);
  for (int i = 0; i < 3; ++i) n.normal[i] = Lerp(a.normal[i], b.normal[i], t);
  Normalise(n.normal);

  if (!onArc) return;
  const float ca = a.curvature, cb = b.curvature;
  // The arc is used only where both nodes bend the same way with a radius under 2000 m.
  const bool sameSide = (ca > 0.0005f && cb > 0.0005f) || (ca < -0.0005f && cb < -0.0005f);
  if (!sameSide || !(a.distance > 0.0f)) return;
  // The mean of the two signed radii: curvatures 0.01 and 0.02 give 50 + 25 = 75 m.
  const float R = 0.5f / ca + 0.5f / cb;
  const float half = a.distance * a.distance / 4.0f;
  // A chord longer than the diameter fits no such circle, so the straight blend stands.
  if (R * R < half) return;
  // Metres relative to a.
  const float dx = Metres(int64_t{b.x} - a.x), dy = Metres(int64_t{b.y} - a.y);
  // The centre's distance from the middle of the chord, as a fraction of the chord: radius 50 and
  // chord 60 give 40 / 60. The sign puts it on the inner side of the turn.
  float reach = std::sqrt(R * R - half) / a.distance;
  if (R < 0.0f) reach = -reach;
  const float cx = dx * 0.5f - dy * reach, cy = dy * 0.5f + dx * reach;
  const float px = Metres(int64_t{n.x} - a.x) - cx, py = Metres(int64_t{n.y} - a.y) - cy;
  const float len = std::sqrt(px * px + py * py);
  if (!(len > 0.0f)) return;
  // Moves the point along the ray from the centre out to the radius. Both nodes already lie on the
  // circle, so at t = 0 and t = 1 they stay in place up to rounding; the height remains linear.
  const float s = std::fabs(R) / len;
  n.x = Wrap(int64_t{a.x} + RoundToInt((cx + px * s) * 65536.0f));
  n.y = Wrap(int64_t{a.y} + RoundToInt((cy + py * s) * 65536.0f));
}
