/*
 * Decides which skin texture a helmet or car surface gets and keeps the number of loaded skins
 * within a budget. HelmetSkin::Load asks ChooseSkinTexture for a name, which also leaves the
 * source folder in gTextureQuality; GetMeshMaterial reads that value to treat the load as a skin,
 * and Load sets it back to 0. Questions about who holds a skin go through SkinHolders, so this
 * layer needs no knowledge of the race. Separately, SkinFiles turns local JPEG skins into DDS
 * copies, one per call after a scan, and the environment functions supply the reflection textures.
 */
#include "gfx/skins.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/config.h"
#include "base/containers.h"
#include "base/debuglog.h"
#include "base/keyedtext.h"
#include "base/report.h"
#include "base/runstate.h"
#include "base/textsafe.h"
#include "base/texts.h"
#include "gfx/dds.h"
#include "gfx/display.h"
#include "gfx/gametextures.h"
#include "gfx/helmet.h"
#include "gfx/material.h"
#include "gfx/meshbuild.h"
#include "base/qmeobject.h"
#include "gfx/texture.h"
#include "gfx/texture_device.h"
#include "gfx/texture_image.h"
#include "gfx/view.h"
#include "platform/files.h"
#include "net/network.h"
#include "services/world.h"

// One shared object, built on first use. While it is the provider, IsUsableSkinName accepts no
// prefix but the helmet's.
template <>
SkinHolderProvider& Provider<SkinHolderProvider>::Null() {
  static NullSkinHolders null;
  return null;
}

int32_t gLoadedTexturesOnly = 0;
// The code here only sets this flag, so a caller has to clear it before the build it wants to
// test.
int32_t gSkinTextureMissing = 0;

namespace {

constexpr uint32_t kLightGrey = MakeColourWord(200, 200, 200);
constexpr uint32_t kLightRed = MakeColourWord(250, 140, 120);
constexpr size_t kEnvMaterialMax = 8;

// Bare pointers that own nothing. The list has to be cleared before the materials in it are
// deleted.
std::vector<Material*> gEnvMaterials;

void ShowPair(const char* a, const char* b, uint32_t colour) {
  char text[160];
  std::snprintf(text, sizeof text, "%s %s", a, b);
  Reports().ShowMessage(text, colour);
}

// Joins the parts without checking them: "skins", "XRT_RED" and ".jpg" give
// data\skins\XRT_RED.jpg. A name from outside has to pass IsUsableSkinName or IsPlainFileName
// first.
std::string SkinPath(const char* folder, const char* fileName, const char* ext) {
  return std::string("data\\") + folder + "\\" + fileName + ext;
}

// A skin file name "PFX_SKIN" split back for the holder checks.
bool SplitSkinFileName(const char* fileName, char prefix[4], const char** skin) {
  // Five characters are the least: three of prefix, the underscore and one of skin. "XRT_RED"
  // gives "XRT" and "RED", where the skin points into fileName and lives only as long as it does.
  if (!fileName || std::strlen(fileName) < 5 || fileName[3] != '_') return false;
  std::memcpy(prefix, fileName, 3);
  prefix[3] = 0;
  *skin = fileName + 4;
  return true;
}

}  // namespace

// A prefix of 3, the underscore and 15 characters of skin make 19, which with the terminator fills
// the buffer exactly. Null parts are written as empty.
void FormatSkinName(char* out, const char* prefix, const char* skin) {
  std::snprintf(out, kSkinFileNameSize, "%s_%s", prefix ? prefix : "", skin ? skin : "");
}

bool IsDefaultSkin(const char* skin) { return skin && strcasecmp(skin, kDefaultSkin) == 0; }

bool IsUsableSkinName(const char* prefix, const char* skin) {
  if (!prefix || !skin || !IsPlainFileName(skin, kSkinNameMax)) return false;
  return std::strcmp(prefix, kHelmetPrefix) == 0 || SkinHolders().IsCarCode(prefix);
}

// The setting picks one folder and the other is not looked at. The name is used as given, so
// callers check it beforehand.
int SkinFileExists(const char* fileName) {
  if (!gConfig.localSkinsDds) return plat::FileExists(SkinPath("skins", fileName, ".jpg")) ? 1 : 0;
  return plat::FileExists(SkinPath("skins_dds", fileName, ".dds")) ? 1 : 0;
}

