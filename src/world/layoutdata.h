// The layout's records and course data: the 8-byte layout object record,
// the circles that police the course (route checkers and restricted areas),
// the lap-timing lines and the start point as the car's race progress reads
// them, and the layout's state and name. The layouts fill them; until a
// layout is loaded they are empty (no circles, no lines, no start).
#pragma once

#include <cstdint>

inline constexpr int32_t kLayoutCirclesMax = 96;
inline constexpr int32_t kLayoutObjectsMax = 512;
inline constexpr uint8_t kLayoutCircleIndex = 255;
inline constexpr int32_t kLayoutRecordBytes = 8;
inline constexpr int32_t kLayoutNameMax = 31;

// The 8-byte form of a layout object on disk, in packets and in the circle
// table. A plain object: flags 0, index its model. A control object: flags
// 0x80 + (width << 2) + low bits (width 0 a start position, else a
// lap-timing line of kind low bits + 2), index 0. A circle: index 255, flags
// bits 2-5 the radius in metres, bit 7 a restricted area (bits 0-1 its
// marshal figure, heading its heading) else a route checker (heading its
// route index).
struct LayoutObjectRecord {
  int16_t x = 0, y = 0;  // 1/16 m
  int8_t z = 0;          // 1/4 m
  uint8_t flags = 0;
  uint8_t index = kLayoutCircleIndex;
  uint8_t heading = 0;   // round((h + pi) x 256 / 2pi) & 255; a route checker's route index

  // The little-endian bytes and back.
  void ToBytes(uint8_t out[kLayoutRecordBytes]) const;
  static LayoutObjectRecord FromBytes(const uint8_t in[kLayoutRecordBytes]);
  bool IsCircle() const { return index == kLayoutCircleIndex; }
  // X, Y, flags, index and heading equal (Z is not compared).
  bool SameAs(const LayoutObjectRecord& o) const {
    return x == o.x && y == o.y && flags == o.flags && index == o.index && heading == o.heading;
  }
};
static_assert(sizeof(LayoutObjectRecord) == kLayoutRecordBytes);

struct LayoutCirclePlacement {
  int32_t matrix[9] = {65536, 0, 0, 0, 65536, 0, 0, 0, 65536};  // 16.16
  int32_t x = 0, y = 0, z = 0;                                    // 16.16
};

struct LayoutCircle {
  LayoutObjectRecord record;
  LayoutCirclePlacement placement;
  bool Restricted() const { return (record.flags & 0x80u) != 0; }
  int32_t RadiusMetres() const { return (record.flags >> 2) & 15; }
  uint8_t RouteIndex() const { return record.heading; }
};

// A lap-timing line: point, forward and lateral unit vectors and half-width,
// all 16.16; a half-width of 0 is no line.
struct LayoutCheckpointLine {
  int32_t x = 0, y = 0, z = 0;
  int32_t forward[2] = {0, 0};
  int32_t lateral[2] = {0, 0};
  int32_t halfWidth = 0;
};

struct LayoutStartPoint {
  int32_t x = 0, y = 0, z = 0;
  float heading = 0.0f;
  uint32_t defined = 0;  // the layout is an autocross course
};

extern LayoutCircle gLayoutCircles[kLayoutCirclesMax];
extern int32_t gLayoutCircleCount;
// Entry 0 the finish line, 1..3 the checkpoints; the count of lines in force
// (1 + checkpoints), 0 when the layout defines none.
extern LayoutCheckpointLine gLayoutCheckpoints[4];
extern int32_t gLayoutCheckpointCount;
extern LayoutStartPoint gLayoutStart;

// Empties the circles, lines and start.
void ClearLayoutCourse();

// The control kinds of placed objects: 0 plain, 1 start position, 2 finish
// line, 3..5 the first to third checkpoint.
enum LayoutKind : int32_t {
  kLayoutPlain = 0,
  kLayoutStart = 1,
  kLayoutFinish = 2,
  kLayoutCheckpoint1 = 3,
  kLayoutCheckpoint3 = 5,
};
inline constexpr uint32_t kObjectFlagStart = 0x40;
inline constexpr uint32_t kObjectFlagLine = 0x100;

// 0 no layout, 1 loaded or saved and unchanged, 2 changed since.
extern int32_t gLayoutState;
// The file title of the loaded layout without folder or extension; empty
// when unnamed.
extern char gLayoutName[kLayoutNameMax + 1];
// The race-length byte of the layout being transferred (at least 1), and
// whether the layout being read has its coordinates scaled.
extern int32_t gLayoutRaceLength;
extern int32_t gLayoutLegacyScale;

// State 1 with an empty name.
void SetLayoutUnnamed();
// The name copied (cut to 31 characters); a title equal to the track code
// followed by "_" (any letter case) leaves the layout unnamed. State 1.
void SetLayoutName(const char* title, const char* trackCode);
// The derived course: start zero, the four lines cleared, count 0.
void ResetLayoutState();
// The route checkers in the circle table.
int32_t CountRouteCheckers();
