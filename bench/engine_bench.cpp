// The engine model: one free-running step (the car's physics step calls it
// in each of its 20 sub-steps) of a turbocharged four near its torque peak,
// and the derivation of an engine from its description and class (the
// 255-speed scan for the maximum torque and power), which runs whenever a
// setup is applied.
#include <benchmark/benchmark.h>

#include "vehicle/engine.h"
#include "vehicle/vehicleclass.h"

namespace {

Engine TurboFour() {
  Engine e;
  e.Init();
  e.flags = kEngineTurbo;
  e.displacement = 2000.0f;
  e.cylinders = 4;
  e.maxSpeed = 733.0f;
  e.peakTorqueSpeedFactor = 0.6f;
  e.Build(gVehicleClasses[1], 1);
  return e;
}

void BM_EngineStep(benchmark::State& state) {
  Engine e = TurboFour();
  e.running = 1;
  e.throttle = 1.0f;
  e.clutchTorque = 150.0f;
  e.speed = 500.0f;
  float power = 0.0f, factor = 1.0f;
  for (auto _ : state) {
    benchmark::DoNotOptimize(e.Step(0.0005f, &power, &factor));
    if (e.speed > 700.0f || e.speed < 300.0f) e.speed = 500.0f;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EngineStep);

void BM_EngineBuild(benchmark::State& state) {
  Engine e = TurboFour();
  for (auto _ : state) benchmark::DoNotOptimize(e.Build(gVehicleClasses[1], 1));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EngineBuild);

}  // namespace
