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
  // The speed this step's planned passes allow until the car is out of the
  // other car's way: from it the car can still stop short of the car it
  // passes (m/s, 200 = none).
  float passHoldSpeed = 200.0f;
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
  // The pit manoeuvre on the route: the lateral error and targetDir for
  // the steering, and the throttle and brake demands it overrides, for the
  // car's predicted place (16.16) and the route's target record there.
  void DrivePitBox(float* lateralError, int64_t predictedX, int64_t predictedY, const AiNode& target);
  // Drive's way onto the route and along it: entering the route at
  // pitEntryNode, and the route's target record in place of the line's.
  void EnterPitRouteAt(int32_t node);
  void FollowPitRoute(int64_t px, int64_t py, AiNode* T);
  // The fuel setting of the slot's knowledge as packet 56 (queued when it
  // changes the slot's strategy bytes) and its message line; 0 when the
  // line cannot be loaded.
  int32_t ReportFuelStrategy(RaceSlot& slot, int32_t qualifying);

 private:
  // --- The stages of Drive, in their order (race/aidrive.cpp). A stage
  // that returns bool ends the step when it returns false.
  struct DriveStep;
  // The line still fits the track's path; else the demands are cleared
  // and the line is loaded again.
  bool LineFitsPath(DriveStep* s);
  // Every 128 race frames: the speed limiter on outside the pit lane, and a
  // stuck car reset, stopped or reversed (true then).
  bool HandledStuckCar();
  // A forward gear is in; else the gearbox is shifted towards one.
  bool InDrivingGear();
  // The traffic around the car, off the pit route.
  void ReadTraffic(DriveStep* s);
  // The follower moved on by a node towards the car's place one look-ahead
  // time on, and the line's target record there.
  bool FollowToPredictedPlace(DriveStep* s);
  // The follower one node on (or back) towards the predicted place; false
  // when the car came to the end of an open path, or when the place lies
  // beyond the node after the new one too (the follower goes on next step).
  bool AdvanceFollower(DriveStep* s);
  // The target speed and the state changes on the way to a stop.
  void ChooseTargetSpeed(DriveStep* s);
  // The speed to gain over the look-ahead time, drag and slope included.
  float SpeedError(DriveStep* s);
  void Brake(DriveStep* s, float dt);
  // Pulling over: the offset to the nearer road edge at the stopping
  // point; the deceleration.
  float PullOverToEdge(const DriveStep& s, float dt);
  // The throttle demand within the traction limit, cut when the driven
  // wheels spin.
  void Accelerate(const DriveStep& s);
  // The target direction and lateral error (the pit manoeuvre's on the
  // route); false when the car stopped in its garage.
  bool AimAtTarget(DriveStep* s);
  // The steering demand; false when the car barely moves.
  bool Steer(const DriveStep& s);
  // The automatic shift (at a raised engine speed when slow).
  void ChooseGear(bool slow);

  // --- The stages of DrivePitBox (race/aipitstop.cpp).
  struct PitBoxStep;
  // Along the route's line, or straight towards it from beyond the turn
  // radius.
  void FollowRouteLine(const PitBoxStep& s);
  // The steering along boxDir with the given lateral error, or along the
  // route with the place's own.
  void SteerAlongBox(float* e, float error);
  void SteerAlongRoute(const PitBoxStep& s);
  // Heading for the manoeuvre's point along boxDir.
  void AimAtBoxPoint(PitBoxStep* s, int64_t bx, int64_t by);
  // The brake within stopping distance of the box.
  void BrakeForBox(const PitBoxStep& s);
  // A stop begun, or made, at another box on the way; true when handled.
  bool StoppedOnTheWay(const PitBoxStep& s);
  // Stage 1: the turn towards the box planned once near it; true while
  // heading for the box.
  bool ApproachBox(PitBoxStep* s);
  // Stages 2 and 3: the turn's point, then the box itself.
  void HeadForBoxPoint(PitBoxStep* s);
  // Stage 4: standing in the box until the stop begins (or was made).
  void StandInBox(const PitBoxStep& s);
  // Stage 5: waiting for the stop-go time or the pit work.
  void WaitInBox(const PitBoxStep& s);
  // Stage 6: the turn out of the box back onto the route planned.
  void PlanLeavingBox(const PitBoxStep& s);
  // Stage 7: the turn out driven until its point is reached.
  void LeaveBox(const PitBoxStep& s);
};

// The program's computer drivers (the ComputerDriverProvider installed at
// start-up).
class ComputerDriverProvider;
ComputerDriverProvider& ProgramComputerDrivers();
