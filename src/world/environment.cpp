// Environments: their names, switching between them, the sky and "_E"
// pictures, and the lighting of the view that the current one gives (light
// colours, sun, ground colour), with the car bodies' reflection texture.
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/colours.h"
#include "base/config.h"
#include "base/containers.h"
#include "base/fixedmath.h"
#include "base/report.h"
#include "base/runstate.h"
#include "base/simmath.h"
#include "base/texts.h"
#include "gfx/device.h"
#include "gfx/display.h"
#include "gfx/material.h"
#include "gfx/skins.h"
#include "gfx/texture.h"
#include "gfx/view.h"
#include "services/sound.h"
#include "world/trackselection.h"
#include "world/trackworld.h"

namespace {

// The order is that of the record's timeOfDay byte: entries 1, 5 and 7 are the sunrise, sunset and
// night that the lighting code below tests for.
const TextId kTimeTexts[8] = {TX_3g_dt_dawn_, TX_3g_dt_sunri, TX_3g_dt_morni, TX_3g_dt_day__,
                              TX_3g_dt_after, TX_3g_dt_sunse, TX_3g_dt_dusk_, TX_3g_dt_night};
const TextId kWeatherTexts[3] = {TX_3g_wth_clea, TX_3g_wth_clou, TX_3g_wth_over};

// A colour's three channels times round(intensity x 65536), shifted right by
// A light colour scaled by an intensity (16.16 fixed point).
void ScaledLight(const uint8_t colour[4], float intensity, int32_t out[3]) {
  // The 64-bit scale keeps the product from overflowing. A channel of 200 at intensity 1.5 gives
  // 200 x 98304 >> 16 = 300, so a result may exceed 255.
  const int64_t scale = RoundToInt(intensity * 65536.0f);
  for (int k = 0; k < 3; ++k) out[k] = static_cast<int32_t>((colour[k] * scale) >> 16);
}

}  // namespace

int32_t TrackWorld::FormatEnvironmentName(char* out, size_t size, int32_t n) const {
  if (n < 0 || n >= static_cast<int32_t>(environments.size())) {
    // An index outside the list blanks at most 32 bytes of the buffer and answers length 0.
    std::memset(out, 0, std::min<size_t>(size, 32));
    return 0;
  }
  const EnvironmentRecord& e = environments[static_cast<size_t>(n)];
  FormatEnvironmentText(out, size, e.timeOfDay, e.weather, std::strcmp(Tx(TX_tx_noun_adj), "na") == 0);
  return size ? static_cast<int32_t>(std::strlen(out)) : 0;
}

void FormatEnvironmentText(char* out, size_t size, uint8_t timeOfDay, uint8_t weather, bool nounFirst) {
  // The clamps keep an out-of-range byte inside the tables: time 9 reads as night, weather 5 as
  // overcast.
  const char* time = Tx(kTimeTexts[std::min<uint8_t>(timeOfDay, 7)]);
  const char* sky = Tx(kWeatherTexts[std::min<uint8_t>(weather, 2)]);
  std::snprintf(out, size, "%s %s", nounFirst ? time : sky, nounFirst ? sky : time);
}

void TrackWorld::SetEnvironment(int32_t n) {
  const int32_t count = static_cast<int32_t>(environments.size());
  // With no environments count - 1 is -1; the inner max lifts the upper bound to 0, since clamp
  // needs a range that is not upside down.
  n = std::clamp(n, 0, std::max(count - 1, 0));
  if (n == currentEnvironment) return;
  // The new index is stored before the reload, because the sky loaders find their record through
  // currentEnvironment.
  currentEnvironment = n;
  // The music is held during the reload and resumed only if it was playing before.
  const bool wasPlaying = Sound().MusicIsPlaying();
  if (wasPlaying) Sound().MusicPause();
  if (RunModeHasGraphics()) {
    ReleaseEnvironmentTexture();
    GfxReleaseResources(1);
    ReloadGraphicsResources();
  }
  if (wasPlaying) Sound().MusicResume();
}

