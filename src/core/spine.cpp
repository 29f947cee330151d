// The life of the program: the named start-up steps, the main loop and the
// named shut-down steps. Each named step writes its name to the debug log
// before it runs, so the last line of the log tells how far a failed start got.
#include "core/spine.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "audio/standins.h"
#include "core/checksum.h"
#include "core/cmdline.h"
#include "core/config.h"
#include "core/datafile.h"
#include "core/debuglog.h"
#include "core/fixedmath.h"
#include "core/grip.h"
#include "core/mainloop.h"
#include "core/messages.h"
#include "core/profile.h"
#include "core/smallfiles.h"
#include "core/textcmd.h"
#include "gfx/device.h"
#include "gfx/display.h"
#include "gfx/frame.h"
#include "gfx/screenshot.h"
#include "gfx/standins.h"
#include "hud/standins.h"
#include "input/controls.h"
#include "input/standins.h"
#include "net/standins.h"
#include "platform/clock.h"
#include "platform/cmdline.h"
#include "platform/files.h"
#include "platform/instance.h"
#include "platform/msgbox.h"
#include "platform/window.h"
#include "race/standins.h"
#include "remote/standins.h"
#include "ui/modal.h"
#include "ui/screen.h"
#include "ui/standins.h"
#include "ui/texts.h"
#include "vehicle/catalogue.h"
#include "world/standins.h"


// Both sizes are read early in StartUp() and again once the platform has video. Zero or less means
// unknown, and step 20 then leaves the window size unclamped.
int32_t gDesktopWidth = 0;
int32_t gDesktopHeight = 0;
uint32_t gStartMinutes = 0;
// Filled by step 33 of StartUp() in every run mode. FreeBodyObjects() frees the entries and sets
// them back to null.
QmeObject* gBodyObjects[kBodyModelCount] = {};
bool gOtherInstance = false;
int32_t gExitState = 0;
int32_t gExitTarget = 0;

