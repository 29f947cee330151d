/*
 * Builds the textures and materials that other drawing code refers to by role, and keeps the
 * background picture and the number plates current. LoadCommonTextures forgets what the globals
 * held, makes the plain textures from memory, loads the named ones and creates the mirror and
 * clock targets. Plates take two steps: AcquireNumberPlate hands out a counted slot and marks its
 * texture changed, and RenderNumberPlates later redraws the marked textures. Several loaders
 * change global texture settings for a single load and then put them back.
 */
#include "gfx/gametextures.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/config.h"
#include "base/debuglog.h"
#include "base/report.h"
#include "base/runstate.h"
#include "gfx/colour.h"
#include "gfx/device.h"
#include "gfx/display.h"
#include "gfx/frame.h"
#include "gfx/material.h"
#include "gfx/raster.h"
#include "gfx/texture.h"
#include "platform/files.h"
#include "services/session.h"

Material* gPlainBlackMaterial = nullptr;
Material* gPlainWhiteMaterial = nullptr;
Material* gEnvPlainMaterial = nullptr;
Material* gPlainWhiteCarMaterial = nullptr;
Material* gLeafMaterials[4] = {};
Material* gRaceLineMaterial = nullptr;
Material* gTyreMaterial = nullptr;
Material* gLogoMaterial = nullptr;
Material* gDustMaterial = nullptr;
Material* gLightsMaterial = nullptr;
Material* gButtonMaterial = nullptr;
Material* gSmallButtonMaterial = nullptr;
Material* gTitleLogoMaterial = nullptr;

NumberPlateSlot gPlateSlots[kPlateSlots];
uint8_t gPlateChanged[kPlateTextures] = {};
Material* gPlateMaterials[kPlateTextures] = {};
Material* gPlateAtestMaterials[kPlateTextures] = {};