namespace {

// The current environment's sky picture name, terminated; empty without one.
void SkyName(const EnvironmentRecord* e, char out[17]) {
  // A name may fill all 16 bytes without a terminator; the seventeenth byte, cleared here,
  // supplies it.
  std::memset(out, 0, 17);
  if (e) std::memcpy(out, e->skyName, 16);
}

// The texture loader's switches for the sky pictures: no compression, and
// 32-bit pictures when "Sky Res " is 2; put back when the load is done.
class SkyLoadSwitches {
 public:
  SkyLoadSwitches() : compression_(gTextureCompression), force32_(gForce32BitTextures) {
    gTextureCompression = 0;
    gForce32BitTextures = gConfig.skyRes == 2 ? 1 : 0;
  }
  ~SkyLoadSwitches() {
    gTextureCompression = compression_;
    gForce32BitTextures = force32_;
  }
  // A copy would put the switches back a second time, at the end of its own life.
  SkyLoadSwitches(const SkyLoadSwitches&) = delete;
  SkyLoadSwitches& operator=(const SkyLoadSwitches&) = delete;

 private:
  int32_t compression_, force32_;
};

// A picture that loaded (not the blank default) from a ".raw" file, the one
// kind whose record carries a mean colour.
bool CarriesMeanColour(const Material* m) {
  const NamedTexture* t = m ? m->texture : nullptr;
  if (!t || t == gBlankTexture || !t->texture) return false;
  const size_t n = std::strlen(t->fileName);
  // The length test keeps the pointer inside the string and refuses a bare ".raw" with no name
  // before it.
  return n > 4 && strcasecmp(t->fileName + n - 4, ".raw") == 0;
}

// Whether a picture of that name is there to load: "data\pic\<name>.raw",
// or with texture compression on its cached "data\dds\<name>.dds".
bool PictureExists(const char* name) {
  char path[96];
  std::snprintf(path, sizeof path, "data\\pic\\%s.raw", name);
  if (FileExists(path)) return true;
  if (!gTextureCompression) return false;
  std::snprintf(path, sizeof path, "data\\dds\\%s.dds", name);
  return FileExists(path);
}

}  // namespace

// Writes the name to `out` whenever the environment has a sky name, even if the answer is false. A
// missing picture is also reported on screen here; LoadReflectionTexture asks PictureExists itself
// and stays silent.
bool TrackWorld::EnvironmentPictureName(char* out, size_t size) const {
  char sky[17];
  SkyName(CurrentEnvironmentRecord(), sky);
  if (sky[0] == 0) return false;
  std::snprintf(out, size, "%s_E", sky);
  if (PictureExists(out)) return true;
  Reports().ShowMessagePair("Can't open :", out, UiPaletteFailureColour());
  return false;
}

void TrackWorld::LoadSkyTextures() {
  // Cleared before any early return, so that a load that cannot take place leaves null and not the
  // previous environment's materials.
  skyMaterial = skySecondMaterial = environmentMaterial = nullptr;
  // Textures live on the device: without one there is nothing to load.
  if (!RunModeHasGraphics() || !gD3DDevice) return;
  char sky[17];
  SkyName(CurrentEnvironmentRecord(), sky);
  if (sky[0]) {
    {
      // The enclosing block ends before the "_E" picture is handled, so PictureExists and that
      // load see the configured compression setting again and not the forced 0.
      SkyLoadSwitches switches;
      skyMaterial = GfxGetMaterial(sky, 0, 0, 1, 0, nullptr);
      skySecondMaterial = GfxGetMaterial(sky, gUse2xTextures, 0, 1, 0, nullptr);
    }
    // A sky picture that did not load leaves no sky material: the dome is
    // then drawn in the view's sky colour, not in the blank texture's white.
    if (!skyMaterial || !skyMaterial->texture || !skyMaterial->texture->texture)
      skyMaterial = skySecondMaterial = nullptr;
    // The picture's mean colour replaces the first three bytes of colourA in the record itself,
    // leaving the fourth. The fog colour and the ambient light are taken from there afterwards.
    if (CarriesMeanColour(skyMaterial)) {
      // CurrentEnvironmentRecord answers a const pointer into this same vector, so the difference
      // is the index needed to write to the record. It is not null here, as a sky name was found.
      const size_t current = static_cast<size_t>(CurrentEnvironmentRecord() - environments.data());
      std::memcpy(environments[current].colourA, skyMaterial->texture->averageColour, 3);
    }
    char name[32];
    if (EnvironmentPictureName(name, sizeof name)) environmentMaterial = GfxGetMaterial(name, gUse2xTextures, 0, 1, 0, nullptr);
  }
  LoadReflectionTexture();
}

