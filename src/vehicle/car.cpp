#include "vehicle/car.h"

#include "services/network.h"
#include "services/session.h"

bool Car::HasHorn() const { return vehicleClass != 4 && vehicleClass != 10 && vehicleClass != 11; }

void Car::RequestReset(uint32_t report) {
  // The reset rules of the car and the host (pit stop, speed, path, the
  // host's options) belong to the car's own reset; here the request goes out
  // at most every 200 steps as the 24-byte reset packet, the place being the
  // car's position.
  (void)report;
  if (resetRequested && gSessionFrame - lastResetRequestFrame < 200) return;
  resetRequested = 1;
  lastResetRequestFrame = gSessionFrame;
  uint8_t packet[24] = {80, static_cast<uint8_t>(Network().LocalPlayerId()), 0, 0};
  const int32_t place[3] = {position.x, position.y, position.z};
  for (int i = 0; i < 3; ++i) {
    const uint32_t v = static_cast<uint32_t>(place[i]);
    for (int b = 0; b < 4; ++b) packet[12 + 4 * i + b] = static_cast<uint8_t>(v >> (8 * b));
  }
  Network().QueueGamePacket(packet, sizeof packet);
}
