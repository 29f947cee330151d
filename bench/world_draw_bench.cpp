// Drawing the track world: one frame of the kit's sample site from its track
// camera through the world's track draw, with the world vertex buffers
// ("Simple Track " 0) beside the same frame drawn from the objects' own
// render objects ("Simple Track " 2), in the same run: ms a frame and the
// device's draw calls of one frame.
#include <benchmark/benchmark.h>

#include <epoxy/gl.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "base/config.h"
#include "base/fixedmath.h"
#include "bench_device.h"
#include "gfx/device.h"
#include "gfx/frame.h"
#include "gfx/gametextures.h"
#include "gfx/model.h"
#include "gfx/scenemisc.h"
#include "gfx/view.h"
#include "kit/kit.h"
#include "platform/gldevice.h"
#include "world/sites.h"
#include "world/trackworld.h"
#include "world/worldprovider.h"

namespace {

constexpr int kW = 640, kH = 480;

struct WorldDrawFamily {};
using Device = FamilyDevice<WorldDrawFamily>;

// The sample data folder, written once, and the site loaded with its meshes
// for one "Simple Track " value.
struct SiteScene {
  std::string folder;
  std::filesystem::path old;
  std::unique_ptr<TrackWorld> world;
  int generation = -1;
  int32_t simpleTrack = -1;

  static SiteScene& Get() {
    static SiteScene s;
    return s;
  }
  ~SiteScene() {
    world.reset();
    gTrackWorld = nullptr;
    std::error_code ignored;
    if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
  }
  bool Ready(int32_t simple) {
    if (!Device::Get(kW, kH)) return false;
    if (folder.empty()) {
      char name[] = "/tmp/vtl_world_draw_bench_XXXXXX";
      if (!mkdtemp(name)) return false;
      folder = name;
      std::string err;
      if (!kit::WriteSampleData(folder, &err)) return false;
    }
    if (world && generation == Device::generation && simpleTrack == simple) return true;
    world.reset();
    std::error_code ec;
    const std::filesystem::path here = std::filesystem::current_path(ec);
    std::filesystem::current_path(folder, ec);
    InitTrigTables();
    InitFixedConstants();
    LoadCommonTextures();
    GfxEndRenderToTexture();
    gCardConfig.simpleTrack = simple;
    world = std::make_unique<TrackWorld>();
    bool ok = world->Open(gTrackSites[0].name, gTrackSites[0].shortCode, 1, 0, 1, 0, 0);
    for (int calls = 0; ok && calls < 1000 && !world->LoadStep(); ++calls) {
    }
    std::filesystem::current_path(here, ec);
    ok = ok && world->loadFailed == 0 && world->loaderStage == 0;
    generation = Device::generation;
    simpleTrack = simple;
    if (!ok) world.reset();
    return ok;
  }
};

void WorldFrame() {
  GfxBeginScene();
  GfxClear(0xFF6080A0u, 3);
  gDepthSortList.Clear();
  ProgramWorld().DrawTrackWorld(TrackDrawRequest{});
  GfxEndScene();
  GfxPresent();
}

void BM_WorldDrawFrame(benchmark::State& state) {
  const int32_t simple = static_cast<int32_t>(state.range(0));
  SiteScene& scene = SiteScene::Get();
  if (!scene.Ready(simple)) {
    state.SkipWithError("no device or no sample site");
    return;
  }
  gTrackWorld = scene.world.get();
  // The site's track camera at (0, 20), 6 m up, toward the pit lane.
  SetUpBenchView(kW, kH, -20, 6);
  gMainView.position = {0, 20 * 65536, 6 * 65536};
  gMainView.backDir = {0, 65069, 7808};
  UpdateViewMatrix();
  WorldFrame();  // warm: programs and the objects' own levels are made here
  const plat::Device::Stats before = gD3DDevice->stats();
  WorldFrame();
  const plat::Device::Stats after = gD3DDevice->stats();
  int64_t frames = 0;
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    WorldFrame();
    glFinish();
    ++frames;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  state.counters["ms_frame"] = frames ? seconds * 1000.0 / static_cast<double>(frames) : 0.0;
  state.counters["draws"] = static_cast<double>(after.draws - before.draws);
  state.counters["buffers"] = static_cast<double>(scene.world->worldModels.size());
  gTrackWorld = nullptr;
}
BENCHMARK(BM_WorldDrawFrame)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

}  // namespace
