// A race of 1, 10, 20 and 40 computer drivers in the kit hatch on the first
// sample site, 60 s from green, the whole physics frame each step, with the
// drivers' traffic handling on; then the same race with the drivers' control
// words played back from the first run in place of the drivers (their share
// of the frame is the difference); then the same race with traffic off (the
// path's no-traffic flag); then once more with traffic on, each driver's
// traffic step timed on its own before the frame (its state put back, so
// the race runs as the first); then with traffic on and every fourth car of
// the slots started with fuel for 1.4 laps, so that it plans a service stop
// at its first last split and stands at its box within the minute. Drivers
// beyond the race's 32 slots drive cars of their own behind the grid and
// are part of the drivers' field (they have no slot and so no pit stops).
// Counters: realtime_factor (10 ms over frame_us), frame_us, car_us
// (frame_us per car), car_growth (car_us over car_us of one driver, when
// that ran first), replay_frame_us, driver_share (of the frame),
// driver_bytes (the record and its line), allocs_per_frame (in the live
// race's timed frames; the aim is 0), replay_same (1 when the played-back
// race ended with the live race's checksum; 0 when a driver asked for a
// car reset, which is no control word), off_realtime_factor, off_frame_us
// and off_car_us (the race with traffic off), traffic_us (one traffic step
// of one driver), pit_realtime_factor, pit_frame_us and pit_car_us (the
// race with pit stops), pit_stops (the stops the cars made in it: those
// short of fuel, any that damage from contact asked for, and a car held up
// at a box that is not its own). The cars move on all threads; the rows of
// BM_AiRaceThreads race the 20 cars on 1, 2, 4 and all threads. Targets on
// this machine, with traffic on: 108 times real
// time at 20 cars (frame within 92 us), 32 times at 40 (312 us), the cost
// per car growing at most 1.5 times from 1 to 40; nothing here judges them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "bench_allocations.h"
#include "bench_site.h"
#include "kit/kit.h"
#include "race/aitraffic.h"
#include "race/headless_race.h"
#include "vehicle/physicsworld.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t kTimedFrames = 6000;  // 60 s
constexpr int32_t kWords = 18;

// The drivers' words of every frame of the live race, and where the
// played-back race reads.
struct WordTape {
  std::vector<uint16_t> words;
  size_t at = 0;
  int32_t cars = 0;
  bool playing = false;
};
WordTape gTape;

void RecordOrPlay(Car* viewedCar) {
  headless::HeadlessRace* race = headless::HeadlessRace::Current();
  if (!race) return;
  const int32_t n = race->Count();
  if (!gTape.playing) {
    headless::HeadlessRace::UpdateAllDrivers(viewedCar);
    for (int32_t i = 0; i < n; ++i) {
      const uint16_t* w = race->CarOf(i)->controls.words;
      gTape.words.insert(gTape.words.end(), w, w + kWords);
    }
    return;
  }
  for (int32_t i = 0; i < n && gTape.at + kWords <= gTape.words.size(); ++i) {
    std::memcpy(race->CarOf(i)->controls.words, &gTape.words[gTape.at], sizeof(uint16_t) * kWords);
    gTape.at += kWords;
  }
}

// The traffic step of every driver that runs it this frame, timed alone
// with its results put back; then the frame's drivers as usual.
struct TrafficClock {
  int64_t ns = 0;
  int64_t steps = 0;
};
TrafficClock gTrafficClock;

struct TrafficState {
  float targetOffset, currentOffset, trafficSpeed, otherDistance;
  uint32_t trafficBlocked, offsetBlocked, otherIndex;
  float toOther[3];
  AiTrafficRecord traffic[kAiFieldCars];
};

// The traffic step's results, from a driver to the kept state or back.
template <typename To, typename From>
void CopyTrafficState(To& to, const From& from) {
  to.targetOffset = from.targetOffset;
  to.currentOffset = from.currentOffset;
  to.trafficSpeed = from.trafficSpeed;
  to.otherDistance = from.otherDistance;
  to.trafficBlocked = from.trafficBlocked;
  to.offsetBlocked = from.offsetBlocked;
  to.otherIndex = from.otherIndex;
  std::memcpy(to.toOther, from.toOther, sizeof to.toOther);
  std::memcpy(to.traffic, from.traffic, sizeof to.traffic);
}