int CarSkinFileExists(const char* prefix, const char* skin) {
  if (!IsUsableSkinName(prefix, skin)) return 0;
  char name[kSkinFileNameSize];
  FormatSkinName(name, prefix, skin);
  return SkinFileExists(name);
}

uint32_t SkinFileMinutes(const char* prefix, const char* skin) {
  // An unusable name gives 0 without touching a file.
  if (!IsUsableSkinName(prefix, skin)) return 0;
  char name[kSkinFileNameSize];
  FormatSkinName(name, prefix, skin);
  if (!gConfig.localSkinsDds) return GetFileMinutes(SkinPath("skins", name, ".jpg"));
  return GetFileMinutes(SkinPath("skins_dds", name, ".dds"));
}

// Sets gTextureQuality to 1 for a local or default skin, 2 for skins_x and 3 for skins_y. The
// result is the caller's own pointer or the default constant, so it has to be used while the
// caller's string lives.
const char* ChooseSkinTexture(const char* skin, uint32_t wantedMinutes) {
  gTextureQuality = 1;
  if (!skin || IsDefaultSkin(skin)) return kDefaultSkin;
  if (!IsUsableSkinName(kHelmetPrefix, skin)) {
    Reports().ShowMessage("Unusable skin name", kLightRed);
    return kDefaultSkin;
  }
  char name[kSkinFileNameSize];
  FormatSkinName(name, kHelmetPrefix, skin);
  if (SkinFileExists(name)) return skin;
  const bool second = gConfig.helmetSkins == 2;
  gTextureQuality = second ? 3 : 2;
  const uint32_t minutes = GetFileMinutes(SkinPath(second ? "skins_y" : "skins_x", name, ".dds"));
  if (minutes != 0) {
    // Capping at the start time means a file written since the program started is not requested
    // again. With 5000 wanted and a start of 4000, a file of 4200 is accepted and one of 3900 is
    // out of date.
    const uint32_t needed = std::min(wantedMinutes, SkinHolders().StartMinutes());
    if (minutes >= needed) return skin;
    // An outdated file is still better than the default when no download can replace it.
    if (!(gConfig.helmetSkins != 0 && SkinHolders().SkinDownloadPossible())) return skin;
  }
  // A queued download brings nothing yet, so the default is used for now in either case; the
  // message appears only when no request was made.
  if (gConfig.helmetSkins == 0 || !SkinHolders().QueueSkinDownload(kHelmetPrefix, skin, true, second)) {
    char text[160];
    std::snprintf(text, sizeof text, "%s %s_%s", Tx(TX_3a_noloadsk), kHelmetPrefix, skin);
    Reports().ShowMessage(text, kLightGrey);
  }
  gTextureQuality = 1;
  return kDefaultSkin;
}

uint32_t GetHelmetSkinTime(const char* skin) {
  if (!skin || IsDefaultSkin(skin)) return 0;
  return SkinFileMinutes(kHelmetPrefix, skin);
}

// --- Budget ------------------------------------------------------------------

int IsSkinInUse(const char* fileName) {
  char prefix[4];
  const char* skin = nullptr;
  if (!SplitSkinFileName(fileName, prefix, &skin)) return 0;
  // The default helmet skin counts as held even when nobody wears it, because ChooseSkinTexture
  // falls back to it.
  if (std::strcmp(prefix, kHelmetPrefix) == 0 && IsDefaultSkin(skin)) return 1;
  return SkinHolders().HoldsSkin(prefix, skin) ? 1 : 0;
}

void SkinUsageTable::Build(int32_t* count) {
  int32_t n = 0;
  for (const auto& [key, tex] : gTextureRegistry) {
    // An id of 0 marks a texture that takes no part in the skin budget.
    if (!tex || tex->id == 0 || !tex->texture) continue;
    if (std::strlen(tex->name) >= sizeof(SkinUsageEntry::name)) continue;  // not a skin file name
    if (n == kSkinUsageMax) {
      Reports().ShowMessage("Too many skins in use", kLightRed);
      break;
    }
    SkinUsageEntry e;
    // Held skins get the highest id and so sort behind those that may be purged: ids 7, 3 and a
    // held skin end up as 3, 7, 65535.
    e.id = IsSkinInUse(tex->name) ? kSkinIdInUse : tex->id;
    std::memcpy(e.name, tex->name, std::strlen(tex->name) + 1);
    // Insertion sort, which keeps the table ordered after each entry. Only the first count entries
    // are valid, as the table may still hold older ones behind them.
    int32_t at = n;
    while (at > 0 && entries[at - 1].id > e.id) {
      entries[at] = entries[at - 1];
      --at;
    }
    entries[at] = e;
    ++n;
  }
  *count = n;
}

