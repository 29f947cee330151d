// Race progress along the path: the view profiles, the layout's circles and
// lap lines, the follower's node steps with the wrong way, the track's
// checkpoints, the lateral position and lane, the rubber; the reset request
// and the put-back onto the path; the delayed packets with the false-start
// rule; the small queries.
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "base/config.h"
#include "base/fixedmath.h"
#include "base/keyedtext.h"
#include "net/packettype.h"
#include "base/simmath.h"
#include "base/texts.h"
#include "race/camera.h"
#include "race/rafwriter.h"
#include "race/racerules.h"
#include "race/racestate.h"
#include "race/stepdelivery.h"
#include "scene/carlook.h"
#include "net/network.h"
#include "net/transport.h"
#include "services/session.h"
#include "services/sound.h"
#include "vehicle/car.h"
#include "vehicle/carstate.h"
#include "vehicle/stepoutputs.h"
#include "world/follower.h"
#include "world/layoutdata.h"
#include "world/resetcheck.h"
#include "world/trackpath.h"
#include "world/trackworld.h"

namespace {

// Runs once per simulation step for a car and turns its movement into race events.
// UpdateRaceProgress plans the view first, then tests the layout's circles, then moves the path
// follower by at most one node and tests lap lines, and last writes a lap frame. The follower's
// node, the car's race record and the layout globals are the shared state, so the order of those
// stages matters. Events leave as small packets through the step's send queue. Resets are only
// asked for in RequestReset, while ResetOntoPath moves the car directly, and SendDelayedPackets
// counts down postponed packets and watches for a false start.
constexpr uint32_t kFailureColour = MakeColourWord(250, 140, 120);
using sim::kPi;

// The subtraction is done in 64 bits because two 32-bit coordinates can lie further apart than 32
// bits hold. With 65536 units to the metre, 131072 and 65536 give 1.0.
float Metres(int32_t a, int32_t b) { return static_cast<float>(int64_t{a} - b) * (1.0f / 65536.0f); }

// (car - node) . node direction, horizontal, metres.
float Along(const Car& car, const PathNode& n) {
  return Metres(car.position.x, n.x) * n.dir[0] + Metres(car.position.y, n.y) * n.dir[1];
}

// The sign of this value is what FollowPath goes by: above zero the car moves the way the path
// runs, below zero against it.
float VelocityAlong(const Car& car, const PathNode& n) {
  return car.velocity.x * n.dir[0] + car.velocity.y * n.dir[1] + car.velocity.z * n.dir[2];
}

// Takes column 1 of the orientation matrix as the car's nose direction, so the result tells where
// the car points, not where it moves. A car reversing along the path still gives a positive value.
float ForwardAlong(const Car& car, const PathNode& n) {
  return car.orientation.m[0][1] * n.dir[0] + car.orientation.m[1][1] * n.dir[1] + car.orientation.m[2][1] * n.dir[2];
}

// The row is checked against the array size only, not the number of slots in use. Callers must
// drop the -1 before packing it, since as a byte it would become 255.
int32_t PlayerIdOfRow(int32_t row) {
  if (row < 0 || row >= 32) return -1;
  return gRaceState.slots[row].info.playerId;
}

// 16.16 dot product of a 16.16 offset with a 16.16 unit pair.
int64_t FixedDot(int64_t dx, int64_t dy, const int32_t v[2]) { return (dx * v[0] + dy * v[1]) >> 16; }

// Item 1: the camera's motion profiles of the car.
void PlanViewProfiles(Car& car, float dt) {
  const float lead = gViewMode != ViewMode::kFollow ? gConfig.cameraDelay : gConfig.fvLag;
  const float here[3] = {car.position.x * (1.0f / 65536.0f), car.position.y * (1.0f / 65536.0f),
                         car.position.z * (1.0f / 65536.0f) + car.centreOfMass.z};
  const float v[3] = {car.velocity.x, car.velocity.y, car.velocity.z};
  for (int i = 0; i < 3; ++i) {
    // Aims at the place the car reaches after the lead time at its present velocity, and gives the
    // profile that same time. At 20 m/s and a lead of 0.1 the target is 2 m ahead.
    car.smoothedPosition[i].Plan(here[i] + v[i] * lead, v[i], lead);
    car.smoothedPosition[i].Step(dt);
  }
  float look = 0.0f;
  // Look words 4 and 5 turn the view by 30 and 60 degrees, 6 and 7 by the same angles the other
  // way. Other values plan a return to straight ahead.
  switch (car.controls[ControlWord::kLook]) {
    case 4: look = kPi / 6.0f; break;
    case 5: look = kPi / 3.0f; break;
    case 6: look = -kPi / 6.0f; break;
    case 7: look = -kPi / 3.0f; break;
    default: break;
  }
  car.lookProfile.Plan(look, 0.0f, 0.15f);
  car.lookProfile.Step(dt);
}

// Item 3: route checkers and restricted areas.
void CheckLayoutCircles(Car& car) {
  if (gSessionPhase == SessionPhase::kOutsideRace || gLayoutCircleCount <= 0) return;
  const bool local = car.parked == 0;
  // A parked car is tested on the active host alone, so other machines do not report circles for
  // it.
  if (!local && !IsActiveHost()) return;
  const int32_t count = std::min(gLayoutCircleCount, kLayoutCirclesMax);
  for (int32_t i = 0; i < count; ++i) {
    // The circle hit last is skipped, so a car staying inside it is reported once. It counts again
    // only after a different circle has been hit.
    if (i == car.race.lastCircleHit) continue;
    const LayoutCircle& c = gLayoutCircles[i];
    const int64_t r = int64_t{c.RadiusMetres()} << 16;
    const int64_t dx = int64_t{car.position.x} - c.placement.x;
    const int64_t dy = int64_t{car.position.y} - c.placement.y;
    // The square test is a cheap first pass and also guards the next line: coordinates may differ
    // by nearly 2^32, and squaring that would overflow 64 bits.
    if (std::llabs(dx) >= r || std::llabs(dy) >= r) continue;
    // The squares are shifted back to 16.16 before adding. For a 2 m radius the limit is 262144,
    // and an offset of 1 m on both axes gives 131072, which is inside.
    if (((dx * dx) >> 16) + ((dy * dy) >> 16) >= ((r * r) >> 16)) continue;
    car.race.lastCircleHit = static_cast<uint8_t>(i);
    uint8_t event = 0;
    const char* text = nullptr;
    // With routeChecker at 1, circle index 2 means one was skipped and raises event 2 without
    // advancing; index 1 moves routeChecker to 2; index 0 was passed before and is ignored.
    if (c.Restricted()) {
      event = 3;
      text = Tx(TX_3g_restarea);
    } else if (c.RouteIndex() > car.race.routeChecker) {
      event = 2;
      text = Tx(TX_3g_rt_wrong);
    } else if (c.RouteIndex() == car.race.routeChecker) {
      ++car.race.routeChecker;
    }
    if (event == 0) continue;
    const int32_t row = car.PlayerRow();
    // The message, sound and time packet belong to the local car, while the event below comes from
    // the active host. A local car on the host therefore gets both.
    if (local) {
      ReportMessage(text, kFailureColour);
      RulePlayUiSound(UiSound::kInvalidKey);
      if (row >= 0 && !gMprPlaying) {
        const uint8_t packet[4] = {TypeByte(PacketType::kTimeAdded), static_cast<uint8_t>(PlayerIdOfRow(row)), 45, 2};
        RuleSend(StepSend::kQueue, packet, sizeof packet);
      }
    }
    if (row >= 0 && IsActiveHost()) SendPlayerEvent(car, event);
  }
}

// Item 5: the layout's lap-timing lines. The line index is checked against
// the count in force (a layout cleared mid-lap reports nothing).
void CheckLayoutLines(Car& car) {
  const int32_t count = std::min(gLayoutCheckpointCount, 4);
  if (count <= 0) return;
  // Maps the number of the next checkpoint to an array index, with count + 1 standing for the
  // first line again. With 3 lines, 1 gives 0, 3 gives 2 and 4 gives 0; 0 gives -1, which the
  // range test below refuses.
  const auto lineIndex = [count](int32_t next) { return next == count + 1 ? 0 : next - 1; };
  const int32_t index = lineIndex(car.race.nextCheckpoint);
  if (index < 0 || index >= count) return;
  // In this mode the first line is met by coming to a stop, wherever the car is, and not by
  // crossing. The other lines still need a crossing.
  if (index == 0 && gLessonFinishOnStop) {
    if (car.race.stopped) CheckpointReached(1, &car, 0);
    return;
  }
  const LayoutCheckpointLine& line = gLayoutCheckpoints[index];
  const int64_t dx = int64_t{car.position.x} - line.x, dy = int64_t{car.position.y} - line.y;
  const int64_t s = FixedDot(dx, dy, line.forward);
  // Being behind the line arms it. A crossing needs one step behind and a later one in front, so a
  // car that starts out in front does not trigger it.
  if (s < 1) {
    car.race.behindLine = 1;
    return;
  }
  if (!car.race.behindLine) return;
  // Disarmed before the width test, so passing beside the line uses up the attempt and the car
  // must get behind it again.
  car.race.behindLine = 0;
  const int64_t across = FixedDot(dx, dy, line.lateral);
  // The half width limits the distance beyond the line as well as the distance to the side, so a
  // car that jumps far past the line in one step is not counted.
  if (std::llabs(s) >= line.halfWidth || std::llabs(across) >= line.halfWidth) return;
  CheckpointReached(index + 1, &car, 0);
  car.race.checkpointSpeed = car.speed;
  // nextCheckpoint is read again because CheckpointReached has run in between.
  const int32_t next = lineIndex(car.race.nextCheckpoint);
  if (next < 0 || next >= std::min(gLayoutCheckpointCount, 4)) return;
  const LayoutCheckpointLine& n = gLayoutCheckpoints[next];
  // Arms the next line from the position of the line just crossed, not the car's. If that line
  // lies behind the next one, the next is armed at once; otherwise the car must first get behind
  // it.
  car.race.behindLine = FixedDot(int64_t{line.x} - n.x, int64_t{line.y} - n.y, n.forward) < 1 ? 1 : 0;
}

// Item 6: path distance, interpolated node, lateral offset and lane. False
// when the car is not between the two nodes.
bool UpdateLateralPosition(Car& car, PathFollower& f, const PathNode& n, const PathNode& m, float a, float b) {
  // The car must be at or past the first node and not past the second. Written as a negated test
  // so that a NaN is refused too.
  if (!(a >= 0.0f && b <= 0.0f)) {
    car.race.wrongWaySteps = 0;
    return false;
  }
  const float d = a - b;
  // The share of the way from n to m: 3 m past n and 1 m short of m gives 0.75. Nodes that nearly
  // coincide give 0 instead of a division by almost zero.
  const float t = std::abs(d) <= 0.001f ? 0.0f : std::clamp(a / d, 0.0f, 1.0f);
  // The finish node begins the lap, so its own stored distance is taken as 0. Halfway from it to a
  // node at 20 the result is 10, even if the finish node stores the full lap length.
  const bool fromFinish = f.path && f.node == f.path->checkpointNodes[0];
  car.race.pathDistance = fromFinish ? t * m.distance : n.distance + t * (m.distance - n.distance);
  f.interpolated.Interpolate(n, m, t);
  const PathNode& p = f.interpolated;
  const float offset = p.LateralOffset(car.position.x, car.position.y);
  car.lateralOffset = offset;
  car.lane = p.LateralSlot(car.position.x, car.position.y);
  // More than 20 m outside the limits a local car is flagged for a reset. The position is still
  // valid, so the function goes on to return true.
  if (offset < p.leftLimit - 20.0f || offset > p.rightLimit + 20.0f) {
    if (!car.parked) car.FlagReset();
    car.race.wrongWaySteps = 0;
  }
  return true;
}

// A step forward onto the race path's half-distance node before the first
// line crossing: the car is out on its first lap.
void NoteFirstLapHalf(Car& car, const PathFollower& f) {
  if (!car.race.beforeFirstCrossing || !f.path || f.path != gTrackWorld->racePath) return;
  int32_t progress = 0, half = 0;
  // Needs the exact half-distance node. That works because FollowPath advances one node at a time
  // and calls this after a forward step, so the node cannot be jumped over.
  if (LapProgress(*f.path, f.node, &progress, &half) && progress == half) car.race.firstLapHalfPassed = 1;
}

// Items 4 to 6: the follower's node steps, the layout's lines and the
// position on the path. False when the car is not between its two nodes
// (the update ends without the lap-analysis frame).
bool FollowPath(Car& car, uint32_t learn) {
  PathFollower& f = *car.pathFollower;
  if (!f.path) return true;
  const std::vector<PathNode>& nodes = f.path->nodes;
  const int32_t count = static_cast<int32_t>(nodes.size());
  // True here, and for a missing path, means there is nothing to follow; the caller still writes
  // its lap frame.
  if (count < 2 || f.node < 0 || f.node >= count) return true;
  const bool closed = (f.path->flags & 1u) != 0;
  const bool local = car.parked == 0;
  int32_t n = f.node, m = f.NextNode();
  float a = Along(car, nodes[n]), b = Along(car, nodes[m]);
  // Stepping back needs motion against both nodes' directions, stepping forward only motion along
  // the second. A car standing still does neither and stays on its pair.
  if (VelocityAlong(car, nodes[m]) <= 0.0f) {
    if (VelocityAlong(car, nodes[n]) < 0.0f) {
      // Rolling back with the nose along the path is no wrong way, nor is it judged without a race
      // path or with a layout start. Only a car facing backwards raises the counter.
      if (ForwardAlong(car, nodes[n]) >= 0.0f || !gTrackWorld->racePath || gLayoutStart.defined) {
        if (car.speed < 1.0f) car.ClearWrongWay();
      } else {
        ++car.race.wrongWayCounter;
      }
      if (a < 0.0f) {
        if (!gWrongWayRule) {
          // Steps back are counted during an active hot lap, and forward steps below take them off
          // again. Testing for exactly 5 invalidates the lap once as the count climbs, not on each
          // further step.
          if (gRaceState.hotLapActive && ++car.race.wrongWaySteps == 5) gRaceState.InvalidateHotLap(3);
        } else {
          car.CheckWrongWay();
        }
        // An open path has no node before the first, so the pair stays, and a local car more than
        // 20 m short of it is put back.
        if (n == 0 && !closed) {
          if (local && a < -20.0f) ResetOntoPath(car, nodes[n]);
        } else {
          // The node being left is toggled before the index changes. A forward step toggles the
          // node it arrives at, so crossing a given node toggles that same node in either
          // direction.
          f.ToggleNodeCells(n);
          m = n;
          n = n == 0 ? count - 1 : n - 1;
          f.node = n;
          b = a;
          a = Along(car, nodes[n]);
        }
      }
    }
  } else {
    car.ClearWrongWay();
    if (b > 0.0f) {
      if (car.race.wrongWaySteps > 0) --car.race.wrongWaySteps;
      // The last pair of an open path has no successor; more than 20 m past its end a local car is
      // put back.
      if (!closed && n == count - 2) {
        if (local && b > 20.0f) ResetOntoPath(car, nodes[m]);
      } else {
        // The old second node becomes the first, so its distance moves from b to a. The cells are
        // toggled after the index changes, and NextNode relies on the new index.
        n = m;
        f.node = n;
        f.ToggleNodeCells(n);
        m = f.NextNode();
        a = b;
        b = Along(car, nodes[m]);
        NoteFirstLapHalf(car, f);
        // The track's own checkpoints count only when the layout defines none, otherwise
        // CheckLayoutLines alone reports laps.
        if (gTrackWorld->racePath && gLayoutCheckpointCount == 0) {
          // The path holds four checkpoint nodes whatever the world counts.
          const int32_t lines = std::min(gTrackWorld->checkpointCount, 4);
          for (int32_t k = 0; k < lines; ++k) {
            if (f.node == f.path->checkpointNodes[k]) CheckpointReached(k + 1, &car, 1);
          }
        }
        // Rubber is laid once per node reached, and only if the car has not already passed the
        // following node too.
        if (learn && car.race.rubber && b <= 0.0f && !car.race.finishedFlag) LayRubber(car, *f.path);
      }
    }
  }
  // Kept on the car as well, so that RequestReset still has a last known node after the follower
  // has lost the path.
  car.pathNode = f.node;
  CheckLayoutLines(car);
  // A put-back moved the car: the pair is taken again where it stands.
  a = Along(car, nodes[n]);
  b = Along(car, nodes[m]);
  return UpdateLateralPosition(car, f, nodes[n], nodes[m], a, b);
}

}  // namespace

