// The tyre force model on the single-wheel rig: one call in full detail in
// the slip mode (rolling at 20 m/s with 5 % slip and a slip angle), in full
// detail in the tread-spring mode (creeping at 0.5 m/s), and in low detail
// (once per step);
// the heat exchange of one step; and, for scale, one box's physics step
// over 20 (one rigid-body sub-step). Each reports ns per call (ns_per_call)
// and the share of a 0.01 s car step the calls imply (step_share_pct): four
// wheels x 20 sub-steps = 80 full-detail force calls or 4 low-detail ones,
// and four heat exchanges.
#include <benchmark/benchmark.h>

#include <chrono>

#include "vehicle/body_fixtures.h"
#include "vehicle/tyre_rig.h"

namespace {

using Clock = std::chrono::steady_clock;

void Report(benchmark::State& state, Clock::time_point start, double callsPerCarStep) {
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const double ns = state.iterations() > 0 ? seconds * 1e9 / static_cast<double>(state.iterations()) : 0.0;
  state.SetItemsProcessed(state.iterations());
  state.counters["ns_per_call"] = ns;
  state.counters["step_share_pct"] = ns * callsPerCarStep / 1e7 * 100.0;  // of the 10 ms step
}

void RunForce(benchmark::State& state, float speed, float slip, bool low) {
  // Low detail runs once per step for each wheel.
  const double calls = low ? 4.0 : 80.0;
  tyrerig::Rig rig;
  rig.speed = speed;
  rig.slipAngle = slip;
  rig.lowDetail = low;
  rig.Run(2000, true, slip);
  const auto start = Clock::now();
  for (auto _ : state) {
    rig.HoldSlip(slip);
    rig.substep = 1;  // the heat exchange is measured on its own
    rig.Substep();
    benchmark::DoNotOptimize(rig.wheel.force);
  }
  Report(state, start, calls);
}

void BM_TyreForceSlipMode(benchmark::State& state) { RunForce(state, 20.0f, 0.05f, false); }
BENCHMARK(BM_TyreForceSlipMode);

void BM_TyreForceTreadSpringMode(benchmark::State& state) { RunForce(state, 0.5f, 0.0f, false); }
BENCHMARK(BM_TyreForceTreadSpringMode);

void BM_TyreForceLowDetail(benchmark::State& state) { RunForce(state, 20.0f, 0.05f, true); }
BENCHMARK(BM_TyreForceLowDetail);

void BM_TyreUpdateTemperatures(benchmark::State& state) {
  tyrerig::Rig rig;
  const auto start = Clock::now();
  for (auto _ : state) {
    rig.wheel.UpdateTemperatures(rig.shape, 0.01f, 1.0f, false);
    benchmark::DoNotOptimize(rig.wheel.airHeat);
  }
  Report(state, start, 4.0);
}
BENCHMARK(BM_TyreUpdateTemperatures);

// A box on flat ground: its world step is 20 sub-steps.
void BM_RigidBoxSubstepForScale(benchmark::State& state) {
  using namespace bodyfix;
  Sim sim;
  sim.world.AddFlat(0.0f, -40, -40, 40, 40);
  BoxParams box;
  sim.AddBox(box, FxV(0.0f, 0.0f, 0.4995f));
  sim.Run(100);
  const auto start = Clock::now();
  for (auto _ : state) PhysicsWorldStep(&sim.list, 2);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  state.SetItemsProcessed(state.iterations() * 20);
  if (state.iterations() > 0) state.counters["ns_per_substep"] = seconds * 1e9 / 20.0 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RigidBoxSubstepForScale);

}  // namespace
