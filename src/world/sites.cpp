/*
 * Holds a fixed table of track sites and two linear searches over it, one giving a row index from
 * a name and the other a row pointer from a short code. Both ignore case and return the first
 * match.
 */
#include "world/sites.h"

#include <strings.h>

#define U TX_3a_unkntype
// The first number in each row equals the count of text entries before the U padding: 3 for
// Westmoor, 7 for Redcliffe. The array bound comes from the header, so adding a row means raising
// kTrackSiteRows too.
const TrackSite gTrackSites[kTrackSiteRows] = {
    {"Westmoor", "WE", 3, 2, 0, {TX_3g_cfg_grpr, TX_3g_cfg_nati, TX_3g_cfg_club, U, U, U, U, U},
     {1, 0, 1, 0, 0, 0, 0, 0}, {2, 5, 0, 0}, {0, 1, 0, 0}, 1, 0},
    {"Ashvale", "AS", 2, 1, 0, {TX_3g_cfg_gplo, TX_3g_cfg_ralx, U, U, U, U, U, U},
     {1, 1, 0, 0, 0, 0, 0, 0}, {3, 0, 0, 0}, {0, 0, 0, 0}, 1, 0},
    {"Blackridge", "BL", 4, 2, 0, {TX_3g_cfg_spr1, TX_3g_cfg_spr2, TX_3g_cfg_cilo, TX_3g_cfg_toco, U, U, U, U},
     {1, 1, 1, 0, 0, 0, 0, 0}, {1, 4, 0, 0}, {0, 2, 0, 0}, 3, 1},
    {"Fernhill", "FE", 3, 1, 0, {TX_3g_cfg_gree, TX_3g_cfg_gold, TX_3g_cfg_blac, U, U, U, U, U},
     {1, 1, 1, 0, 0, 0, 0, 0}, {2, 0, 0, 0}, {0, 0, 0, 0}, 1, 0},
    {"Kestrel", "KE", 5, 3, 0,
     {TX_3g_cfg_hist, TX_3g_cfg_grto, TX_3g_cfg_inte, TX_3g_cfg_clas, TX_3g_cfg_rlxg, U, U, U},
     {1, 1, 1, 1, 0, 0, 0, 0}, {2, 3, 6, 0}, {0, 1, 0, 0}, 1, 0},
    {"Southmere", "SO", 6, 1, 0,
     {TX_3g_cfg_nort, TX_3g_cfg_sout, TX_3g_cfg_east, TX_3g_cfg_west, TX_3g_cfg_oval, TX_3g_cfg_cade, U, U},
     {1, 1, 1, 1, 0, 0, 0, 0}, {2, 0, 0, 0}, {0, 0, 0, 0}, 1, 0},
    {"Redcliffe", "RE", 7, 4, 1,
     {TX_3g_cfg_carp, TX_3g_cfg_auto, TX_3g_cfg_skid, TX_3g_cfg_drgs, TX_3g_cfg_drg8, TX_3g_cfg_chro,
      TX_3g_cfg_gptr, U},
     {0, 0, 0, 0, 0, 0, 0, 0}, {0, 2, 4, 7}, {0, 0, 1, 2}, 1, 0},
};
#undef U
const int kTrackSiteCount = kTrackSiteRows;

int32_t TrackSite::FindByName(const char* name, uint8_t* flag) {
  // Cleared before the null check, so a failed search leaves 0 here; index 0 is a valid result, so
  // callers must test for -1.
  if (flag) *flag = 0;
  if (!name) return -1;
  for (int32_t i = 0; i < kTrackSiteRows; ++i) {
    if (strcasecmp(gTrackSites[i].name, name) == 0) {
      if (flag) *flag = gTrackSites[i].flags;
      return i;
    }
  }
  return -1;
}

// The result points into the static table, so it must not be freed.
const TrackSite* TrackSite::FindByCode(const char* code) {
  if (!code) return nullptr;
  for (const TrackSite& site : gTrackSites)
    if (strcasecmp(site.shortCode, code) == 0) return &site;
  return nullptr;
}
