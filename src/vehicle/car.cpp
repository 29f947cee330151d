/*
 * Answers which vehicle classes have a horn and chooses a car's engine sound, trying the player's
 * choice before the car's default.
 */
#include "vehicle/car.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/bytes.h"
#include "net/netstate.h"
#include "services/session.h"
#include "vehicle/enginefile.h"

bool Car::HasHorn() const { return vehicleClass != 4 && vehicleClass != 10 && vehicleClass != 11; }

int32_t Car::LoadEngineSound(const char* carCode, char* chosenName) {
  constexpr size_t kChoiceNameSize = 32;
  // The description read from the file goes into a scratch engine; only the
  // sound lands in this car's engine.
  auto scratch = std::make_unique<Engine>();
  if (chosenName && chosenName[0]) {
    char name[kChoiceNameSize];
    // Copies at most 31 characters, so a full 32-byte choice without a terminator still ends
    // properly.
    std::snprintf(name, sizeof name, "%.*s", static_cast<int>(kChoiceNameSize - 1), chosenName);
    if (LoadEngineFile(*scratch, name, nullptr, &engine)) {
      std::memset(engine.sound.name, 0, sizeof engine.sound.name);
      std::memcpy(engine.sound.name, name, std::strlen(name));
      return 1;
    }
    // Wipes all 32 bytes, so the caller's buffer must be that large; the next load then goes
    // straight to the default.
    std::memset(chosenName, 0, kChoiceNameSize);
  }
  if (!carCode) return 0;
  char name[kChoiceNameSize];
  std::snprintf(name, sizeof name, "%s_default", carCode);
  return LoadEngineFile(*scratch, name, nullptr, &engine);
}
