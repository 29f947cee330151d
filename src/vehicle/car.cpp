#include "vehicle/car.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/bytes.h"
#include "services/network.h"
#include "services/session.h"
#include "vehicle/enginefile.h"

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
  for (int i = 0; i < 3; ++i) plat::StoreLe32(&packet[12 + 4 * i], static_cast<uint32_t>(place[i]));
  Network().QueueGamePacket(packet, sizeof packet);
}

int32_t Car::LoadEngineSound(const char* carCode, char* chosenName) {
  constexpr size_t kChoiceNameSize = 32;
  // The description read from the file goes into a scratch engine; only the
  // sound lands in this car's engine.
  auto scratch = std::make_unique<Engine>();
  if (chosenName && chosenName[0]) {
    char name[kChoiceNameSize];
    std::snprintf(name, sizeof name, "%.*s", static_cast<int>(kChoiceNameSize - 1), chosenName);
    if (LoadEngineFile(*scratch, name, nullptr, &engine)) {
      std::memset(engine.sound.name, 0, sizeof engine.sound.name);
      std::memcpy(engine.sound.name, name, std::strlen(name));
      return 1;
    }
    std::memset(chosenName, 0, kChoiceNameSize);
  }
  if (!carCode) return 0;
  char name[kChoiceNameSize];
  std::snprintf(name, sizeof name, "%s_default", carCode);
  return LoadEngineFile(*scratch, name, nullptr, &engine);
}
