// The track world's scenery: one step of the wind-sway sphere (the frame's
// worst case of four), one tree grown and drawn, one banner's four cloth
// steps, every crowd row of the site filled, the world drawn from the first
// grid place and from the top of a grandstand (ms a frame and the device's
// draw calls), and the site loaded with its meshes (the longest load step).
// The kit's sample site is used with its own scenery; when it has no trees
// and no crowds, the benchmark plants its own there with the world writers'
// classes: 200 trees, ten grandstand rows of 50 spectators and a line of
// banners beside the grid's straight.
#include <benchmark/benchmark.h>

#include <epoxy/gl.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/config.h"
#include "base/fixedmath.h"
#include "base/runstate.h"
#include "bench_device.h"
#include "gfx/device.h"
#include "gfx/frame.h"
#include "gfx/gametextures.h"
#include "gfx/model.h"
#include "gfx/scenemisc.h"
#include "gfx/view.h"
#include "kit/kit.h"
#include "platform/gldevice.h"
#include "scene/humans.h"
#include "world/banner.h"
#include "world/crowd.h"
#include "world/sites.h"
#include "world/sway.h"
#include "world/trackworld.h"
#include "world/tree.h"
#include "world/worldprovider.h"

namespace {

constexpr int kW = 640, kH = 480;
constexpr int32_t kOne = 65536;
constexpr float kWind[3] = {6.0f, 2.5f, 0.0f};
// The pose class of the benchmark's own rows.
constexpr uint32_t kRowClass = 1;

struct SceneryFamily {};
using Device = FamilyDevice<SceneryFamily>;

FixedVec3 At(float x, float y, float z) { return {FloatToFixed(x), FloatToFixed(y), FloatToFixed(z)}; }

void Look(const FixedVec3& eye, const FixedVec3& target) {
  gMainView.position = eye;
  gMainView.backDir = {eye.x - target.x, eye.y - target.y, eye.z - target.z};
  gMainView.backDir.Normalize();
  UpdateViewMatrix();
}

std::unique_ptr<TreeObject> MakeTree(float x, float y, uint32_t seed, uint32_t picture) {
  auto tree = std::make_unique<TreeObject>(FloatToFixed(x), FloatToFixed(y));
  TreeObject& t = *tree;
  t.seed = seed;
  t.leafCount = 32;
  t.trunkLength = 3.0f;
  t.trunkWidth = 0.4f;
  t.leafTexture = picture & 3;
  t.leafWidth = 2.0f;
  t.flags = seed & 2;
  return tree;
}

// The sample site's straight of the grid runs from (84.85, -84.85) to
// (120, 0); out of the loop is (0.924, -0.383) from it.
constexpr float kAlong[2] = {0.38268343f, 0.92387953f}, kOut[2] = {0.92387953f, -0.38268343f};
constexpr float kStraightMid[2] = {102.4f, -42.4f};
constexpr float kStandOut = 16.0f;

FixedVec3 OnStraight(float along, float out, float z) {
  return At(kStraightMid[0] + kAlong[0] * along + kOut[0] * out, kStraightMid[1] + kAlong[1] * along + kOut[1] * out,
            z);
}

// The benchmark's own scenery on the sample site: trees on rings inside and
// outside the loop, ten grandstand rows of 40 m, banners along the straight.
void PlantScenery(TrackWorld& world) {
  for (int i = 0; i < 200; ++i) {
    const float a = static_cast<float>(i) * 6.2831853f / 100.0f;
    const float r = i < 100 ? 140.0f + static_cast<float>(i % 3) * 6.0f : 92.0f - static_cast<float>(i % 3) * 6.0f;
    world.objects.push_back(
        MakeTree(r * std::cos(a), r * std::sin(a), static_cast<uint32_t>(i * 7 + 3) & 63u, static_cast<uint32_t>(i)));
  }
  for (int row = 0; row < 10; ++row) {
    const FixedVec3 p = OnStraight(0.0f, kStandOut + static_cast<float>(row), 0.0f);
    auto c = std::make_unique<CrowdObject>(p.x, p.y);
    c->heading = std::atan2(kAlong[1], kAlong[0]);
    c->length = 40.0f;
    c->poseClass = kRowClass;
    c->startHeight = c->endHeight = 0.5f * static_cast<float>(row);
    c->startSeatHeight = c->endSeatHeight = 0.45f;
    world.objects.push_back(std::move(c));
  }
  for (int i = 0; i < 8; ++i) {
    const FixedVec3 p = OnStraight(-28.0f + 8.0f * static_cast<float>(i), 12.0f, 0.0f);
    auto b = std::make_unique<BannerObject>(p.x, p.y);
    b->topHeight = 3.0f;
    b->width = 3.0f;
    b->height = 1.5f;
    b->surfaceIndex = 0;
    world.objects.push_back(std::move(b));
  }
}

// The kit's figures with a crowd figure of scale 1 and a standing pose of
// the rows' class wherever the kit's file has none.
bool LoadFigures() {
  gHumanSystem.Free();
  if (!gHumanSystem.Load(nullptr)) return false;
  HumanFile& f = gHumanSystem.file;
  if (f.figures.empty() || f.skeletons.empty()) return false;
  auto crowd = std::find_if(f.figures.begin(), f.figures.end(),
                            [](const FigureRecord& r) { return (r.flags & kFigureCrowd) && r.value > 0.0f; });
  if (crowd == f.figures.end()) {
    FigureRecord r = f.figures.back();
    r.flags = kFigureCrowd;
    r.value = 1.0f;
    f.figures.push_back(std::move(r));
    crowd = f.figures.end() - 1;
  }
  HumanSkeleton& sk = f.skeletons[crowd->skeleton];
  const bool posed = std::any_of(sk.poseSets.begin(), sk.poseSets.end(),
                                 [](const PoseSet& p) { return (p.value >> kRowClass) & 1u; });
  if (!posed && !sk.poseSets.empty()) {
    PoseSet p;
    p.value = 1u << kRowClass;
    p.a = sk.poseSets[0].a;
    sk.poseSets.push_back(std::move(p));
  }
  gHumanSystem.RebuildFigures();
  return true;
}

int32_t CountType(const TrackWorld& world, int32_t type) {
  return static_cast<int32_t>(std::count_if(world.objects.begin(), world.objects.end(),
                                            [type](const auto& o) { return o->TypeId() == type; }));
}

// Fills every crowd row at the fill fraction; the spectators placed.
int32_t PopulateRows(TrackWorld& world, float fill) {
  int32_t spectators = 0;
  for (auto& o : world.objects)
    if (o->TypeId() == 13) {
      auto& row = static_cast<CrowdObject&>(*o);
      row.Populate(fill, gHumanSystem);
      spectators += static_cast<int32_t>(row.spectatorCount);
    }
  return spectators;
}

// The sample data folder, written once, and the site loaded with its meshes
// on the family's device, its scenery prepared and its rows filled.
struct SceneryScene {
  std::string folder;
  std::unique_ptr<TrackWorld> world;
  int generation = -1;
  int32_t spectators = 0;