// Counts nodes from the start line with wrap-around. With 100 nodes and the start at 90, node 10
// gives a progress of 20 and a half of 50. On a bad index it returns false and leaves both outputs
// untouched.
bool LapProgress(const TrackPath& path, int32_t node, int32_t* progress, int32_t* half) {
  const int32_t n = static_cast<int32_t>(path.nodes.size());
  const int32_t start = path.checkpointNodes[0];
  if (n <= 0 || start < 0 || start >= n || node < 0 || node >= n) return false;
  // The lap line is both start and finish of the lap path.
  const int32_t finish = start;
  *half = (((finish - start + n) % n) + n) / 2;
  *progress = (node - start + n) % n;
  return true;
}

int32_t LapLineCount() {
  if (gLayoutCheckpointCount != 0) return gLayoutCheckpointCount;
  return gTrackWorld ? gTrackWorld->checkpointCount : 0;
}

void SendPlayerEvent(Car& car, uint8_t code) {
  // A car without a slot has no id to report, so nothing is sent. The code goes out unchanged as
  // the packet's last byte.
  const int32_t id = PlayerIdOfRow(car.PlayerRow());
  if (id < 0) return;
  const uint8_t packet[4] = {TypeByte(PacketType::kSessionRequest), 9, static_cast<uint8_t>(id), code};
  // Sent from the step only: after the step, in its order.
  gStepOutputs.Send(StepSend::kQueue, packet, sizeof packet);
  gStepOutputs.FlushQueue();
}