int32_t SkinBudgetLimit() {
  const int32_t cars = std::max<int32_t>(0, SkinHolders().RaceCarCount());
  // No cars give 8, ten give 28, and thirty or more reach the cap of 68. The inner minimum also
  // keeps the doubling from overflowing.
  return std::min<int32_t>(8 + 2 * std::min<int32_t>(cars, kSkinUsageMax), kSkinUsageMax);
}

void ApplySkinBudget() {
  const int32_t limit = SkinBudgetLimit();
  static SkinUsageTable table;
  int32_t count = 0;
  table.Build(&count);
  if (count <= limit - 1) return;
  // One place below the limit is left for the texture about to load. With a limit of 8 and 9 skins
  // loaded, 2 are purged and 7 remain.
  const int32_t n = count - (limit - 1);
  char line[96];
  std::snprintf(line, sizeof line, "Must purge %d skin%s", n, n == 1 ? "" : "s");
  DebugLog(line);
  for (int32_t i = 0; i < n; ++i) {
    const SkinUsageEntry& e = table.entries[i];
    // Because of the sort order, all entries after the first held one are held too, so from here
    // on the loop only reports.
    if (e.id == kSkinIdInUse) {
      ShowPair("Texture is still in use :", e.name, kLightRed);
      continue;
    }
    NamedTexture* tex = GfxFindTexture(e.name);
    if (!tex) {
      ShowPair("Could not find listed texture :", e.name, kLightRed);
      continue;
    }
    // Materials point at their texture, so all of them go before the texture is released.
    int32_t deleted = 0;
    while (GfxDeleteMaterialOfTexture(tex)) ++deleted;
    GfxReleaseTexture(tex);
    std::snprintf(line, sizeof line, "Deleted %d material%s for %s", deleted, deleted == 1 ? "" : "s", e.name);
    DebugLog(line);
  }
}

// --- Conversion of local skins -------------------------------------------------

namespace {

struct SkinFileEntry {
  std::string name;  // without extension
  uint64_t minutes = 0;
};

// current is an index into jpgs and means something only while active is true. converted is left
// alone by FreeConversion, so it adds up over several scans.
struct ConversionState {
  std::vector<SkinFileEntry> jpgs, ddss;
  size_t current = 0;
  bool active = false;
  int32_t converted = 0;
} gConversion;

// Newest first, names of car-code form ("XXX_name") that fit a skin file name.
std::vector<SkinFileEntry> ListSkins(const char* folder, const char* pattern) {
  std::vector<SkinFileEntry> out;
  for (const plat::FolderEntry& f : plat::ListFolder(std::string("data\\") + folder, pattern)) {
    if (f.isFolder) continue;
    const size_t dot = f.name.rfind('.');
    if (dot == std::string::npos) continue;
    std::string base = f.name.substr(0, dot);
    // The length limits leave room for the prefix, the underscore, at least one character and the
    // terminator in a skin file name buffer.
    if (base.size() < 5 || base.size() >= static_cast<size_t>(kSkinFileNameSize) || base[3] != '_') continue;
    if (!IsPlainFileName(base.c_str(), kSkinFileNameSize - 1)) continue;
    out.push_back({base, f.timeMinutes});
  }
  // NeedsConversion depends on this order to stop its search early.
  std::stable_sort(out.begin(), out.end(),
                   [](const SkinFileEntry& a, const SkinFileEntry& b) { return a.minutes > b.minutes; });
  return out;
}

bool NeedsConversion(const SkinFileEntry& jpg) {
  for (const SkinFileEntry& d : gConversion.ddss) {
    // The copies are sorted newest first, so once one is older than the JPEG, all that follow are
    // older too and none can be current. For a JPEG of minute 100, a copy of the same name at 100
    // counts as current and one at 90 does not.
    if (d.minutes < jpg.minutes) return true;
    if (strcasecmp(d.name.c_str(), jpg.name.c_str()) == 0) return false;
  }
  return true;
}

void FreeConversion() {
  gConversion.jpgs.clear();
  gConversion.ddss.clear();
  gConversion.current = 0;
  gConversion.active = false;
}

// Returns false and leaves current unchanged when nothing from the given index on needs a copy.
bool AdvanceTo(size_t from, bool show) {
  for (size_t i = from; i < gConversion.jpgs.size(); ++i) {
    if (!NeedsConversion(gConversion.jpgs[i])) continue;
    gConversion.current = i;
    if (show) Reports().ShowMessage(gConversion.jpgs[i].name.c_str(), kLightGrey);
    return true;
  }
  return false;
}

}  // namespace

