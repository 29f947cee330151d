// 16.16 vector and matrix operations against their float counterparts. Each
// pair runs over the same data; the Ratio benchmarks time both sides in one
// run and report fixed / float as the counter "fixed_over_float".
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "base/fixedmath.h"

namespace {

// Times transforms, matrix products and normalisations over arrays of 1,024 elements. One data set
// is built on first use and shared read-only through D(), and each operation is a plain loop from
// it into an output array. Run times one such loop alone, while Ratio calls a fixed loop and its
// float twin back to back in each iteration. Filling the trigonometry tables is measured
// separately at the end.
constexpr int kCount = 1024;

struct Data {
  std::vector<FixedVec3> fv;
  std::vector<FixedMat3> fm;
  std::vector<Vec3> v;
  std::vector<Mat3> m;
  Data() {
    InitTrigTables();
    // The fixed seed gives the same number sequence on each run, so timings can be compared
    // between runs.
    uint32_t r = 12345;
    auto next = [&r]() {
      r = r * 1103515245u + 12345u;
      // The shift leaves 24 bits, 0 to 16777215, and the subtraction centres them on zero. A
      // shifted value of 0 becomes -8388608, which is -128.0 in 16.16.
      return static_cast<int32_t>(r >> 8) - (1 << 23);  // about +-128 m
    };
    for (int i = 0; i < kCount; ++i) {
      FixedVec3 a = {next(), next(), next()};
      fv.push_back(a);
      // The float side is converted from the fixed values, not drawn anew, so both sides work on
      // the same vectors.
      v.push_back({a.x * FIXED_TO_FLOAT, a.y * FIXED_TO_FLOAT, a.z * FIXED_TO_FLOAT});
      FixedMat3 rot;
      FixedMat3::RotationZXY(rot, static_cast<uint32_t>(next()), static_cast<uint32_t>(next()),
                             static_cast<uint32_t>(next()));
      fm.push_back(rot);
      Mat3 f;
      FixedMat3::ToFloat(rot, f);
      m.push_back(f);
    }
  }
};

// The static is built at the first call. Run and Ratio call this before their timing loops, so
// building the data is never timed.
const Data& D() {
  static const Data d;
  return d;
}

// --- One operation each, fixed and float ---------------------------------------

void FixedTransform(const Data& d, FixedVec3* out) {
  for (int i = 0; i < kCount; ++i) FixedMat3::Transform(d.fm[i], d.fv[i], out[i]);
}
void FloatTransform(const Data& d, Vec3* out) {
  for (int i = 0; i < kCount; ++i) {
    // A reference avoids copying the matrix. Each output component is the dot product of one row
    // with v.
    const float(&m)[3][3] = d.m[i].m;
    const Vec3& v = d.v[i];
    out[i] = {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z, m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
              m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
  }
}
void FixedMultiply(const Data& d, FixedMat3* out) {
  // Each matrix is multiplied by its neighbour, and the modulo pairs the last one, 1023, with
  // matrix 0. FloatMultiply uses the same pairing.
  for (int i = 0; i < kCount; ++i) FixedMat3::Multiply(d.fm[i], d.fm[(i + 1) % kCount], out[i]);
}
void FloatMultiply(const Data& d, Mat3* out) {
  for (int i = 0; i < kCount; ++i) Mat3::Multiply(d.m[i], d.m[(i + 1) % kCount], out[i]);
}
void FixedNormalize(const Data& d, FixedVec3* out) {
  for (int i = 0; i < kCount; ++i) {
    // Normalize works in place and the data is const, so the vector is copied first. The copy is
    // part of the measured time.
    out[i] = d.fv[i];
    out[i].Normalize();
  }
}
void FloatNormalize(const Data& d, Vec3* out) {
  for (int i = 0; i < kCount; ++i) {
    const Vec3& v = d.v[i];
    // One division serves all three components. The length must not be zero, or k becomes
    // infinite.
    const float k = 1.0f / std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    out[i] = {v.x * k, v.y * k, v.z * k};
  }
}

// T has to be the element type that op writes. An iteration covers 1,024 operations, but the item
// count makes the reported rate one of single operations.
template <typename T, typename F>
void Run(benchmark::State& state, F op) {
  const Data& d = D();
  std::vector<T> out(kCount);
  for (auto _ : state) {
    op(d, out.data());
    // Exposing the pointer and then clobbering memory makes the compiler carry out the stores,
    // though nothing reads the results.
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_FixedMat3Transform(benchmark::State& s) { Run<FixedVec3>(s, FixedTransform); }
void BM_Mat3Transform(benchmark::State& s) { Run<Vec3>(s, FloatTransform); }
void BM_FixedMat3Multiply(benchmark::State& s) { Run<FixedMat3>(s, FixedMultiply); }
void BM_Mat3Multiply(benchmark::State& s) { Run<Mat3>(s, FloatMultiply); }
void BM_FixedVec3Normalize(benchmark::State& s) { Run<FixedVec3>(s, FixedNormalize); }
void BM_Vec3Normalize(benchmark::State& s) { Run<Vec3>(s, FloatNormalize); }

BENCHMARK(BM_FixedMat3Transform);
BENCHMARK(BM_Mat3Transform);
BENCHMARK(BM_FixedMat3Multiply);
BENCHMARK(BM_Mat3Multiply);
BENCHMARK(BM_FixedVec3Normalize);
BENCHMARK(BM_Vec3Normalize);

// --- Ratios -------------------------------------------------------------------

template <typename TF, typename TL, typename FF, typename FL>
void Ratio(benchmark::State& state, FF fixedOp, FL floatOp) {
  using Clock = std::chrono::steady_clock;
  const Data& d = D();
  std::vector<TF> outF(kCount);
  std::vector<TL> outL(kCount);
  double fixedNs = 0, floatNs = 0;
  // Alternating the sides within each iteration spreads a change in machine speed over both. The
  // benchmark's own time covers the two together, so only the counters tell them apart.
  for (auto _ : state) {
    const auto t0 = Clock::now();
    fixedOp(d, outF.data());
    benchmark::DoNotOptimize(outF.data());
    benchmark::ClobberMemory();
    const auto t1 = Clock::now();
    floatOp(d, outL.data());
    benchmark::DoNotOptimize(outL.data());
    benchmark::ClobberMemory();
    const auto t2 = Clock::now();
    fixedNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
    floatNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
  }
  state.counters["fixed_over_float"] = floatNs > 0 ? fixedNs / floatNs : 0;
  // The sum is divided by single operations: 2,048,000 ns over 1,000 iterations of 1,024 gives 2
  // ns.
  state.counters["fixed_ns_per_op"] = fixedNs / (static_cast<double>(state.iterations()) * kCount);
  state.counters["float_ns_per_op"] = floatNs / (static_cast<double>(state.iterations()) * kCount);
}

void BM_RatioTransform(benchmark::State& s) { Ratio<FixedVec3, Vec3>(s, FixedTransform, FloatTransform); }
void BM_RatioMultiply(benchmark::State& s) { Ratio<FixedMat3, Mat3>(s, FixedMultiply, FloatMultiply); }
void BM_RatioNormalize(benchmark::State& s) { Ratio<FixedVec3, Vec3>(s, FixedNormalize, FloatNormalize); }

BENCHMARK(BM_RatioTransform);
BENCHMARK(BM_RatioMultiply);
BENCHMARK(BM_RatioNormalize);

// The start-up cost of the tables.
void BM_InitTrigTables(benchmark::State& state) {
  for (auto _ : state) {
    InitTrigTables();
    benchmark::DoNotOptimize(gSinTable[12345]);
  }
}
BENCHMARK(BM_InitTrigTables)->Unit(benchmark::kMillisecond);

}  // namespace
