#include "vehicle/car.h"

bool Car::GetDriverEyePoint(float eye[3]) const {
  // The driver figures pose the eye; without one the car has no eye.
  eye[0] = eye[1] = eye[2] = 0.0f;
  return false;
}
