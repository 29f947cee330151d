/*
 * Loads a world from "data\wld\<name>.wld" in small steps and holds what was read: configurations
 * with their paths, surfaces, shared models, environments, objects and camera zones. Open checks
 * the site and the file and sets loaderStage to 1. LoadStep is then called until it answers true:
 * stages 1 to 6 read the file front to back, the later ones prepare what was read. The path
 * pointers refer into `configs` and follow currentConfig and reversed, which SelectConfig can
 * change after the load without reading the file again. FreeContents is the common way back to the
 * empty state, for a new Open, a failed load and the destructor.
 */
#include "world/trackworld.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "base/report.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "base/runstate.h"
#include "base/textsafe.h"
#include "base/texts.h"
#include "base/textutil.h"
#include "services/session.h"
#include "services/world.h"
#include "world/follower.h"
#include "world/sites.h"
#include "world/worldphysics.h"

TrackWorld* gTrackWorld = nullptr;
// Milliseconds one LoadStep call may spend on the item loops of stages 5 and 15. It has to stay
// above 0: the budget is tested before each item, so a budget of 0 would count as spent at once
// and those stages would never get on.
int32_t gLoadBudgetMs = 50;
// 1 only while stage 5 is inside its object loop. Both ways out of the loop, a failed object and
// the normal end, put it back to 0.
int32_t gReadingWorldObjects = 0;

TrackWorld::TrackWorld() = default;

TrackWorld::~TrackWorld() {
  FreeContents();
  BodyWorldRemove(this);
  // Another world may have been opened since and taken the global over, so it is cleared only when
  // it still points here.
  if (gTrackWorld == this) gTrackWorld = nullptr;
}

void TrackWorld::SetProgressText(const char* text) { CopyToField(progressText, text, sizeof progressText); }

// Leaves worldFile alone on purpose: Open calls this with the new world file already open, so
// whoever gives up a load has to close that file separately. The light file is closed here.
// loaderStage becomes 0, which LoadStep takes as "nothing to do".
void TrackWorld::FreeContents() {
  // grid and surfaces: nothing may keep pointing at the objects.
  ResetObjectGrid();
  grid = ObjectGrid{};
  // World drawing: the vertex buffers and the mesh stage's lists.
  ReleaseVertexBuffers();
  textureNames.clear();
  BodyWorldRemove(this);
  checkpointCount = 0;
  layoutObjectCount = 0;
  loaderStage = 0;
  ResetStartObjects();
  ForgetLampMaterials();
  // Destroy runs on every object before the first one is deleted, so during this pass all the
  // objects still exist.
  for (auto& object : objects) object->Destroy();
  objects.clear();
  configs.clear();
  sharedModels.clear();
  surfaces.Free();
  // These four point at paths inside the elements of `configs`, which were just deleted.
  currentPath = pathWithNodes = aiPath = racePath = nullptr;
  environments.clear();
  skyMaterial = skySecondMaterial = environmentMaterial = reflectionMaterial = nullptr;
  cameraPoints.clear();
  cameraTriangles.clear();
  lightFile.Close();
}

namespace {

std::string WorldFilePath(const char* siteName) {
  char path[64];
  std::snprintf(path, sizeof path, "data\\wld\\%s.wld", siteName);
  return path;
}

}  // namespace

