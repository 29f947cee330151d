// The racing line of the computer drivers: building the nodes of a closed
// path (no world loaded, so no probes) and computing the speed profile, live
// (what a driver pays on entering a segment) and for display (with the
// forward pass), for the kit hatch on an oval of 1000 and 4000 nodes; and
// reading the hatch's view, which a driver does every step.
// Counter: ns per node.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "base/grip.h"
#include "vehicle/aicarview.h"
#include "vehicle/car_fixtures.h"
#include "vehicle/tyre.h"
#include "world/racingline.h"
#include "world/trackpath.h"

namespace {

// An oval (two radii) of n nodes, 12 m of road each side.
TrackPath Oval(int n) {
  TrackPath path;
  path.flags = 1;
  for (int i = 0; i < n; ++i) {
    const double a = 6.283185307179586 * i / n;
    const double rx = 300.0, ry = 120.0;
    const double x = rx * std::cos(a), y = ry * std::sin(a);
    const double dx = -rx * std::sin(a), dy = ry * std::cos(a);
    const double len = std::sqrt(dx * dx + dy * dy);
    PathNode& node = path.nodes.emplace_back();
    node.x = FloatToFixed(static_cast<float>(x));
    node.y = FloatToFixed(static_cast<float>(y));
    node.dir[0] = static_cast<float>(dx / len);
    node.dir[1] = static_cast<float>(dy / len);
    node.leftEdge = -6.0f, node.rightEdge = 6.0f, node.leftLimit = -8.0f, node.rightLimit = 8.0f;
  }
  return path;
}

const AiCarView& HatchView() {
  static const AiCarView view = [] {
    BuildGripCurveTables();
    InitGripTable();
    carfix::KitBodies bodies;
    std::unique_ptr<Car> car = carfix::LoadKitCar(0);
    AiCarView v;
    if (car) ReadAiCarView(*car, &v);
    return v;
  }();
  return view;
}

// Reading the view of the kit hatch, as a driver does every step.
void BM_ReadAiCarView(benchmark::State& state) {
  BuildGripCurveTables();
  InitGripTable();
  carfix::KitBodies bodies;
  std::unique_ptr<Car> car = carfix::LoadKitCar(0);
  if (!car) {
    state.SkipWithError("no car");
    return;
  }
  AiCarView view;
  for (auto _ : state) {
    ReadAiCarView(*car, &view);
    benchmark::DoNotOptimize(view);
  }
}
BENCHMARK(BM_ReadAiCarView);

void BM_BuildLine(benchmark::State& state) {
  const TrackPath path = Oval(static_cast<int>(state.range(0)));
  AiKnowledge k;
  for (auto _ : state) benchmark::DoNotOptimize(BuildLine(k, path, 0.9f));
  state.counters["ns_per_node"] = benchmark::Counter(static_cast<double>(state.iterations()) * state.range(0),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BuildLine)->Arg(1000)->Arg(4000)->Unit(benchmark::kMicrosecond);

void BM_SpeedProfile(benchmark::State& state) {
  const TrackPath path = Oval(static_cast<int>(state.range(0)));
  const AiCarView& car = HatchView();
  AiKnowledge k;
  if (!BuildLine(k, path, car.halfWidth)) {
    state.SkipWithError("line refused");
    return;
  }
  ComputeCarModel(k, car);
  const int32_t mode = static_cast<int32_t>(state.range(1));
  for (auto _ : state) {
    ComputeSpeedProfile(k, car, mode, 1.0f, -1, true, nullptr);
    benchmark::DoNotOptimize(k.nodes.data());
  }
  state.counters["ns_per_node"] = benchmark::Counter(static_cast<double>(state.iterations()) * state.range(0),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SpeedProfile)
    ->Args({1000, kProfileLive})
    ->Args({4000, kProfileLive})
    ->Args({1000, kProfileDisplay})
    ->Args({4000, kProfileDisplay})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
