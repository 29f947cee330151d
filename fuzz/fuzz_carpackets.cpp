// Game packets 57, 68 and 79 over arbitrary bytes (type from the first byte,
// sender from the second, the rest the packet) through the processors, on a
// two-slot race of kit cars: the cars' impact lists stay within their room.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "base/qmeobject.h"
#include "kit/cardefs.h"
#include "kit/meshes.h"
#include "race/gamepackets.h"
#include "net/transport.h"
#include "race/racestate.h"
#include "vehicle/car.h"
#include "vehicle/catalogue.h"

namespace {

// Runs once per process: the statics own the bodies and cars, while gBodyObjects and the race
// slots keep only raw pointers to them. The early return leaves the cars as earlier inputs left
// them.
void SetUpRace() {
  static std::vector<std::unique_ptr<QmeObject>> bodies;
  static std::unique_ptr<Car> cars[2];
  if (cars[0]) return;
  for (int i = 0; i < kBodyModelCount; ++i) {
    bodies.push_back(std::make_unique<QmeObject>(kit::MakeBodyModel(i)));
    gBodyObjects[i] = bodies.back().get();
  }
  gRaceState = RaceState{};
  gRaceState.slotCount = 2;
  for (int i = 0; i < 2; ++i) {
    const std::vector<uint8_t> image = kit::MakeCarDefinitionImage(i);
    cars[i].reset(CreateCarFromImage(image.data(), image.size(), gCarCodes[i], 0, nullptr, 0, nullptr));
    if (!cars[i]) std::abort();
    cars[i]->parked = static_cast<uint8_t>(i);
    gRaceState.slots[i].car = cars[i].get();
    gRaceState.slots[i].info.playerId = static_cast<uint8_t>(i + 1);
    // Gives connections 0 and 3, so of the senders 0 to 4 that an input can choose, 1, 2 and 4
    // match neither slot.
    gRaceState.slots[i].info.connectionIndex = static_cast<uint8_t>(i * 3);
    std::strcpy(gRaceState.slots[i].info.name, i ? "Guest" : "Host");
  }
  static CarCaseProcessors processors;
  Provider<PacketProcessorProvider>::Install(&processors);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Two selector bytes and at least one packet byte, so that packet[0] exists below.
  if (size < 3) return 0;
  SetUpRace();
  static const uint8_t kTypes[3] = {57, 68, 79};
  std::vector<uint8_t> packet(data + 2, data + size);
  // The type replaces the packet's own first byte: input 04 03 FF 10 gives 4 % 3 = 1, type 68,
  // from connection 3, with packet 44 10 of length 2.
  packet[0] = kTypes[data[0] % 3];
  const int32_t connection = data[1] % 5;
  const int32_t length = static_cast<int32_t>(packet.size());
  if (packet[0] == 68)
    ProcessGamePacket(packet.data(), length, connection);
  else
    ProcessSessionPacket(packet.data(), length, connection);
  // Both cars are checked, whichever connection sent the packet.
  for (int i = 0; i < 2; ++i) {
    const Car* car = gRaceState.slots[i].car;
    if (car->dentCount < 0 || car->dentCount > kCarMaxDents) std::abort();
  }
  return 0;
}
