// A hidden GL window of a given size with the device and the 2-D transform:
// the stage of the picture and device tests. Header only; the test program
// links the graphics layer.
#pragma once

#include <string>

#include "gfx/device.h"
#include "gfx/states.h"
#include "platform/gldevice.h"
#include "platform/window.h"

namespace testsupport {

// Opens the window (once: a window left open by an earlier suite is reused)
// and creates the device; "" on success, else what failed.
inline std::string OpenTestScreen(const char* title, int width, int height, plat::Window** window) {
  if (GfxPreInit(1, -1, 0, 0, 0) != 0) return "no graphics";
  std::string err;
  if (!*window)
    *window = plat::OpenWindow(title, 0, 0, width, height, plat::kWindowOpenGl | plat::kWindowHidden, &err);
  if (!*window) return err;
  plat::SetClientSize(*window, width, height);
  gScreenWidth = width;
  gScreenHeight = height;
  gWindowed = 1;
  GfxSet2DTransform(0, 0, 0, 1, 1);
  if (GfxCreateDevice(plat::SdlWindow(*window), 0, -1) != 0) return "no device";
  return "";
}

}  // namespace testsupport
