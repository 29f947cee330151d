/*
 * Owns the Direct3D object, the device and the surfaces drawn to, and carries them from adapter
 * listing through device creation, mode changes and device loss to shutdown. GfxPreInit lists
 * adapters and their modes, GfxCreateDevice builds the present parameters from the chosen mode and
 * makes the device. Any reset goes the same way: release the objects tied to the device, reset,
 * restore them. A frame runs between GfxBeginScene and GfxPresent, and render-to-texture calls
 * swap the target, keeping the back buffer's size and viewport aside. The gScreenWidth and
 * gScreenHeight pair follows the current target, not always the window.
 */
#include "gfx/device.h"

#include "gfx/gametextures.h"
#include "gfx/helmet.h"
#include "gfx/material.h"
#include "gfx/shader.h"
#include "gfx/texture.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/config.h"
#include "base/debuglog.h"
#include "gfx/batch.h"
#include "gfx/frame.h"
#include "gfx/lights.h"
#include "gfx/model.h"
#include "gfx/scene.h"
#include "gfx/shadows.h"
#include "gfx/states.h"
#include "gfx/transform.h"
#include "platform/clock.h"

// Filled without gaps: an adapter with no usable mode takes no slot, so an index here can differ
// from the Direct3D ordinal. Each entry owns its modes array.
AdapterInfo gAdapters[kMaxAdapters];
int32_t gAdapterCount = 0;
int32_t gChosenAdapter = 0;

plat::Direct3D* gD3D = nullptr;
plat::Device* gD3DDevice = nullptr;
GfxState gGfxState = GfxState::kNothing;
plat::PresentParams gPresentParams;
int32_t gScreenWidth = 800, gScreenHeight = 600;
int32_t gWindowed = 1;
SDL_Window* gDeviceWindow = nullptr;
int32_t gVerticalSync = 0;
int32_t gHazeEnabled = 0;
// -1 is undecided; otherwise a depth class 0..3 as in DepthClassOf. Listing the adapters
// overwrites it with the class really found.
int32_t gDepthPreference = -1;
int32_t gHardwareVertexProcessing = 0;
uint8_t gDepthClassAvailable[4] = {};
int32_t gLockableBackBuffer = 0;
uint32_t gBackBufferFormat = plat::kFmtUnknown;
int32_t gBackBufferFormatChanged = 0;
plat::SurfaceDesc gBackBufferDesc;
plat::DeviceCaps gDeviceCaps;
uint8_t gVertexShaderVersion[2] = {};
uint8_t gPixelShaderVersion[2] = {};
// This and gDepthSurface hold a reference each, which must be released before a reset.
plat::DeviceSurface* gBackBufferSurface = nullptr;
plat::DeviceSurface* gDepthSurface = nullptr;
// Null while the back buffer is the target. No reference is held through this pointer; it mainly
// tells whether a switch is in force.
plat::DeviceSurface* gRenderTarget = nullptr;
plat::Viewport gViewport;
int32_t gInScene = 0;
// Keyed by target width. A null value records a creation that failed.
std::map<uint32_t, plat::DeviceSurface*> gRenderTargetDepthSurfaces;

