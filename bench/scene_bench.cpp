// Skins: one 1024 x 1024 local JPEG skin converted to its DXT1 copy (full
// mip chain, written to "data\skins_dds"), and the same skin loaded from
// that copy through the mesh material look-up (ms each; the cache load
// reports whether it fits one 60 fps frame). The conversion runs one file
// per call before the race, never on a race frame.
//
// The per-view pass: DrawCarsAndObjects with 20 display cars (skins,
// plates, drivers and helmets, name labels, dust, skid marks) over a ground
// model in a test world with one shadow light, at 1280 x 720: with the
// 8 nearest casting shadows, without shadows, and the same number of
// triangles through plain GL in a context of its own. Frames a second, ms a
// frame, triangles and draws a frame are reported (not a timed test).
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/config.h"
#include "base/fixedmath.h"
#include "bench_device.h"
#include "bench_images.h"
#include "gfx/material.h"
#include "gfx/meshbuild.h"
#include "gfx/skins.h"
#include "gfx/texture.h"
#include "gfx/texture_image.h"
#include "gfx/device.h"
#include "gfx/display.h"
#include "gfx/effects.h"
#include "gfx/frame.h"
#include "gfx/gametextures.h"
#include "gfx/primitives.h"
#include "gfx/shadows.h"
#include "gfx/view.h"
#include "platform/files.h"
#include "platform/gldevice.h"
#include "platform/window.h"
#include "race/gamesession.h"
#include "race/racestate.h"
#include "race/scene_world.h"
#include "race/scenedraw.h"
#include "services/session.h"
#include "support/displaycar.h"
#include "ui/font.h"
#include "ui/plates.h"
#include "scene/cardraw.h"

namespace {

struct SkinFamily;
using SkinDevice = FamilyDevice<SkinFamily>;

struct SkinFolder {
  bool ok = false;
  std::string dir, oldCwd;
  SkinFolder() {
    char tmpl[] = "/tmp/vtlskinbench.XXXXXX";
    if (!::mkdtemp(tmpl)) return;
    dir = tmpl;
    char buf[4096];
    if (::getcwd(buf, sizeof buf)) oldCwd = buf;
    if (::chdir(tmpl) != 0) return;
    for (const char* d : {"data", "data\\skins", "data\\skins_dds"}) plat::MakeFolder(d);
    const std::vector<uint8_t> jpeg = JpegBytes(DetailedPicture(1024));
    ok = plat::WriteWholeFile("data\\skins\\XRT_BENCH.jpg", jpeg.data(), jpeg.size());
    ok = ok && SkinFiles::ConvertToDds("XRT_BENCH");
  }
  ~SkinFolder() {
    if (!oldCwd.empty() && ::chdir(oldCwd.c_str()) != 0) return;
    std::error_code ec;
    if (!dir.empty()) std::filesystem::remove_all(dir, ec);
  }
  static SkinFolder& Get() {
    static SkinFolder f;
    return f;
  }
};

void BM_SkinJpegToDxt1Copy(benchmark::State& state) {
  if (!SkinFolder::Get().ok) {
    state.SkipWithError("no scratch skins");
    return;
  }
  for (auto _ : state)
    if (!SkinFiles::ConvertToDds("XRT_BENCH")) state.SkipWithError("conversion failed");
}
BENCHMARK(BM_SkinJpegToDxt1Copy)->Unit(benchmark::kMillisecond);

void BM_SkinFromDdsCache(benchmark::State& state) {
  if (!SkinFolder::Get().ok || !SkinDevice::Get(64, 64)) {
    state.SkipWithError("no scratch skins or no device");
    return;
  }
  gConfig.localSkinsDds = 1;
  double total = 0;
  int64_t n = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    gTextureQuality = 1;
    Material* m = GetMeshMaterial("XRT_BENCH", 2, false, 0, nullptr);
    gTextureQuality = 0;
    total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    ++n;
    if (!m || !m->texture || !m->texture->texture) {
      state.SkipWithError("cache load failed");
      return;
    }
    NamedTexture* t = m->texture;
    while (GfxDeleteMaterialOfTexture(t)) {
    }
    GfxReleaseTexture(t);
  }
  gConfig.localSkinsDds = 0;
  const double ms = n ? total / static_cast<double>(n) : 0.0;
  state.counters["ms"] = ms;
  state.counters["fits_60fps_frame"] = ms <= 1000.0 / 60.0 ? 1 : 0;
}
BENCHMARK(BM_SkinFromDdsCache)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------
// The per-view pass

constexpr int kPassW = 1280, kPassH = 720;
constexpr int kPassCars = 20;

struct PassFamily;
using PassDevice = FamilyDevice<PassFamily>;

// What the pass draws, made on the family's device (again after another
// family held it).
struct PassScene {
  int generation = -1;
  bool ok = false;
  std::vector<std::unique_ptr<testsupport::DisplayCar>> cars;
  std::unique_ptr<testsupport::GroundWorld> world;
  ShaderLightSet lights;
  GameSession session;

