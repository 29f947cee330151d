// The car groups: named sets of the catalogue's cars, as car lists use them
// ("ALL", "ROAD", ...).
#pragma once

#include <cstdint>

struct CarGroup {
  const char* name;  // 3 to 7 characters
  int32_t mask;      // bit i = car i
};

inline constexpr int kCarGroupCount = 6;
extern const CarGroup gCarGroups[kCarGroupCount];
