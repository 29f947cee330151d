/*
 * Chooses the picture size and display mode from the settings, makes and resets the graphics
 * device, and switches between full screen and a window. ChooseDisplayMode must run before
 * StartGraphics, which reads the size and mode index it leaves. Mode and window requests are only
 * noted when made; ApplyPendingDisplayChanges carries them out later. The switches and OnSize
 * share gWindowChanging, which keeps one device change from starting another. Each change of size
 * ends in UpdateFieldOfView, since the view factor and the 2D transform depend on the picture's
 * shape.
 */
#include "gfx/display.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/config.h"
#include "base/debuglog.h"
#include "base/keyedtext.h"
#include "base/report.h"
#include "base/runstate.h"
#include "gfx/batch.h"
#include "gfx/colour.h"
#include "gfx/device.h"
#include "gfx/frame.h"
#include "gfx/gametextures.h"
#include "gfx/scene.h"
#include "gfx/skins.h"
#include "gfx/states.h"
#include "services/screens.h"
#include "services/input_devices.h"
#include "services/session.h"
#include "services/sound.h"
#include "services/world.h"

int32_t gModeIndex = -1;
// Indices into the adapter's mode list for the F9 to F12 presets; -1 where no listed mode fits the
// preset.
int32_t gFKeyModeIndex[4] = {-1, -1, -1, -1};
// -1 means no request is waiting.
int32_t gPendingDisplayMode = -1;
int32_t gWindowSwitchRequest = 0;
int32_t gTripleScreen = 0;
int32_t gUse2xTextures = 1, gUseMultiTexture = 1;
int32_t gShadowTextureSize = 64;
float gFovFactor = 2.0f;

namespace {

constexpr uint32_t kLightBlue = MakeColourWord(160, 160, 255);

// The wanted values run 16-bit flag, refresh rate, width, height. The rate is an upper limit while
// the others must be equal: a wish of 75 Hz accepts 60 or 75 but not 85, and a mode with rate 0
// (adapter default) always passes that test.
bool ModeMatches(const DisplayMode& m, const int32_t wanted[4]) {
  return static_cast<int32_t>(m.is16Bit) == wanted[0] && static_cast<int32_t>(m.refreshRate) <= wanted[1] &&
         static_cast<int32_t>(m.width) == wanted[2] && static_cast<int32_t>(m.height) == wanted[3];
}

// Writes the order ModeMatches reads: a 32-bit 1280x1024 mode at 60 Hz becomes 0, 60, 1280, 1024.
void StoreModeValues(const DisplayMode& m, int32_t out[4]) {
  out[0] = m.is16Bit;
  out[1] = m.refreshRate;
  out[2] = static_cast<int32_t>(m.width);
  out[3] = static_cast<int32_t>(m.height);
}

// Leaves a margin for a window: on a 1280x1024 desktop the picture is at most 1152x928. The tests
// keep an unknown (zero) or tiny desktop from giving a zero or negative size.
void CutToDesktop(int32_t* w, int32_t* h) {
  if (gDesktopWidth > 128) *w = std::min(*w, gDesktopWidth - 128);
  if (gDesktopHeight > 96) *h = std::min(*h, gDesktopHeight - 96);
}

bool Is16BitFormat(uint32_t f) { return f == plat::kFmtR5G6B5 || f == plat::kFmtX1R5G5B5; }

}  // namespace

// Without graphics or modes the size becomes 0x0. Otherwise gModeIndex always ends up as a valid
// index, because the last lines use it to read the size.
void ChooseDisplayMode() {
  AdapterInfo* ai = GetCurrentAdapterInfo();
  if (!RunModeHasGraphics() || !ai || ai->modeCount <= 0) {
    gDisplayWidth = gDisplayHeight = 0;
    gModeIndex = 0;
    return;
  }
  int32_t wanted[4];
  std::memcpy(wanted, gConfig.screenInfo, sizeof wanted);
  // A zero size in the settings means follow the desktop. Only the local copy and the F12 preset
  // take the desktop's values.
  if (wanted[2] == 0 && wanted[3] == 0) {
    const plat::DisplayModeInfo& desk = ai->desktopMode;
    if (desk.width && desk.height) {
      wanted[0] = Is16BitFormat(desk.format) ? 1 : 0;
      wanted[1] = static_cast<int32_t>(desk.refreshRate);
      wanted[2] = static_cast<int32_t>(desk.width);
      wanted[3] = static_cast<int32_t>(desk.height);
      std::memcpy(gConfig.infoF12, wanted, sizeof wanted);
    } else {
      wanted[0] = 1, wanted[1] = 0, wanted[2] = 1024, wanted[3] = 768;
    }
  }
  const int32_t* presets[4] = {gConfig.infoF9, gConfig.infoF10, gConfig.infoF11, gConfig.infoF12};
  for (int k = 0; k < 4; ++k) gFKeyModeIndex[k] = -1;
  gModeIndex = -1;
  // The loop does not stop at a match, so of several fitting modes the last in the list wins, for
  // the presets as for the wanted mode.
  for (int i = 0; i < ai->modeCount; ++i) {
    const DisplayMode& m = ai->modes[i];
    for (int k = 0; k < 4; ++k)
      if (ModeMatches(m, presets[k])) gFKeyModeIndex[k] = i;
    if (ModeMatches(m, wanted)) gModeIndex = i;
  }
  if (gModeIndex < 0) {
    gModeIndex = 0;
    StoreModeValues(ai->modes[0], gConfig.screenInfo);
    for (int i = 0; i < ai->modeCount; ++i) {
      const DisplayMode& m = ai->modes[i];
      if (m.is16Bit && m.refreshRate <= 100 && m.width == 1024 && m.height == 768) gModeIndex = i;
    }
  }
  gDisplayWidth = static_cast<int32_t>(ai->modes[gModeIndex].width);
  gDisplayHeight = static_cast<int32_t>(ai->modes[gModeIndex].height);
  if (gConfig.startWindowed) CutToDesktop(&gDisplayWidth, &gDisplayHeight);
}

