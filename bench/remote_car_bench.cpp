// Remote cars: one position packet applied at ages 1, 10 and 100 steps in
// full detail (the catch-up steps), in low detail and by dead reckoning (a
// dedicated host), in us per packet (us_per_apply); and 31 cars at 12
// packets a second beside the same 31 cars driven locally, in ms per
// simulated second (ms_per_second) and the worst 0.01 s step (worst_step_us).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "base/config.h"
#include "base/runstate.h"
#include "vehicle/car_fixtures.h"
#include "vehicle/car_rig.h"
#include "vehicle/pospacket.h"

namespace {

using Clock = std::chrono::steady_clock;

// The race with a viewed car that is not near: remote cars run in low detail.
struct LowDetailRace final : NullSession {
  carrig::Race* race = nullptr;
  Car* viewed = nullptr;
  int32_t ParticipantCount() override { return race->ParticipantCount(); }
  RigidBody* ParticipantCar(int32_t slot) override { return race->ParticipantCar(slot); }
  int32_t ParticipantPlayerKind(int32_t slot) override { return race->ParticipantPlayerKind(slot); }
  RigidBody* ViewedCar() override { return viewed; }
};

std::unique_ptr<Car> KitCar(int index, float x, float y) {
  std::unique_ptr<Car> car = carfix::LoadKitCar(index % 20);
  if (!car) return car;
  car->position = {FloatToFixed(x), FloatToFixed(y), 0};
  car->ResetState(0.0f, 0, 1);
  car->fuel = 30.0f;
  car->engine.ResetIdle();
  car->autoClutch = car->autoGearRequest = 1;
  return car;
}

// mode 0 full detail, 1 low detail, 2 dead reckoning.
void ApplyAtAge(benchmark::State& state, int mode) {
  const int32_t age = static_cast<int32_t>(state.range(0));
  BuildGripCurveTables();
  InitGripTable();
  carfix::KitBodies bodies;
  carrig::Drive d;
  std::unique_ptr<Car> driven = KitCar(0, 0.0f, 0.0f), remote = KitCar(0, 0.0f, 0.0f), viewer = KitCar(1, 0.0f, 300.0f);
  if (!driven || !remote || !viewer) {
    state.SkipWithError("kit car did not load");
    return;
  }
  driven->velocity = {0.0f, 20.0f, 0.0f};
  driven->controls[ControlWord::kThrottle] = 40000;
  driven->gearIndex = 3;
  remote->parked = 1;
  LowDetailRace low;
  low.race = &d.race;
  low.viewed = viewer.get();
  if (mode == 1) Provider<SessionProvider>::Install(&low);
  const RunMode savedRun = gRunMode;
  const int32_t savedSpeedup = gConfig.mpSpeedupOpt;
  gRunMode = mode == 2 ? RunMode::kNoGraphics : RunMode::kInteractive;
  gConfig.mpSpeedupOpt = 0;
  uint8_t packet[kPosPacketSize];
  WritePosPacket(*driven, 0, 1, packet);
  const auto start = Clock::now();
  for (auto _ : state) {
    remote->position = {};
    remote->velocity = {};
    remote->stepCounter = 10000;
    remote->ApplyNetworkState(packet, kPosPacketSize, 10000 - age);
    benchmark::DoNotOptimize(remote->position);
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  state.counters["us_per_apply"] =
      state.iterations() > 0 ? seconds * 1e6 / static_cast<double>(state.iterations()) : 0.0;
  gRunMode = savedRun;
  gConfig.mpSpeedupOpt = savedSpeedup;
  if (mode == 1) Provider<SessionProvider>::Install(&d.race);
}

void BM_ApplyFullDetail(benchmark::State& state) { ApplyAtAge(state, 0); }
void BM_ApplyLowDetail(benchmark::State& state) { ApplyAtAge(state, 1); }
void BM_ApplyDeadReckoning(benchmark::State& state) { ApplyAtAge(state, 2); }
BENCHMARK(BM_ApplyFullDetail)->Arg(1)->Arg(10)->Arg(100);
BENCHMARK(BM_ApplyLowDetail)->Arg(1)->Arg(10)->Arg(100);
BENCHMARK(BM_ApplyDeadReckoning)->Arg(1)->Arg(10)->Arg(100);

constexpr int kCars = 31;

// One simulated second of 31 cars: driven here (range 0), or remote copies
// that take a packet of their driven twins every 8 steps (12 a second).
void ThirtyOneCars(benchmark::State& state) {
  const bool remoteCars = state.range(0) != 0;
  BuildGripCurveTables();
  InitGripTable();
  carfix::KitBodies bodies;
  carrig::Drive d;
  std::vector<std::unique_ptr<Car>> driven, copies;
  for (int i = 0; i < kCars; ++i) {
    const float x = static_cast<float>(i % 8) * 4.0f, y = static_cast<float>(i / 8) * 14.0f;
    driven.push_back(KitCar(i, x, y));
    if (!driven.back()) {
      state.SkipWithError("kit car did not load");
      return;
    }
    AddPhysicsObject(&d.list, driven.back().get());
  }
  d.Run(100);
  for (auto& car : driven) car->controls[ControlWord::kThrottle] = 40000;
  // The packets of one second of driving, 12 a second per car.
  std::vector<std::vector<uint8_t>> packets(100 * kCars);
  for (int step = 0; step < 100; ++step) {
    PhysicsWorldStep(&d.list, 2);
    for (int i = 0; i < kCars; ++i) {
      if ((step + i) % 8 != 0) continue;
      packets[static_cast<size_t>(step * kCars + i)].resize(kPosPacketSize);
      WritePosPacket(*driven[static_cast<size_t>(i)], static_cast<uint32_t>(step), 1,
                     packets[static_cast<size_t>(step * kCars + i)].data());
    }
  }
  if (remoteCars) {
    d.list.Clear();
    for (int i = 0; i < kCars; ++i) {
      copies.push_back(KitCar(i, 0.0f, 0.0f));
      copies.back()->parked = 1;
      copies.back()->remoteStateStatus = -1;
      AddPhysicsObject(&d.list, copies.back().get());
    }
  }
  double total = 0.0, worst = 0.0;
  int64_t seconds = 0;
  for (auto _ : state) {
    for (int step = 0; step < 100; ++step) {
      const auto t0 = Clock::now();
      if (remoteCars) {
        for (int i = 0; i < kCars; ++i) {
          const std::vector<uint8_t>& p = packets[static_cast<size_t>(step * kCars + i)];
          Car& car = *copies[static_cast<size_t>(i)];
          if (!p.empty()) car.ApplyNetworkState(p.data(), kPosPacketSize, car.stepCounter - 2);
        }
      }
      PhysicsWorldStep(&d.list, 2);
      const double us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
      total += us;
      worst = std::max(worst, us);
    }
    ++seconds;
  }
  state.counters["ms_per_second"] = seconds > 0 ? total / 1000.0 / static_cast<double>(seconds) : 0.0;
  state.counters["worst_step_us"] = worst;
}

BENCHMARK(ThirtyOneCars)->ArgName("remote")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
