// The physics world step with 1, 10, 20 and 40 kit cars driving in lanes on
// a flat road (a race holds 32), in full detail and in low detail side by
// side, the cars moved on all threads; then 20 and 40 cars in full detail on
// 1, 2, 4 and all threads; then the cost of one car's sub-step on one thread
// with 1, 20 and 40 cars (BM_CarSubStep, us_per_car_substep: the step's
// whole cost, its collision pass included, over the cars and their 20
// sub-steps). Each reports the threads that moved the cars (threads),
// us per step (us_per_step), us per car (us_per_car), the
// growth of the cost per car against one car (per_car_growth) and the
// real-time factor (realtime_factor: 10 ms of simulated time over the step's
// cost). The targets on this machine: 20 cars at 110 times real time or more
// (the 20-car step within 90 us) and the cost per car growing at most 1.5
// times from 1 to 40 cars.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "vehicle/car_fixtures.h"
#include "vehicle/contacts.h"
#include "vehicle/car_rig.h"

namespace {

using Clock = std::chrono::steady_clock;

double gPerCarOne[2] = {0.0, 0.0};  // us per car with one car, full and low detail

void RunCars(benchmark::State& state, bool low, int32_t threads = 0) {
  const int n = static_cast<int>(state.range(0));
  SetPhysicsThreadLimit(threads);
  BuildGripCurveTables();
  InitGripTable();
  carfix::KitBodies bodies;
  carrig::Drive d;
  std::vector<std::unique_ptr<Car>> cars;
  for (int i = 0; i < n; ++i) {
    std::unique_ptr<Car> car = carfix::LoadKitCar(i % 20);
    if (!car) {
      state.SkipWithError("kit car did not load");
      return;
    }
    car->position = {FloatToFixed(static_cast<float>(i % 8) * 4.0f), FloatToFixed(static_cast<float>(i / 8) * 14.0f),
                     0};
    car->ResetState(0.0f, 0, 1);
    car->fuel = 30.0f;
    car->engine.ResetIdle();
    car->autoClutch = car->autoGearRequest = 1;
    car->lowDetail = low ? 1 : 0;
    d.race.cars[d.race.count++] = car.get();
    AddPhysicsObject(&d.list, car.get());
    cars.push_back(std::move(car));
  }
  d.Run(100);
  for (auto& car : cars) car->controls[ControlWord::kShiftUp] = 1;
  d.Run(2);
  for (auto& car : cars) {
    car->controls[ControlWord::kShiftUp] = 0;
    car->controls[ControlWord::kThrottle] = 40000;
  }
  d.Run(200);
  const auto start = Clock::now();
  for (auto _ : state) {
    PhysicsWorldStep(&d.list, 2);
    benchmark::DoNotOptimize(cars[0]->position);
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const double us = state.iterations() > 0 ? seconds * 1e6 / static_cast<double>(state.iterations()) : 0.0;
  const double perCar = us / n;
  if (n == 1) gPerCarOne[low ? 1 : 0] = perCar;
  state.counters["us_per_step"] = us;
  state.counters["us_per_car"] = perCar;
  state.counters["per_car_growth"] = gPerCarOne[low ? 1 : 0] > 0.0 ? perCar / gPerCarOne[low ? 1 : 0] : 0.0;
  state.counters["realtime_factor"] = us > 0.0 ? 10000.0 / us : 0.0;
  state.counters["threads"] = PhysicsThreadCount(n);
  if (!low) state.counters["us_per_car_substep"] = perCar / kBodySubSteps;
  SetPhysicsThreadLimit(0);
}

void BM_CarsFullDetail(benchmark::State& state) { RunCars(state, false); }
BENCHMARK(BM_CarsFullDetail)->Arg(1)->Arg(10)->Arg(20)->Arg(40);

void BM_CarsLowDetail(benchmark::State& state) { RunCars(state, true); }
BENCHMARK(BM_CarsLowDetail)->Arg(1)->Arg(10)->Arg(20)->Arg(40);

// 20 and 40 cars in full detail moved on 1, 2, 4 and all (0) threads.
void BM_CarsThreads(benchmark::State& state) { RunCars(state, false, static_cast<int32_t>(state.range(1))); }
BENCHMARK(BM_CarsThreads)
    ->Args({20, 1})
    ->Args({20, 2})
    ->Args({20, 4})
    ->Args({20, 0})
    ->Args({40, 1})
    ->Args({40, 0});

// One car's sub-step on one thread, alone and among 20 and 40 cars.
void BM_CarSubStep(benchmark::State& state) { RunCars(state, false, 1); }
BENCHMARK(BM_CarSubStep)->Arg(1)->Arg(20)->Arg(40);

}  // namespace
