// The path information file: the rubber samples of every node of the AI
// path, kept between sessions per track code.
#include <cstdio>

#include "base/datafile.h"
#include "base/report.h"
#include "world/trackworld.h"

namespace {

constexpr const char* kMagic = "QMTRST";
constexpr int32_t kVersion = 246;

void DefaultSamples(std::vector<PathNode>& nodes) {
  for (PathNode& n : nodes)
    for (int k = 0; k < 3; ++k) {
      n.samples[k].offset = static_cast<float>(k - 1);
      n.samples[k].value = 0.0f;
    }
}

}  // namespace

bool ReadPathInfoBody(DataFile& file, std::vector<PathNode>& nodes) {
  if (!file.HasBytes(4)) return false;
  const uint32_t count = file.ReadU32();
  if (count != nodes.size() || !file.HasBytes(count, 24)) return false;
  for (PathNode& n : nodes)
    for (RubberSample& s : n.samples) {
      s.offset = file.ReadF32();
      s.value = file.ReadF32();
    }
  return true;
}

void WritePathInfoBody(DataFile& file, const std::vector<PathNode>& nodes) {
  file.WriteU32(static_cast<uint32_t>(nodes.size()));
  for (const PathNode& n : nodes)
    for (const RubberSample& s : n.samples) {
      file.WriteF32(s.offset);
      file.WriteF32(s.value);
    }
}

void TrackWorld::PathInfoFileName(char* out, size_t size) const {
  char code[16];
  TrackCode(code, sizeof code);
  std::snprintf(out, size, "data\\knw\\%s.trs", code);
}

void TrackWorld::LoadPathInfo() {
  if (currentConfig < 1 || !aiPath) return;
  char name[64];
  PathInfoFileName(name, sizeof name);
  DataFile file;
  int32_t version = 0;
  file.OpenRead(nullptr, name, kMagic, version, kVersion, false);
  if (!file.IsOpen()) return;
  const bool read = ReadPathInfoBody(file, aiPath->nodes);
  file.Close();
  if (!read) {
    // A file for another node count, or one cut short: the samples start
    // again from their defaults and the next save writes the new count.
    Reports().ShowMessage("Path info changed", 0xFFFFFFFFu);
    DefaultSamples(aiPath->nodes);
  }
}

bool TrackWorld::SavePathInfo() {
  if (currentConfig < 1 || !aiPath) return false;
  char name[64];
  PathInfoFileName(name, sizeof name);
  DataFile file;
  file.OpenWrite(nullptr, name, kMagic, kVersion);
  if (!file.IsOpen()) {
    Reports().ShowFailure(name);
    return false;
  }
  WritePathInfoBody(file, aiPath->nodes);
  if (!file.Close()) {
    Reports().ShowFailure(name);
    return false;
  }
  return true;
}

void TrackWorld::SavePathInfoIfChanged() {
  if (!pathInfoChanged) return;
  if (aiPath && !aiPath->nodes.empty()) SavePathInfo();
  pathInfoChanged = 0;
}
