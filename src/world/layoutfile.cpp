/*
 * Saves the current layout to a file and reads layout files back record by record. Writing goes
 * from the name check to the path, the header and the body, whose records come from
 * LayoutRecordAt. Reading takes the head first, then converts the records to current units and
 * passes them to AddLayoutObject. ReadLayoutRecord takes the scaling from gLayoutLegacyScale, so a
 * caller must set that flag before the first record and clear it after the last.
 */
#include "world/layoutfile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/fixedmath.h"
#include "services/session.h"
#include "services/world.h"
#include "vehicle/stepoutputs.h"
#include "world/layouts.h"
#include "world/layouttransfer.h"
#include "world/sites.h"
#include "world/trackworld.h"

const char kLayoutFileMagic[] = "VTLLYT";
LayoutStream gLayoutSend;

bool LayoutStreaming() { return gLayoutSend.recordsLeft > 0; }

// The zero count is what LayoutStreaming tests, so the stream counts as over as soon as this is
// set.
void StopLayoutStream() {
  gLayoutSend.recordsLeft = 0;
  gLayoutSend.file.Close();
}

bool LayoutNameAllowed(const char* name) {
  if (!name || !name[0]) return false;
  if (std::strstr(name, "..")) return false;
  for (const char* p = name; *p; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c < 0x20 || c == 0x7F || c == '/' || c == '\\') return false;
  }
  return true;
}

bool LayoutFilePath(const char* name, char* out, size_t size) {
  if (!LayoutNameAllowed(name)) return false;
  const int n = std::snprintf(out, size, "data\\layout\\%s.lyt", name);
  // snprintf returns the length it needed, so a result of `size` or more means the path was cut
  // and must not be opened.
  return n > 0 && static_cast<size_t>(n) < size;
}

namespace {

void RefuseName(const char* name) {
  std::string line = "Layout name refused : ";
  // The 80 characters include the message prefix, and control characters are shown as question
  // marks to keep a bad name on one line.
  for (const char* p = name ? name : ""; *p && line.size() < 80; ++p)
    line += static_cast<unsigned char>(*p) < 0x20 ? '?' : *p;
  ReportFailure(line.c_str());
}

int32_t ScaledCoordinate(int32_t v) {
  return gLayoutLegacyScale ? RoundToInt(static_cast<float>(v) * kLayoutLegacyScale) : v;
}

}  // namespace

// The count must match the records that follow, because the reader checks it against the bytes
// left in the file.
void WriteLayoutBody(DataFile& file) {
  const int32_t n = LayoutRecordCount();
  file.WriteU16(static_cast<uint32_t>(n));
  file.WriteU8(static_cast<uint32_t>(gHostRace.raceLength));
  file.WriteU8(1);
  uint8_t bytes[kLayoutRecordBytes];
  for (int32_t i = 0; i < n; ++i) {
    LayoutRecordAt(i).ToBytes(bytes);
    file.WriteBytes(bytes, kLayoutRecordBytes);
  }
}

bool SaveLayout(const char* name, ScreenBase* screen) {
  char path[256];
  if (!LayoutFilePath(name, path, sizeof path)) {
    RefuseName(name);
    return false;
  }
  DataFile file;
  file.OpenWrite(screen, path, kLayoutFileMagic, kLayoutFileVersion);
  if (!file.IsOpen()) return false;
  WriteLayoutBody(file);
  // The state and name change only after the close has succeeded, so a failed write leaves the
  // layout marked as it was.
  if (!file.Close()) return false;
  gLayoutState = 1;
  std::snprintf(gLayoutName, sizeof gLayoutName, "%s", name);
  return true;
}

bool WriteEmptyLayout(const char* path) {
  DataFile file;
  file.OpenWrite(nullptr, path, kLayoutFileMagic, kLayoutFileVersion);
  if (!file.IsOpen()) return false;
  file.WriteU16(0);
  file.WriteU8(static_cast<uint32_t>(gHostRace.raceLength));
  file.WriteU8(1);
  return file.Close();
}