namespace {

constexpr int32_t kBackgroundNameMax = 47;
// Outlives the material made from it, so LoadCommonTextures can load the same picture again after
// a rebuild.
char gBackgroundName[kBackgroundNameMax + 1] = {};

// A texture that is drawn into at run time. The size also picks the kind: 512 takes the back
// buffer's format and no brightening, 256 takes R5G6B5 and gUse2xTextures.
struct Target {
  const char* texture;
  const char* builtIn;  // null: no built-in name
  int32_t size;
  Material* material;
};
Target gTargets[] = {
    {"MIRROR~T", "s_mirr", 512, nullptr},          {"MIRROR~V", nullptr, 512, nullptr},
    {"CLOCKS~B", "s_clock", 256, nullptr},         {"CLOCKS~W", "s_clock_white", 256, nullptr},
    {"CLOCKS~F", "s_clock_formula", 256, nullptr}, {"CLOCKS~1", "s_clock_f1", 256, nullptr},
    {"CLOCKS~3", "s_clock_f3", 256, nullptr},      {"CLOCKS~M", "s_clock_kdu", 256, nullptr},
};

uint32_t TargetColour(const Target& t) {
  if (std::strcmp(t.texture, "CLOCKS~W") == 0) return gUse2xTextures ? 0xFF808080u : 0xFFFFFFFFu;
  if (std::strcmp(t.texture, "CLOCKS~F") == 0) return RgbToArgb(gConfig.kayDash);
  return 0xFF000000u;
}

// A named texture from a square RGBA picture of side `side` in memory, made
// at most `sizeLimit` texels a side; null (logged) when it cannot be made.
NamedTexture* TextureFromImage(const char* name, const std::vector<uint8_t>& rgba, int32_t side,
                               int32_t sizeLimit) {
  // The picture reaches the loader through globals, not arguments. All three are put back on
  // success and failure alike, or a later load could find a pointer to pixels that no longer
  // exist.
  const int32_t savedLimit = gMaxTextureSize;
  gMaxTextureSize = sizeLimit;
  gRawImageInMemory = rgba.data();
  gRawImageInMemorySize = side;
  char file[64];
  std::snprintf(file, sizeof file, "%s.raw", name);
  NamedTexture* t = nullptr;
  if (GfxLoadTextureFile(name, file, &t, 0) != 0 || !t) {
    DebugLogf("Failed to create : %s", file);
    t = nullptr;
  }
  gRawImageInMemory = nullptr;
  gRawImageInMemorySize = 0;
  gMaxTextureSize = savedLimit;
  return t;
}

// A texture of side n, every pixel one RGBA colour, made from memory.
NamedTexture* TextureFromMemory(const char* name, int32_t n, const uint8_t rgba[4], int32_t sizeLimit) {
  std::vector<uint8_t> image(static_cast<size_t>(n) * n * 4);
  for (size_t i = 0; i < image.size(); i += 4) std::memcpy(&image[i], rgba, 4);
  return TextureFromImage(name, image, n, sizeLimit);
}

Material* Named(const char* name, int brighten) {
  // The material is handed on even when its texture is missing; the message is the only sign of it
  // here.
  Material* m = GfxGetMaterial(name, brighten, 0, 1, 0, nullptr);
  WarnIfTextureMissing(m, name);
  return m;
}

// Makes the two materials of plate texture i at first use, with 16-pixel placeholders that
// RenderNumberPlates replaces later. Without a device nothing is made, yet the slot can still be
// acquired.
void EnsurePlateTexture(int32_t i) {
  if (gPlateMaterials[i] || !gD3DDevice) return;
  static const uint8_t kWhite[4] = {255, 255, 255, 255}, kBlack[4] = {0, 0, 0, 255};
  char name[32], atest[32];
  std::snprintf(name, sizeof name, "PLATE~%d", i);
  std::snprintf(atest, sizeof atest, "PLATE~%dATEST", i);
  NamedTexture* t = TextureFromMemory(name, 16, kWhite, 16);
  NamedTexture* a = TextureFromMemory(atest, 16, kBlack, 16);
  gPlateMaterials[i] = GfxCreateMaterial(t, gUse2xTextures, 1, 0, 0, nullptr);
  gPlateAtestMaterials[i] = GfxCreateMaterial(a, gUse2xTextures, 1, 0, 0, nullptr);
}

// Only forgets the material pointers, releasing nothing, and zeroes the slot counts, so slot
// numbers acquired before this call no longer hold their plates.
void ClearPlates() {
  for (NumberPlateSlot& s : gPlateSlots) s = NumberPlateSlot{};
  for (int32_t i = 0; i < kPlateTextures; ++i) {
    gPlateChanged[i] = 0;
    gPlateMaterials[i] = gPlateAtestMaterials[i] = nullptr;
  }
}

void LoadBackground() {
  if (!gBackgroundName[0]) return;
  // Outside the running state only the "entry" picture is loaded, and only when the exit leads to
  // the entry screen.
  if (gExitState != ExitState::kRunning && !(gExitTarget == ExitTarget::kEntryScreen && strcasecmp(gBackgroundName, "entry") == 0)) return;
  char file[64], path[80];
  std::snprintf(file, sizeof file, "bkg_%s.jpg", gBackgroundName);
  std::snprintf(path, sizeof path, "data\\pic\\%s", file);
  // A missing or empty file ends here without a message and leaves gBackgroundMaterial as it was,
  // which is why both callers empty it first.
  if (plat::FileSize(path) <= 0) return;
  // The picture is loaded uncompressed and without mipmaps; both settings are global, so they are
  // restored before anything else loads.
  const int32_t compression = gTextureCompression, mipmaps = gNoMipmaps;
  gTextureCompression = 0;
  gNoMipmaps = 1;
  gBackgroundMaterial = GfxGetMaterial(file, 0, 0, 1, 0, nullptr);
  gTextureCompression = compression;
  gNoMipmaps = mipmaps;
  WarnIfTextureMissing(gBackgroundMaterial, file);
}

}  // namespace

void WarnIfTextureMissing(const Material* material, const char* name) {
  // A material can exist around a texture that failed to load, so all three levels are tested.
  if (material && material->texture && material->texture->texture) return;
  char text[160];
  std::snprintf(text, sizeof text, "Can't open : %s", name ? name : "");
  Reports().ShowMessage(text, UiPaletteFailureColour());
}

