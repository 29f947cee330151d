// The computer driver's pit stops and fuel strategy: the pit decision at
// the last split of a lap, the lap-line decisions after the race and in
// qualifying, the pit route built from the path's pit lane, the manoeuvre
// into a pit box and out of it, the way into the garage after the race, and
// the fuel load and stint count.
#include "race/aipitstop.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "base/fixedmath.h"
#include "base/frame.h"
#include "net/packettype.h"
#include "base/report.h"
#include "base/simmath.h"
#include "base/textutil.h"
#include "race/aidriver.h"
#include "race/racerules.h"
#include "race/racestate.h"
#include "net/transport.h"
#include "services/session.h"
#include "ui/msglines.h"
#include "vehicle/car.h"
#include "vehicle/pitstop.h"
#include "world/follower.h"
#include "world/knowledge.h"
#include "world/racingline.h"
#include "world/trackworld.h"
#include "world/worldobject.h"

namespace {

using sim::kPi;
// Lateral and braking acceleration of the pit manoeuvre (m/s^2).
constexpr float kPitAccel = 6.936651f;
// How near a manoeuvre's point counts as reached (m).
constexpr float kPitMargin = 1.5f;
constexpr int32_t kStopGoSteps = 1000;
// Below this speed (m/s) a car braking in its garage is handed to the
// stopped state, which parks it.
constexpr float kGarageStopSpeed = 1.0f;
// The transitions into and out of the pit lane start this many nodes long.
constexpr int32_t kFirstTransition = 6;
// The laps of a timed race are at most this many.
constexpr int64_t kMaxStrategyLaps = 10000;

float Metres(int64_t v) { return static_cast<float>(v) * (1.0f / 65536.0f); }
int32_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

// (p - b) along and across a unit direction d (m; across positive to the
// right of d).
float AlongOf(int64_t px, int64_t py, int64_t bx, int64_t by, const float* d) {
  return Metres(px - bx) * d[0] + Metres(py - by) * d[1];
}
float AcrossOf(int64_t px, int64_t py, int64_t bx, int64_t by, const float* d) {
  return Metres(px - bx) * d[1] - Metres(py - by) * d[0];
}

// d turned by `angle` radians (positive to the left), z 0.
void Turned(const float* d, float angle, float* out) {
  float s, c;
  sim::SinCos(angle, s, c);
  const float x = c * d[0] - s * d[1];
  const float y = s * d[0] + c * d[1];
  out[0] = x;
  out[1] = y;
  out[2] = 0.0f;
}

float AsinClamped(float v) { return static_cast<float>(sim::Asin(static_cast<double>(std::clamp(v, -1.0f, 1.0f)))); }

// The pit box at `index`, null when the track has none there.
const MeshObject* PitBoxAt(int32_t index) {
  const TrackWorld* world = gTrackWorld;
  if (!world || index < 0 || index >= std::min(world->pitBoxCount, 32)) return nullptr;
  return world->pitBoxes[index];
}

}  // namespace

// ---------------------------------------------------------------------------
// Fuel

FuelStrategyRace CurrentFuelStrategyRace() {
  FuelStrategyRace race;
  const TrackWorld* world = gTrackWorld;
  race.hasPath = world && world->aiPath && !world->aiPath->nodes.empty();
  race.closed = race.hasPath && (world->aiPath->flags & 1) != 0;
  race.pitBoxes = world && world->pitBoxCount > 0;
  race.stopRequired = (gHostOptions & 64u) != 0;
  race.raceLength = gRaceState.raceLength;
  return race;
}

