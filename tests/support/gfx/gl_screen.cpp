/*
 * Brings up the graphics layer on one hidden window kept in a function static, and reads the drawn
 * frame back. OpenGlScreen must have returned an empty string before ScreenRgba or ScreenRgb is
 * called, because both dereference the global device.
 */
#include "support/gfx/gl_screen.h"

#include <cstdlib>

#include "gfx/batch.h"
#include "gfx/states.h"
#include "platform/gldevice.h"
#include "platform/window.h"
#include "support/test_support.h"

namespace testsupport {

plat::Window* TestWindow(int width, int height, std::string* error) {
  static plat::Window* window = nullptr;
  if (!window) {
    // The final 0 keeps a video driver already named in the environment. A failed open leaves the
    // static null, so the next call tries again.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    window = plat::OpenWindow("vtl test", 0, 0, width, height, plat::kWindowOpenGl | plat::kWindowHidden, error);
    if (!window) return nullptr;
  }
  plat::SetClientSize(window, width, height);
  return window;
}

std::string OpenGlScreen(int width, int height) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  if (GfxPreInit(1, -1, 0, 0, 0) != 0) return "no graphics";
  std::string err;
  plat::Window* window = TestWindow(width, height, &err);
  if (!window) return "no window: " + err;
  gScreenWidth = width;
  gScreenHeight = height;
  gWindowed = 1;
  GfxSet2DTransform(0, 0, 0, 1, 1);
  if (GfxCreateDevice(plat::SdlWindow(window), 0, -1) != 0) return "no device";
  return "";
}

void CloseGlScreen() { GfxShutdown(); }

std::vector<uint8_t> ScreenRgba() {
  GfxFlushBatches();
  return BackBufferRgba(*gD3DDevice);
}

std::vector<uint8_t> ScreenRgb() { return RgbaToRgb(ScreenRgba()); }

}  // namespace testsupport
