// Skins: one 1024 x 1024 local JPEG skin converted to its DXT1 copy (full
// mip chain, written to "data\skins_dds"), and the same skin loaded from
// that copy through the mesh material look-up (ms each; the cache load
// reports whether it fits one 60 fps frame). The conversion runs one file
// per call before the race, never on a race frame.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/config.h"
#include "bench_device.h"
#include "bench_images.h"
#include "gfx/material.h"
#include "gfx/meshbuild.h"
#include "gfx/skins.h"
#include "gfx/texture.h"
#include "gfx/texture_image.h"
#include "platform/files.h"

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

}  // namespace