// Returns false with a message on screen for an unknown site, a file that does not open or a
// version that is too old. Those refusals come before FreeContents, so the contents loaded earlier
// survive them, though siteName and siteCode have already changed. Success means only that loading
// can begin; the values for configuration, direction and environment are stored as given and are
// clamped by LoadStep once the counts are known.
bool TrackWorld::Open(const char* name, const char* code, int32_t meshes, int32_t envTextures, int32_t configuration,
                      int32_t reverse, int32_t environment) {
  CopyToField(siteCode, code ? code : "", sizeof siteCode);
  CopyToField(siteName, name ? name : "", sizeof siteName);
  if (TrackSite::FindByName(siteName) < 0) {
    Reports().ShowMessage(Tx(TX_3a_trckunkn), 0xFFFFFFFFu);
    return false;
  }
  const std::string path = WorldFilePath(siteName);
  worldFile.OpenRead(nullptr, path, "QMWORL", fileVersion, kWorldFileVersion, false);
  if (!worldFile.IsOpen()) {
    // A file that is there was logged with its refusal as it was opened.
    if (!plat::FileExists(path)) LogReadFailure(worldFile.Refusal(), path);
    Reports().ShowMessage(Tx(TX_3a_trcknofn), 0xFFFFFFFFu);
    return false;
  }
  if (fileVersion < kOldestWorldFileVersion) {
    LogReadFailure(Tx(TX_3a_trckobso), path);
    Reports().ShowMessage(Tx(TX_3a_trckobso), 0xFFFFFFFFu);
    worldFile.Close();
    return false;
  }
  currentConfig = configuration;
  environmentTextures = envTextures;
  // Without graphics no meshes are built, which makes stage 16 the last one of the load.
  buildMeshes = RunModeHasGraphics() ? meshes : 0;
  reversed = reverse;
  currentEnvironment = environment;
  // Has to come before loaderStage is set to 1 below, because it resets the stage to 0.
  FreeContents();
  loadFailed = 0;
  gTrackWorld = this;
  SetProgressText(Tx(TX_3a_prgpaths));
  loaderStage = 1;
  return true;
}

// Reads all the objects in one go, with no time budget, behind those already in the list. A bad
// count leaves the world as it was; an object that fails frees the whole world, not just the
// objects read here.
bool TrackWorld::ReadObjects(DataFile& file, int32_t count, std::string* error) {
  if (count < 0 || count > kMaxWorldObjects) {
    if (error) *error = "WLD : bad object count";
    return false;
  }
  objects.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    std::unique_ptr<WorldObject> object = CreateWorldObject(file, fileVersion, error);
    if (!object) {
      FreeContents();
      return false;
    }
    objects.push_back(std::move(object));
  }
  return true;
}

// Forward configurations take bits 0 to 15, reversed ones bits 16 to 31. Configuration 3 gives 1
// << 3 = 0x8 forward and 1 << 19 = 0x80000 reversed. The clamp to 0..15 keeps the shift below 32
// and the two halves apart.
uint32_t TrackWorld::ActiveConfigBit() const {
  const int32_t c = currentConfig < 0 ? 0 : (currentConfig > 15 ? 15 : currentConfig);
  return 1u << (c + (reversed ? 16 : 0));
}

// Site code, configuration number and an R when reversed: code "ab" with configuration 2 reversed
// gives "ab2R". The text is cut to fit `size`.
void TrackWorld::TrackCode(char* out, size_t size) const {
  if (!out || !size) return;
  std::snprintf(out, size, "%s%d%s", siteCode, currentConfig, reversed ? "R" : "");
}

namespace {

// Answers false so that a reader can set its error text and leave in one return statement; `error`
// may be null.
bool Refuse(std::string* error, const char* text) {
  if (error) *error = text;
  return false;
}

void ReadColour(DataFile& f, uint8_t out[4]) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(f.ReadU8());
}
void WriteColour(DataFile& f, const uint8_t c[4]) {
  for (int i = 0; i < 4; ++i) f.WriteU8(c[i]);
}

}  // namespace