void UpdateRaceProgress(Car& car, float dt, uint32_t learn) {
  PlanViewProfiles(car, dt);
  if (car.parked && !car.enabled) return;  // a remote car not simulated in full
  CheckLayoutCircles(car);
  // Nodes are followed only when EnsureLocated returns zero. Otherwise this update skips the steps
  // and goes straight to the lap frame.
  if (gTrackWorld && car.pathFollower && !car.pathFollower->EnsureLocated(car.position.x, car.position.y)) {
    if (!FollowPath(car, learn)) return;
  }
  if (car.lapDataState == 2) RafWriter::WriteFrame(car);
}

void PendingReset(Car& car) {
  if (car.parked || car.race.pendingReset != 1) return;
  // Online, without the 0x80 host option, the reset is handed on as an event. The state moves to 2
  // so that the event goes out once.
  if (gMultiplayerOn && !(gHostOptions & 0x80u)) {
    SendPlayerEvent(car, 2);
    car.race.pendingReset = 2;
    return;
  }
  RequestReset(car, 0);
}

void RequestReset(Car& car, uint32_t report) {
  if (!car.CanRequestReset()) return;
  if (car.stepCounter - car.lastResetStep < 200) return;
  // Stamped before the remaining checks, so an attempt refused further down also starts the
  // 200-step wait.
  car.lastResetStep = car.stepCounter;
  const int32_t row = car.PlayerRow();
  if (row < 0 || !car.pathFollower) return;
  // A follower that lost the path (the car lies too far off for it to find
  // a node) leaves the request to name the node the car was last on.
  if (car.pathFollower->node < 0 && car.pathNode < 0) return;
  if (report && gMultiplayerOn && !(gHostOptions & 0x80u)) {
    ReportMessageSystem(Tx(TX_3g_no_reset));
    return;
  }
  uint8_t packet[kResetRequestBytes];
  car.FillResetRequest(packet, static_cast<uint8_t>(PlayerIdOfRow(row)));
  if (gMultiplayerOn) {
    RuleSend(StepSend::kToHost, packet, kResetRequestBytes);
    return;
  }
  // Offline there is no host to judge the request, so it is checked here. An allowed one is queued
  // and recorded; the car is not moved by this function.
  const int32_t verdict = CheckResetRequest(car, packet, kResetRequestBytes, row);
  if (verdict == kResetAllowed) {
    RuleSend(StepSend::kQueueAndRecord, packet, kResetRequestBytes);
  } else if (verdict <= kResetYellowFlag && report) {
    ShowResetRefusal(verdict);
  }
}

