// What the world object readers share: the refusal line and the checked
// float field.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "base/datafile.h"

namespace objectread {

// "WLD : <what> (object type N)" into `error`; always false.
inline bool Fail(std::string* error, const char* what, int32_t type) {
  if (error) {
    char line[96];
    std::snprintf(line, sizeof line, "WLD : %s (object type %d)", what, type);
    *error = line;
  }
  return false;
}

// A float field that must be a finite value within +-limit.
inline bool ReadFloat(DataFile& file, float* out, float limit = 1.0e6f) {
  const float v = file.ReadF32();
  if (!std::isfinite(v) || std::fabs(v) > limit) return false;
  *out = v;
  return true;
}

}  // namespace objectread
