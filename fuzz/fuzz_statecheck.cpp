// The state-check and program-check packets over arbitrary bytes: byte 0
// chooses the type (36, 47, 41, 59, 61, 62), byte 1 the origin connection
// (some outside the session), bit 0 of byte 2 host or guest and bit 1 the
// first guest's in-sync mark, the rest the packet (its type byte
// overwritten). Each goes through the program's processors on a live
// session of three connections and two kit cars; the connection records
// stay within their ranges.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "base/qmeobject.h"
#include "kit/cardefs.h"
#include "kit/meshes.h"
#include "net/connections.h"
#include "net/transport.h"
#include "race/racestate.h"
#include "race/sessionpackets.h"
#include "race/statecheck.h"
#include "services/session.h"
#include "vehicle/car.h"
#include "vehicle/catalogue.h"

namespace {

void SetUpSession() {
  static std::vector<std::unique_ptr<QmeObject>> bodies;
  static std::unique_ptr<Car> cars[2];
  if (cars[0]) return;
  for (int i = 0; i < kBodyModelCount; ++i) {
    bodies.push_back(std::make_unique<QmeObject>(kit::MakeBodyModel(i)));
    gBodyObjects[i] = bodies.back().get();
  }
  Provider<PacketProcessorProvider>::Install(&ProgramPacketProcessors());
  ResetMultiplayerSession(3, 0);
  gMultiplayerOn = 1;
  gGameMode = GameMode::kLive;
  gRaceState = RaceState{};
  gRaceState.slotCount = 2;
  for (int i = 0; i < 2; ++i) {
    const std::vector<uint8_t> image = kit::MakeCarDefinitionImage(i);
    cars[i].reset(CreateCarFromImage(image.data(), image.size(), gCarCodes[i], 0, nullptr, 0, nullptr));
    if (!cars[i]) std::abort();
    gRaceState.slots[i].car = cars[i].get();
    gRaceState.slots[i].info.playerId = static_cast<uint8_t>(i + 1);
    gRaceState.slots[i].info.connectionIndex = static_cast<uint8_t>(i);
  }
  for (int c = 0; c < 3; ++c) gConnections[c].id = static_cast<uint8_t>(c);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4 || size > 3 + 256) return 0;
  SetUpSession();
  static const uint8_t kTypes[6] = {36, 47, 41, 59, 61, 62};
  std::vector<uint8_t> packet(data + 3, data + size);
  packet[0] = kTypes[data[0] % 6];
  const int32_t origin = data[1] % 6 - 1;
  gIsHost = data[2] & 1;
  gOwnConnection = gIsHost ? 0 : 1;
  GameConnection& guest = gConnections[1];
  guest.inSync = (data[2] >> 1) & 1;
  guest.awaitingSync = 1;
  gFramesDone = 2000 + data[2];
  const int32_t length = static_cast<int32_t>(packet.size());
  if (packet[0] == 36 || packet[0] == 47)
    ProgramPacketProcessors().ProcessSessionPacket(packet.data(), length, origin);
  else
    ProgramPacketProcessors().ProcessGamePacket(packet.data(), length, origin);
  gOutgoingUsed = kFrameBlockHead;  // what a guest queued is dropped
  for (int c = 0; c < 3; ++c) {
    const GameConnection& g = gConnections[c];
    if (g.resyncCount > kStateMaxResyncs || (g.state != 0 && g.state != kConnectionFailed) || g.programCheck > 2)
      std::abort();
  }
  // A failed guest starts afresh for the next input.
  for (int c = 1; c < 3; ++c) {
    if (gConnections[c].state != kConnectionFailed) continue;
    gConnections[c] = GameConnection{};
    gConnections[c].id = static_cast<uint8_t>(c);
  }
  if (gStateCheck[0] != 0 && gStateCheck[0] != 47) std::abort();
  return 0;
}