// Both forms take 8 bytes, but the older one has a 16-bit Z and no flags, so its records can't
// carry control objects or restricted areas.
LayoutObjectRecord ReadLayoutRecord(DataFile& file, int32_t version) {
  LayoutObjectRecord r;
  int32_t x, y, z;
  if (version >= kLayoutRecordsVersion) {
    uint8_t bytes[kLayoutRecordBytes];
    file.ReadBytes(bytes, kLayoutRecordBytes);
    r = LayoutObjectRecord::FromBytes(bytes);
    x = r.x, y = r.y, z = r.z;
  } else {
    x = file.ReadI16();
    y = file.ReadI16();
    // The shift turns sixteenths of a metre into quarters, so 40 (2.5 m) becomes 10. The clamp
    // keeps tall values from wrapping in the signed byte.
    z = std::clamp(file.ReadI16() >> 2, -128, 127);
    r.flags = 0;
    r.index = static_cast<uint8_t>(file.ReadU8());
    r.heading = static_cast<uint8_t>(file.ReadU8());
  }
  // With the legacy scale on, 1000 becomes 927. Rounding happens in 32 bits and the clamp precedes
  // the narrowing.
  r.x = static_cast<int16_t>(std::clamp(ScaledCoordinate(x), -32768, 32767));
  r.y = static_cast<int16_t>(std::clamp(ScaledCoordinate(y), -32768, 32767));
  r.z = static_cast<int8_t>(std::clamp(ScaledCoordinate(z), -128, 127));
  return r;
}

bool ReadLayoutBodyHead(DataFile& file, const char* fileName, LayoutBodyHead& out) {
  out.count = file.ReadI16();
  // The 2 extra bytes are the race length and the flag. A count of 3 therefore needs 26 bytes
  // still to come.
  if (out.count < 0 || !file.HasBytes(static_cast<uint64_t>(out.count) * kLayoutRecordBytes + 2)) {
    std::string line = "Layout file refused (record count) : ";
    line += fileName ? fileName : "";
    ReportFailure(line.c_str());
    return false;
  }
  out.raceLength = file.ReadU8();
  const int32_t flag = file.ReadU8();
  const TrackWorld* world = gTrackWorld;
  const TrackSite* site = world ? TrackSite::FindByCode(world->siteCode) : nullptr;
  // Scaling needs three things together: flag bit 0 clear, a known site for the loaded world, and
  // that site marked as rescaled.
  out.legacyScale = (flag & 1) == 0 && site && site->rescaled ? 1 : 0;
  return true;
}

bool ReadLayoutObjects(DataFile& file, int32_t version, bool setRaceLength, bool add, const char* fileName) {
  LayoutBodyHead head;
  // A refused head returns before the race length or the placed layout is touched.
  if (!ReadLayoutBodyHead(file, fileName, head)) return false;
  const int32_t count = head.count;
  if (setRaceLength) gHostRace.raceLength = head.raceLength;
  TrackWorld* world = gTrackWorld;
  gLayoutLegacyScale = head.legacyScale;
  if (add && world) world->ClearLayout();
  // One flag collects the rebuild requests of all records, so the movable grid is rebuilt once at
  // the end and not per object.
  bool rebuild = false;
  for (int32_t i = 0; i < count; ++i) {
    const LayoutObjectRecord r = ReadLayoutRecord(file, version);
    if (add) AddLayoutObject(r, false, false, &rebuild, nullptr, -1);
  }
  // Cleared here because the flag is global and would otherwise scale records read later.
  gLayoutLegacyScale = 0;
  if (add) {
    if (rebuild && world) world->RebuildMovableGrid();
    CheckLayoutControlObjects(false);
  }
  return true;
}

// A refused name or a bad body leaves the state and name alone, while a file that can't be opened
// resets both to no layout.
int32_t LoadTrainingLayout(const char* name) {
  if (!LayoutNameAllowed(name)) {
    RefuseName(name);
    return 0;
  }
  char path[256];
  const int n = std::snprintf(path, sizeof path, "data\\training\\%s.lyt", name);
  if (n <= 0 || static_cast<size_t>(n) >= sizeof path) {
    RefuseName(name);
    return 0;
  }
  DataFile file;
  int32_t version = 0;
  file.OpenRead(nullptr, path, kLayoutFileMagic, version, kLayoutFileVersion, true);
  if (!file.IsOpen()) {
    gLayoutState = 0;
    gLayoutName[0] = '\0';
    return 0;
  }
  const bool read = ReadLayoutObjects(file, version, true, true, path);
  file.Close();
  if (!read) return 0;
  gLayoutState = 1;
  std::snprintf(gLayoutName, sizeof gLayoutName, "%s", name);
  return 1;
}

// Does nothing without a buffer; the code array starts zeroed, so it is a valid string before
// TrackCode fills it.
void MakeLayoutSearchPattern(char* out, size_t size) {
  if (!out || !size) return;
  char code[16] = {};
  World().TrackCode(code, sizeof code);
  MakeLayoutSearchPatternFor(code, out, size);
}

void MakeLayoutSearchPatternFor(const char* trackCode, char* out, size_t size) {
  if (!out || !size) return;
  std::snprintf(out, size, "data\\layout\\%s_*.lyt", trackCode ? trackCode : "");
}