namespace {

int32_t gSavedScreenWidth = 0, gSavedScreenHeight = 0;
plat::Viewport gSavedViewport;

// The row is the preferred depth class and starts with that class; the rest are fallbacks in
// order.
constexpr uint32_t kDepthOrders[4][6] = {
    {plat::kFmtD15S1, plat::kFmtD16, plat::kFmtD24X8, plat::kFmtD24S8, plat::kFmtD24X4S4, plat::kFmtD32},
    {plat::kFmtD16, plat::kFmtD24X8, plat::kFmtD24S8, plat::kFmtD24X4S4, plat::kFmtD32, plat::kFmtD15S1},
    {plat::kFmtD24X8, plat::kFmtD24S8, plat::kFmtD24X4S4, plat::kFmtD32, plat::kFmtD16, plat::kFmtD15S1},
    {plat::kFmtD32, plat::kFmtD24X8, plat::kFmtD24S8, plat::kFmtD24X4S4, plat::kFmtD16, plat::kFmtD15S1},
};

// The first depth format of the preferred order that the adapter takes with
// this display format; every one that passes marks its class available.
uint32_t ChooseDepthFormat(uint32_t adapter, uint32_t displayFormat) {
  const int pref = std::clamp(gDepthPreference, 0, 3);
  uint32_t chosen = plat::kFmtUnknown;
  // The loop goes on after the first match because gDepthClassAvailable needs every candidate
  // tested.
  for (uint32_t cand : kDepthOrders[pref]) {
    if (gD3D->CheckDeviceFormat(adapter, displayFormat, plat::kUsageDepthStencil, plat::kResSurface, cand) !=
            plat::kOk ||
        gD3D->CheckDepthStencilMatch(adapter, displayFormat, displayFormat, cand) != plat::kOk)
      continue;
    gDepthClassAvailable[DepthClassOf(cand)] = 1;
    if (chosen == plat::kFmtUnknown) chosen = cand;
  }
  // The class found becomes the preference, so the next format or adapter searches from it.
  if (chosen != plat::kFmtUnknown) gDepthPreference = DepthClassOf(chosen);
  return chosen;
}

struct Candidate {
  uint32_t width, height, refresh, format;
};

// Takes the device's current target as the back buffer, so it must run while no texture is the
// target. The old references go first, or they would leak.
void FetchDeviceSurfaces() {
  if (gBackBufferSurface) gBackBufferSurface->Release();
  if (gDepthSurface) gDepthSurface->Release();
  gBackBufferSurface = gDepthSurface = nullptr;
  gD3DDevice->GetRenderTarget(&gBackBufferSurface);
  if (gD3DDevice->GetDepthStencilSurface(&gDepthSurface) != plat::kOk) gDepthSurface = nullptr;
  gRenderTarget = nullptr;
}

void SetStandardConstants() {
  const float c93[4] = {0.5f, 0.5f, 0.5f, 1.0f}, c95[4] = {0, 0, 0, 0}, c92[4] = {1, 1, 1, 1};
  gD3DDevice->SetVertexShaderConstant(93, c93, 1);
  gD3DDevice->SetVertexShaderConstant(95, c95, 1);
  gD3DDevice->SetVertexShaderConstant(92, c92, 1);
}

void ReleaseDepthSurfaceMap() {
  for (auto& [size, s] : gRenderTargetDepthSurfaces)
    if (s) s->Release();
  // Forgets the failed sizes too, so they are tried again after a reset.
  gRenderTargetDepthSurfaces.clear();
}

// The render target becomes this surface (none: the current material is
// forgotten and nothing else changes).
void MakeSurfaceTheTarget(plat::DeviceSurface* surface, int withDepth) {
  // Only the first switch away from the back buffer saves. Going straight from one texture to
  // another must not overwrite the saved size with the first texture's.
  if (!gRenderTarget) {
    gSavedScreenWidth = gScreenWidth;
    gSavedScreenHeight = gScreenHeight;
    gSavedViewport = gViewport;
  }
  gRenderTarget = surface;
  if (!surface) {
    gCurrentMaterial = nullptr;
    return;
  }
  // GfxSetViewport clamps to these, so they must hold the new target's size before it is called.
  gScreenWidth = static_cast<int32_t>(surface->width());
  gScreenHeight = static_cast<int32_t>(surface->height());
  plat::DeviceSurface* depth = nullptr;
  if (withDepth) {
    const uint32_t size = surface->width();
    if (size == 0) {
      depth = gDepthSurface;
    } else {
      // Depth surfaces are square with the target's width as side and are shared by width: a 256 x
      // 128 target gets a 256 x 256 one.
      auto it = gRenderTargetDepthSurfaces.find(size);
      if (it == gRenderTargetDepthSurfaces.end()) {
        plat::DeviceSurface* made = nullptr;
        // The failure is stored as null, so creation is not attempted again at each switch.
        if (gD3DDevice->CreateDepthStencilSurface(size, size, plat::kFmtD16, 0, &made) != plat::kOk) made = nullptr;
        it = gRenderTargetDepthSurfaces.emplace(size, made).first;
      }
      depth = it->second;
    }
  }
  gD3DDevice->SetRenderTarget(surface, depth);
  // Zero sizes cover the whole new target. This follows SetRenderTarget, which in Direct3D resets
  // the viewport.
  GfxSetViewport(0, 0, 0, 0);
  GfxSetRenderState(plat::RS_ZENABLE, withDepth ? 1 : 0);
  GfxFlushStates();
  gCurrentMaterial = nullptr;
}

}  // namespace