int32_t FuelStrategy(const AiKnowledge& k, const FuelStrategyRace& race, int32_t qualifying, int32_t* stints) {
  if (!race.hasPath) return 0;
  const int32_t length = race.raceLength;
  if (length == 0) return 50;
  const auto positive = [](float v) { return std::isfinite(v) && v > 0.0f; };
  if (!positive(k.lapTime) || !positive(k.fuelPerLap) || !positive(k.tankCapacity)) {
    *stints = 1;
    return 100;
  }
  int64_t laps;
  if (qualifying) {
    laps = race.closed ? 3 : 1;
  } else if (length >= 191) {
    const double hours = std::min(length, 238) - 190;
    laps = static_cast<int64_t>(RoundToInt(static_cast<float>(hours * 3600.0 / k.lapTime - 0.499999)));
  } else if (length <= 100) {
    laps = length;
  } else {
    laps = (length - 90) * 10;
  }
  laps = std::clamp<int64_t>(laps, 0, kMaxStrategyLaps);
  int64_t n = (!qualifying && race.pitBoxes && length >= 2 && race.stopRequired) ? 2 : 1;
  if (n > laps) return 1;
  for (; n <= laps; ++n) {
    const int64_t perStint = laps / n + 1;
    const float exact = static_cast<float>(perStint) * k.fuelPerLap * 1.05f * 100.0f / k.tankCapacity;
    const int32_t percent = RoundToInt(exact + 0.5f);
    if (percent <= 100) {
      *stints = static_cast<int32_t>(n);
      return percent;
    }
    if (!race.pitBoxes) {
      *stints = 1;
      return 100;
    }
  }
  return 1;
}

int32_t FuelStrategy(const AiKnowledge& k, int32_t qualifying, int32_t* stints) {
  return FuelStrategy(k, CurrentFuelStrategyRace(), qualifying, stints);
}

void MakeFuelPacket(uint8_t out[8], uint8_t playerId, int32_t percent) {
  const uint8_t p = static_cast<uint8_t>(std::clamp(percent, 0, 255));
  const uint8_t packet[8] = {TypeByte(PacketType::kPitInstructions), playerId, 0, 0, p, p, 30, 1};
  std::memcpy(out, packet, sizeof packet);
}

int32_t AiDriver::ReportFuelStrategy(RaceSlot& slot, int32_t qualifying) {
  if (line.nodes.empty() && !LoadPathInfo()) return 0;
  int32_t stints = 1;
  const int32_t percent = FuelStrategy(line, qualifying, &stints);
  uint8_t packet[8];
  MakeFuelPacket(packet, slot.info.playerId, percent);
  if (std::memcmp(packet + 4, slot.info.strategy, 4) != 0) {
    QueueGamePacket(packet, sizeof packet);
    FlushGamePackets(0);
  }
  char name[sizeof slot.info.name + 1];
  std::memcpy(name, slot.info.name, sizeof slot.info.name);
  name[sizeof slot.info.name] = 0;
  char text[160];
  std::snprintf(text, sizeof text, "%s : %.2f l/lap - fuel %d%% (%d stint%s)", name,
                static_cast<double>(line.fuelPerLap), percent, stints, PluralSuffix(stints));
  Reports().ShowMessage(text, kColourDefault);
  return 1;
}

// ---------------------------------------------------------------------------
// Decisions

int32_t AiDriver::NeedsTyreService() const {
  if (!car) return 0;
  const int32_t count = std::clamp(car->wheelCount, 0, 4);
  for (int32_t i = 0; i < count; ++i) {
    const CarWheel& w = car->wheels[i];
    const TyreShape& shape = car->tyreShapes[w.axle & 1];
    if (w.springSet > 0.03f * shape.radius * 0.125f) return 1;
    if (w.arm2Bend > 0.333f * shape.arm2Length * 0.125f) return 1;
    if (w.arm1Bend > 0.333f * shape.arm1Length * 0.125f) return 1;
    if (std::fabs(w.toe) > kPi / 64.0f) return 1;
    if (w.NeedsNewTyres(70)) return 1;
  }
  return 0;
}

