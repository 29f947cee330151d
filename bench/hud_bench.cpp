// The in-race overlay at 1280 x 720 with 32 cars: a full results table, the
// timing panel with the hot-lap line and the start lights, beside the same
// frame without the overlay (µs a frame and the device's draws).
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/config.h"
#include "base/mainwindow.h"
#include "base/texts.h"
#include "bench_allocations.h"
#include "bench_device.h"
#include "gfx/batch.h"
#include "gfx/device.h"
#include "gfx/frame.h"
#include "gfx/texture.h"
#include "kit/ui_content.h"
#include "gfx/transform.h"
#include "gfx/gametextures.h"
#include "gfx/texture.h"
#include "hud/dashboard.h"
#include "hud/gauges.h"
#include "hud/overlay.h"
#include "platform/gldevice.h"
#include "race/gamesession.h"
#include "race/racestate.h"
#include "net/network.h"
#include "services/session.h"
#include "ui/font.h"
#include "ui/msglines.h"
#include "vehicle/car.h"
#include "vehicle/engine.h"
#include "world/trackpath.h"
#include "world/trackworld.h"
#include "vehicle/car_fixtures.h"

namespace {

// Fills the program's global race state with a made-up race of 32 cars and times how long the
// overlay and the dashboards take to draw. HudScene owns the cars and the world, is kept between
// benchmarks and is rebuilt when the device changes; PanelScene adds a kit car and a track path on
// top of it. The two overlay benchmarks save the race state and configuration, fill in the race,
// draw a warm-up frame, count one frame's draws, time the loop and then put the globals back. The
// globals hold plain pointers into these scenes, so the clean-up at the end of a run matters as
// much as the filling.
constexpr int kW = 1280, kH = 720, kCars = 32;
// An empty tag that gives these benchmarks their own FamilyDevice type.
struct HudFamily {};
using HudDevice = FamilyDevice<HudFamily>;

struct HudScene {
  std::vector<std::unique_ptr<Car>> cars;
  std::unique_ptr<TrackWorld> world;
  GameSession session;
  // The device generation the scene was last built for; Ready compares it with the current one.
  int generation = -1;
  bool ok = false;

