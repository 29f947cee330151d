#include "kit/knowledge.h"
#include "kit/track_maps.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "base/datafile.h"
#include "base/report.h"
#include "base/simmath.h"
#include "kit/cardefs.h"
#include "kit/kit.h"
#include "kit/meshes.h"
#include "vehicle/car.h"
#include "vehicle/carphys.h"
#include "vehicle/aicarview.h"
#include "vehicle/catalogue.h"
#include "vehicle/tyre.h"
#include "world/racingline.h"
#include "world/sites.h"
#include "world/trackworld.h"

namespace kit {

bool WriteKnowledgeFile(const std::string& path, const KnowledgeFile& k) {
  DataFile f;
  f.OpenWrite(nullptr, path, "VTLKNW", static_cast<uint32_t>(k.version));
  if (!f.IsOpen()) return false;
  f.WriteU8(k.rearWing);
  f.WriteU8(k.frontWing);
  f.WriteU8(k.setupByte2);
  f.WriteU8(k.setupByte3);
  f.WriteU16(k.finalDrive);
  f.WriteU16(static_cast<uint16_t>(k.setupWord));
  f.WriteF32(k.fuelPerLap);
  f.WriteF32(k.topSpeed);
  f.WriteF32(k.lapTime);
  f.WriteF32(k.tankCapacity);
  f.WriteU16(static_cast<uint32_t>(k.nodeCount));
  const int32_t count = k.writtenSegmentCount < 0 ? static_cast<int32_t>(k.segments.size()) : k.writtenSegmentCount;
  f.WriteU16(static_cast<uint32_t>(count));
  for (const KnowledgeSegment& s : k.segments) {
    f.WriteU16(s.kind);
    f.WriteU16(0);
    f.WriteU8(static_cast<uint8_t>(s.startScale));
    f.WriteU8(static_cast<uint8_t>(s.endScale));
    f.WriteU8(0);
    f.WriteU8(0);
    f.WriteU32(s.firstNode);
    f.WriteU32(s.lastNode);
    f.WriteF32(s.angle);
    f.WriteF32(s.offset);
  }
  return f.Close();
}

namespace {

// How far the band keeps from the road edges beyond the car's half width.
constexpr float kEdgeClearance = 1.15f;
// Between nodes the line is driven on the arc through its node points: that
// arc keeps this far beyond the half width inside the path's outer limits.
constexpr float kArcClearance = 0.3f;
constexpr int kSweeps = 200;
// Control points at most this many nodes apart (the least is 4, unless a
// change of turn or a curve that strays from the band asks for more).
constexpr int32_t kSpacing = 8;
// How far a segment's curve may stray from the band at a node (metres).
constexpr float kBandTolerance = 0.5f;

struct V2 {
  float x, y;
};
V2 operator+(V2 a, V2 b) { return {a.x + b.x, a.y + b.y}; }
V2 operator-(V2 a, V2 b) { return {a.x - b.x, a.y - b.y}; }
V2 operator*(V2 a, float s) { return {a.x * s, a.y * s}; }
float Dot(V2 a, V2 b) { return a.x * b.x + a.y * b.y; }
float Cross(V2 a, V2 b) { return a.x * b.y - a.y * b.x; }
float Length(V2 a) { return std::sqrt(Dot(a, a)); }

V2 Centre(const PathNode& n) { return {static_cast<float>(n.x) / 65536.0f, static_cast<float>(n.y) / 65536.0f}; }
V2 Heading(const PathNode& n) {
  const V2 d{n.dir[0], n.dir[1]};
  const float l = Length(d);
  return l > 0 ? d * (1.0f / l) : V2{1, 0};
}
// Right of travel.
V2 Lateral(const PathNode& n) {
  const V2 d = Heading(n);
  return {d.y, -d.x};
}

struct Band {
  const std::vector<PathNode>& nodes;
  bool closed;
  float halfWidth;
  std::vector<float> low, high, offset;

