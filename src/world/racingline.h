// The racing line of a knowledge holder and its speed profile: one AiNode
// per path node with the line's place, shape, slope and grip and the speed a
// car can take it at (a point-mass car on a friction circle, from the car's
// view AiCarView). The computer drivers read the nodes and call the grip
// functions at run time; the racing-line display and the content kit use the
// display profile.
#pragma once

#include <cstdint>
#include <vector>

#include "base/fixedmath.h"
#include "vehicle/aicarview.h"
#include "world/knowledge.h"

struct ContactHit;
struct TrackPath;

// What the line asks of the world around it: vertical probes (the surface
// kind of a hit: 0..11, others count as 0) and the speed-limit zones. The
// default answers from gTrackWorld (no hit and no zone without one).
class LineSurroundings {
 public:
  virtual ~LineSurroundings() = default;
  // The segment from s - v to s; true with the hit's height (16.16), normal
  // and surface kind when something was crossed.
  virtual bool Probe(const FixedVec3& s, const FixedVec3& v, int32_t* hitZ, Vec3* normal, uint32_t* kind) const;
  virtual bool InSpeedLimitZone(int32_t x, int32_t y) const;
  // The lowest limit in km/h among the zones, 255 without any.
  virtual uint8_t SpeedLimit() const;
};
const LineSurroundings& TrackWorldSurroundings();

// Model constants.
inline constexpr float kLineGravity = 9.81f;
inline constexpr float kFrictionCircleBonus = 1.15f / 0.95f;
inline constexpr float kProbeRaise = 2048.0f;  // 1/32 m above a probe's hit

// Allocates the nodes (one per path node), places the control points
// (written back, clamped), builds and fills the segments and computes the
// positions and geometry. False when a line point lies within margin + 0.9 m
// of a road edge, or a node's surface normal has z <= 0.1 (the line then
// needs to be made again).
bool BuildLine(AiKnowledge& k, const TrackPath& path, float margin,
               const LineSurroundings& world = TrackWorldSurroundings());

// Direction, normal, slopes, distance, curvatures, surface and bank factor
// of every node of a line whose positions are set, from their provisional
// lateral vectors (one per node); an open line takes its end nodes' own
// neighbours. False when a node has no usable chord or its normal lies too
// flat.
bool ComputeLineGeometry(AiKnowledge& k, bool closed, const std::vector<Vec3>& lateral);

// m + the sum over the wheels of I_w / r_w^2.
float EffectiveMass(const AiCarView& car);
// The holder's car-model values (brakeDecel, rearAero, frontAero, rearTrack,
// frontTrack) and its tank capacity from the car.
void ComputeCarModel(AiKnowledge& k, const AiCarView& car);
// The static weight share of the rear axle: (front axle - cg) / wheelbase.
float RearWeightShare(const AiCarView& car);

// Profile modes: live (the car's tyre state, no forward pass) and display
// (static loads, with the forward pass).
inline constexpr int32_t kProfileLive = 0;
inline constexpr int32_t kProfileDisplay = 1;
// The target speeds and brake and throttle levels of every node. limitNode
// -1, or the line node where a pit route rejoins (then speed-limit zones
// count and the last node takes joinNodes[limitNode].speed).
void ComputeSpeedProfile(AiKnowledge& k, const AiCarView& car, int32_t mode, float grip, int32_t limitNode,
                         bool closed, const AiNode* joinNodes,
                         const LineSurroundings& world = TrackWorldSurroundings());

// Grip functions: N_i(x) = max(1, ((a_i + n.vertCurvature) v2 + 9.81 + x) mu_i)
// with mu_0 = rearGrip, mu_1 = frontGrip; each result x bankFactor x f.
float LateralGrip(const AiNode& n, float f, float v2, float a0, float a1);
float AxleGrip(const AiNode& n, float f, float v2, float a0);
float DriveGripRear(const AiNode& n, float f, float v2, float a0, float a1, float x, float s0, float s1,
                    float* split);
float DriveGripFront(const AiNode& n, float f, float v2, float a0, float a1, float x, float s0, float s1,
                     float* split);
float DriveGripBoth(const AiNode& n, float f, float v2, float a0, float a1, float x);
float BrakeGrip(const AiNode& n, float f, float v2, float a0, float a1, float x);

// Decelerations and accelerations in m/s^2 at node n with speed squared v2.
float BrakingDecel(const AiKnowledge& k, const AiCarView& car, const AiNode& n, float f, float v2);
float TractionAccel(const AiKnowledge& k, const AiCarView& car, const AiNode& n, float f, float v2, float s0,
                    float s1, float aPower);
float CorneringDrag(const AiKnowledge& k, const AiCarView& car, int32_t mode, const AiNode& n, float v2, float s0);

// The node at fraction t between a and b; with onArc (and both curvatures
// above 0.0005 of one sign) x, y are pushed onto the circle through a and b.
void Interpolate(const AiNode& a, const AiNode& b, float t, bool onArc, AiNode* out);