namespace {

// Written by the signal handler and read by the main loop, hence volatile and a type that a
// handler may write in one piece.
volatile std::sig_atomic_t gSignalExit = 0;
// The screen that gets the next frame. Null ends the main loop.
ScreenBase* gCurrentScreen = nullptr;
// Empty when the platform has no socket path; then no other copy is looked for and none can find
// this one.
std::string gInstanceSocket;
// Null while this copy does not listen, so the main loop and ShutDown() test it before use.
plat::InstanceServer* gInstanceServer = nullptr;

// Red goes to the lowest byte and the top byte stays 0: {0x11, 0x22, 0x33} gives 0x00332211.
uint32_t ColourWord(const uint8_t rgb[3]) {
  return static_cast<uint32_t>(rgb[0]) | static_cast<uint32_t>(rgb[1]) << 8 | static_cast<uint32_t>(rgb[2]) << 16;
}

void ShowTextsMessages(const TextsMessages& msgs) {
  for (const TextsMessage& m : msgs) {
    const uint8_t rgb[3] = {m.red, m.green, m.blue};
    ShowMessage(m.text.c_str(), ColourWord(rgb));
  }
}

// Data-file refusals read their texts through the translation table.
const char* TranslateKey(const char* key) {
  // A null key skips the search. A negative index means not found and is answered with null.
  int i = key ? FindTextByKey(key, std::strlen(key)) : -1;
  return i < 0 ? nullptr : Tx(static_cast<TextId>(i));
}

// Sets a flag and nothing more, since little else is allowed inside a signal handler.
// MainLoopIteration() turns the flag into RequestExit(0).
void OnTerminationSignal(int) { gSignalExit = 1; }

// A box with a caption and the exclamation icon; the program then ends.
void CaptionBox(const char* caption, const char* text) {
  plat::ShowMessageBox(caption, text, plat::kBoxOk | plat::kBoxIconExclamation);
}

// Puts the translated prefix before the path. A text beyond 299 characters is cut, not overrun.
void FatalWithPath(const char* path) {
  char text[300];
  std::snprintf(text, sizeof text, "%s %s", Tx(TX_3a_cnocolon), path);
  ShowFatalError(text);
}

bool SkinFileExists(const char* prefix, char* lastTried, size_t size) {
  std::snprintf(lastTried, size, "data\\skins_dds\\%s_%s.dds", prefix, "DEFAULT");
  if (FILE* f = plat::OpenFile(lastTried, "rb")) {
    std::fclose(f);
    return true;
  }
  std::snprintf(lastTried, size, "data\\skins\\%s_%s.jpg", prefix, "DEFAULT");
  if (FILE* f = plat::OpenFile(lastTried, "rb")) {
    std::fclose(f);
    return true;
  }
  return false;
}

// Copes with a half-filled array and with a second call, because null entries are skipped and
// freed ones become null. StartUp() relies on this when a model fails to load.
void FreeBodyObjects() {
  for (auto& obj : gBodyObjects) {
    if (!obj) continue;
    obj->Free();
    delete obj;
    obj = nullptr;
  }
}

// Start-up. Returns the first screen, or null when the program must end.
ScreenBase* StartUp(const std::string& commandLine) {
  // The search for a running copy comes first, because the hand-off below needs its result.
  gInstanceSocket = plat::DefaultInstanceSocketPath();  // 1
  gOtherInstance = !gInstanceSocket.empty() && plat::FindRunningInstance(gInstanceSocket);
  BuildVersionString();                            // 2
  // A result of 0 ends this copy here, before the debug log is deleted, so a start that only hands
  // over a file does not touch the log.
  if (HandOffFileToRunningInstance(gOtherInstance, commandLine) == 0) return nullptr;  // 3
  DeleteDebugLog();  // 4
  plat::GetDesktopSize(&gDesktopWidth, &gDesktopHeight);  // 5
  LogVersionBanner();  // 6
  // 7: file names are plain bytes on this system; nothing to switch.
  plat::TimerCaps caps;  // 8
  if (!plat::GetTimerCaps(&caps)) {
    ShowFatalError("Could not get timer info");
    return nullptr;
  }
  DebugLogf("timer resolution %d ms", static_cast<int>(caps.minPeriodMs));
  // A reported minimum of 0 is raised to 1 ms before it is requested.
  uint32_t period = caps.minPeriodMs < 1 ? 1 : caps.minPeriodMs;
  if (!plat::BeginTimerPeriod(period)) {
    ShowFatalError("Could not set time period");
    return nullptr;
  }
  FillTrimPeriods();  // 9
  SetProfileAndUnitDefaults();  // 10

  DebugLog("read config");  // 11
  ReadConfig();
  // The language is copied out of the settings here. Step 26 loads it only if the copy is not
  // empty.
  std::snprintf(gCurrentLanguage, sizeof gCurrentLanguage, "%s", gConfig.language);
  ReadCardConfig();
  ReadInterfaceConfig();
  UpdateConfig::Read();
  ResetTexts();

  // The doubled percent sign leaves a plain %s in the result, so gMprPattern is itself a format.
  // ShutDown() fills it with "temp_mpr" and gets data\mpr\temp_mpr.mpr.
  std::snprintf(gMprPattern, sizeof gMprPattern, "data\\mpr\\%%s.mpr");  // 12
  std::snprintf(gMprSearch, sizeof gMprSearch, "data\\mpr\\*.mpr");

  DebugLog("get command line");  // 13
  // The command line is parsed only when no hand-off kind is set. A gStartAction still 0 after
  // parsing counts as a refusal, explained by gCommandLineError.
  if (gHandOffKind == 0 && !commandLine.empty()) {
    ParseCommandLine(commandLine);
    if (gStartAction == 0) {
      ShowFatalError(gCommandLineError.c_str());
      return nullptr;
    }
  }
  // Must follow the command line and the settings: the run mode overrides whatever the settings
  // say about a window.
  if (!RunModeHasGraphics()) gConfig.startWindowed = 1;  // 14
  // Every mode but "invisible" has a window; boxes go to the error stream
  // where there is no one to click them.
  if (gRunMode != RUN_INVISIBLE) {
    // RunProgram() initialised the platform with false, before the run mode was known. A failure
    // is not fatal yet: step 21 checks for video and refuses there.
    std::string why;
    if (plat::InitPlatform(true, &why)) plat::GetDesktopSize(&gDesktopWidth, &gDesktopHeight);
  }
  plat::SetMessageBoxHeadless(gRunMode == RUN_INVISIBLE || !plat::PlatformHasVideo());

  // 15: the data folder must take a file.
  FILE* test = plat::OpenFile("data\\file.fl", "wb");
  // Opening for writing is the whole test. It runs before the later steps that need the data
  // folder.
  if (!test) {
    CaptionBox("Could not write to data folder", "Is VTL correctly installed on a hard drive?");
    return nullptr;
  }
  std::fclose(test);
  // The start time is the time stamp of the file just written, so the file must be closed before
  // this and removed only after it.
  gStartMinutes = static_cast<uint32_t>(plat::FileTimeMinutes("data\\file.fl"));
  plat::RemoveFile("data\\file.fl");

  // 16: default skins of the helmet and the 20 cars, and the cars' default engines.
  for (int i = 0; i <= kCarCount; ++i) {
    // Entry 0 is the helmet and entry i is car i - 1 of gCarCodes, which is why the loop runs up
    // to and including kCarCount.
    const char* prefix = i == 0 ? "HEL" : gCarCodes[i - 1];
    char path[128];
    if (!SkinFileExists(prefix, path, sizeof path)) {
      FatalWithPath(path);
      return nullptr;
    }
    // The helmet has no engine file, so only the cars are checked. path is reused and then names
    // the missing engine.
    if (i > 0) {
      std::snprintf(path, sizeof path, "data\\engine\\%s_default.eng", prefix);
      if (FILE* f = plat::OpenFile(path, "rb")) {
        std::fclose(f);
      } else {
        FatalWithPath(path);
        return nullptr;
      }
    }
  }

  if (RunModeHasGraphics()) {  // 17
    DebugLog("preinit d3d");
    // Just -2 and -1 stop the start, each with its own text. Other results go on.
    int rc = GfxPreInit(1);
    if (rc == -2) {
      CaptionBox("Could not detect any suitable screen modes", "Probable error in graphics driver");
      return nullptr;
    }
    if (rc == -1) {
      CaptionBox("Could not pre-initialise D3D", "DirectX 8.1 or later is required");
      return nullptr;
    }
    // A windowed start is given up here if the device does not allow it, before step 20 uses the
    // flag to fit the picture to the desktop.
    if (gConfig.startWindowed == 1 && CheckWindowedAllowed() != 0) gConfig.startWindowed = 0;
    gCardConfig.depthPreference = gDepthPreference;
    if (gHardwareVertexProcessing) gCardConfig.simpleTrack = 0;
  }

  static const char* const kDataFolders[] = {"spr",       "mpr",     "knw",     "raf",   "layout", "skins_dds",
                                             "skins_x",   "skins_y", "views",   "shots", "grids"};
  for (const char* folder : kDataFolders) {  // 18
    if (TestDataFolderWritable(folder) != 0) {
      CaptionBox("Could not create a data folder", "Is VTL correctly installed on a hard drive?");
      return nullptr;
    }
  }

  // An empty name means that no player was stored, and no profile is loaded.
  if (gConfig.plyName[0]) PlayerProfile::Load(gConfig.plyName);  // 19

  if (RunModeHasGraphics()) {  // 20
    ChooseDisplayMode();
  } else {
    // Zero sizes also keep the main loop from drawing, since it treats a picture without width or
    // height as a lost device.
    gDisplayWidth = gDisplayHeight = gModeIndex = 0;
  }
  if (gConfig.startWindowed == 1 && gDesktopWidth > 0 && gDesktopHeight > 0) {
    // Leaves 128 pixels beside and 96 above or below the picture for the window's frame. A 1920 by
    // 1080 desktop limits it to 1792 by 984.
    if (gDisplayWidth > gDesktopWidth - 128) gDisplayWidth = gDesktopWidth - 128;
    if (gDisplayHeight > gDesktopHeight - 96) gDisplayHeight = gDesktopHeight - 96;
  }

  // The services go in before the window is created, so that messages arriving during its creation
  // already find them.
  InstallMessageHandlers();  // 21
  gMessageServices.functionKeyMessage = FunctionKeyMessage;
  gMessageServices.runTextCommand = RunTypedLine;
  gMessageServices.onSize = OnSize;
  InstallInterfaceServices();  // boxes and message lines for the data file and the window
  gMessageServices.requestPresetDisplayMode = [](int32_t k) {
    // gFKeyModeIndex is read only for presets 0 to 3. Other numbers are ignored.
    if (k >= 0 && k < 4) RequestDisplayMode(gFKeyModeIndex[k]);
  };
  if (gRunMode != RUN_INVISIBLE) {
    // A missing video system and a failed window creation end in the same message. The invisible
    // mode skips both and runs with gMainWindow null.
    if (!plat::PlatformHasVideo() || !CreateMainWindow(plat::kShowDefault, gRunMode == RUN_NOGFX)) {
      ShowFatalError("Could not create window");
      return nullptr;
    }
  }
  // Other copies started later find this one here and hand their files over.
  if (!gInstanceSocket.empty() && !gOtherInstance) {
    // Only a copy that found no other one listens, so two copies do not compete for one socket.
    gInstanceServer = new plat::InstanceServer(gInstanceSocket);
    std::string why;
    if (gInstanceServer->Listen(&why)) {
      gInstanceServer->SetHandOffHandler(
          [](int32_t kind, const std::string& text) { return AcceptHandOff(kind, text); });
      gInstanceServer->SetFrontHandler([] {
        if (gMainWindow) plat::RaiseWindow(gMainWindow);
      });
    } else {
      // Being unable to listen does not stop the start. The pointer goes back to null and the
      // program runs without hand-offs.
      delete gInstanceServer;
      gInstanceServer = nullptr;
    }
  }

  CrcInitTable();  // 22
  gDataFileHooks.translate = TranslateKey;
  InitUiPalette();
  if (!RunModeHasGraphics()) DedicatedConsoleInit();

  DebugLog("load bans");  // 23
  LoadBans();
  InitDownloadLocks();

  DebugLog("load font");  // 24
  if (!LoadFontFile("data\\abc\\vtl.abc")) {
    ShowFatalError("Could not load font");
    return nullptr;
  }
  InitOctagonTables();
  if (gRunMode == RUN_NOGFX) DedicatedHostPaint();

  if (RunModeHasGraphics()) {  // 25
    if (!StartGraphics()) {
      // From here on a failing step undoes the earlier ones itself, because a null return skips
      // ShutDown(). Only the font needs freeing at this point, as the graphics did not start.
      DebugLog("Could not initialise VTLE");
      FreeFont();
      ShowFatalError("Could not initialise graphics");
      return nullptr;
    }
    ProbeCardCaps();
    if (!LoadCommonTextures()) {
      // The graphics are running now, so they are stopped before the font is freed.
      StopGraphics();
      FreeFont();
      ShowFatalError("Could not set up textures");
      return nullptr;
    }
    BuildFontTextures();
  }

  DebugLog("create english file");  // 26
  TextsMessages textsMessages;
  // English is built first and the chosen language loaded after it. Both add to one message list,
  // which is shown once the two are done.
  CreateEnglishFile(&textsMessages);
  if (gCurrentLanguage[0]) {
    DebugLog("load language");
    LoadLanguage(gCurrentLanguage, &textsMessages);
  }
  ShowTextsMessages(textsMessages);
  SelectTranslationCodePage();
  SelectKeyboardCodePage(0);

  DebugLog("initialisations");  // 27
  BuildGripCurveTables();
  InitFlagCloth();
  LoadDriverNames();
  LoadFunctionKeyMessages();
  ClearParticles();

  if (RunModeHasGraphics()) {  // 28
    DebugLog("human system");
    if (!HumanSystem::Load()) {
      StopGraphics();
      FreeFont();
      ShowFatalError("Could not load humans");
      return nullptr;
    }
  }

  ResetSoftwareCanvas();  // 29
  gConfig.edCharSize = 1;

  DebugLog("tables");  // 30
  InitTrigTables();
  InitFixedConstants();

  if (RunModeHasGraphics()) {  // 31
    DebugLog("helmet");
    LoadHelmetMesh();
    DebugLog("controllers");
    // Default assignments and calibrations are in place before the devices are set up.
    SetDefaultAssignments();
    ResetAxisCalibrations(0);
    InitControllers();
  }

  BackgroundStackClear();  // 32
  ConstructMainView();

  DebugLog("load objects");  // 33
  for (int i = 0; i < kBodyModelCount; ++i) {
    char path[64];
    std::snprintf(path, sizeof path, "data\\veh\\%s.vob", gBodyModelCodes[i]);
    auto* obj = new QmeObject;
    obj->Init();
    if (!LoadQmeObjectFile(obj, path)) {
      // The failed object is not in gBodyObjects yet, so it is deleted here, while
      // FreeBodyObjects() takes those loaded before it.
      delete obj;
      FreeBodyObjects();
      StopGraphics();
      HumanSystem::Free();
      FreeFont();
      FatalWithPath(path);
      return nullptr;
    }
    gBodyObjects[i] = obj;
  }

  if (RunModeHasGraphics()) {  // 34
    DebugLog("default light map");
    CreatePlainEnvironmentTexture();
    GfxSetFogEnabled(0);
    GfxSetFog(0xFFFFFFFFu, 2.0f, 4096.0f);
  }

  DebugLog("start intro");  // 35
  ScreenBase* first = StartIntro();

  // A second copy that handed nothing over keeps running. Its warning waits until here, when the
  // texts and the palette exist.
  if (gOtherInstance) ShowMessage(Tx(TX_3a_wrninsta), UiPaletteFailureColour());  // 36

  if (gMainWindow) ApplyMouseClip();  // 37

  DebugLog("end of initialisation");  // 38
  return first;
}

// Runs once, after the main loop, and only if StartUp() gave a first screen. Owners of textures
// and meshes are freed before the graphics stop, and the window goes last because the mouse clip
// and the graphics depend on it.
void ShutDown() {
  DebugLog("shutting down");  // 1
  plat::RemoveFile("data\\spr\\temp_spr.spr");
  char mpr[64];
  std::snprintf(mpr, sizeof mpr, gMprPattern, "temp_mpr");
  plat::RemoveFile(mpr);
  // RequestExit(0) has already called this on the usual way out, so it must bear a second call.
  ExolinkShutdown();  // 2
  DebugLog("free objects");  // 3
  FreeBodyObjects();
  DebugLog("free languages");  // 4
  FreeLanguages();
  DebugLog("free controllers");  // 5
  FreeControllers();
  DebugLog("clear light map");  // 6
  ReleaseEnvironmentTexture();
  DebugLog("close sound");  // 7
  SoundEngine::Shutdown();
  if (TrackIRInUse()) {  // 8
    DebugLog("close TrackIR");
    ReleaseTrackIR();
  }
  DebugLog("free humans");  // 9
  HumanSystem::Free();
  DebugLog("free font");  // 10
  FreeFont();
  DebugLog("free helmet");  // 11
  FreeHelmetMesh();
  DebugLog("free host list");  // 12
  FreeHostList();
  DebugLog("kill graphics");  // 13
  StopGraphics();
  if (RunModeHasGraphics()) {  // 14
    DebugLog("save calibrations");
    SaveControllerCalibration();
  }
  DebugLog("save controls");  // 15
  SaveControls();
  DebugLog("save config");  // 16
  // A failed save is only logged, so the remaining steps still run.
  if (!SaveConfig()) DebugLog("Could not save the settings");
  DebugLog("free mouse");  // 17
  // The clip is lifted while the window still exists.
  if (gMainWindow) UnclipMouse();
  if (gInstanceServer) {
    // Closed before the window is destroyed, because its front handler raises that window.
    gInstanceServer->Close();
    delete gInstanceServer;
    gInstanceServer = nullptr;
  }
  if (gMainWindow) DestroyMainWindow();
  DebugLog("EXIT");  // 18
}

}  // namespace

