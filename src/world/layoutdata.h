// The layout's course data as the car's race progress reads it: the circles
// that police the course (route checkers and restricted areas), the
// lap-timing lines and the start point. The layouts fill them; until a
// layout is loaded they are empty (no circles, no lines, no start).
#pragma once

#include <cstdint>

inline constexpr int32_t kLayoutCirclesMax = 96;

// The 8-byte form of a layout object (here: a circle, index byte 255).
struct LayoutObjectRecord {
  int16_t x = 0, y = 0;  // 1/16 m
  int8_t z = 0;          // 1/4 m
  uint8_t flags = 0;     // circle: bits 2-5 radius (m); bit 7 restricted area, else route checker
  uint8_t index = 255;
  uint8_t heading = 0;   // a route checker's route index
};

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
