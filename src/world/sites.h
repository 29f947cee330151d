// The track sites: each site's name, its two-letter code, its configurations
// and which of them may be driven in reverse.
#pragma once

#include <cstdint>

struct TrackSite {
  const char* name;       // the value of "Map Name "
  const char* shortCode;  // two letters
  uint8_t configCount;    // 1..7
  uint8_t reverseAllowed[7];
};

extern const TrackSite gTrackSites[];
extern const int kTrackSiteCount;