// 0 is 15-bit, 1 is 16-bit, 3 is 32-bit; the 24-bit formats, and anything unlisted, are 2.
int DepthClassOf(uint32_t format) {
  switch (format) {
    case plat::kFmtD15S1: return 0;
    case plat::kFmtD16: case plat::kFmtD16Lockable: return 1;
    case plat::kFmtD32: return 3;
    default: return 2;
  }
}

// 0 for 4:3 and 5:4, 1 for three such pictures side by side, 2 for the rest. 1280 x 1024 gives 0,
// 3840 x 1024 gives 1 (1024 x 15 = 3840 x 4), 1920 x 1080 gives 2.
uint8_t AspectClassOf(uint32_t w, uint32_t h) {
  if (h * 4 == w * 3 || h * 5 == w * 4) return 0;
  if (h * 12 == w * 3 || h * 15 == w * 4) return 1;
  return 2;
}

// Gathers the modes of an adapter, tests each display format for device and depth support, and
// keeps the modes whose format passed. False when no adapter has any left.
bool EnumerateAdapters(int adapterSelect) {
  gAdapterCount = 0;
  const uint32_t n = gD3D->GetAdapterCount();
  DebugLogf("number of adapters : %d", static_cast<int>(n));
  for (uint32_t a = 0; a < n && gAdapterCount < kMaxAdapters; ++a) {
    // gAdapterCount moves on only at the end of the loop body, so a rejected adapter's slot is
    // reused by the next one.
    AdapterInfo& ai = gAdapters[gAdapterCount];
    delete[] ai.modes;
    ai = AdapterInfo{};
    gD3D->GetAdapterIdentifier(a, 2, &ai.identifier);  // no WHQL level
    gD3D->GetAdapterDisplayMode(a, &ai.desktopMode);
    const uint32_t modeCount = gD3D->GetAdapterModeCount(a);
    std::vector<Candidate> cands;
    // The desktop format comes first and so is the first to settle an undecided depth preference.
    std::vector<uint32_t> formats = {ai.desktopMode.format};
    auto listed = [&](uint32_t w, uint32_t h, uint32_t f, uint32_t r) {
      for (const Candidate& c : cands)
        if (c.width == w && c.height == h && c.format == f && c.refresh == r) return true;
      return false;
    };
    for (uint32_t m = 0; m < modeCount; ++m) {
      plat::DisplayModeInfo dm;
      if (gD3D->EnumAdapterModes(a, m, &dm) != plat::kOk) continue;
      if (dm.width < 640 || dm.height < 480) continue;
      if (listed(dm.width, dm.height, dm.format, dm.refreshRate)) continue;
      cands.push_back({dm.width, dm.height, dm.refreshRate, dm.format});
      // Adds one entry with rate 0, the default rate, per size and format: 60 and 75 Hz become 0,
      // 60 and 75.
      if (dm.refreshRate != 0 && !listed(dm.width, dm.height, dm.format, 0))
        cands.push_back({dm.width, dm.height, 0, dm.format});
      if (std::find(formats.begin(), formats.end(), dm.format) == formats.end()) formats.push_back(dm.format);
    }
    // Mode indices given to GfxCreateDevice and GfxChangeDisplayMode count in this order, so
    // changing it changes what a stored index selects.
    std::stable_sort(cands.begin(), cands.end(), [](const Candidate& x, const Candidate& y) {
      if (x.width != y.width) return x.width < y.width;
      if (x.height != y.height) return x.height < y.height;
      if (x.format != y.format) return x.format > y.format;
      return x.refresh < y.refresh;
    });
    gD3D->GetDeviceCaps(a, &ai.caps);
    ai.modeCount = 0;
    ai.chosenMode = 0;
    ai.canRenderWindowed = 0;
    ai.hardwareVertexProcessing = 0;
    ai.multiSampleType = 0;
    struct Usable {
      uint32_t format, behaviour, depth;
    };
    std::vector<Usable> usable;
    for (uint32_t f : formats) {
      if (gD3D->CheckDeviceType(a, f, f, 0) != plat::kOk) continue;
      if (ai.caps.caps2 & plat::kCaps2CanRenderWindowed) ai.canRenderWindowed = 1;
      uint32_t behaviour = plat::kCreateSoftwareVertexProcessing;
      // The low 16 bits hold major and minor version; 0x0101 is 1.1. The capability is recorded
      // even when the setting leaves vertex processing in software.
      if ((ai.caps.vertexShaderVersion & 0xFFFF) >= 0x0101 &&
          (ai.caps.devCaps & plat::kDevCapsHwTransformAndLight)) {
        ai.hardwareVertexProcessing = 1;
        if (gHardwareVertexProcessing) behaviour = plat::kCreateMixedVertexProcessing;
      }
      // Happens once at most: from then on the preference is no longer -1, also for later
      // adapters.
      if (gDepthPreference == -1) gDepthPreference = ai.hardwareVertexProcessing ? 2 : 1;
      const uint32_t depth = ChooseDepthFormat(a, f);
      // Drops the format, and with it its modes, when no depth buffer fits.
      if (depth == plat::kFmtUnknown) continue;
      usable.push_back({f, behaviour, depth});
    }
    std::vector<DisplayMode> modes;
    // The outer loop runs over the candidates to keep their sorted order; formats are unique, so a
    // candidate matches once at most.
    for (const Candidate& c : cands)
      for (const Usable& u : usable)
        if (u.format == c.format) {
          DisplayMode d;
          d.width = c.width;
          d.height = c.height;
          d.format = c.format;
          d.behaviourFlags = u.behaviour;
          d.depthFormat = u.depth;
          d.aspectClass = AspectClassOf(c.width, c.height);
          d.is16Bit = (c.format == plat::kFmtR5G6B5 || c.format == plat::kFmtX1R5G5B5) ? 1 : 0;
          // The field is one byte, so 300 Hz is stored as 255.
          d.refreshRate = static_cast<uint8_t>(std::min<uint32_t>(c.refresh, 255));
          modes.push_back(d);
        }
    if (modes.empty()) {
      DebugLogf("adapter %d : no valid modes", static_cast<int>(a));
      continue;
    }
    ai.modes = new DisplayMode[modes.size()];
    std::copy(modes.begin(), modes.end(), ai.modes);
    ai.modeCount = static_cast<int32_t>(modes.size());
    ai.chosenMode = 0;
    DebugLogf("adapter %d - valid modes : %d", static_cast<int>(a), ai.modeCount);
    // CreateDevice needs this number: if adapter 0 was rejected, adapter 1 sits in slot 0 with
    // ordinal 1.
    ai.ordinal = static_cast<int32_t>(a);
    ++gAdapterCount;
  }
  if (gAdapterCount == 0) return false;
  // A selection outside the list falls back to the first adapter kept.
  gChosenAdapter = adapterSelect >= 0 && adapterSelect < gAdapterCount ? adapterSelect : 0;
  if (gAdapterCount > 1) DebugLogf("using adapter : %d", gChosenAdapter);
  if (!gAdapters[gChosenAdapter].hardwareVertexProcessing) gHardwareVertexProcessing = 0;
  return true;
}

