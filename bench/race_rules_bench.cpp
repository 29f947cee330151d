// The car's race rules beside the car step: 32 kit cars follow the first
// sample site's path in four lanes, eight rows one path node apart, on the
// site's own road, with a filled race order, every rule of the build (ProgramRaceRules: pit
// lane, switches, resets, flags, race progress, splits and laps, start
// reports) reached from the car step as in a race. Each step reports the
// whole physics step of the 32 cars (step_us), the rules' part of it
// (rules_us, timed around every call into the rules, the clock's own cost
// taken off), their share (rules_share_pct; the aim on this machine: below
// 5 %), and the rules on the flag-check steps (step counter mod 32 = 0, the
// blue-flag step) apart from the other steps (rules_blue_step_us,
// rules_other_step_us); cars_driving counts the cars still moving along the
// path at the end.
#include <benchmark/benchmark.h>

#include "bench_site.h"

#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/grip.h"
#include "base/runstate.h"
#include "kit/worlds.h"
#include "race/racerules.h"
#include "race/racesession.h"
#include "race/racestate.h"
#include "vehicle/car_fixtures.h"
#include "vehicle/physicsworld.h"
#include "world/follower.h"
#include "world/sites.h"
#include "world/trackworld.h"
#include "world/worldphysics.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kCars = 32;
constexpr float kLanes[4] = {-6.0f, -2.0f, 2.0f, 6.0f};  // metres right of the path

double Nanoseconds(Clock::duration d) { return static_cast<double>(std::chrono::nanoseconds(d).count()); }

// The rules of the build, each outermost call timed (a split crossing runs
// inside the race progress and counts there).
class TimedRules final : public RaceRuleProvider {
 public:
  void ApplyPitLaneRules(Car& car, int32_t slot, float dt, int32_t changed) override {
    Time([&] { inner_.ApplyPitLaneRules(car, slot, dt, changed); });
  }
  void ApplyDriverSwitches(Car& car, int32_t slot) override { Time([&] { inner_.ApplyDriverSwitches(car, slot); }); }
  void PendingReset(Car& car) override { Time([&] { inner_.PendingReset(car); }); }
  void RequestReset(Car& car, uint32_t report) override { Time([&] { inner_.RequestReset(car, report); }); }
  void CheckFlagsAndLimits(Car& car, int32_t slot) override { Time([&] { inner_.CheckFlagsAndLimits(car, slot); }); }
  void UpdateRaceProgress(Car& car, float dt, uint32_t learn) override {
    Time([&] { inner_.UpdateRaceProgress(car, dt, learn); });
  }
  int32_t CrossSplit(Car& car, int32_t checkpoint) override {
    int32_t r = 0;
    Time([&] { r = inner_.CrossSplit(car, checkpoint); });
    return r;
  }
  void MovedOff(Car& car) override { Time([&] { inner_.MovedOff(car); }); }
  void SendPlayerEvent(Car& car, uint8_t code) override { Time([&] { inner_.SendPlayerEvent(car, code); }); }

  double ns = 0.0;
  int64_t calls = 0;

 private:
  template <class F>
  void Time(F f) {
    if (depth_++ > 0) {
      f();
    } else {
      const auto t0 = Clock::now();
      f();
      ns += Nanoseconds(Clock::now() - t0);
      ++calls;
    }
    --depth_;
  }
  RaceRuleProvider& inner_ = ProgramRaceRules();
  int depth_ = 0;
};

// The cost of one pair of clock readings, taken off every timed call.
double ClockPairNs() {
  constexpr int n = 100000;
  double sink = 0.0;
  for (int i = 0; i < n; ++i) {
    const auto t0 = Clock::now();
    sink += Nanoseconds(Clock::now() - t0);
  }
  benchmark::DoNotOptimize(sink);
  return sink / n;
}


// A car driving along the path in its lane: it steers for the point of its
// lane 15 m ahead of its place along the segment it is on, and holds about
// 12 m/s.
struct Driver {
  Car* car = nullptr;
  size_t segment = 0;  // from node `segment` to the next
  float lane = 0.0f;

  void Steer(const std::vector<PathNode>& nodes) {
    const size_t count = nodes.size();
    const float px = car->position.x / 65536.0f, py = car->position.y / 65536.0f;
    float ax = 0, ay = 0, ux = 0, uy = 1, len = 1, along = 0;
    for (size_t tries = 0; tries < count; ++tries) {
      const PathNode& a = nodes[segment];
      const PathNode& b = nodes[(segment + 1) % count];
      ax = a.x / 65536.0f, ay = a.y / 65536.0f;
      const float sx = b.x / 65536.0f - ax, sy = b.y / 65536.0f - ay;
      len = std::sqrt(sx * sx + sy * sy);
      ux = sx / len, uy = sy / len;
      along = (px - ax) * ux + (py - ay) * uy;
      if (along < len) break;
      segment = (segment + 1) % count;
    }
    // The lane lies to the right of travel: (uy, -ux).
    const float ahead = along + 15.0f;
    const float tx = ax + ux * ahead + uy * lane - px, ty = ay + uy * ahead - ux * lane - py;
    const float fx = car->orientation.m[0][1], fy = car->orientation.m[1][1];
    const float d = std::sqrt(tx * tx + ty * ty) + 1e-3f;
    float steer = (fx * ty - fy * tx) / d * 1.5f;
    steer = steer > 1.0f ? 1.0f : (steer < -1.0f ? -1.0f : steer);
    car->controls[ControlWord::kSteer] = static_cast<uint16_t>(32768.0f - steer * 20000.0f);
    car->controls[ControlWord::kThrottle] = car->speed < 12.0f ? 40000 : 0;
    car->controls[ControlWord::kBrake] = car->speed > 14.0f ? 20000 : 0;
  }
};