// The short form is 68 bytes: 4 leading bytes, the name and 48 bytes of colours and values. With
// useSiteValues set, 28 more bytes lie in two gaps, 12 before the name and 16 behind it, and are
// skipped. Both sizes are tested before the bytes they cover are read, 64 being what is left of
// the 68 after the first four.
bool EnvironmentRecord::Read(DataFile& f) {
  if (!f.HasBytes(68)) return false;
  useSiteValues = static_cast<uint8_t>(f.ReadU8());
  timeOfDay = static_cast<uint8_t>(f.ReadU8());
  weather = static_cast<uint8_t>(f.ReadU8());
  spare = static_cast<uint8_t>(f.ReadU8());
  if (useSiteValues) {
    if (!f.HasBytes(64 + 28)) return false;
    for (int i = 0; i < 12; ++i) f.ReadU8();
  }
  f.ReadString(skyName, sizeof skyName);
  if (useSiteValues)
    for (int i = 0; i < 16; ++i) f.ReadU8();
  ReadColour(f, colourA);
  f.ReadU32();
  ReadColour(f, colourB);
  // intensityB stands before intensityA in the file; Write keeps the same order.
  intensityB = f.ReadF32();
  intensityA = f.ReadF32();
  f.ReadU32();
  sunHeading = f.ReadF32();
  sunElevation = f.ReadF32();
  sunThird = f.ReadF32();
  fourth = f.ReadF32();
  word = f.ReadU32();
  ReadColour(f, colour);
  // A NaN, an infinity or a size beyond a million refuses the whole record, so code that uses an
  // environment need not test for them.
  for (float v : {intensityA, intensityB, sunHeading, sunElevation, sunThird, fourth})
    if (!std::isfinite(v) || std::fabs(v) > 1.0e6f) return false;
  return true;
}

// Has to mirror the field order of Read. The two words that Read drops are written as 0. Records
// that came through ReadEnvironments have useSiteValues cleared and so go out in the short form,
// with the site's values now stored in them.
void EnvironmentRecord::Write(DataFile& f) const {
  f.WriteU8(useSiteValues);
  f.WriteU8(timeOfDay);
  f.WriteU8(weather);
  f.WriteU8(spare);
  if (useSiteValues) f.WriteZeroWords(12);
  f.WriteString(skyName, sizeof skyName);
  if (useSiteValues) f.WriteZeroWords(16);
  WriteColour(f, colourA);
  f.WriteU32(0);
  WriteColour(f, colourB);
  f.WriteF32(intensityB);
  f.WriteF32(intensityA);
  f.WriteU32(0);
  f.WriteF32(sunHeading);
  f.WriteF32(sunElevation);
  f.WriteF32(sunThird);
  f.WriteF32(fourth);
  f.WriteU32(word);
  WriteColour(f, colour);
}

// A record flagged useSiteValues gets its time of day and weather from the site table, by its
// position in the list, and the flag is cleared so that later code sees plain values. When the
// site code is not in the table, time 3 and weather 0 stay. A bad record empties the list again.
bool TrackWorld::ReadEnvironments(DataFile& f, std::string* error) {
  environments.clear();
  if (!f.HasBytes(4)) return Refuse(error, "WLD : environments past the end");
  const uint32_t count = f.ReadU32();
  if (count > static_cast<uint32_t>(kMaxEnvironments)) return Refuse(error, "WLD : bad environment count");
  int32_t row = -1;
  for (int32_t i = 0; i < kTrackSiteRows; ++i)
    if (strcasecmp(gTrackSites[i].shortCode, siteCode) == 0) row = i;
  environments.resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    EnvironmentRecord& e = environments[i];
    if (!e.Read(f)) {
      environments.clear();
      return Refuse(error, "WLD : bad environment record");
    }
    if (e.useSiteValues) {
      e.useSiteValues = 0;
      e.timeOfDay = 3;
      e.weather = 0;
      e.spare = 0;
      if (row >= 0) {
        e.timeOfDay = gTrackSites[row].environmentTime[i];
        e.weather = gTrackSites[row].environmentWeather[i];
      }
    }
  }
  // Order matters for an empty list: the first line makes the index -1 and the second lifts it to
  // 0. An index of 0 is therefore no proof that an environment exists.
  if (currentEnvironment >= static_cast<int32_t>(count)) currentEnvironment = static_cast<int32_t>(count) - 1;
  if (currentEnvironment < 0) currentEnvironment = 0;
  return true;
}