  static PassScene& Get() {
    static PassScene s;
    return s;
  }
  // The cars' and the ground's models go with the device they were made on.
  static void FreeResources() {
    PassScene& s = Get();
    s.cars.clear();
    s.world.reset();
    testsupport::FreeDisplayFigures();
  }
  bool Ready() {
    PassDevice::freeResources = FreeResources;
    if (!PassDevice::Get(kPassW, kPassH)) return false;
    if (generation == PassDevice::generation) return ok;
    generation = PassDevice::generation;
    ok = Build();
    return ok;
  }
  bool Build() {
    if (!LoadBenchFont()) return false;
    Provider<PlateTextProvider>::Install(&ProgramPlateText());
    LoadCommonTextures();
    InitOctagonTables();
    SetUpBenchView(kPassW, kPassH, -12, 4);
    gMainView.sunDir = {-26214, 19661, 55706};
    UpdateViewMatrix();
    // Five rows of four cars from 2 m to 42 m ahead; every other one a
    // second body, skin and figure.
    for (int i = 0; i < kPassCars; ++i) {
      testsupport::DisplayCarOptions o;
      o.x = -6.0f + 4.0f * static_cast<float>(i % 4);
      o.y = -10.0f + 10.0f * static_cast<float>(i / 4);
      o.body = i % 2 ? 3 : 1;
      o.code = i % 2 ? "FXO" : "XRT";
      o.skinColour = i % 2 ? 0xFFC04020u : 0xFF3060C0u;
      o.gender = i % 2;
      char plate[9];
      std::snprintf(plate, sizeof plate, "VTL %-4d", i);
      o.plate = plate;
      cars.push_back(testsupport::MakeDisplayCar(o));
    }
    world = std::make_unique<testsupport::GroundWorld>();
    world->ground = testsupport::MakeGroundModel("pass ground", 60.0f, 40, 0xFF80A070u);
    world->lights = &lights;
    gRaceState = {};
    gRaceState.slotCount = kPassCars;
    for (int i = 0; i < kPassCars; ++i) {
      RaceSlot& s = gRaceState.slots[i];
      std::snprintf(s.info.name, sizeof s.info.name, "Driver %d", i + 1);
      s.info.connectionIndex = 255;
      Car& c = cars[static_cast<size_t>(i)]->car;
      s.car = &c;
      c.smoothedPosition[0].Reset(static_cast<float>(c.position.x) / 65536.0f, 0);
      c.smoothedPosition[1].Reset(static_cast<float>(c.position.y) / 65536.0f, 0);
      c.smoothedPosition[2].Reset(static_cast<float>(c.position.z) / 65536.0f, 0);
    }
    session = GameSession{};
    gGameSession = &session;
    gViewMode = ViewMode::kHeli;
    // Dust behind every car and a skid mark beside it.
    ClearParticles();
    ClearSkidMarks();
    const uint8_t dust[4] = {200, 180, 140, 255};
    for (const auto& dc : cars) {
      const FixedVec3 p = dc->car.position;
      for (int k = 0; k < 6; ++k)
        AddParticle({p.x + (k - 3) * 20000, p.y - 3 * 65536 - k * 15000, 20000}, {0, 0, 0}, 30000, 80000, dust,
                    400000);
      int32_t h = -1;
      for (int k = 0; k < 40; ++k) {
        const int32_t y = p.y - 12 * 65536 + k * 16384;
        h = AddSkidMark({p.x - 60000, y, 700}, {p.x - 45000, y, 700}, 0.8f, h, 0);
      }
    }
    return true;
  }
};

// Draws one pass frame and presents it.
void PassFrame() {
  GfxBeginScene();
  GfxClear(0xFF405060u, 3);
  DrawCarsAndObjects(&PassScene::Get().session, nullptr, 0);
  GfxEndScene();
  GfxPresent();
}

struct FrameCounts {
  uint64_t draws = 0, triangles = 0;
};
FrameCounts CountOneFrame() {
  const plat::Device::Stats before = gD3DDevice->stats();
  PassFrame();
  const plat::Device::Stats after = gD3DDevice->stats();
  return {after.draws - before.draws, after.primitives - before.primitives};
}