void AiDriver::OnSplitLine(int32_t split) {
  const TrackWorld* world = gTrackWorld;
  if (!car || !world || state != AI_RACING || !pitRouteOk || pitPlan != 0) return;
  if (split != LapLineCount()) return;
  const CarRaceState& r = car->race;
  // A drive-through penalty: through the lane without a stop.
  if (r.penalty == 1 || r.penalty == 2) {
    pitPlan = 1;
    return;
  }
  // No boxes, or the last lap of the race: no stop.
  const int32_t boxes = std::clamp(world->pitBoxCount, 0, 32);
  if (boxes == 0) return;
  const int32_t laps = IsRaceSession() ? SessionRaceLaps() : 0;
  const int32_t done = r.lapsCompleted;
  if (laps > 0 && done >= laps - 1) return;
  // A stop-go penalty, worn tyres, fuel for less than a lap and a half, or
  // the stop the host's option asks for in the last three laps.
  uint8_t plan = 0;
  const float perLap = line.fuelPerLap * 1.05f;
  if (r.penalty == 3 || r.penalty == 4) {
    plan = 2;
  } else if (NeedsTyreService()) {
    plan = 3;
  } else if (perLap > 0.0f && std::isfinite(perLap) && car->fuel / perLap < 1.5f) {
    plan = 3;
  } else if (laps > 0 && (gHostOptions & 64u) != 0 && r.pitStops == 0 && laps - done <= 3) {
    plan = 3;
  }
  if (plan == 0) return;
  pitPlan = plan;
  if (plan == 3) pitLap = static_cast<uint16_t>(done + 1);
  // The box, drawn at random.
  pitBox = static_cast<uint8_t>((StepRandom() & 0xFFFFu) % static_cast<uint32_t>(boxes));
}

void AiDriver::OnLapLine() {
  if (!car) return;
  const TrackWorld* world = gTrackWorld;
  const bool closed = world && world->aiPath && (world->aiPath->flags & 1) != 0;
  if (state == AI_RACING) {
    if (!car->race.finishedFlag) {
      // Only a qualifying run ends here.
      if (gSessionPhase != SessionPhase::kQualifying) return;
      if (static_cast<int32_t>(car->race.lapsDone) - static_cast<int32_t>(pitLap) < (closed ? 3 : 1)) return;
    }
    if (!closed) {
      SetState(AI_PULL_OVER);
      return;
    }
    SetState(AI_COOL_DOWN);
    if (!pitRouteOk || world->speedZoneCount <= 0) return;
    int32_t index = -1;
    if (!gRaceState.FindSlotOfCar(car, &index) || index < 0) return;
    // The garage of slot i is pit box i + 1; the car drives into it as
    // into a pit box (DrivePitBox) and stands in it the way a car placed in
    // that box faces (its heading, not the reverse of a garage's).
    const MeshObject* garage = PitBoxAt(index + 1);
    if (!garage) return;
    pitBox = static_cast<uint8_t>(index + 1);
    boxX = garage->x;
    boxY = garage->y;
    boxZ = 0;
    float s, c;
    sim::SinCos(garage->heading, s, c);
    boxDir[0] = -s;
    boxDir[1] = c;
    boxDir[2] = 0.0f;
    pitPlan = 4;
  } else if (state == AI_COOL_DOWN) {
    const uint32_t r = StepRandom() & 0xFFFFu;
    countdown = ((r >> 2) / 10u) + 100u;
  }
}

// ---------------------------------------------------------------------------
// The pit route

float AiDriver::ProjectToNode(PathNode& point, const AiNode& node) {
  const float dx = Metres(int64_t{point.x} - node.x), dy = Metres(int64_t{point.y} - node.y);
  const float along = dx * node.direction[0] + dy * node.direction[1];
  const float dot = point.dir[0] * node.direction[0] + point.dir[1] * node.direction[1];
  const float t = std::fabs(dot) > 1e-4f ? -along / dot : 0.0f;
  point.x = Wrap(int64_t{point.x} + RoundToInt(t * point.dir[0] * 65536.0f));
  point.y = Wrap(int64_t{point.y} + RoundToInt(t * point.dir[1] * 65536.0f));
  const float ex = Metres(int64_t{point.x} - node.x), ey = Metres(int64_t{point.y} - node.y);
  return node.offset + (ex * node.direction[1] - ey * node.direction[0]);
}

float AiDriver::DistanceSqToNode(const AiNode& node) const {
  if (!car) return 0.0f;
  const float dx = Metres(int64_t{car->position.x} - node.x), dy = Metres(int64_t{car->position.y} - node.y);
  return dx * dx + dy * dy;
}

