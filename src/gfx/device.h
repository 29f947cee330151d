// The graphics device of the program: adapters and their display modes, the
// device with its present parameters, loss and reset, the frame primitives
// (scene bracket, clear, present, viewport) and render-to-texture.
#pragma once

#include <cstdint>
#include <map>

#include "platform/gldevice.h"

struct NamedTexture;
struct SDL_Window;

// One display mode an adapter can run.
struct DisplayMode {
  uint32_t width = 0, height = 0;
  uint32_t format = plat::kFmtUnknown;  // back-buffer (display) format
  uint32_t behaviourFlags = 0;          // 0x80 mixed or 0x20 software vertex processing
  uint32_t depthFormat = plat::kFmtUnknown;
  uint8_t aspectClass = 0;  // 0 4:3 or 5:4, 1 three of those side by side, 2 other
  uint8_t is16Bit = 0;
  uint8_t refreshRate = 0;  // 0: the adapter's default
};

constexpr int kMaxAdapters = 8;

struct AdapterInfo {
  plat::AdapterIdentifier identifier;
  plat::DisplayModeInfo desktopMode;
  plat::DeviceCaps caps;
  uint8_t canRenderWindowed = 0;
  uint8_t hardwareVertexProcessing = 0;
  int32_t ordinal = 0;
  int32_t modeCount = 0;
  DisplayMode* modes = nullptr;  // modeCount entries, sorted
  int32_t chosenMode = 0;
  uint32_t multiSampleType = 0;
};

extern AdapterInfo gAdapters[kMaxAdapters];
extern int32_t gAdapterCount;
extern int32_t gChosenAdapter;

extern plat::Direct3D* gD3D;
extern plat::Device* gD3DDevice;
enum class GfxState : int32_t { kNothing = 0, kAdaptersListed = 1, kDeviceMade = 2 };
extern GfxState gGfxState;
extern plat::PresentParams gPresentParams;
extern int32_t gScreenWidth, gScreenHeight;  // the current render target's size
extern int32_t gWindowed;
extern SDL_Window* gDeviceWindow;
extern int32_t gVerticalSync;
extern int32_t gHazeEnabled;
extern int32_t gDepthPreference;            // -1 automatic, else depth class 0..3
extern int32_t gHardwareVertexProcessing;   // allowed and available
extern uint8_t gDepthClassAvailable[4];
extern int32_t gLockableBackBuffer;
extern uint32_t gBackBufferFormat;
extern int32_t gBackBufferFormatChanged;    // set when the present parameters are built
extern plat::SurfaceDesc gBackBufferDesc;
extern plat::DeviceCaps gDeviceCaps;
extern uint8_t gVertexShaderVersion[2];     // major, minor
extern uint8_t gPixelShaderVersion[2];
extern plat::DeviceSurface* gBackBufferSurface;
extern plat::DeviceSurface* gDepthSurface;
extern plat::DeviceSurface* gRenderTarget;  // the texture surface drawn to, none normally
extern plat::Viewport gViewport;            // the viewport last set
extern int32_t gInScene;
// D16 depth surfaces for render targets, by size (size x size).
extern std::map<uint32_t, plat::DeviceSurface*> gRenderTargetDepthSurfaces;

// Depth-buffer formats by class: 0 D15S1, 1 D16, 2 D24 (three kinds), 3 D32.
int DepthClassOf(uint32_t format);

// The aspect class of a size (see DisplayMode).
uint8_t AspectClassOf(uint32_t width, uint32_t height);

// 0 success; -1 no graphics object; -2 no adapter with a usable mode.
int GfxPreInit(int allowHardwareVertexProcessing, int depthPreference, int hazeEnabled, int verticalSync,
               int adapterSelect);
// The start-up call: the card settings "ZBD Select " and "Adapter Select "
// and the settings "Haze Effect " and "Vertical Sync " with the flag given.
int GfxPreInit(int allowHardwareVertexProcessing);
// Lists the adapters and their modes (called by GfxPreInit).
bool EnumerateAdapters(int adapterSelect);
// 0 success, -1 failure. modeIndex -1 keeps the chosen mode.
int GfxCreateDevice(SDL_Window* window, int lockableBackBuffer, int modeIndex);
// Resets the device for a new size, mode (-1 unchanged) or windowed flag.
// 0 when done or nothing changed; -1 when the reset failed (the previous
// size, mode and window flag are then restored).
int GfxChangeDisplayMode(int width, int height, int modeIndex, int windowed);
// Resets the device with the present settings (vertical sync or haze changed).
// 0, or -1 when the reset failed.
int GfxResetDevice();
// 1 when the device can be drawn with this frame, 0 when lost or just reset.
int GfxCheckDevice();
void GfxShutdown();
void GfxBeginScene();
void GfxEndScene();
// The device's result.
plat::Result GfxPresent();
// flags 1 target, 2 depth, 3 both; depth to 1.0, stencil to 0.
void GfxClear(uint32_t colour, uint32_t flags);
// width or height 0: the whole current target's.
void GfxSetViewport(int x, int y, int width, int height);
void GfxSetViewportRecord(const plat::Viewport& viewport);
// 1 when the texture's level 0 became the target.
int GfxBeginRenderToTexture(NamedTexture* texture, int withDepth);
void GfxEndRenderToTexture();
// Makes a colour surface the target (as a texture's level 0 is made it);
// GfxEndRenderToTexture returns to the back buffer.
void GfxBeginRenderToSurface(plat::DeviceSurface* surface, int withDepth);
// Frees the named resources (models, materials, textures, buffers) of the
// layer; with the flag the defaults and the batch buffers are made again.
void GfxReleaseResources(int recreateBatchBuffers);
AdapterInfo* GetCurrentAdapterInfo();

// Builds gPresentParams from the chosen adapter's chosen mode.
void GfxBuildPresentParams(int lockableBackBuffer);
// The device objects that do not survive a reset, and their return.
void GfxReleaseDeviceObjects();
void GfxRestoreDeviceObjects();
