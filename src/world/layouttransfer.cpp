/*
 * Fills the send state gLayoutSend from a layout file, then turns it into blocks that are queued
 * as game packets, one per step. LoadLayout queues the clear edit before StartLayoutSend sends the
 * first block, so the blocks arrive at an emptied layout. ContinueLayoutSend moves the stream on
 * and closes it with packet 23, while ReceiveLayoutPacket puts the records of each block into the
 * world, on the host as on a guest. The join functions build the same blocks from the placed
 * objects and circles in memory and do not touch the stream.
 */
#include "world/layouttransfer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/debuglog.h"
#include "net/catalogue.h"
#include "net/connections.h"
#include "net/network.h"
#include "net/transport.h"
#include "platform/files.h"
#include "services/sound.h"
#include "services/world.h"
#include "vehicle/stepoutputs.h"
#include "world/layoutfile.h"
#include "world/layouts.h"
#include "world/trackworld.h"
#include "world/worldobject.h"

namespace {

void QueueOwnTrackLoaded() {
  const uint8_t loaded[4] = {23, 0, 0, 0};
  QueueGamePacket(loaded, 4);
  FlushGamePackets(1);
}

// Capped by the list size because LayoutRecordAt subtracts the result from that size to find the
// first layout object; a larger count would give a negative index.
int32_t LayoutObjectsPlaced(const TrackWorld& world) {
  return std::min(world.layoutObjectCount, static_cast<int32_t>(world.objects.size()));
}

// Steps 3 of a transfer: the first block, or the own track-loaded mark.
void StartLayoutSend() {
  if (LayoutStreaming()) {
    Network().SetTrackChangeState(2);
    // Outlives the stream: after the last block no records are left, and this mark still lets
    // ContinueLayoutSend reach its closing step.
    gLayoutSend.awaited = true;
    SendLayoutPacket();
    return;
  }
  Network().SetTrackChangeState(0);
  QueueOwnTrackLoaded();
}

}  // namespace

bool NewestTrackLayout(std::string& title) {
  char pattern[64];
  MakeLayoutSearchPattern(pattern, sizeof pattern);
  const std::string p = pattern;
  const size_t slash = p.find_last_of('\\');
  if (slash == std::string::npos) return false;
  const plat::FolderEntry* newest = nullptr;
  const std::vector<plat::FolderEntry> entries = plat::ListFolder(p.substr(0, slash), p.substr(slash + 1));
  for (const plat::FolderEntry& e : entries)
    if (!e.isFolder && (!newest || e.NewerThan(*newest))) newest = &e;
  // Four characters are the extension, so a name that short would give an empty title.
  if (!newest || newest->name.size() <= 4) return false;
  title = newest->name.substr(0, newest->name.size() - 4);
  return true;
}

int32_t LayoutRecordCount() {
  const TrackWorld* world = gTrackWorld;
  return (world ? LayoutObjectsPlaced(*world) : 0) + gLayoutCircleCount;
}

LayoutObjectRecord LayoutRecordAt(int32_t i) {
  LayoutObjectRecord r;
  const TrackWorld* world = gTrackWorld;
  const int32_t placed = world ? LayoutObjectsPlaced(*world) : 0;
  if (i >= 0 && i < placed) {
    // Layout objects are the tail of the object list. With 500 objects of which 20 are placed,
    // record 0 is object 480, record 19 is object 499 and record 20 is the first circle.
    const int32_t first = static_cast<int32_t>(world->objects.size()) - placed;
    const WorldObject* o = world->objects[static_cast<size_t>(first + i)].get();
    // An object of another type leaves the record as constructed, so the indices after it do not
    // shift.
    if (o->TypeId() == 4) MakeLayoutObjectRecord(r, static_cast<const MeshObject&>(*o));
  } else if (i >= placed && i - placed < gLayoutCircleCount) {
    r = gLayoutCircles[i - placed].record;
  }
  return r;
}

// Rounds up: 33 records give (33 + 15) / 16 = 3 blocks, and 0 records give none.
int32_t LayoutJoinBlockCount() { return (LayoutRecordCount() + kLayoutBlockRecords - 1) / kLayoutBlockRecords; }

bool MakeLayoutJoinBlock(int32_t block, uint8_t out[kLayoutBlockBytes]) {
  const int32_t total = LayoutRecordCount();
  const int32_t first = block * kLayoutBlockRecords;
  if (block < 0 || first >= total) return false;
  // With 33 records block 2 starts at 32, holds one record and is flagged last because 32 + 1 is
  // the total; block 3 would start at 48 and is refused.
  const int32_t n = std::min(kLayoutBlockRecords, total - first);
  uint8_t records[kLayoutBlockRecords * kLayoutRecordBytes];
  for (int32_t i = 0; i < n; ++i) LayoutRecordAt(first + i).ToBytes(records + i * kLayoutRecordBytes);
  return BuildLayoutBlock(records, n, first + n == total, out) == kLayoutBlockBytes;
}