// A picture name that is not a plain file name is reported and emptied, and the load goes on
// without it. An empty name is left as it is. LoadStep calls this in stage 4, once surfaces and
// environments are both read and before stages 13 and 15 load textures.
void TrackWorld::ClearUnsafePictureNames() {
  auto check = [&](char* name, size_t size, const char* what) {
    if (!name[0] || IsPlainFileName(name, static_cast<int>(size) - 1)) return;
    // The name as a line can show it: bytes outside the printable range as '?'.
    char shown[32] = {};
    for (size_t i = 0; i + 1 < size && i + 1 < sizeof shown && name[i]; ++i) {
      const unsigned char c = static_cast<unsigned char>(name[i]);
      shown[i] = c >= 32 && c < 127 ? static_cast<char>(c) : '?';
    }
    char line[160];
    std::snprintf(line, sizeof line, "%s : bad %s name \"%s\"", WorldFilePath(siteName).c_str(), what, shown);
    Reports().ShowFailure(line);
    // Clears the whole field, not just the first character, so nothing of the old name stays
    // behind the terminator.
    std::memset(name, 0, size);
  };
  for (WorldSurface& s : surfaces.surfaces) check(s.textureName, sizeof s.textureName, "texture");
  for (EnvironmentRecord& e : environments) check(e.skyName, sizeof e.skyName, "sky picture");
}

// Needs the complete object list, since each triangle names its camera by object index. A refusal
// part way leaves the arrays partly filled; LoadStep frees them on its next call.
bool TrackWorld::ReadCameraZones(DataFile& f, std::string* error) {
  cameraPoints.clear();
  cameraTriangles.clear();
  if (!f.HasBytes(4)) return Refuse(error, "WLD : camera points past the end");
  const uint32_t points = f.ReadU32();
  if (points > static_cast<uint32_t>(kMaxCameraPoints)) return Refuse(error, "WLD : bad camera point count");
  // The second test adds the 4 bytes of the triangle count that follows: 3 points need 3 x 8 + 4 =
  // 28 bytes.
  if (!f.HasBytes(points, 8) || !f.HasBytes(points * 8 + 4)) return Refuse(error, "WLD : camera points past the end");
  cameraPoints.resize(points);
  for (auto& p : cameraPoints) {
    p[0] = static_cast<int32_t>(f.ReadU32());
    p[1] = static_cast<int32_t>(f.ReadU32());
  }
  const uint32_t triangles = f.ReadU32();
  if (triangles > static_cast<uint32_t>(kMaxCameraTriangles)) return Refuse(error, "WLD : bad camera triangle count");
  if (!f.HasBytes(triangles, 20)) return Refuse(error, "WLD : camera triangles past the end");
  cameraTriangles.resize(triangles);
  for (CameraZoneTriangle& t : cameraTriangles) {
    t.a = f.ReadU32();
    t.b = f.ReadU32();
    t.c = f.ReadU32();
    t.camera = f.ReadU32();
    t.floorHeight = f.ReadF32();
    if (t.a >= points || t.b >= points || t.c >= points) return Refuse(error, "WLD : bad camera point index");
    // The index is tested first, so that the type is asked only of an object that exists. Cameras
    // have to be objects of type 10.
    if (t.camera >= objects.size() || objects[t.camera]->TypeId() != 10)
      return Refuse(error, "WLD : bad camera number");
    if (!std::isfinite(t.floorHeight) || std::fabs(t.floorHeight) > 1.0e6f)
      return Refuse(error, "WLD : bad camera floor height");
  }
  return true;
}