namespace {

// One transition between the line and the pit lane: its curve and its
// length in line nodes.
struct Transition {
  KnowledgeSegment seg;
  int32_t length = 0;
};

// One transition's curve between line nodes `first` and `last`, built with
// the line node `joined` (where it meets the pit lane) turned for the
// while to the direction of the lane's end `laneEnd`, so that the curve
// leaves or joins the lane along it; the line node is left as it was.
bool BuildTransition(KnowledgeSegment* seg, const TrackPath& path, AiKnowledge& line, uint32_t joined,
                     const PathNode& laneEnd, uint32_t first, uint32_t last, float firstOffset, float lastOffset,
                     float halfWidth) {
  AiNode& node = line.nodes[joined];
  float saved[3];
  std::memcpy(saved, node.direction, sizeof saved);
  node.direction[0] = laneEnd.dir[0];
  node.direction[1] = laneEnd.dir[1];
  node.direction[2] = 0.0f;
  seg->unclamped = 1;
  const bool ok = seg->Build(path, line.nodes.data(), first, last, firstOffset, lastOffset, halfWidth);
  std::memcpy(node.direction, saved, sizeof saved);
  return ok;
}

// Grows a transition from kFirstTransition nodes while its curve stays on
// the road; the last length that stayed on it (5 when the first already
// leaves). `make` builds the segment for a length.
template <typename Make>
bool GrowTransition(const TrackPath& path, const AiKnowledge& line, float halfWidth, int32_t limit, Make make,
                    Transition* out) {
  int32_t k = kFirstTransition;
  for (; k <= limit; ++k) {
    KnowledgeSegment seg;
    if (!make(k, &seg)) return false;
    if (seg.LeavesRoad(path, line.nodes.data(), halfWidth)) break;
  }
  out->length = std::max(k - 1, kFirstTransition - 1);
  return make(out->length, &out->seg);
}

}  // namespace

