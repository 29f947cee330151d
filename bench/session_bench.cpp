// The session's physics frame with 1, 10 and 20 kit cars standing on the
// grid of the first sample site (engines idling, their race rules and the
// track world's step included), beside the physics world step alone for the
// same cars in the same run. Counters: frame_us and world_step_us (each a
// mean over the iterations), realtime_factor (10 ms over frame_us) and
// allocs_per_frame (heap allocations inside the physics frame; the aim is 0).
#include <benchmark/benchmark.h>

#include "bench_allocations.h"
#include "bench_site.h"

#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "base/grip.h"
#include "base/runstate.h"
#include "kit/worlds.h"
#include "race/gamesession.h"
#include "race/racerules.h"
#include "race/racesession.h"
#include "race/racestate.h"
#include "services/session.h"
#include "vehicle/car_fixtures.h"
#include "vehicle/physicsworld.h"
#include "world/follower.h"
#include "world/sites.h"
#include "world/trackworld.h"

namespace {
std::atomic<int64_t> gAllocations{0};
}  // namespace

int64_t BenchAllocationCount() { return gAllocations.load(std::memory_order_relaxed); }

// Every heap allocation of the program is counted (the benchmarks run on one
// thread; the count is read around the measured calls only). The replaced
// operators pair malloc with free, which the compiler cannot see through.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t size) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t size) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

using Clock = std::chrono::steady_clock;

double Microseconds(Clock::duration d) {
  return static_cast<double>(std::chrono::nanoseconds(d).count()) / 1000.0;
}


void BM_SessionPhysicsFrame(benchmark::State& state) {
  static benchsite::LoadedSample site;
  if (!site.loaded || site.world.StartPositionCount() <= 0) {
    state.SkipWithError("the sample site did not load");
    return;
  }
  const int32_t n = static_cast<int32_t>(state.range(0));
  TrackWorld& world = site.world;
  BuildGripCurveTables();
  InitGripTable();
  carfix::KitBodies bodies;
  gTrackWorld = &world;
  Provider<CarStepProvider>::Install(&CarOwnSteps());
  Provider<SessionProvider>::Install(&ProgramRaceSession());
  Provider<RaceRuleProvider>::Install(&ProgramRaceRules());
  const RaceState saved = gRaceState;
  gRaceState = RaceState{};
  gRaceState.created = 1;
  gRaceState.slotCount = n;
  const GameMode savedMode = gGameMode;
  gGameMode = GameMode::kLive;

  auto session = std::make_unique<GameSession>();
  session->running = 1;
  ObjectList& list = session->physicsObjects;
  list.Clear();
  SetPhysicsList(&list);
  std::vector<std::unique_ptr<Car>> cars;
  std::vector<std::unique_ptr<PathFollower>> followers;
  bool ok = true;
  for (int32_t i = 0; i < n && ok; ++i) {
    std::unique_ptr<Car> car = carfix::LoadKitCar(i % 20);
    if (!car) {
      ok = false;
      break;
    }
    int32_t place[3] = {0, 0, 0}, second[3] = {0, 0, 0};
    float heading = 0.0f;
    world.GetStartPosition(place, &heading, i % world.StartPositionCount(), true, second);
    car->position = {place[0], place[1], place[2]};
    car->ResetState(heading, 1, 1);
    car->engine.ResetIdle();
    followers.push_back(std::make_unique<PathFollower>());
    car->pathFollower = followers.back().get();
    RaceSlot& slot = gRaceState.slots[i];
    slot.car = car.get();
    slot.info.playerId = static_cast<uint8_t>(i + 1);
    slot.info.kind = 0;
    AddPhysicsObject(&list, car.get());
    cars.push_back(std::move(car));
  }
  if (ok) {
    for (int s = 0; s < 100; ++s) session->PhysicsFrame(2, 1);  // settle on the grid
    double frameUs = 0.0, stepUs = 0.0;
    int64_t frames = 0, allocations = 0;
    for (auto _ : state) {
      const int64_t a0 = gAllocations.load(std::memory_order_relaxed);
      const auto t0 = Clock::now();
      session->PhysicsFrame(2, 1);
      const auto t1 = Clock::now();
      allocations += gAllocations.load(std::memory_order_relaxed) - a0;
      PhysicsWorldStep(&list, 2);
      stepUs += Microseconds(Clock::now() - t1);
      frameUs += Microseconds(t1 - t0);
      ++frames;
      benchmark::DoNotOptimize(cars[0]->position);
    }
    const double frame = frames ? frameUs / static_cast<double>(frames) : 0.0;
    state.counters["frame_us"] = frame;
    state.counters["world_step_us"] = frames ? stepUs / static_cast<double>(frames) : 0.0;
    state.counters["realtime_factor"] = frame > 0.0 ? 10000.0 / frame : 0.0;
    state.counters["allocs_per_frame"] = frames ? static_cast<double>(allocations) / static_cast<double>(frames) : 0.0;
  } else {
    state.SkipWithError("kit car did not load");
  }
  for (auto& car : cars) car->pathFollower = nullptr;
  for (int32_t i = 0; i < n; ++i) gRaceState.slots[i].car = nullptr;
  Provider<RaceRuleProvider>::Install(nullptr);
  Provider<SessionProvider>::Install(nullptr);
  Provider<CarStepProvider>::Install(nullptr);
  ClearPhysicsList();
  gTrackWorld = nullptr;
  gGameMode = savedMode;
  gRaceState = saved;
}
BENCHMARK(BM_SessionPhysicsFrame)->Arg(1)->Arg(10)->Arg(20)->Unit(benchmark::kMicrosecond)->Iterations(500);

}  // namespace
