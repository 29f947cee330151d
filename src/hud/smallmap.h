// The small map: the track's driving path as a thin band seen from above,
// turned to a fixed direction or to the viewed car's heading, with an arrow
// for every car coloured by its standing against the viewed car. The HUD
// shows it in a top corner; the setup screen's track preview draws it too
// (no race needed, no arrows without a viewed car).
#pragma once

#include <cstdint>

class Car;
struct TrackPath;

// The arrow colours, by index: own car, car ahead, car behind, computer
// driver ahead and behind, car a lap behind, car a lap ahead.
enum SmallMapArrow : int32_t {
  kArrowOwnCar = 0,
  kArrowCarAhead = 1,
  kArrowCarBehind = 2,
  kArrowAiAhead = 3,
  kArrowAiBehind = 4,
  kArrowLapBehind = 5,
  kArrowLapAhead = 6,
};
inline constexpr int32_t kSmallMapArrowColours = 7;
// The arrow colours from the interface colours, converted again whenever
// those change.
const uint32_t* SmallMapArrowColours();

// The band's colour at a node: the lap line's, the three split lines' or
// `base`. markers holds the lap-line node and the three split nodes.
uint32_t SmallMapMarkerColour(uint32_t base, const int32_t markers[4], int32_t node);

// One other car's arrow colour with a race order. `aheadOrFinished`: it
// stands ahead of the viewed car in the order or has finished; `laps` and
// `distance` are its (adjusted) laps and node distance past the lap line,
// `viewedLaps` and `viewedDistance` the viewed car's.
int32_t SmallMapArrowIndex(bool computer, bool aheadOrFinished, int32_t laps, int32_t distance, int32_t viewedLaps,
                           int32_t viewedDistance);

// The map of `path` with its top left corner at (x, y), half width `size`:
// only for a path with flag bits 0x1 and 0x4. direction[1] and
// direction[4] give the map's up in the world's x-y plane (a car's
// orientation, or (0, 1) for world +y up); nothing for a zero direction.
// Every nodeStep-th node is taken. Arrows are drawn with a race and a
// viewed car (null: none).
void SmallMapDraw(const TrackPath* path, const float* direction, float x, float y, float size, uint32_t colour,
                  int32_t nodeStep, const Car* viewed, int32_t viewedIndex);

// A world point (16.16) on the map of the path's centre and radius, as
// SmallMapDraw places it.
struct SmallMapPoint {
  float x, y;
};
SmallMapPoint SmallMapProject(const TrackPath& path, float upX, float upY, float x, float y, float size, int32_t wx,
                              int32_t wy);