int32_t AiDriver::BuildPitRoute() {
  pitRoute.Clear();
  TrackWorld* world = gTrackWorld;
  const TrackPath* path = world ? world->aiPath : nullptr;
  if (!path || !car || line.nodes.size() != path->nodes.size()) return 0;
  const int32_t N = static_cast<int32_t>(path->nodes.size());
  if (N < kFirstTransition) return 0;
  // The lane's nodes from its first pit-lane node on.
  const std::vector<PathNode>& lane = path->secondNodes;
  size_t first = lane.size();
  for (size_t i = 0; i < lane.size(); ++i)
    if (lane[i].kind & 8) {
      first = i;
      break;
    }
  if (first >= lane.size()) return 0;
  const int32_t P = static_cast<int32_t>(lane.size() - first);
  // Temporary nodes with the lane's places and directions (freed with the
  // build).
  std::vector<PathNode> copies(static_cast<size_t>(P));
  for (int32_t i = 0; i < P; ++i) {
    const PathNode& from = lane[first + static_cast<size_t>(i)];
    PathNode& to = copies[static_cast<size_t>(i)];
    to.kind = from.kind;
    to.x = from.x;
    to.y = from.y;
    to.z = from.z;
    std::memcpy(to.dir, from.dir, sizeof to.dir);
  }
  // The line node beside the lane's first node, and the lane's offset there.
  auto locator = std::make_unique<PathFollower>();
  const int32_t a = locator->Locate(copies.front().x, copies.front().y, 0);
  if (a < 0 || a >= N) return 0;
  const float offIn = ProjectToNode(copies.front(), line.nodes[static_cast<size_t>(a)]);
  const float halfWidth = view.bodyHalfWidth;
  const int32_t limit = N - 1;
  // The entry.
  Transition entry;
  const bool entryOk = GrowTransition(
      *path, line, halfWidth, limit,
      [&](int32_t k, KnowledgeSegment* seg) {
        const uint32_t e = static_cast<uint32_t>((a - k + N) % N);
        return BuildTransition(seg, *path, line, static_cast<uint32_t>(a), copies.front(), e, static_cast<uint32_t>(a),
                               line.nodes[e].offset, offIn, halfWidth);
      },
      &entry);
  if (!entryOk) return 0;
  const int32_t k = entry.length;
  const int32_t E = (a - k + N) % N;
  // The exit.
  locator = std::make_unique<PathFollower>();
  const int32_t b = locator->Locate(copies.back().x, copies.back().y, 0);
  locator.reset();
  if (b < 0 || b >= N) return 0;
  const int32_t x = (b + 1) % N;
  const float offOut = ProjectToNode(copies.back(), line.nodes[static_cast<size_t>(x)]);
  Transition exit;
  const bool exitOk = GrowTransition(
      *path, line, halfWidth, limit,
      [&](int32_t j, KnowledgeSegment* seg) {
        const uint32_t X = static_cast<uint32_t>((x + j) % N);
        return BuildTransition(seg, *path, line, static_cast<uint32_t>(x), copies.back(), static_cast<uint32_t>(x), X,
                               offOut, line.nodes[X].offset, halfWidth);
      },
      &exit);
  if (!exitOk) return 0;
  const int32_t j = exit.length;
  const int32_t X = (x + j) % N;
  // The route: the entry, the lane and the exit, ending on line nodes.
  const int32_t count = k + P + j;
  AiKnowledge& route = pitRoute;
  route.nodes.assign(static_cast<size_t>(count), AiNode{});
  route.nodeCount = static_cast<uint32_t>(count);
  std::vector<Vec3> lateral(static_cast<size_t>(count));
  const auto endNode = [&](int32_t at, int32_t lineNode) {
    const AiNode& src = line.nodes[static_cast<size_t>(lineNode)];
    route.nodes[static_cast<size_t>(at)] = src;
    const float* d = src.direction;
    const float* n = src.normal;
    lateral[static_cast<size_t>(at)] = {d[1] * n[2] - d[2] * n[1], d[2] * n[0] - d[0] * n[2], d[0] * n[1] - d[1] * n[0]};
  };
  endNode(0, E);
  entry.seg.FillPoints(*path, &route.nodes[0]);
  for (int32_t i = 0; i < P; ++i) {
    AiNode& n = route.nodes[static_cast<size_t>(k + i)];
    n.x = copies[static_cast<size_t>(i)].x;
    n.y = copies[static_cast<size_t>(i)].y;
    n.z = copies[static_cast<size_t>(i)].z;
  }
  // The copies' x, y as they lay in the lane (the two ends were projected).
  route.nodes[static_cast<size_t>(k)].x = lane[first].x;
  route.nodes[static_cast<size_t>(k)].y = lane[first].y;
  route.nodes[static_cast<size_t>(k + P - 1)].x = lane.back().x;
  route.nodes[static_cast<size_t>(k + P - 1)].y = lane.back().y;
  exit.seg.FillPoints(*path, &route.nodes[static_cast<size_t>(k + P - 1)]);
  endNode(count - 1, X);
  // The surface under the inner nodes.
  const LineSurroundings& probe = TrackWorldSurroundings();
  for (int32_t i = 1; i < count - 1; ++i) {
    AiNode& n = route.nodes[static_cast<size_t>(i)];
    const AiNode& prev = route.nodes[static_cast<size_t>(i - 1)];
    const AiNode& next = route.nodes[static_cast<size_t>(i + 1)];
    int32_t hitZ = 0;
    Vec3 normal{};
    uint32_t kind = 0;
    const FixedVec3 s = {n.x, n.y, Wrap(int64_t{n.z} - 20 * 65536)};
    const FixedVec3 v = {0, 0, -80 * 65536};
    if (probe.Probe(s, v, &hitZ, &normal, &kind)) {
      n.leftSurface = n.rightSurface = static_cast<uint8_t>(kind > 11 ? 0 : kind);
      n.z = Wrap(int64_t{hitZ} + static_cast<int64_t>(kProbeRaise));
      const float cx = Metres(int64_t{next.x} - prev.x), cy = Metres(int64_t{next.y} - prev.y);
      lateral[static_cast<size_t>(i)] = {cy * normal.z, -cx * normal.z, cx * normal.y - cy * normal.x};
    } else {
      n.leftSurface = prev.leftSurface;
      n.rightSurface = prev.rightSurface;
      n.z = prev.z;
      lateral[static_cast<size_t>(i)] = lateral[static_cast<size_t>(i - 1)];
    }
  }
  // The route's geometry; the nodes where it leaves and rejoins the line.
  if (!ComputeLineGeometry(route, false, lateral)) {
    pitRoute.Clear();
    return 0;
  }
  pitEntryNode = static_cast<uint32_t>(E);
  pitExitNode = static_cast<uint32_t>(X);
  return 1;
}