void RunPass(benchmark::State& state, int32_t shadowMode) {
  PassScene& scene = PassScene::Get();
  if (!scene.Ready()) {
    state.SkipWithError("no device or no display cars");
    return;
  }
  gConfig.shadowMode = shadowMode;
  gDynamicShadowsOff = 0;
  gGameSession = &scene.session;
  PassFrame();  // warm: programs, plates and shadow targets are made here
  const FrameCounts counts = CountOneFrame();
  int64_t frames = 0;
  const auto t0 = std::chrono::steady_clock::now();
  // Each frame is finished before the next, as in the plain GL run.
  for (auto _ : state) {
    PassFrame();
    glFinish();
    ++frames;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  state.counters["fps"] = seconds > 0 ? static_cast<double>(frames) / seconds : 0.0;
  state.counters["ms_frame"] = frames ? seconds * 1000.0 / static_cast<double>(frames) : 0.0;
  state.counters["triangles"] = static_cast<double>(counts.triangles);
  state.counters["draws"] = static_cast<double>(counts.draws);
  state.counters["casters"] = shadowMode > 0 ? gShadowCount : 0;
}

void BM_PassTwentyCarsShadows(benchmark::State& state) { RunPass(state, 2); }
void BM_PassTwentyCarsNoShadows(benchmark::State& state) { RunPass(state, 0); }

// As many triangles as the shadowed pass draws, as one plain GL draw of
// small (about 3 pixels) coloured triangles spread over the view, in a
// context of its own: the floor of what that many triangles cost.
void BM_PassTrianglesPlainGl(benchmark::State& state) {
  PassScene& scene = PassScene::Get();
  if (!scene.Ready()) {
    state.SkipWithError("no device or no display cars");
    return;
  }
  gConfig.shadowMode = 2;
  gDynamicShadowsOff = 0;
  gGameSession = &scene.session;
  PassFrame();
  const uint64_t triangles = CountOneFrame().triangles;
  static plat::Window* window = nullptr;
  static SDL_GLContext context = nullptr;
  std::string err;
  if (!window) window = plat::OpenWindow("plain", 0, 0, kPassW, kPassH, plat::kWindowOpenGl | plat::kWindowHidden, &err);
  if (window && !context) context = SDL_GL_CreateContext(plat::SdlWindow(window));
  if (!window || !context) {
    state.SkipWithError("no plain GL context");
    return;
  }
  SDL_GL_MakeCurrent(plat::SdlWindow(window), context);
  SDL_GL_SetSwapInterval(0);
  auto compile = [](GLenum kind, const char* src) {
    GLuint sh = glCreateShader(kind);
    glShaderSource(sh, 1, &src, nullptr);
    glCompileShader(sh);
    return sh;
  };
  GLuint program = glCreateProgram();
  GLuint vs = compile(GL_VERTEX_SHADER,
                      "#version 330 core\nlayout(location=0) in vec3 aPos; layout(location=1) in vec4 aColour;\n"
                      "out vec4 vColour; void main() { gl_Position = vec4(aPos.xy, aPos.z, 1.0); vColour = aColour; }\n");
  GLuint fs = compile(GL_FRAGMENT_SHADER,
                      "#version 330 core\nin vec4 vColour; out vec4 o; void main() { o = vColour; }\n");
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  glLinkProgram(program);
  glDeleteShader(vs);
  glDeleteShader(fs);
  struct V {
    float x, y, z;
    uint32_t colour;
  };
  std::vector<V> v;
  v.reserve(static_cast<size_t>(triangles) * 3);
  uint32_t seed = 7;
  auto next = [&seed]() {
    seed = seed * 1103515245u + 12345u;
    return static_cast<float>((seed >> 8) & 0xFFFF) / 65535.0f;
  };
  for (uint64_t t = 0; t < triangles; ++t) {
    const float x = next() * 1.9f - 0.95f, y = next() * 1.9f - 0.95f, z = next() * 0.9f;
    const uint32_t c = 0xFF000000u | static_cast<uint32_t>(next() * 16777215.0f);
    v.push_back({x, y, z, c});
    v.push_back({x + 0.005f, y, z, c});
    v.push_back({x, y + 0.008f, z, c});
  }
  GLuint vao = 0, vbo = 0;
  glGenVertexArrays(1, &vao);
  glBindVertexArray(vao);
  glGenBuffers(1, &vbo);
  glBindBuffer(GL_ARRAY_BUFFER, vbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(v.size() * sizeof(V)), v.data(), GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(V), nullptr);
  glVertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(V), reinterpret_cast<const void*>(12));
  glViewport(0, 0, kPassW, kPassH);
  glEnable(GL_DEPTH_TEST);
  glUseProgram(program);
  int64_t frames = 0;
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    glClearColor(0.25f, 0.31f, 0.38f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(v.size()));
    SDL_GL_SwapWindow(plat::SdlWindow(window));
    glFinish();
    ++frames;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  glDeleteBuffers(1, &vbo);
  glDeleteVertexArrays(1, &vao);
  glDeleteProgram(program);
  SDL_GL_MakeCurrent(gD3DDevice->window(), static_cast<SDL_GLContext>(gD3DDevice->glContext()));
  state.counters["fps"] = seconds > 0 ? static_cast<double>(frames) / seconds : 0.0;
  state.counters["ms_frame"] = frames ? seconds * 1000.0 / static_cast<double>(frames) : 0.0;
  state.counters["triangles"] = static_cast<double>(triangles);
  state.counters["draws"] = 1;
}

BENCHMARK(BM_PassTwentyCarsShadows)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_PassTwentyCarsNoShadows)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_PassTrianglesPlainGl)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace
