/*
 * Saves the device's back buffer to disk, optionally under a running number.
 */
#include "gfx/screenshot.h"

#include <cstdio>

#include "base/config.h"
#include "gfx/device.h"

int32_t SaveScreenshot(const std::string& path) {
  if (!gD3DDevice) return plat::kErrInvalidCall;
  plat::DeviceSurface* surface = nullptr;
  const plat::Result got = gD3DDevice->GetBackBuffer(0, &surface);
  if (got != plat::kOk) return got;
  const plat::Result saved = plat::SaveSurfaceToBmp(path, surface);
  surface->Release();
  return saved;
}

int32_t SaveNumberedScreenshot() {
  char path[64];
  std::snprintf(path, sizeof path, "data\\shots\\vtl_%.8d.bmp", gConfig.nextShot);
  // Counted before saving, so a failed save still uses up its number; 7 gives vtl_00000007.bmp.
  ++gConfig.nextShot;
  return SaveScreenshot(path);
}
