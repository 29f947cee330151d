// The track world: opening and loading the kit's first sample world headless
// (LoadStep calls at the loader's 50 ms budget, and the heap bytes the loaded
// world holds), and reading a long run of object records, as the objects
// stage does for a large track.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "base/datafile.h"
#include "base/runstate.h"
#include "kit/worlds.h"
#include "world/sites.h"
#include "world/trackworld.h"

namespace {

// A scratch folder of the benchmark, removed with what it holds.
struct ScratchDir {
  ScratchDir() {
    char name[] = "/tmp/vtl_world_bench_XXXXXX";
    if (mkdtemp(name)) path = name;
  }
  ~ScratchDir() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
  std::string path;
};

// Makes a folder the working folder and puts the old one back.
struct WorkIn {
  explicit WorkIn(const std::string& dir) : old(std::filesystem::current_path()) { std::filesystem::current_path(dir); }
  ~WorkIn() { std::filesystem::current_path(old); }
  std::filesystem::path old;
};

void BM_LoadSampleWorld(benchmark::State& state) {
  ScratchDir dir;
  std::string err;
  if (dir.path.empty() || !kit::WriteSampleWorlds(dir.path, &err)) {
    state.SkipWithError(err.c_str());
    return;
  }
  WorkIn cwd(dir.path);
  const int32_t oldMode = gRunMode;
  gRunMode = RUN_NOGFX;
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

}  // namespace
