// The cockpit dashboard reached by keys in the whole program: the kit's data,
// "/sp" with two computer drivers added by "/ai", the race started with
// "/ready", the view behind the car, then Shift+V until the cockpit view
// shows. A few frames later the
// local car's dashboard target must hold its face drawn over the family's
// background ("Clocks Internal " 1: the dashboard without the HUD dials).
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/program_script.h"
#include "gfx/display.h"
#include "gfx/frame.h"
#include "gfx/texture.h"
#include "hud/dashboard.h"
#include "platform/clock.h"
#include "platform/gldevice.h"
#include "race/gamesession.h"
#include "race/racestate.h"
#include "screens/setupscreen.h"
#include "services/commands.h"
#include "services/screens.h"
#include "services/session.h"
#include "support/test_support.h"
#include "vehicle/car.h"
#include "world/trackworld.h"

namespace {

struct Script {
  plat::FakeClock* clock = nullptr;
  int frame = 0, phase = 0, wait = 0, viewKeys = 0, aiAsked = 0;
  int dashType = -1, facePixels = -1, computerCars = 0;
};
Script* gScript = nullptr;

bool RaceDrawn() {
  const int32_t mode = CurrentBackgroundMode();
  return gGameSession && gGameSession->localCar && gTrackWorld && gTrackWorld->loaderStage == 0 && mode != 0 &&
         mode != 1 && mode != 4;
}

// Texels of the target that differ from its family's background.
int FacePixels(int32_t type) {
  NamedTexture* target = GfxFindTexture(DashTargetName(type));
  plat::DeviceSurface* level = nullptr;
  if (!target || !target->texture || target->texture->GetSurfaceLevel(0, &level) != plat::kOk) return -1;
  std::vector<uint8_t> rgba;
  level->ReadPixelsRgba(&rgba);
  level->Release();
  const uint32_t bg = DashBackground(type);
  const int r = (bg >> 16) & 0xFF, g = (bg >> 8) & 0xFF, b = bg & 0xFF;
  int n = 0;
  for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
    const int d = std::abs(rgba[i] - r) + std::abs(rgba[i + 1] - g) + std::abs(rgba[i + 2] - b);
    n += d > 24;
  }
  return n;
}

void ScriptFrame(void*) {
  Script& d = *gScript;
  ++d.frame;
  d.clock->Advance(40);
  if (d.wait > 0) {
    --d.wait;
  } else {
    switch (d.phase) {
      case 0:  // the setup screen: two computer drivers, then ready
        if (!Screens().IsSetupScreenIdle() || !gRaceState.HasLocalDriver() || AnyLocalJoinPending()) break;
        if (gRaceState.slotCount < 3 && d.aiAsked < 6) {
          Commands().RunLine("/ai", LineOrigin::kOwn);
          ++d.aiAsked;
          d.wait = 5;
          break;
        }
        d.computerCars = gRaceState.slotCount - 1;
        Commands().RunLine("/ready", LineOrigin::kOwn);
        d.phase = 1;
        break;
      case 1:  // from the view behind the car, Shift+V through the views to the cockpit
        if (!RaceDrawn()) break;
        if (d.viewKeys == 0 && gViewMode != ViewMode::kFollow) {
          Commands().RunLine("/view fol", LineOrigin::kOwn);
          d.wait = 1;
          break;
        }
        if (gViewMode != ViewMode::kDriver) {
          if (d.viewKeys++ < 8) {
            programscript::PushKey(true, SDL_SCANCODE_LSHIFT);
            programscript::PushKey(true, SDL_SCANCODE_V);
            programscript::PushKey(false, SDL_SCANCODE_V);
            programscript::PushKey(false, SDL_SCANCODE_LSHIFT);
          }
          d.wait = 1;
          break;
        }
        d.phase = 2;
        d.wait = 3;
        break;
      case 2:  // the dashboard drawn in the last frames
        if (gGameSession && gGameSession->viewedCar) {
          d.dashType = static_cast<int>(gGameSession->viewedCar->clockFace);
          d.facePixels = FacePixels(d.dashType);
        }
        programscript::PushClose();
        d.phase = 3;
        break;
      default:
        break;
    }
  }
  if (d.frame == 3000) programscript::PushClose();  // the script never ends a run that hangs
}

TEST(CockpitDashboardChild, DISABLED_ShiftVToTheCockpit) {
  testsupport::SampleData dir;
  plat::FakeClock clock(1000);
  Script script;
  script.clock = &clock;
  gScript = &script;
  EXPECT_EQ(programscript::RunKitProgram(dir, "/sp\n", "Start Windowed 1\nClocks Internal 1\n", ScriptFrame), 0);
  gScript = nullptr;
  std::printf("cockpit: phase=%d view=%d keys=%d ai=%d type=%d pixels=%d\n", script.phase,
              static_cast<int>(gViewMode), script.viewKeys, script.computerCars, script.dashType, script.facePixels);
}

TEST(CockpitDashboard, ShiftVShowsTheCarsDashboardInItsTarget) {
  const std::string out = testsupport::RunTestInChildProcess("CockpitDashboardChild.DISABLED_ShiftVToTheCockpit", {});
  int phase = 0, view = -1, keys = 0, ai = 0, type = -1, pixels = -1;
  const size_t at = out.find("cockpit: ");
  ASSERT_NE(at, std::string::npos) << out;
  std::sscanf(out.c_str() + at, "cockpit: phase=%d view=%d keys=%d ai=%d type=%d pixels=%d", &phase, &view, &keys,
              &ai, &type, &pixels);
  EXPECT_EQ(phase, 3) << out;
  EXPECT_EQ(ai, 2);
  EXPECT_EQ(view, static_cast<int>(ViewMode::kDriver));
  EXPECT_GE(keys, 1);
  ASSERT_GE(type, 1) << "the kit's first car has a dashboard";
  EXPECT_LE(type, 6);
  EXPECT_GT(pixels, 500) << "the face is drawn over the background";
}

}  // namespace
