// Throughput of the program's own MSB-first CRC (a byte at a time through its
// table) against the standard CRC-32 of texts (zlib's), in MB/s; the last
// benchmark runs both over the same text and reports their ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "base/checksum.h"

namespace {

// A text of n characters without zero bytes, so that both CRCs see it whole.
std::string MakeText(size_t n) {
  std::string s(n, 'a');
  uint32_t x = 12345;
  for (char& c : s) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(1 + (x >> 16) % 255);
  }
  return s;
}

void BM_CrcAddBytes(benchmark::State& state) {
  std::string text = MakeText(static_cast<size_t>(state.range(0)));
  uint32_t reg = 0xFFFFFFFFu;
  for (auto _ : state) {
    reg = CrcAddBytes(reg, text.data(), static_cast<int64_t>(text.size()));
    benchmark::DoNotOptimize(reg);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_CrcAddBytes)->Arg(64)->Arg(4096)->Arg(1 << 20);

void BM_CrcOfBuffer(benchmark::State& state) {
  std::string text = MakeText(static_cast<size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(CrcOfBuffer(text.data(), static_cast<int64_t>(text.size())));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_CrcOfBuffer)->Arg(1 << 20);

void BM_Crc32OfString(benchmark::State& state) {
  std::string text = MakeText(static_cast<size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(Crc32OfString(text.c_str()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Crc32OfString)->Arg(64)->Arg(4096)->Arg(1 << 20);

// Both over the same 1 MiB text in every iteration, timed separately:
// counters own_MBps, zlib_MBps and zlib_over_own (how many times faster the
// standard CRC-32 is).
void BM_CrcRatio(benchmark::State& state) {
  std::string text = MakeText(1 << 20);
  using Clock = std::chrono::steady_clock;
  double ownSeconds = 0, zlibSeconds = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    benchmark::DoNotOptimize(CrcAddBytes(0xFFFFFFFFu, text.data(), static_cast<int64_t>(text.size())));
    auto t1 = Clock::now();
    benchmark::DoNotOptimize(Crc32OfString(text.c_str()));
    auto t2 = Clock::now();
    ownSeconds += std::chrono::duration<double>(t1 - t0).count();
    zlibSeconds += std::chrono::duration<double>(t2 - t1).count();
  }
  double megabytes = static_cast<double>(state.iterations()) * static_cast<double>(text.size()) / 1e6;
  if (ownSeconds > 0 && zlibSeconds > 0) {
    state.counters["own_MBps"] = megabytes / ownSeconds;
    state.counters["zlib_MBps"] = megabytes / zlibSeconds;
    state.counters["zlib_over_own"] = ownSeconds / zlibSeconds;
  }
}
BENCHMARK(BM_CrcRatio)->Unit(benchmark::kMillisecond);

}  // namespace