int32_t LoadCommonTextures() {
  ClearPlates();
  Material** all[] = {&gPlainBlackMaterial, &gPlainWhiteMaterial, &gEnvPlainMaterial, &gPlainWhiteCarMaterial,
                      &gLeafMaterials[0],   &gLeafMaterials[1],   &gLeafMaterials[2], &gLeafMaterials[3],
                      &gRaceLineMaterial,   &gTyreMaterial,       &gLogoMaterial,     &gDustMaterial,
                      &gLightsMaterial,     &gButtonMaterial,     &gSmallButtonMaterial};
  // Emptied before the device test, so that without a device every role reads as null instead of
  // keeping an old pointer.
  for (Material** m : all) *m = nullptr;
  for (Target& t : gTargets) t.material = nullptr;
  if (!gD3DDevice) {
    gTitleLogoMaterial = gBackgroundMaterial = nullptr;
    return 1;
  }
  uint8_t white[4], black[4];
  // The palette colours hold red in the lowest byte: 0x00C08040 gives the bytes 0x40, 0x80, 0xC0.
  // Alpha is set to 255 separately.
  const uint32_t w = gUiPalette.white, b = gUiPalette.black;
  for (int c = 0; c < 3; ++c) {
    white[c] = static_cast<uint8_t>(w >> (8 * c));
    black[c] = static_cast<uint8_t>(b >> (8 * c));
  }
  white[3] = black[3] = 255;
  NamedTexture* plainW = TextureFromMemory("PLAIN~W", 16, white, 16);
  NamedTexture* plainB = TextureFromMemory("PLAIN~B", 16, black, 16);
  gPlainBlackMaterial = GfxCreateMaterial(plainB, gUse2xTextures, 0, 1, 0, nullptr);
  gPlainWhiteMaterial = GfxCreateMaterial(plainW, gUse2xTextures, 0, 1, 0, nullptr);
  gEnvPlainMaterial = GfxCreateMaterial(nullptr, gUse2xTextures, 1, 0, 0, plainB);
  gPlainWhiteCarMaterial = GfxCreateMaterial(plainW, gUse2xTextures, 1, 0, 0, nullptr);
  for (int i = 0; i < 4; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "LEAF%dATEST", i);
    gLeafMaterials[i] = Named(name, gUse2xTextures);
  }
  gRaceLineMaterial = Named("RACELINEALPHA", 0);
  gTyreMaterial = Named("TYRE", 0);
  gLogoMaterial = Named("LOGOALPHA", 0);
  gDustMaterial = Named("DUSTALPHA", 0);
  gLightsMaterial = Named("LIGHTALPHA", 0);
  gButtonMaterial = Named("BUTTALPHA", 0);
  gSmallButtonMaterial = Named("SMLBALPHA", 0);
  // Must be null here, because LoadLogoTexture returns at once when a logo is already set.
  gTitleLogoMaterial = nullptr;
  LoadLogoTexture();
  gBackgroundMaterial = nullptr;
  LoadBackground();
  for (Target& t : gTargets) {
    NamedTexture* tex = nullptr;
    const TexFormat format = t.size == 512 ? gBackBufferFormat : TEXFMT_R5G6B5;
    // A target that cannot be made is skipped and its material stays null, so GetBuiltInMaterial
    // answers null for its name too.
    if (GfxCreateTexture(t.texture, t.size, t.size, format, &tex, 1, 1, 0) != 0 || !tex) continue;
    t.material = GfxCreateMaterial(tex, t.size == 256 ? gUse2xTextures : 0, 0, 1, 0, nullptr);
  }
  ClearDynamicTextures();
  return 1;
}

int32_t ClearDynamicTextures() {
  if (gInScene) return 0;
  if (!gD3DDevice) return 1;
  for (const Target& t : gTargets) {
    NamedTexture* tex = GfxFindTexture(t.texture);
    // A target that is absent or cannot be opened for drawing is passed over; the answer is still
    // 1.
    if (!tex || !GfxBeginRenderToTexture(tex, 0)) continue;
    GfxClear(TargetColour(t), plat::kClearTarget);
    GfxEndRenderToTexture();
  }
  return 1;
}

