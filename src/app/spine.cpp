// The life of the program: the named start-up steps, the main loop and the
// named shut-down steps. Each named step writes its name to the debug log
// before it runs, so the last line of the log tells how far a failed start got.
// The numbers in the comments count the steps of each in the order they run:
// 38 of start-up, 24 of a main-loop iteration, 18 of shut-down.
#include "app/spine.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/cmdline.h"
#include "app/mainloop.h"
#include "app/messages.h"
#include "app/providers.h"
#include "app/settings.h"
#include "audio/provider.h"
#include "base/checksum.h"
#include "base/config.h"
#include "base/debuglog.h"
#include "base/fixedmath.h"
#include "base/frame.h"
#include "base/grip.h"
#include "base/smallfiles.h"
#include "base/texts.h"
#include "base/textutil.h"
#include "gfx/colour.h"
#include "gfx/device.h"
#include "gfx/display.h"
#include "gfx/effects.h"
#include "gfx/frame.h"
#include "gfx/gametextures.h"
#include "base/qmeobject.h"
#include "gfx/scene.h"
#include "gfx/screenshot.h"
#include "gfx/states.h"
#include "gfx/view.h"
#include "input/axes.h"
#include "input/controls.h"
#include "input/profile.h"
#include "platform/clock.h"
#include "platform/cmdline.h"
#include "platform/files.h"
#include "platform/instance.h"
#include "platform/msgbox.h"
#include "platform/window.h"
#include "services/hud.h"
#include "services/input_devices.h"
#include "net/bans.h"
#include "net/network.h"
#include "net/transport.h"
#include "services/remote.h"
#include "services/screens.h"
#include "services/session.h"
#include "services/sound.h"
#include "services/world.h"
#include "ui/buttons.h"
#include "ui/font.h"
#include "ui/frame.h"
#include "ui/look.h"
#include "ui/msglines.h"
#include "ui/screen.h"
#include "vehicle/catalogue.h"
#include "scene/cardraw.h"
#include "world/sites.h"
#include "vehicle/vehicleclass.h"
#include "vehicle/tyre.h"

uint32_t gStartMinutes = 0;
bool gOtherInstance = false;

