// The computer driver's record and lifecycle: made with its car, reset for a
// start, its line loaded for the track configuration and the car, the
// per-step update with its states (the grid, the pit start, reversing,
// stopped), the gear operations, the stuck check and the control writer.
#include "race/aidriver.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/fixedmath.h"
#include "base/frame.h"
#include "base/report.h"
#include "base/simmath.h"
#include "race/racestate.h"
#include "ui/msglines.h"
#include "vehicle/car.h"
#include "world/racingline.h"
#include "world/trackworld.h"

const float kAiSkillGrip[5] = {0.6f, 0.7f, 0.8f, 0.9f, 1.0f};

namespace {

using sim::kPi;

// Moves v towards target by at most step.
float Towards(float v, float target, float step) {
  if (target > v) return std::min(target, v + step);
  return std::max(target, v - step);
}

// A demand as a control word: round(d x scale); a demand that is no number
// is 0.
uint16_t DemandWord(float d, float scale, float offset) {
  if (!std::isfinite(d)) d = 0.0f;
  const int32_t w = RoundToInt(d * scale) + static_cast<int32_t>(offset);
  return static_cast<uint16_t>(std::clamp(w, 0, 65535));
}

}  // namespace

AiDriver::AiDriver(int32_t skillLevel) { skill = static_cast<uint8_t>(std::clamp(skillLevel, 0, 4)); }

AiDriver::~AiDriver() {
  pitRoute.Clear();
  line.Clear();
}

void AiDriver::SetState(uint32_t newState) {
  state = newState;
  subState = 0;
  pullOverChosen = 0;
  pullOverRight = 0;
}

void AiDriver::ResetPositionHistory() {
  for (int32_t i = 0; i < 4; ++i) {
    positionHistory[i][0] = 8192 * i;
    positionHistory[i][1] = 0;
  }
}

void AiDriver::ResetForStart(int32_t mode) {
  SetState(mode != 0 ? AI_PIT_START_WAIT : AI_START_WAIT);
  follower.Reset();
  segment = 0;
  boxStage = 0;
  pitLap = 0;
  throttleDemand = steerDemand = brakeDemand = 0.0f;
  targetDir[0] = targetDir[1] = targetDir[2] = 0.0f;
  lookAheadTime = 0.1f;
  onPitRoute = pitPlan = 0;
  routeNode = 0;
  shiftCountdown = targetGear = upshiftLift = 0;
  if (car) car->controls[ControlWord::kShiftUp] = car->controls[ControlWord::kShiftDown] = 0;
  if (mode == 0) {
    countdown = 0;
  } else if (mode == 1) {
    const uint32_t r = StepRandom() & 0xFFFFu;
    countdown = r / 20u + 100u;
  } else {
    countdown = 100;
  }
  ResetPositionHistory();
  targetOffset = currentOffset = 0.0f;
  for (AiTrafficRecord& t : traffic) t = AiTrafficRecord{};
  if (car) ReadAiCarView(*car, &view);
  const float m = car ? view.emptyMass : 0.0f;
  steerRate = m > 0.0f ? 0.8f * kPi * std::sqrt(1500.0f / m) : 0.0f;
}

float AiDriver::OffsetFromLine(int32_t x, int32_t y) const { return OffsetFromLineAt(follower.node, x, y); }

float AiDriver::OffsetFromLineAt(int32_t node, int32_t x, int32_t y) const {
  // The line between the node and the next, at the point's place along it:
  // where nodes lie far apart the node's own point can be far from the car.
  const size_t count = line.nodes.size();
  if (node < 0 || static_cast<size_t>(node) >= count) return 0.0f;
  const AiNode& a = line.nodes[static_cast<size_t>(node)];
  const AiNode& b = line.nodes[(static_cast<size_t>(node) + 1) % count];
  const auto along = [x, y](const AiNode& n) {
    return static_cast<float>(static_cast<int64_t>(x) - n.x) / 65536.0f * n.direction[0] +
           static_cast<float>(static_cast<int64_t>(y) - n.y) / 65536.0f * n.direction[1];
  };
  const float sa = along(a), sb = along(b);
  float t = std::fabs(sa - sb) <= 0.001f ? 0.0f : sa / (sa - sb);
  if (!(t >= 0.0f)) t = 0.0f;
  if (t > 1.0f) t = 1.0f;
  AiNode at;
  Interpolate(a, b, t, true, &at);
  const float dx = static_cast<float>(static_cast<int64_t>(x) - at.x) / 65536.0f;
  const float dy = static_cast<float>(static_cast<int64_t>(y) - at.y) / 65536.0f;
  return dx * at.direction[1] - dy * at.direction[0];
}

