// Knowledge files and the segments of a racing line.
#include "world/knowledge.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include "base/datafile.h"
#include "base/fixedmath.h"
#include "base/report.h"
#include "base/texts.h"
#include "gfx/worldsurface.h"
#include "services/world.h"
#include "vehicle/car.h"
#include "vehicle/catalogue.h"
#include "vehicle/rigidbody.h"
#include "vehicle/setup.h"
#include "vehicle/tyre.h"
#include "world/trackpath.h"
#include "world/trackworld.h"

namespace {

// Reads knowledge files and turns their segment records into curves that can be sampled and tested
// against the road. Load clears the holder, opens the file and passes the body to Read; a refusal
// leaves the holder cleared again. Reading does not make the curves, so Build has to run on a
// segment before PointAt, the fill methods or LeavesRoad can use it. Node indices run round a
// closed path, and NodeSpan is the one modulo count that building, sampling and FindSegment share.
constexpr int32_t kMetre = 65536;
constexpr const char* kMagic = "VTLKNW";
constexpr const char* kWrongNodes = "Wrong number of nodes";

// Keeps the low 32 bits, so a sum past the int32 range wraps round: 2147483648 becomes
// -2147483648.
int32_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

// Height is ignored. The subtraction is done in 64 bits because two int32 coordinates can differ
// by more than an int32 holds; the result is in metres.
float DistanceXY(const PathNode& a, const PathNode& b) {
  const float dx = static_cast<float>(int64_t{b.x} - a.x) * (1.0f / 65536.0f);
  const float dy = static_cast<float>(int64_t{b.y} - a.y) * (1.0f / 65536.0f);
  return std::sqrt(dx * dx + dy * dy);
}

// The surface kinds a wheel leaves the road on: loose ground and no surface
// record at all.
bool OffRoadKind(uint32_t kind) {
  switch (kind) {
    case 2: case 3: case 4: case 5: case 8: case 11: case kNoSurfaceKind: return true;
    default: return false;
  }
}

// A vertical probe from 60 m above to 20 m below the ground at (x, y): true
// when it meets a surface of an off-road kind.
bool ProbeFindsOffRoad(TrackWorld& world, int32_t x, int32_t y) {
  ContactHit hit;
  hit.Clear();
  // Meeting nothing at all counts as not off-road, whereas a hit without a surface record does
  // count, through kNoSurfaceKind.
  if (!world.CollideObjectsAt({x, y, -20 * kMetre}, {0, 0, -80 * kMetre}, hit)) return false;
  const uint32_t kind =
      hit.surface ? static_cast<const WorldSurface*>(hit.surface)->SurfaceKind() : kNoSurfaceKind;
  return OffRoadKind(kind);
}

}  // namespace

// ---------------------------------------------------------------------------
// Segments

bool KnowledgeSegment::Read(DataFile& f) {
  kind = static_cast<uint16_t>(f.ReadI16());
  // The discarded reads must stay: they step over the spare bytes and keep the record at 2 + 2 + 4
  // x 1 + 4 x 4 = 24 bytes.
  f.ReadI16();
  // The cast through uint8_t recovers the sign: byte 0xF6 becomes -10, a tangent factor of 0.9.
  startScale = static_cast<int8_t>(static_cast<uint8_t>(f.ReadU8()));
  endScale = static_cast<int8_t>(static_cast<uint8_t>(f.ReadU8()));
  f.ReadU8();
  f.ReadU8();
  firstNode = f.ReadU32();
  lastNode = f.ReadU32();
  angle = f.ReadF32();
  offset = f.ReadF32();
  return std::isfinite(angle) && std::isfinite(offset);
}

int32_t KnowledgeSegment::NodeSpan(uint32_t first, uint32_t last, int32_t nodeCount) {
  if (nodeCount <= 0 || first >= static_cast<uint32_t>(nodeCount) || last >= static_cast<uint32_t>(nodeCount))
    return 0;
  // Adding nodeCount keeps the difference from going negative across the wrap: from 95 to 5 on 100
  // nodes is (5 - 95 + 100) % 100 = 10. Equal nodes give 0, not a full lap.
  return static_cast<int32_t>((int64_t{last} - int64_t{first} + nodeCount) % nodeCount);
}