namespace {

volatile std::sig_atomic_t gSignalExit = 0;
ScreenBase* gCurrentScreen = nullptr;
std::string gInstanceSocket;
plat::InstanceServer* gInstanceServer = nullptr;

void OnTerminationSignal(int) { gSignalExit = 1; }

// A box with a caption and the exclamation icon; the program then ends, as
// a failed start.
void CaptionBox(const char* caption, const char* text) {
  gFatalErrorShown = 1;
  plat::ShowMessageBox(caption, text, plat::kBoxOk | plat::kBoxIconExclamation);
}

void FatalWithPath(const char* path) {
  char text[300];
  std::snprintf(text, sizeof text, "%s %s", Tx(TX_3a_cnocolon), path);
  ShowFatalError(text);
}

bool SkinFileExists(const char* prefix, char* lastTried, size_t size) {
  std::snprintf(lastTried, size, "data\\skins_dds\\%s_%s.dds", prefix, "DEFAULT");
  if (plat::FileExists(lastTried)) return true;
  std::snprintf(lastTried, size, "data\\skins\\%s_%s.jpg", prefix, "DEFAULT");
  return plat::FileExists(lastTried);
}

void FreeBodyObjects() {
  for (auto& obj : gBodyObjects) {
    if (!obj) continue;
    obj->Free();
    delete obj;
    obj = nullptr;
  }
}

// ---------------------------------------------------------------------------
// Start-up, in its numbered steps. Each group answers false when the program
// must end (it has said why).

// Steps 1 to 10: the other copy, the hand-off, the log, the timer.
bool StartInstanceAndTimer(const std::string& commandLine) {
  gInstanceSocket = plat::DefaultInstanceSocketPath();  // 1
  gOtherInstance = !gInstanceSocket.empty() && plat::FindRunningInstance(gInstanceSocket);
  BuildVersionString();  // 2
  if (HandOffFileToRunningInstance(gOtherInstance, commandLine) == 0) return false;  // 3
  DeleteDebugLog();  // 4
  plat::GetDesktopSize(&gDesktopWidth, &gDesktopHeight);  // 5
  LogVersionBanner();  // 6
  // 7: file names are plain bytes on this system; nothing to switch.
  plat::TimerCaps caps;  // 8
  if (!plat::GetTimerCaps(&caps)) {
    ShowFatalError("Could not get timer info");
    return false;
  }
  DebugLogf("timer resolution %d ms", static_cast<int>(caps.minPeriodMs));
  uint32_t period = caps.minPeriodMs < 1 ? 1 : caps.minPeriodMs;
  if (!plat::BeginTimerPeriod(period)) {
    ShowFatalError("Could not set time period");
    return false;
  }
  FillTrimPeriods();  // 9
  SetProfileAndUnitDefaults();  // 10
  return true;
}

// Steps 11 to 14: the settings, the command line, the platform's video.
bool ReadSettingsAndCommandLine(const std::string& commandLine) {
  DebugLog("read config");  // 11
  CopyToField(gDefaultSelectedCar, gCarNames[0], sizeof gDefaultSelectedCar);
  CopyToField(gDefaultMapName, gTrackSites[0].name, sizeof gDefaultMapName);
  ReadConfig();
  ApplySoundVolumes();
  std::snprintf(gCurrentLanguage, sizeof gCurrentLanguage, "%s", gConfig.language);
  ReadCardConfig();
  ReadInterfaceConfig();
  UpdateConfig::Read();
  ResetTexts();

  std::snprintf(gMprPattern, sizeof gMprPattern, "data\\mpr\\%%s.mpr");  // 12
  std::snprintf(gMprSearch, sizeof gMprSearch, "data\\mpr\\*.mpr");

  DebugLog("get command line");  // 13
  if (gHandOffKind == HandOffKind::kNone && !commandLine.empty()) {
    ParseCommandLine(commandLine);
    if (gStartAction == StartAction::kRefused) {
      ShowFatalError(gCommandLineError.c_str());
      return false;
    }
  }
  if (!RunModeHasGraphics()) ForceStartWindowed();  // 14
  // Every mode but "invisible" has a window; boxes go to the error stream
  // where there is no one to click them.
  bool noDisplay = false;
  if (gRunMode != RunMode::kInvisible) {
    std::string why;
    if (plat::InitPlatform(true, &why))
      plat::GetDesktopSize(&gDesktopWidth, &gDesktopHeight);
    else
      noDisplay = plat::NoDisplayFound();
  }
  plat::SetMessageBoxHeadless(gRunMode == RunMode::kInvisible || !plat::PlatformHasVideo());
  if (noDisplay) {
    ShowFatalError("no display: set DISPLAY (or WAYLAND_DISPLAY), or SDL_VIDEODRIVER=offscreen to run without one");
    return false;
  }
  return true;
}

// Steps 15 and 16: the data folder takes a file; every car's default skin
// and engine are there.
bool CheckDataFolder() {
  FILE* test = plat::OpenFile("data\\file.fl", "wb");  // 15
  if (!test) {
    CaptionBox("Could not write to data folder", "Is VTL correctly installed on a hard drive?");
    return false;
  }
  std::fclose(test);
  gStartMinutes = static_cast<uint32_t>(plat::FileTimeMinutes("data\\file.fl"));
  plat::RemoveFile("data\\file.fl");

  for (int i = 0; i <= kCarCount; ++i) {  // 16: the helmet, then the 20 cars
    const char* prefix = i == 0 ? "HEL" : gCarCodes[i - 1];
    char path[128];
    if (!SkinFileExists(prefix, path, sizeof path)) {
      FatalWithPath(path);
      return false;
    }
    if (i > 0) {
      std::snprintf(path, sizeof path, "data\\engine\\%s_default.eng", prefix);
      if (!plat::FileExists(path)) {
        FatalWithPath(path);
        return false;
      }
    }
  }
  return true;
}

// Steps 17 to 20: the display adapters, the data folders, the profile, the
// display mode.
bool PrepareDisplay() {
  if (RunModeHasGraphics()) {  // 17
    DebugLog("preinit d3d");
    int rc = GfxPreInit(1);
    if (rc == -2) {
      CaptionBox("Could not detect any suitable screen modes", "Probable error in graphics driver");
      return false;
    }
    if (rc == -1) {
      CaptionBox("Could not pre-initialise D3D", "OpenGL 3.3 or later is required");
      return false;
    }
    if (gConfig.startWindowed == 1 && CheckWindowedAllowed() != 0) gConfig.startWindowed = 0;
    gCardConfig.depthPreference = gDepthPreference;
    if (gHardwareVertexProcessing) gCardConfig.simpleTrack = 0;
  }

  static const char* const kDataFolders[] = {"spr",       "mpr",     "knw",     "raf",   "layout", "skins_dds",
                                             "skins_x",   "skins_y", "views",   "shots", "grids"};
  for (const char* folder : kDataFolders) {  // 18
    if (TestDataFolderWritable(folder) != 0) {
      CaptionBox("Could not create a data folder", "Is VTL correctly installed on a hard drive?");
      return false;
    }
  }

  if (gConfig.plyName[0]) PlayerProfile::Load(gConfig.plyName);  // 19

  if (RunModeHasGraphics()) {  // 20
    ChooseDisplayMode();
  } else {
    gDisplayWidth = gDisplayHeight = gModeIndex = 0;
  }
  if (gConfig.startWindowed == 1 && gDesktopWidth > 0 && gDesktopHeight > 0) {
    if (gDisplayWidth > gDesktopWidth - 128) gDisplayWidth = gDesktopWidth - 128;
    if (gDisplayHeight > gDesktopHeight - 96) gDisplayHeight = gDesktopHeight - 96;
  }
  return true;
}

// Steps 21 to 23: the window with its handlers and the instance socket,
// the checksum table and palette, the bans.
bool OpenWindow() {
  InstallMessageHandlers();  // 21
  if (gRunMode != RunMode::kInvisible) {
    if (!plat::PlatformHasVideo() || !CreateMainWindow(plat::kShowDefault, gRunMode == RunMode::kNoGraphics)) {
      ShowFatalError("Could not create window");
      return false;
    }
  }
  // Other copies started later find this one here and hand their files over.
  if (!gInstanceSocket.empty() && !gOtherInstance) {
    gInstanceServer = new plat::InstanceServer(gInstanceSocket);
    std::string why;
    if (gInstanceServer->Listen(&why)) {
      gInstanceServer->SetHandOffHandler(
          [](int32_t kind, const std::string& text) { return AcceptHandOff(kind, text); });
      gInstanceServer->SetFrontHandler([] {
        if (gMainWindow) plat::RaiseWindow(gMainWindow);
      });
    } else {
      delete gInstanceServer;
      gInstanceServer = nullptr;
    }
  }

  CrcInitTable();  // 22
  InitUiPalette();
  if (!RunModeHasGraphics()) Network().DedicatedConsoleInit();

  DebugLog("load bans");  // 23
  LoadBans();
  Network().InitDownloadLocks();
  return true;
}

// Steps 24 to 26: the font, the graphics device and the common textures, the
// texts of the language.
bool StartGraphicsAndTexts() {
  DebugLog("load font");  // 24
  if (!LoadFontFile("data\\abc\\vtl.abc")) {
    ShowFatalError("Could not load font");
    return false;
  }
  Scene().InitOctagonTables();
  if (gRunMode == RunMode::kNoGraphics) Network().DedicatedHostPaint();

  if (RunModeHasGraphics()) {  // 25
    if (!StartGraphics()) {
      DebugLog("Could not initialise VTLE");
      FreeFont();
      ShowFatalError("Could not initialise graphics");
      return false;
    }
    ProbeCardCaps();
    if (!LoadCommonTextures()) {
      StopGraphics();
      FreeFont();
      ShowFatalError("Could not set up textures");
      return false;
    }
    BuildFontTextures();
  }

  DebugLog("create english file");  // 26
  TextsMessages textsMessages;
  CreateEnglishFile(&textsMessages);
  if (gCurrentLanguage[0]) {
    DebugLog("load language");
    LoadLanguage(gCurrentLanguage, &textsMessages);
  }
  ShowTextsMessages(textsMessages);
  SelectTranslationCodePage();
  SelectKeyboardCodePage(0);
  return true;
}

// Steps 27 to 32: tables, driver figures, helmet and controllers, the main
// view.
bool Initialise() {
  DebugLog("initialisations");  // 27
  BuildGripCurveTables();
  InitGripTable();
  World().InitSwaySphere();
  LoadDriverNames();
  LoadFunctionKeyMessages();
  ClearParticles();

  if (RunModeHasGraphics()) {  // 28
    DebugLog("human system");
    if (!Scene().LoadHumans()) {
      StopGraphics();
      FreeFont();
      ShowFatalError("Could not load humans");
      return false;
    }
  }

  Scene().ResetSoftwareCanvas();  // 29
  gConfig.edCharSize = 1;

  DebugLog("tables");  // 30
  InitTrigTables();
  InitFixedConstants();
  InitVehicleClassTable();

  if (RunModeHasGraphics()) {  // 31
    DebugLog("helmet");
    Scene().LoadHelmetMesh();
    DebugLog("controllers");
    SetDefaultAssignments();
    ResetAxisCalibrations(0);
    InputDevices().InitControllers();
  }

  BackgroundStackClear();  // 32
  ConstructMainView();
  return true;
}

// Step 33: the car body meshes.
bool LoadBodyObjects() {
  DebugLog("load objects");
  for (int i = 0; i < kBodyModelCount; ++i) {
    char path[64];
    std::snprintf(path, sizeof path, "data\\veh\\%s.vob", gBodyModelCodes[i]);
    auto* obj = new QmeObject;
    std::string refusal;
    if (!LoadQmeObjectFile(obj, nullptr, path, true, &refusal)) {
      delete obj;
      FreeBodyObjects();
      StopGraphics();
      Scene().FreeHumans();
      FreeFont();
      ShowFatalError(refusal.c_str());
      return false;
    }
    gBodyObjects[i] = obj;
  }
  return true;
}

// Steps 34 to 38: the default light map, the first screen, the warning of a
// second copy, the mouse clip. Returns the first screen.
ScreenBase* FinishStartUp() {
  if (RunModeHasGraphics()) {  // 34
    DebugLog("default light map");
    World().CreatePlainEnvironmentTexture();
    GfxSetFogEnabled(0);
    GfxSetFog(0xFFFFFFFFu, 2.0f, 4096.0f);
  }

  DebugLog("start intro");  // 35
  if (IsReplayHandOff(gHandOffKind)) Screens().SetStartReplay(gHandOffName, gHandOffKind);
  ScreenBase* first = Screens().StartIntro(gStartAction, gHandOffKind != HandOffKind::kNone);

  if (gOtherInstance) ShowMessage(Tx(TX_3a_wrninsta), UiPaletteFailureColour());  // 36

  if (gMainWindow) ApplyMouseClip();  // 37

  DebugLog("end of initialisation");  // 38
  return first;
}

// Start-up. Returns the first screen, or null when the program must end.
ScreenBase* StartUp(const std::string& commandLine) {
  if (!StartInstanceAndTimer(commandLine) || !ReadSettingsAndCommandLine(commandLine) || !CheckDataFolder() ||
      !PrepareDisplay() || !OpenWindow() || !StartGraphicsAndTexts() || !Initialise() || !LoadBodyObjects())
    return nullptr;
  return FinishStartUp();
}

void ShutDown() {
  DebugLog("shutting down");  // 1
  plat::RemoveFile("data\\spr\\temp_spr.spr");
  plat::RemoveFile(MprFilePath("temp_mpr"));
  Remote().ExolinkShutdown();  // 2
  DebugLog("free objects");  // 3
  FreeBodyObjects();
  FreeCarDataBlobs();
  DebugLog("free languages");  // 4
  FreeLanguages();
  DebugLog("free controllers");  // 5
  InputDevices().FreeControllers();
  DebugLog("clear light map");  // 6
  World().ReleaseEnvironmentTexture();
  DebugLog("close sound");  // 7
  Sound().Shutdown();
  if (InputDevices().TrackIRInUse()) {  // 8
    DebugLog("close TrackIR");
    InputDevices().ReleaseTrackIR();
  }
  DebugLog("free humans");  // 9
  Scene().FreeHumans();
  DebugLog("free font");  // 10
  FreeFont();
  DebugLog("free helmet");  // 11
  Scene().FreeHelmetMesh();
  DebugLog("free host list");  // 12
  Network().FreeHostList();
  DebugLog("kill graphics");  // 13
  StopGraphics();
  if (RunModeHasGraphics()) {  // 14
    DebugLog("save calibrations");
    InputDevices().SaveControllerCalibration();
  }
  DebugLog("save controls");  // 15
  SaveControls();
  DebugLog("save config");  // 16
  if (!SaveConfig()) DebugLog("Could not save the settings");
  DebugLog("free mouse");  // 17
  if (gMainWindow) UnclipMouse();
  if (gInstanceServer) {
    gInstanceServer->Close();
    delete gInstanceServer;
    gInstanceServer = nullptr;
  }
  if (gMainWindow) DestroyMainWindow();
  DebugLog("EXIT");  // 18
}

}  // namespace

