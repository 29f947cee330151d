// The wheel panels of the F9 and F10 in-car pages: one small panel per
// wheel near the bottom corners of the race view. F9 shows the tyre (its
// cross-section by temperature, the zones' loads, the dirt of the sector on
// the ground and the tread temperatures in degrees C), F10 the suspension
// parts (travel, toe, lower and upper arm) with their warning colours.
#pragma once

#include <cstdint>

struct CarWheel;
struct TyreShape;

// The panel's centre for a wheel: its side's corner (moved in beside the
// HUD dials when they are drawn), front wheels higher.
struct WheelPanelPlace {
  float x, y;
};
WheelPanelPlace WheelPanelCentre(float scale, const CarWheel& wheel, int32_t hudDialKind, bool pedalsShown);

// A tread temperature in degrees C as the panel shows it: -99..999, 0 for
// a value that is no number.
int32_t ShownTreadTemperature(float kelvin);

// A panel whole, or one part of it (so that several panels draw each part
// in one batch).
enum class WheelPanelPart : int32_t { kAll = 0, kBox = 1, kShapes = 2, kTexts = 3 };

// scale: the overlay's vertical extent (0.75 letterboxed). A remote car
// shows neither loads nor temperatures.
void TyrePanel(float scale, const CarWheel& wheel, const TyreShape& shape, int32_t hudDialKind, bool pedalsShown,
               bool remote, WheelPanelPart part = WheelPanelPart::kAll);
// The part states are the wheel's damage bytes; a part just damaged (state
// 2) shows yellow in this frame and then counts as damaged (1).
void SuspensionPanel(float scale, CarWheel& wheel, const TyreShape& shape, int32_t hudDialKind, bool pedalsShown,
                     WheelPanelPart part = WheelPanelPart::kAll);
// A label beside a bar at x: right of it for a right wheel, right-aligned
// left of it for a left wheel, 0.005 above y.
void DrawPanelLabel(float x, const char* text, float side, float y, int32_t codePage);
