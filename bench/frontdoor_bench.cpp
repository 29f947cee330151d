// The front door: from the start of the intro to the first frame of the
// entry menu on the kit's sample folder (run mode "no" without a window:
// the track load with its mesh stages, the 21 kit skins converted to their
// DDS copies, the sound start on the dummy driver), in ms, with the three
// parts reported apart (the sound start timed on its own after the runs).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "audio/music.h"
#include "audio/soundengine.h"
#include "base/config.h"
#include "base/frame.h"
#include "base/runstate.h"
#include "base/texts.h"
#include "bench_site.h"
#include "kit/kit.h"
#include "screens/entryscreen.h"
#include "screens/intro.h"
#include "ui/buttons.h"
#include "ui/frame.h"
#include "world/sites.h"
#include "world/trackworld.h"

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

ScreenBase* Frame(ScreenBase* screen) {
  FrameTimes t;
  t.gameMs = 40;
  BeginInterfaceFrame(t, ViewScale{});
  ClearButtons();
  return screen->frame(screen);
}

void BM_IntroToEntryMenu(benchmark::State& state) {
  benchsite::ScratchDir dir;
  std::string err;
  if (dir.path.empty() || !kit::WriteSampleData(dir.path, &err)) {
    state.SkipWithError(err.c_str());
    return;
  }
  benchsite::WorkIn cwd(dir.path);
  ResetTexts();
  const int32_t oldMode = gRunMode;
  gRunMode = RUN_NO;
  std::snprintf(gConfig.mapName, sizeof gConfig.mapName, "%s", gTrackSites[0].name);
  gConfig.localSkinsDds = 1;
  gConfig.startWindowed = 1;
  gConfig.editorOptions = 0;
  gConfig.welcomeX30 = 0;
  double loadMs = 0, skinMs = 0, soundMs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::error_code ignored;
    std::filesystem::remove_all(dir.path + "/data/skins_dds", ignored);
    std::filesystem::create_directories(dir.path + "/data/skins_dds", ignored);
    state.ResumeTiming();
    Clock::time_point t0 = Clock::now();
    ScreenBase* intro = StartIntro(1, false);
    loadMs += MsSince(t0);
    ScreenBase* screen = intro;
    while (screen == intro) {
      const int32_t before = ActiveIntro() ? ActiveIntro()->state : 7;
      t0 = Clock::now();
      screen = Frame(intro);
      const double ms = MsSince(t0);
      if (before == 2) loadMs += ms;
      else if (before == 3) skinMs += ms;
    }
    if (screen) Frame(screen);  // the first menu frame
    state.PauseTiming();
    if (gEntryScreen) {
      gEntryScreen->base.Close();
      Frame(&gEntryScreen->base);
    }
    state.ResumeTiming();
  }
  // The sound start on its own (the frame that runs it also ends the load or
  // the conversion): the engine made again as the intro makes it.
  SoundEngine::Shutdown();
  const Clock::time_point s0 = Clock::now();
  SoundEngine::Init();
  MusicStart("entry");
  soundMs = MsSince(s0) * static_cast<double>(state.iterations());
  MusicStop(1);
  SoundEngine::Shutdown();
  gRunMode = oldMode;
  const double n = static_cast<double>(state.iterations());
  state.counters["track_load_ms"] = loadMs / n;
  state.counters["skins_ms"] = skinMs / n;
  state.counters["sound_start_ms"] = soundMs / n;
}
BENCHMARK(BM_IntroToEntryMenu)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