void RequestExit(ExitTarget target) {
  if (gExitState != ExitState::kRunning) return;
  if (IsActiveHost()) {
    Network().RemoveAllGuests();
    gNetHoldWord = 1;
    gExitState = ExitState::kRequestedWhileHosting;
  } else {
    gExitState = ExitState::kRequested;
  }
  if (target == ExitTarget::kLeaveProgram) {
    Remote().ExolinkShutdown();
    Sound().ReleaseSoundDevice();
  } else {
    gExitTarget = target;
  }
}

namespace {

// What one main-loop iteration carries to the next.
struct LoopState {
  uint32_t previousMs = 0;
  ViewScale scale;
};

// One main-loop iteration after the quit check (steps 2 to 24).
void MainLoopIteration(LoopState& loop) {
  StepRandom();  // 2
  if (gRunMode == RunMode::kNoGraphics) Network().RefreshStatusWindow();  // 3
  uint32_t now = plat::TimeMs();  // 4: the frame's one reading of the clock
  int32_t realMs = static_cast<int32_t>(now - loop.previousMs);
  int32_t target = LimiterTargetMs(gConfig.minFrameTime, gConfig.gameLimitFps, gRunMode,  // 5
                                   Session().SessionWantsMenuPacing(), gMenuFrameTime);
  int32_t sleep = LimiterSleepMs(realMs, target, gConfig.minSleep);
  if (sleep != 0) {
    plat::SleepMs(static_cast<uint32_t>(sleep));
    now = plat::TimeMs();
    realMs = static_cast<int32_t>(now - loop.previousMs);
  }
  UpdateWallClocks(now);  // 6
  const FrameTimes times = AdvanceGameClock(gGameClock, now, realMs);  // 7 to 11
  if (times.speedReset) Session().ShowSpeedNotice();

  gFrameBegun = 0;  // 12
  ClearButtons();

  // 13: nothing is drawn without graphics or a picture size.
  gDeviceLost = (RunModeHasGraphics() && gDisplayWidth != 0 && gDisplayHeight != 0) ? 0 : 1;
  loop.scale = ComputeViewScale(loop.scale, gDisplayWidth, gDisplayHeight, gTripleScreen != 0);
  loop.scale.lodScale = RunModeHasGraphics() ? 1024.0f / (static_cast<float>(gConfig.mainLod) * 1920.0f) : 1.0f;
  gLodScale = loop.scale.lodScale;  // the 3-D views' working scale
  BeginInterfaceFrame(times, loop.scale);
  if (gBackBufferFormatChanged) PixelFormatName();
  if (gClearDynamicTextures && !gDeviceLost && ClearDynamicTextures()) gClearDynamicTextures = 0;
  if (!gDeviceLost) DrawBackground(loop.scale);
  gMessageTop = -1.0f;
  gHudActive = 0;
  gViewportMode = 0;

  if (gCurrentScreen) gCurrentScreen = gCurrentScreen->frame(gCurrentScreen);  // 14
  Session().PollControlsOutsideSession();  // 15

  if (!gDeviceLost) {  // 16
    if (!gFrameBegun) BeginFrame();
    DrawMessagesAndInterface();
    if (gPostDrawHook) gPostDrawHook(gPostDrawHookArg);
    if (!gDeviceLost) {
      GfxEndScene();
      if (!gDeviceLost) {
        if (gScreenshotRequest) {
          gScreenshotRequest = 0;
          SaveNumberedScreenshot();
        }
        GfxPresent();
      }
    }
  }

  if (!gCurrentScreen) {  // 17
    gQuitFlag = 1;
  } else if (Sound().SoundDeviceExists() && Sound().MusicIsPlaying()) {
    Sound().MusicStreamUpdate();
  }
  gKeyState[kKeyWheelForward] = 0;  // 18
  gKeyState[kKeyWheelBack] = 0;
  ReleaseTappedKeys();
  if (!gQuitFlag && PumpWindowMessages()) gQuitFlag = 1;  // 19
  if (gSignalExit) {
    gSignalExit = 0;
    RequestExit(ExitTarget::kLeaveProgram);
  }
  if (gInstanceServer) gInstanceServer->Poll();
  if (gDownloadedSkinWaiting) Network().TakeDownloadedSkin();  // 20
  ApplyPendingDisplayChanges();  // 21, 22
  if (gControllerReinitRequest) {  // 23
    gControllerReinitRequest = 0;
    InputDevices().InitTrackIR();
    InputDevices().InitControllers();
  }
  loop.previousMs = now;  // 24
}

}  // namespace

int RunProgram(int argc, char** argv) {
  std::string why;
  plat::InitPlatform(false, &why);
  InstallProviders();
  // A headless host is stopped with a signal: it asks for the exit like the
  // window's close, so the shut-down steps run and the settings are saved.
  std::signal(SIGINT, OnTerminationSignal);
  std::signal(SIGTERM, OnTerminationSignal);
  std::string commandLine = plat::CommandLineText(argc, argv);
  // The texts shown during start-up carry its start as their time.
  LoopState loop;
  FrameTimes startTimes;
  startTimes.nowMs = plat::TimeMs();
  BeginInterfaceFrame(startTimes, loop.scale);
  gCurrentScreen = StartUp(commandLine);
  if (!gCurrentScreen) {
    plat::ShutdownPlatform();
    // A start that failed ends with a non-zero status for scripts and service
    // managers; a file handed to the running copy ends with 0.
    return gFatalErrorShown ? 1 : 0;
  }
  gGameClock.gameTimeMs = 0;
  loop.previousMs = plat::TimeMs();
  while (!gQuitFlag) MainLoopIteration(loop);
  ShutDown();
  plat::ShutdownPlatform();
  return 0;
}