int32_t AiDriver::CheckStuck(const FixedVec3& position) {
  for (int32_t i = 0; i < 3; ++i) {
    positionHistory[i][0] = positionHistory[i + 1][0];
    positionHistory[i][1] = positionHistory[i + 1][1];
  }
  positionHistory[3][0] = position.x;
  positionHistory[3][1] = position.y;
  for (int32_t i = 0; i < 3; ++i) {
    const int32_t dx = static_cast<int32_t>(static_cast<uint32_t>(positionHistory[i][0]) -
                                            static_cast<uint32_t>(position.x));
    const int32_t dy = static_cast<int32_t>(static_cast<uint32_t>(positionHistory[i][1]) -
                                            static_cast<uint32_t>(position.y));
    if (IntHypot2(dx, dy) >= 8192) return 0;
  }
  ResetPositionHistory();
  return 1;
}

void AiDriver::Stop() {
  pitRoute.Clear();
  line.Clear();
  SetState(AI_STOPPED);
}

int32_t AiDriver::LoadPathInfo() {
  pitRoute.Clear();
  line.Clear();
  TrackWorld* world = gTrackWorld;
  TrackPath* path = world ? world->aiPath : nullptr;
  if (!path || path->nodes.empty() || !car) return 0;
  configIndex = static_cast<uint32_t>(world->currentConfig);
  reversed = world->reversed ? 1u : 0u;
  pitRouteOk = 0;
  char name[96];
  MakeKnowledgeFileName(name, sizeof name, car->code);
  if (!line.Load(name, static_cast<int32_t>(path->nodes.size()))) {
    Reports().ShowMessagePair("Could not load AI path info :", name, kColourFailure);
    return 0;
  }
  if (!BuildLine(line, *path, view.bodyHalfWidth)) {
    line.Clear();
    Reports().ShowFailure("AI path info must be regenerated");
    return 0;
  }
  if (!path->secondNodes.empty()) {
    pitRouteOk = BuildPitRoute() ? 1 : 0;
    if (!pitRouteOk) pitRoute.Clear();
  }
  const float f = kAiSkillGrip[skill];
  line.car = car;
  ComputeCarModel(line, view);
  ComputeSpeedProfile(line, view, kProfileLive, f, -1, (path->flags & 1) != 0, nullptr);
  if (pitRouteOk) {
    pitRoute.car = car;
    ComputeCarModel(pitRoute, view);
    ComputeSpeedProfile(pitRoute, view, kProfileLive, 0.9f * f, static_cast<int32_t>(pitExitNode), false,
                        line.nodes.data());
  }
  const float lock = view.steerLockDegrees * (kPi / 180.0f);
  const float s = sim::Sin(lock);
  turnRadius = s != 0.0f ? view.wheelbase / s : 0.0f;
  rearAxle = std::fabs(view.axleY[0]);
  pitSpeed = (static_cast<float>(world->SpeedLimit()) - 1.0f) * 0.2777778f;
  return 1;
}

