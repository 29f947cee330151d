// The car-sound mixer tick: one 441-frame block with 1 and 5 sounding cars
// (every voice with data, two-bank 8-cylinder engines, a turbo, skids,
// scrapes, horns and the full echo), and an empty tick (the echo lines and
// the conversion only). Reported: the time per block (us_per_block), its
// share of the 10 ms simulation step (step_share) and the cost per car
// (us_per_car).
#include <benchmark/benchmark.h>

#include <chrono>

#include <cmath>
#include <memory>
#include <vector>

#include "audio/mixer.h"
#include "audio/soundengine.h"
#include "audio/soundparams.h"
#include "services/session.h"
#include "vehicle/car.h"

namespace {

// Answers the mixer's participant queries from a plain list and leaves the rest to NullSession.
// The pointers are borrowed: the benchmark owns the cars. An empty list gives a count of 0, which
// makes the empty tick.
struct BenchSession : NullSession {
  std::vector<Car*> cars;
  int32_t ParticipantCount() override { return static_cast<int32_t>(cars.size()); }
  // The index is not checked, so s must lie in 0 to ParticipantCount() - 1.
  RigidBody* ParticipantCar(int32_t s) override { return cars[static_cast<size_t>(s)]; }
};

// The product is evaluated left to right in float, so i / n never truncates as an integer
// division. With a whole number of cycles the end meets the start: Wave(1200, 3) repeats every 400
// samples.
std::vector<float> Wave(int n, float cycles) {
  std::vector<float> w(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) w[static_cast<size_t>(i)] = 12000.0f * std::sin(6.2831853f * cycles * i / n);
  return w;
}

void FillBank() {
  for (int i = 0; i < kSoundBankSize; ++i) {
    SoundSample& s = gSoundBank[i];
    // The benchmark body can run several times in one process, so a slot's old array is released
    // before it is replaced.
    delete[] s.data;
    s.count = 4000;
    s.data = new int16_t[s.count];
    // A sawtooth in -8000 to 7999, shifted per slot so that the samples differ: i = 2, k = 1 gives
    // 239 - 8000 = -7761.
    for (uint32_t k = 0; k < s.count; ++k) s.data[k] = static_cast<int16_t>((k * 37 + i * 101) % 16000 - 8000);
  }
}

void MakeCar(Car& c, int i) {
  static const uint8_t kOrder[8] = {1, 8, 4, 3, 6, 5, 7, 2};
  c.mass = 1200.0f;
  // Positions are 16.16 fixed point. Cars alternate sides as they move ahead: car 0 at (3, -2),
  // car 1 at (5, 2).
  c.position = {(3 + 2 * i) << 16, (i % 2 ? 2 : -2) << 16, 0};
  c.orientation = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  c.velocity = {20.0f, 1.0f, 0.0f};
  c.awake = 1;
  Engine& e = c.engine;
  e.cylinders = 8;
  e.twoBanks = 1;
  for (int k = 0; k < 8; ++k) e.firingOrder[k] = kOrder[k];
  e.flags = 1;
  e.speed = 600.0f;
  e.speedReference = 730.0f;
  e.torqueReference = 300.0f;
  e.torque = 250.0f;
  e.throttle = 0.2f;
  e.boost = 0.9f;
  e.turboSpeed = 12000.0f;
  // Needs the torque reference and speed set above: 0.7 * 300 * 600 = 126000.
  c.powerOutput = 0.7f * e.torqueReference * e.speed;
  static const float kDefaults[29] = {40,  0.5f, 0.2f, 0.05f, 2.0f, 0.1f, 0.1f, 0,    150000, 1.0f,
                                      0.8f, 0.6f, 0.8f, 6000, 1.0f, 0.8f, 0.6f, 0.6f, 0.3f,   0.6f,
                                      1.0f, 0.6f, 0.9f, 0.9f, 0.9f, 0.9f, 0.02f, 0.08f, 1.0f};
  // The 29 values land in words 8 to 36.
  for (int k = 0; k < 29; ++k) e.sound.words[8 + k] = kDefaults[k];
  e.sound.tuning[0] = 6;
  e.sound.tuning[1] = 12;
  e.waves[0].samples = Wave(1200, 3.0f);
  for (int s = 1; s < 8; ++s) e.waves[s].samples = Wave(8000, 400.0f + 50.0f * s);
  c.gearIndex = 3;
  c.gearRatios[3] = 1.8f;
  c.gearboxShaftSpeed = 300.0f;
  c.gearShiftSounds = 1;
  c.starterRunning = 1;
  c.controls[ControlWord::kHorn] = 2;
  c.wheelCount = 4;
  for (int w = 0; w < 4; ++w)
    c.soundWheels[w] = {1.1f + 0.1f * w, 1.0f, 4000.0f, w % 2 ? 1.0f : 0.0f, w % 2 ? 0.8f : -0.8f, w, 1.0f,
                        1.0f, 1, 0, 0.0f, {100.0f, 50.0f, 3000.0f}};
  for (auto& row : c.pathRecord.reflections)
    for (int b = 0; b < 16; ++b) row[b] = 120;
  c.pathRecord.leftEdge = -5;
  c.pathRecord.rightEdge = 5;
  c.soundState.Init();
}

void BM_SoundMixerTick(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  BenchSession session;
  Provider<SessionProvider>::Install(&session);
  FillBank();
  SetCarSoundVolume(15.0f);
  ResetSoundChannels();
  gSoundListener.valid = 1;
  // Each car has its own allocation, so the raw pointers in session.cars stay valid while this
  // vector grows.
  std::vector<std::unique_ptr<Car>> cars;
  for (int i = 0; i < count; ++i) {
    cars.push_back(std::make_unique<Car>());
    MakeCar(*cars.back(), i);
    session.cars.push_back(cars.back().get());
  }
  // Two 16-bit values per frame.
  std::vector<int16_t> block(2 * kBlockFrames);
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    // Set again before each tick, so that every block starts from the same value whatever the last
    // one left.
    for (auto& c : cars) c->gearShiftSounds = 1;
    SoundMixerTick(reinterpret_cast<uint8_t*>(block.data()));
    benchmark::DoNotOptimize(block.data());
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double us = state.iterations() > 0 ? seconds * 1e6 / static_cast<double>(state.iterations()) : 0.0;
  state.counters["us_per_block"] = us;
  state.counters["step_share_pct"] = us / 10000.0 * 100.0;  // of the 10 ms step
  // The whole block's time is divided, shared echo and conversion included; the empty tick has no
  // car to divide by.
  if (count > 0) state.counters["us_per_car"] = us / count;
  SetSoundListener();
  gSoundListenerCount = 0;
  SoundEngine::FreeSampleBank();
  // The session is a local, so the provider must let go of it before the function returns.
  Provider<SessionProvider>::Install(nullptr);
}
BENCHMARK(BM_SoundMixerTick)->Arg(0)->Arg(1)->Arg(5);

}  // namespace
