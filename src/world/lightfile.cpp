// The files beside the world file: the light file (the configurations'
// paths and the objects' lighting, parsed with the world file's version) and
// the path files (a configuration's second node list).
#include <cstdio>
#include <memory>

#include "base/datafile.h"
#include "world/sites.h"
#include "world/trackworld.h"

namespace {

bool Refuse(std::string* error, const char* text) {
  if (error) *error = text;
  return false;
}

// The light and path files are named with the site table's code of the
// world's site (Open has found the site), never with the caller's text.
const char* FileCode(const char* siteName) {
  const int32_t row = TrackSite::FindByName(siteName);
  return row >= 0 ? gTrackSites[row].shortCode : "";
}

}  // namespace

// Fills one configuration per entry from two sources read in step: headers and block sizes always
// come from the world file, the path from the light file when one is open. A missing light file is
// an error only when the flag asks for it.
bool TrackWorld::ReadConfigurations(DataFile& f, int32_t count, int32_t lightFileFlag, std::string* error) {
  if (lightFileFlag) {
    char path[64];
    std::snprintf(path, sizeof path, "data\\wld\\%s.lgh", FileCode(siteName));
    int32_t lightVersion = 0;
    lightFile.OpenRead(nullptr, path, "QMLGHT", lightVersion, kWorldFileVersion, false);
    if (!lightFile.IsOpen()) return Refuse(error, (std::string("WLD : MISSING FILE ") + path).c_str());
  }
  // Without a light file the path lies in the world file itself, between the header and the block
  // size, so the order of the reads below must stay.
  DataFile& paths = lightFile.IsOpen() ? lightFile : f;
  configs.resize(static_cast<size_t>(count));
  for (size_t i = 0; i < configs.size(); ++i) {
    TrackConfig& c = configs[i];
    if (!f.HasBytes(16)) return Refuse(error, "WLD : SHORT FILE");
    f.ReadBytes(c.header, 16);
    // The 16 bytes on file need not hold a terminator, so one is put after them.
    c.header[16] = 0;
    if (!c.path.Read(paths, fileVersion)) return Refuse(error, "WLD : BAD PATH");
    if (!f.HasBytes(4)) return Refuse(error, "WLD : SHORT FILE");
    c.blockWidth = f.ReadI16();
    c.blockHeight = f.ReadI16();
    // Path files are numbered from 1, so configuration 0 asks for the file ending in 1. A path
    // that already has its second nodes needs no file.
    if (c.path.secondNodes.empty() && !ReadPathFile(static_cast<int32_t>(i) + 1, c.path, error)) return false;
  }
  return true;
}

bool TrackWorld::ReadPathFile(int32_t configuration, TrackPath& path, std::string* error) {
  char name[64];
  std::snprintf(name, sizeof name, "data\\pth\\%s%d.pth", FileCode(siteName), configuration);
  DataFile file;
  int32_t version = 0;
  file.OpenRead(nullptr, name, "QMPATH", version, 251, false);
  if (!file.IsOpen()) return true;  // no path file: the list stays empty
  // A file of any other version is treated like a missing one: no error, and the list stays empty.
  if (version != 250 && version != 251) return true;
  if (!file.HasBytes(12)) return Refuse(error, "WLD : BAD PATH FILE");
  const uint32_t flags = file.ReadU32();
  file.ReadU32();
  const int32_t count = file.ReadI16();
  file.ReadI16();
  // Every node takes at least 60 bytes on file.
  if (count < 0 || !file.HasBytes(static_cast<uint64_t>(count), 60)) return Refuse(error, "WLD : BAD PATH FILE");
  // Nodes are gathered apart and moved in at the end, so a failure halfway does not leave a
  // partial list in the path.
  std::vector<PathNode> nodes(static_cast<size_t>(count));
  for (PathNode& n : nodes)
    if (!n.Read(file, version, (flags & 0x10) != 0)) return Refuse(error, "WLD : BAD PATH FILE");
  path.secondNodes = std::move(nodes);
  return true;
}

bool TrackWorld::ReadObjectLighting(DataFile& f, std::string* error) {
  std::vector<ModelObject*> solid;
  for (auto& object : objects)
    if (object->IsSolid())
      if (auto* model = dynamic_cast<ModelObject*>(object.get())) solid.push_back(model);
  // ReadLighting refuses an environment without a slot, so the slots must exist before the first
  // record is read.
  for (ModelObject* model : solid) model->AllocateLighting(environments.size());
  // Each record takes at least 8 bytes.
  if (!f.HasBytes(static_cast<uint64_t>(solid.size()) * environments.size(), 8))
    return Refuse(error, "WLD : lighting past the end");
  // The file holds all objects of environment 0, then all of environment 1, and so on. The object
  // order is that of the list, so skipping or reordering one would shift every later record.
  for (size_t e = 0; e < environments.size(); ++e)
    for (ModelObject* model : solid)
      if (!model->ReadLighting(f, fileVersion, e, error)) return false;
  return true;
}

void WriteObjectLighting(DataFile& f, const WorldObject& object, size_t environment) {
  const auto* model = dynamic_cast<const ModelObject*>(&object);
  // An object without lighting still writes a record, a zero flag word and a zero value. These 8
  // bytes are the smallest record ReadLighting takes and keep the sequence in step.
  if (!model || environment >= model->lighting.size()) {
    f.WriteU32(0);
    f.WriteF32(0.0f);
    return;
  }
  const EnvironmentLighting& e = model->lighting[environment];
  const bool levels = (e.flags & 2) && e.levels;
  // Bit 2 marks levels held in memory and is not written; bit 1 announces them on file. Flags 3
  // are therefore written as 1, and ReadLighting sets bit 2 again.
  f.WriteU32(levels ? (e.flags & ~2u) | 1u : 0u);
  if (levels) {
    for (int32_t level = 0; level < 4; ++level) {
      const LevelLighting& l = e.levels[level];
      f.WriteU32(static_cast<uint32_t>(l.a.size()));
      for (uint32_t w : l.a) f.WriteU32(w);
      f.WriteU32(static_cast<uint32_t>(l.b.size()));
      for (uint32_t w : l.b) f.WriteU32(w);
      f.WriteU32(static_cast<uint32_t>(l.c.size()));
      // The extra word exists only with a non-empty third array, just as ReadLighting expects it.
      if (!l.c.empty()) {
        f.WriteU32(l.wordC);
        for (uint32_t w : l.c) f.WriteU32(w);
      }
    }
  }
  f.WriteF32(e.value);
}

// Writes the 12 bytes that ReadPathFile checks for first (flags, a zero word, the count, a zero
// half-word), then the nodes. Flag 0x10 chooses the node form for writing and reading alike, so it
// must match the nodes that follow.
void WritePathFileBody(DataFile& f, uint32_t flags, const std::vector<PathNode>& nodes) {
  f.WriteU32(flags);
  f.WriteU32(0);
  f.WriteU16(static_cast<uint32_t>(nodes.size()));
  f.WriteU16(0);
  for (const PathNode& n : nodes) n.Write(f, (flags & 0x10) != 0);
}