// Returns 0 when the adapters are listed or start-up was already done, -1 without Direct3D, -2
// when no adapter has a usable mode. The settings are stored first because EnumerateAdapters reads
// them.
int GfxPreInit(int allowHardwareVertexProcessing, int depthPreference, int hazeEnabled, int verticalSync,
               int adapterSelect) {
  if (gGfxState != GfxState::kNothing) return 0;
  std::string err;
  gD3D = plat::Direct3D::Create(&err);
  if (!gD3D) return -1;
  gHardwareVertexProcessing = allowHardwareVertexProcessing;
  gDepthPreference = depthPreference;
  gHazeEnabled = hazeEnabled;
  gVerticalSync = verticalSync;
  std::memset(gDepthClassAvailable, 0, sizeof gDepthClassAvailable);
  gScreenWidth = 800;
  gScreenHeight = 600;
  gWindowed = 1;
  if (!EnumerateAdapters(adapterSelect)) {
    gD3D->Release();  // start-up ends here
    gD3D = nullptr;
    return -2;
  }
  gGfxState = GfxState::kAdaptersListed;
  return 0;
}

int GfxPreInit(int allowHardwareVertexProcessing) {
  return GfxPreInit(allowHardwareVertexProcessing, gCardConfig.depthPreference, gConfig.hazeEffect,
                    gConfig.verticalSync, gCardConfig.adapterSelect);
}

AdapterInfo* GetCurrentAdapterInfo() {
  if (gAdapterCount <= 0) return nullptr;
  return &gAdapters[std::clamp(gChosenAdapter, 0, gAdapterCount - 1)];
}