int StartGraphics() {
  // Raised so that size messages arriving while the window is styled and the device made do not
  // make OnSize reset the device.
  gWindowChanging = 1;
  gScreenWidth = gDisplayWidth;
  gScreenHeight = gDisplayHeight;
  gWindowed = gConfig.startWindowed ? 1 : 0;
  UpdateFieldOfView();
  ApplyWindowStyle();
  if (GfxCreateDevice(plat::SdlWindow(gMainWindow), 0, gModeIndex) != 0) {
    DebugLog("Could not initialise VTLE");
    gWindowChanging = 0;
    return 0;
  }
  gWindowChanging = 0;
  plat::ShowWindow(gMainWindow, plat::kShowNormal);
  plat::RaiseWindow(gMainWindow);
  return 1;
}

void StopGraphics() {
  gWindowChanging = 1;
  GfxShutdown();
  gWindowChanging = 0;
}

int PresentFrame() {
  GfxPresent();
  return 1;
}

void EndFrameScene() { GfxEndScene(); }

// The result is the reverse of GfxCheckDevice: 0 means a scene is open and can be drawn, 1 means
// no scene was begun.
int TryBeginScene() {
  if (!GfxCheckDevice()) return 1;
  GfxBeginScene();
  ApplyRenderDefaults();
  return 0;
}

void ApplyRenderDefaults() {
  uint32_t bias;
  // The texture stage state takes a 32-bit word holding the bits of a float, so the bytes are
  // copied, not converted: 1.0 is passed as 0x3F800000, not as 1.
  std::memcpy(&bias, &gConfig.mipBias, 4);
  GfxSetRenderState(plat::RS_DITHERENABLE, gConfig.enableDither ? 1 : 0);
  GfxSetTextureStageState(0, plat::TSS_MIPMAPLODBIAS, bias);
  GfxSetTextureStageState(0, plat::TSS_MIPFILTER, gConfig.enableMipFilter ? plat::kTexfLinear : plat::kTexfPoint);
  GfxFlushStates();
}

DisplayMode* CurrentModeRecord() {
  AdapterInfo* ai = GetCurrentAdapterInfo();
  if (!ai || gModeIndex < 0 || gModeIndex >= ai->modeCount) return nullptr;
  return &ai->modes[gModeIndex];
}

// Returns 1 when a window is refused, after showing the reason, and 0 when it is allowed.
int CheckWindowedAllowed() {
  AdapterInfo* ai = GetCurrentAdapterInfo();
  if (gChosenAdapter != 0) {
    Reports().ShowMessage("Can't go to window - not using the primary adapter", kLightBlue);
    return 1;
  }
  if (ai && !ai->canRenderWindowed) {
    Reports().ShowMessage("This adapter can't render in windowed mode", kLightBlue);
    return 1;
  }
  return 0;
}

void RequestDisplayMode(int32_t modeIndex) {
  // While windowed, even the current mode index is accepted, as it then means a return to full
  // screen.
  if (modeIndex != -1 && (gWindowed || modeIndex != gModeIndex)) gPendingDisplayMode = modeIndex;
}