void TimeTrafficThenDrive(Car* viewedCar) {
  headless::HeadlessRace* race = headless::HeadlessRace::Current();
  if (!race) return;
  RefreshAiField();
  const TrackPath* path = gTrackWorld ? gTrackWorld->aiPath : nullptr;
  for (int32_t i = 0; path && i < race->Count(); ++i) {
    AiDriver& d = *race->DriverOf(i);
    if (d.state < AI_RACING || d.state > AI_PULL_OVER || d.onPitRoute || d.line.nodes.size() != path->nodes.size())
      continue;
    TrafficState keep;
    CopyTrafficState(keep, d);
    d.trafficBlocked = d.offsetBlocked = 0;
    d.trafficSpeed = 200.0f;
    const auto t0 = Clock::now();
    d.TrafficStep();
    gTrafficClock.ns += std::chrono::nanoseconds(Clock::now() - t0).count();
    ++gTrafficClock.steps;
    CopyTrafficState(d, keep);
  }
  headless::HeadlessRace::UpdateAllDrivers(viewedCar);
}

const std::string& SampleFolder(bool* ok) {
  static benchsite::ScratchDir dir;
  static std::string err;
  static const bool made = !dir.path.empty() && kit::WriteSampleData(dir.path, &err);
  *ok = made;
  return dir.path;
}

struct RaceRun {
  double frameUs = 0.0;
  int64_t allocations = 0;
  uint32_t checksum = 0;
  size_t driverBytes = 0;
  int32_t pitStops = 0;
  bool ok = false;
};

enum class Mode { kLive, kReplay, kTrafficOff, kTrafficTimed, kPitStops };

// Every fourth car of the slots gets fuel for 1.4 laps of its line.
void ShortenFuel(headless::HeadlessRace& race) {
  for (int32_t i = 0; i < std::min(race.Count(), gRaceState.slotCount); i += 4) {
    const AiKnowledge& line = race.DriverOf(i)->line;
    race.CarOf(i)->fuel = 1.4f * line.fuelPerLap * 1.05f;
  }
}

// One race: until green untimed, then kTimedFrames timed frames.
RaceRun Run(int32_t drivers, Mode mode) {
  RaceRun run;
  headless::HeadlessRace race;
  if (!race.Ready() || !race.Start(std::vector<int>(static_cast<size_t>(drivers), 0), 4, 100)) return run;
  const bool playing = mode == Mode::kReplay;
  if (mode == Mode::kTrafficOff) race.World().aiPath->flags |= 2;
  if (mode == Mode::kPitStops) ShortenFuel(race);
  gSessionFrameParts.updateAi = mode == Mode::kTrafficTimed ? &TimeTrafficThenDrive : &RecordOrPlay;
  gTrafficClock = TrafficClock{};
  gTape.playing = playing;
  gTape.at = 0;
  if (!playing) {
    gTape.words.clear();
    gTape.words.reserve(static_cast<size_t>(drivers) * kWords * (kTimedFrames + 4000));
  }
  for (int32_t f = 0; f < 4000 && race.World().startLightState != 4; ++f) race.Frame();
  const int64_t a0 = BenchAllocationCount();
  const auto t0 = Clock::now();
  for (int32_t f = 0; f < kTimedFrames; ++f) race.Frame();
  const auto t1 = Clock::now();
  run.allocations = BenchAllocationCount() - a0;
  run.frameUs = static_cast<double>(std::chrono::nanoseconds(t1 - t0).count()) / 1000.0 / kTimedFrames;
  run.checksum = race.Checksum();
  for (int32_t i = 0; i < std::min(race.Count(), gRaceState.slotCount); ++i) run.pitStops += race.CarOf(i)->race.pitStops;
  const AiDriver* d = race.DriverOf(0);
  run.driverBytes = sizeof(AiDriver) + d->line.nodes.capacity() * sizeof(AiNode) +
                    d->line.segments.capacity() * sizeof(KnowledgeSegment);
  run.ok = true;
  return run;
}

double gOneCarUs = 0.0;