// Works from gScreenWidth, gScreenHeight, gWindowed and the adapter's chosen mode, so callers set
// these first. The back buffer's size comes from the globals, not from the mode.
void GfxBuildPresentParams(int lockableBackBuffer) {
  gLockableBackBuffer = lockableBackBuffer;
  AdapterInfo* ai = GetCurrentAdapterInfo();
  DisplayMode mode;
  if (ai && ai->modeCount > 0) mode = ai->modes[std::clamp(ai->chosenMode, 0, ai->modeCount - 1)];
  plat::PresentParams& p = gPresentParams;
  p = plat::PresentParams{};
  p.backBufferWidth = static_cast<uint32_t>(std::max(gScreenWidth, 8));
  p.backBufferHeight = static_cast<uint32_t>(std::max(gScreenHeight, 8));
  // A windowed back buffer takes the desktop's format; only full screen uses the mode's.
  p.backBufferFormat = gWindowed ? (ai ? ai->desktopMode.format : plat::kFmtX8R8G8B8) : mode.format;
  gBackBufferFormat = p.backBufferFormat;
  // Full screen with vertical sync gets a second back buffer, so drawing need not wait for the
  // flip.
  p.backBufferCount = gWindowed ? 1 : (gVerticalSync ? 2 : 1);
  p.multiSampleType = ai ? ai->multiSampleType : 0;
  p.swapEffect = plat::kSwapEffectDiscard;
  p.deviceWindow = gDeviceWindow;
  p.windowed = gWindowed;
  p.enableAutoDepthStencil = 1;
  p.autoDepthStencilFormat = mode.depthFormat != plat::kFmtUnknown ? mode.depthFormat : plat::kFmtD16;
  p.flags = gLockableBackBuffer ? plat::kPresentFlagLockableBackBuffer : 0;
  // Direct3D wants the rate and the interval left at 0 in a window.
  p.fullScreenRefreshRate = gWindowed ? 0 : mode.refreshRate;
  p.fullScreenPresentationInterval =
      gWindowed ? 0 : (gVerticalSync ? plat::kPresentIntervalOne : plat::kPresentIntervalImmediate);
  gBackBufferFormatChanged = 1;
}

int GfxCreateDevice(SDL_Window* window, int lockableBackBuffer, int modeIndex) {
  if (gGfxState == GfxState::kNothing) {
    std::string err;
    gD3D = plat::Direct3D::Create(&err);
    if (!gD3D) return -1;
    gGfxState = GfxState::kAdaptersListed;
  }
  // A second call changes nothing and reports success.
  if (gD3DDevice) return 0;
  gDeviceWindow = window;
  AdapterInfo* ai = GetCurrentAdapterInfo();
  if (!ai) return -1;
  // -1 keeps the adapter's present mode; other values are clamped into the list.
  if (modeIndex != -1) ai->chosenMode = std::clamp(modeIndex, 0, std::max(ai->modeCount - 1, 0));
  GfxBuildPresentParams(lockableBackBuffer);
  const uint32_t behaviour = ai->modeCount > 0 ? ai->modes[ai->chosenMode].behaviourFlags : 0;
  if (gD3D->CreateDevice(static_cast<uint32_t>(ai->ordinal), window, behaviour, &gPresentParams, &gD3DDevice) !=
      plat::kOk) {
    DebugLog("Can't Create Device");
    gD3D->Release();
    gD3D = nullptr;
    gD3DDevice = nullptr;
    return -1;
  }
  plat::DeviceSurface* bb = nullptr;
  // GetBackBuffer adds a reference; only the description is kept, so it is given back at once.
  if (gD3DDevice->GetBackBuffer(0, &bb) == plat::kOk) {
    bb->GetDesc(&gBackBufferDesc);
    bb->Release();
  }
  FetchDeviceSurfaces();
  gDeviceCaps = ai->caps;
  // Major version in bits 8..15, minor in 0..7: 0x0101 is stored as 1, 1.
  gVertexShaderVersion[0] = static_cast<uint8_t>((gDeviceCaps.vertexShaderVersion >> 8) & 0xFF);
  gVertexShaderVersion[1] = static_cast<uint8_t>(gDeviceCaps.vertexShaderVersion & 0xFF);
  gPixelShaderVersion[0] = static_cast<uint8_t>((gDeviceCaps.pixelShaderVersion >> 8) & 0xFF);
  gPixelShaderVersion[1] = static_cast<uint8_t>(gDeviceCaps.pixelShaderVersion & 0xFF);
  // The cache must exist before the calls below that set states through it.
  GfxInitStateCache();
  GfxSendInitialStates();
  GfxFlushStates();
  SetStandardConstants();
  gInScene = 0;
  GfxCreateDefaultTextures();
  GfxCreateDefaultMaterial();
  CreateDefaultLightSet();
  // Copying the bits gives the float this exact value, with no rounding from a decimal literal.
  uint32_t viewWidthBits = 0x3FC90FD0u;
  float viewWidth;
  std::memcpy(&viewWidth, &viewWidthBits, 4);
  GfxSetViewport(0, 0, 0, 0);
  GfxSetProjection(viewWidth, 10.0f, 1000.0f);
  GfxSetWorldIdentity();
  // A scale of 0 means no 2-D transform was set yet; one set earlier is kept.
  if (g2DTransform.scaleX == 0.0f) GfxSet2DTransform(0, 0, 0, 1, 1);
  GfxCreateBatchBuffers();
  gGfxState = GfxState::kDeviceMade;
  return 0;
}

