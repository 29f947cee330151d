// The track sites: each site's name, its two-letter code, its configurations
// with their names, which of them have a map outline and a reversed form, and
// the time of day and weather of each of its environments.
#pragma once

#include <cstdint>

#include "base/texts.h"

struct TrackSite {
  const char* name;        // the value of "Map Name "; also the world file's name
  const char* shortCode;   // two upper-case letters: the first two of the name
  uint8_t configCount;     // 1..7
  uint8_t environmentCount;  // 1..4
  uint8_t flags;           // handed to the callers of FindByName that ask
  TextId configNames[8];   // names of configurations 1..8
  uint8_t mapOutline[8];   // 1: the configuration has a map outline and a reversed form
  uint8_t environmentTime[4];     // time-of-day index 0..7 of environments 0..3
  uint8_t environmentWeather[4];  // weather index 0..2 of environments 0..3
  uint8_t defaultConfig;   // the configuration chosen with the site, 1..configCount
  uint8_t rescaled;        // 1: the site was rescaled; its layout files from before are read at 0.927

  // The row whose name equals `name` ignoring case, 0..6; -1 (flag 0) when
  // none. Writes the row's flag byte when `flag` is given.
  static int32_t FindByName(const char* name, uint8_t* flag = nullptr);
  static int32_t IndexOf(const char* name) { return FindByName(name, nullptr); }
  // The row whose two-letter code equals `code` (case ignored); null when none.
  static const TrackSite* FindByCode(const char* code);
};

inline constexpr int kTrackSiteRows = 7;
extern const TrackSite gTrackSites[kTrackSiteRows];
extern const int kTrackSiteCount;