void AiDriver::Update(float dt) {
  if (!car) return;
  ReadAiCarView(*car, &view);
  // A reset is pending: nothing is written.
  if (view.resetPending) return;
  // A driver without a path node takes up the path, or stops without one.
  if (state != AI_STOPPED && follower.node < 0) {
    TrackWorld* world = gTrackWorld;
    TrackPath* path = world ? world->aiPath : nullptr;
    if (!path || path->nodes.empty()) {
      follower.gaveUp = 1;
      Stop();
      return;
    }
    if (static_cast<uint32_t>(world->currentConfig) != configIndex || (world->reversed ? 1u : 0u) != reversed ||
        path->nodes.size() != static_cast<size_t>(line.nodeCount) || line.nodes.size() != line.nodeCount) {
      if (!LoadPathInfo()) {
        Stop();
        return;
      }
    }
    if (follower.EnsureLocated(car->position.x, car->position.y) || follower.node < 0 ||
        follower.node >= static_cast<int32_t>(line.nodes.size())) {
      Stop();
      return;
    }
    segment = line.FindSegment(follower.node);
    currentOffset = targetOffset = OffsetFromLine(car->position.x, car->position.y);
  }
  // The shift inputs released when the shift countdown ends.
  if (shiftCountdown != 0) {
    if (--shiftCountdown == 0) {
      car->controls[ControlWord::kShiftUp] = car->controls[ControlWord::kShiftDown] = 0;
      upshiftLift = 0;
    }
  }
  switch (state) {
    case AI_START_WAIT: WaitStart(); break;
    case AI_PIT_START_WAIT: WaitPitStart(); break;
    case AI_RACING:
    case AI_COOL_DOWN:
    case AI_PULL_OVER: Drive(dt); break;
    case AI_REVERSE: Reverse(); break;
    case AI_STOPPED: HoldStopped(true); break;
    default: break;
  }
  WriteControls(dt);
}

void AiDriver::WaitStart() {
  car->controls[ControlWord::kHandbrake] = 65535;
  const int32_t stage = gTrackWorld ? gTrackWorld->startLightState : 0;
  float w = 0.0f;
  if (stage >= 3) w = view.launchSpeed;
  else if (stage >= 1) w = view.preLaunchSpeed;
  throttleDemand = 0.0f;
  if (stage >= 1) {
    const float torque = car->engine.Torque(w);
    if (torque > 1.0f) throttleDemand = std::fabs(car->engine.Friction(w) / torque);
  }
  if (countdown != 0) {
    if (--countdown == 0) SetState(AI_RACING);
  } else if (IsRaceSession() && stage == 4) {
    const uint32_t r = StepRandom() & 0xFFFFu;
    countdown = ((r >> 8) + 100u) / 10u;
  }
}

void AiDriver::WaitPitStart() {
  if (countdown == 0) return;
  if (--countdown != 0) return;
  SetState(AI_RACING);
  if (!pitRoute.nodes.empty()) {
    onPitRoute = 1;
    int64_t best = -1;
    routeNode = 0;
    for (uint32_t k = 0; k < pitRoute.nodes.size(); ++k) {
      const int64_t dx = static_cast<int64_t>(pitRoute.nodes[k].x) - car->position.x;
      const int64_t dy = static_cast<int64_t>(pitRoute.nodes[k].y) - car->position.y;
      const int64_t d = dx * dx + dy * dy;
      if (best < 0 || d < best) {
        best = d;
        routeNode = k;
      }
    }
  }
}

void AiDriver::Reverse() {
  // A driver off the path drives on.
  if (follower.node < 0) {
    ResumeDriving();
    return;
  }
  // Down to reverse first.
  if (view.gear > 0) {
    ShiftDown();
    return;
  }
  // Every 128 frames: free of a stuck state, or facing the target enough to brake.
  if ((gRaceState.raceFrame & 0x7F) == 0) {
    if (CheckStuck(car->position)) {
      ResumeDriving();
      return;
    }
    const float fx = view.forward.x, fy = view.forward.y;
    float c = fx * targetDir[0] + fy * targetDir[1];
    if (c > 0.01f) {
      const float lf = std::sqrt(fx * fx + fy * fy);
      const float lt = std::sqrt(targetDir[0] * targetDir[0] + targetDir[1] * targetDir[1] +
                                 targetDir[2] * targetDir[2]);
      c /= lf * lt;
      if (c > 0.5f) subState = 1;
    }
  }
  // The pedals of the sub-state: the brake, or half throttle.
  if (subState == 1) {
    brakeDemand = 1.0f;
    throttleDemand = 0.0f;
  } else {
    brakeDemand = 0.0f;
    throttleDemand = 0.5f;
  }
  // Steering towards the target direction while moving.
  if (view.speed < 0.5f) {
    steerDemand = 0.0f;
    if (subState == 1) ResumeDriving();
    return;
  }
  const float ux = view.velocity.x / view.speed, uy = view.velocity.y / view.speed;
  const float e = ux * targetDir[1] - uy * targetDir[0];
  const float lock = view.steerLockDegrees * (kPi / 180.0f);
  steerDemand = lock > 0.0f ? std::clamp(-e / lock, -1.0f, 1.0f) : 0.0f;
}