// A reset fails while such objects are still held. The scene ends and the back buffer becomes the
// target again first, which needs gBackBufferSurface before it is released. Pointers are nulled
// because a failed reset makes this run again.
void GfxReleaseDeviceObjects() {
  GfxEndScene();
  GfxEndRenderToTexture();
  if (gBackBufferSurface) gBackBufferSurface->Release();
  if (gDepthSurface) gDepthSurface->Release();
  gBackBufferSurface = gDepthSurface = nullptr;
  ReleaseDepthSurfaceMap();
  GfxReleaseDynamicBuffers();
  GfxReleaseDeviceTextures();
  GfxReleaseVertexShaders();
}

// To be called only after a successful reset, which puts device states back to their defaults and
// loses the shader constants; hence the states and constants are sent again.
void GfxRestoreDeviceObjects() {
  GfxReapplyStates();
  GfxRestoreDynamicBuffers();
  GfxRestoreDeviceTextures();
  GfxForgetVertexShader();
  SetStandardConstants();
  GfxSetWorldIdentity();
  // Clears colour and depth and shows the empty picture, so no undefined buffer contents appear.
  GfxClear(0, 3);
  gD3DDevice->Present();
  FetchDeviceSurfaces();
}

// 1 only when the device can draw now. The call that resets it still returns 0, so drawing resumes
// at the next check.
int GfxCheckDevice() {
  if (!gD3DDevice) return 0;
  const plat::Result r = gD3DDevice->TestCooperativeLevel();
  if (r == plat::kOk) return 1;
  if (r == plat::kErrDeviceLost) {
    // Keeps a caller that polls in a loop from using the whole processor while the device is lost.
    plat::SleepMs(50);
    return 0;
  }
  if (r == plat::kErrDeviceNotReset) {
    GfxReleaseDeviceObjects();
    // A reset that fails leaves the objects released; the next check tries again.
    if (gD3DDevice->Reset(&gPresentParams) == plat::kOk) GfxRestoreDeviceObjects();
  }
  return 0;
}

namespace {

// Release, reset with the present settings, restore; false when the reset failed.
bool ResetWithCurrentSettings() {
  GfxReleaseDeviceObjects();
  GfxBuildPresentParams(gLockableBackBuffer);
  if (gD3DDevice->Reset(&gPresentParams) != plat::kOk) return false;
  GfxRestoreDeviceObjects();
  GfxSetViewport(0, 0, 0, 0);
  return true;
}

}  // namespace

// modeIndex -1 keeps the mode. Returns 0 on success or when nothing differs, which avoids a
// needless reset, and -1 when the change failed, even if the old picture came back.
int GfxChangeDisplayMode(int width, int height, int modeIndex, int windowed) {
  AdapterInfo* ai = GetCurrentAdapterInfo();
  if (!gD3DDevice || !ai) return -1;
  const int32_t oldMode = ai->chosenMode, oldW = gScreenWidth, oldH = gScreenHeight, oldWindowed = gWindowed;
  bool modeChanged = false;
  if (modeIndex != -1) {
    const int32_t m = std::clamp(modeIndex, 0, std::max(ai->modeCount - 1, 0));
    if (m != ai->chosenMode) {
      ai->chosenMode = m;
      modeChanged = true;
    }
  }
  if (!modeChanged && width == gScreenWidth && height == gScreenHeight && windowed == gWindowed) return 0;
  gScreenWidth = width;
  gScreenHeight = height;
  gWindowed = windowed;
  if (ResetWithCurrentSettings()) return 0;
  // The device refused the new picture: back to the one it had.
  ai->chosenMode = oldMode;
  gScreenWidth = oldW;
  gScreenHeight = oldH;
  gWindowed = oldWindowed;
  GfxBuildPresentParams(gLockableBackBuffer);
  // The failed attempt already released the device objects, so this only resets and restores.
  if (gD3DDevice->Reset(&gPresentParams) == plat::kOk) {
    GfxRestoreDeviceObjects();
    GfxSetViewport(0, 0, 0, 0);
  }
  return -1;
}