// Sets the path pointers for currentConfig, which counts from 1. A path without nodes becomes
// currentPath only. With nodes, flag 4 makes it the race path, and flag 1 on top of that the AI
// path: flags 5 set both, flags 4 only racePath, flags 1 alone neither. Has to run again whenever
// currentConfig changes or `configs` is refilled, as the pointers would otherwise refer to the
// wrong path or to freed memory.
void TrackWorld::SelectPaths() {
  currentPath = pathWithNodes = aiPath = racePath = nullptr;
  if (currentConfig < 1 || currentConfig > static_cast<int32_t>(configs.size())) return;
  currentPath = &configs[static_cast<size_t>(currentConfig - 1)].path;
  if (currentPath->nodes.empty()) return;
  pathWithNodes = currentPath;
  if (currentPath->flags & 4) {
    racePath = currentPath;
    if (currentPath->flags & 1) {
      aiPath = currentPath;
    } else {
      // A point-to-point race is driven once.
      gHostRace.raceLength = 1;
      Session().SetOneLapRace();
    }
  }
}

// False as well when there is no race path, so it means something only after SelectPaths.
bool TrackWorld::IsRallycross() const { return racePath && racePath->drivableFraction < 0.7f; }

// Turns the current configuration's path round in place and toggles `reversed`, so a second call
// turns it back. A path without flag 8 is left alone, flag included; a configuration out of range
// just clears `reversed`. Callers have to keep `reversed` in step with the real order of the
// nodes, since nothing else records it.
void TrackWorld::ReversePath() {
  if (currentConfig < 1 || currentConfig > static_cast<int32_t>(configs.size())) {
    reversed = 0;
    return;
  }
  TrackConfig& config = configs[static_cast<size_t>(currentConfig - 1)];
  TrackPath& path = config.path;
  if (!(path.flags & 8)) return;
  ReversePathNodes(path.nodes);
  ReversePathNodes(path.secondNodes);
  for (IdList& list : path.base) list.ReverseFlagBits();
  reversed = reversed ? 0 : 1;
  // Widened before multiplying, so the product of width and height cannot overflow 32 bits.
  const int64_t block = static_cast<int64_t>(config.blockWidth) * config.blockHeight;
  for (PathLightScheme& scheme : path.schemes) {
    const int64_t n = static_cast<int64_t>(scheme.pixels.size());
    if (n == 0) continue;
    // A block size outside 0..n would rotate past the arrays' ends: it is
    // taken modulo the entry count.
    const int64_t b = ((block % n) + n) % n;
    // Reversing and then rotating left by b reverses the first n - b entries among themselves and
    // the last b among themselves. With n = 6 and b = 2, 0 1 2 3 4 5 becomes 5 4 3 2 1 0 and then
    // 3 2 1 0 5 4. Doing it again restores the first order, which turning a path back relies on.
    std::reverse(scheme.pixels.begin(), scheme.pixels.end());
    std::reverse(scheme.second.begin(), scheme.second.end());
    std::rotate(scheme.pixels.begin(), scheme.pixels.begin() + b, scheme.pixels.end());
    std::rotate(scheme.second.begin(), scheme.second.begin() + b, scheme.second.end());
  }
}

// Switches configuration and direction in a loaded world. If the path asked for cannot be
// reversed, `reversed` stays 0 and the configuration is selected forward.
void TrackWorld::SelectConfig(int32_t configuration, int32_t reverse) {
  const int32_t count = static_cast<int32_t>(configs.size());
  // With no configurations both limits are 0, and 0 then stands for "none"; a lower limit of 1
  // would lie above the upper one, which std::clamp does not allow.
  configuration = std::clamp(configuration, count > 0 ? 1 : 0, count);
  const int32_t wantReversed = reverse ? 1 : 0;
  if (configuration == currentConfig && wantReversed == reversed) return;
  // The path being left is put back into file order first. ReversePath works on currentConfig, so
  // this has to happen before currentConfig changes, or the old path would stay reversed with
  // nothing to show it.
  if (reversed) ReversePath();
  LampsOff();
  ForgetLampMaterials();
  currentConfig = configuration;
  if (configuration != 0 && wantReversed && (configs[static_cast<size_t>(configuration - 1)].path.flags & 8))
    ReversePath();
  SelectPaths();
  RefreshConfigObjects();
  if (configuration != 0) {
    if (aiPath) LoadPathInfo();
    FindCheckpointNodes();
  }
}

