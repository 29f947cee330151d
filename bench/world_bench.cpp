// The track world: opening and loading the kit's first sample world headless
// (LoadStep calls at the loader's 50 ms budget, and the heap bytes the loaded
// world holds), reading a long run of object records, as the objects stage
// does for a large track, one vertical ray against the sample road's driving
// surfaces (ns per ray), the physics step with 16 boxes on the sample road
// beside 16 on the bare ground plane, a follower locating itself on the
// sample path with its arrays filled, and one world step (wind, lamps).
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bench_site.h"
#include "base/datafile.h"
#include "base/runstate.h"
#include "kit/worlds.h"
#include "vehicle/body_fixtures.h"
#include "world/follower.h"
#include "world/worldphysics.h"
#include "world/sites.h"
#include "world/trackworld.h"

namespace {

using benchsite::ScratchDir;
using benchsite::WorkIn;

// The first sample world loaded headless in a scratch folder.
struct LoadedSample : benchsite::LoadedSample {
  LoadedSample() : benchsite::LoadedSample(RunMode::kNoGraphics) { ok = loaded && world.grid.HasCells(); }
  bool ok = false;
};


void BM_LoadSampleWorld(benchmark::State& state) {
  ScratchDir dir;
  std::string err;
  if (dir.path.empty() || !kit::WriteSampleWorlds(dir.path, &err)) {
    state.SkipWithError(err.c_str());
    return;
  }
  WorkIn cwd(dir.path);
  const RunMode oldMode = gRunMode;
  gRunMode = RunMode::kNoGraphics;
  int64_t calls = 0;
  gLoadBudgetMs = 50;
  for (auto _ : state) {
    TrackWorld world;
    world.Open(gTrackSites[0].name, gTrackSites[0].shortCode, 0, 0, 1, 0, 0);
    for (bool done = false; !done; ++calls) done = world.LoadStep();
    benchmark::DoNotOptimize(world.objects.size());
  }
  // The heap the loaded world holds: allocated bytes with the world alive,
  // less those before it was opened.
  double held = 0;
  {
    const size_t before = mallinfo2().uordblks;
    auto world = std::make_unique<TrackWorld>();
    world->Open(gTrackSites[0].name, gTrackSites[0].shortCode, 0, 0, 1, 0, 0);
    while (!world->LoadStep()) {
    }
    held = static_cast<double>(mallinfo2().uordblks) - static_cast<double>(before);
  }
  gRunMode = oldMode;
  gLoadBudgetMs = 50;
  state.counters["LoadStep calls"] = benchmark::Counter(static_cast<double>(calls) / static_cast<double>(state.iterations()));
  state.counters["bytes held"] = benchmark::Counter(held);
}
BENCHMARK(BM_LoadSampleWorld)->Unit(benchmark::kMillisecond);

void BM_ReadObjectRecords(benchmark::State& state) {
  ScratchDir dir;
  const std::string path = dir.path + "/objects.wld";
  const int count = 4096;
  {
    DataFile out;
    out.OpenWrite(nullptr, path, "QMWORL", kWorldFileVersion);
    for (int i = 0; i < count; ++i) {
      MeshObject mesh(i << 16, 0);
      mesh.modelIndex = 0;
      WriteWorldObject(out, kWorldFileVersion, mesh);
    }
    out.Close();
  }
  std::ifstream file(path, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  for (auto _ : state) {
    DataFile in;
    int32_t version = 0;
    in.OpenMemory(bytes.data(), bytes.size(), version);
    TrackWorld world;
    world.fileVersion = version;
    std::string error;
    benchmark::DoNotOptimize(world.ReadObjects(in, count, &error));
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_ReadObjectRecords)->Unit(benchmark::kMicrosecond);


// Vertical rays from 2 m above to 2 m below the road at points spread over
// the straight, its grass apron, the ramp and the bank (every surface object
// of the cell is asked, as the world's probes do).
void BM_CurveIntersect(benchmark::State& state) {
  LoadedSample sample;
  if (!sample.ok) {
    state.SkipWithError("the sample world did not load");
    return;
  }
  std::vector<FixedVec3> points;
  const float places[][2] = {{117, -12}, {123, 3}, {130, 8}, {-4, 118}, {6, 123}, {-122, -6}, {-118, 9}};
  for (const auto& p : places)
    for (int k = 0; k < 8; ++k)
      points.push_back({FloatToFixed(p[0] + 0.37f * k), FloatToFixed(p[1] - 0.23f * k), FloatToFixed(-2.0f)});
  const FixedVec3 down = {0, 0, FloatToFixed(-4.0f)};
  int64_t hits = 0;
  for (auto _ : state) {
    for (const FixedVec3& p : points) {
      ContactHit hit;
      hit.Clear();
      hits += sample.world.CollideObjectsAt({p.x, p.y, FloatToFixed(-2.0f)}, down, hit) ? 1 : 0;
    }
  }
  if (hits != static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(points.size()))
    state.SkipWithError("a ray missed the road");
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(points.size()));
  // Seconds per ray (printed with its SI prefix, e.g. 80n).
  state.counters["sec_per_ray"] = benchmark::Counter(
      static_cast<double>(points.size()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CurveIntersect)->Unit(benchmark::kMicrosecond);

// 16 boxes standing in two rows: argument 0 on the sample road's straight
// (the bodies meet the driving surface through the object grid), 1 on the
// bare ground plane of a program without a track world.
void BM_PhysicsWorldStepOnTheRoad(benchmark::State& state) {
  const bool onRoad = state.range(0) == 0;
  LoadedSample sample;
  if (!sample.ok) {
    state.SkipWithError("the sample world did not load");
    return;
  }
  bodyfix::Sim sim(false);
  if (onRoad) BodyWorldInstall(&sample.world);
  bodyfix::BoxParams box;
  box.mass = 20.0f;
  constexpr int kBoxes = 16;
  for (int i = 0; i < kBoxes; ++i) {
    const float x = 118.0f + 4.0f * static_cast<float>(i % 2), y = -10.5f + 3.0f * static_cast<float>(i / 2);
    sim.AddBox(box, bodyfix::FxV(x, y, 0.4975f));
  }
  sim.Run(300);  // let them settle
  for (auto _ : state) {
    PhysicsWorldStep(&sim.list, 2);
    benchmark::ClobberMemory();
  }
  if (sim.list.count != kBoxes) state.SkipWithError("a box left the list");
  state.SetLabel(onRoad ? "sample road" : "bare ground");
  state.counters["sec_per_step"] =
      benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PhysicsWorldStepOnTheRoad)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A follower that has no node finds it on the sample site's path: the whole
// walk with the arrays filled, the point on the last node.
void BM_FollowerLocate(benchmark::State& state) {
  LoadedSample sample;
  const TrackWorld* world = &sample.world;
  if (!sample.ok || !world->currentPath || world->currentPath->nodes.empty()) {
    state.SkipWithError("the sample path has no nodes");
    return;
  }
  const PathNode& last = world->currentPath->nodes.back();
  auto follower = std::make_unique<PathFollower>();
  for (auto _ : state) benchmark::DoNotOptimize(follower->Locate(last.x + RoundToInt(last.dir[0] * 65536.0f), last.y + RoundToInt(last.dir[1] * 65536.0f), 1));
  state.counters["node"] = follower->node;
}
BENCHMARK(BM_FollowerLocate)->Unit(benchmark::kMicrosecond);

void BM_TrackWorldStep(benchmark::State& state) {
  TrackWorld world;
  world.SetWind(6.0f, 1.0f);
  for (auto _ : state) {
    world.Step();
    benchmark::DoNotOptimize(world.wind[0]);
  }
}
BENCHMARK(BM_TrackWorldStep)->Unit(benchmark::kNanosecond);

}  // namespace
