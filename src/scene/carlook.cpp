/*
 * Makes a car's look on demand and releases its models and plate.
 */
#include "scene/carlook.h"

#include "gfx/gametextures.h"

CarLook::~CarLook() {
  ReleaseCarModel(*this, 1);
  // Handle 0 is valid; -1 means no plate.
  if (plateHandle >= 0) ReleaseNumberPlate(plateHandle);
}

CarLook& LookOf(Car& car) {
  if (!car.look) car.look = std::make_unique<CarLook>();
  return static_cast<CarLook&>(*car.look);
}

const CarLook* FindLook(const Car& car) { return static_cast<const CarLook*>(car.look.get()); }
