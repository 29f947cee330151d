/*
 * Turns the environments of a track site into a record, a light scheme for a path and two raw
 * pictures each. All of them start from the same eight-row table of times of day, picked by the
 * site's time, and from a weather capped at 2, so that record, lights and sky agree. The record
 * finds its pictures only by name, which is why the record and the picture writer take that name
 * from one function. The functions share no changing state and can be called in any order.
 */
#include "kit/environments.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "base/simmath.h"
#include "kit/textures.h"

namespace kit {

namespace {

struct Rgb {
  float r, g, b;
};
// Does not clamp t; the callers here keep it within 0..1.
Rgb Mix(Rgb a, Rgb b, float t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }
// Clamps before narrowing: 300 gives 255, where a bare cast would wrap to 44.
uint8_t Byte(float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 255.0f))); }

// The look of a time of day 0..7 (early morning, sunrise, morning, midday,
// afternoon, sunset, dusk, night).
struct DayTime {
  // The heading turns from +x towards +y, the elevation rises from the x-y plane, as
  // SetPathLightSchemes uses them.
  float sunHeading, sunElevation;  // radians
  Rgb zenith, horizon, sun, ambient, cloud;
};
const DayTime kTimes[8] = {
    {1.1f, 0.20f, {80, 110, 170}, {225, 195, 170}, {230, 200, 170}, {110, 110, 130}, {235, 220, 210}},
    {1.3f, 0.08f, {70, 90, 160}, {250, 170, 110}, {250, 180, 120}, {100, 90, 110}, {250, 190, 160}},
    {2.0f, 0.55f, {65, 115, 200}, {185, 210, 235}, {245, 240, 225}, {120, 125, 140}, {245, 245, 245}},
    {3.1f, 1.05f, {55, 105, 205}, {180, 205, 235}, {255, 250, 240}, {125, 130, 145}, {250, 250, 250}},
    {4.0f, 0.65f, {60, 110, 200}, {195, 210, 230}, {250, 240, 220}, {120, 120, 135}, {245, 240, 235}},
    {4.6f, 0.10f, {70, 80, 150}, {250, 150, 90}, {250, 170, 110}, {100, 85, 100}, {245, 170, 140}},
    {4.8f, 0.03f, {30, 35, 85}, {200, 110, 90}, {190, 120, 100}, {60, 55, 75}, {150, 100, 110}},
    {0.0f, 0.60f, {6, 9, 22}, {28, 32, 52}, {90, 100, 130}, {30, 30, 45}, {40, 44, 60}},
};

// The mask keeps the index inside the eight rows: time 9 reads row 1.
const DayTime& TimeOf(const TrackSite& site, int e) { return kTimes[site.environmentTime[e] & 7]; }
int WeatherOf(const TrackSite& site, int e) { return std::min<int>(site.environmentWeather[e], 2); }

// The sky at (u, v): v 0 the zenith, 1 the horizon.
Rgb SkyPixel(const DayTime& t, int weather, uint32_t seed, float u, float v) {
  // Overcast grey as bright as the time's horizon.
  const float light = std::min(1.0f, (t.horizon.r + t.horizon.g + t.horizon.b) / 600.0f);
  // Night's horizon sums to 112, so light is 0.19 and the grey about (28, 29, 30); midday's 620 is
  // capped at 1.
  const Rgb kGrey{150 * light, 155 * light, 162 * light};
  // Squaring v holds the zenith colour longer: halfway down only a quarter of the horizon is mixed
  // in.
  Rgb c = Mix(t.zenith, t.horizon, v * v);
  if (weather == 2) c = Mix(c, Mix(kGrey, t.horizon, 0.3f), 0.75f);
  // Clouds: flattened towards the horizon, more of them in worse weather.
  float n = 0.0f, w = 1.0f, sum = 0.0f;
  // Four layers with 6, 12, 24 and 48 passed to Noise, weighted 1, 0.5, 0.25 and 0.125; dividing
  // by their sum, 1.875, makes n a weighted mean.
  for (int o = 0; o < 4; ++o) {
    n += w * Noise(u, v * (1.0f + 2.0f * v), 6 << o, seed + static_cast<uint32_t>(o), false);
    sum += w;
    w *= 0.5f;
  }
  n /= sum;
  const float threshold = weather == 0 ? 0.60f : weather == 1 ? 0.48f : 0.36f;
  if (n > threshold) {
    // Cloud edges fade in over 0.2 of noise: in weather 0, n = 0.70 is 0.10 over the threshold and
    // gives a cover of 0.5.
    const float cover = std::min(1.0f, (n - threshold) * 5.0f);
    const Rgb cloud = weather == 2 ? Mix(t.cloud, kGrey, 0.5f) : t.cloud;
    // Full cover mixes in 55% cloud at the zenith and 95% at the horizon, so some sky colour still
    // shows through.
    c = Mix(c, cloud, cover * (0.55f + 0.4f * v));
  }
  return c;
}

}  // namespace