// Drops a scan in progress and starts again. The lists are kept only when there is work for
// ConvertNext.
int32_t SkinFiles::ScanForConversion(bool show) {
  FreeConversion();
  gConversion.jpgs = ListSkins("skins", "*.jpg");
  gConversion.ddss = ListSkins("skins_dds", "*.dds");
  int32_t count = 0;
  for (const SkinFileEntry& j : gConversion.jpgs)
    if (NeedsConversion(j)) ++count;
  if (count == 0) {
    FreeConversion();
    return 0;
  }
  gConversion.active = true;
  AdvanceTo(0, show);
  return count;
}

int32_t SkinFiles::ConvertNext(bool show) {
  if (!gConversion.active) return 0;
  gConversion.converted += ConvertToDds(gConversion.jpgs[gConversion.current].name.c_str());
  // Moves on whether or not the conversion worked, so a file that cannot be read is not tried
  // again until the next scan.
  if (AdvanceTo(gConversion.current + 1, show)) return 1;
  FreeConversion();
  return 0;
}

int32_t SkinFiles::ConvertedCount() { return gConversion.converted; }

// The pointer belongs to the conversion list and is lost when the last ConvertNext or a new scan
// frees it.
const char* SkinFiles::Current() {
  return gConversion.active ? gConversion.jpgs[gConversion.current].name.c_str() : nullptr;
}

int32_t SkinFiles::ConvertToDds(const char* fileName) {
  // Checked here as well because the function can be called directly with any name.
  if (!fileName || !IsPlainFileName(fileName, kSkinFileNameSize - 1)) return 0;
  char line[96];
  std::snprintf(line, sizeof line, "convert : %s", fileName);
  DebugLog(line);
  const std::string from = SkinPath("skins", fileName, ".jpg");
  const std::string to = SkinPath("skins_dds", fileName, ".dds");
  std::vector<uint8_t> bytes;
  TexData data;
  std::string err;
  // Loading and compressing finish before the target is written, so a JPEG that cannot be read
  // leaves an existing copy untouched.
  if (!plat::ReadWholeFile(from, bytes) ||
      !TexFromFileImage(bytes.data(), bytes.size(), TEXFMT_DXT1, 0, false, &data, &err)) {
    Reports().ShowMessage(("Can't load : " + from).c_str(), kLightRed);
    return 0;
  }
  std::vector<uint8_t> out;
  if (!DdsWrite(data, &out) || !plat::WriteWholeFile(to, out.data(), out.size())) {
    Reports().ShowMessage(("Can't save : " + to).c_str(), kLightRed);
    return 0;
  }
  return 1;
}

// --- Materials -------------------------------------------------------------

NamedTexture* CurrentEnvTexture() {
  if (!RunModeHasGraphics()) return nullptr;
  // A world's material outlives the registry when the device went with a
  // program run the world stayed loaded across.
  if (Material* m = World().EnvironmentMaterial(); GfxMaterialRegistered(m) && m->texture) return m->texture;
  return GfxFindTexture("PLAIN~B");
}

// Mode 2 is the car mode; any other mode gets the plain white material, whatever environment says.
Material* DefaultMeshMaterial(int32_t mode, bool environment) {
  if (mode != 2) return gPlainWhiteMaterial;
  if (environment) {
    RecordEnvMaterial(gEnvPlainMaterial);
    return gEnvPlainMaterial;
  }
  return gPlainWhiteCarMaterial;
}