const char* TrackWorld::OwnConfigName() const {
  if (currentConfig < 1 || currentConfig > static_cast<int32_t>(configs.size())) return Tx(TX_3a_unkntype);
  return configs[static_cast<size_t>(currentConfig - 1)].header;
}

// The site table has names for configurations 1 to 8; beyond those, or for a site not in the
// table, the name from the world file is used.
const char* TrackWorld::ConfigName() const {
  const int32_t row = TrackSite::FindByName(siteName);
  if (row >= 0 && currentConfig >= 1 && currentConfig <= 8) return Tx(gTrackSites[row].configNames[currentConfig - 1]);
  return OwnConfigName();
}

// Does one stage, or part of one, and answers false while there is more to do. True means
// finished, not successful: after an error the failing call reports it and answers false, and the
// next call frees everything and answers true with loadFailed still 1. Callers have to look at
// loadFailed once this answers true.
bool TrackWorld::LoadStep() {
  if (loaderStage == 0) return true;
  auto fail = [&](const char* line) {
    errorLine = line;
    ReportReadFailure(CorruptFileText(), WorldFilePath(siteName), line, true);
    loadFailed = 1;
    return false;
  };
  if (loadFailed) {
    FreeContents();
    worldFile.Close();
    lightFile.Close();
    return true;
  }
  const uint32_t start = plat::TimeMs();
  auto budgetSpent = [&] { return static_cast<int32_t>(plat::TimeMs() - start) >= gLoadBudgetMs; };
  DataFile& f = worldFile;
  switch (loaderStage) {
    case 1: {
      if (!f.HasBytes(12 * 4 + 4)) return fail("WLD : SHORT FILE");
      for (int i = 0; i < 12; ++i) biasTable[i] = f.ReadF32();
      // The file holds 12 values; entries 12 to 16 repeat the first.
      for (int i = 12; i < 17; ++i) biasTable[i] = biasTable[0];
      const int32_t count = f.ReadI16();
      if (count < 0 || count > 15) return fail("WLD : BAD CONFIGURATION COUNT");
      const int32_t lightFileFlag = f.ReadI16();
      std::string error;
      if (!ReadConfigurations(f, count, lightFileFlag, &error)) {
        if (!lightFile.IsOpen() && lightFileFlag) worldFile.Close();
        return fail(error.c_str());
      }
      // The configuration asked for, clamped, and its direction when the
      // path can be driven reversed.
      currentConfig = count > 0 ? std::clamp(currentConfig, 1, count) : 0;
      const bool wantReversed = reversed != 0;
      // ReversePath toggles the flag and the nodes have just been read in file order, so the flag
      // has to start at 0. It becomes 1 again only if the path was really turned round.
      reversed = 0;
      if (wantReversed && currentConfig > 0 && (configs[static_cast<size_t>(currentConfig - 1)].path.flags & 8))
        ReversePath();
      SelectPaths();
      if (aiPath) LoadPathInfo();
      SetProgressText(Tx(TX_3a_prgcolrs));
      loaderStage = 2;
      return false;
    }
    case 2:
      if (!f.HasBytes(4)) return fail("WLD : SHORT FILE");
      worldFlags = f.ReadU32();
      if (WorldCellsFourColour(worldFlags)) {
        worldFlags |= kWorldOneIndexCells;
        flagsRepaired = 1;
      }
      if (!surfaces.Read(f, fileVersion)) return fail("WLD : BAD SURFACES");
      SetProgressText(Tx(TX_3a_prgdupli));
      loaderStage = 3;
      return false;
    case 3: {
      if (!f.HasBytes(12)) return fail("WLD : SHORT FILE");
      skyRadii[0] = f.ReadF32();
      skyRadii[1] = f.ReadF32();
      const uint32_t count = f.ReadU32();
      // Each record is taken as at least 28 bytes, and this is tested before the resize, so a
      // damaged count fails here instead of asking for a huge amount of memory.
      if (!f.HasBytes(count, 28)) return fail("WLD : BAD MODEL COUNT");
      sharedModels.resize(count);
      std::string error;
      for (SharedModelRecord& m : sharedModels)
        if (!m.Read(f, fileVersion, &error)) return fail(error.c_str());
      SetProgressText(Tx(TX_3a_prglgtsc));
      loaderStage = 4;
      return false;
    }
    case 4: {
      if (!f.HasBytes(4)) return fail("WLD : SHORT FILE");
      f.ReadU32();
      std::string error;
      if (!ReadEnvironments(f, &error)) return fail(error.c_str());
      ClearUnsafePictureNames();
      // Every path needs one light scheme for each environment. The paths were read in stage 1,
      // but the environment count is known only now.
      for (const TrackConfig& c : configs)
        if (c.path.schemes.size() != environments.size()) return fail("WLD : BAD LIGHT SCHEME COUNT");
      if (!f.HasBytes(4)) return fail("WLD : SHORT FILE");
      objectTarget = f.ReadU32();
      if (objectTarget > static_cast<uint32_t>(kMaxWorldObjects)) return fail("WLD : BAD OBJECT COUNT");
      stageItem = 0;
      SetProgressText(Tx(TX_3a_prgrdobs));
      loaderStage = 5;
      return false;
    }
    case 5: {
      gReadingWorldObjects = 1;
      std::string error;
      while (objects.size() < objectTarget) {
        if (budgetSpent()) break;
        std::unique_ptr<WorldObject> object = CreateWorldObject(f, fileVersion, &error);
        if (!object) {
          gReadingWorldObjects = 0;
          return fail(error.c_str());
        }
        objects.push_back(std::move(object));
        stageItem = static_cast<int32_t>(objects.size());
      }
      gReadingWorldObjects = 0;
      // The budget ran out first. The stage stays 5, and the next call goes on with the object
      // after the last one stored.
      if (objects.size() < objectTarget) return false;
      // Only now can references be checked, because an object may refer to one that comes later in
      // the file.
      if (!CheckObjectReferences(&error) || !ReadCameraZones(f, &error)) return fail(error.c_str());
      if (!f.HasBytes(16 + 8 + 4)) return fail("WLD : SHORT FILE");
      for (auto& colour : lampOnColours) {
        for (uint8_t& b : colour) b = static_cast<uint8_t>(f.ReadU8());
        colour[3] |= 1;
      }
      f.ReadU32();
      f.ReadU32();
      crowdFill = f.ReadF32();
      if (!std::isfinite(crowdFill) || crowdFill < 0.0f || crowdFill > 1.0f) return fail("WLD : BAD CROWD FILL");
      SetProgressText(Tx(TX_3a_prglgtin));
      loaderStage = 6;
      return false;
    }
    case 6: {
      std::string error;
      // The lighting comes from the separate light file when one is open, otherwise from the world
      // file right behind the data of stage 5. That is why both files stay open until here.
      if (!ReadObjectLighting(lightFile.IsOpen() ? lightFile : f, &error)) return fail(error.c_str());
      worldFile.Close();
      lightFile.Close();
      LinkCurveObjects();
      SetProgressText(Tx(TX_3a_prgbmptx));
      stageItem = 0;
      loaderStage = 7;
      return false;
    }
    case 7:
      MakeBumpMap();
      SetProgressText(Tx(TX_3a_prginicl));
      loaderStage = 8;
      return false;
    case 8:
      InitialiseColours();
      SetProgressText(Tx(TX_3a_prgchpts));
      loaderStage = 9;
      return false;
    case 9:
      CountCheckpoints();
      SetProgressText(Tx(TX_3a_prgextra));
      loaderStage = 10;
      return false;
    case 10:
      PrepareObjects(true);
      SetProgressText(Tx(TX_3a_prgstobs));
      loaderStage = 11;
      return false;
    case 11:
      SetUpStartObjects();
      SetProgressText(Tx(TX_3a_prgmapsq));
      loaderStage = 12;
      return false;
    case 12:
      BuildObjectGrid();
      SetProgressText(Tx(TX_3a_prgpthin));
      loaderStage = 13;
      return false;
    case 13:
      ResetStartSequence(nullptr);
      LoadSkyTextures();
      SetProgressText(Tx(TX_3a_prgldtex));
      stageItem = 0;
      loaderStage = 15;  // there is no stage 14
      return false;
    case 15:
      // One surface record's material and texture at a time while the
      // budget lasts; the next call goes on at the counter.
      while (stageItem < static_cast<int32_t>(surfaces.surfaces.size())) {
        if (budgetSpent()) return false;
        LoadSurfaceTexture(static_cast<size_t>(stageItem++));
      }
      stageItem = 0;
      SetProgressText(Tx(TX_3a_prgpthad));
      loaderStage = 16;
      return false;
    case 16:
      FindCheckpointNodes();
      if (buildMeshes) {
        // Nothing here moves loaderStage on after this call; without meshes the load ends at this
        // stage instead.
        StartRebuild(environmentTextures);
        return false;
      }
      break;
    case 17:
      // Gets the start time of this call, and the stage repeats until meshSubStage is back at 0.
      LoadMeshesStep(start);
      if (meshSubStage != 0) return false;
      break;
    default:
      break;
  }
  SetProgressText(Tx(TX_3a_fnshload));
  loaderStage = 0;
  return true;
}

