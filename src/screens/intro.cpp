#include "screens/intro.h"

#include <cctype>
#include <cstdio>
#include <memory>

#include "audio/music.h"
#include "audio/soundengine.h"
#include "base/config.h"
#include "base/debuglog.h"
#include "base/frame.h"
#include "base/mainwindow.h"
#include "base/runstate.h"
#include "gfx/batch.h"
#include "gfx/colour.h"
#include "gfx/device.h"
#include "gfx/frame.h"
#include "gfx/gametextures.h"
#include "gfx/skins.h"
#include "gfx/states.h"
#include "platform/gldevice.h"
#include "screens/entryscreen.h"
#include "net/network.h"
#include "net/transport.h"
#include "ui/font.h"
#include "ui/frame.h"
#include "world/trackworld.h"

const char* const kBannerLine = "Vantrel - car racing on your own computer";
const char* const kAddressLine = "www.vantrel.example";

namespace {

IntroScreen* gIntro = nullptr;
// The world the intro opened; it stays after the intro for the menus and
// the race setup until the entry screen closes.
std::unique_ptr<TrackWorld> gIntroWorld;

constexpr int32_t kIntroLoadBudgetMs = 100;
constexpr int32_t kLoadBudgetMs = 50;
constexpr int32_t kSoundWaitCapMs = 14000;
constexpr uint32_t kWhite = 0xFFFFFFu;

bool WorldLoading() { return gTrackWorld && gTrackWorld->IsLoading(); }

// Opens the track of "Map Name " with its first two letters in upper case
// as the site code; on success the choice the world made is read back.
void IntroLoadTrack(IntroScreen* s) {
  if (!s->noTrack) {
    auto world = std::make_unique<TrackWorld>();
    DebugLog(gConfig.mapName);
    char code[3] = {static_cast<char>(std::toupper(static_cast<unsigned char>(gConfig.mapName[0]))), 0, 0};
    if (code[0]) code[1] = static_cast<char>(std::toupper(static_cast<unsigned char>(gConfig.mapName[1])));
    gLoadBudgetMs = kIntroLoadBudgetMs;
    if (world->Open(gConfig.mapName, code, 1, 1, gConfig.config, gConfig.flip, gConfig.lighting)) {
      gConfig.config = world->currentConfig;
      gConfig.flip = world->reversed;
      gConfig.lighting = world->currentEnvironment;
      gIntroWorld = std::move(world);
    }
  }
  s->state = 2;
}

// State 4; a dedicated host starts no sound.
void IntroStartSound(IntroScreen* s) {
  s->state = 4;
  s->timerMs = 0;
  if (gRunMode != RunMode::kInteractive) return;
  DebugLog("init sound");
  SoundEngine::Init();
  MusicStart("entry");
  MusicClearManualFlag();
}

void DrawIntro(IntroScreen* s) {
  if (!gFrameBegun) BeginFrame();
  if (gDeviceLost) return;
  const bool title = (s->state == 2 && !s->noTrack) ||
                     ((s->state == 4 || s->state == 5) && s->startMode == StartAction::kNormal && !s->noTrack);
  if (title || s->state == 3) DrawProgressScreen(kWhite, 0);
  if (s->state == 3) {
    DrawText(s->skinLine, -1.0f, 0.95f, 0.02f, 0.04f, gMakeColour(kWhite), -1, 0);
  }
  if (s->state != 3 && WorldLoading())
    DrawText(gTrackWorld->progressText, -1.0f, 0.95f, 0.02f, 0.04f, gMakeColour(kWhite), -1, 0);
}

// The closed intro gives way to the entry screen.
ScreenBase* CloseIntro(IntroScreen* s) {
  gLoadBudgetMs = kLoadBudgetMs;
  MusicStop(1);
  gPlaylist.Load("data\\ogg\\radio.rad");
  ScreenBase* next = OpenEntryScreen(nullptr);
  ShowMouseCursor(true);
  gConfig.background = s->savedBackground;
  if (gFocusScreen == &s->base) gFocusScreen = nullptr;
  gIntro = nullptr;
  delete s;
  return next;
}

}  // namespace

IntroScreen* ActiveIntro() { return gIntro; }

void FreeIntroWorld() { gIntroWorld.reset(); }

