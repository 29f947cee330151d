// The front door as a player meets it, in one process: the kit's data with a
// cfg.txt that starts windowed at 1280 x 720, the offscreen window, a clock
// that moves 40 ms a frame and a fixed wall clock. Keys and mouse buttons are
// pushed as SDL events at the end of given frames; a click goes to the
// centre of an element of the frame just drawn. The script goes from the
// intro to the entry menu, clicks "Single player", adds three computer
// drivers, clicks "GO", turns the view to the one from behind the car with
// Shift+V, watches the red lights and the race 10 s after the
// green light with the HUD, opens the in-race menu with Esc, clicks "end
// race", leaves the setup screen with Esc and closes the window on the entry
// menu. Each stop's frame is read back; the pictures match their golden ones
// (+-2 a channel) and two runs give the same pictures. Each stop is judged on
// its own: a picture that fails leaves the others compared.
//
// The offscreen driver's desktop is 1024 x 768, so the window asked for is
// cut to the desktop less the frame margins (896 x 672) there.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <future>
#include <string>
#include <vector>

#include "app/program_script.h"
#include "base/runstate.h"
#include "base/texts.h"
#include "gfx/batch.h"
#include "gfx/device.h"
#include "gfx/display.h"
#include "gfx/frame.h"
#include "platform/clock.h"
#include "race/gamesession.h"
#include "race/racestart.h"
#include "race/racestate.h"
#include "screens/intro.h"
#include "screens/setupscreen.h"
#include "services/screens.h"
#include "services/session.h"
#include "support/test_support.h"
#include "ui/buttons.h"
#include "ui/msglines.h"
#include "ui/screen.h"
#include "world/trackworld.h"

