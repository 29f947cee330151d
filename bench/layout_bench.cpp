// Layouts: decoding and adding one record on a flat world built in memory,
// a fixed chalk mark without the intersection test and a movable cone with
// it among 511 placed cones (each added record is taken off again outside
// the measured add).
#include <benchmark/benchmark.h>

#include <memory>

#include "base/fixedmath.h"
#include "base/runstate.h"
#include "net/connections.h"
#include "world/layouts.h"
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

}  // namespace