int32_t KnowledgeSegment::NodeSpan(const TrackPath& path) const {
  return NodeSpan(firstNode, lastNode, static_cast<int32_t>(path.nodes.size()));
}

bool KnowledgeSegment::Build(const TrackPath& path, const AiNode* points, uint32_t first, uint32_t last,
                             float startOffset, float endOffset, float margin) {
  const int32_t n = static_cast<int32_t>(path.nodes.size());
  if (n <= 0 || first >= static_cast<uint32_t>(n) || last >= static_cast<uint32_t>(n)) return false;
  firstNode = first;
  lastNode = last;
  const PathNode& a = path.nodes[first];
  const PathNode& b = path.nodes[last];
  int32_t p0[3], p1[3];
  if (unclamped) {
    a.LateralPoint(p0, startOffset);
    b.LateralPoint(p1, endOffset);
  } else {
    a.ClampedLateralPoint(p0, margin, startOffset);
    b.ClampedLateralPoint(p1, margin, endOffset);
  }
  const float d0 = DistanceXY(a, path.nodes[(first + 1) % static_cast<uint32_t>(n)]) * 65536.0f;
  // Adding n before taking 1 avoids unsigned underflow at node 0: with 100 nodes, (0 + 100 - 1) %
  // 100 = 99.
  const float d1 = DistanceXY(b, path.nodes[(last + static_cast<uint32_t>(n) - 1) % static_cast<uint32_t>(n)]) * 65536.0f;
  const float* u0 = points ? points[first].direction : a.dir;
  const float* u1 = points ? points[last].direction : b.dir;
  const float f0 = static_cast<float>(startScale + 100) * 0.01f;
  const float f1 = static_cast<float>(endScale + 100) * 0.01f;
  const float span = static_cast<float>(NodeSpan(first, last, n));
  CubicSegment* curves[2] = {&xCurve, &yCurve};
  for (int c = 0; c < 2; ++c) {
    // The factor span makes the tangent stand for the whole segment and not for one node step: 10
    // nodes 5 m apart, direction 1 and scale 0 give 50 m, or 3276800 in 16.16.
    const int32_t t0 = RoundToInt(span * u0[c] * f0 * d0);
    const int32_t t1 = RoundToInt(span * u1[c] * f1 * d1);
    CubicSegment::SetHermite(*curves[c], p0[c], p1[c], t0, t1);
  }
  return true;
}

void KnowledgeSegment::PointAt(int32_t k, int32_t span, int32_t* px, int32_t* py) const {
  const int32_t t = CubicSegment::NodeParam(k, span);
  *px = CubicSegment::Evaluate(xCurve, t);
  *py = CubicSegment::Evaluate(yCurve, t);
}

void KnowledgeSegment::FillPoints(const TrackPath& path, AiNode* points) const {
  const int32_t span = NodeSpan(path);
  // The end nodes are not written, and a span of 0 or 1 writes nothing.
  for (int32_t k = 1; k < span; ++k) {
    AiNode& p = points[k];
    PointAt(k, span, &p.x, &p.y);
    p.z = 0;
  }
}

void KnowledgeSegment::FillFloatPoints(const TrackPath& path, AiNode* points) const {
  const int32_t span = NodeSpan(path);
  const uint32_t n = static_cast<uint32_t>(path.nodes.size());
  for (int32_t k = 1; k < span; ++k) {
    // The modulo cannot divide by zero: an empty path has span 0, so the loop is never entered.
    const uint32_t node = (firstNode + static_cast<uint32_t>(k)) % n;
    int32_t x, y;
    PointAt(k, span, &x, &y);
    points[node].offset = path.nodes[node].LateralOffset(x, y);
  }
}

