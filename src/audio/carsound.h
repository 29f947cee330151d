// A car's sound: its placement relative to the listener and one block of its
// voices into the mixer.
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

// One block of `frames` samples of the car's engine, wind, horns, tyres,
// scrapes and wavetable voices into the mixer's buffers (`inside`: heard from
// inside the car; `kind`: the view's sound kind; `reduced`: without the near
// factor, tyres and scrapes). A silent car adds nothing.
void MixCarSound(Car& car, uint32_t frames, uint32_t inside, uint32_t kind, uint32_t reduced);