ScreenBase* StartIntro(StartAction startMode, bool fileHandedOver) {
  // The record and the focus.
  delete gIntro;
  auto* s = new IntroScreen();
  gIntro = s;
  s->base.Init(nullptr, IntroFrame, IntroInput, nullptr, 1);
  s->startMode = startMode;
  SetFocusScreen(&s->base);
  // Skins waiting for their DDS copy.
  if (gConfig.localSkinsDds) s->skinsWaiting = SkinFiles::ScanForConversion(false);
  // The track is loaded in a normal start without a handed-over file
  // (and the editor not asking to skip it), on a first start and on a host
  // start.
  const bool loads = (!fileHandedOver && startMode == StartAction::kNormal && !(gConfig.editorOptions & 4)) ||
                     gConfig.welcomeX30 != 0 || startMode == StartAction::kHost;
  s->noTrack = loads ? 0 : 1;
  if (loads) gStartReplayKind = HandOffKind::kNone;  // the handed-over file is dropped
  // A session of one connection; the title's own background colour.
  ResetMultiplayerSession(1, 0);
  s->savedBackground = gConfig.background;
  gConfig.background = kLogoBackgroundColour;
  // The track load.
  IntroLoadTrack(s);
  // The pointer.
  ShowMouseCursor(false);
  if (!gConfig.startWindowed) CentreMouseCursor();
  return &s->base;
}

ScreenBase* IntroFrame(ScreenBase* screen) {
  auto* s = reinterpret_cast<IntroScreen*>(screen);
  if (!screen->active) return CloseIntro(s);
  // The track load and the timer.
  if (WorldLoading()) gTrackWorld->LoadStep();
  s->timerMs += InterfaceTimes().gameMs;
  switch (s->state) {
    case 2:  // The load done: the skins, else the sound.
      if (WorldLoading()) break;
      s->timerMs = 0;
      gLoadBudgetMs = kLoadBudgetMs;
      if (s->skinsWaiting > 0) s->state = 3;
      else IntroStartSound(s);
      break;
    case 3:  // One skin a frame.
      if (gExitState != ExitState::kRunning || !SkinFiles::ConvertNext(false)) IntroStartSound(s);
      else ++s->skinsConverted;
      break;
    case 4:  // A load started since waits at most 14 s.
      if (!WorldLoading() || s->timerMs >= kSoundWaitCapMs) {
        s->timerMs = 0;
        s->state = 5;
      }
      break;
    case 5: s->state = 7; break;
    case 7:
      if (gTrackWorld) gTrackWorld->ClearLayout();
      screen->Close();
      break;
    default: break;
  }
  if (s->state == 3) {
    const char* name = SkinFiles::Current();
    std::snprintf(s->skinLine, sizeof s->skinLine, "Converting skin %d of %d : %s", s->skinsConverted + 1,
                  s->skinsWaiting, name ? name : "");
  }
  // The music, the viewport and the picture.
  MusicTick(1);
  gViewportMode = 0;
  if (!gDeviceLost && gD3DDevice && RunModeHasGraphics()) DrawIntro(s);
  return screen;
}

void IntroInput(ScreenBase*, int32_t kind, void* data) {
  if (kind == kInputKey && data && *static_cast<int32_t*>(data) == 72) gShowMessageHistory ^= 1;
}

LogoRect ProgressLogoRect(int32_t mode, float screenAspect) {
  const float halfWidth = mode == 5 ? 0.44f : 0.88f;
  const float centreX = mode == 5 ? 0.5f : 0.0f;
  const float centreY = mode == 0 ? 0.0f : -0.54f;
  // The picture is 1 : 0.32; y units are half the height, x units half the
  // width (a third of it on a triple screen, which the aspect carries).
  float halfHeight = screenAspect > 0.0f ? halfWidth * 0.32f / screenAspect : 0.32f;
  if (halfHeight > 0.32f) halfHeight = 0.32f;
  return {centreX - halfWidth, centreY - halfHeight, centreX + halfWidth, centreY + halfHeight};
}

void DrawProgressScreen(uint32_t colour, int32_t mode) {
  const uint32_t argb = gMakeColour(colour);
  if (gTitleLogoMaterial) {
    const LogoRect r = ProgressLogoRect(mode, InterfaceScale().screenAspect);
    GfxBegin2D(gTitleLogoMaterial);
    GfxSetRenderState(plat::RS_ALPHABLENDENABLE, 1);
    GfxQuad(GfxVertex2D(r.x0, r.y0, 0.0f, 0.0f, argb), GfxVertex2D(r.x1, r.y0, 1.0f, 0.0f, argb),
            GfxVertex2D(r.x1, r.y1, 1.0f, 0.32f, argb), GfxVertex2D(r.x0, r.y1, 0.0f, 0.32f, argb));
    GfxFlush2D();
    GfxSetRenderState(plat::RS_ALPHABLENDENABLE, 0);
  }
  const float size = 0.05f * 0.575f, height = 0.05f;
  const auto centred = [&](const char* text, float y) {
    DrawText(text, -MeasureText(text, size, 0) * 0.5f, y, size, height, argb, -1, 0);
  };
  if (mode == 0 || mode == 1) centred(kAddressLine, 0.76f);
  if (mode == 0 || mode == 1 || mode == 4 || mode == 5) centred(kBannerLine, 0.89f);
}
