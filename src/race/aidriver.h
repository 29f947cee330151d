// The computer driver of a local computer slot: once a physics step it reads
// its car and writes the car's control words, as a person at the controls
// would. It follows the racing line of its knowledge file with the target
// speeds of the line's speed profile.
#pragma once

#include <cstdint>

#include "base/fixedmath.h"
#include "race/aitraffic.h"
#include "vehicle/aicarview.h"
#include "world/follower.h"
#include "world/knowledge.h"

class Car;
struct RaceSlot;

// The driver's states.
inline constexpr uint32_t AI_START_WAIT = 1;
inline constexpr uint32_t AI_PIT_START_WAIT = 2;
inline constexpr uint32_t AI_RACING = 3;
inline constexpr uint32_t AI_COOL_DOWN = 4;
inline constexpr uint32_t AI_PULL_OVER = 5;
inline constexpr uint32_t AI_REVERSE = 6;
inline constexpr uint32_t AI_STOPPED = 7;

// The grip factor of each skill level 0..4.
extern const float kAiSkillGrip[5];

// What the driver keeps of one other race slot (the traffic step).
struct AiTrafficRecord {
  int32_t countdown;
  uint32_t passMark;
  float passOffset;
};

class AiDriver {
 public:
  explicit AiDriver(int32_t skillLevel);
  ~AiDriver();
  AiDriver(const AiDriver&) = delete;
  AiDriver& operator=(const AiDriver&) = delete;

  // Mode 0 a grid start, 1 a pit start after a random delay, 2 a pit start
  // after 1 s.
  void ResetForStart(int32_t mode);
  // The line of the current track configuration for this car; 1 when loaded
  // and fitted to the path.
  int32_t LoadPathInfo();
  // One physics step of dt seconds.
  void Update(float dt);
  // Both knowledge holders cleared; stopped.
  void Stop();
  // The state; the reversing mark and the pull-over choice cleared.
  void SetState(uint32_t newState);
  // The split and lap crossings: the pit and end-of-race decisions
  // (race/aipitstop.cpp).
  void OnLapLine();
  void OnSplitLine(int32_t split);

  void ShiftUp();
  void ShiftDown();
  void StartReversing();
  void ResumeDriving();
  // The car's x, y into the position history: 1 (and the history reset)
  // when it moved less than 0.125 m over the last three samples.
  int32_t CheckStuck(const FixedVec3& position);
  // The demands into the control words.
  void WriteControls(float dt);

  // The states' work.
  void WaitStart();
  void WaitPitStart();
  void Reverse();
  void HoldStopped(bool park);
  void Drive(float dt);
  void ResetPositionHistory();
  // The lateral offset of a point (16.16) from the line between the
  // follower's node and the next, positive to the right.
  float OffsetFromLine(int32_t x, int32_t y) const;
  // The same between line node `node` and the next.
  float OffsetFromLineAt(int32_t node, int32_t x, int32_t y) const;

  // --- Traffic (race/aitraffic.cpp; run by Drive).
  // The cars of the field around this one: targetOffset, currentOffset,
  // trafficBlocked, offsetBlocked and trafficSpeed.
  void TrafficStep();
  // Plans the pass of one car of the field (its record at otherIndex, with
  // toOther and otherDistance set).
  void ConsiderOvertaking(const AiFieldCar& other);
  // 2 when the car can run `offset` metres beside the line from the node
  // after `node` on for `horizon` seconds at `speed` within the road's edges
  // less its half width and 0.9 m; else 1. It looks at most one lap ahead.
  uint32_t IsOffsetClearAhead(int32_t node, float offset, float speed, float horizon) const;
  // The same test for the offset driven now: 3 when clear, 1 when blocked.
  uint32_t IsCurrentOffsetClear(int32_t node, float offset, float speed, float horizon) const;

  Car* car = nullptr;
  uint32_t state = 0;
  uint32_t subState = 0;
  uint32_t configIndex = 0;
  uint32_t reversed = 0;
  PathFollower follower;
  AiKnowledge line;
  AiKnowledge pitRoute;
  float throttleDemand = 0.0f;
  float steerDemand = 0.0f;
  float brakeDemand = 0.0f;
  float targetDir[3] = {};
  int32_t positionHistory[4][2] = {};
  float lookAheadTime = 0.0f;
  uint8_t skill = 0;
  uint8_t pitRouteOk = 0;
  uint8_t onPitRoute = 0;
  uint8_t pitPlan = 0;
  uint8_t shiftCountdown = 0;
  uint8_t targetGear = 0;
  uint8_t upshiftLift = 0;
  uint8_t pitBox = 0;
  // The segment index is wider than the file's byte: a line may have more
  // than 255 segments.
  int32_t segment = 0;
  uint8_t pullOverChosen = 0;
  uint8_t pullOverRight = 0;
  uint8_t boxStage = 0;
  uint16_t pitLap = 0;
  int32_t boxX = 0, boxY = 0, boxZ = 0;
  float boxDir[3] = {};
  uint32_t routeNode = 0;
  uint32_t pitEntryNode = 0;
  uint32_t pitExitNode = 0;
  uint32_t countdown = 0;
  float steerRate = 0.0f;
  float turnRadius = 0.0f;
  float rearAxle = 0.0f;
  float pitSpeed = 0.0f;
  float targetOffset = 0.0f;
  float currentOffset = 0.0f;
  uint32_t trafficBlocked = 0;
  uint32_t offsetBlocked = 0;
  uint32_t offsetClear = 0;
  float trafficSpeed = 0.0f;
  uint32_t otherIndex = 0;
  float toOther[3] = {};
  float otherDistance = 0.0f;
  // One record a place of the field (the race's slots, then the cars beside
  // them).
  AiTrafficRecord traffic[kAiFieldCars] = {};

  // The car as the driver reads it, refilled at the start of every step.
  AiCarView view;

  // --- Pit stops and fuel (race/aipitstop.cpp; read by Drive's pit-route
  // steps and by the race setup's fuel report).
  // 1 when a wheel is worn or damaged beyond the service limits.
  int32_t NeedsTyreService() const;
  // The pit route from the path's pit lane; 1 when built (LoadPathInfo).
  int32_t BuildPitRoute();
  // Moves a path-node copy along its own direction onto the cross line of a
  // line node; its lateral offset there.
  static float ProjectToNode(PathNode& point, const AiNode& node);
  // Squared horizontal distance (m^2) from the car to a node.
  float DistanceSqToNode(const AiNode& node) const;
  // The pit manoeuvre on the route: the lateral error e and targetDir for
  // the steering, and the throttle and brake demands it overrides; p is the
  // predicted point (16.16), T the route's target record.
  void DrivePitBox(float* e, int64_t px, int64_t py, const AiNode& T);
  // Drive's steps 5 and 6: entering the route at pitEntryNode, and the
  // route's target record in place of the line's (T).
  void EnterPitRouteAt(int32_t node);
  void FollowPitRoute(int64_t px, int64_t py, AiNode* T);
  // The fuel setting of the slot's knowledge as packet 56 (queued when it
  // changes the slot's strategy bytes) and its message line; 0 when the
  // line cannot be loaded.
  int32_t ReportFuelStrategy(RaceSlot& slot, int32_t qualifying);
};

// The program's computer drivers (the ComputerDriverProvider installed at
// start-up).
class ComputerDriverProvider;
ComputerDriverProvider& ProgramComputerDrivers();
