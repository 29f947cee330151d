// One car drawn for a view at 1280 x 720: a display car with driver, helmet
// and wheels through the shader path (as on track, level by distance) and
// the garage preview through the software path; ms a car and device draws
// a car.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <chrono>
#include <memory>

#include "bench_device.h"
#include "gfx/batch.h"
#include "gfx/device.h"
#include "gfx/gametextures.h"
#include "gfx/primitives.h"
#include "gfx/view.h"
#include "scene/carlook.h"
#include "support/displaycar.h"
#include "scene/cardraw.h"

namespace {

struct CarDrawFamily;
using CarDrawDevice = FamilyDevice<CarDrawFamily>;

constexpr int kW = 1280, kH = 720;

std::unique_ptr<testsupport::DisplayCar>& BenchCar() {
  static std::unique_ptr<testsupport::DisplayCar> car;
  static int generation = -1;
  // The car's models go with the device they were made on.
  CarDrawDevice::freeResources = [] {
    BenchCar().reset();
    testsupport::FreeDisplayFigures();
  };
  if (generation != CarDrawDevice::generation) {
    InitOctagonTables();
    GfxBeginScene();
    LoadCommonTextures();
    GfxEndScene();
    car = testsupport::MakeDisplayCar();
    generation = CarDrawDevice::generation;
  }
  return car;
}

void DrawCars(benchmark::State& state, bool preview) {
  if (!CarDrawDevice::Get(kW, kH)) {
    state.SkipWithError("no device");
    return;
  }
  Car& car = BenchCar()->car;
  SetUpBenchView(kW, kH, -static_cast<int32_t>(state.range(0)), 2);
  UpdateViewMatrix();
  gFrustumCulling = 1;
  auto drawOnce = [&] {
    if (preview) {
      DrawCarPreview(car, 0x3000, 0x1000, 0, 0, 0x8000, 6 * 65536, 1.2f);
    } else {
      int32_t key = 0;
      DrawCar(car, kCarDrawOutside, &key);
      DrawCarDeferredAlpha(car, true);
    }
    GfxFlushBatches();
  };
  // The first draw builds the device's programs.
  GfxBeginScene();
  drawOnce();
  glFinish();
  GfxEndScene();
  double total = 0;
  int64_t n = 0;
  uint64_t draws = 0;
  for (auto _ : state) {
    GfxBeginScene();
    GfxClear(0xFF304050u, 3);
    const uint64_t d0 = gD3DDevice->stats().draws;
    const auto t0 = std::chrono::steady_clock::now();
    drawOnce();
    glFinish();
    total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    draws += gD3DDevice->stats().draws - d0;
    ++n;
    GfxEndScene();
  }
  state.counters["ms_a_car"] = n ? total / static_cast<double>(n) : 0.0;
  state.counters["draws_a_car"] = n ? static_cast<double>(draws) / static_cast<double>(n) : 0.0;
}

void BM_CarDrawShaderPath(benchmark::State& state) { DrawCars(state, false); }
BENCHMARK(BM_CarDrawShaderPath)->Arg(8)->Arg(40)->Unit(benchmark::kMillisecond);

void BM_CarPreviewSoftwarePath(benchmark::State& state) { DrawCars(state, true); }
BENCHMARK(BM_CarPreviewSoftwarePath)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
