// Display start-up and window-mode switching: the choice of the full-screen
// mode, starting and stopping the graphics device, switches between window
// and full screen and between full-screen modes (always between frames),
// window resizing, the card's capabilities, the field of view, and the
// rebuild of graphics resources after changes.
#pragma once

#include <cstdint>

#include "base/mainwindow.h"  // gDisplayWidth, gDisplayHeight
#include "gfx/texture.h"  // gMaxTextureSize, gCompressedTexturesSupported
#include "platform/window.h"

struct DisplayMode;

extern int32_t gModeIndex;                     // full-screen mode in the adapter's list; -1 until chosen
extern int32_t gFKeyModeIndex[4];              // presets "INFO_F9 " .. "INFO_F12 "; -1 when missing
extern int32_t gPendingDisplayMode;            // switch to this full-screen mode after the frame; -1 none
extern int32_t gWindowSwitchRequest;           // 1: switch to a window after the frame
extern int32_t gTripleScreen;
extern int32_t gUse2xTextures, gUseMultiTexture;
extern int32_t gShadowTextureSize;
extern float gFovFactor;  // 2 tan(field of view / 2)

// Start-up: the full-screen mode from "Screen Info " and the adapter's
// list, the presets, and the picture size (cut to the desktop less 128 x 96
// for a windowed start). Without graphics the size and index are 0.
void ChooseDisplayMode();
// 1, or 0 with "Could not initialise VTLE" in the log.
int StartGraphics();
void StopGraphics();
int PresentFrame();
void EndFrameScene();
// 1 when the device is lost (nothing may be drawn); otherwise the scene is
// begun with the render settings of the frame and the answer is 0.
int TryBeginScene();
void ApplyRenderDefaults();
DisplayMode* CurrentModeRecord();
// 0 when windowed mode is possible; else the reason as a message line and 1.
int CheckWindowedAllowed();
void RequestDisplayMode(int32_t modeIndex);
// The switches themselves; the main loop applies the pending ones between
// frames with ApplyPendingDisplayChanges.
int SwitchToFullScreen(int32_t modeIndex);
int SwitchToWindow();
// After the frame: a pending full-screen mode (gPendingDisplayMode) or
// window switch (gWindowSwitchRequest), with the sound device closed around
// the change.
void ApplyPendingDisplayChanges();
int64_t OnSize(plat::Window* window, uint32_t message);
void ProbeCardCaps();
float SelectFieldOfView();
void UpdateFieldOfView();
// The short name of the back-buffer format ("A888", "X888", "565", "X555" or
// "unknown"); the format counts as seen.
const char* PixelFormatName();
int ReloadGraphicsResources();