void BM_AiRace(benchmark::State& state) {
  bool made = false;
  const std::string& folder = SampleFolder(&made);
  if (!made) {
    state.SkipWithError("the sample data could not be written");
    return;
  }
  benchsite::WorkIn cwd(folder);
  const int32_t drivers = static_cast<int32_t>(state.range(0));
  RaceRun live, replay, off, timed, pits;
  double trafficUs = 0.0;
  for (auto _ : state) {
    live = Run(drivers, Mode::kLive);
    replay = Run(drivers, Mode::kReplay);
    off = Run(drivers, Mode::kTrafficOff);
    timed = Run(drivers, Mode::kTrafficTimed);
    trafficUs = gTrafficClock.steps > 0 ? static_cast<double>(gTrafficClock.ns) / 1000.0 / gTrafficClock.steps : 0.0;
    pits = Run(drivers, Mode::kPitStops);
  }
  if (!live.ok || !replay.ok || !off.ok || !timed.ok || !pits.ok) {
    state.SkipWithError("the race could not be started");
    return;
  }
  const double carUs = live.frameUs / drivers;
  if (drivers == 1) gOneCarUs = carUs;
  state.counters["realtime_factor"] = live.frameUs > 0.0 ? 10000.0 / live.frameUs : 0.0;
  state.counters["frame_us"] = live.frameUs;
  state.counters["car_us"] = carUs;
  if (gOneCarUs > 0.0) state.counters["car_growth"] = carUs / gOneCarUs;
  state.counters["replay_frame_us"] = replay.frameUs;
  state.counters["driver_share"] = live.frameUs > 0.0 ? (live.frameUs - replay.frameUs) / live.frameUs : 0.0;
  state.counters["driver_bytes"] = static_cast<double>(live.driverBytes);
  state.counters["allocs_per_frame"] = static_cast<double>(live.allocations) / kTimedFrames;
  state.counters["replay_same"] = live.checksum == replay.checksum ? 1.0 : 0.0;
  state.counters["off_realtime_factor"] = off.frameUs > 0.0 ? 10000.0 / off.frameUs : 0.0;
  state.counters["off_frame_us"] = off.frameUs;
  state.counters["off_car_us"] = off.frameUs / drivers;
  state.counters["traffic_us"] = trafficUs;
  state.counters["pit_realtime_factor"] = pits.frameUs > 0.0 ? 10000.0 / pits.frameUs : 0.0;
  state.counters["pit_frame_us"] = pits.frameUs;
  state.counters["pit_car_us"] = pits.frameUs / drivers;
  state.counters["pit_stops"] = pits.pitStops;
}
BENCHMARK(BM_AiRace)->Arg(1)->Arg(10)->Arg(20)->Arg(40)->Iterations(1)->Unit(benchmark::kMillisecond);

// The live 20-car race with the cars' motion on 1, 2, 4 and all threads (0):
// realtime_factor, frame_us, car_us, allocs_per_frame and threads (the
// threads that moved the cars).
void BM_AiRaceThreads(benchmark::State& state) {
  bool made = false;
  const std::string& folder = SampleFolder(&made);
  if (!made) {
    state.SkipWithError("the sample data could not be written");
    return;
  }
  benchsite::WorkIn cwd(folder);
  const int32_t drivers = static_cast<int32_t>(state.range(0));
  SetPhysicsThreadLimit(static_cast<int32_t>(state.range(1)));
  RaceRun live;
  for (auto _ : state) live = Run(drivers, Mode::kLive);
  const int32_t threads = PhysicsThreadCount(drivers);
  SetPhysicsThreadLimit(0);
  if (!live.ok) {
    state.SkipWithError("the race could not be started");
    return;
  }
  state.counters["realtime_factor"] = live.frameUs > 0.0 ? 10000.0 / live.frameUs : 0.0;
  state.counters["frame_us"] = live.frameUs;
  state.counters["car_us"] = live.frameUs / drivers;
  state.counters["allocs_per_frame"] = static_cast<double>(live.allocations) / kTimedFrames;
  state.counters["threads"] = threads;
}
BENCHMARK(BM_AiRaceThreads)
    ->Args({20, 1})
    ->Args({20, 2})
    ->Args({20, 4})
    ->Args({20, 0})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
