// A kit car driven on the kit track by the whole program: the kit's data, an
// "autoexec" holding "/sp", the offscreen window, a clock that moves only
// when the script moves it, and keys and the mouse button through the
// platform layer's event queue. The script checks that the car rests on its
// start place until the green light, that a tap of S shorter than a frame
// takes it out of neutral and throttle then moves it along the path, the
// position checksum after 60 s, and that "/entry" ends the race through the
// exit steps back to the entry screen. Two runs must give the same checksum, and
// the first frame with the world matches its golden picture. The race starts
// from the setup screen with "/ready" once the local driver is on its grid.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "app/program_script.h"
#include "base/runstate.h"
#include "gfx/device.h"
#include "gfx/display.h"
#include "gfx/frame.h"
#include "input/controls.h"
#include "input/profile.h"
#include "platform/clock.h"
#include "race/gamesession.h"
#include "race/racestart.h"
#include "services/session.h"
#include "race/racestate.h"
#include "screens/least_screens.h"
#include "screens/setupscreen.h"
#include "services/commands.h"
#include "services/screens.h"
#include "support/test_support.h"
#include "ui/screen.h"
#include "vehicle/car.h"
#include "world/trackworld.h"

namespace {

using programscript::PushClose;
using programscript::PushKey;

struct Script {
  plat::FakeClock* clock = nullptr;
  int frame = 0;
  int phase = 0;
  uint32_t greenFrame = 0;
  float restOffset = -1.0f;
  float moved = -1.0f;
  int32_t nodeAtGreen = -1, nodeLater = -1;
  uint32_t checksum = 0;
  bool backAtEntry = false;
  bool pictureTaken = false;
  bool readySent = false;
  bool viewSet = false;
  int32_t lastMode = 0;  // the background mode at the end of the last frame
};
Script* gScript = nullptr;

void PushText(const char* t) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  SDL_strlcpy(e.text.text, t, sizeof e.text.text);
  SDL_PushEvent(&e);
}

