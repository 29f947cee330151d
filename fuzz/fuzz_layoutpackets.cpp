// Layout packets 45 and 46 over arbitrary bytes (byte 0: the origin, 0 the
// own connection, 1 an administrator, 2 another guest; byte 1: bit 0 a
// layout stream of this copy is running, bit 1 the packet is a 46, else a
// 45; the rest the packet after its type byte) through the session's
// processor on a world without graphics: the layout never holds more than
// 512 objects or 96 circles, and a stream never has records below zero.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "base/runstate.h"
#include "net/connections.h"
#include "net/transport.h"
#include "race/sessionpackets.h"
#include "world/layoutdata.h"
#include "world/layoutfile.h"
#include "world/layouts.h"
#include "world/layouttransfer.h"
#include "world/trackworld.h"

namespace {

TrackWorld& FuzzWorld() {
  static TrackWorld* world = [] {
    gRunMode = RunMode::kNoGraphics;
    auto* w = new TrackWorld;
    for (int i = 0; i < 3; ++i) w->sharedModels.emplace_back().flags[2] = 1;
    gTrackWorld = w;
    ResetMultiplayerSession(3, 0);
    gConnections[1].admin = 1;
    return w;
  }();
  return *world;
}

// A file of 20 chalk records for the running stream.
const uint8_t* StreamImage(size_t* size) {
  static const std::vector<uint8_t> image = [] {
    std::vector<uint8_t> b = {'V', 'T', 'L', 'L', 'Y', 'T', 0, 251};
    for (int i = 0; i < 20; ++i) {
      const uint8_t r[8] = {static_cast<uint8_t>(i * 40), 0, 0, 0, 0, 0, 2, 128};
      b.insert(b.end(), r, r + 8);
    }
    return b;
  }();
  *size = image.size();
  return image.data();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  TrackWorld& world = FuzzWorld();
  const int32_t origin = data[0] % 3;
  StopLayoutStream();
  gLayoutSend.awaited = false;
  if (data[1] & 1) {
    size_t n = 0;
    const uint8_t* image = StreamImage(&n);
    gLayoutSend.file.OpenMemory(image, n, gLayoutSend.version);
    gLayoutSend.recordsLeft = 20;
    gLayoutSend.awaited = true;
  }
  std::vector<uint8_t> packet(data + 1, data + size);
  packet[0] = (data[1] & 2) ? 46 : 45;
  ProgramPacketProcessors().ProcessSessionPacket(packet.data(), static_cast<int32_t>(packet.size()), origin);
  gOutgoingUsed = kFrameBlockHead;
  gConnections[gOwnConnection].ringRead = gConnections[gOwnConnection].ringWrite;
  if (world.layoutObjectCount > kLayoutObjectsMax || gLayoutCircleCount > kLayoutCirclesMax) std::abort();
  if (static_cast<size_t>(world.layoutObjectCount) != world.objects.size()) std::abort();
  if (gLayoutSend.recordsLeft < 0 || LayoutRecordCount() > kLayoutObjectsMax + kLayoutCirclesMax) std::abort();
  return 0;
}