int GfxResetDevice() {
  if (!gD3DDevice) return -1;
  return ResetWithCurrentSettings() ? 0 : -1;
}

// Takes things down from the inside out: resources while the device still exists, then its
// surfaces, the device, and Direct3D last.
void GfxShutdown() {
  if (gGfxState == GfxState::kNothing) return;
  for (int i = 0; i < kMaxAdapters; ++i) {
    delete[] gAdapters[i].modes;
    // Nulled because EnumerateAdapters deletes this array again on a later start.
    gAdapters[i].modes = nullptr;
    gAdapters[i].modeCount = 0;
  }
  gAdapterCount = 0;
  if (gD3DDevice) {
    // 0 keeps the batch buffers from being made again.
    GfxReleaseResources(0);
    GfxReleaseModels();
    ResetHelmetMeshes();
    ResetShadowTextures();
    GfxReleaseVertexShaders();
    GfxReleaseMaterials(0);
    GfxReleaseTextures(0);
    GfxReleaseVertexBuffers();
    GfxReleaseIndexBuffers();
    ReleaseDepthSurfaceMap();
    GfxReleaseStateCache();
  }
  if (gBackBufferSurface) gBackBufferSurface->Release();
  if (gDepthSurface) gDepthSurface->Release();
  gBackBufferSurface = gDepthSurface = nullptr;
  gRenderTarget = nullptr;
  if (gD3DDevice) gD3DDevice->Release();
  gD3DDevice = nullptr;
  // The common materials went with the device: their slots are emptied so
  // that nothing finds them after it.
  LoadCommonTextures();
  if (gD3D) gD3D->Release();
  gD3D = nullptr;
  gInScene = 0;
  // A shader remembered from the old device must not pass for the current one on the next.
  gCurrentVertexShader = kUnknownShader;
  gGfxState = GfxState::kNothing;
}

// Starts from known states, whatever the previous scene left behind: default material, wrapped
// textures, texture times diffuse on stage 0, stage 1 off. Does nothing inside an open scene.
void GfxBeginScene() {
  using namespace plat;
  if (gInScene || !gD3DDevice) return;
  gD3DDevice->BeginScene();
  gInScene = 1;
  GfxSetTexture(0, nullptr);
  GfxSetTexture(1, nullptr);
  for (uint32_t s = 0; s < 2; ++s) {
    GfxSetTextureStageState(s, TSS_ADDRESSU, kTaddressWrap);
    GfxSetTextureStageState(s, TSS_ADDRESSV, kTaddressWrap);
  }
  GfxSetTextureStageState(0, TSS_COLOROP, kTopModulate);
  GfxSetTextureStageState(0, TSS_COLORARG1, kTaTexture);
  GfxSetTextureStageState(0, TSS_COLORARG2, kTaDiffuse);
  GfxSetTextureStageState(1, TSS_COLOROP, kTopDisable);
  GfxSetTextureStageState(1, TSS_ALPHAOP, kTopDisable);
  GfxSetRenderState(RS_ALPHATESTENABLE, 0);
  GfxSetRenderState(RS_SPECULARENABLE, 0);
  GfxApplyMaterialStage(gDefaultMaterial);
  GfxSetVertexShader(GfxFormatFvf(GfxFormatForMaterial(gDefaultMaterial)));
  // Switched off a second time because applying the material can set its texture's alpha test.
  GfxSetRenderState(RS_ALPHATESTENABLE, 0);
  GfxSetWorldIdentity();
  ApplyDefaultLightSet();
}

void GfxEndScene() {
  if (!gInScene || !gD3DDevice) return;
  // Vertices still waiting in the batches must be drawn before EndScene, as drawing is allowed
  // only inside a scene.
  GfxFlushBatches();
  GfxFlushStates();
  gD3DDevice->EndScene();
  gInScene = 0;
}