// Null, repeated and surplus materials are ignored without a message; the list stops at eight.
void RecordEnvMaterial(Material* material) {
  if (!material || gEnvMaterials.size() >= kEnvMaterialMax) return;
  if (std::find(gEnvMaterials.begin(), gEnvMaterials.end(), material) != gEnvMaterials.end()) return;
  gEnvMaterials.push_back(material);
}

void ClearEnvMaterials() { gEnvMaterials.clear(); }
const std::vector<Material*>& EnvMaterials() { return gEnvMaterials; }

// Reaches the plain and the helmet materials only, not those recorded in gEnvMaterials.
void RefreshEnvMapTextures() {
  NamedTexture* env = CurrentEnvTexture();
  if (gEnvPlainMaterial) gEnvPlainMaterial->secondTexture = env;
  for (Material* m : gHelmet.envMaterials)
    if (m) m->secondTexture = env;
}

// --- The cars' reflection texture ------------------------------------------

NamedTexture* gEnvironmentTexture = nullptr;

namespace {

constexpr char kReflectionTextureName[] = "REFLECT~E";

}  // namespace

bool CreateEnvironmentTextureFrom(int32_t width, int32_t height, const uint32_t* pixels) {
  // Runs before the arguments are checked, so after any failure there is no reflection texture at
  // all rather than an old one.
  ReleaseEnvironmentTexture();
  if (!RunModeHasGraphics() || !pixels || width < 1 || height < 1 || width > kTexMaxSide || height > kTexMaxSide)
    return false;
  RgbaImage image;
  image.Resize(width, height);
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  for (size_t i = 0; i < count; ++i) {
    uint8_t* p = &image.rgba[i * 4];
    // Byte c of the word becomes channel c: 0x00332211 gives red 0x11, green 0x22 and blue 0x33.
    for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(pixels[i] >> (8 * c));
    p[3] = 255;
  }
  const int32_t levels = gNoMipmaps ? 1 : 0;  // 0: a full chain
  TexData data;
  NamedTexture* texture = nullptr;
  if (!TexBuildFromImage(image, TEXFMT_X8R8G8B8, levels, &data) ||
      GfxCreateTexture(kReflectionTextureName, width, height, TEXFMT_X8R8G8B8, &texture, 0, levels, 0) != 0 || !texture)
    return false;
  // The global is set only after the upload worked, so a half-made texture is released here and
  // not seen by others.
  if (!texture->texture || !TexUploadLevels(texture->texture, data)) {
    GfxReleaseTexture(texture);
    return false;
  }
  gEnvironmentTexture = texture;
  return true;
}

void CreatePlainEnvironmentTexture() {
  const View& view = gCurrentView ? *gCurrentView : gMainView;
  uint32_t colour = 0xFF000000u;
  // A light value of 300 gives 150, while 600 gives 300 and is cut to 255.
  for (int k = 0; k < 3; ++k) colour |= static_cast<uint32_t>(std::clamp(view.sunLight[k] >> 1, 0, 255)) << (8 * k);
  const std::vector<uint32_t> pixels(64, colour);
  CreateEnvironmentTextureFrom(8, 8, pixels.data());
}

void ReleaseEnvironmentTexture() {
  // Found by its name: when the graphics went without the texture being
  // forgotten, the pointer is stale and nothing is released twice.
  if (gEnvironmentTexture)
    if (NamedTexture* t = GfxFindTexture(kReflectionTextureName)) GfxReleaseTexture(t);
  gEnvironmentTexture = nullptr;
}

void ForgetEnvironmentTexture() { gEnvironmentTexture = nullptr; }

namespace {

Material* WorldNamedMaterial(const char* name, bool sky) {
  Material* m = nullptr;
  if (sky) {
    WorldSky s;
    if (World().GetWorldSky(&s)) m = s.material;
  } else {
    m = World().EnvironmentMaterial();
  }
  (void)name;
  // Without a world material the default one stands in.
  return m ? m : gDefaultMaterial;
}

}  // namespace