  static HudScene& Get() {
    static HudScene s;
    return s;
  }
  // Must succeed before anything is drawn. It rebuilds once per device generation and remembers
  // the outcome, so a failed Build is not tried again until the device changes.
  bool Ready() {
    if (!HudDevice::Get(kW, kH)) return false;
    if (generation == HudDevice::generation) return ok;
    generation = HudDevice::generation;
    ok = Build();
    return ok;
  }
  bool Build() {
    if (!LoadBenchFont()) return false;
    ResetTexts();
    // Build can run again for a new device, so the old cars go first and the count stays at 32.
    cars.clear();
    for (int i = 0; i < kCars; ++i) cars.push_back(std::make_unique<Car>());
    world = std::make_unique<TrackWorld>();
    world->startLightState = 2;
    return true;
  }
  // The race the overlay shows; the caller keeps the race state it replaces.
  void FillRace() {
    // Starts from an empty state, so nothing of an earlier race shows through the fields left
    // unset below.
    gRaceState = {};
    gRaceState.created = 1;
    gRaceState.carsPending = 1;
    gRaceState.raceLength = 5;
    gRaceState.slotCount = kCars;
    gRaceState.orderCount = kCars;
    gRaceState.resultCount = kCars;
    gRaceState.hotLapActive = 1;
    gRaceState.lapValidity = 1;
    for (int i = 0; i < kCars; ++i) {
      Car& c = *cars[static_cast<size_t>(i)];
      c.race = CarRaceState();
      c.race.beforeFirstCrossing = 0;
      c.race.nextCheckpoint = 2;
      c.race.lapsDone = 3;
      // Rises by one per car, so no two cars tie; the result row below gets the same number.
      c.race.bestLap = 8000 + i;
      c.race.lastTime = 8100 + i;
      c.race.lapDone = 1;
      RaceSlot& s = gRaceState.slots[i];
      std::snprintf(s.info.name, sizeof s.info.name, "Driver %d", i + 1);
      // A borrowed pointer: the scene keeps the car, and the slot must not be used after Build
      // replaces it.
      s.car = &c;
      // Car i runs in place i, so the running order and the results agree.
      gRaceState.order[i] = static_cast<uint8_t>(i);
      ResultRecord& r = gRaceState.results[i];
      std::snprintf(r.name, sizeof r.name, "Driver %d", i + 1);
      std::memcpy(r.carCode, "XRT", 3);
      // The first 28 cars finish all 5 laps and the last four are a lap down, so both kinds of row
      // get drawn.
      r.laps = static_cast<uint16_t>(i < 28 ? 5 : 4);
      // Adds 16 to the flags of rows 3, 10, 17, 24 and 31, for some variety in the table.
      r.resultFlags = static_cast<uint8_t>(3 | (i % 7 == 3 ? 16 : 0));
      r.raceTime = static_cast<uint32_t>(40000 + 100 * i);
      r.bestLap = static_cast<uint32_t>(8000 + i);
    }
    // Points into this scene; a benchmark that calls FillRace sets it and gGameSession back to
    // null when it ends.
    gTrackWorld = world.get();
    gRaceState.raceFrame = 10;
    gRaceStartFrame = 600;
    gSessionPhase = SessionPhase::kRace;
    gConfig.startLights = 1;
    gConfig.showFps = 1;
    gShowResults = ResultsDisplay::kYes;
    session = GameSession{};
    gGameSession = &session;
    ProgramHud().ResetHud();
  }
};

void Frame(bool overlay) {
  GfxSetViewport(0, 0, 0, 0);
  GfxBeginScene();
  GfxClear(0xFF303030u, 3);
  if (overlay) {
    // Set again before each overlay draw, so that every frame starts from the same value.
    gMessageTop = -1.0f;
    Car* viewed = HudScene::Get().cars[5].get();
    ProgramHud().DrawDashboardOverlay(viewed, viewed, 0, nullptr);
  }
  // Sends out what the batches still hold while the scene is open; draws left pending would miss
  // this frame's count.
  GfxFlushBatches();
  GfxEndScene();
}

void BM_HudFrame(benchmark::State& state) {
  HudScene& scene = HudScene::Get();
  if (!scene.Ready()) {
    state.SkipWithError("no device");
    return;
  }
  const bool overlay = state.range(0) != 0;
  // On the heap rather than the stack, as it is a copy of the entire race state.
  auto saved = std::make_unique<RaceState>(gRaceState);
  const ConfigBlock savedConfig = gConfig;
  scene.FillRace();
  Frame(overlay);  // warm: programs and glyph textures
  // The difference across a single untimed frame gives draws per frame, whatever number of
  // iterations the loop runs.
  const plat::Device::Stats before = gD3DDevice->stats();
  Frame(overlay);
  const plat::Device::Stats after = gD3DDevice->stats();
  int64_t frames = 0;
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    Frame(overlay);
    // Makes each iteration wait for the GPU, so the figure covers drawing as well as issuing the
    // calls.
    glFinish();
    ++frames;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  // Guards the division when the loop ran no iterations.
  state.counters["us_frame"] = frames ? seconds * 1e6 / static_cast<double>(frames) : 0.0;
  state.counters["draws"] = static_cast<double>(after.draws - before.draws);
  gRaceState = *saved;
  gConfig = savedConfig;
  // The saved state does not cover these globals, so they are reset by hand; gShowResults goes to
  // kAuto, not to the value it had before.
  gTrackWorld = nullptr;
  gGameSession = nullptr;
  gShowResults = ResultsDisplay::kAuto;
}
// Argument 0 times the bare frame and 1 the frame with the overlay; their difference is the
// overlay's cost.
BENCHMARK(BM_HudFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Runs `frame` once more after its warm-up, reads the device's draws of that
// frame, then times it (µs a frame, draws, heap allocations a frame).
template <typename Frame>
void MeasureFrames(benchmark::State& state, Frame&& frame) {
  const plat::Device::Stats before = gD3DDevice->stats();
  frame();
  const plat::Device::Stats after = gD3DDevice->stats();
  int64_t frames = 0;
  // Read after the warm-up and the counted frame, so one-time allocations made there stay out of
  // the figure.
  const int64_t allocations = BenchAllocationCount();
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    frame();
    glFinish();
    ++frames;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  state.counters["us_frame"] = frames ? seconds * 1e6 / static_cast<double>(frames) : 0.0;
  state.counters["draws"] = static_cast<double>(after.draws - before.draws);
  state.counters["allocs_frame"] =
      frames ? static_cast<double>(BenchAllocationCount() - allocations) / static_cast<double>(frames) : 0.0;
}

// One cockpit dashboard of each family rendered into its target, as the
// session does once a frame in the cockpit view (µs, the device's draws and
// the heap allocations of a frame).
void BM_DashboardFamily(benchmark::State& state) {
  HudScene& scene = HudScene::Get();
  if (!scene.Ready()) {
    state.SkipWithError("no device");
    return;
  }
  const ConfigBlock savedConfig = gConfig;
  static bool texturesMade = false;
  // Kept across the six arguments: once loading succeeds it is not repeated, and a failure is
  // retried on the next run.
  if (!texturesMade) texturesMade = LoadCommonTextures() != 0;
  InitDashboardDials();
  auto owned = std::make_unique<Car>();
  Car& car = *owned;
  // The benchmark's argument selects the dashboard, here for the car and below for the name of its
  // render target.
  car.clockFace = static_cast<uint32_t>(state.range(0));
  car.engine.maxSpeed = 900.0f;
  car.engine.maxPowerSpeed = 750.0f;
  car.engine.maxTorqueSpeed = 500.0f;
  // The readings lie inside their ranges, 700 of 900 here, 40 of 70 for speed and half a tank of
  // fuel, so the dials are neither at rest nor at their stops.
  car.engine.speed = 700.0f;
  car.engine.running = 1;
  car.engine.flags = kEngineTurbo;
  car.engine.boost = 0.5f;
  car.speed = 40.0f;
  car.topSpeedEstimate = 70.0f;
  car.gearIndex = 4;
  car.fuelTankCapacity = 60.0f;
  car.fuel = 30.0f;
  car.race.fuelMeasuredLaps = 2;
  car.race.fuelUsedMeasured = 6.0f;
  car.race.beforeFirstCrossing = 0;
  car.race.lastTime = 8123;
  // Checked before any drawing, so a missing target is reported and not timed.
  if (!GfxFindTexture(DashTargetName(static_cast<int32_t>(state.range(0))))) {
    state.SkipWithError("no dashboard target");
    return;
  }
  const auto frame = [&] {
    GfxBeginScene();
    DrawDashboard(&car, 60.0f);
    GfxEndScene();
  };
  frame();  // warm: programs and glyph textures
  MeasureFrames(state, frame);
  gConfig = savedConfig;
}
// Both ends are included, so it runs six times, once for each value from 1 to 6.
BENCHMARK(BM_DashboardFamily)->DenseRange(1, 6)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The full overlay of the same race seen from a kit car: the small map of a
// 400-node track at node step 4 with the 32 arrows, and the F9 tyre panels,
// beside the frame without them (range 0). Reports µs a frame, the device's
// draws and the heap allocations a frame.
struct PanelScene {
  // Declared before the car so that it is destroyed after it; members go in reverse order.
  carfix::KitBodies bodies;
  std::unique_ptr<Car> viewed;
  TrackPath path;
  bool Build() {
    viewed = carfix::LoadKitCar(6);
    if (!viewed) return false;
    // The framed boxes' pictures, which the program finds in its data.
    char folder[] = "/tmp/vtlbenchui.XXXXXX";
    if (::mkdtemp(folder)) {
      const std::string root = folder;
      // Parents come first in the list, since mkdir makes one level at a time.
      for (const char* sub : {"/data", "/data/pic", "/data/language"}) ::mkdir((root + sub).c_str(), 0700);
      std::string err;
      char cwd[4096];
      // The textures are looked up from the working directory, so the old one is noted before
      // moving into the new folder. If any of these steps fails, the build goes on without the
      // pictures.
      if (kit::WriteUiContent(root, &err) && ::getcwd(cwd, sizeof cwd) && ::chdir(root.c_str()) == 0) {
        GfxGetTexture("SMLBALPHA");
        GfxGetTexture("BUTTALPHA");
        // Staying in the temporary folder would break relative paths used later, so failing to
        // return fails the build.
        if (::chdir(cwd) != 0) return false;
      }
    }
    path.flags = 0x5;
    path.nodes.resize(400);
    for (int i = 0; i < 400; ++i) {
      const float a = 6.2831853f * static_cast<float>(i) / 400.0f;
      PathNode& n = path.nodes[static_cast<size_t>(i)];
      // An ellipse of 600 by 350 m in 16.16 fixed point. Node 100 is a quarter of the way round: x
      // is about 0 and y about 350 * 65536 = 22,937,600.
      n.x = static_cast<int32_t>(std::cos(a) * 600.0f * 65536.0f);
      n.y = static_cast<int32_t>(std::sin(a) * 350.0f * 65536.0f);
      // A unit vector a quarter turn ahead of the node's angle: node 0 gets (0, 1).
      n.dir[0] = -std::sin(a);
      n.dir[1] = std::cos(a);
      n.leftEdge = -6.0f;
      n.rightEdge = 6.0f;
    }
    // Slightly more than the 600 m half-length, so the path fits inside it.
    path.radius = 650 * 65536;
    path.checkpointNodes[0] = 0;
    path.checkpointNodes[1] = 130;
    path.checkpointNodes[2] = 270;
    return true;
  }
  // The race of HudScene with the kit car in place of the viewed one.
  void Place(HudScene& scene) {
    // Comes first because it resets the race state and turns the results table on; the lines below
    // change what it set.
    scene.FillRace();
    scene.world->aiPath = &path;
    gShowResults = ResultsDisplay::kNo;
    gConfig.screenFlags |= 0x1000;  // the position list
    for (int i = 0; i < kCars; ++i) {
      Car& c = i == 5 ? *viewed : *scene.cars[static_cast<size_t>(i)];
      // Steps of 37 share no factor with 400, so the 32 cars land on different nodes spread round
      // the track: car 10 is at 370 and car 11 at 407 - 400 = 7.
      const PathNode& n = path.nodes[static_cast<size_t>((i * 37) % 400)];
      c.position = {n.x, n.y, 0};
      c.pathNode = (i * 37) % 400;
      c.race.lapsDone = static_cast<uint16_t>(2 + i % 3);
      // FillRace pointed slot 5 at the scene's own car; this redirects it to the kit car.
      gRaceState.slots[i].car = &c;
    }
  }
};

void BM_HudFullOverlay(benchmark::State& state) {
  HudScene& scene = HudScene::Get();
  if (!scene.Ready()) {
    state.SkipWithError("no device");
    return;
  }
  static PanelScene panels;
  // Static, so the kit car and the path are built once and serve both arguments.
  static bool built = panels.Build();
  if (!built) {
    state.SkipWithError("no kit car");
    return;
  }
  const bool shown = state.range(0) != 0;
  auto saved = std::make_unique<RaceState>(gRaceState);
  const ConfigBlock savedConfig = gConfig;
  panels.Place(scene);
  // The map and the tyre panels switch together, so the gap between the two runs is the cost of
  // both.
  gConfig.showMap = shown ? 2 : 0;
  gInfoPanelMode = shown ? InfoPanel::kF9 : InfoPanel::kOff;
  auto frame = [&] {
    GfxSetViewport(0, 0, 0, 0);
    GfxBeginScene();
    GfxClear(0xFF303030u, 3);
    gMessageTop = -1.0f;
    ProgramHud().DrawDashboardOverlay(panels.viewed.get(), panels.viewed.get(), 0, nullptr);
    GfxFlushBatches();
    GfxEndScene();
  };
  // Warm-up; MeasureFrames draws another frame for the draw count before it starts timing.
  frame();
  MeasureFrames(state, frame);
  for (RaceSlot& s : gRaceState.slots) s.car = nullptr;
  gRaceState = *saved;
  gConfig = savedConfig;
  // The world stays alive in HudScene for later benchmarks, so it must not keep a pointer to this
  // path.
  scene.world->aiPath = nullptr;
  gInfoPanelMode = InfoPanel::kOff;
  gTrackWorld = nullptr;
  gGameSession = nullptr;
  gShowResults = ResultsDisplay::kAuto;
}
BENCHMARK(BM_HudFullOverlay)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