void TrackWorld::LoadReflectionTexture() {
  reflectionMaterial = nullptr;
  if (!RunModeHasGraphics() || !gD3DDevice) return;
  char sky[17], name[32];
  SkyName(CurrentEnvironmentRecord(), sky);
  std::snprintf(name, sizeof name, "%s_E", sky);
  // Without a sky name the text is just "_E", so the name is tested before the file is looked for.
  if (sky[0] && PictureExists(name)) reflectionMaterial = GfxGetMaterial(name, gUse2xTextures, 1, 0, 0, nullptr);
  RefreshEnvMapTextures();
}

void TrackWorld::ReloadSkyTexture() {
  if (!RunModeHasGraphics() || !skyMaterial || !skySecondMaterial) return;
  NamedTexture* t = skyMaterial->texture;
  // Goes on only when both sky materials share one named texture that is not the blank default, so
  // a single load serves both.
  if (!t || t != skySecondMaterial->texture || t == gBlankTexture || !t->fileName[0]) return;
  // The file must be read under the same switches as in LoadSkyTextures, or its format could
  // change on a reload.
  SkyLoadSwitches switches;
  NamedTexture* loaded = nullptr;
  GfxLoadTextureFile(t->name, t->fileName, &loaded, 0);
}

void TrackWorld::ReloadLighting() {
  LoadSkyTextures();
  surfaces.SelectMaterials(SurfaceContext());
}

namespace {

enum : uint8_t { kSunrise = 1, kSunset = 5, kNight = 7 };
enum : uint8_t { kClear = 0, kCloudy = 1, kOvercast = 2 };

}  // namespace

const EnvironmentRecord* TrackWorld::CurrentEnvironmentRecord() const {
  if (environments.empty()) return nullptr;
  const int32_t last = static_cast<int32_t>(environments.size()) - 1;
  // An index outside the list falls back to the nearest record, so null means an empty list only.
  // The pointer lasts no longer than the vector's present storage.
  return &environments[static_cast<size_t>(std::clamp<int32_t>(currentEnvironment, 0, last))];
}

bool TrackWorld::HasShadowLights() const {
  const EnvironmentRecord* e = CurrentEnvironmentRecord();
  // Times 1 to 5 qualify, so dawn (0), dusk (6) and night (7) have no shadow lights in any
  // weather.
  return e && e->weather != kOvercast && e->timeOfDay >= kSunrise && e->timeOfDay <= kSunset;
}

float TrackWorld::ViewDistance() const {
  const EnvironmentRecord* e = CurrentEnvironmentRecord();
  const uint8_t weather = e ? e->weather : uint8_t{kClear};
  // Without a record the weather counts as clear, giving 2500. A cloudy night gives 1500 x 0.5 =
  // 750, unless the sky dome below reaches further.
  float d = weather == kOvercast ? 800.0f : weather == kCloudy ? 1500.0f : 2500.0f;
  if (e && e->timeOfDay == kNight) d *= 0.5f;
  const float dome = skyRadii[0] + skyRadii[1];
  // The dome can only lengthen the distance, and a sum that is infinite or not a number is
  // ignored.
  return std::isfinite(dome) && dome > d ? dome : d;
}

int32_t TrackWorld::EnvironmentFog(uint32_t* colour, float* start, float* end) const {
  const EnvironmentRecord* e = CurrentEnvironmentRecord();
  // In clear weather the answer is 0 and the outputs stay untouched, so the caller must test it
  // before using them. Each output pointer may be null.
  if (!e || (e->weather != kCloudy && e->weather != kOvercast)) return 0;
  const float d = ViewDistance();
  if (colour)
    *colour = 0xFF000000u | uint32_t{e->colourA[0]} << 16 | uint32_t{e->colourA[1]} << 8 | e->colourA[2];
  // By day and without a larger dome, overcast fog runs from 80 to 800 and cloudy fog from 500 to
  // 1500.
  if (start) *start = d * (e->weather == kOvercast ? 0.1f : 1.0f / 3.0f);
  if (end) *end = d;
  return 1;
}

