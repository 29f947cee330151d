#include "gfx/cmd_standins.h"

#include <cmath>

#include "core/config.h"

// Weak definitions: the real ones replace them as soon as they are linked in.
[[gnu::weak]] void ApplyFieldOfView(float degrees) {
  gConfig.fovFactor = 2.0f * std::tan(degrees * 3.14159265f / 360.0f);
}