void ResetOntoPath(Car& car, const PathNode& node) {
  const float h = car.halfWidth;
  float lat = car.lateralOffset;
  // A car that is wholly within the limits with no wheel on those surface kinds keeps its place
  // and is only turned to the node's angle.
  if (!car.AnyWheelOnKind4Or8() && lat >= node.leftLimit + h && lat <= node.rightLimit - h) {
    car.ResetState(ComputeNodeAngle(node, lat), 1, 0);
  } else {
    // The outer max decides when the road is narrower than the car: the left edge plus half a car
    // width wins.
    lat = std::max(node.leftEdge + h, std::min(lat, node.rightEdge - h));
    // The sideways unit vector is the direction turned right, (dir[1], -dir[0]). For a node
    // heading along +y, an offset of 2 m moves the place 2 m along +x.
    const int64_t px = RoundToInt(65536.0f * lat * node.dir[1]);
    const int64_t py = RoundToInt(65536.0f * lat * -node.dir[0]);
    car.position = {static_cast<int32_t>(static_cast<uint32_t>(int64_t{node.x} + px)),
                    static_cast<int32_t>(static_cast<uint32_t>(int64_t{node.y} + py)), node.z};
    car.ResetState(ComputeNodeAngle(node, lat), 1, 1);
  }
  car.engine.ResetIdle();
}

