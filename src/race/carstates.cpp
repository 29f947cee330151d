/*
 * Hands stored car states to the parked cars of the race slots, and packs and sends the positions
 * of the driving cars that belong to one connection.
 */
#include "race/racestate.h"
#include "net/network.h"
#include "vehicle/car.h"
#include "vehicle/pospacket.h"

namespace {

int32_t SlotCount() {
  const int32_t n = gRaceState.slotCount;
  return n < 0 ? 0 : (n > 32 ? 32 : n);
}

}  // namespace

void ApplyStoredCarStates() {
  const int32_t n = SlotCount();
  for (int32_t i = 0; i < n; ++i) {
    RaceSlot& slot = gRaceState.slots[i];
    if (!slot.carStatePending) continue;
    // Cleared before the parked test, so a state for an empty slot or a driving car is dropped,
    // not kept for later.
    slot.carStatePending = 0;
    if (slot.car && slot.car->parked)
      slot.car->ApplyNetworkState(slot.carStatePacket, static_cast<int32_t>(sizeof slot.carStatePacket),
                                  static_cast<int32_t>(slot.carStateFrame));
  }
}

int32_t SendCarPositionPackets(int32_t ownConnection, uint32_t frame, int32_t packetsPerSecond) {
  int32_t sent = 0;
  const int32_t n = SlotCount();
  for (int32_t i = 0; i < n; ++i) {
    RaceSlot& slot = gRaceState.slots[i];
    if (!slot.car || slot.car->parked || slot.info.connectionIndex != ownConnection) continue;
    Car& car = *slot.car;
    if (!PosPacketDue(car, static_cast<int32_t>(frame), packetsPerSecond)) continue;
    uint8_t packet[kPosPacketSize];
    WritePosPacket(car, frame, slot.info.playerId, packet);
    Network().SendPositionPacket(packet, kPosPacketSize);
    // Told only after the send, with the frame and bytes just sent; cars that are not due never
    // get here.
    PosPacketSent(car, static_cast<int32_t>(frame), packet);
    ++sent;
  }
  return sent;
}
