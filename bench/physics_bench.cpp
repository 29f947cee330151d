// The physics world step with 1, 16 and 80 awake boxes in contact with the
// ground and with each other: stacks of two, a smaller box standing on a
// larger one, in rows on a flat surface (a single box stands on the surface
// alone). Reported: the time per step (also as the counter sec_per_step),
// steps per second and the time per body (sec_per_body) as the count grows.
#include <benchmark/benchmark.h>

#include "vehicle/body_fixtures.h"

namespace {

using namespace bodyfix;

void BM_PhysicsWorldStep(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  Sim sim;
  sim.world.AddFlat(0.0f, -40, -40, 40, 40);
  // A heavy box below a light one: the light box's weight reaches the heavy
  // one as an impulse at its next pre-step, and a heavy box hardly moves
  // under it, so the contact holds from step to step.
  BoxParams lower, upper;
  lower.mass = 40.0f;
  upper.half = {0.3f, 0.3f, 0.3f};
  upper.mass = 4.0f;
  // Each box sunk about as far as its weight presses it (5 mm for the heavy
  // box, half a millimetre for the light one).
  for (int i = 0; i < count; ++i) {
    const int stack = i / 2, column = stack % 8, row = stack / 8;
    const float x = 2.0f * static_cast<float>(column) - 7.0f, y = 2.0f * static_cast<float>(row) - 4.0f;
    if (i % 2 == 0) {
      sim.AddBox(lower, FxV(x, y, 0.4945f));
    } else {
      // Off centre, so that no corner stands on the diagonal edge between
      // the two triangles of the face below.
      sim.AddBox(upper, FxV(x + 0.05f, y + 0.02f, 0.9945f + 0.3f - 0.0005f));
    }
  }
  sim.Run(300);  // let the stacks settle
  for (auto _ : state) {
    PhysicsWorldStep(&sim.list, 2);
    benchmark::ClobberMemory();
  }
  if (sim.list.count != count) state.SkipWithError("a box left the list");
  state.counters["bodies"] = count;
  state.counters["steps_per_s"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["sec_per_step"] =
      benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["sec_per_body"] = benchmark::Counter(
      count, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PhysicsWorldStep)->Arg(1)->Arg(16)->Arg(80)->Unit(benchmark::kMicrosecond);

}  // namespace
