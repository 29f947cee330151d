// The field as the computer drivers' traffic handling reads it: every car of
// the race that has a node on the path, with the index of the record the
// drivers keep of it, refreshed once a physics step before the drivers run.
#pragma once

#include <cstdint>

#include "base/fixedmath.h"

class Car;

// The race's 32 slots and up to 8 cars driven beside them (the computer
// drivers' benchmark races 40). Each driver keeps one traffic record a place.
inline constexpr int32_t kAiFieldSlots = 32;
inline constexpr int32_t kAiFieldCars = 40;

// One car of the field, read from the car when the field is refreshed.
struct AiFieldCar {
  int32_t index = 0;         // race slot (0..31), or 32 on for the extra cars
  const Car* car = nullptr;
  int32_t node = -1;         // the race-progress node
  float lateral = 0.0f;      // m from the path centre, positive right
  FixedVec3 position = {};   // 16.16
  Vec3 velocity = {};        // m/s
  float speed = 0.0f;        // m/s
  float frontExtent = 0.0f, rearExtent = 0.0f;  // rigid body along the car, m (rear negative)
  float halfWidth = 0.0f;      // rigid body, m
  float bodyHalfWidth = 0.0f;  // the body's (the racing line's margin), m
  float longAccelG = 0.0f;     // longitudinal acceleration, g
};

struct AiField {
  int32_t count = 0;
  AiFieldCar cars[kAiFieldCars];
};
extern AiField gAiField;

// Fills the field from the race state's slots with a car, then the extra
// cars, in that order; a car with no node is left out.
void RefreshAiField();
// Cars driven beside the race's slots (the benchmark's cars beyond 32);
// they take the indices 32 on. At most kAiFieldCars - 32 are kept; null or
// 0 clears them.
void SetAiFieldExtraCars(Car* const* cars, int32_t count);
