// Graphics services that are not built yet, with the least behaviour that
// lets start-up, the main loop, the device layer and shut-down run. The
// issues that build their Parts move each one to its real home. Callers that
// include this file also get the headers of the graphics layer that exists.
#pragma once

#include <cstdint>
#include <string>

#include "gfx/batch.h"
#include "gfx/colour.h"
#include "gfx/device.h"
#include "gfx/display.h"
#include "gfx/frame.h"
#include "gfx/material.h"
#include "gfx/screenshot.h"
#include "gfx/shader.h"
#include "gfx/states.h"
#include "gfx/texture.h"
#include "platform/gldevice.h"

bool LoadCommonTextures();
void InitOctagonTables();
void ClearParticles();
void ResetSoftwareCanvas();
void ConstructMainView();
int ClearDynamicTextures();  // non-zero when done (0 while a scene is open)

struct HumanSystem {
  static bool Load();
  static void Free();
};
void LoadHelmetMesh();
void FreeHelmetMesh();

// A car body mesh; the stand-in only proves that its file can be read.
struct QmeObject {
  std::string path;
  void Init() { path.clear(); }
  void Free() { path.clear(); }
};
bool LoadQmeObjectFile(QmeObject* obj, const std::string& path);

// ---------------------------------------------------------------------------
// Transforms, the default light set and models.

void GfxSetProjection(float viewWidth, float nearZ, float farZ);
void GfxSetWorldIdentity();
void GfxSetViewMatrix(const plat::Matrix* matrix);  // null: identity
void GfxCreateDefaultLightSet();
void ApplyDefaultLightSet();
void GfxReleaseModels();

// ---------------------------------------------------------------------------
// The current view, the colour packers, the track world, music.

uint32_t ViewBackgroundColour();  // colour word (red in the low byte)
uint32_t ViewSkyColour();
void ViewEyePosition(float out[3]);  // metres
// Colour word -> 0xFFRRGGBB.
uint32_t RgbToArgb(uint32_t colourWord);
extern uint32_t (*gMakeColour)(uint32_t colourWord);
constexpr int kPackXrgb = 0, kPack565 = 1, kPack555 = 2;
void SelectFormatPacker(int bits, int packer);
struct WorldSky {
  Material* material = nullptr;
  float angle = 0, horizontalRadius = 0, height = 0;
};
bool GetWorldSky(WorldSky* out);  // false while no track world is loaded
void TrackWorldStartPreload();
void RebuildWorldModels();
void RebuildSceneGraphics();  // driver figures, screen pictures, cars of a session
bool CustomCarViewFov(int tripleScreen, float* fov);
void MusicPause();
void MusicResume();