// Tries the special names before any texture file: empty, plate, built-in, then sky and
// environment. layerFlag is written only in mode 0 for the sky and environment names, so the
// caller has to initialise it.
Material* GetMeshMaterial(const char* name, int32_t mode, bool environment, int32_t plateIndex,
                          uint8_t* layerFlag) {
  if (!RunModeHasGraphics()) return nullptr;
  const bool isSky = name && strcasecmp(name, "s_sky") == 0;
  const bool isEnv = name && strcasecmp(name, "s_env") == 0;
  if (mode == 0) {
    if (!name || !*name) return gPlainWhiteMaterial;
    if (isSky || isEnv) {
      if (layerFlag) *layerFlag = 1;
      return WorldNamedMaterial(name, isSky);
    }
    Material* m = GfxGetMaterial(name, gUse2xTextures, 0, 1, 0, nullptr);
    WarnIfTextureMissing(m, name);
    return m;
  }
  if (!name || !*name) return DefaultMeshMaterial(mode, environment);
  // A plate number out of range falls back to plate 0.
  const int32_t plate = plateIndex >= 0 && plateIndex < kPlateTextures ? plateIndex : 0;
  if (strcasecmp(name, "s_plate") == 0 || strcasecmp(name, "s_plate_atest") == 0) {
    Material* m = strcasecmp(name, "s_plate") == 0 ? gPlateMaterials[plate] : gPlateAtestMaterials[plate];
    if (environment) RecordEnvMaterial(m);
    return m;
  }
  if (IsBuiltInMaterialName(name)) return GetBuiltInMaterial(name, false);
  if (isSky || isEnv) return WorldNamedMaterial(name, isSky);

  NamedTexture* env = environment ? CurrentEnvTexture() : nullptr;
  const int lightMapped = mode == 2 ? 1 : 0;
  // Nothing is loaded on this path: a material that is not there yet raises the flag and the
  // default takes its place.
  if (gLoadedTexturesOnly) {
    Material* m = GfxFindMaterialByName(name, gUse2xTextures, lightMapped, 0, 0, env);
    if (!m) {
      gSkinTextureMissing = 1;
      return DefaultMeshMaterial(mode, environment);
    }
    if (environment) RecordEnvMaterial(m);
    return m;
  }
  const int32_t quality = gTextureQuality;
  const int32_t savedCompression = gTextureCompression;
  // Values 1 to 3 mark a skin load. A texture already in memory gets a new id, which makes it the
  // most recently used; otherwise the budget makes room before the load below.
  if (quality >= 1 && quality <= 3) {
    // Local skins follow their own compression setting for this one load, and the old value is put
    // back afterwards.
    if (quality == 1) gTextureCompression = gConfig.localSkinsDds;
    if (NamedTexture* t = GfxFindTexture(name))
      t->id = GfxNextSkinTextureId();
    else
      ApplySkinBudget();
  }
  Material* m = GfxGetMaterial(name, gUse2xTextures, lightMapped, 0, 0, env);
  if (environment) RecordEnvMaterial(m);
  if (quality == 1)
    gTextureCompression = savedCompression;
  else
    WarnIfTextureMissing(m, name);
  return m;
}

// --- Helmet skins ---------------------------------------------------------

bool gHelmetMeshLoaded = false;

void HelmetSkin::Clear() {
  body = second = nullptr;
  fileName[0] = 0;
}

// Both materials are null after an early return, while fileName keeps its former text. After a
// full run fileName holds the skin really used, which may be HEL_DEFAULT instead of the one asked
// for.
void HelmetSkin::Load(const char* skin, uint32_t wantedMinutes) {
  body = second = nullptr;
  if (gDedicatedHost || !gHelmetMeshLoaded) return;
  const char* chosen = ChooseSkinTexture(skin, wantedMinutes);
  FormatSkinName(fileName, kHelmetPrefix, chosen);
  body = GetMeshMaterial(fileName, 2, true, 0, nullptr);
  second = GetMeshMaterial(fileName, 1, false, 0, nullptr);
  // Has to go back to 0, or the next mesh surface looked up would be handled as a skin.
  gTextureQuality = 0;
}

// The material keeps a plain pointer to the environment texture, so this is called again whenever
// that texture changes. The second material has no environment map and needs nothing.
void HelmetSkin::UpdateEnvMap() {
  if (body) body->secondTexture = CurrentEnvTexture();
}
