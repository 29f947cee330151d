// The game's own textures and materials, referred to by role: the plain
// textures and materials, the common decoration materials, the title logo,
// the screen background, the mirror and clock render targets with their
// built-in names, and the number-plate slots.
#pragma once

#include <cstdint>

#include "base/provider.h"

struct Material;

// None while there is no device.
extern Material* gPlainBlackMaterial;
extern Material* gPlainWhiteMaterial;     // meshes without a texture, flat views' plain skins
extern Material* gEnvPlainMaterial;       // no base texture, "PLAIN~B" as the environment
extern Material* gPlainWhiteCarMaterial;  // "PLAIN~W" lit as car bodies
extern Material* gLeafMaterials[4];
extern Material* gRaceLineMaterial;
extern Material* gTyreMaterial;
extern Material* gLogoMaterial;
extern Material* gDustMaterial;
extern Material* gLightsMaterial;
extern Material* gButtonMaterial;
extern Material* gSmallButtonMaterial;
extern Material* gTitleLogoMaterial;
// The background picture's material is gBackgroundMaterial (gfx/frame.h).

// Creates everything above and the render targets; always 1.
int32_t LoadCommonTextures();
// 0 while a scene is open; otherwise clears the mirror and clock targets to
// their colours and answers 1.
int32_t ClearDynamicTextures();
// Releases the slot's material and its texture and empties the slot.
void ReleaseMaterialSlot(Material** slot);
// "Can't open : <name>" when the material has no usable texture.
void WarnIfTextureMissing(const Material* material, const char* name);
// The built-in names ("s_mirr", the clock names; with plates "s_plate" and
// "s_plate_atest" of plate texture 0); none for any other name.
Material* GetBuiltInMaterial(const char* name, bool withPlates);
// Built-in names with plates, "s_sky" and "s_env" (the default material
// here), else the texture of that name, warned when missing.
Material* GetNamedMaterial(const char* name);
void LoadLogoTexture();
// The background picture "data\pic\bkg_<name>.jpg" (null: none). A name
// longer than 47 characters is refused and changes nothing.
void SetBackgroundPicture(const char* name);
const char* CurrentBackgroundName();

// --- Number plates ---------------------------------------------------------
inline constexpr int32_t kPlateSlots = 32;
inline constexpr int32_t kPlateTextures = 8;

struct NumberPlateSlot {
  uint32_t count = 0;
  char text[8] = {};  // the plate bytes, not necessarily terminated
};
extern NumberPlateSlot gPlateSlots[kPlateSlots];
extern uint8_t gPlateChanged[kPlateTextures];
extern Material* gPlateMaterials[kPlateTextures];
extern Material* gPlateAtestMaterials[kPlateTextures];

// The slot of these eight bytes (shared when another car has the same).
int32_t AcquireNumberPlate(const char text[8]);
void ReleaseNumberPlate(int32_t slot);
// Redraws the plate textures marked changed: each band of 128 rows of a
// 512-pixel software canvas gets its slot's text, printed by the installed
// plate printer (the font lives in the interface layer).
void RenderNumberPlates();

// Prints one plate text (eight bytes, never read as a terminated string)
// into the software canvas with its top at `top` (canvas units -1..1), the
// clip rows of its band already set. The null object prints nothing.
// The same font also writes texts into the 3-D view (a car's name label):
// DrawWorldText at a camera-space point (metres), mirrored in the mirror view.
class PlateTextProvider {
 public:
  virtual ~PlateTextProvider() = default;
  virtual void PrintPlate(const char text[8], float top) = 0;
  virtual void DrawWorldText(const char* text, float x, float y, float z, float size, float height, uint32_t colour,
                             bool mirrored) = 0;
};
class NullPlateText : public PlateTextProvider {
 public:
  void PrintPlate(const char*, float) override {}
  void DrawWorldText(const char*, float, float, float, float, float, uint32_t, bool) override {}
};
template <>
PlateTextProvider& Provider<PlateTextProvider>::Null();
inline PlateTextProvider& PlateText() { return Provider<PlateTextProvider>::Get(); }