void TrackWorld::ApplyEnvironment(bool createTexture) {
  // The sky comes first because loading it may replace colourA, which the ambient light below is
  // computed from.
  LoadSkyTextures();
  View& view = *(gCurrentView ? gCurrentView : &gMainView);
  const EnvironmentRecord* current = CurrentEnvironmentRecord();
  if (!current) return;
  const EnvironmentRecord& e = *current;
  std::memcpy(view.sunColour, e.colourB, 4);
  ScaledLight(e.colourB, e.intensityB, view.sunLight);
  std::memcpy(view.ambientColour, e.colourA, 4);
  ScaledLight(e.colourA, e.intensityA, view.ambientLight);
  view.sunCos = sim::Cos(e.sunHeading);
  view.sunSin = sim::Sin(e.sunHeading);
  // A zero second radius would divide by zero, so the ratio is then 1.
  view.distanceRatio = skyRadii[1] != 0.0f ? skyRadii[0] / skyRadii[1] : 1.0f;
  const float ce = sim::Cos(e.sunElevation);
  // The direction is a unit vector in 16.16. Heading 0 and elevation 0 give (0, 65536, 0); a sun
  // straight overhead gives z = 65536 and the other two 0.
  view.sunDir.x = RoundToInt(-view.sunSin * ce * 65536.0f);
  view.sunDir.y = RoundToInt(view.sunCos * ce * 65536.0f);
  view.sunDir.z = RoundToInt(sim::Sin(e.sunElevation) * 65536.0f);
  if (!surfaces.surfaces.empty()) {
    const uint8_t* c = surfaces.surfaces[0].lit;
    for (int k = 0; k < 3; ++k) {
      // The ambient part is scaled by 255/200 and the sun part by the height of the sun. With a
      // channel of 100, both lights at 100 and the sun overhead, 100 x 127 + 10000 = 22700, and >>
      // 8 gives 88. A sun below the horizon makes its part negative, hence the clamp at 0.
      const int64_t lit = int64_t{c[k]} * (int64_t{view.ambientLight[k]} * 255 / 200) +
                          ((int64_t{view.sunDir.z} * c[k] * view.sunLight[k]) >> 16);
      view.groundColour[k] = static_cast<uint8_t>(std::clamp<int64_t>(lit >> 8, 0, 255));
    }
  }
  if (!createTexture || !RunModeHasGraphics()) return;
  const PathLightScheme* scheme = CurrentLightScheme();
  if (scheme && scheme->width && scheme->height) return;  // the session makes it from the scheme
  CreateEnvironmentTexture();
}

const PathLightScheme* TrackWorld::CurrentLightScheme() const {
  // Unlike CurrentEnvironmentRecord this does not clamp: an index without a scheme of its own
  // answers null and so leads to the plain texture.
  if (!pathWithNodes || currentEnvironment < 0 || currentEnvironment >= static_cast<int32_t>(pathWithNodes->schemes.size()))
    return nullptr;
  return &pathWithNodes->schemes[static_cast<size_t>(currentEnvironment)];
}

bool TrackWorld::CreateEnvironmentTexture() {
  ReleaseEnvironmentTexture();
  const PathLightScheme* scheme = CurrentLightScheme();
  if (scheme && scheme->width && scheme->height) {
    // The pixel count must match too, because the creating call gets only a pointer and the two
    // sizes. One factor is widened first so that the product is not cut to 32 bits.
    if (scheme->width > static_cast<uint32_t>(gMaxTextureSize) || scheme->height > static_cast<uint32_t>(gMaxTextureSize) ||
        scheme->pixels.size() != static_cast<size_t>(scheme->width) * scheme->height) {
      CreatePlainEnvironmentTexture();
      return false;  // larger than the card takes
    }
    CreateEnvironmentTextureFrom(static_cast<int32_t>(scheme->width), static_cast<int32_t>(scheme->height),
                                 scheme->pixels.data());
    return true;
  }
  CreatePlainEnvironmentTexture();
  return true;
}
