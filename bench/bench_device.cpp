/*
 * Lets the benchmark families take turns with one graphics device. A claim first runs the previous
 * holder's release function, then the new holder opens a hidden window and makes the device on it.
 * Font textures are built on the current device, so the font is loaded after the open.
 */
#include "bench_device.h"

#include <stdlib.h>

#include <cstdlib>
#include <string>

#include "base/config.h"
#include "base/fixedmath.h"
#include "base/mainwindow.h"
#include "gfx/batch.h"
#include "gfx/device.h"
#include "gfx/display.h"
#include "gfx/view.h"
#include "kit/font.h"
#include "platform/window.h"
#include "ui/font.h"

namespace {
void (*gHolderRelease)() = nullptr;
}  // namespace

bool LoadBenchFont() {
  static std::string dir;
  // The folder name stays empty when mkdtemp fails, so a later call tries again.
  if (dir.empty()) {
    char tmpl[] = "/tmp/vtlbenchfont.XXXXXX";
    if (!::mkdtemp(tmpl)) return false;
    dir = tmpl;
  }
  std::string err;
  const std::string font = dir + "/vtl.abc";
  if (!kit::WriteFontFile(font, &err) || LoadFontFile(font.c_str()) != 1) return false;
  BuildFontTextures();
  return true;
}

void ClaimBenchDevice(void (*release)()) {
  // A holder claiming again with the same function keeps its set-up.
  if (gHolderRelease && gHolderRelease != release) gHolderRelease();
  gHolderRelease = release;
}

plat::Window* OpenBenchDevice(int w, int h) {
  // The final 0 keeps a video driver already set in the environment.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  SetConfigDefaults();
  if (GfxPreInit(1, -1, 0, 0, 0) != 0) return nullptr;
  std::string err;
  plat::Window* window = plat::OpenWindow("bench", 0, 0, w, h, plat::kWindowOpenGl | plat::kWindowHidden, &err);
  if (!window) return nullptr;
  gScreenWidth = w;
  gScreenHeight = h;
  gWindowed = 1;
  GfxSet2DTransform(0, 0, 0, 1, 1);
  if (GfxCreateDevice(plat::SdlWindow(window), 0, -1) != 0) {
    plat::CloseWindow(window);
    return nullptr;
  }
  return window;
}

void CloseBenchDevice(plat::Window* window) {
  GfxShutdown();
  plat::CloseWindow(window);
}

void SetUpBenchView(int w, int h, int32_t y, int32_t z) {
  InitTrigTables();
  InitFixedConstants();
  gDisplayWidth = w, gDisplayHeight = h;
  gFovFactor = 1.5f;
  ConstructMainView();
  gMainView.position = {0, y * 65536, z * 65536};
  // Points from the scene back to the eye, so the view looks along (0, 63000, -18000), about 16
  // degrees below level.
  gMainView.backDir = {0, -63000, 18000};
  gMainView.backDir.Normalize();
}
