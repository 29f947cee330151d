// A hidden GL window with the device, the 2-D transform and the font's
// textures: the stage of the picture tests of text and interface drawing.
#pragma once

#include <string>

#include "gfx/batch.h"
#include "gfx/device.h"
#include "gfx/states.h"
#include "platform/gldevice.h"
#include "platform/window.h"
#include "support/test_screen.h"
#include "ui/font.h"

namespace testsupport {

// Loads the font and opens the screen; "" on success, else what failed.
inline std::string OpenTextScreen(const char* title, const char* fontPath, int width, int height,
                                  plat::Window** window) {
  if (LoadFontFile(fontPath) != 1) return "font not loaded";
  *window = nullptr;
  const std::string failed = OpenTestScreen(title, width, height, window);
  if (!failed.empty()) return failed;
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