std::string SkyPictureName(const TrackSite& site, int environment) {
  char name[16];
  std::snprintf(name, sizeof name, "%s_SKY%d", site.shortCode, environment);
  return name;
}

EnvironmentRecord MakeEnvironment(const TrackSite& site, int e) {
  const DayTime& t = TimeOf(site, e);
  // SetPathLightSchemes has its own steps (1, 0.8, 0.6), so a change here does not reach the cars'
  // light.
  const float dim = WeatherOf(site, e) == 0 ? 1.0f : WeatherOf(site, e) == 1 ? 0.85f : 0.65f;
  EnvironmentRecord env;
  env.useSiteValues = 1;  // the time of day and weather of the site table
  env.timeOfDay = site.environmentTime[e];
  env.weather = site.environmentWeather[e];
  const auto put = [](uint8_t* out, Rgb c, float k) {
    out[0] = Byte(c.r * k), out[1] = Byte(c.g * k), out[2] = Byte(c.b * k);
  };
  // Weather dims the sun's colour and intensityA alike; the ambient and horizon colours stay at
  // full strength.
  put(env.colourA, t.sun, dim);
  put(env.colourB, t.ambient, 1.0f);
  put(env.colour, t.horizon, 1.0f);
  env.intensityA = dim;
  env.intensityB = 0.5f;
  env.sunHeading = t.sunHeading;
  env.sunElevation = t.sunElevation;
  std::snprintf(env.skyName, sizeof env.skyName, "%s", SkyPictureName(site, e).c_str());
  return env;
}

void SetPathLightSchemes(TrackPath& path, const TrackSite& site, int plainEnvironment) {
  path.schemes.clear();
  for (int e = 0; e < site.environmentCount; ++e) {
    const DayTime& t = TimeOf(site, e);
    const float dim = WeatherOf(site, e) == 0 ? 1.0f : WeatherOf(site, e) == 1 ? 0.8f : 0.6f;
    PathLightScheme s;
    if (e == plainEnvironment) {
      // The empty scheme is still pushed, so that scheme e keeps belonging to environment e.
      path.schemes.push_back(s);
      continue;
    }
    s.width = 4;
    s.height = 2;
    for (uint32_t i = 0; i < 8; ++i) {
      // The mix runs from 0 to 7/8, so the last pixel stops short of the pure horizon colour.
      const Rgb c = Mix(t.ambient, t.horizon, static_cast<float>(i) / 8.0f);
      // Red goes into the lowest byte, then green and blue, with the top byte at 255.
      s.pixels.push_back(0xFF000000u | Byte(c.r) | static_cast<uint32_t>(Byte(c.g)) << 8 |
                         static_cast<uint32_t>(Byte(c.b)) << 16);
    }
    // The cars' light, one cell a pixel: the direction towards the sun
    // (bytes 0-2, each 127 + 127 x the component), open sky (shade byte 3 = 0)
    // and the light colour (bytes 4-6, 128 = full).
    const double ce = sim::Cos(t.sunElevation), se = sim::Sin(t.sunElevation);
    // A unit vector, so each component stays within -1..1 and its byte within 0..254, with 127 for
    // zero. Midday's elevation of 1.05 has a sine of 0.867 and gives byte 237.
    const double dir[3] = {ce * sim::Cos(t.sunHeading), ce * sim::Sin(t.sunHeading), se};
    uint64_t cell = 0;
    for (int k = 0; k < 3; ++k) cell |= uint64_t{Byte(127.0f + 127.0f * static_cast<float>(dir[k]))} << (8 * k);
    const Rgb light{t.sun.r * dim * 0.8f, t.sun.g * dim * 0.8f, t.sun.b * dim * 0.8f};
    // Each byte is widened to 64 bits first, since shifting a 32-bit value by 32 or more is
    // undefined. Bytes 3 and 7 stay 0.
    cell |= uint64_t{Byte(light.r)} << 32 | uint64_t{Byte(light.g)} << 40 | uint64_t{Byte(light.b)} << 48;
    s.second.assign(8, cell);
    path.schemes.push_back(s);
  }
}