void LayRubber(Car& car, TrackPath& path) {
  if (!car.pathFollower) return;
  const int32_t index = car.pathFollower->node;
  if (index < 0 || index >= static_cast<int32_t>(path.nodes.size())) return;
  PathNode& node = path.nodes[static_cast<size_t>(index)];
  const float h = car.halfWidth;
  const float lat = node.LateralOffset(car.position.x, car.position.y);
  if (!(lat >= node.leftEdge - 2.0f * h && lat <= node.rightEdge + 2.0f * h)) return;
  float load[2] = {0.0f, 0.0f}, use[2] = {0.0f, 0.0f};  // left, right
  const float weight = 9.81f * car.mass;
  for (int32_t i = 0; i < car.wheelCount && i < 4; ++i) {
    const CarWheel& w = car.wheels[i];
    // The wheel's load as a share of the car's weight. Standing evenly on four wheels, each gives
    // 0.25 and each side sums to 0.5.
    const float f = weight > 0.0f ? w.normalForce / weight : 0.0f;
    const int side = w.side > 0.0f ? 1 : 0;
    load[side] += f;
    if (w.slipLimit > 0.0f) use[side] += f * std::min(w.displayedSlip, w.slipLimit) / w.slipLimit;
  }
  const auto unit = [](float v) { return std::clamp(v, 0.0f, 1.0f); };
  // Moves the laid line towards the heavier side: 0.8 on the right and 0.2 on the left shift it by
  // 0.6 of the half width. Equal loads leave it centred.
  const float shift = unit(load[1]) - unit(load[0]);
  // Squared, so light use leaves little: half of the available slip counts as a quarter.
  const float ul = unit(use[0]) * unit(use[0]), ur = unit(use[1]) * unit(use[1]);
  const auto across = [&node](float v) { return std::clamp(v, node.leftLimit, node.rightLimit); };
  const float c = across(lat + shift * h);
  const float left = across(c - h), right = across(c + h);
  const float r = gConfig.rubberLay;
  RubberSample* s = node.samples;
  // The band widens four times faster than it narrows. With r at 1 and the left edge stored at -3,
  // a car at -4 moves it by -0.1, but one at -2 only by 0.025. The right edge below mirrors this.
  s[0].offset += (left > s[0].offset ? 0.025f * r : 0.1f * r) * (left - s[0].offset);
  s[0].value += 0.05f * r * (ul - s[0].value);
  s[1].offset += 0.05f * r * (c - s[1].offset);
  s[1].value += 0.05f * r * (ul + ur - s[1].value);
  s[2].offset += (right < s[2].offset ? 0.025f * r : 0.1f * r) * (right - s[2].offset);
  s[2].value += 0.05f * r * (ur - s[2].value);
  node.ProjectSamplePoints(nullptr);
}

