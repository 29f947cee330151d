#include "world/trackworld.h"

#include <cstdio>

#include "base/report.h"
#include "base/runstate.h"
#include "base/texts.h"
#include "base/textutil.h"
#include "world/sites.h"

TrackWorld* gTrackWorld = nullptr;

TrackWorld::TrackWorld() = default;

TrackWorld::~TrackWorld() {
  FreeContents();
  if (gTrackWorld == this) gTrackWorld = nullptr;
}

void TrackWorld::SetProgressText(const char* text) { CopyToField(progressText, text, sizeof progressText); }

void TrackWorld::FreeContents() {
  loaderStage = 0;
  for (auto& object : objects) object->Destroy();
  objects.clear();
}

bool TrackWorld::Open(const char* name, const char* code, int32_t meshes, int32_t envTextures, int32_t configuration,
                      int32_t reverse, int32_t environment) {
  CopyToField(siteCode, code ? code : "", sizeof siteCode);
  CopyToField(siteName, name ? name : "", sizeof siteName);
  if (TrackSite::FindByName(siteName) < 0) {
    Reports().ShowMessage(Tx(TX_3a_trckunkn), 0xFFFFFFFFu);
    return false;
  }
  char path[64];
  std::snprintf(path, sizeof path, "data\\wld\\%s.wld", siteName);
  worldFile.OpenRead(nullptr, path, "QMWORL", fileVersion, kWorldFileVersion, false);
  if (!worldFile.IsOpen()) {
    Reports().ShowMessage(Tx(TX_3a_trcknofn), 0xFFFFFFFFu);
    return false;
  }
  if (fileVersion < kOldestWorldFileVersion) {
    Reports().ShowMessage(Tx(TX_3a_trckobso), 0xFFFFFFFFu);
    worldFile.Close();
    return false;
  }
  currentConfig = configuration;
  environmentTextures = envTextures;
  buildMeshes = RunModeHasGraphics() ? meshes : 0;
  reversed = reverse;
  currentEnvironment = environment;
  FreeContents();
  gTrackWorld = this;
  SetProgressText(Tx(TX_3a_prgpaths));
  loaderStage = 1;
  return true;
}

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

uint32_t TrackWorld::ActiveConfigBit() const {
  const int32_t c = currentConfig < 0 ? 0 : (currentConfig > 15 ? 15 : currentConfig);
  return 1u << (c + (reversed ? 16 : 0));
}

void TrackWorld::TrackCode(char* out, size_t size) const {
  if (!out || !size) return;
  std::snprintf(out, size, "%s%d%s", siteCode, currentConfig, reversed ? "R" : "");
}