void AiDriver::HoldStopped(bool park) {
  // The gear for standing still, once slow.
  const int32_t gear = view.gear;
  if (view.gearboxType == 2) {
    if (view.speed < 2.0f) {
      if (gear == 2) ShiftUp();
      else if (gear > 2) ShiftDown();
    }
  } else if (view.speed < 5.0f) {
    if (gear == 0) ShiftUp();
    else if (gear > 1) ShiftDown();
  }
  throttleDemand = 0.0f;
  // Parked at a standstill: the handbrake, and the engine off.
  if (park && view.speed < 0.1f) {
    brakeDemand = 0.0f;
    car->controls[ControlWord::kHandbrake] = 65535;
    if (view.engineRunning) car->controls[ControlWord::kIgnition] = 1;
    return;
  }
  // Otherwise the brake, scaled to the line's braking deceleration.
  brakeDemand = !line.nodes.empty() && line.brakeDecel > 0.0f ? std::min(1.0f, 5.0f / line.brakeDecel) : 1.0f;
}

// The shift inputs count as held as the car saw them at the start of the
// step: a word released this step must reach the car before it is pressed
// again.
void AiDriver::ShiftUp() {
  if (shiftCountdown != 0 || view.shiftUpHeld || car->controls[ControlWord::kShiftUp] != 0) return;
  car->controls[ControlWord::kShiftUp] = 1;
  shiftCountdown = 100;
  upshiftLift = view.gear > 1 ? 1 : 0;
  targetGear = static_cast<uint8_t>(view.gear + 1);
}

void AiDriver::ShiftDown() {
  if (shiftCountdown != 0 || view.shiftDownHeld || car->controls[ControlWord::kShiftDown] != 0) return;
  car->controls[ControlWord::kShiftDown] = 1;
  shiftCountdown = 20;
}

void AiDriver::StartReversing() {
  SetState(AI_REVERSE);
  throttleDemand = steerDemand = 0.0f;
  currentOffset = 0.0f;
  if (view.gear >= 2) ShiftDown();
}

void AiDriver::ResumeDriving() {
  SetState(AI_RACING);
  throttleDemand = steerDemand = 0.0f;
  currentOffset = 0.0f;
  if (view.gear < 2) ShiftUp();
}

void AiDriver::WriteControls(float dt) {
  CarControls& words = car->controls;
  // The throttle held off during an upshift.
  if (shiftCountdown != 0 && words[ControlWord::kShiftUp] != 0) {
    const uint8_t box = view.gearboxType;
    if (box == 1) {
      if (upshiftLift) {
        if (car->EngineSpeedFromWheels() >= view.engineSpeed) upshiftLift = 0;
        else throttleDemand = 0.0f;
      }
    } else if (box == 2 || box == 3 || box == 4) {
      if (view.gear != targetGear) throttleDemand = 0.0f;
    }
  }
  // The pedals move towards their demands.
  const float t = words[ControlWord::kThrottle] / 65536.0f;
  const float b = words[ControlWord::kBrake] / 65536.0f;
  const float step = 10.0f * dt;
  // One pedal reaches 0 before the other moves.
  if (b == 0.0f) words[ControlWord::kThrottle] = DemandWord(Towards(t, std::isfinite(throttleDemand) ? throttleDemand : 0.0f, step), 65535.0f, 0.0f);
  if (t == 0.0f) words[ControlWord::kBrake] = DemandWord(Towards(b, std::isfinite(brakeDemand) ? brakeDemand : 0.0f, step), 65535.0f, 0.0f);
  // The steering moves towards its demand at the steering rate.
  const float s = (static_cast<float>(words[ControlWord::kSteer]) - 32768.0f) / 32767.0f;
  words[ControlWord::kSteer] = DemandWord(Towards(s, std::isfinite(steerDemand) ? steerDemand : 0.0f, steerRate * dt), 32767.0f, 32768.0f);
}