// ---------------------------------------------------------------------------
// Following the route

void AiDriver::EnterPitRouteAt(int32_t node) {
  if (pitPlan == 0 || onPitRoute || !pitRouteOk || pitRoute.nodes.empty()) return;
  if (node != static_cast<int32_t>(pitEntryNode)) return;
  onPitRoute = 1;
  routeNode = 0;
  ComputeCarModel(pitRoute, view);
  ComputeSpeedProfile(pitRoute, view, kProfileLive, 0.9f * kAiSkillGrip[skill], static_cast<int32_t>(pitExitNode),
                      false, line.nodes.data());
  if (pitPlan >= 2 && pitPlan <= 4) boxStage = 1;
}

void AiDriver::FollowPitRoute(int64_t px, int64_t py, AiNode* T) {
  const uint32_t count = static_cast<uint32_t>(pitRoute.nodes.size());
  if (routeNode < count &&
      AlongOf(px, py, pitRoute.nodes[routeNode].x, pitRoute.nodes[routeNode].y, pitRoute.nodes[routeNode].direction) > 0.0f)
    ++routeNode;
  if (routeNode >= count) {
    // The end of the route: a car bound for its garage takes it again.
    if (pitPlan != 4) pitPlan = 0;
    onPitRoute = 0;
    routeNode = 0;
    boxStage = 0;
    targetOffset = currentOffset = 0.0f;
    return;
  }
  const AiNode& r = pitRoute.nodes[routeNode];
  *T = r;
  if (routeNode == 0) return;
  const AiNode& q = pitRoute.nodes[routeNode - 1];
  const float sr = AlongOf(px, py, r.x, r.y, r.direction);
  const float sq = AlongOf(px, py, q.x, q.y, q.direction);
  if (sr <= 0.0f && sq >= 0.0f) {
    float t = std::fabs(sq - sr) <= 0.001f ? 0.0f : sq / (sq - sr);
    t = std::clamp(t, 0.0f, 1.0f);
    Interpolate(q, r, t, true, T);
  }
}

// ---------------------------------------------------------------------------
// The pit manoeuvre

// What one step of the pit manoeuvre hands from one stage to the next.
struct AiDriver::PitBoxStep {
  float* e = nullptr;      // the lateral error handed to the steering
  int64_t px = 0, py = 0;  // the car's predicted place (16.16)
  const float* t = nullptr;  // the route's direction at the target record
  float lat = 0.0f;        // the place across the route (m, right positive)
  float d = 0.0f;          // its distance from the route
  float speed = 0.0f;
  float R = 0.0f;          // the turn radius at the pit speed
  float brake = 0.0f;      // the brake demand that decelerates by kPitAccel
  float stopDistance = 0.0f;  // from speed to 3 m/s
  int64_t Bx = 0, By = 0;  // the box
  float relX = 0.0f, relY = 0.0f;  // the place from the box (m)
  float dist = 0.0f;       // to the box, less the margin
  // The target of this step: a point and a direction, or none.
  bool boxTarget = false;
  float targetE = 0.0f;
};

void AiDriver::DrivePitBox(float* lateralError, int64_t predictedX, int64_t predictedY, const AiNode& target) {
  PitBoxStep s;
  s.e = lateralError;
  s.px = predictedX;
  s.py = predictedY;
  s.t = target.direction;
  s.lat = AcrossOf(s.px, s.py, target.x, target.y, s.t);
  s.d = std::fabs(s.lat);
  s.speed = view.speed;
  s.R = pitSpeed * pitSpeed / kPitAccel;
  s.brake = line.brakeDecel > 0.0f ? std::min(1.0f, kPitAccel / line.brakeDecel) : 1.0f;
  s.stopDistance = (s.speed + 3.0f) * (s.speed - 3.0f) / kPitAccel * 0.5f;

  if (pitPlan == 0 || pitPlan == 1 || view.pitLaneState == kPitLaneOutside) {
    FollowRouteLine(s);
    return;
  }
  // The garage (plan 4) is a pit box beside the lane, along it: the car
  // turns into it and lines up as into its pit box, and stops there.
  const MeshObject* box = PitBoxAt(pitBox);
  if (!box) {
    FollowRouteLine(s);
    return;
  }
  s.Bx = box->x;
  s.By = box->y;
  s.relX = Metres(s.px - s.Bx);
  s.relY = Metres(s.py - s.By);
  s.dist = std::sqrt(s.relX * s.relX + s.relY * s.relY) - kPitMargin;
  if (StoppedOnTheWay(s)) return;
  switch (boxStage) {
    case 1:
      if (!ApproachBox(&s)) return;
      break;
    case 2:
    case 3:
      HeadForBoxPoint(&s);
      break;
    case 4: StandInBox(s); return;
    case 5: WaitInBox(s); return;
    case 6: PlanLeavingBox(s); return;
    case 7: LeaveBox(s); return;
    default: FollowRouteLine(s); return;
  }
  // On the way into the box.
  if (s.dist < s.stopDistance) BrakeForBox(s);
  else if (s.boxTarget) SteerAlongBox(s.e, s.targetE);
  else FollowRouteLine(s);
}