void ReleaseMaterialSlot(Material** slot) {
  if (!slot || !*slot) return;
  // Read before the material is freed, since the pointer cannot be followed afterwards. The
  // texture goes last, once its material is gone.
  NamedTexture* t = (*slot)->texture;
  GfxFreeMaterial(*slot);
  *slot = nullptr;
  if (t) GfxReleaseTexture(t);
}

Material* GetBuiltInMaterial(const char* name, bool withPlates) {
  if (!name) return nullptr;
  // "MIRROR~V" has no built-in name, so this search cannot find it.
  for (const Target& t : gTargets)
    if (t.builtIn && strcasecmp(name, t.builtIn) == 0) return t.material;
  if (withPlates) {
    if (strcasecmp(name, "s_plate") == 0) return gPlateMaterials[0];
    if (strcasecmp(name, "s_plate_atest") == 0) return gPlateAtestMaterials[0];
  }
  return nullptr;
}

Material* GetNamedMaterial(const char* name) {
  if (!name) return nullptr;
  for (const Target& t : gTargets)
    if (t.builtIn && strcasecmp(name, t.builtIn) == 0) return t.material;
  if (strcasecmp(name, "s_plate") == 0 || strcasecmp(name, "s_plate_atest") == 0) return GetBuiltInMaterial(name, true);
  if (strcasecmp(name, "s_sky") == 0 || strcasecmp(name, "s_env") == 0) return gDefaultMaterial;
  // Compression is switched off for this one load and restored before the warning.
  const int32_t compression = gTextureCompression;
  gTextureCompression = 0;
  Material* m = GfxGetMaterial(name, 0, 0, 1, 0, nullptr);
  gTextureCompression = compression;
  WarnIfTextureMissing(m, name);
  return m;
}

void LoadLogoTexture() {
  if (gTitleLogoMaterial || !gD3DDevice) return;
  const int32_t compression = gTextureCompression;
  gTextureCompression = 0;
  gTitleLogoMaterial = Named("PelmarkALP24", 0);
  gTextureCompression = compression;
}

void SetBackgroundPicture(const char* name) {
  // Pictures change only while the race is stopped and graphics are in use; at other times the
  // request is dropped, even one to remove the picture.
  if (gGameMode != GameMode::kRaceStopped || !RunModeHasGraphics()) return;
  if (name && std::strlen(name) > kBackgroundNameMax) return;
  // Asking again for the current picture, in any letter case, does nothing, even if its file was
  // missing the first time.
  if (name && gBackgroundName[0] && strcasecmp(name, gBackgroundName) == 0) return;
  ReleaseMaterialSlot(&gBackgroundMaterial);
  gBackgroundName[0] = 0;
  if (!name) return;
  std::snprintf(gBackgroundName, sizeof gBackgroundName, "%s", name);
  LoadBackground();
}

const char* CurrentBackgroundName() { return gBackgroundName; }

// Slot s lies in texture s / 4, band s % 4: slot 13 is band 1 of texture 3. Live slots are
// searched for the same text before a free one is taken, so equal plates share one slot. Each call
// needs one ReleaseNumberPlate.
int32_t AcquireNumberPlate(const char text[8]) {
  for (int32_t s = 0; s < kPlateSlots; ++s)
    if (gPlateSlots[s].count > 0 && std::memcmp(gPlateSlots[s].text, text, 8) == 0) {
      EnsurePlateTexture(s / 4);
      ++gPlateSlots[s].count;
      return s;
    }
  for (int32_t s = 0; s < kPlateSlots; ++s)
    if (gPlateSlots[s].count == 0) {
      EnsurePlateTexture(s / 4);
      gPlateChanged[s / 4] = 1;
      std::memcpy(gPlateSlots[s].text, text, 8);
      gPlateSlots[s].count = 1;
      return s;
    }
  // With all slots taken the car shows the text of slot 0. The count still rises, so the later
  // release stays balanced.
  Reports().ShowFailure("Could not get number plate");
  EnsurePlateTexture(0);
  ++gPlateSlots[0].count;
  return 0;
}

