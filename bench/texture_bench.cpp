// Texture loading through the layer against the bare library decode, on the
// headless device: a 1024 x 1024 JPEG (TurboJPEG alone, then the layer's
// load with conversion, mip chain and upload) and a 1024 x 1024 DXT1 DDS
// (libsquish's decompression alone, then the layer's load). Each layer
// benchmark reports "over_bare", its time over the bare decode's measured in
// the same run. Last, the assembly and GLSL translation of all 68 programs.
#include <benchmark/benchmark.h>
#include <squish.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_device.h"
#include "bench_images.h"
#include "gfx/dds.h"
#include "gfx/device.h"
#include "gfx/material.h"
#include "gfx/shader.h"
#include "gfx/states.h"
#include "gfx/texture.h"
#include "gfx/vsasm.h"
#include "platform/files.h"
#include "platform/gldevice.h"
#include "platform/window.h"

namespace {

struct Fixture {
  bool filesOk = false;
  bool deviceOk = false;
  std::string dir;
  std::vector<uint8_t> jpeg, dds;
  plat::Direct3D* d3d = nullptr;
  plat::Window* window = nullptr;

  Fixture() {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    char tmpl[] = "/tmp/vtltexbench.XXXXXX";
    if (!::mkdtemp(tmpl)) return;
    dir = tmpl;
    if (::chdir(tmpl) != 0) return;
    plat::MakeFolder("data");
    plat::MakeFolder("data\\pic");
    // A picture with detail everywhere, so neither codec has it easy.
    const RgbaImage img = DetailedPicture(1024);
    jpeg = JpegBytes(img);
    TexData t;
    if (!TexBuildFromImage(img, TEXFMT_DXT1, 0, &t) || !DdsWrite(t, &dds)) return;
    if (!plat::WriteWholeFile("data\\pic\\bench.jpg", jpeg.data(), jpeg.size()) ||
        !plat::WriteWholeFile("data\\pic\\bench.dds", dds.data(), dds.size()))
      return;
    filesOk = true;
  }
  ~Fixture() {
    ReleaseDevice();
    std::error_code ec;
    if (!dir.empty()) std::filesystem::remove_all(dir, ec);
  }

  // The device of this family, made when it starts (another family may have
  // held the process's one device before).
  bool EnsureDevice() {
    if (deviceOk) return true;
    ClaimBenchDevice([] { Get().ReleaseDevice(); });
    std::string err;
    d3d = plat::Direct3D::Create(&err);
    if (!d3d) return false;
    window = plat::OpenWindow("texture bench", 0, 0, 64, 64, plat::kWindowOpenGl | plat::kWindowHidden, &err);
    if (!window) return false;
    plat::PresentParams pp;
    pp.backBufferWidth = pp.backBufferHeight = 64;
    pp.backBufferFormat = plat::kFmtX8R8G8B8;
    if (d3d->CreateDevice(0, plat::SdlWindow(window), plat::kCreateMixedVertexProcessing, &pp, &gD3DDevice) !=
        plat::kOk)
      return false;
    GfxInitStateCache();
    GfxCreateDefaultTextures();
    deviceOk = true;
    return true;
  }
  void ReleaseDevice() {
    if (gD3DDevice && deviceOk) {
      GfxReleaseTextures(0);
      GfxReleaseStateCache();
      gD3DDevice->Release();
      gD3DDevice = nullptr;
    }
    deviceOk = false;
    plat::CloseWindow(window);
    window = nullptr;
    if (d3d) d3d->Release();
    d3d = nullptr;
  }
  static Fixture& Get() {
    static Fixture f;
    return f;
  }
};

Fixture& Get() { return Fixture::Get(); }

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The bare decodes.
double BareJpeg(const Fixture& f) {
  std::vector<uint8_t> rgba(1024 * 1024 * 4);
  tjhandle h = tjInitDecompress();
  auto t0 = std::chrono::steady_clock::now();
  tjDecompress2(h, f.jpeg.data(), static_cast<unsigned long>(f.jpeg.size()), rgba.data(), 1024, 0, 1024, TJPF_RGBA,
                TJFLAG_ACCURATEDCT);
  auto t1 = std::chrono::steady_clock::now();
  tjDestroy(h);
  benchmark::DoNotOptimize(rgba.data());
  return Seconds(t1 - t0);
}

double BareDxt1(const Fixture& f) {
  std::vector<uint8_t> rgba(1024 * 1024 * 4);
  auto t0 = std::chrono::steady_clock::now();
  squish::DecompressImage(rgba.data(), 1024, 1024, f.dds.data() + kDdsFileHeaderBytes, squish::kDxt1);
  auto t1 = std::chrono::steady_clock::now();
  benchmark::DoNotOptimize(rgba.data());
  return Seconds(t1 - t0);
}

void BM_JpegBareDecode(benchmark::State& state) {
  Fixture& f = Get();
  if (!f.filesOk) return state.SkipWithError("no files");
  for (auto _ : state) state.SetIterationTime(BareJpeg(f));
}
BENCHMARK(BM_JpegBareDecode)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Dxt1BareDecode(benchmark::State& state) {
  Fixture& f = Get();
  if (!f.filesOk) return state.SkipWithError("no files");
  for (auto _ : state) state.SetIterationTime(BareDxt1(f));
}
BENCHMARK(BM_Dxt1BareDecode)->UseManualTime()->Unit(benchmark::kMillisecond);

// A load by the layer; arg 0 the JPEG as R5G6B5, 1 the JPEG compressed to
// DXT1, 2 the DDS.
void BM_LayerLoad(benchmark::State& state) {
  Fixture& f = Get();
  if (!f.filesOk || !f.EnsureDevice()) return state.SkipWithError("no device");
  const int which = static_cast<int>(state.range(0));
  const char* path = which == 2 ? "data\\pic\\bench.dds" : "data\\pic\\bench.jpg";
  double layer = 0, bare = 0;
  int64_t n = 0;
  for (auto _ : state) {
    gTextureCompression = which == 1;
    auto t0 = std::chrono::steady_clock::now();
    NamedTexture* t = nullptr;
    if (GfxLoadTextureFile("bench", path, &t, 0) != 0) return state.SkipWithError("load failed");
    auto t1 = std::chrono::steady_clock::now();
    state.SetIterationTime(Seconds(t1 - t0));
    GfxReleaseTexture(t);
    layer += Seconds(t1 - t0);
    bare += which == 2 ? BareDxt1(f) : BareJpeg(f);
    ++n;
  }
  gTextureCompression = 1;
  if (n > 0 && bare > 0) state.counters["over_bare"] = layer / bare;
}
BENCHMARK(BM_LayerLoad)->Arg(0)->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond);

// Text, assembly and translation of the 68 programs (no device).
void BM_ShaderTranslateAll(benchmark::State& state) {
  std::vector<std::string> texts;
  for (int k = 0; k < kShaderKinds; ++k)
    for (int v = 0; v < kShaderVariants; ++v) texts.push_back(GfxVertexShaderText(k, v, false));
  for (auto _ : state) {
    for (const std::string& t : texts) {
      VsProgram p;
      std::string err;
      if (!VsAssemble(t, &p, &err)) return state.SkipWithError(err.c_str());
      std::string glsl = VsToGlsl(p, 0x0169);
      benchmark::DoNotOptimize(glsl.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(texts.size()));
}
BENCHMARK(BM_ShaderTranslateAll)->Unit(benchmark::kMicrosecond);

}  // namespace
