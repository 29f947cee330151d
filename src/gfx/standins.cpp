/*
 * Answers many graphics calls with fixed results or empty bodies, so callers get success, zero or
 * "nothing there" without any drawing work. The three transform setters are the exception: they
 * build or pass on a matrix and hand it straight to gD3DDevice. Without a device they return
 * quietly, so call order against device creation decides whether a matrix arrives.
 */
#include "gfx/standins.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/keyedtext.h"
#include "platform/files.h"

bool LoadCommonTextures() { return true; }
void InitOctagonTables() {}
void ClearParticles() {}
void ResetSoftwareCanvas() {}
void ConstructMainView() {}
int ClearDynamicTextures() { return gInScene ? 0 : 1; }

bool HumanSystem::Load() { return true; }
void HumanSystem::Free() {}
void LoadHelmetMesh() {}
void FreeHelmetMesh() {}

// A missing or empty file counts as failure and leaves obj->path as it was; the contents are not
// read.
bool LoadQmeObjectFile(QmeObject* obj, const std::string& path) {
  if (plat::FileSize(path) <= 0) return false;
  obj->path = path;
  return true;
}

// ---------------------------------------------------------------------------
// Transforms

void GfxSetProjection(float viewWidth, float nearZ, float farZ) {
  if (!gD3DDevice) return;
  plat::Matrix m{};
  const float q = farZ / (farZ - nearZ);
  // A viewport of zero height falls back to a square aspect instead of dividing by zero.
  const float aspect = gViewport.height ? static_cast<float>(gViewport.width) / static_cast<float>(gViewport.height)
                                        : 1.0f;
  m.m[0][0] = 2.0f / viewWidth;
  // viewWidth is the visible width at depth 1, and the visible height there is viewWidth / aspect.
  // With viewWidth 2 and a 1600 x 800 viewport the scales are 1 across and 2 up.
  m.m[1][1] = 2.0f * aspect / viewWidth;
  m.m[2][2] = q;
  m.m[2][3] = 1.0f;
  // Together with q this maps depth nearZ to 0 and farZ to 1 after the divide by w, which is the
  // view depth; nearZ and farZ must differ.
  m.m[3][2] = -q * nearZ;
  gD3DDevice->SetTransform(plat::kTsProjection, m);
}

void GfxSetWorldIdentity() {
  if (gD3DDevice) gD3DDevice->SetTransform(plat::kTsWorld, plat::Matrix::Identity());
}

void GfxSetViewMatrix(const plat::Matrix* matrix) {
  if (gD3DDevice) gD3DDevice->SetTransform(plat::kTsView, matrix ? *matrix : plat::Matrix::Identity());
}

void GfxCreateDefaultLightSet() {}
void ApplyDefaultLightSet() {}
void GfxReleaseModels() {}

// ---------------------------------------------------------------------------
// View, colours, world, music

uint32_t ViewBackgroundColour() { return 0; }
uint32_t ViewSkyColour() { return MakeColourWord(120, 150, 220); }
void ViewEyePosition(float out[3]) { out[0] = out[1] = out[2] = 0.0f; }

uint32_t RgbToArgb(uint32_t c) {
  // Swaps the red and blue bytes, keeps green in place and forces full alpha: 0x00DC9678 becomes
  // 0xFF7896DC.
  return 0xFF000000u | (c & 0xFFu) << 16 | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}
uint32_t (*gMakeColour)(uint32_t) = RgbToArgb;
void SelectFormatPacker(int, int) {}

bool GetWorldSky(WorldSky*) { return false; }
void TrackWorldStartPreload() {}
void RebuildWorldModels() {}
void RebuildSceneGraphics() {}
bool CustomCarViewFov(int, float*) { return false; }
void MusicPause() {}
void MusicResume() {}
