// Layouts: decoding and adding one record on a flat world built in memory,
// a fixed chalk mark without the intersection test and a movable cone with
// it among 511 placed cones (each added record is taken off again outside
// the measured add); a whole layout of 608 records (512 chalk marks, 96
// route checkers) sent from its file through the own connection ring as a
// host sends it, one block a pass (target: 100 ms); and the car's layout
// checks of one step with 96 circles and 4 lap-timing lines on the sample
// site (target: 1 us and no allocation a step).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "bench_allocations.h"
#include "bench_site.h"

#include "base/fixedmath.h"
#include "base/runstate.h"
#include "base/grip.h"
#include "net/connections.h"
#include "net/transport.h"
#include "race/racerules.h"
#include "services/session.h"
#include "support/queued_packets.h"
#include "vehicle/car_fixtures.h"
#include "world/follower.h"
#include "world/layoutfile.h"
#include "world/layouts.h"
#include "world/layouttransfer.h"
#include "world/trackworld.h"
#include "world/world_fixtures.h"

namespace {

void MakeCone(CollisionShape& s) {
  s.Init();
  s.count = 2;
  s.pairs = new FloatPair[2];
  s.pairs[0] = {0.0f, 0.6f};
  s.pairs[1] = {0.2f, 0.0f};
  s.edges.push_back({0, 1, 0, 0, 1});
}

// A 60 m square of driving surface; model 0 a movable cone, 1 a chalk mark;
// `cones` cones on a 2 m grid around the origin with their bodies.
struct ConeField {
  explicit ConeField(int32_t cones) {
    InitTrigTables();
    InitFixedConstants();
    oldMode = gRunMode;
    gRunMode = RunMode::kInteractive;
    gTrackWorld = &world;
    worldfix::SurfaceSpec flat;
    flat.along = {0, 60};
    flat.width = 60;
    worldfix::AddSurface(world, flat, -30, -30);
    for (uint8_t movable : {2, 0}) {
      SharedModelRecord& m = world.sharedModels.emplace_back();
      m.kind = 1;
      m.body[0] = 2000.0f;
      m.body[1] = 0.7f;
      m.body[2] = 30.0f;
      m.density = 5.0f;
      m.flags[1] = movable;
      m.flags[2] = 1;
      m.shape = std::make_unique<CollisionShape>();
      MakeCone(*m.shape);
    }
    worldfix::PlaceObjects(world);
    for (int32_t i = 0; i < cones; ++i) {
      LayoutObjectRecord r;
      r.x = static_cast<int16_t>((i % 23 - 11) * 32);
      r.y = static_cast<int16_t>((i / 23 - 11) * 32);
      r.flags = 0;
      r.index = 0;
      r.heading = 128;
      AddLayoutObject(r, false, false, nullptr, nullptr, 0);
    }
    world.RebuildMovableGrid();
  }
  ~ConeField() {
    world.ClearLayout();
    gTrackWorld = nullptr;
    gRunMode = oldMode;
  }
  void TakeLast() {
    world.objects.back()->Destroy();
    world.objects.pop_back();
    --world.layoutObjectCount;
  }
  TrackWorld world;
  RunMode oldMode;
};

// The record 0.5 m from a placed cone: their spheres meet, their bodies do
// not.
void AddOne(benchmark::State& state, uint8_t model, bool check) {
  ConeField field(511);
  LayoutObjectRecord r;
  r.x = 8;
  r.y = 0;
  r.flags = 0;
  r.index = model;
  r.heading = 100;
  for (auto _ : state) {
    bool rebuild = false;
    benchmark::DoNotOptimize(AddLayoutObject(r, check, false, &rebuild, nullptr, 0));
    state.PauseTiming();
    const GameConnection& own = gConnections[gOwnConnection];
    if (own.ringRead != own.ringWrite) state.SkipWithError("the cones intersect");
    field.TakeLast();
    state.ResumeTiming();
  }
}

void BM_LayoutAddChalk(benchmark::State& state) { AddOne(state, 1, false); }
void BM_LayoutAddConeAmong511(benchmark::State& state) { AddOne(state, 0, true); }

BENCHMARK(BM_LayoutAddChalk)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LayoutAddConeAmong511)->Unit(benchmark::kMicrosecond);

// Writes "data\\layout\\bench.lyt": 512 chalk marks on a 2 m grid, then 96
// route checkers of 1 m on the same grid.
bool WriteBenchLayout() {
  std::filesystem::create_directories("data/layout");
  std::FILE* f = std::fopen("data/layout/bench.lyt", "wb");
  if (!f) return false;
  const uint8_t head[12] = {'V', 'T', 'L', 'L', 'Y', 'T', 0, 251, 0x60, 0x02, 1, 1};  // 608 records
  std::fwrite(head, 1, sizeof head, f);
  for (int32_t i = 0; i < 608; ++i) {
    const int32_t k = i < 512 ? i : i - 512;
    LayoutObjectRecord r;
    r.x = static_cast<int16_t>((k % 23 - 11) * 32);
    r.y = static_cast<int16_t>((k / 23 - 11) * 32);
    r.flags = i < 512 ? 0 : static_cast<uint8_t>(1 << 2);
    r.index = i < 512 ? 1 : kLayoutCircleIndex;
    r.heading = i < 512 ? 128 : static_cast<uint8_t>(k);
    uint8_t b[8];
    r.ToBytes(b);
    std::fwrite(b, 1, sizeof b, f);
  }
  return std::fclose(f) == 0;
}