void SendDelayedPackets(Car& car) {
  const int32_t row = car.PlayerRow();
  const int32_t id = PlayerIdOfRow(row);
  // Zero means idle. A running countdown drops by one per call and is due on the call that reaches
  // zero; it is tested before the id, so it runs out even for a car without one.
  const auto due = [](int32_t& countdown) { return countdown != 0 && --countdown == 0; };
  // Each value goes out within its range: a bar is never negative nor
  // beyond the car's limit, a percentage never beyond 100.
  if (due(car.delayedPacketCountdowns[0]) && id >= 0) {
    float springMin = 0, springMax = 0, damperMin = 0, damperMax = 0, barMax = 0;
    car.GetWeightScaledLimits(&springMin, &springMax, &damperMin, &damperMax, &barMax);
    const auto bar = [barMax](float v) {
      if (!std::isfinite(v) || v < 0.0f) return 0.0f;
      return std::isfinite(barMax) && barMax > 0.0f && v > barMax ? barMax : v;
    };
    uint8_t packet[16] = {TypeByte(PacketType::kLiveSettings), static_cast<uint8_t>(id), 0, 0};
    PutPacketU32(packet + 4, std::clamp<uint32_t>(car.liveBrakeBalance, 5, 95));
    PutPacketF32(packet + 8, bar(car.liveAntiRoll[1]));   // front
    PutPacketF32(packet + 12, bar(car.liveAntiRoll[0]));  // rear
    RuleSend(StepSend::kQueueAndRecord, packet, sizeof packet);
  }
  // The pit strategy as the driver last set it (the slot keeps the one in
  // force until the packet is applied).
  if (due(car.delayedPacketCountdowns[1]) && id >= 0) {
    const PitStrategy& s = gConfig.pit;
    const uint8_t packet[8] = {TypeByte(PacketType::kPitInstructions),
                               static_cast<uint8_t>(id),
                               0,
                               0,
                               std::clamp<uint8_t>(s.fuelStart, 1, 100),
                               std::min<uint8_t>(s.fuelPit, 100),
                               std::min<uint8_t>(s.tyreLimit, 90),
                               static_cast<uint8_t>(s.strategy & 0x1)};
    RuleSend(StepSend::kQueueAndRecord, packet, sizeof packet);
  }
  // The field is a byte and the helper needs a 32-bit reference, so it is counted in a copy and
  // written back below.
  int32_t option = car.race.optionCountdown;
  if (due(option) && id >= 0) {
    const uint8_t packet[4] = {TypeByte(PacketType::kCameraView), static_cast<uint8_t>(id), car.race.option, 0};
    RuleSend(StepSend::kQueueAndRecord, packet, sizeof packet);
  }
  car.race.optionCountdown = static_cast<uint8_t>(option);

  // The false start, measured from where the car was placed (its last
  // reset: the start place before the green light).
  if (!gTrackWorld) return;
  const int32_t* start = car.race.resetPosition;
  const int32_t moved =
      IntHypot2(static_cast<int32_t>(static_cast<uint32_t>(car.position.x) - static_cast<uint32_t>(start[0])),
                static_cast<int32_t>(static_cast<uint32_t>(car.position.y) - static_cast<uint32_t>(start[1])));
  const bool green = gTrackWorld->startLightState == 4;
  if (gLayoutStart.defined) {
    // With a layout start, green alone is not enough: the car's own start step must have come as
    // well.
    if (green && car.stepCounter >= car.race.raceStartStep) return;
    if (moved >= 32768 && car.race.falseStart == 0 && row >= 0) SendAutocrossFalseStart(car, row);
    return;
  }
  if (green || !IsRaceSession() || car.race.falseStart >= 2) return;
  // Half a metre (32768) is a jump start, and 6 m online is reported as event 4. The larger
  // distance is tested first, and setting 2 stops the checks for this car from then on.
  if (moved >= 6 * 65536 && gMultiplayerOn) {
    SendPlayerEvent(car, 4);
    car.race.falseStart = 2;
    gFalseStartSeen = 1;
  } else if (moved >= 32768 && car.race.falseStart == 0) {
    if (row >= 0) SendJumpStartPenalty(car, row);
    gFalseStartSeen = 1;
  }
}

bool IsLapTimeShown(const Car& car) {
  const int32_t e = car.stepCounter - car.race.lapStartStep;
  // The last lap's time shows for 1200 steps after a new lap begins, and again for under 1200
  // steps once the current lap has run longer. With a last time of 9000 that is steps 0 to 1199
  // and 9001 to 10199.
  if (e < 1200) return car.race.lapsDone >= 1;
  return e > car.race.lastTime && e - car.race.lastTime < 1200;
}

// Compares without regard to case, against the car's skin when which is 0 and against the helmet
// skin otherwise.
int32_t MatchesName(const Car& car, uint32_t which, const char* name) {
  if (!name) return 0;
  const CarLook* look = FindLook(car);
  const char* own = !look ? "" : which == 0 ? look->skinTextureName : look->helmetSkin.fileName;
  return strcasecmp(own, name) == 0 ? 1 : 0;
}