// Checks the indices that objects hold into surfaces, shared models and other objects, so that
// later code can use them without testing. It changes nothing and stops at the first bad one.
bool TrackWorld::CheckObjectReferences(std::string* error) const {
  const size_t surfaceCount = surfaces.surfaces.size();
  // Gives null both for an index past the end and for an object that is not a strip (type 8), so
  // the cast is reached only for a real strip.
  auto strip = [&](uint32_t index) -> const StripObject* {
    if (index >= objects.size() || objects[index]->TypeId() != 8) return nullptr;
    return static_cast<const StripObject*>(objects[index].get());
  };
  for (const auto& object : objects) {
    switch (object->TypeId()) {
      case 4: {
        const auto& mesh = static_cast<const MeshObject&>(*object);
        if (mesh.modelIndex >= static_cast<int32_t>(sharedModels.size())) return Refuse(error, "WLD : bad model index");
        break;
      }
      case 8: {
        const auto& s = static_cast<const StripObject&>(*object);
        if (s.surfaceIndex >= surfaceCount) return Refuse(error, "WLD : bad strip surface");
        // Only strips with flag 1 have their source objects checked, and each source has to be a
        // strip itself.
        if (s.flags & 1)
          for (uint16_t source : s.sourceObject)
            if (!strip(source)) return Refuse(error, "WLD : bad joined strip source");
        break;
      }
      case 9: {
        const auto& c = static_cast<const CurveObject&>(*object);
        const StripObject* edge0 = strip(c.edgeObject[0]);
        const StripObject* edge1 = strip(c.edgeObject[1]);
        if (!edge0 || !edge1) return Refuse(error, "WLD : bad curve edge");
        // point0 counts in the first edge strip and point1 in the second, so each is held against
        // its own strip's point count. Both strips have to be known to exist before this loop.
        for (const CurveRecord& r : c.curves)
          if (r.point0 >= edge0->points.size() || r.point1 >= edge1->points.size())
            return Refuse(error, "WLD : bad curve point index");
        for (const BandRecord& b : c.bands)
          if (b.surfaceIndex >= surfaceCount) return Refuse(error, "WLD : bad band surface");
        break;
      }
      default:
        break;
    }
  }
  return true;
}
