// The in-race panels reached by keys in the whole program: the kit's data,
// "autoexec" holding "/sp", two computer drivers added with "/ai", the race
// started with "/ready", and the keys pushed through the platform layer's
// event queue once the world is drawn. F9 to F12 open their pages, an arrow
// key on the F12 page changes "Fuel Pit ", F12 closes its page, Shift+L opens
// the suspension panel and closes it, Shift+A opens the engine-sound editor,
// whose close button is clicked, and Shift+V reaches the cockpit view. After
// the window closes, cfg.txt holds the changed "Fuel Pit ".
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/program_script.h"
#include "base/config.h"
#include "base/mainwindow.h"
#include "gfx/batch.h"
#include "gfx/transform.h"
#include "platform/clock.h"
#include "race/gamesession.h"
#include "race/racestart.h"
#include "race/racestate.h"
#include "screens/setupscreen.h"
#include "services/commands.h"
#include "services/hud.h"
#include "services/screens.h"
#include "services/session.h"
#include "support/test_support.h"
#include "ui/buttons.h"
#include "world/trackworld.h"

namespace {

using programscript::ClickCentreOf;
using programscript::FindElement;
using programscript::PushKey;

void Press(SDL_Scancode sc, bool shift = false) {
  if (shift) PushKey(true, SDL_SCANCODE_LSHIFT);
  PushKey(true, sc);
  PushKey(false, sc);
  if (shift) PushKey(false, SDL_SCANCODE_LSHIFT);
}

// One key of the script and what must hold afterwards.
struct Stop {
  const char* name;
  SDL_Scancode key;
  bool shift;
  bool (*reached)();
};

int gFuelBefore = -1;

const Stop kStops[] = {
    {"F9 tyres", SDL_SCANCODE_F9, false, [] { return gInfoPanelMode == InfoPanel::kF9; }},
    {"F10 suspension", SDL_SCANCODE_F10, false, [] { return gInfoPanelMode == InfoPanel::kF10; }},
    {"F11 live settings", SDL_SCANCODE_F11, false, [] { return gInfoPanelMode == InfoPanel::kF11; }},
    {"F12 pit instructions", SDL_SCANCODE_F12, false, [] { return gInfoPanelMode == InfoPanel::kF12; }},
    {"an arrow key on F12", SDL_SCANCODE_RIGHT, false,
     [] { return gConfig.pit.fuelPit == static_cast<uint8_t>(gFuelBefore + 1); }},
    {"F12 closes", SDL_SCANCODE_F12, false, [] { return gInfoPanelMode == InfoPanel::kOff; }},
    {"Shift+L opens", SDL_SCANCODE_L, true, [] { return Hud().PanelMode() == InRacePanel::kSuspension; }},
    {"Shift+L closes", SDL_SCANCODE_L, true, [] { return Hud().PanelMode() == InRacePanel::kNone; }},
    {"Shift+A opens the editor", SDL_SCANCODE_A, true,
     [] { return Hud().PanelMode() == InRacePanel::kEngineEditor && FindElement("X", true) != nullptr; }},
};
constexpr int kStopCount = sizeof kStops / sizeof kStops[0];

struct Script {
  plat::FakeClock* clock = nullptr;
  int frame = 0;
  int phase = 0;
  int stop = 0;
  int wait = 0;
  int viewKeys = 0;
  bool readySent = false;
  int aiSent = 0;
  bool editorClosed = false;
  bool cockpit = false;
  std::string failed;
};
Script* gScript = nullptr;

bool RaceDrawn() {
  return gGameSession && gGameSession->localCar && gTrackWorld && gTrackWorld->loaderStage == 0 &&
         gRaceState.raceFrame > 100;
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
        if (gGameSession) {
          d.phase = 1;
        } else if (Screens().IsSetupScreenIdle() && gRaceState.HasLocalDriver() && !AnyLocalJoinPending()) {
          if (d.aiSent < 2 && gRaceState.slotCount == 1 + d.aiSent) {
            Commands().RunLine("/ai", LineOrigin::kOwn);
            ++d.aiSent;
            d.wait = 5;
          } else if (d.aiSent == 2 && gRaceState.slotCount == 3 && !d.readySent) {
            Commands().RunLine("/ready", LineOrigin::kOwn);
            d.readySent = true;
          }
        }
        break;
      case 1:  // the race drawn: each key in turn, checked two frames later
        if (!RaceDrawn()) break;
        if (gFuelBefore < 0) gFuelBefore = gConfig.pit.fuelPit < 100 ? gConfig.pit.fuelPit : 99;
        gConfig.pit.fuelPit = static_cast<uint8_t>(gFuelBefore);
        Press(kStops[0].key, kStops[0].shift);
        d.phase = 2;
        d.wait = 2;
        break;
      case 2:
        if (!kStops[d.stop].reached()) {
          d.failed = kStops[d.stop].name;
          d.phase = 9;
          break;
        }
        if (++d.stop == kStopCount) {
          ClickCentreOf("X", true);  // the editor's close button
          d.phase = 3;
          d.wait = 2;
          break;
        }
        Press(kStops[d.stop].key, kStops[d.stop].shift);
        d.wait = 2;
        break;
      case 3:
        d.editorClosed = Hud().PanelMode() == InRacePanel::kNone;
        d.phase = 4;
        break;
      case 4:  // Shift+V until the cockpit view
        if (gViewMode == ViewMode::kDriver) {
          d.cockpit = true;
          d.phase = 9;
        } else if (d.viewKeys++ < 6) {
          Press(SDL_SCANCODE_V, true);
          d.wait = 2;
        } else {
          d.phase = 9;
        }
        break;
      default:
        break;
    }
  }
  if (d.phase == 9 || d.frame == 6000) {
    programscript::PushClose();
    d.phase = 10;
  }
}

