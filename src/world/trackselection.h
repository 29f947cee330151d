// The track choice and the small maps of the track selection screen.
//
// `TrackSelection` is the choice of a site, one of its configurations, the
// direction and the environment, kept in the form of the body of game packet
// 10 (36 bytes: type 10, configuration, reversed, environment, the site name
// in 32 bytes, zero-terminated with zeros behind it), written and read byte
// by byte.
//
// A map outline "data\smx\<code><n>.pth" ("VTLPTH", version 0 only) is the
// centre line of configuration n in driving order, a closed loop: i32 point
// count, i32 start point index, then 40 bytes a point (i32 x, y, z in 16.16
// metres, f32 direction x and y, three f32 not used, the two f32 lateral
// distances of the road edges in metres), little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct DataFile;

inline constexpr int32_t kTrackSelectionBytes = 36;
inline constexpr uint8_t kTrackSelectionType = 10;
inline constexpr int32_t kTrackSelectionNameBytes = 32;

struct TrackSelection {
  uint8_t type = kTrackSelectionType;
  uint8_t config = 1;
  uint8_t reversed = 0;
  uint8_t environment = 0;
  char site[kTrackSelectionNameBytes] = {};

  // The site name copied with zeros behind it (cut to 31 characters).
  void SetSite(const char* name);
  void ToBytes(uint8_t out[kTrackSelectionBytes]) const;
  // The 36 bytes as they stand, the last one made a terminator.
  static TrackSelection FromBytes(const uint8_t in[kTrackSelectionBytes]);
  // The site's row in the site table, -1 for an unknown site.
  int32_t SiteRow() const;
  // Configuration into 1..configuration count, reversed 0 or 1, environment
  // into 0..environment count - 1 of the site; false (nothing changed) for
  // an unknown site.
  bool ClampToSite();
};

// The two records are equal byte for byte in their 36-byte form.
bool SameTrackSelection(const TrackSelection& a, const TrackSelection& b);

// Packet 10 as a host receives it: exactly 36 bytes, the last made a
// terminator, the site known (else false), the values clamped to the site.
bool ReadTrackSelectionPacket(const uint8_t* packet, int32_t length, TrackSelection* out);

// --- Map outlines --------------------------------------------------------

inline constexpr int32_t kMapOutlineVersion = 0;
inline constexpr int32_t kMapOutlinePointBytes = 40;
extern const char kMapOutlineMagic[];

struct MapOutlinePoint {
  int32_t x = 0, y = 0, z = 0;  // 16.16 metres
  float dir[2] = {0, 0};        // unit direction of travel
  float unused[3] = {0, 0, 0};
  float lateral[2] = {0, 0};    // the road edges' lateral distances, metres
};

struct MapOutline {
  int32_t start = 0;    // start point index (the lap line)
  float length = 0.0f;  // metres, the loop closed
  std::vector<MapOutlinePoint> points;  // empty: no outline
  bool Empty() const { return points.empty(); }
};

// The box round every outline read, 16.16 metres; all zero to begin with, so
// it always holds the world origin.
struct MapOutlineBounds {
  int32_t minX = 0, maxX = 0, minY = 0, maxY = 0;
  void Add(int32_t x, int32_t y);
};

// "data\smx\<code><config>.pth".
std::string MapOutlinePath(const char* siteCode, int32_t config);

// Reads an outline body (the file positioned behind its header). A count of
// 0 or less, points beyond the bytes or a direction or lateral distance that
// is no finite number leave `out` empty and answer false; the bounds widen
// only with an outline that was read.
bool ReadMapOutlineBody(DataFile& file, MapOutline& out, MapOutlineBounds* bounds);
// Opens and reads an outline file (no box on a refusal); false and empty
// when it is missing or refused.
bool ReadMapOutline(const std::string& path, MapOutline& out, MapOutlineBounds* bounds);
// Writes an outline file as ReadMapOutline reads it.
bool WriteMapOutline(const std::string& hostPath, const MapOutline& outline);

// The map on screen: 288 m of track span 0.2 screen units vertically, the
// proportions kept for a window of width / height `aspect`; the west edge at
// x = -0.7 once the track reaches 600 m west of the origin, centred on
// y = 0.1 with north up.
struct MapProjection {
  float sx = 0, sy = 0;  // screen units per 16.16 unit
  int64_t west = 0;      // the larger of |minimum x| and 600 m
  int64_t centreY = 0;   // (minimum y + maximum y) >> 1
  void Project(int32_t px, int32_t py, float* x, float* y) const;
};
MapProjection MakeMapProjection(const MapOutlineBounds& bounds, float aspect);

// One point of the 40 m band: the lateral vector L = (round(dir y x 65536),
// round(-dir x x 65536)), the centre offset c = round((first + second
// lateral) x 21823) (16.16), the edges at the point plus L x (c - 20 m) and
// plus L x (c + 20 m) (16.16 products), and the centre at the point plus
// L x c. The sums wrap as 32-bit words.
struct MapBandPoint {
  int32_t first[2], second[2], centre[2];
};
MapBandPoint MakeMapBandPoint(const MapOutlinePoint& p);

// The start arrow's turn: atan2(-dir x, dir y), plus pi when reversed.
float MapStartArrowAngle(const MapOutlinePoint& p, bool reversed);

// The lap length text: "%.1f km %s" (metric) or "%.1f mile %s" with the
// value and "circuit"; "%s : %.1f km" / "%s : %.1f mile" when the
// translation puts nouns first.
void FormatMapLength(char* out, size_t size, float lengthMetres, bool metric, bool nounFirst);

// An environment's caption: "%s %s" with the weather and the time-of-day
// texts (time of day first when the translation puts nouns first).
void FormatEnvironmentText(char* out, size_t size, uint8_t timeOfDay, uint8_t weather, bool nounFirst);