// Closes an open scene itself. The device's result is passed on, so the caller can notice a lost
// device.
plat::Result GfxPresent() {
  if (!gD3DDevice) return plat::kErrInvalidCall;
  if (gInScene) GfxEndScene();
  return gD3DDevice->Present();
}

// Bit 0 clears the colour, bit 1 depth (to 1.0, the far end) and stencil (to 0); 3 clears both.
void GfxClear(uint32_t colour, uint32_t flags) {
  if (!gD3DDevice) return;
  uint32_t f = 0;
  if (flags & 1) f |= plat::kClearTarget;
  if (flags & 2) f |= plat::kClearZBuffer | plat::kClearStencil;
  gD3DDevice->Clear(0, nullptr, f, colour, 1.0f, 0);
}

void GfxSetViewport(int x, int y, int width, int height) {
  x = std::clamp(x, 0, std::max(gScreenWidth - 1, 0));
  y = std::clamp(y, 0, std::max(gScreenHeight - 1, 0));
  // A size of 0 or less means the rest of the target from x or y. Larger sizes are cut: on an 800
  // wide target, x 700 with width 200 gives 100.
  if (width <= 0) width = gScreenWidth - x;
  if (height <= 0) height = gScreenHeight - y;
  width = std::min(width, gScreenWidth - x);
  height = std::min(height, gScreenHeight - y);
  plat::Viewport vp{static_cast<uint32_t>(x), static_cast<uint32_t>(y), static_cast<uint32_t>(std::max(width, 1)),
                    static_cast<uint32_t>(std::max(height, 1)), 0.0f, 1.0f};
  GfxSetViewportRecord(vp);
}

void GfxSetViewportRecord(const plat::Viewport& viewport) {
  // Recorded even without a device, so gViewport holds the last request.
  gViewport = viewport;
  if (gD3DDevice) gD3DDevice->SetViewport(viewport);
}

// On 1 the texture is the target and no scene is open, so the caller begins one. On 0 the target
// is unchanged.
int GfxBeginRenderToTexture(NamedTexture* texture, int withDepth) {
  if (!texture || !texture->texture || !gD3DDevice) return 0;
  GfxEndScene();
  plat::DeviceSurface* level = nullptr;
  if (texture->texture->GetSurfaceLevel(0, &level) != plat::kOk) {
    // The scene was ended above; it is opened again because drawing goes on to the old target.
    GfxBeginScene();
    return 0;
  }
  MakeSurfaceTheTarget(level, withDepth);
  level->Release();  // the device holds it while it is the target
  return 1;
}

// The caller keeps its own reference to the surface; none is released here.
void GfxBeginRenderToSurface(plat::DeviceSurface* surface, int withDepth) {
  if (!surface || !gD3DDevice) return;
  GfxEndScene();
  MakeSurfaceTheTarget(surface, withDepth);
}

void GfxEndRenderToTexture() {
  if (!gD3DDevice) return;
  if (gRenderTarget) {
    // Comes before the target changes, so that batched triangles still land in the texture.
    GfxEndScene();
    gScreenWidth = gSavedScreenWidth;
    gScreenHeight = gSavedScreenHeight;
    gD3DDevice->SetRenderTarget(gBackBufferSurface, gDepthSurface);
    gRenderTarget = nullptr;
    // Set after SetRenderTarget, which would otherwise replace it with a full-size viewport.
    GfxSetViewportRecord(gSavedViewport);
  }
  GfxSetRenderState(plat::RS_ZENABLE, 1);
  GfxFlushStates();
  gCurrentMaterial = nullptr;
}

// Empties the resource stores but keeps the device. Nonzero makes the batch buffers anew at the
// end, after the vertex and index buffers have been released, since they would otherwise go with
// them.
void GfxReleaseResources(int recreateBatchBuffers) {
  GfxEndScene();
  GfxReleaseBatchBuffers();
  GfxReleaseModels();
  ResetHelmetMeshes();  // its model went with the others
  ResetShadowTextures();
  GfxReleaseMaterials(recreateBatchBuffers);
  GfxReleaseTextures(recreateBatchBuffers);
  GfxReleaseVertexBuffers();
  GfxReleaseIndexBuffers();
  ReleaseDepthSurfaceMap();
  if (recreateBatchBuffers) GfxCreateBatchBuffers();
}