namespace {

// The device takes the picture size and every render-target texture is
// cleared; the track world makes its graphics again.
void ChangeDevice(int32_t mode, int windowed) {
  GfxChangeDisplayMode(gDisplayWidth, gDisplayHeight, mode, windowed);
  gClearDynamicTextures = 1;
  World().TrackWorldStartPreload();
}

bool DeviceMayChange() { return !gWindowChanging && gD3DDevice; }

// A switch of the window mode or the full-screen mode, done only while the
// device exists and no other change runs: the controllers are released first
// and opened again after the frame; `resize` sets the picture size after the
// window has its style.
template <class Resize>
void SwitchDevice(int32_t mode, int windowed, Resize resize) {
  if (!DeviceMayChange()) return;
  InputDevices().FreeControllers();
  gWindowChanging = 1;
  // Runs with gWindowChanging already set, so OnSize ignores the size messages that the style
  // change causes.
  resize();
  ChangeDevice(mode, windowed);
  gWindowChanging = 0;
  RequestControllerReinit();
}

}  // namespace

int SwitchToFullScreen(int32_t m) {
  AdapterInfo* ai = GetCurrentAdapterInfo();
  if (!ai || m < 0 || m >= ai->modeCount) return 1;  // no such mode: nothing changes
  const DisplayMode& mode = ai->modes[m];
  // The index and the stored settings move together, so that a later ChooseDisplayMode looks for
  // the mode now in use.
  gModeIndex = m;
  StoreModeValues(mode, gConfig.screenInfo);
  gConfig.startWindowed = 0;
  SwitchDevice(m, 0, [&] {
    gDisplayWidth = static_cast<int32_t>(mode.width);
    gDisplayHeight = static_cast<int32_t>(mode.height);
    ApplyWindowStyle();
  });
  UpdateFieldOfView();
  ApplyMouseClip();
  return 1;
}

int SwitchToWindow() {
  if (CheckWindowedAllowed()) return 0;
  gConfig.startWindowed = 1;
  // Mode -1 leaves the chosen full-screen mode alone; gModeIndex still names it for the way back.
  SwitchDevice(-1, 1, [] {
    CutToDesktop(&gDisplayWidth, &gDisplayHeight);
    ApplyWindowStyle();
    // The window may not get the size asked for, so the client area is read back after styling and
    // the device takes that size. A zero size is ignored and the cut size stays.
    int w = gDisplayWidth, h = gDisplayHeight;
    if (gMainWindow) plat::GetClientSize(gMainWindow, &w, &h);
    if (w > 0 && h > 0) gDisplayWidth = w, gDisplayHeight = h;
  });
  UpdateFieldOfView();
  ApplyMouseClip();
  return 1;
}

void ApplyPendingDisplayChanges() {
  // The sound device does not survive a change of the device: closed
  // around it and opened again.
  const auto withoutSound = [](auto change) {
    const bool sound = Sound().SoundDeviceExists();
    if (sound) Sound().ReleaseSoundDevice();
    change();
    if (sound) Sound().CreateSoundDevice();
  };
  if (gPendingDisplayMode >= 0) {
    // Tested again here because the window state or mode may have changed since the request was
    // made.
    if (gWindowed || gPendingDisplayMode != gModeIndex) withoutSound([] { SwitchToFullScreen(gPendingDisplayMode); });
    gPendingDisplayMode = -1;
  }
  // Handled after the full-screen request, so if both are waiting the window switch comes last.
  if (gWindowSwitchRequest) {
    if (!gWindowed) withoutSound([] { SwitchToWindow(); });
    gWindowSwitchRequest = 0;
  }
}

int64_t OnSize(plat::Window* window, uint32_t) {
  if (DeviceMayChange() && window) {
    int w = 0, h = 0;
    plat::GetClientSize(window, &w, &h);
    // A minimised window counts as 0x0: the device and the picture size are then left as they are.
    if (plat::IsWindowMinimised(window)) w = h = 0;
    if (gWindowed) {
      if (w == 0 && h == 0) {
        UpdateFieldOfView();
      } else {
        gDisplayWidth = w;
        gDisplayHeight = h;
        ChangeDevice(-1, gWindowed);
        UpdateFieldOfView();
      }
    } else {
      // A nonzero size in full screen, as when the window comes back from being minimised,
      // restores its style and brings it to the front without a device reset.
      if (w > 0 && h > 0) {
        ApplyWindowStyle();
        plat::ShowWindow(window, plat::kShowNormal);
        plat::RaiseWindow(window);
      }
      UpdateFieldOfView();
    }
  }
  ApplyMouseClip();
  return 0;
}

