// A hidden GL window with the device, the 2-D transform and the font's
// textures: the stage of the picture tests of text and interface drawing.
#pragma once

#include <string>

#include "gfx/batch.h"
#include "gfx/device.h"
#include "gfx/states.h"
#include "platform/gldevice.h"
#include "platform/window.h"
#include "ui/font.h"

namespace testsupport {

// Loads the font and opens the screen; "" on success, else what failed.
inline std::string OpenTextScreen(const char* title, const char* fontPath, int width, int height,
                                  plat::Window** window) {
  if (LoadFontFile(fontPath) != 1) return "font not loaded";
  if (GfxPreInit(1, -1, 0, 0, 0) != 0) return "no graphics";
  std::string err;
  *window = plat::OpenWindow(title, 0, 0, width, height, plat::kWindowOpenGl | plat::kWindowHidden, &err);
  if (!*window) return err;
  gScreenWidth = width;
  gScreenHeight = height;
  gWindowed = 1;
  GfxSet2DTransform(0, 0, 0, 1, 1);
  if (GfxCreateDevice(plat::SdlWindow(*window), 0, -1) != 0) return "no device";
  BuildFontTextures();
  return "";
}

inline void CloseTextScreen(plat::Window** window) {
  ClearFontTextures();
  GfxShutdown();
  plat::CloseWindow(*window);
  *window = nullptr;
  FreeFont();
}

}  // namespace testsupport