bool LoadLayout(const char* name) {
  char path[256];
  if (!LayoutFilePath(name, path, sizeof path)) {
    std::string line = "Layout name refused : ";
    for (const char* p = name ? name : ""; *p && line.size() < 80; ++p)
      line += static_cast<unsigned char>(*p) < 0x20 ? '?' : *p;
    ReportFailure(line.c_str());
    return false;
  }
  // The stream has one file object, so a stream still running must end before the next file is
  // opened into it.
  StopLayoutStream();
  DataFile& file = gLayoutSend.file;
  file.OpenRead(nullptr, path, kLayoutFileMagic, gLayoutSend.version, kLayoutFileVersion, true);
  if (!file.IsOpen()) return false;
  LayoutBodyHead head;
  if (!ReadLayoutBodyHead(file, path, head)) {
    file.Close();
    return false;
  }
  char code[16] = {};
  World().TrackCode(code, sizeof code);
  SetLayoutName(name, code);
  // Queued only once the head has been accepted, so a file refused above leaves the placed layout
  // as it is.
  SendLayoutClear();
  gLayoutSend.recordsLeft = head.count;
  gLayoutSend.legacyScale = head.legacyScale;
  gLayoutRaceLength = std::max(head.raceLength, 1);
  DebugLogf("Layout : loading %s, %d records", path, head.count);
  // Without records SendLayoutPacket returns at once and would never close the file.
  if (head.count == 0) file.Close();
  return head.count > 0;
}

void LoadLayoutAndSend(const char* name) {
  ClearTrackLoadedMarks();
  // The result is not needed, since StartLayoutSend asks the stream itself whether there is
  // anything to send.
  LoadLayout(name);
  StartLayoutSend();
}

void LoadNewestTrackLayout(bool hotLapping) {
  ClearTrackLoadedMarks();
  std::string title;
  if (!hotLapping && NewestTrackLayout(title)) LoadLayout(title.c_str());
  StartLayoutSend();
}

void SendLayoutPacket() {
  if (!LayoutStreaming()) return;
  const int32_t n = std::min(gLayoutSend.recordsLeft, kLayoutBlockRecords);
  uint8_t records[kLayoutBlockRecords * kLayoutRecordBytes];
  gLayoutLegacyScale = gLayoutSend.legacyScale;
  for (int32_t i = 0; i < n; ++i)
    ReadLayoutRecord(gLayoutSend.file, gLayoutSend.version).ToBytes(records + i * kLayoutRecordBytes);
  gLayoutLegacyScale = 0;
  // A file of 40 records goes out as 16, 16 and 8, leaving 24, 8 and 0.
  gLayoutSend.recordsLeft -= n;
  const bool last = gLayoutSend.recordsLeft == 0;
  if (last) gLayoutSend.file.Close();
  uint8_t packet[kLayoutBlockBytes];
  BuildLayoutBlock(records, n, last, packet);
  QueueGamePacket(packet, kLayoutBlockBytes);
  FlushGamePackets(1);
}

void ReceiveLayoutPacket(const uint8_t* packet, int32_t length, int32_t sender) {
  LayoutBlockPacket block;
  if (!ReadLayoutBlock(packet, length, block) || block.count == 0) return;
  const bool own = sender == gOwnConnection;
  bool rebuild = false, start = false;
  for (int32_t i = 0; i < block.count; ++i)
    AddLayoutObject(LayoutObjectRecord::FromBytes(block.objects[i]), false, false, &rebuild,
                    &start, sender);
  // Limited to the own connection so that one copy queues the race length, not every receiver. It
  // goes low byte first: 300 is sent as 0x2C, 0x01.
  if (start && own) {
    const uint8_t laps[4] = {28, 0, static_cast<uint8_t>(gLayoutRaceLength & 0xFF),
                             static_cast<uint8_t>((gLayoutRaceLength >> 8) & 0xFF)};
    QueueGamePacket(laps, 4);
  }
  TrackWorld* world = gTrackWorld;
  // Done once for the whole block, after its last record, instead of once per record.
  if (rebuild && world) world->RebuildMovableGrid();
  if (!block.last) return;
  if (LayoutStreaming()) {
    Sound().PlayUiSound(UiSound::kInvalidKey);
    ReportFailure("Unexpected end of file");
    StopLayoutStream();
    SendLayoutClear();
  }
  if (!own) {
    gLayoutState = 0;
    gLayoutName[0] = '\0';
  }
  CheckLayoutControlObjects(own);
}

bool LayoutSendAwaited() { return gLayoutSend.awaited; }

void ContinueLayoutSend() {
  if (LayoutStreaming()) {
    SendLayoutPacket();
    return;
  }
  // Either sign of waiting is enough to finish. Both are cleared below, so a later call does not
  // queue packet 23 again.
  if (!gLayoutSend.awaited && Network().TrackChangeState() != 2) return;
  gLayoutSend.awaited = false;
  Network().SetTrackChangeState(0);
  QueueOwnTrackLoaded();
}