  static SceneryScene& Get() {
    static SceneryScene s;
    return s;
  }
  static void FreeResources() {
    SceneryScene& s = Get();
    s.world.reset();
    gTrackWorld = nullptr;
    gHumanSystem.Free();
  }
  ~SceneryScene() {
    world.reset();
    gTrackWorld = nullptr;
    std::error_code ignored;
    if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
  }
  bool WriteFolder() {
    if (!folder.empty()) return true;
    char name[] = "/tmp/vtl_scenery_bench_XXXXXX";
    if (!mkdtemp(name)) return false;
    folder = name;
    std::string err;
    return kit::WriteSampleData(folder, &err);
  }
  // Opens the first sample site and runs every load stage; the longest
  // stage's milliseconds.
  static double Load(TrackWorld& w) {
    double longest = 0.0;
    bool ok = w.Open(gTrackSites[0].name, gTrackSites[0].shortCode, 1, 0, 1, 0, 0);
    for (int calls = 0; ok && calls < 1000; ++calls) {
      const auto t0 = std::chrono::steady_clock::now();
      const bool done = w.LoadStep();
      longest = std::max(longest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
      if (done) break;
    }
    return ok && w.loadFailed == 0 && w.loaderStage == 0 ? longest : -1.0;
  }
  bool Ready() {
    Device::freeResources = FreeResources;
    if (!Device::Get(kW, kH) || !WriteFolder()) return false;
    if (world && generation == Device::generation) return true;
    world.reset();
    std::error_code ec;
    const std::filesystem::path here = std::filesystem::current_path(ec);
    std::filesystem::current_path(folder, ec);
    gRunMode = RunMode::kInteractive;
    InitTrigTables();
    InitFixedConstants();
    InitSwaySphere();
    LoadCommonTextures();
    GfxEndRenderToTexture();
    gCardConfig.simpleTrack = 0;
    world = std::make_unique<TrackWorld>();
    bool ok = Load(*world) >= 0.0 && LoadFigures();
    std::filesystem::current_path(here, ec);
    if (ok && CountType(*world, 11) == 0 && CountType(*world, 13) == 0) {
      PlantScenery(*world);
      for (auto& o : world->objects)
        if (o->TypeId() == 11 || o->TypeId() == 13 || o->TypeId() == 14) o->Prepare();
    }
    gWorldRandom = 777;
    spectators = ok ? PopulateRows(*world, 1.0f) : 0;
    generation = Device::generation;
    if (!ok) world.reset();
    return ok;
  }
};

void BM_StepSwaySphere(benchmark::State& state) {
  InitTrigTables();
  InitFixedConstants();
  auto sphere = std::make_unique<SwaySphere>();
  InitSwaySphere(*sphere);
  const int32_t steps = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    StepSwaySphere(10 * steps, kWind, *sphere);
    benchmark::DoNotOptimize(sphere->cells[7][5].point);
  }
}
// One step, and four: the most a frame takes.
BENCHMARK(BM_StepSwaySphere)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);