void AiDriver::SteerAlongBox(float* e, float error) {
  std::memcpy(targetDir, boxDir, sizeof boxDir);
  *e = error;
}

void AiDriver::SteerAlongRoute(const PitBoxStep& s) {
  targetDir[0] = s.t[0];
  targetDir[1] = s.t[1];
  targetDir[2] = s.t[2];
  *s.e = s.lat;
}

void AiDriver::FollowRouteLine(const PitBoxStep& s) {
  const float* t = s.t;
  const float speed = s.speed;
  const float d = s.d;
  if (d >= turnRadius) {
    // Straight towards the route.
    if (s.lat > 0.0f) {
      targetDir[0] = -t[1];
      targetDir[1] = t[0];
    } else {
      targetDir[0] = t[1];
      targetDir[1] = -t[0];
    }
    targetDir[2] = 0.0f;
    *s.e = 0.0f;
    if (speed > 1.0f) throttleDemand *= std::max(0.0f, 3.0f - speed);
    return;
  }
  SteerAlongRoute(s);
  if (speed > 1.0f && d > 0.1f && turnRadius > 0.1f) {
    const float scaled = throttleDemand * std::max(0.0f, 3.0f - speed);
    throttleDemand += (scaled - throttleDemand) * (d - 0.1f) / (turnRadius - 0.1f);
  }
}

void AiDriver::AimAtBoxPoint(PitBoxStep* s, int64_t bx, int64_t by) {
  s->targetE = AcrossOf(s->px, s->py, bx, by, boxDir);
  s->boxTarget = true;
}

void AiDriver::BrakeForBox(const PitBoxStep& s) {
  const float speed = s.speed;
  if (speed > 3.0f) {
    throttleDemand = 0.0f;
    brakeDemand = s.brake;
  } else if (speed > 1.0f) {
    brakeDemand = 0.0f;
    throttleDemand *= 3.0f - speed;
  }
  if (s.boxTarget) SteerAlongBox(s.e, s.targetE);
  else SteerAlongRoute(s);
}

bool AiDriver::StoppedOnTheWay(const PitBoxStep& s) {
  if (!(boxStage >= 1 && boxStage <= 3 && pitPlan != 4)) return false;
  // Held up on its way beside another box, the car's stop begins there
  // (the pit-lane rules start one at any box): it stands for it as at its
  // own box, braking with the throttle shut. A stop already made there
  // leaves the rest of the lane to be driven through.
  if (view.pitStopInProgress) {
    boxStage = 5;
  } else if (view.pitLaneState == kPitLaneDone) {
    pitPlan = 1;
    boxStage = 0;
    FollowRouteLine(s);
    return true;
  }
  return false;
}

