// The scene core: a 2,000-group model drawn with every group queued (one
// run), with every second group queued (1,000 runs) and as one plain draw
// of the same triangles; the dynamic shadows of 8 casters of 500 triangles
// without and with supersampling; a full particle list and skid ring; the
// integer frustum test. Draw calls a frame are reported beside the time.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "base/fixedmath.h"
#include "base/mainwindow.h"
#include "bench_device.h"
#include "gfx/device.h"
#include "gfx/display.h"
#include "gfx/frame.h"
#include "gfx/effects.h"
#include "gfx/lights.h"
#include "gfx/material.h"
#include "gfx/model.h"
#include "gfx/scenemisc.h"
#include "gfx/shadows.h"
#include "gfx/transform.h"
#include "gfx/view.h"

namespace {

constexpr int kW = 1280, kH = 720;
// GroupModel spreads the groups over 50 columns and 40 rows, figures written out there, so they
// must follow a change here. At 5 quads of 4 vertices a group this makes 40,000 vertices, so an
// index counted over the whole part still fits the uint16_t casts.
constexpr int kGroups = 2000;
// Must stay even: the groups are filled with quads of two triangles, and an odd count would lose
// one to the integer division.
constexpr int kTrianglesPerGroup = 10;

// The device of this family; the models made on it go with it, so they are
// made again (by name) after another family has held the device.
struct SceneFamily;
using SceneDeviceHolder = FamilyDevice<SceneFamily>;
// Call before GroupModel or any cached model is used, since those compare their generation with
// the holder's after Get has run.
bool SceneDevice() { return SceneDeviceHolder::Get(kW, kH); }

// A strip of quads in front of the eye, kTrianglesPerGroup a group.
Model* GroupModel() {
  // Kept across calls, because the benchmark library may run a function several times while it
  // settles the iteration count; only a new device generation forces a rebuild.
  static Model* m = nullptr;
  static int generation = 0;
  if (m && generation == SceneDeviceHolder::generation) return m;
  generation = SceneDeviceHolder::generation;
  m = GfxGetModel("bench groups");
  m->SetPartCount(1);
  m->SetPartMaterial(0, GfxCreateMaterial(nullptr, 0, 0, 0, 0, nullptr), kModelFormatFromMaterial);
  const float n[3] = {0, 0, 1};
  for (int g = 0; g < kGroups; ++g) {
    // One BeginFill and EndFill pair a group, in order, so that g is also the number later given
    // to QueueGroup and DrawRange.
    m->BeginFill();
    for (int q = 0; q < kTrianglesPerGroup / 2; ++q) {
      // Group 51 is column 1 of row 1 and starts at x = -20 + 0.8 = -19.2, y = -12 + 0.6 = -11.4.
      // Its quads are 0.7 wide but only 0.1 apart, so they overlap.
      const float x = -20.0f + 40.0f * static_cast<float>(g % 50) / 50.0f + 0.1f * static_cast<float>(q);
      const float y = -12.0f + 24.0f * static_cast<float>(g / 50) / 40.0f;
      const float p[4][3] = {{x, y, 20}, {x + 0.7f, y, 20}, {x, y + 0.5f, 20}, {x + 0.7f, y + 0.5f, 20}};
      int32_t i[4];
      for (int k = 0; k < 4; ++k) i[k] = m->AddVertex(0, p[k], n, 0, 0, 0xFF808080u, 0);
      m->parts[0].AddTriangle(static_cast<uint16_t>(i[0]), static_cast<uint16_t>(i[1]), static_cast<uint16_t>(i[2]));
      // Shares the diagonal 1-2 with the first triangle and runs round the same way, so both face
      // the same side.
      m->parts[0].AddTriangle(static_cast<uint16_t>(i[2]), static_cast<uint16_t>(i[1]), static_cast<uint16_t>(i[3]));
    }
    m->EndFill();
  }
  m->CreateBuffers();
  return m;
}

void BeginFrame() {
  GfxBeginScene();
  GfxSetViewport(0, 0, 0, 0);
  GfxClear(0, 3);
  GfxSetViewMatrix(nullptr);
  GfxSetProjection(2.0f, 0.5f, 100.0f);
}

void EndFrame() {
  GfxEndScene();
  gD3DDevice->Present();
}

// Stride 1 queues neighbouring groups that can join into one run; stride 2 queues 0, 2, 4 up to
// 1998, where no two touch, so each group is a run of its own.
void ModelQueue(benchmark::State& state, int stride) {
  if (!SceneDevice()) {
    state.SkipWithError("no device");
    return;
  }
  Model* m = GroupModel();
  uint64_t draws = 0;
  for (auto _ : state) {
    // The device's count keeps growing, so the difference gives one frame's draws; the value
    // reported is that of the last frame.
    const uint64_t before = gD3DDevice->stats().draws;
    BeginFrame();
    for (int g = 0; g < kGroups; g += stride) m->QueueGroup(g, 0);
    m->DrawQueue(nullptr, nullptr);
    EndFrame();
    draws = gD3DDevice->stats().draws - before;
  }
  state.counters["draws"] = static_cast<double>(draws);
}

void BM_ModelAllGroupsQueued(benchmark::State& state) { ModelQueue(state, 1); }
void BM_ModelEverySecondGroup(benchmark::State& state) { ModelQueue(state, 2); }

void BM_ModelTrianglesInOnePlainDraw(benchmark::State& state) {
  if (!SceneDevice()) {
    state.SkipWithError("no device");
    return;
  }
  Model* m = GroupModel();
  ModelPart& p = m->parts[0];
  for (auto _ : state) {
    BeginFrame();
    // Without DrawQueue the lights and the part's state are set by hand before the range is drawn.
    gDefaultLightSet.Apply();
    p.Setup(32, 32, 0);
    p.DrawRange(0, kGroups - 1);
    EndFrame();
  }
  state.counters["draws"] = 1;
}

void BM_RenderShadowTextures(benchmark::State& state) {
  if (!SceneDevice()) {
    state.SkipWithError("no device");
    return;
  }
  static std::vector<Model*> casters;
  static int generation = 0;
  // The list only points at the models, so clearing it frees nothing; the loop below fetches them
  // again by name.
  if (generation != SceneDeviceHolder::generation) casters.clear();
  generation = SceneDeviceHolder::generation;
  if (casters.empty()) {
    const float n[3] = {0, 0, 1};
    for (int c = 0; c < 8; ++c) {
      Model* m = GfxGetModel(("bench caster " + std::to_string(c)).c_str());
      m->SetPartCount(1);
      m->SetPartMaterial(0, GfxCreateMaterial(nullptr, 0, 0, 0, 0, nullptr), kModelFormatFromMaterial);
      m->BeginFill();
      for (int t = 0; t < 500; ++t) {
        // 500 steps of 0.0126 make 6.3 radians, just over a full turn, while the radius grows from
        // 0.2 to about 0.7. Each triangle spans 0.1 radians and so overlaps the next ones.
        const float a = static_cast<float>(t) * 0.0126f, r = 0.2f + 0.001f * static_cast<float>(t);
        const float p[3][3] = {{0, 0, 1}, {r * std::cos(a), r * std::sin(a), 0.2f}, {r * std::cos(a + 0.1f), r * std::sin(a + 0.1f), 1.5f}};
        int32_t i[3];
        for (int k = 0; k < 3; ++k) i[k] = m->AddVertex(0, p[k], n, 0, 0, 0xFFFFFFFFu, 0);
        m->parts[0].AddTriangle(static_cast<uint16_t>(i[0]), static_cast<uint16_t>(i[1]), static_cast<uint16_t>(i[2]));
      }
      m->EndFill();
      m->CreateBuffers();
      m->transform = Mat4::Identity();
      m->transform.m[3][0] = static_cast<float>(c) * 4.0f;
      casters.push_back(m);
    }
  }
  for (int c = 0; c < 8; ++c) {
    ShadowTexture& r = gShadowTextures[c];
    // Starts from the defaults so that nothing an earlier run left in this global entry carries
    // over. Each light stands 2 to the side of its own caster: caster 3 is at x = 12, its light at
    // 14.
    r = ShadowTexture();
    r.lightPosition[0] = static_cast<float>(c) * 4.0f + 2.0f, r.lightPosition[1] = 1, r.lightPosition[2] = 10;
    r.enabled = 1;
    r.casterCount = 1;
    r.casters[0] = {casters[static_cast<size_t>(c)], 0};
    r.colour[0] = r.colour[1] = r.colour[2] = 80;
  }
  const int supersample = static_cast<int>(state.range(0));
  for (auto _ : state) {
    BeginFrame();
    RenderShadowTextures(8, supersample, 64);
    EndFrame();
  }
}

void BM_StepFullParticleList(benchmark::State& state) {
  const uint8_t colour[4] = {200, 180, 150, 255};
  ClearParticles();
  for (auto _ : state) {
    // Topping up inside the timed loop gives each step a full list, so the cost of the adds is
    // part of the result.
    while (gParticles.count < ParticleList::kMax)
      AddParticle({0, 0, 0}, {65536, 0, 65536}, 40000, 90000, colour, 100000);
    StepParticles();
  }
}

void BM_DrawFullParticleList(benchmark::State& state) {
  if (!SceneDevice()) {
    state.SkipWithError("no device");
    return;
  }
  SetUpBenchView(kW, kH, -20, 5);
  const uint8_t colour[4] = {200, 180, 150, 255};
  ClearParticles();
  for (int i = 0; i < ParticleList::kMax; ++i)
    AddParticle({(i % 32 - 16) * 65536, (i / 32) * 65536, 65536}, {0, 0, 0}, 40000, 90000, colour, 100000);
  for (auto _ : state) {
    BeginFrame();
    // Must come after BeginFrame, which sets a null view matrix.
    UpdateViewMatrix();
    DrawParticles();
    EndFrame();
  }
}

void BM_DrawFullSkidRing(benchmark::State& state) {
  if (!SceneDevice()) {
    state.SkipWithError("no device");
    return;
  }
  ClearSkidMarks();
  int32_t h = -1;
  // Passing h back links each mark to the one before; -1 starts the chain. Steps of 8 / 65536 m
  // keep all 66,400 marks within about 8.1 m.
  for (int i = 0; i < 8 * 8300; ++i) h = AddSkidMark({i * 8, 0, 0}, {i * 8, 30000, 0}, 1.0f, h, 0);
  for (auto _ : state) {
    BeginFrame();
    DrawSkidMarks(0, 0);
    EndFrame();
  }
  state.counters["batches"] = gSkidBatchesDrawn;
}

void BM_FrustumTestSphere(benchmark::State& state) {
  // Plane normals in 16.16 fixed point, about unit length: 46341 / 65536 is 0.7071, and 52000 with
  // 39000 gives 65000, or 0.992.
  gFrustumPlanes[0] = {46341, 0, 46341};
  gFrustumPlanes[1] = {-46341, 0, 46341};
  gFrustumPlanes[2] = {0, 52000, 39000};
  gFrustumPlanes[3] = {0, -52000, 39000};
  std::vector<FixedVec3> centres;
  uint32_t seed = 1;
  for (int i = 0; i < 4096; ++i) {
    seed = seed * 1103515245u + 12345u;
    const int32_t x = static_cast<int32_t>(seed >> 8) % (200 * 65536) - 100 * 65536;
    seed = seed * 1103515245u + 12345u;
    const int32_t y = static_cast<int32_t>(seed >> 8) % (200 * 65536) - 100 * 65536;
    seed = seed * 1103515245u + 12345u;
    // The shifted seed has 24 bits, less than 300 * 65536, so z runs from -20 m to just under 236
    // m.
    const int32_t z = static_cast<int32_t>(seed >> 8) % (300 * 65536) - 20 * 65536;
    centres.push_back({x, y, z});
  }
  int64_t sum = 0;
  for (auto _ : state)
    for (const FixedVec3& c : centres) sum += FrustumTestSphere(c, 2 * 65536);
  benchmark::DoNotOptimize(sum);
  // One iteration tests all 4096 centres, so the item rate is per sphere while the reported time
  // is per pass.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(centres.size()));
}

}  // namespace

BENCHMARK(BM_ModelAllGroupsQueued)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModelEverySecondGroup)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModelTrianglesInOnePlainDraw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderShadowTextures)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StepFullParticleList)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawFullParticleList)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawFullSkidRing)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrustumTestSphere);