void ReleaseNumberPlate(int32_t slot) {
  // The text stays in the slot at count 0, but AcquireNumberPlate ignores it there and marks the
  // texture changed when the slot is reused.
  if (slot >= 0 && slot < kPlateSlots && gPlateSlots[slot].count > 0) --gPlateSlots[slot].count;
}

template <>
PlateTextProvider& Provider<PlateTextProvider>::Null() {
  // Constructed at the first call, so it does not depend on the order in which files set up their
  // globals.
  static NullPlateText null;
  return null;
}

namespace {

// Replaces the texture of a plate material (the material itself stays, so
// the meshes that use it see the new picture).
void SetPlateTexture(Material* material, const char* name, const std::vector<uint8_t>& rgba) {
  if (!material) return;
  // Caps the 512-pixel picture at 128 texels a side, or less if the global limit is lower: 1024
  // gives 128, 64 gives 64, and 0 counts as 128.
  const int32_t limit = std::min<int32_t>(gMaxTextureSize > 0 ? gMaxTextureSize : 128, 128);
  material->texture = TextureFromImage(name, rgba, 512, limit);
}

}  // namespace

void RenderNumberPlates() {
  bool any = false;
  for (int32_t i = 0; i < kPlateTextures; ++i) {
    if (!gPlateChanged[i]) continue;
    any = true;
    for (Material* m : {gPlateMaterials[i], gPlateAtestMaterials[i]})
      if (m && m->texture) {
        // The old textures go first because the new ones are made under the same names.
        GfxReleaseTexture(m->texture);
        m->texture = nullptr;
      }
  }
  if (!any) return;
  // The changed marks are still set at this point, so if the canvas cannot be opened a later call
  // tries again.
  if (!BeginSoftwareCanvas(512)) return;
  std::vector<uint8_t> rgba(512 * 512 * 4);
  // Bands start at -1, -0.5, 0 and 0.5 in canvas units; each text begins 0.07 below its band's
  // start, about 18 of the 512 rows.
  static const float kTops[4] = {-0.93f, -0.43f, 0.07f, 0.57f};
  for (int32_t i = 0; i < kPlateTextures; ++i) {
    if (!gPlateChanged[i]) continue;
    gPlateChanged[i] = 0;
    ClearCanvas(0xFFFF);
    for (int band = 0; band < 4; ++band) {
      // Band 2, for example, is clipped to rows 256 to 383, so its text cannot run into the
      // neighbouring plates.
      gSoftwareTarget.clipTop = 128 * band;
      gSoftwareTarget.clipBottom = 128 * band + 127;
      PlateText().PrintPlate(gPlateSlots[4 * i + band].text, kTops[band]);
    }
    gSoftwareTarget.clipTop = 0;
    gSoftwareTarget.clipBottom = 512;
    const uint16_t* px = reinterpret_cast<const uint16_t*>(gSoftwareTarget.pixels);
    for (size_t k = 0; k < 512u * 512u; ++k) {
      uint8_t* o = &rgba[k * 4];
      Unpack565(px[k], &o[0], &o[1], &o[2]);
      o[3] = 255;
    }
    char name[32];
    std::snprintf(name, sizeof name, "PLATE~%d", i);
    SetPlateTexture(gPlateMaterials[i], name, rgba);
    // Turns the same buffer into a white picture whose alpha is the inverted red: red 0 becomes
    // alpha 255, red 255 becomes alpha 0. This must follow the plain texture, which needs the
    // colours, and alpha must be taken before red is overwritten.
    for (size_t k = 0; k < 512u * 512u; ++k) {
      uint8_t* o = &rgba[k * 4];
      o[3] = static_cast<uint8_t>(255 - o[0]);
      o[0] = o[1] = o[2] = 255;
    }
    std::snprintf(name, sizeof name, "PLATE~%dATEST", i);
    SetPlateTexture(gPlateAtestMaterials[i], name, rgba);
  }
  EndSoftwareCanvas();
}
