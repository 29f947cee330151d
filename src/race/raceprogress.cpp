// Race progress along the path, resets and the delayed packets.
#include "race/racerules.h"

#include "platform/bytes.h"
#include "services/network.h"
#include "services/session.h"
#include "vehicle/car.h"

void UpdateRaceProgress(Car& /*car*/, float /*dt*/, uint32_t /*learn*/) {}
void PendingReset(Car& /*car*/) {}
void SendDelayedPackets(Car& /*car*/) {}

void RequestReset(Car& car, uint32_t /*report*/) {
  // At most every 200 steps, the 24-byte reset packet with the car's position.
  if (car.resetRequested && gSessionFrame - car.lastResetRequestFrame < 200) return;
  car.resetRequested = 1;
  car.lastResetRequestFrame = gSessionFrame;
  uint8_t packet[24] = {80, static_cast<uint8_t>(Network().LocalPlayerId()), 0, 0};
  const int32_t place[3] = {car.position.x, car.position.y, car.position.z};
  for (int i = 0; i < 3; ++i) plat::StoreLe32(&packet[12 + 4 * i], static_cast<uint32_t>(place[i]));
  Network().QueueGamePacket(packet, sizeof packet);
}
