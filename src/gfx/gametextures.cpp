#include "gfx/gametextures.h"

#include "gfx/material.h"

Material* gPlainWhiteMaterial = nullptr;

bool LoadCommonTextures() {
  gPlainWhiteMaterial = GfxGetMaterial("", 0, 0, 1, 0, nullptr);
  return gPlainWhiteMaterial != nullptr;
}
