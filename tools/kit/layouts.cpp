/*
 * Builds two sample layouts as lists of packed object records and saves each one as a layout file.
 * SampleLayouts fills the lists through Builder, whose methods all pack their arguments with
 * Record. WriteSampleLayouts then takes each list in turn: it loads the layout's world, makes it
 * current, adds the records, checks the course and saves. These steps work on global race and
 * layout state, so that state is captured first and put back on every way out.
 */
#include "kit/layouts.h"

#include <cmath>
#include <filesystem>

#include "base/simmath.h"
#include "kit/kit.h"
#include "kit/worlds.h"
#include "services/session.h"
#include "world/layoutfile.h"
#include "world/layouts.h"
#include "world/sites.h"
#include "world/trackworld.h"

namespace kit {

namespace {

// Headings of the four directions a course runs (a heading h faces
// (-sin h, cos h)).
constexpr float kEast = -sim::kPi / 2, kNorth = 0.0f, kWest = sim::kPi / 2;

// Positions are stored in sixteenths of a metre, rounded to nearest: y = -39.5 becomes -632. The
// 16-bit fields reach just under 2048 m either side of the origin.
LayoutObjectRecord Record(float x, float y, uint8_t flags, uint8_t index, uint8_t heading) {
  LayoutObjectRecord r;
  r.x = static_cast<int16_t>(std::lround(x * 16.0f));
  r.y = static_cast<int16_t>(std::lround(y * 16.0f));
  r.z = 0;
  r.flags = flags;
  r.index = index;
  r.heading = heading;
  return r;
}

struct Builder {
  int site;
  std::vector<LayoutObjectRecord>* out;
  void Model(const char* name, float x, float y, float heading) const {
    out->push_back(Record(x, y, 0, static_cast<uint8_t>(LayoutModelIndex(site, name)), LayoutHeadingByte(heading)));
  }
  // Width 0 the start, else a line of kind low + 2 with that half-width.
  void Control(float x, float y, float heading, int width, int low) const {
    // The half-width sits above the two low bits, so it must stay below 32 to leave the top bit
    // alone: width 6 with low 1 gives 0x99.
    out->push_back(Record(x, y, static_cast<uint8_t>(0x80 + (width << 2) + low), 0, LayoutHeadingByte(heading)));
  }
  void Checker(float x, float y, int radius, uint8_t route) const {
    // A checker has the top bit clear, and its heading byte carries the route number instead of a
    // direction.
    out->push_back(Record(x, y, static_cast<uint8_t>(radius << 2), kLayoutCircleIndex, route));
  }
  void Restricted(float x, float y, int radius, int marshal, float heading) const {
    out->push_back(Record(x, y, static_cast<uint8_t>(0x80 + (radius << 2) + marshal), kLayoutCircleIndex,
                          LayoutHeadingByte(heading)));
  }
};

constexpr int kCarParkSite = 6;
constexpr int32_t kAutocrossConfig = 2;

}  // namespace

std::vector<SampleLayout> SampleLayouts() {
  // Sized up front because ax, cones and the builders' record pointers refer into this vector;
  // growing it later would leave them dangling.
  std::vector<SampleLayout> layouts(2);
  // The autocross on the paved area 160 m by 100 m about (250, 0): east
  // along y = -35, north along x = 310, west along y = 35.
  SampleLayout& ax = layouts[0];
  ax.site = kCarParkSite;
  ax.config = kAutocrossConfig;
  ax.title = "RE2_autocross";
  ax.raceLength = 1;
  const Builder a{ax.site, &ax.records};
  a.Control(185, -35, kEast, 0, 0);
  a.Model("cone", 212, -39.5f, kNorth);
  a.Model("cone", 212, -30.5f, kNorth);
  a.Control(240, -35, kEast, 6, 1);
  a.Checker(270, -35, 4, 0);
  a.Model("chalk line", 290, -41, kNorth);
  a.Model("chalk line", 290, -29, kNorth);
  a.Model("tyre stack", 322, -46, kNorth);
  a.Model("tyre stack", 326, -42, kNorth);
  a.Control(310, 0, kNorth, 6, 2);
  a.Checker(310, 20, 4, 1);
  a.Model("tyre stack", 322, 46, kNorth);
  a.Model("tyre stack", 326, 42, kNorth);
  a.Control(260, 35, kWest, 6, 3);
  a.Checker(232, 35, 4, 2);
  a.Model("cone", 212, 30.5f, kNorth);
  a.Model("cone", 212, 39.5f, kNorth);
  a.Control(200, 35, kWest, 8, 0);
  a.Restricted(250, 0, 8, 1, kWest);
  a.Model("barrier block", 250, 11, kNorth);
  a.Model("barrier block", 250, -11, kNorth);

  // Cones on the first circuit (the octagon of radius 120 m): one 11 m
  // inside each corner, on the grass beside the road, and a pair beside the
  // grid's straight.
  SampleLayout& cones = layouts[1];
  cones.site = 0;
  cones.config = 1;
  cones.title = "WE1_cones";
  cones.raceLength = 5;
  const Builder c{cones.site, &cones.records};
  constexpr float h = 0.70710678f;
  static const float kUnit[8][2] = {{1, 0}, {h, h}, {0, 1}, {-h, h}, {-1, 0}, {-h, -h}, {0, -1}, {h, -h}};
  // 120 m less 11 m leaves 109 m from the centre, so a diagonal cone stands at about (77.1, 77.1).
  for (const auto& u : kUnit) c.Model("cone", u[0] * 109.0f, u[1] * 109.0f, kNorth);
  c.Model("cone", 128.0f, -14.0f, kNorth);
  c.Model("cone", 128.0f, -18.0f, kNorth);
  return layouts;
}

bool WriteSampleLayouts(const std::string& root, std::string* err) {
  std::error_code ec;
  std::filesystem::create_directories(root + "/data/layout", ec);
  WorkingFolder folder(root);
  if (!folder.ok) {
    if (err) *err = "cannot work in " + root;
    return false;
  }
  // The caller's world, race length and layout state come back.
  struct Keep {
    TrackWorld* world = gTrackWorld;
    HostRaceSettings race = gHostRace;
    int32_t state = gLayoutState;
    char name[kLayoutNameMax + 1];
    Keep() { std::snprintf(name, sizeof name, "%s", gLayoutName); }
    // Runs on failed returns too, when the loop's world is already destroyed; the caller's pointer
    // goes back before the two calls below.
    ~Keep() {
      gTrackWorld = world;
      gHostRace = race;
      gLayoutState = state;
      std::snprintf(gLayoutName, sizeof gLayoutName, "%s", name);
      ClearLayoutCourse();
      ResetLayoutState();
    }
  } keep;
  for (const SampleLayout& layout : SampleLayouts()) {
    const TrackSite& site = gTrackSites[layout.site];
    const auto fail = [&](const std::string& why) {
      if (err) *err = std::string("the sample layout ") + layout.title + ": " + why;
      return false;
    };
    TrackWorld world;
    bool ok = world.Open(site.name, site.shortCode, 0, 0, layout.config, 0, 0);
    for (int calls = 0; ok && !world.LoadStep() && calls < 1000; ++calls) {
    }
    if (!ok || world.loadFailed) return fail("cannot load the world");
    gTrackWorld = &world;
    bool rebuild = false;
    for (const LayoutObjectRecord& r : layout.records)
      if (!AddLayoutObject(r, false, false, &rebuild, nullptr, -1)) return fail("a record is refused");
    CheckLayoutControlObjects(false);
    // Only the autocross has control lines to check. The four counted are the three checkpoints
    // and the finish.
    if (layout.site == kCarParkSite && (!gLayoutStart.defined || gLayoutCheckpointCount != 4))
      return fail("the course has no start, finish and three checkpoints");
    // SaveLayout is given just the title, so the race length has to be set here before the call.
    gHostRace.raceLength = layout.raceLength;
    if (!SaveLayout(layout.title, nullptr)) return fail("cannot be written");
    // The world dies at the end of this pass, so its layout is cleared and the global pointer
    // dropped first.
    world.ClearLayout();
    gTrackWorld = nullptr;
  }
  return true;
}

}  // namespace kit