void BM_TreeGrow(benchmark::State& state) {
  InitTrigTables();
  InitFixedConstants();
  InitSwaySphere();
  const std::unique_ptr<TreeObject> tree = MakeTree(0.0f, 0.0f, 12, 1);
  std::vector<TreeNode> nodes;
  for (auto _ : state) {
    tree->Grow(gSwaySphere, false, tree->Foot(), nodes);
    benchmark::DoNotOptimize(nodes.data());
  }
}
BENCHMARK(BM_TreeGrow)->Unit(benchmark::kMicrosecond);

// One tree of 32 leaves ahead at the argument's metres: its generation in
// view space and the built batch of trunk, branches and leaves, flushed to
// the device. Far off it covers few pixels, so that the build is what is
// measured; near, the device's filling adds.
void BM_TreeDraw(benchmark::State& state) {
  SceneryScene& scene = SceneryScene::Get();
  if (!scene.Ready()) {
    state.SkipWithError("no device or no sample site");
    return;
  }
  const std::unique_ptr<TreeObject> tree = MakeTree(0.0f, 0.0f, 12, 1);
  tree->Prepare();
  const float distance = static_cast<float>(state.range(0));
  SetUpBenchView(kW, kH, -14, 4);
  Look(At(0, -distance, 4), At(0, 0, 4));
  GfxBeginScene();
  TreeObject::PrepareSphereView();
  for (auto _ : state) tree->Draw();
  GfxEndScene();
  glFinish();
}
BENCHMARK(BM_TreeDraw)->Arg(14)->Arg(150)->Unit(benchmark::kMicrosecond);

