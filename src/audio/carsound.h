// The per-car sound update's placement of a car relative to the listener.
#pragma once

#include <cstdint>

class Car;

struct SoundPlacement {
  float nearFactor;  // F: distance attenuation
  float pan;         // P: -1 left .. 1 right
  float doppler;     // D
  float emphasis;    // s: positive when the car points away from the listener
};

SoundPlacement PlaceCarSound(const Car& car, uint32_t inside, uint32_t kind, uint32_t reduced);