TEST(PanelsRunChild, DISABLED_PanelsByKeys) {
  testsupport::SampleData dir;
  testsupport::TempDir runtime;
  setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
  plat::FakeClock clock(1000, 1767225600);
  Script script;
  script.clock = &clock;
  gScript = &script;
  EXPECT_EQ(programscript::RunKitProgram(dir, "/sp\n", "Start Windowed 1\nScreen Info 0 0 1280 720\n", ScriptFrame),
            0);
  gScript = nullptr;
  int saved = -1;
  const std::string cfg = testsupport::ReadFileText(dir / "cfg.txt");
  const size_t at = cfg.find("Fuel Pit ");
  if (at != std::string::npos) saved = std::atoi(cfg.c_str() + at + 9);
  std::printf("panels: stop=%d failed=[%s] editor=%d cockpit=%d fuel=%d saved=%d frame=%d\n", script.stop,
              script.failed.empty() ? "-" : script.failed.c_str(), script.editorClosed ? 1 : 0, script.cockpit ? 1 : 0, gFuelBefore + 1, saved,
              script.frame);
}

TEST(PanelsRun, EveryPanelByItsKeysAndThePitFuelKept) {
  const std::string out = testsupport::RunTestInChildProcess("PanelsRunChild.DISABLED_PanelsByKeys", {});
  int stop = -1, editor = 0, cockpit = 0, fuel = -1, saved = -2, frame = 0;
  char failed[64] = {};
  const size_t at = out.find("panels: ");
  ASSERT_NE(at, std::string::npos) << out;
  std::sscanf(out.c_str() + at, "panels: stop=%d failed=[%63[^]]] editor=%d cockpit=%d fuel=%d saved=%d frame=%d",
              &stop, failed, &editor, &cockpit, &fuel, &saved, &frame);
  EXPECT_EQ(stop, kStopCount) << "failed at " << failed << "\n" << out;
  EXPECT_EQ(editor, 1) << "the editor's close button";
  EXPECT_EQ(cockpit, 1) << "the cockpit view";
  EXPECT_EQ(saved, fuel) << "cfg.txt's \"Fuel Pit \"";
}

}  // namespace
