// Technical drawings of the simulated car while it drives: the live
// suspension diagram of one axle seen from behind (links, wheels on the
// ground, camber, inclination, caster, scrub and track width) and the tyre
// cross-section coloured by temperature against the tyre type's ideal. The
// suspension panel of the race and the garage draw the diagram (it needs no
// session); the F9 wheel panels draw the cross-section.
#pragma once

#include <cstdint>

class Car;
struct CarWheel;
struct TyreShape;

// Black at or below 50 K under the ideal, through blue and green to red at
// 25 K above it (both in kelvin).
uint32_t TemperatureColour(float t, float ideal);
// The tyre type's ideal temperature in kelvin.
float IdealTemperature(uint32_t tyreType);

// A quad around the segment, `thickness` to each side (its y part times
// aspect).
void DrawThickLine(float thickness, float aspect, float x0, float y0, float x1, float y1, uint32_t colour);

// The cross-section of the wheel's tyre centred at (x, y); a remote car
// shows sector 0.
void DrawTyreSection(const TyreShape& shape, const CarWheel& wheel, float thickness, float aspect, float scaleX,
                     float scaleY, float x, float y, bool remote);

// The rotation sector shown (0..15): round(turns x 16) - 8 mod 16.
int32_t ShownSector(const CarWheel& wheel, bool remote);

// The suspension diagram of axle 0 (rear) or 1 (front) in the rectangle.
// It draws updated copies of the wheels, never the car's own.
void DrawLiveGeometry(const Car* car, int32_t axle, float x, float y, float width, float height);