  int32_t Count() const { return static_cast<int32_t>(nodes.size()); }
  int32_t Wrap(int32_t i) const { return (i % Count() + Count()) % Count(); }
  V2 Point(int32_t i) const {
    const PathNode& n = nodes[static_cast<size_t>(Wrap(i))];
    return Centre(n) + Lateral(n) * offset[static_cast<size_t>(Wrap(i))];
  }
  void Clamp(int32_t i) {
    float& o = offset[static_cast<size_t>(i)];
    o = std::clamp(o, low[static_cast<size_t>(i)], high[static_cast<size_t>(i)]);
  }
  // Signed curvature of the band at node i (positive turning left), from the
  // circle through it and its neighbours.
  float Curvature(int32_t i) const {
    const V2 a = Point(i - 1), b = Point(i), c = Point(i + 1);
    const float ab = Length(b - a), bc = Length(c - b), ca = Length(a - c);
    const float d = ab * bc * ca;
    return d > 0 ? 2.0f * Cross(b - a, c - b) / d : 0.0f;
  }
};

bool FillBand(Band& band) {
  const int32_t n = band.Count();
  if (n < 3) return false;
  band.low.resize(static_cast<size_t>(n));
  band.high.resize(static_cast<size_t>(n));
  band.offset.assign(static_cast<size_t>(n), 0.0f);
  const float narrow = band.halfWidth + kEdgeClearance;
  for (int32_t i = 0; i < n; ++i) {
    const PathNode& node = band.nodes[static_cast<size_t>(i)];
    band.low[static_cast<size_t>(i)] = node.leftEdge + narrow;
    band.high[static_cast<size_t>(i)] = node.rightEdge - narrow;
    if (!(band.low[static_cast<size_t>(i)] <= band.high[static_cast<size_t>(i)])) return false;
    band.Clamp(i);
  }
  for (int sweep = 0; sweep < kSweeps; ++sweep) {
    // Each node towards the middle of its neighbours: the band straightens.
    for (int32_t i = 0; i < n; ++i) {
      if (!band.closed && (i == 0 || i == n - 1)) continue;
      const PathNode& node = band.nodes[static_cast<size_t>(i)];
      const V2 target = (band.Point(i - 1) + band.Point(i + 1)) * 0.5f;
      band.offset[static_cast<size_t>(i)] = Dot(target - Centre(node), Lateral(node));
      band.Clamp(i);
    }
  }
  return true;
}

// The band's heading at node i against the path's, signed as the line
// builder turns the path direction (counter-clockwise positive).
float BandAngle(const Band& band, int32_t i) {
  V2 t = band.Point(i + 1) - band.Point(i - 1);
  if (!band.closed && i == 0) t = band.Point(1) - band.Point(0);
  if (!band.closed && i == band.Count() - 1) t = band.Point(i) - band.Point(i - 1);
  const V2 d = Heading(band.nodes[static_cast<size_t>(i)]);
  return sim::Atan2(Cross(d, t), Dot(d, t));
}

// The segment's curve as the line builder makes it: the control directions
// at both ends, then the offsets at the nodes between. True when every such
// node keeps to the band and to the builder's room.
bool SegmentFollowsBand(const TrackPath& path, const Band& band, KnowledgeSegment& s, std::vector<AiNode>& points) {
  const int32_t n = band.Count();
  for (uint32_t node : {s.firstNode, s.lastNode}) {
    // Only the segments' last nodes get a direction (the first node of an
    // open line keeps none).
    if (!band.closed && node == 0) continue;
    const PathNode& p = path.nodes[node];
    const float a = BandAngle(band, static_cast<int32_t>(node));
    const float c = sim::Cos(a), sn = sim::Sin(a);
    AiNode& q = points[node];
    q.direction[0] = c * p.dir[0] - sn * p.dir[1];
    q.direction[1] = sn * p.dir[0] + c * p.dir[1];
    q.direction[2] = p.dir[2];
    q.offset = band.offset[node];
  }
  if (!s.Build(path, points.data(), s.firstNode, s.lastNode, band.offset[s.firstNode], band.offset[s.lastNode],
               band.halfWidth))
    return false;
  s.FillFloatPoints(path, points.data());
  const int32_t span = s.NodeSpan(path);
  for (int32_t k = 1; k < span; ++k) {
    const size_t node = static_cast<size_t>((static_cast<int32_t>(s.firstNode) + k) % n);
    const float o = points[node].offset;
    if (!(std::fabs(o - band.offset[node]) <= kBandTolerance)) return false;
    const PathNode& p = path.nodes[node];
    if (!(o >= p.leftEdge + band.halfWidth + 0.9f && o <= p.rightEdge - (band.halfWidth + 0.9f))) return false;
  }
  return true;
}

}  // namespace

bool MakeBand(const TrackPath& path, float halfWidth, std::vector<float>* offsets) {
  Band band{path.nodes, (path.flags & 1) != 0, halfWidth, {}, {}, {}};
  if (!FillBand(band)) return false;
  if (offsets) *offsets = band.offset;
  return true;
}

namespace {

// The segments of the band's control points: every kSpacing nodes and where
// the turn changes side, each piece split until its curve follows the band.
std::vector<KnowledgeSegment> SegmentsOf(const TrackPath& path, const Band& band) {
  const int32_t n = band.Count();
  const int32_t spacing = n > 2 * kSpacing ? kSpacing : std::max(1, n / 2);
  std::vector<int32_t> controls{0};
  int32_t side = 0;
  for (int32_t i = 1; i < n; ++i) {
    const float k = band.Curvature(i);
    const int32_t s = k > 1e-6f ? 1 : k < -1e-6f ? -1 : side;
    const bool turnChanges = side != 0 && s != side;
    side = s;
    if (i - controls.back() >= spacing || turnChanges) controls.push_back(i);
  }
  if (!band.closed && controls.back() != n - 1) controls.push_back(n - 1);
  const size_t pieces = band.closed ? controls.size() : controls.size() - 1;
  std::vector<AiNode> points(static_cast<size_t>(n));
  std::vector<KnowledgeSegment> out;
  for (size_t c = 0; c < pieces; ++c) {
    std::vector<uint32_t> stack{static_cast<uint32_t>(controls[(c + 1) % controls.size()])};
    uint32_t first = static_cast<uint32_t>(controls[c]);
    while (!stack.empty()) {
      const uint32_t last = stack.back();
      KnowledgeSegment s;
      s.firstNode = first;
      s.lastNode = last;
      const int32_t span = s.NodeSpan(path);
      if (span > 1 && !SegmentFollowsBand(path, band, s, points)) {
        stack.push_back(static_cast<uint32_t>((static_cast<int32_t>(first) + span / 2) % n));
        continue;
      }
      s.angle = BandAngle(band, static_cast<int32_t>(last));
      s.offset = band.offset[last];
      out.push_back(s);
      first = last;
      stack.pop_back();
    }
  }
  return out;
}

// The driver runs the built line between its nodes on arcs (the line
// builder's interpolation): per node, how far the band must move so that
// those arcs keep half width + kArcClearance inside the path's outer limits
// (0 where they do).
std::vector<float> ArcCorrections(const TrackPath& path, const AiKnowledge& k, float halfWidth, bool closed) {
  const size_t n = path.nodes.size();
  std::vector<float> shift(n, 0.0f);
  const size_t pairs = closed ? n : n - 1;
  const float reach = halfWidth + kArcClearance;
  for (size_t i = 0; i < pairs; ++i) {
    const size_t j = (i + 1) % n;
    const PathNode& pa = path.nodes[i];
    const PathNode& pb = path.nodes[j];
    for (const float t : {0.25f, 0.5f, 0.75f}) {
      AiNode p;
      Interpolate(k.nodes[i], k.nodes[j], t, true, &p);
      const V2 centre = Centre(pa) + (Centre(pb) - Centre(pa)) * t;
      V2 lateral = Lateral(pa) + (Lateral(pb) - Lateral(pa)) * t;
      const float l = Length(lateral);
      if (!(l > 0)) continue;
      lateral = lateral * (1.0f / l);
      const V2 point{static_cast<float>(p.x) / 65536.0f, static_cast<float>(p.y) / 65536.0f};
      const float offset = Dot(point - centre, lateral);
      const float low = pa.leftLimit + (pb.leftLimit - pa.leftLimit) * t + reach;
      const float high = pa.rightLimit + (pb.rightLimit - pa.rightLimit) * t - reach;
      const float need = offset > high ? high - offset : offset < low ? low - offset : 0.0f;
      for (const size_t node : {i, j})
        if (std::fabs(need) > std::fabs(shift[node])) shift[node] = need;
    }
  }
  return shift;
}

constexpr int kArcRounds = 40;

}  // namespace

bool MakeLine(const TrackPath& path, float halfWidth, std::vector<KnowledgeSegment>* segments, bool* arcsFit) {
  Band band{path.nodes, (path.flags & 1) != 0, halfWidth, {}, {}, {}};
  if (!FillBand(band)) return false;
  if (arcsFit) *arcsFit = false;
  for (int round = 0; round < kArcRounds; ++round) {
    AiKnowledge k;
    k.nodeCount = static_cast<uint32_t>(path.nodes.size());
    k.segments = SegmentsOf(path, band);
    if (!BuildLine(k, path, halfWidth)) return false;
    *segments = k.segments;
    const std::vector<float> shift = ArcCorrections(path, k, halfWidth, band.closed);
    if (std::all_of(shift.begin(), shift.end(), [](float v) { return v == 0.0f; })) {
      if (arcsFit) *arcsFit = true;
      return true;
    }
    bool moved = false;
    for (int32_t i = 0; i < band.Count(); ++i) {
      const float before = band.offset[static_cast<size_t>(i)];
      band.offset[static_cast<size_t>(i)] += shift[static_cast<size_t>(i)] * 1.05f;
      band.Clamp(i);
      moved = moved || band.offset[static_cast<size_t>(i)] != before;
    }
    if (!moved) break;  // the road has no room for the arcs: the last line stands
  }
  return true;
}

namespace {

// The fuel the car's step burns per joule of engine work (litres).
constexpr float kFuelPerJoule = 1.75f * 3.3333333e-08f;

struct LapFigures {
  float lapTime = 0, topSpeed = 0, fuelPerLap = 0;
};

// The lap time, top speed and fuel per lap that a file reports, from the
// display profile of its line (mode 1, grip 1) for the car: the time summed
// over the nodes as distance / speed, the fuel as the profile's throttle
// level x the engine's maximum power over the same time. False when the
// line builder refuses the line.
bool ProfileFigures(const TrackPath& path, const std::vector<KnowledgeSegment>& segments, const Car& car,
                    LapFigures* figures) {
  AiKnowledge k;
  k.nodeCount = static_cast<uint32_t>(path.nodes.size());
  k.segments = segments;
  if (!BuildLine(k, path, car.halfWidth)) return false;
  AiCarView view;
  ReadAiCarView(car, &view);
  ComputeCarModel(k, view);
  ComputeSpeedProfile(k, view, kProfileDisplay, 1.0f, -1, (path.flags & 1) != 0, nullptr);
  const size_t last = (path.flags & 1) ? k.nodes.size() : k.nodes.size() - 1;
  for (size_t i = 0; i < k.nodes.size(); ++i) {
    const AiNode& n = k.nodes[i];
    if (!(n.speed > 0.0f)) return false;
    figures->topSpeed = std::max(figures->topSpeed, n.speed);
    if (i >= last) continue;
    const float dt = n.distance / n.speed;
    figures->lapTime += dt;
    figures->fuelPerLap += static_cast<float>(n.throttleLevel) / 255.0f * view.maxPower * kFuelPerJoule * dt;
  }
  return true;
}

// The kit bodies in the catalogue while the cars load.
struct BodiesInstalled {
  std::vector<std::unique_ptr<QmeObject>> bodies;
  QmeObject* saved[kBodyModelCount] = {};
  BodiesInstalled() {
    for (int i = 0; i < kBodyModelCount; ++i) {
      saved[i] = gBodyObjects[i];
      bodies.push_back(std::make_unique<QmeObject>(MakeBodyModel(i)));
      gBodyObjects[i] = bodies.back().get();
    }
  }
  ~BodiesInstalled() {
    for (int i = 0; i < kBodyModelCount; ++i) gBodyObjects[i] = saved[i];
  }
};

bool Fail(std::string* err, const std::string& why) {
  if (err) *err = why;
  return false;
}

}  // namespace

bool WriteSampleKnowledge(const std::string& root, std::string* err) {
  // The grip table as the program's start-up makes it, the caller's back
  // afterwards.
  struct StartUpGrip {
    float saved[kTyreTypeCount][kSurfaceKindCount];
    StartUpGrip() {
      std::memcpy(saved, gGripTable, sizeof saved);
      InitGripTable();
    }
    ~StartUpGrip() { std::memcpy(gGripTable, saved, sizeof saved); }
  } grip;
  // Per setup, every kit car: setup 0 is the one a computer driver gets,
  // setup 1 on a rallycross.
  std::vector<std::unique_ptr<Car>> cars[2];
  {
    BodiesInstalled bodies;
    for (int setup = 0; setup < 2; ++setup)
      for (int i = 0; i < kCarCount; ++i) {
        const std::vector<uint8_t> image = MakeCarDefinitionImage(i);
        cars[setup].emplace_back(
            CreateCarFromImage(image.data(), image.size(), gCarCodes[i], setup, nullptr, 0, nullptr));
        if (!cars[setup].back()) return Fail(err, std::string("cannot load the kit car ") + gCarCodes[i]);
      }
  }
  WorkingFolder folder(root);
  if (!folder.ok) return Fail(err, "cannot work in " + root);
  // The worlds loaded here become current for a while, and what they say
  // while configurations change (a follower that finds no place on another
  // path) is not the caller's: the caller's world and reports come back.
  struct QuietReports {
    ReportProvider* saved = &Reports();
    NullReports quiet;
    QuietReports() { Provider<ReportProvider>::Install(&quiet); }
    ~QuietReports() { Provider<ReportProvider>::Install(saved); }
  } quiet;
  struct KeepWorld {
    TrackWorld* saved = gTrackWorld;
    ~KeepWorld() { gTrackWorld = saved; }
  } keep;
  for (int site = 0; site < kTrackSiteRows; ++site) {
    TrackWorld world;
    bool ok = world.Open(gTrackSites[site].name, gTrackSites[site].shortCode, 0, 0, 1, 0, 0);
    for (int calls = 0; ok && !world.LoadStep() && calls < 1000; ++calls) {
    }
    if (!ok || world.loadFailed) return Fail(err, std::string("cannot load the sample world ") + gTrackSites[site].name);
    for (int32_t config = 1; config <= static_cast<int32_t>(world.configs.size()); ++config) {
      const uint32_t flags = world.configs[static_cast<size_t>(config - 1)].path.flags;
      if (!(flags & 4)) continue;
      for (int32_t reversed = 0; reversed <= ((flags & 8) ? 1 : 0); ++reversed) {
        world.SelectConfig(config, reversed);
        if (!reversed && world.currentPath && !WriteMapOutlineOf(gTrackSites[site], config, *world.currentPath))
          return Fail(err, std::string("cannot write the map outline of ") + gTrackSites[site].name);
        const TrackPath* path = world.aiPath;
        if (!path || path->nodes.empty()) continue;
        char code[16];
        world.TrackCode(code, sizeof code);
        for (int c = 0; c < kCarCount; ++c) {
          const Car& car = *cars[world.IsRallycross() ? 1 : 0][static_cast<size_t>(c)];
          KnowledgeFile file;
          if (!MakeLine(*path, car.halfWidth, &file.segments))
            return Fail(err, std::string("the road of ") + code + " is too narrow for " + gCarCodes[c]);
          const CarSetup& setup = car.Setup();
          file.rearWing = setup.rearWing;
          file.frontWing = setup.frontWing;
          file.finalDrive = setup.finalDrive;
          file.tankCapacity = car.fuelTankCapacity;
          file.nodeCount = static_cast<int32_t>(path->nodes.size());
          LapFigures figures;
          if (!ProfileFigures(*path, file.segments, car, &figures))
            return Fail(err, std::string("the line of ") + code + " for " + gCarCodes[c] + " cannot be built");
          file.lapTime = figures.lapTime;
          file.topSpeed = figures.topSpeed;
          file.fuelPerLap = figures.fuelPerLap;
          char name[64];
          FormatKnowledgeFileName(name, sizeof name, code, gCarCodes[c]);
          std::string fsPath = name;
          std::replace(fsPath.begin(), fsPath.end(), '\\', '/');
          if (!WriteKnowledgeFile(fsPath, file)) return Fail(err, "cannot write " + fsPath);
        }
      }
    }
  }
  return true;
}

}  // namespace kit