bool AiDriver::ApproachBox(PitBoxStep* s) {
  const float* t = s->t;
  const float R = s->R;
  if (s->dist >= 2.0f * R) {
    FollowRouteLine(*s);
    return false;
  }
  // A turn of radius R off the route and one back onto the box's line meet
  // halfway across.
  const float side = s->relX * t[1] - s->relY * t[0];
  const float h = std::fabs(side) / 2.0f;
  const float disc = 2.0f * h * R - h * h;
  if (disc < 0.0f) {
    pitPlan = 1;  // the box cannot be reached: drive through
    FollowRouteLine(*s);
    return false;
  }
  const float root = std::sqrt(disc);
  if (2.0f * root <= std::fabs(s->relX * t[0] + s->relY * t[1])) return true;
  boxX = Wrap((int64_t{s->Bx} + s->px) / 2);
  boxY = Wrap((int64_t{s->By} + s->py) / 2);
  boxZ = 0;
  const float angle = R > 0.0f ? AsinClamped(root / R) : 0.0f;
  Turned(t, side < 0.0f ? -angle : angle, boxDir);
  boxStage = 2;
  AimAtBoxPoint(s, boxX, boxY);
  return true;
}

void AiDriver::HeadForBoxPoint(PitBoxStep* s) {
  if (AlongOf(boxX, boxY, s->px, s->py, boxDir) <= kPitMargin) {
    if (boxStage == 2) {
      // The turn's point reached: on to the box along the route.
      boxX = Wrap(s->Bx);
      boxY = Wrap(s->By);
      std::memcpy(boxDir, s->t, sizeof boxDir);
      boxDir[2] = 0.0f;
      boxStage = 3;
    } else {
      boxStage = 4;
    }
  }
  AimAtBoxPoint(s, boxX, boxY);
}

void AiDriver::StandInBox(const PitBoxStep& s) {
  throttleDemand = 0.0f;
  brakeDemand = s.brake;
  if (pitPlan == 4) {
    // In the garage: the stopped state parks the car.
    if (s.speed < kGarageStopSpeed) SetState(AI_STOPPED);
  } else if (view.pitStopInProgress) {
    // A stop-go waits its time; a service stop whose work is already
    // done leaves at once.
    boxStage = pitPlan == 3 && view.pitLaneState == kPitLaneDone ? 6 : 5;
  } else if (view.pitLaneState == kPitLaneDone) {
    // Its stop was made at another box (where it was held up): no
    // second stop starts here, so it leaves.
    boxStage = 6;
  }
  SteerAlongBox(s.e, AcrossOf(s.px, s.py, boxX, boxY, boxDir));
}

void AiDriver::WaitInBox(const PitBoxStep& s) {
  throttleDemand = 0.0f;
  brakeDemand = s.brake;
  const bool served = pitPlan == 2 ? car->stepCounter - car->race.restStartStep > kStopGoSteps
                                   : (!view.pitWorkPending || view.pitLaneState == kPitLaneDone);
  if (served) boxStage = 6;
  FollowRouteLine(s);
}

void AiDriver::PlanLeavingBox(const PitBoxStep& s) {
  const float* t = s.t;
  const float R = s.R;
  const float lat = s.lat;
  const float grip = 0.9f * kAiSkillGrip[skill];
  ComputeCarModel(pitRoute, view);
  ComputeSpeedProfile(pitRoute, view, kProfileLive, grip, static_cast<int32_t>(pitExitNode), false,
                      line.nodes.data());
  const float h = s.d / 2.0f;
  const float disc = 2.0f * h * R - h * h;
  if (disc < 0.0f) {
    pitPlan = 1;
    FollowRouteLine(s);
    return;
  }
  const float root = std::sqrt(disc);
  const float rx = t[1], ry = -t[0];  // right of the route
  boxX = Wrap(s.px + RoundToInt((root * t[0] - lat / 2.0f * rx) * 65536.0f));
  boxY = Wrap(s.py + RoundToInt((root * t[1] - lat / 2.0f * ry) * 65536.0f));
  const float angle = R > 0.0f ? AsinClamped(root / R) : 0.0f;
  Turned(t, lat < 0.0f ? -angle : angle, boxDir);
  boxStage = 7;
  SteerAlongBox(s.e, lat / 2.0f);
}

void AiDriver::LeaveBox(const PitBoxStep& s) {
  if (AlongOf(boxX, boxY, s.px, s.py, boxDir) > kPitMargin) {
    SteerAlongBox(s.e, AcrossOf(s.px, s.py, boxX, boxY, boxDir));
    return;
  }
  pitPlan = 1;  // the rest of the route is driven through
  boxStage = 0;
  FollowRouteLine(s);
}
