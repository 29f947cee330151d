#include "world/sites.h"

const TrackSite gTrackSites[] = {
    {"Westmoor", "WM", 3, {1, 0, 1, 0, 0, 0, 0}},
    {"Ashvale", "AV", 2, {1, 1, 0, 0, 0, 0, 0}},
};
const int kTrackSiteCount = sizeof gTrackSites / sizeof gTrackSites[0];
