// Car and helmet skins: skin file names and the checks on names that come
// from other players, the file tests of the four skin folders, the helmet
// skin choice with its download request, the budget of skin textures kept in
// memory (least recently used purged first), the conversion of local JPEG
// skins into DXT1 copies, and the material look-up of every mesh surface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/provider.h"

struct Material;
struct NamedTexture;

inline constexpr int kSkinNameMax = 15;        // characters of a skin name
inline constexpr int kSkinFileNameSize = 20;   // prefix, '_', skin and terminator
inline constexpr int kSkinUsageMax = 68;
inline constexpr uint16_t kSkinIdInUse = 65535;
inline constexpr const char* kHelmetPrefix = "HEL";
inline constexpr const char* kDefaultSkin = "DEFAULT";

// Who holds skins above the graphics layer: the race's participants, the
// preview cars and the Driver page, the car codes, the start time and the
// download rules. The null object has no race, no holders, knows only the
// helmet prefix and never downloads.
class SkinHolderProvider {
 public:
  virtual ~SkinHolderProvider() = default;
  // Cars in the race; 0 without a race.
  virtual int32_t RaceCarCount() = 0;
  // Whether a race slot, a preview car or the Driver page holds the skin
  // (prefix "HEL": as a helmet skin).
  virtual bool HoldsSkin(const char* prefix, const char* skin) = 0;
  // Whether the prefix is one of the catalogue's car codes.
  virtual bool IsCarCode(const char* prefix) = 0;
  // The program's start time in minutes since 1601.
  virtual uint32_t StartMinutes() = 0;
  // Whether a skin download could be requested now (first check on).
  virtual bool SkinDownloadPossible() = 0;
  // Requests a download; false when refused.
  virtual bool QueueSkinDownload(const char* prefix, const char* skin, bool firstCheck, bool secondFolder) = 0;
};

class NullSkinHolders : public SkinHolderProvider {
 public:
  int32_t RaceCarCount() override { return 0; }
  bool HoldsSkin(const char*, const char*) override { return false; }
  bool IsCarCode(const char*) override { return false; }
  uint32_t StartMinutes() override { return 0; }
  bool SkinDownloadPossible() override { return false; }
  bool QueueSkinDownload(const char*, const char*, bool, bool) override { return false; }
};

template <>
SkinHolderProvider& Provider<SkinHolderProvider>::Null();
inline SkinHolderProvider& SkinHolders() { return Provider<SkinHolderProvider>::Get(); }

// The car code sets these around a build: with the switch on, materials are
// only found, never loaded, and a missing one sets the flag.
extern int32_t gLoadedTexturesOnly;
extern int32_t gSkinTextureMissing;

// "%s_%s" into a buffer of kSkinFileNameSize (cut to fit).
void FormatSkinName(char* out, const char* prefix, const char* skin);
// A skin name that may become part of a path or a request: a plain file name
// of 1 to 15 characters and a prefix among the car codes or "HEL".
bool IsUsableSkinName(const char* prefix, const char* skin);
bool IsDefaultSkin(const char* skin);

int SkinFileExists(const char* fileName);
int CarSkinFileExists(const char* prefix, const char* skin);
uint32_t SkinFileMinutes(const char* prefix, const char* skin);
// The helmet skin to load: the skin or "DEFAULT"; sets gTextureQuality. A
// name that is not usable gives "DEFAULT" and an error line, touching no file.
const char* ChooseSkinTexture(const char* skin, uint32_t wantedMinutes);
uint32_t GetHelmetSkinTime(const char* skin);

// A skin file name ("XRT_RED", "HEL_DEFAULT") held by anyone.
int IsSkinInUse(const char* fileName);

struct SkinUsageEntry {
  uint32_t id = 0;
  char name[kSkinFileNameSize] = {};
};
struct SkinUsageTable {
  SkinUsageEntry entries[kSkinUsageMax];
  // Loaded skin textures, least recently used first; in-use ones last.
  void Build(int32_t* count);
};
// min(8 + 2 x cars, 68).
int32_t SkinBudgetLimit();
// Frees the least recently used skins not in use until a new one fits.
void ApplySkinBudget();

// The local JPEG skins that need a DXT1 copy, newest first, one per call.
struct SkinFiles {
  // Number needing conversion; the first name shown when asked.
  static int32_t ScanForConversion(bool show);
  // 1 while more remain, else 0.
  static int32_t ConvertNext(bool show);
  static int32_t ConvertToDds(const char* fileName);
  static int32_t ConvertedCount();
  static const char* Current();
};

// The environment texture of the track world, or the black plain texture.
NamedTexture* CurrentEnvTexture();
// The car bodies' reflection texture: a device texture made from the track's
// light scheme or of one plain colour; null when none (and always without
// graphics).
extern NamedTexture* gEnvironmentTexture;
// Releases the old reflection texture and makes one of width x height colour
// words (red in the low byte, the top byte unused), mipmapped unless the
// loader's switch says one level; false (and none) without graphics or when
// the device refuses it.
bool CreateEnvironmentTextureFrom(int32_t width, int32_t height, const uint32_t* pixels);
// 8 x 8 of one colour: each channel the current view's second light colour
// (16.16) halved, capped at 255.
void CreatePlainEnvironmentTexture();
// Releases the device texture; the pointer becomes null.
void ReleaseEnvironmentTexture();
// Only nulls the pointer: for after every device resource went.
void ForgetEnvironmentTexture();
Material* DefaultMeshMaterial(int32_t mode, bool environment);
void RecordEnvMaterial(Material* material);
void ClearEnvMaterials();
const std::vector<Material*>& EnvMaterials();
// The current environment texture becomes the second texture of the
// environment-mapped plain material and of every helmet material.
void RefreshEnvMapTextures();

// Whether the helmet mesh is loaded; helmet skins load only then.
extern bool gHelmetMeshLoaded;

// The helmet skin of a car and driver.
struct HelmetSkin {
  Material* body = nullptr;    // car mode, environment mapped
  Material* second = nullptr;  // plain mode
  char fileName[kSkinFileNameSize] = {};

  void Clear();
  void Load(const char* skin, uint32_t wantedMinutes);
  void UpdateEnvMap();
};