// Reads gDeviceCaps and fits the settings to the card. It only takes features away: limits are
// lowered and switches turned off, but nothing the user disabled is turned on.
void ProbeCardCaps() {
  using namespace plat;
  const DeviceCaps& c = gDeviceCaps;
  // The smaller side counts, so limits of 4096x2048 give 2048.
  const int32_t largest = static_cast<int32_t>(std::min(c.maxTextureWidth, c.maxTextureHeight));
  const bool blendFactors =
      (c.srcBlendCaps & BlendCapBit(kBlendDestColor)) && (c.destBlendCaps & BlendCapBit(kBlendSrcColor));
  const bool shadows = (c.textureAddressCaps & kPtAddressCapsClamp) && blendFactors;
  const bool modulate2x = (c.textureOpCaps & TextureOpCapBit(kTopModulate2x)) && blendFactors;
  const bool multiTexture = c.maxSimultaneousTextures > 1;
  const bool dynamicTextures = (c.caps2 & kCaps2DynamicTextures) != 0;
  bool compressed = false;
  if (gD3D) {
    const DisplayMode* mode = CurrentModeRecord();
    const uint32_t displayFormat = mode ? mode->format : kFmtX8R8G8B8;
    const uint32_t adapter = static_cast<uint32_t>(GetCurrentAdapterInfo() ? GetCurrentAdapterInfo()->ordinal : 0);
    // Both DXT1 and DXT3 must be usable as textures with the display format; one alone counts as
    // no support.
    compressed = gD3D->CheckDeviceFormat(adapter, displayFormat, 0, kResTexture, kFmtDxt1) == kOk &&
                 gD3D->CheckDeviceFormat(adapter, displayFormat, 0, kResTexture, kFmtDxt3) == kOk;
  }
  gCompressedTexturesSupported = compressed ? 1 : 0;
  auto can = [](bool b) { return b ? "can" : "can't"; };
  DebugLogf("max texture size %d", largest);
  DebugLogf("%s do shadows", can(shadows));
  DebugLogf("%s use 2x tex", can(modulate2x));
  DebugLogf("%s do multi tex", can(multiTexture));
  DebugLogf("%s use dynamic tex", can(dynamicTextures));
  DebugLogf("%s use compressed tex", can(compressed));
  gMaxTextureSize = std::min(gMaxTextureSize, largest);
  if (!shadows) gConfig.shadowMode = 0;
  // Read after the shadow mode may have been forced to 0, which gives 64; only mode 1 gives 32.
  gShadowTextureSize = gConfig.shadowMode == 1 ? 32 : 64;
  gConfig.shadowTextureSize = gShadowTextureSize;
  if (!modulate2x) gUse2xTextures = 0;
  if (!multiTexture) gUseMultiTexture = 0;
  if (!compressed) gConfig.halfTexRes = 1;
}

float SelectFieldOfView() {
  // Three 4:3 or wider pictures side by side pass: 3840x1024 does, as 3 * 1024 is 3072, while
  // 2560x1080 falls short of 3240. The height test keeps a 0x0 picture from counting as triple.
  gTripleScreen = (gDisplayWidth >= 3 * gDisplayHeight && gDisplayHeight > 0) ? 1 : 0;
  GfxSet2DTransform(gTripleScreen, gConfig.screenCx, gConfig.screenCy, gConfig.screenXmul, gConfig.screenYmul);
  float fov = 0.0f;
  // A view angle from the session comes before the user's settings.
  if (Session().CustomCarViewFov(gTripleScreen, &fov)) return fov;
  return gTripleScreen ? gConfig.wideFov : gConfig.userFov;
}

namespace {

// Degrees times pi / 360 is half the angle in radians, so the result is the width of the view at
// distance 1: 90 degrees gives 2.0, 60 gives about 1.155.
float FieldOfViewFactor(float degrees) { return 2.0f * std::tan(degrees * 3.14159265f / 360.0f); }

}  // namespace

void UpdateFieldOfView() { gFovFactor = FieldOfViewFactor(SelectFieldOfView()); }

const char* PixelFormatName() {
  const char* name = "unknown";
  switch (gBackBufferFormat) {
    case plat::kFmtA8R8G8B8: name = "A888"; break;
    case plat::kFmtX8R8G8B8: name = "X888"; break;
    case plat::kFmtR5G6B5: name = "565"; break;
    case plat::kFmtX1R5G5B5: name = "X555"; break;
    default: break;
  }
  // Asking for the name also clears the change mark, so the call is not a pure query.
  gBackBufferFormatChanged = 0;
  return name;
}

int ReloadGraphicsResources() {
  // Noted before the pause, so that music which was already silent is not started at the end.
  const bool wasPlaying = Sound().MusicIsPlaying();
  Sound().MusicPause();
  GfxBeginScene();
  LoadCommonTextures();
  ForgetEnvironmentTexture();
  Scene().ResetSoftwareCanvas();
  // The helmet mesh is freed before the world models are rebuilt and loaded again only after them.
  Scene().FreeHelmetMesh();
  World().RebuildWorldModels();
  Scene().LoadHelmetMesh();
  Scene().RebuildSceneGraphics();
  Screens().ResetTrackSelectPictures();
  gClearDynamicTextures = 1;
  gDeviceLost = 1;
  if (wasPlaying) Sound().MusicResume();
  return 1;
}
