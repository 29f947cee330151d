// The track-site table the command line reads before the track world exists.
// Stand-in: a small table of the program's own sites.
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