namespace {

using programscript::ClickCentreOf;
using programscript::FindElement;

// The stops of the script, in order, with the name of their picture.
const char* const kStops[] = {"intro_title", "entry_menu", "setup_three_ai", "race_red_lights",
                              "race_green_10s", "race_menu", "entry_after_return"};
constexpr int kStopCount = sizeof kStops / sizeof kStops[0];

// Every 4th pixel of every 4th row is kept, below the top 128 rows, where
// the message lines are drawn: whether the music's notice is among them
// depends on the sound device of the machine.
constexpr int kPictureStep = 4, kPictureTop = 128;

enum Step {
  kAtIntro, kToEntry, kEntrySettled, kToSetup, kAddDrivers, kSetupPicture, kToRedLights, kToGreen, kTenSeconds,
  kOpenMenu, kMenuPicture, kBackToSetup, kBackToEntry, kEntryPicture, kDone,
};

struct Script {
  plat::FakeClock* clock = nullptr;
  std::string folder;  // where the pictures go
  int frame = 0;
  int step = kAtIntro;
  int wait = 0;       // frames to let pass before the step goes on
  int pictures = 0;   // stops reached
  int aiAdded = 0;
  int viewKeys = 0;
  uint32_t greenFrame = 0;
  int width = 0, height = 0;
  std::string renderer;  // the GL renderer that drew the pictures
};
Script* gScript = nullptr;

// A key pressed and released.
void Press(SDL_Scancode sc) {
  programscript::PushKey(true, sc);
  programscript::PushKey(false, sc);
}

void PressWithShift(SDL_Scancode sc) {
  programscript::PushKey(true, SDL_SCANCODE_LSHIFT);
  Press(sc);
  programscript::PushKey(false, SDL_SCANCODE_LSHIFT);
}

// The frame just drawn, before it is shown, as the stop's picture.
void TakePicture(Script& d) {
  std::vector<uint8_t> rgb;
  int w = 0, h = 0;
  if (d.pictures >= kStopCount || !programscript::ThinnedFrame(kPictureStep, kPictureTop, &rgb, &w, &h)) return;
  testsupport::WritePpm(d.folder + "/" + kStops[d.pictures] + ".ppm", w, h, rgb);
  d.width = w, d.height = h;
  if (d.renderer.empty()) d.renderer = testsupport::GlRenderer();
  for (int32_t i = 0; i < gMessageLineCount && i < kMessageLineCount; ++i)
    std::printf("%s line: %s\n", kStops[d.pictures], gMessageLines[i].text);
  ++d.pictures;
}

bool EntryMenuShown() {
  return Screens().IsEntryScreenIdle() && FindElement(Tx(TX_3a_spselect)) != nullptr;
}

bool SetupIdle() { return Screens().IsSetupScreenIdle() && !gGameSession && !AnyLocalJoinPending(); }

// The world drawn from the local car: a session with its car, the track
// loaded and a 3-D background.
bool RaceDrawn() {
  const int32_t mode = CurrentBackgroundMode();
  return gGameSession && gGameSession->localCar && gTrackWorld && gTrackWorld->loaderStage == 0 && mode != 0 &&
         mode != 1 && mode != 4;
}

// Runs after each frame's drawing, before the picture is shown.
void ScriptFrame(void*) {
  Script& d = *gScript;
  ++d.frame;
  d.clock->Advance(40);
  if (d.wait > 0) {
    --d.wait;
    return;
  }
  switch (d.step) {
    case kAtIntro:  // the first frame: the title over the loading track
      if (ActiveIntro()) TakePicture(d);
      d.step = kToEntry;
      break;
    case kToEntry:  // the menu, given a few frames to settle
      if (!EntryMenuShown()) break;
      d.step = kEntrySettled;
      d.wait = 5;
      break;
    case kEntrySettled:
      if (!EntryMenuShown()) break;
      TakePicture(d);
      ClickCentreOf(Tx(TX_3a_spselect));
      d.step = kToSetup;
      break;
    case kToSetup:
      if (SetupIdle() && gRaceState.HasLocalDriver()) d.step = kAddDrivers;
      break;
    case kAddDrivers:  // one computer driver a click, each once the last one is in
      if (!SetupIdle() || gRaceState.slotCount != 1 + d.aiAdded) break;
      if (d.aiAdded == 3) {
        d.step = kSetupPicture;
        d.wait = 10;
        break;
      }
      if (ClickCentreOf("add AI driver")) ++d.aiAdded;
      d.wait = 5;
      break;
    case kSetupPicture:
      if (!SetupIdle()) break;
      TakePicture(d);
      ClickCentreOf("GO");
      d.step = kToRedLights;
      break;
    case kToRedLights:  // Shift+V to the view from behind the car, then all red lamps lit
      if (!RaceDrawn()) break;
      if (gViewMode != ViewMode::kFollow && d.viewKeys < 5) {
        PressWithShift(SDL_SCANCODE_V);
        ++d.viewKeys;
        d.wait = 1;
        break;
      }
      if (gTrackWorld->startLightState == 3) {
        TakePicture(d);
        d.step = kToGreen;
      }
      break;
    case kToGreen:
      if (RaceDrawn() && gTrackWorld->startLightState == 4) {
        d.greenFrame = gRaceState.raceFrame;
        d.step = kTenSeconds;
      }
      break;
    case kTenSeconds:  // 1000 steps of 10 ms
      if (RaceDrawn() && gRaceState.raceFrame >= d.greenFrame + 1000) {
        TakePicture(d);
        Press(SDL_SCANCODE_ESCAPE);
        d.step = kOpenMenu;
      }
      break;
    case kOpenMenu:
      if (FindElement(Tx(TX_3a_endgmbtn))) {
        d.step = kMenuPicture;
        d.wait = 2;
      }
      break;
    case kMenuPicture:
      if (!FindElement(Tx(TX_3a_endgmbtn))) break;
      TakePicture(d);
      ClickCentreOf(Tx(TX_3a_endgmbtn));
      d.step = kBackToSetup;
      break;
    case kBackToSetup:  // the session stopped: the setup screen, left with Esc
      if (!gGameSession && Screens().IsSetupScreenIdle()) {
        Press(SDL_SCANCODE_ESCAPE);
        d.step = kBackToEntry;
      }
      break;
    case kBackToEntry:
      if (EntryMenuShown()) {
        d.step = kEntryPicture;
        d.wait = 5;
      }
      break;
    case kEntryPicture:
      if (!EntryMenuShown()) break;
      TakePicture(d);
      d.step = kDone;
      break;
    default:
      break;
  }
  if (d.step == kDone || d.frame == 6000) {  // the script never ends a run that hangs
    programscript::PushClose();
    d.step = kDone + 1;
  }
}

// The program in this process, in a scratch folder; writes the pictures to
// $VTL_SCRIPT_PICTURES and prints how far it came.
TEST(ScriptedRunChild, DISABLED_FrontDoorToARaceAndBack) {
  const char* pictures = std::getenv("VTL_SCRIPT_PICTURES");
  ASSERT_NE(pictures, nullptr);
  testsupport::SampleData dir;
  // A socket folder of its own: another copy of the program running beside
  // this one (a parallel test) would otherwise put its warning on the pictures.
  testsupport::TempDir runtime;
  setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
  setenv("TZ", "UTC", 1);  // the setup screen's local clock, alike on every machine
  tzset();
  plat::FakeClock clock(1000, 1767225600);  // 2026-01-01 00:00:00 UTC
  Script script;
  script.clock = &clock;
  script.folder = pictures;
  gScript = &script;
  EXPECT_EQ(programscript::RunKitProgram(dir, "", "Start Windowed 1\nScreen Info 0 0 1280 720\n",
                                         ScriptFrame),
            0);
  gScript = nullptr;
  if (script.pictures < kStopCount)
    std::printf("%s\n", testsupport::ReadFileText(dir / "deb.log").c_str());
  std::printf("script: pictures=%d step=%d frame=%d ai=%d size=%dx%d\n", script.pictures, script.step,
              script.frame, script.aiAdded, script.width, script.height);
  std::printf("renderer: %s\n", script.renderer.c_str());
}

struct ScriptRun {
  int pictures = 0, step = 0, frame = 0, ai = 0, width = 0, height = 0;
  std::string renderer, out;
  std::string Where() const {
    return "stopped at frame " + std::to_string(frame) + " in step " + std::to_string(step) + "\n" + out;
  }
};

ScriptRun RunScript(const std::string& folder) {
  ScriptRun r;
  r.out = testsupport::RunTestInChildProcess("ScriptedRunChild.DISABLED_FrontDoorToARaceAndBack",
                                             {"VTL_SCRIPT_PICTURES=" + folder});
  const size_t at = r.out.find("script: ");
  if (at != std::string::npos)
    std::sscanf(r.out.c_str() + at, "script: pictures=%d step=%d frame=%d ai=%d size=%dx%d", &r.pictures,
                &r.step, &r.frame, &r.ai, &r.width, &r.height);
  const size_t name = r.out.find("renderer: ");
  if (name != std::string::npos)
    r.renderer = r.out.substr(name + 10, r.out.find('\n', name) - name - 10);
  return r;
}

// The two runs side by side, each in a process of its own; then every stop
// the first run reached is compared with its golden picture and with the
// second run's.
TEST(ScriptedRun, FromTheIntroToARaceAndBackMatchesItsPicturesTwice) {
  testsupport::TempDir first, second;
  auto other = std::async(std::launch::async, [&] { return RunScript(second.path()); });
  const ScriptRun a = RunScript(first.path());
  const ScriptRun b = other.get();
  EXPECT_EQ(a.pictures, kStopCount) << a.Where();
  EXPECT_EQ(b.pictures, kStopCount) << b.Where();
  EXPECT_EQ(a.ai, 3);
  for (int i = 0; i < a.pictures && i < kStopCount; ++i) {
    const char* stop = kStops[i];
    SCOPED_TRACE(stop);
    const std::string file = std::string(stop) + ".ppm";
    std::vector<uint8_t> one, two;
    if (!testsupport::ReadPpm(first / file, a.width, a.height, &one)) {
      ADD_FAILURE() << "no picture of the first run";
      continue;
    }
    testsupport::ExpectMatchesGolden(one, a.width, a.height,
                                     testsupport::GoldenFile(__FILE__, "scripted_" + file),
                                     "/tmp/vtl_got_scripted_" + file, a.renderer);
    if (i >= b.pictures) continue;  // its failure is above
    EXPECT_TRUE(testsupport::ReadPpm(second / file, b.width, b.height, &two)) << "no picture of the second run";
    EXPECT_TRUE(one == two) << "the two runs drew " << stop << " differently";
  }
}

}  // namespace
