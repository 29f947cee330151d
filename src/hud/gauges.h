// The analogue gauge that the cockpit dashboards and the HUD dials share,
// the HUD's own dial set over the race view, the virtual steering gauge and
// the pedal bars. Everything draws on the HUD canvas (hud/overlay.h) in
// interface units (x -1..1 left to right, y -1..1 top to bottom).
#pragma once

#include <cstdint>

class Car;

// One gauge: its scale, angles, place, size, mode and value. Angles are
// radians counter-clockwise from +x with y up.
struct DialGauge {
  int32_t maxValue;      // value at the end of the scale
  int32_t step;          // value between numbered marks
  int32_t redZoneTick;   // mode 3: the first red tick
  float centreX, centreY;
  // 1 digital readout; 2 labels every 4th tick (every 8th from 45 ticks);
  // 3 half-step ticks with a red zone; 4 as 2 with the labels in tenths;
  // 5 clock; 6 labels every 10th tick as value / 10.
  uint8_t mode;
  uint8_t showNeedle;
  uint8_t unused[2];
  float sizeX, sizeY;    // the scale's outer edge lies at 1.36 times these
  float startAngle;
  float angleRange;      // signed sweep of the whole scale
  const char* label;     // centre label, or null
  float value;           // needle value, -1 none; the digital mode reads m/s

  DialGauge(int32_t max, int32_t step, const char* label, float startAngle, float angleRange);

  // Numbers, ticks, centre label and needle (or the digital readout) in
  // "Clock Text" with the alpha bits, halved when dim.
  void DrawGauge(float labelScale, float tickFactor, bool dim, uint32_t alphaBits) const;
  // A needle from the centre at `angle`: lengths and widths along x and y.
  void DrawGaugeNeedle(float angle, float lengthX, float lengthY, float widthX, float widthY, bool dim) const;
};

// The program's seven gauges, set up by InitDashboardDials; their users set
// maxima, sizes, centres, modes and values before each draw.
struct DashboardDials {
  DialGauge speedometer, revCounter, boost, clock, temperature, fuel, frameRate;
};
extern DashboardDials gDashDials;
void InitDashboardDials();

// The speed factor from m/s to the speed unit in use (km/h or mph).
float SpeedUnitFactor();
// A car value made safe for display: not finite gives 0.
float FiniteOr0(float v);
// The speedometer's end: the top speed estimate in the unit, rounded to
// tens.
int32_t SpeedometerMaximum(const Car& car, float speedFactor);
// The rev counter's top (thousands of rpm), step and first red tick; a rev
// limit that is not finite or beyond any engine's gives a plain 0..1 scale.
void RevCounterScale(const Car& car, int32_t out[3]);
// The engine speed in thousands of revolutions per minute.
float EngineThousands(const Car& car);

// The boost gauge for a turbo engine (psi in mode 2, bar in mode 4 by the
// pressure unit) and the fuel gauge (tenths of the tank, no needle for a
// remote car): scale and value from the car.
void SetBoostGauge(DialGauge& gauge, const Car& car);
void SetFuelGauge(DialGauge& gauge, const Car& car);

// The HUD dial set for the car at the bottom of a view of vertical extent
// `scale`: the dial kind, 2 for the vehicle classes 4, 5, 10 and 11
// (digital speedometer), else 1.
int32_t DrawHudDashboard(const Car& car, float scale);

// The virtual steering gauge: the steering input, the actual steering angle
// and the full lock (radians); drawn for any values, inside a race or not.
struct HudDialState {
  float input, actual, fullLock;
};
void DrawHudDial(const HudDialState& dial, float scale);
// Four pedal bars rising from bottomY with their right edges at rightX,
// rightX - 0.02, ...: throttle, brake, clutch, handbrake (0..1).
void DrawPedalBars(float handbrake, float clutch, float brake, float throttle, float rightX, float bottomY);

// The overlay's choices for the viewed car (null: none) over a view of
// vertical extent `scale`, with the 2-D display shown or hidden. The HUD
// dials: always in the chase view, in the outside views with "Clocks
// External " 1, in the cockpit view with "Clocks Internal " bit 0x2 and in
// the custom view with its clock bit 0x2, and only while no options page
// but the view or display page is open; the dial kind, 0 when none were
// drawn.
int32_t DrawHudDialsForView(const Car* viewed, float scale, bool displayShown);
// The pedal bars (with the controls page open, or the 2-D display shown,
// "Screen Flags " 0x80 and no outside view) and the virtual steering gauge
// (with the controls page open, or with HUD dials drawn, "Screen Flags "
// 0x20000, "Show Names " not 1 and the chase or custom view), the gauge
// taking the car's steering into the HUD state. True when the pedal bars
// were drawn.
bool DrawHudPedalsAndGauge(const Car* viewed, float scale, bool displayShown, int32_t dialKind);