bool WriteSkyPictures(const std::string& root, const TrackSite& site) {
  std::error_code ec;
  // This overload reports through ec instead of throwing; ec is not read, so the result rests on
  // the picture writes below.
  std::filesystem::create_directories(root + "/data/pic", ec);
  for (int e = 0; e < site.environmentCount; ++e) {
    const DayTime& t = TimeOf(site, e);
    const int weather = WeatherOf(site, e);
    // Steps of 977 keep the environments' seeds apart, as SkyPixel adds only 0..3 for its layers.
    // Code "AB" with e = 1 gives 65 * 31 + 66 + 977 = 3058. Sky and reflection share the seed.
    const uint32_t seed = static_cast<uint32_t>(site.shortCode[0]) * 31u + static_cast<uint32_t>(site.shortCode[1]) +
                          static_cast<uint32_t>(e) * 977u;
    constexpr int kSky = 128, kEnv = 32;
    constexpr float kReflectionShare = 0.33f;
    std::vector<uint8_t> sky, reflection;
    for (int y = 0; y < kSky; ++y)
      for (int x = 0; x < kSky; ++x) {
        const Rgb c = SkyPixel(t, weather, seed, (static_cast<float>(x) + 0.5f) / kSky, (static_cast<float>(y) + 0.5f) / kSky);
        sky.insert(sky.end(), {Byte(c.r), Byte(c.g), Byte(c.b)});
      }
    // The reflection: the sky's upper half above, a bright horizon, the
    // ground below, at a third of their light (the cars add it to their
    // paint).
    const Rgb ground = Mix(Rgb{70, 85, 60}, t.ambient, 0.4f);
    for (int y = 0; y < kEnv; ++y)
      for (int x = 0; x < kEnv; ++x) {
        const float v = (static_cast<float>(y) + 0.5f) / kEnv;
        // Rows 0..15 squeeze the sky from zenith to horizon into the upper half: row 15 has v =
        // 0.484 and samples the sky at 0.97. Below, the horizon fades out quickly, and from row 24
        // on only the ground colour is left.
        Rgb c = v < 0.5f ? SkyPixel(t, weather, seed, (static_cast<float>(x) + 0.5f) / kEnv, v * 2.0f)
                         : Mix(t.horizon, ground, std::min(1.0f, (v - 0.5f) * 4.0f));
        reflection.insert(reflection.end(), {Byte(c.r * kReflectionShare), Byte(c.g * kReflectionShare),
                                             Byte(c.b * kReflectionShare)});
      }
    const std::string base = root + "/data/pic/" + SkyPictureName(site, e);
    if (!WriteRawColour(base + ".raw", kSky, sky) || !WriteRawColour(base + "_E.raw", kEnv, reflection)) return false;
  }
  return true;
}

}  // namespace kit
