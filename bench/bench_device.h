// The graphics device the benchmarks share: one hidden window and device of
// the given size, made on first use and kept for the whole run.
#pragma once

#include <cstdlib>
#include <string>

#include "base/config.h"
#include "gfx/batch.h"
#include "gfx/device.h"
#include "gfx/display.h"
#include "platform/window.h"

inline bool BenchDevice(int w, int h) {
  static bool done = false, ok = false;
  if (done) return ok;
  done = true;
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  SetConfigDefaults();
  if (GfxPreInit(1, -1, 0, 0, 0) != 0) return false;
  std::string err;
  plat::Window* window = plat::OpenWindow("bench", 0, 0, w, h, plat::kWindowOpenGl | plat::kWindowHidden, &err);
  if (!window) return false;
  gScreenWidth = w;
  gScreenHeight = h;
  gWindowed = 1;
  GfxSet2DTransform(0, 0, 0, 1, 1);
  ok = GfxCreateDevice(plat::SdlWindow(window), 0, -1) == 0;
  return ok;
}