// The blocks the own ring gives back applied as the session's processor
// applies them; false once nothing more came back.
bool ApplyOwnRing() {
  const std::vector<std::vector<uint8_t>> blocks = testsupport::OwnRingBlocks();
  testsupport::EmptyOwnRing();
  bool any = false;
  for (const std::vector<uint8_t>& b : blocks)
    for (size_t at = 0; at < b.size() && b[at] && at + 1 + b[at] <= b.size(); at += 1 + b[at]) {
      const uint8_t* p = b.data() + at + 1;
      const int32_t n = b[at];
      any = true;
      if (p[0] == 45) ApplyLayoutEditPacket(p, n, gOwnConnection);
      if (p[0] == 46) {
        ReceiveLayoutPacket(p, n, gOwnConnection);
        ContinueLayoutSend();
      }
    }
  return any;
}

void BM_LayoutOf608ThroughTheOwnRing(benchmark::State& state) {
  benchsite::ScratchDir dir;
  benchsite::WorkIn cwd(dir.path);
  ConeField field(0);
  if (!WriteBenchLayout()) {
    state.SkipWithError("the layout file was not written");
    return;
  }
  for (auto _ : state) {
    LoadLayoutAndSend("bench");
    FlushGamePackets(1);
    while (ApplyOwnRing()) FlushGamePackets(1);
  }
  if (LayoutRecordCount() != 608) state.SkipWithError("the layout did not arrive whole");
  state.counters["records"] = LayoutRecordCount();
  testsupport::DropQueuedPackets();
}

void BM_CarLayoutChecks96Circles4Lines(benchmark::State& state) {
  static benchsite::LoadedSample site;
  if (!site.loaded || site.world.configs.empty() || site.world.configs[0].path.nodes.size() < 8) {
    state.SkipWithError("the sample site did not load");
    return;
  }
  TrackWorld& world = site.world;
  const std::vector<PathNode>& nodes = world.configs[0].path.nodes;
  BuildGripCurveTables();
  InitGripTable();
  carfix::KitBodies bodies;
  gTrackWorld = &world;
  std::unique_ptr<Car> car = carfix::LoadKitCar(0);
  if (!car) {
    gTrackWorld = nullptr;
    state.SkipWithError("no kit car");
    return;
  }
  PathFollower follower;
  follower.path = &world.configs[0].path;
  car->pathFollower = &follower;
  const PathNode& at = nodes[0];
  car->position = {at.x, at.y, at.z};
  car->ResetState(0.0f, 1, 1);
  car->parked = 0;
  // The circles 1 km aside, the lines across the path half a lap on.
  ClearLayoutCourse();
  for (int32_t i = 0; i < kLayoutCirclesMax; ++i) {
    LayoutCircle& c = gLayoutCircles[i];
    c.record.flags = static_cast<uint8_t>(2 << 2);
    c.record.heading = static_cast<uint8_t>(i);
    c.placement.x = at.x + (1000 << 16) + i * (8 << 16);
    c.placement.y = at.y;
  }
  gLayoutCircleCount = kLayoutCirclesMax;
  for (int32_t i = 0; i < 4; ++i) {
    const PathNode& n = nodes[(nodes.size() / 2 + static_cast<size_t>(i) * 4) % nodes.size()];
    LayoutCheckpointLine& line = gLayoutCheckpoints[i];
    line.x = n.x;
    line.y = n.y;
    line.z = n.z;
    line.forward[0] = FloatToFixed(n.dir[0]);
    line.forward[1] = FloatToFixed(n.dir[1]);
    line.lateral[0] = FloatToFixed(n.dir[1]);
    line.lateral[1] = FloatToFixed(-n.dir[0]);
    line.halfWidth = 8 << 16;
  }
  gLayoutCheckpointCount = 4;
  const SessionPhase oldPhase = gSessionPhase;
  gSessionPhase = SessionPhase::kRace;
  UpdateRaceProgress(*car, 0.01f, 0);  // the follower finds its node
  const int64_t before = BenchAllocationCount();
  int64_t steps = 0;
  for (auto _ : state) {
    UpdateRaceProgress(*car, 0.01f, 0);
    ++steps;
  }
  state.counters["allocs_per_step"] =
      steps ? static_cast<double>(BenchAllocationCount() - before) / static_cast<double>(steps) : 0.0;
  gSessionPhase = oldPhase;
  ClearLayoutCourse();
  car->pathFollower = nullptr;
  gTrackWorld = nullptr;
}

BENCHMARK(BM_LayoutOf608ThroughTheOwnRing)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CarLayoutChecks96Circles4Lines)->Unit(benchmark::kMicrosecond);

}  // namespace