void RequestExit(int target) {
  // The first request wins. A later one can change neither the state nor the target.
  if (gExitState != 0) return;
  // A host sends its guests away first and gets state 2 instead of 1, so other code can tell the
  // two exits apart.
  if (IsActiveHost()) {
    RemoveAllGuests();
    gNetHoldWord = 1;
    gExitState = 2;
  } else {
    gExitState = 1;
  }
  if (target == 0) {
    // Only leaving the program closes these two. On the way back to the entry screen they stay
    // open and the target is stored.
    ExolinkShutdown();
    ReleaseSoundDevice();
  } else {
    gExitTarget = target;
  }
}

namespace {

// One main-loop iteration after the quit check (steps 2 to 24).
void MainLoopIteration(uint32_t* previousMs, float* remainder) {
  StepRandom();  // 2
  if (gRunMode == RUN_NOGFX) RefreshStatusWindow();  // 3
  gNowMs = plat::TimeMs();  // 4
  // The unsigned difference stays right when the millisecond counter wraps: from 0xFFFFFFF0 to
  // 0x10 it gives 32.
  gFrameRealMs = static_cast<int32_t>(gNowMs - *previousMs);
  int32_t target = LimiterTargetMs(gConfig.minFrameTime, gConfig.gameLimitFps, gRunMode,  // 5
                                   SessionWantsMenuPacing(), gMenuFrameTime);
  int32_t sleep = LimiterSleepMs(gFrameRealMs, target, gConfig.minSleep);
  if (sleep != 0) {
    plat::SleepMs(static_cast<uint32_t>(sleep));
    // The clock is read again after the sleep, so the frame time includes it and the game clock
    // advances by the full time.
    gNowMs = plat::TimeMs();
    gFrameRealMs = static_cast<int32_t>(gNowMs - *previousMs);
  }
  UpdateWallClocks(gNowMs);  // 6
  // remainder lives in RunProgram(), so what one call leaves in it is there for the next.
  if (AdvanceGameClock(remainder)) ShowSpeedNotice();  // 7 to 11

  gFrameBegun = 0;  // 12
  ClearButtons();

  // 13: nothing is drawn without graphics or a picture size.
  gDeviceLost = (RunModeHasGraphics() && gDisplayWidth != 0 && gDisplayHeight != 0) ? 0 : 1;
  ComputeFrameScales(gDisplayWidth, gDisplayHeight, gTripleScreen != 0);
  if (gBackBufferFormatChanged) PixelFormatName();
  // The request is dropped only after a successful clear. With a lost device or a failed clear it
  // stays for the next iteration.
  if (gClearDynamicTextures && !gDeviceLost && ClearDynamicTextures()) gClearDynamicTextures = 0;
  if (!gDeviceLost) DrawBackground();
  gLodScale = RunModeHasGraphics() ? 1024.0f / (static_cast<float>(gConfig.mainLod) * 1920.0f) : 1.0f;
  gMessageTop = -1.0f;
  gHudActive = 0;
  gViewportMode = 0;

  // Each screen returns the screen for the next iteration, itself to stay or null to end the
  // program.
  if (gCurrentScreen) gCurrentScreen = gCurrentScreen->frame(gCurrentScreen);  // 14
  PollControlsOutsideSession();  // 15

  if (!gDeviceLost) {  // 16
    // The flag was cleared above, so it tells whether something in this iteration has already
    // begun the frame. A second begin is avoided.
    if (!gFrameBegun) BeginFrame();
    DrawMessagesAndInterface();
    if (gPostDrawHook) gPostDrawHook(gPostDrawHookArg);
    // Tested again here and after the end of the scene, since drawing may find the device lost.
    if (!gDeviceLost) {
      GfxEndScene();
      if (!gDeviceLost) {
        if (gScreenshotRequest) {
          // The picture is saved after the scene is complete and before it is presented. Clearing
          // the flag first makes one request give one file.
          gScreenshotRequest = 0;
          SaveNumberedScreenshot();
        }
        GfxPresent();
      }
    }
  }

  if (!gCurrentScreen) {  // 17
    // The rest of this iteration still runs. The loop in RunProgram() stops at its next check.
    gQuitFlag = 1;
  } else if (SoundDeviceExists() && MusicIsPlaying()) {
    MusicStreamUpdate();
  }
  // Cleared after the screen has read them and before new messages are pumped, so a turn of the
  // wheel lasts for one frame.
  gKeyState[kKeyWheelForward] = 0;  // 18
  gKeyState[kKeyWheelBack] = 0;
  if (!gQuitFlag && PumpWindowMessages()) gQuitFlag = 1;  // 19
  if (gSignalExit) {
    // The flag is taken back before the request, so one signal asks once. The screens then close
    // as with any other exit.
    gSignalExit = 0;
    RequestExit(0);
  }
  if (gInstanceServer) gInstanceServer->Poll();
  if (gDownloadedSkinWaiting) TakeDownloadedSkin();  // 20
  if (gPendingDisplayMode >= 0) {  // 21
    // A request for the full-screen mode already in use changes nothing and is just taken back.
    if (gWindowed || gPendingDisplayMode != gModeIndex) {
      bool sound = SoundDeviceExists();
      // The sound device is released around the switch and created again only if there was one.
      if (sound) ReleaseSoundDevice();
      SwitchToFullScreen(gPendingDisplayMode);
      if (sound) CreateSoundDevice();
    }
    gPendingDisplayMode = -1;
  }
  if (gWindowSwitchRequest) {  // 22
    // Already being in a window needs no switch. The request is cleared either way.
    if (!gWindowed) {
      bool sound = SoundDeviceExists();
      if (sound) ReleaseSoundDevice();
      SwitchToWindow();
      if (sound) CreateSoundDevice();
    }
    gWindowSwitchRequest = 0;
  }
  if (gControllerReinitRequest) {  // 23
    gControllerReinitRequest = 0;
    InitTrackIR();
    InitControllers();
  }
  *previousMs = gNowMs;  // 24
}

}  // namespace

int RunProgram(int argc, char** argv) {
  std::string why;
  // Starts the platform without video, because the run mode is known only after StartUp() has read
  // the command line.
  plat::InitPlatform(false, &why);
  // A headless host is stopped with a signal: it asks for the exit like the
  // window's close, so the shut-down steps run and the settings are saved.
  std::signal(SIGINT, OnTerminationSignal);
  std::signal(SIGTERM, OnTerminationSignal);
  std::string commandLine = plat::CommandLineText(argc, argv);
  gCurrentScreen = StartUp(commandLine);
  // A refused start and a completed hand-off both arrive here as null, and both end with exit code
  // 0.
  if (!gCurrentScreen) {
    plat::ShutdownPlatform();
    return 0;
  }
  gGameTimeMs = 0;
  gFrameGameMs = 0;
  float remainder = 0.0f;
  // Read after StartUp(), so the loading time does not count as part of the first frame.
  uint32_t previousMs = plat::TimeMs();
  while (!gQuitFlag) MainLoopIteration(&previousMs, &remainder);
  ShutDown();
  plat::ShutdownPlatform();
  return 0;
}