void BM_BannerFourSteps(benchmark::State& state) {
  BannerObject banner(0, 0);
  banner.width = 3.0f;
  banner.height = 1.5f;
  banner.Prepare();
  uint8_t frame = 0;
  for (auto _ : state) {
    frame = static_cast<uint8_t>(frame + 4);
    benchmark::DoNotOptimize(banner.CatchUp(frame, kWind));
  }
}
BENCHMARK(BM_BannerFourSteps)->Unit(benchmark::kMicrosecond);

void BM_PopulateAllRows(benchmark::State& state) {
  SceneryScene& scene = SceneryScene::Get();
  if (!scene.Ready()) {
    state.SkipWithError("no device or no sample site");
    return;
  }
  int32_t spectators = 0;
  for (auto _ : state) {
    gWorldRandom = 777;
    spectators = PopulateRows(*scene.world, 1.0f);
  }
  state.counters["spectators"] = spectators;
  state.counters["rows"] = CountType(*scene.world, 13);
}
BENCHMARK(BM_PopulateAllRows)->Unit(benchmark::kMillisecond);

void WorldFrame() {
  GfxBeginScene();
  GfxClear(0xFF6080A0u, 3);
  gDepthSortList.Clear();
  ProgramWorld().DrawTrackWorld(TrackDrawRequest{});
  GfxEndScene();
  GfxPresent();
}

// Arg 0: from the first grid place along the straight; arg 1: from the top
// of the grandstand over the straight; arg 2: the same with the rows empty,
// for the spectators' share.
void BM_SceneryDrawFrame(benchmark::State& state) {
  SceneryScene& scene = SceneryScene::Get();
  if (!scene.Ready()) {
    state.SkipWithError("no device or no sample site");
    return;
  }
  gTrackWorld = scene.world.get();
  SetUpBenchView(kW, kH, -20, 6);
  const int64_t view = state.range(0);
  if (view == 0) Look(OnStraight(36.0f, 2.0f, 1.2f), OnStraight(80.0f, 0.0f, 1.0f));
  else Look(OnStraight(0.0f, kStandOut + 12.0f, 8.0f), OnStraight(0.0f, -10.0f, 0.0f));
  if (view == 2)
    for (auto& o : scene.world->objects)
      if (o->TypeId() == 13) static_cast<CrowdObject&>(*o).Release();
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
  state.counters["trees"] = CountType(*scene.world, 11);
  state.counters["spectators"] = view == 2 ? 0 : scene.spectators;
  state.counters["banners"] = CountType(*scene.world, 14);
  if (view == 2) {
    gWorldRandom = 777;
    PopulateRows(*scene.world, 1.0f);
  }
  gTrackWorld = nullptr;
}
BENCHMARK(BM_SceneryDrawFrame)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

// The site opened and loaded with its meshes on the device, stage by stage.
void BM_SceneryLoad(benchmark::State& state) {
  SceneryScene& scene = SceneryScene::Get();
  if (!scene.Ready()) {
    state.SkipWithError("no device or no sample site");
    return;
  }
  // The scene's world goes first (a later benchmark loads it again), so that
  // only the world being loaded holds the device's models.
  SceneryScene::FreeResources();
  scene.generation = -1;
  std::error_code ec;
  const std::filesystem::path here = std::filesystem::current_path(ec);
  std::filesystem::current_path(scene.folder, ec);
  double longest = 0.0;
  bool ok = true;
  for (auto _ : state) {
    TrackWorld w;
    const double step = SceneryScene::Load(w);
    ok = ok && step >= 0.0;
    longest = std::max(longest, step);
  }
  std::filesystem::current_path(here, ec);
  gTrackWorld = nullptr;
  if (!ok) state.SkipWithError("the sample site did not load");
  state.counters["longest_step_ms"] = longest;
}
BENCHMARK(BM_SceneryLoad)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
