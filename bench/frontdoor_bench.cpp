// The front door: from the start of the intro to the first frame of the
// entry menu on the kit's sample folder (run mode "no" without a window:
// the track load with its mesh stages, the 21 kit skins converted to their
// DDS copies, the sound start on the dummy driver), in ms, with the three
// parts reported apart (the sound start timed on its own after the runs).
//
// Then the race itself through the whole program in this process: the kit's
// folder, the offscreen window made 1280 x 720 (the offscreen display is
// 1024 x 768, so the window is sized and the device reset to it before the
// race), the frame limiter off, the setup screen of "/sp" with the local
// driver taken off the grid and 12 computer drivers added, then the race
// from its start with the in-race overlay: frames a second over 3 s of
// real time from the green light (fps, against 60 on this machine's
// llvmpipe; nothing here judges it), ms a frame, and the drivers and the
// picture size the frames had.
#include <benchmark/benchmark.h>

#include <SDL2/SDL.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "app/mainloop.h"
#include "app/spine.h"
#include "audio/music.h"
#include "audio/soundengine.h"
#include "base/config.h"
#include "base/frame.h"
#include "base/runstate.h"
#include "base/texts.h"
#include "base/mainwindow.h"
#include "bench_device.h"
#include "bench_site.h"
#include "gfx/device.h"
#include "gfx/display.h"
#include "platform/window.h"
#include "race/gamesession.h"
#include "race/racestate.h"
#include "screens/setupscreen.h"
#include "services/commands.h"
#include "services/screens.h"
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
  const RunMode oldMode = gRunMode;
  gRunMode = RunMode::kInteractive;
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
    ScreenBase* intro = StartIntro(StartAction::kNormal, false);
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

// The race run of the program: what the frame hook does and saw.
struct RaceRun {
  int phase = 0;
  int frames = 0;  // frames of the program so far
  int timedFrames = 0;
  Clock::time_point timedFrom;
  double timedMs = 0;
  int32_t drivers = 0;
  int32_t width = 0, height = 0;  // the picture of the timed frames
};
RaceRun* gRaceRun = nullptr;
constexpr int32_t kComputerDrivers = 12;
constexpr double kTimedMs = 3000;

void SendClose() {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_CLOSE;
  SDL_PushEvent(&e);
}

// Runs after each frame's drawing.
void RaceFrameHook(void*) {
  RaceRun& r = *gRaceRun;
  ++r.frames;
  switch (r.phase) {
    case 0:  // the window and the device to 1280 x 720
      if (!gMainWindow) break;
      gDesktopWidth = 1280 + 128, gDesktopHeight = 720 + 96;
      plat::SetClientSize(gMainWindow, 1280, 720);
      gDisplayWidth = 1280, gDisplayHeight = 720;
      SwitchToWindow();
      r.phase = 1;
      break;
    case 1: {  // the setup screen: the local driver off the grid, the computer drivers on it
      if (!Screens().IsSetupScreenIdle() || AnyLocalJoinPending() || !ActiveSetupScreen()) break;
      int32_t local = -1;
      if (gRaceState.FindLocalDriverSlot(&local) && local >= 0 && local < gRaceState.slotCount) {
        RemoveGridDriver(ActiveSetupScreen(), 1, GridRowValue(local));
      } else if (gRaceState.slotCount < kComputerDrivers) {
        AddAiDriver(ActiveSetupScreen(), 1, 0);
      } else {
        r.drivers = gRaceState.slotCount;
        Commands().RunLine("/ready", LineOrigin::kOwn);
        r.phase = 2;
      }
      break;
    }
    case 2:  // the race from its green light
      if (gGameSession && gRaceState.raceFrame > 0 && gTrackWorld && gTrackWorld->startLightState == 4) {
        r.timedFrom = Clock::now();
        r.width = gScreenWidth, r.height = gScreenHeight;
        r.phase = 3;
      }
      break;
    case 3:
      ++r.timedFrames;
      r.timedMs = MsSince(r.timedFrom);
      if (r.timedMs >= kTimedMs) {
        SendClose();
        r.phase = 4;
      }
      break;
    default: break;
  }
  if (r.frames == 20000) SendClose();  // a run that never gets to its race ends
}

void NoDeviceToFree() {}

void BM_RaceFramesWithTwelveDrivers(benchmark::State& state) {
  benchsite::ScratchDir dir;
  std::string err;
  if (dir.path.empty() || !kit::WriteSampleData(dir.path, &err)) {
    state.SkipWithError(err.c_str());
    return;
  }
  ClaimBenchDevice(NoDeviceToFree);  // the program makes its own device
  std::filesystem::create_directories(dir.path + "/data/script");
  {
    std::FILE* f = std::fopen((dir.path + "/data/script/autoexec.vtl").c_str(), "wb");
    if (f) std::fputs("/sp\n", f), std::fclose(f);
    f = std::fopen((dir.path + "/cfg.txt").c_str(), "wb");
    if (f) std::fputs("Start Windowed 1\nGame Limit FPS 0\nLocal Skins DDS 0\n", f), std::fclose(f);
  }
  benchsite::WorkIn cwd(dir.path);
  RaceRun run;
  for (auto _ : state) {
    gRaceRun = &run;
    gPostDrawHook = RaceFrameHook;
    char name[] = "vtl";
    char* argv[] = {name, nullptr};
    RunProgram(1, argv);
    gPostDrawHook = nullptr;
    gRaceRun = nullptr;
  }
  if (run.phase < 4) {
    state.SkipWithError("the race did not start");
    return;
  }
  state.counters["fps"] = run.timedFrames * 1000.0 / run.timedMs;
  state.counters["frame_ms"] = run.timedMs / run.timedFrames;
  state.counters["target_fps"] = 60;
  state.counters["drivers"] = run.drivers;
  state.counters["width"] = run.width;
  state.counters["height"] = run.height;
}
BENCHMARK(BM_RaceFramesWithTwelveDrivers)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