int32_t KnowledgeSegment::LeavesRoad(const TrackPath& path, const AiNode* points, float halfWidth) const {
  const int32_t span = NodeSpan(path);
  const uint32_t n = static_cast<uint32_t>(path.nodes.size());
  const float m = halfWidth + 0.9f;
  int32_t prevOnRoad = 0, prevSide = 0, roadChanges = 0;
  for (int32_t k = 1; k < span; ++k) {
    const uint32_t index = (firstNode + static_cast<uint32_t>(k)) % n;
    const PathNode& node = path.nodes[index];
    int32_t x, y;
    PointAt(k, span, &x, &y);
    if (gTrackWorld) {
      // (dir y, -dir x) is the right-hand lateral; heading (0, 1) gives (m, 0). The probes below
      // take the left side first, then the right.
      const int32_t lx = RoundToInt(m * node.dir[1] * 65536.0f);
      const int32_t ly = RoundToInt(-m * node.dir[0] * 65536.0f);
      if (ProbeFindsOffRoad(*gTrackWorld, Wrap(int64_t{x} - lx), Wrap(int64_t{y} - ly)) ||
          ProbeFindsOffRoad(*gTrackWorld, Wrap(int64_t{x} + lx), Wrap(int64_t{y} + ly)))
        return 1;
    }
    const float off = node.LateralOffset(x, y);
    // Passing an outer limit ends the test at once: with m = 1.8, an offset of 4 reaches 5.8 and
    // fails a right limit of 5.5. Passing a road edge is only counted.
    if (off - m < node.leftLimit || off + m > node.rightLimit) return 1;
    const int32_t onRoad = off - m >= node.leftEdge && static_cast<float>(off + m) <= node.rightEdge ? 1 : 0;
    // Without points the side stays 0, so the crossing test below cannot fire.
    const int32_t side = points && off > points[index].offset ? 1 : 0;
    // The first intermediate node has nothing before it to compare with; the initial zeros would
    // count as a change if it lay on the road.
    if (k > 1) {
      // One change is allowed: on, off, off passes, while on, off, on returns 1.
      if (onRoad != prevOnRoad && ++roadChanges >= 2) return 1;
      if (side != prevSide) return 1;
    }
    prevOnRoad = onRoad;
    prevSide = side;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// The holder

AiKnowledge::~AiKnowledge() = default;

void AiKnowledge::Clear() {
  // The car pointer is only dropped here, not deleted, so a car that the holder should destroy
  // needs FreeCar first.
  AiKnowledge empty;
  std::swap(*this, empty);  // the old arrays go with `empty`
}

void AiKnowledge::FreeCar() {
  delete car;
  car = nullptr;
}

int32_t AiKnowledge::Read(DataFile& f, int32_t /*version*/, int32_t pathNodeCount, const char** why) {
  const char* reason = nullptr;
  auto refuse = [&](const char* text) {
    reason = text;
    return 0;
  };
  // The inner lambda lets every exit pass the one place that stores the reason, which is null on
  // success.
  const int32_t result = [&]() -> int32_t {
    if (!f.HasBytes(kKnowledgeHeaderBytes)) return refuse("knowledge header cut short");
    rearWing = static_cast<uint8_t>(f.ReadU8());
    frontWing = static_cast<uint8_t>(f.ReadU8());
    setupByte2 = static_cast<uint8_t>(f.ReadU8());
    setupByte3 = static_cast<uint8_t>(f.ReadU8());
    finalDrive = static_cast<uint16_t>(f.ReadI16());
    setupWord = static_cast<int16_t>(f.ReadI16());
    fuelPerLap = f.ReadF32();
    topSpeed = f.ReadF32();
    lapTime = f.ReadF32();
    tankCapacity = f.ReadF32();
    const int32_t nodes = f.ReadI16();
    const int32_t count = f.ReadI16();
    if (nodes != pathNodeCount) return refuse(kWrongNodes);
    nodeCount = static_cast<uint32_t>(nodes);
    if (!std::isfinite(fuelPerLap) || !std::isfinite(topSpeed) || !std::isfinite(lapTime) ||
        !std::isfinite(tankCapacity))
      return refuse("knowledge value not a number");
    // The sign is tested first, since a negative count cast to uint64_t would turn huge. The byte
    // check then bounds the allocation by what the file holds.
    if (count < 0 || !f.HasBytes(static_cast<uint64_t>(count), kKnowledgeSegmentBytes))
      return refuse("knowledge segment count beyond the file");
    if (count == 0) return 1;
    // Every record is checked before the array is made, then read again.
    const int64_t start = f.Position();
    for (int32_t i = 0; i < count; ++i) {
      KnowledgeSegment s;
      if (!s.Read(f)) return refuse("knowledge segment value not a number");
      if (s.firstNode >= nodeCount || s.lastNode >= nodeCount) return refuse("knowledge segment node outside the path");
    }
    if (!f.Seek(start)) return refuse("knowledge file cannot be read again");
    segments.assign(static_cast<size_t>(count), KnowledgeSegment{});
    // These are the same bytes that passed the check above, so the results are not tested again.
    for (KnowledgeSegment& s : segments) s.Read(f);
    return 1;
  }();
  if (why) *why = reason;
  return result;
}

int32_t AiKnowledge::Load(const char* fileName, int32_t pathNodeCount) {
  Clear();
  if (!fileName) return 0;
  DataFile f;
  int32_t version = 0;
  f.OpenRead(nullptr, fileName, kMagic, version, kKnowledgeFileVersion, false);
  if (!f.IsOpen()) return 0;  // a file that is there was logged with its refusal
  if (version < kKnowledgeFileVersion) {
    const std::string detail = "version " + std::to_string(version);
    LogReadFailure(CorruptFileText(), fileName, detail.c_str());
    return 0;
  }
  const char* why = nullptr;
  const int32_t ok = Read(f, version, pathNodeCount, &why);
  f.Close();
  if (ok) return 1;
  // Read fills header fields before it can refuse, so the holder is cleared a second time.
  Clear();
  LogReadFailure(CorruptFileText(), fileName, why);
  // This compares addresses, not text, and works because Read hands back the same kWrongNodes
  // pointer.
  if (why == kWrongNodes) Reports().ShowMessage(kWrongNodes, 0xFFFFFFFFu);
  return 0;
}

void AiKnowledge::CopySetupIdentity(CarSetup* setup) const {
  if (!setup) return;
  setup->rearWing = rearWing;
  setup->frontWing = frontWing;
  setup->finalDrive = finalDrive;
}

int32_t AiKnowledge::MatchesSetup(const CarSetup* setup) const {
  // Only these three fields decide the match; the other setup values from the file take no part. A
  // null setup gives 0.
  return setup && setup->rearWing == rearWing && setup->frontWing == frontWing && setup->finalDrive == finalDrive
             ? 1
             : 0;
}

int32_t AiKnowledge::FindSegment(int32_t node) const {
  const int32_t n = static_cast<int32_t>(nodeCount);
  if (n <= 0 || node < 0 || node >= n) return 0;
  int32_t found = 0;
  for (size_t i = 0; i < segments.size(); ++i) {
    const KnowledgeSegment& s = segments[i];
    const int32_t span = KnowledgeSegment::NodeSpan(s.firstNode, s.lastNode, n);
    // The span is half open: for 95 to 5 on 100 nodes (span 10), node 2 is 7 steps in and matches,
    // while node 5 is 10 steps in and belongs to a following segment. A segment of span 0 never
    // matches. Later matches overwrite earlier ones.
    if (KnowledgeSegment::NodeSpan(s.firstNode, static_cast<uint32_t>(node), n) < span)
      found = static_cast<int32_t>(i);
  }
  return found;
}

// ---------------------------------------------------------------------------
// File names

void FormatKnowledgeFileName(char* out, size_t size, const char* trackCode, const char* carCode) {
  if (!out || !size) return;
  // At most three characters of the car code are used: "abc" and "wxyz" give data\knw\abc_wxy.knw.
  // A name too long for out is cut and still terminated.
  std::snprintf(out, size, "data\\knw\\%s_%.3s.knw", trackCode ? trackCode : "", carCode ? carCode : "");
}

void MakeKnowledgeFileName(char* out, size_t size, const char* carCode) {
  char track[32] = {};
  World().TrackCode(track, sizeof track);
  FormatKnowledgeFileName(out, size, track, carCode);
}

int32_t MakeKnowledgeFileNameByName(char* out, size_t size, const char* carName) {
  const char* code = carName ? CarCodeByName(carName) : nullptr;
  if (!code) {
    // Emptying out keeps a caller from using an old name left in the buffer.
    if (out && size) out[0] = 0;
    Reports().ShowMessagePair(Tx(TX_3a_cnocolon), carName ? carName : "", 0xFFFFFFFFu);
    return 0;
  }
  MakeKnowledgeFileName(out, size, code);
  return 1;
}