float Distance(const FixedVec3& a, const int32_t b[3]) {
  const float dx = static_cast<float>(a.x - b[0]) / 65536.0f, dy = static_cast<float>(a.y - b[1]) / 65536.0f,
              dz = static_cast<float>(a.z - b[2]) / 65536.0f;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The picture kept: every 4th pixel of every 4th row, below the top 128
// rows, where the message lines (the music's notices among them, which come
// with the sound thread's timing) are drawn.
constexpr int kPictureStep = 4, kPictureTop = 128;

// The first frame of the race with the world (3-D background modes, the
// session's overlay gone, the world's meshes built), read back before it is
// shown.
void TakeFirstWorldPicture(Script& d, const GameSession* s) {
  const char* path = std::getenv("VTL_DRIVE_PICTURE");
  // A frame begun by a 2-D background (the overlay still on when the frame
  // began) draws no world even when the overlay goes in it.
  const int32_t mode = CurrentBackgroundMode(), begun = d.lastMode;
  d.lastMode = mode;
  const auto threeD = [](int32_t m) { return m != 0 && m != 1 && m != 4; };
  const bool world = threeD(mode) && threeD(begun) && gTrackWorld && gTrackWorld->loaderStage == 0;
  if (d.pictureTaken || !path || !s || !s->localCar || !world) return;
  d.pictureTaken = true;
  std::vector<uint8_t> rgb;
  int w = 0, h = 0;
  if (!programscript::ThinnedFrame(kPictureStep, kPictureTop, &rgb, &w, &h)) return;
  testsupport::WritePpm(path, w, h, rgb);
  std::printf("renderer: %s\n", testsupport::GlRenderer().c_str());
}

// Runs after each frame's drawing, before the picture is shown.
void ScriptFrame(void*) {
  Script& d = *gScript;
  ++d.frame;
  d.clock->Advance(40);
  GameSession* s = gGameSession;
  Car* car = s ? s->localCar : nullptr;
  TakeFirstWorldPicture(d, s);
  switch (d.phase) {
    case 0:  // the setup screen of "/sp": "ready" once the local driver is on the grid
      gActionAssignments[ACT_ACCELERATE].key = kKeyUp;
      gPlayerProfile.autoGearShift = 1;  // the driver's choice: automatic gears
      if (s && !d.viewSet) {
        Commands().RunLine("/view fol", LineOrigin::kOwn);  // the session's camera
        d.viewSet = true;
      }
      if (car) {
        d.phase = 2;
      } else if (!d.readySent && Screens().IsSetupScreenIdle() && gRaceState.HasLocalDriver() &&
                 !AnyLocalJoinPending()) {
        Commands().RunLine("/ready", LineOrigin::kOwn);
        d.readySent = true;
      }
      break;
    case 2:  // untouched until the green light
      if (!car) break;
      if (gRaceState.raceFrame >= 300 && gTrackWorld && gTrackWorld->startLightState == 4) {
        d.restOffset = Distance(car->position, gRaceState.startPositions[0]);
        d.nodeAtGreen = car->pathNode;
        d.greenFrame = gRaceState.raceFrame;
        // Out of neutral with a tap shorter than a frame: pressed and
        // released before the frame reads the keys.
        PushKey(true, SDL_SCANCODE_S);
        PushKey(false, SDL_SCANCODE_S);
        d.phase = 8;
      }
      break;
    case 8:
      if (gRaceState.raceFrame >= d.greenFrame + 30) {
        PushKey(true, SDL_SCANCODE_UP);
        d.phase = 3;
      }
      break;
    case 3:  // five seconds of throttle
      if (car && gRaceState.raceFrame >= d.greenFrame + 500) {
        PushKey(false, SDL_SCANCODE_UP);
        d.moved = Distance(car->position, gRaceState.startPositions[0]);
        d.nodeLater = car->pathNode;
        d.phase = 4;
      }
      break;
    case 4:  // 60 s of race
      if (gRaceState.raceFrame >= 6000) {
        d.checksum = gRaceState.PositionChecksum();
        PushKey(true, SDL_SCANCODE_T);
        PushKey(false, SDL_SCANCODE_T);
        d.phase = 5;
      }
      break;
    case 5:
      PushText("/entry");
      PushKey(true, SDL_SCANCODE_RETURN);
      PushKey(false, SDL_SCANCODE_RETURN);
      d.phase = 6;
      break;
    case 6:
      if (!gGameSession && LeastSetupScreen() == nullptr && gFocusScreen == LeastEntryScreen()) {
        d.backAtEntry = true;
        PushClose();
        d.phase = 7;
      }
      break;
    default:
      break;
  }
  if (d.frame == 4000) PushClose();  // the script never ends a run that hangs
}

// The program in this process, in a scratch folder; prints what it saw.
TEST(DriveChild, DISABLED_DriveTheKitCar) {
  testsupport::SampleData dir;
  plat::FakeClock clock(1000);
  Script script;
  script.clock = &clock;
  gScript = &script;
  EXPECT_EQ(programscript::RunKitProgram(dir, "/sp\n", "Steer KB 1\nStart Windowed 1\n", ScriptFrame), 0);
  gScript = nullptr;
  const std::string log = testsupport::ReadFileText(dir / "deb.log");
  const char* const exitLines[] = {"Exit : clean up", "Exit : delete"};
  size_t at = 0;
  bool inOrder = true;
  for (const char* line : exitLines) {
    const size_t found = log.find(line, at);
    inOrder = inOrder && found != std::string::npos;
    at = found == std::string::npos ? at : found;
  }
  if (!script.backAtEntry) std::printf("stopped at frame %d in step %d\n%s\n", script.frame, script.phase, log.c_str());
  std::printf("drive: rest=%.3f moved=%.3f nodes=%d,%d checksum=%08x entry=%d exitlines=%d\n",
              script.restOffset, script.moved, script.nodeAtGreen, script.nodeLater,
              script.checksum, script.backAtEntry ? 1 : 0, inOrder ? 1 : 0);
}

struct DriveResult {
  int entry = 0, exitLines = 0, nodeAtGreen = -1, nodeLater = -1;
  float rest = -1, moved = -1;
  unsigned checksum = 0;
  std::string renderer;  // of the picture's GL context
};

// The child writes its first picture with the world to `picture` when one is
// named.
DriveResult RunDriveChild(const std::string& picture = "") {
  std::vector<std::string> env;
  if (!picture.empty()) env.push_back("VTL_DRIVE_PICTURE=" + picture);
  const std::string out = testsupport::RunTestInChildProcess("DriveChild.DISABLED_DriveTheKitCar", env);
  DriveResult r;
  const size_t name = out.find("renderer: ");
  if (name != std::string::npos) r.renderer = out.substr(name + 10, out.find('\n', name) - name - 10);
  const size_t at = out.find("drive: ");
  if (at == std::string::npos) {
    ADD_FAILURE() << out;
    return r;
  }
  std::sscanf(out.c_str() + at, "drive: rest=%f moved=%f nodes=%d,%d checksum=%x entry=%d exitlines=%d",
              &r.rest, &r.moved, &r.nodeAtGreen, &r.nodeLater, &r.checksum, &r.entry, &r.exitLines);
  return r;
}

// Two runs side by side, each in a process of its own.
TEST(Drive, AKitCarRestsDrivesAndReturnsToTheEntryScreenAlike) {
  testsupport::TempDir dir;
  const std::string picture = dir / "first_world.ppm";
  auto second = std::async(std::launch::async, [] { return RunDriveChild(); });
  const DriveResult a = RunDriveChild(picture);
  EXPECT_GE(a.rest, 0.0f);
  EXPECT_LT(a.rest, 0.3f);         // untouched: still on its start place at green
  EXPECT_GT(a.moved, 10.0f);       // five seconds of throttle
  EXPECT_NE(a.nodeLater, a.nodeAtGreen);  // ... along the path
  EXPECT_GE(a.nodeLater, 0);
  EXPECT_EQ(a.entry, 1);
  EXPECT_EQ(a.exitLines, 1);
  EXPECT_NE(a.checksum, 0u);
  const DriveResult b = second.get();
  EXPECT_EQ(b.checksum, a.checksum);  // the same keys, the same race
  // The first frame with the world: the road ahead of the start place from
  // behind the car, the grass beside it, the sky above.
  constexpr int kW = 896 / kPictureStep, kH = (672 - kPictureTop) / kPictureStep;
  std::vector<uint8_t> rgb;
  ASSERT_TRUE(testsupport::ReadPpm(picture, kW, kH, &rgb)) << "no picture of " << kW << " x " << kH;
  testsupport::ExpectMatchesGolden(rgb, kW, kH, testsupport::GoldenFile(__FILE__, "drive_first_world.ppm"),
                                   "/tmp/vtl_got_drive_first_world.ppm", a.renderer);
}

}  // namespace
