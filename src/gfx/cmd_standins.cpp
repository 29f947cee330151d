#include "gfx/cmd_standins.h"

#include <cmath>

#include "core/config.h"

void ApplyFieldOfView(float degrees) {
  gConfig.fovFactor = 2.0f * std::tan(degrees * 3.14159265f / 360.0f);
}
