// The car group table the command line reads before the car tables exist.
// Stand-in: the six groups of the catalogue.
#pragma once

#include <cstdint>

struct CarGroup {
  const char* name;  // 3 to 7 characters
  int32_t mask;      // bit i = car i
};

inline constexpr int kCarGroupCount = 6;
extern const CarGroup gCarGroups[kCarGroupCount];