void BM_RaceRulesBesideTheCarStep(benchmark::State& state) {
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
  // The rules read the sample site (path, zones, boxes, checkpoints) and
  // the bodies drive on its road.
  gTrackWorld = &world;
  BodyWorldInstall(&world);
  ObjectList list;
  list.Clear();
  SetPhysicsList(&list);
  TimedRules rules;
  Provider<CarStepProvider>::Install(&CarOwnSteps());
  Provider<SessionProvider>::Install(&ProgramRaceSession());
  Provider<RaceRuleProvider>::Install(&rules);
  const RaceState saved = gRaceState;
  gRaceState = RaceState{};
  gRaceState.created = 1;
  gRaceState.raceLength = 5;
  gRaceState.slotCount = kCars;
  gRaceState.orderCount = kCars;

  std::vector<std::unique_ptr<Car>> cars;
  std::vector<std::unique_ptr<PathFollower>> followers;
  std::vector<Driver> drivers;
  bool ok = true;
  for (int i = 0; i < kCars && ok; ++i) {
    std::unique_ptr<Car> car = carfix::LoadKitCar(i % 20);
    if (!car) {
      ok = false;
      break;
    }
    const int32_t row = i / 4;
    const PathNode& n = nodes[static_cast<size_t>(row % nodes.size())];
    const float lane = kLanes[i % 4];
    car->position = {n.x + FloatToFixed(n.dir[1] * lane), n.y - FloatToFixed(n.dir[0] * lane), n.z};
    car->ResetState(std::atan2(-n.dir[0], n.dir[1]), 1, 1);
    car->fuelTankCapacity = 60.0f;
    car->fuel = 30.0f;
    car->engine.ResetIdle();
    car->autoClutch = car->autoGearRequest = 1;
    followers.push_back(std::make_unique<PathFollower>());
    car->pathFollower = followers.back().get();
    RaceSlot& slot = gRaceState.slots[i];
    slot.car = car.get();
    slot.info.playerId = static_cast<uint8_t>(i + 1);
    slot.info.kind = 0;
    gRaceState.order[i] = static_cast<uint8_t>(i);
    drivers.push_back({car.get(), static_cast<size_t>(row) % nodes.size(), lane});
    AddPhysicsObject(&list, car.get());
    cars.push_back(std::move(car));
  }
  if (ok) {
    PhysicsWorldStep(&list, 2);  // the start counter, then first gear
    for (int s = 0; s < 100; ++s) PhysicsWorldStep(&list, 2);
    for (auto& car : cars) car->controls[ControlWord::kShiftUp] = 1;
    for (int s = 0; s < 2; ++s) PhysicsWorldStep(&list, 2);
    for (auto& car : cars) car->controls[ControlWord::kShiftUp] = 0;
    for (int s = 0; s < 300; ++s) {
      for (Driver& d : drivers) d.Steer(nodes);
      PhysicsWorldStep(&list, 2);
      ++gRaceState.raceFrame;
    }
    const double pair = ClockPairNs();
    double stepNs = 0.0, rulesNs = 0.0, blueNs = 0.0;
    int64_t steps = 0, blueSteps = 0;
    for (auto _ : state) {
      for (Driver& d : drivers) d.Steer(nodes);
      const bool blue = (cars[0]->stepCounter & 31) == 0;
      const double before = rules.ns;
      const int64_t callsBefore = rules.calls;
      const auto t0 = Clock::now();
      PhysicsWorldStep(&list, 2);
      stepNs += Nanoseconds(Clock::now() - t0);
      ++gRaceState.raceFrame;
      const double spent = rules.ns - before - pair * static_cast<double>(rules.calls - callsBefore);
      rulesNs += spent;
      if (blue) blueNs += spent, ++blueSteps;
      ++steps;
      benchmark::DoNotOptimize(cars[0]->position);
    }
    const double step = steps ? stepNs / steps / 1000.0 : 0.0;
    const double rule = steps ? rulesNs / steps / 1000.0 : 0.0;
    state.counters["step_us"] = step;
    state.counters["rules_us"] = rule;
    state.counters["rules_share_pct"] = step > 0.0 ? 100.0 * rule / step : 0.0;
    state.counters["rules_blue_step_us"] = blueSteps ? blueNs / blueSteps / 1000.0 : 0.0;
    state.counters["rules_other_step_us"] =
        steps > blueSteps ? (rulesNs - blueNs) / static_cast<double>(steps - blueSteps) / 1000.0 : 0.0;
    // The cars still driving along the path at the end (a car put back or
    // stopped by a rule would no longer count).
    int32_t driving = 0;
    for (const auto& car : cars) driving += car->pathFollower->node >= 0 && car->speed > 5.0f ? 1 : 0;
    state.counters["cars_driving"] = driving;
  } else {
    state.SkipWithError("kit car did not load");
  }
  for (auto& car : cars) car->pathFollower = nullptr;
  Provider<RaceRuleProvider>::Install(nullptr);
  Provider<SessionProvider>::Install(nullptr);
  Provider<CarStepProvider>::Install(nullptr);
  ClearPhysicsList();
  BodyWorldRemove(&world);
  gBodyWorld = nullptr;
  gTrackWorld = nullptr;
  gRaceState = saved;
}
BENCHMARK(BM_RaceRulesBesideTheCarStep)->Unit(benchmark::kMicrosecond)->Iterations(3200);

}  // namespace
