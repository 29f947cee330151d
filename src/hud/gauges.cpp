/*
 * Draws the driver's instruments over the picture: speed, revs, boost, fuel, warning lights, pedal
 * bars and the steering arc. The dial path starts with a view check, then copies car values into
 * the shared gDashDials, and each gauge turns its mode, scale and value into glyphs and quads on
 * the active canvas. The kind returned by the dial pass (0 when nothing was drawn) goes into the
 * pedal and steering pass, which uses it to decide on the arc. Gauge settings persist between
 * calls, so a gauge's scale, mode and place have to be set before it is drawn.
 */
#include "hud/gauges.h"

#include <cmath>
#include <cstdio>
#include <ctime>

#include "base/config.h"
#include "base/fixedmath.h"
#include "base/mainwindow.h"
#include "base/smallfiles.h"
#include "gfx/colour.h"
#include "gfx/display.h"
#include "hud/dashboard.h"
#include "hud/overlay.h"
#include "input/profile.h"
#include "services/session.h"
#include "ui/font.h"
#include "ui/frame.h"
#include "vehicle/car.h"
#include "vehicle/engine.h"

namespace {

constexpr float kPi = 3.14159265f;
constexpr int32_t kTickGlyph = 0x91;
// More ticks than any scale of the program has: a larger count is a damaged
// value and draws no scale.
constexpr int32_t kMaxTicks = 400;

HudCanvas& Canvas() { return ActiveHudCanvas(); }

// Halves all three channels in one shift. The mask drops the bit each channel would pass to the
// one below it: 0xFF80FF01 becomes 0xFF407F00, with alpha untouched.
uint32_t Halved(uint32_t argb) { return (argb & 0xFF000000u) | ((argb >> 1) & 0x007F7F7Fu); }

// Only the top byte of alphaBits counts, and it replaces the alpha of argb.
uint32_t WithAlpha(uint32_t argb, uint32_t alphaBits, bool dim) {
  const uint32_t c = (argb & 0x00FFFFFFu) | (alphaBits & 0xFF000000u);
  return dim ? Halved(c) : c;
}

// Text with its middle x at cx and its top at y.
void CentredText(const char* text, float cx, float y, float w, float h, uint32_t colour, int32_t page) {
  const float width = Canvas().Measure(text, w, page);
  Canvas().Text(HudTextKind::kPlain, text, cx - width * 0.5f, y, w, h, colour, page);
}


// Picks which ticks carry a number, thinning them on long scales: 180 in steps of 5 gives 36 ticks
// and a number every 20, while 240 gives 48 ticks and a number every 40.
bool StepsAreLabelled(int32_t mode, int32_t tick, int32_t ticks) {
  switch (mode) {
    case 5: return tick == 3 || tick == 6 || tick == 9 || tick == 12;
    case 6: return tick % 10 == 0;
    default: return tick % (ticks >= 45 ? 8 : 4) == 0;
  }
}

bool MajorTick(int32_t mode, int32_t tick) {
  switch (mode) {
    case 2: case 3: case 4: return tick % 2 == 0;
    case 5: return tick % 3 == 0;
    case 6: return tick % 10 == 0;
    default: return true;
  }
}

void SetGauge(DialGauge& g, float cx, float cy, float sx, float sy) {
  g.centreX = cx;
  g.centreY = cy;
  g.sizeX = sx;
  g.sizeY = sy;
}

}  // namespace

// Sizes and angles get usable starting values, but the centre is 0, 0 and the mode 0 until a
// caller sets them. The label is kept as a pointer, so its text must outlive the gauge.
DialGauge::DialGauge(int32_t max, int32_t step_, const char* label_, float start, float range)
    : maxValue(max), step(step_), redZoneTick(0), centreX(0), centreY(0), mode(0), showNeedle(1), unused{0, 0},
      sizeX(0.1f), sizeY(0.1f), startAngle(start), angleRange(range), label(label_), value(0.0f) {}

namespace {

const char kTemperatureGlyph[] = "\x93", kFuelGlyph[] = "\x94";

// The seven gauges as a session starts.
DashboardDials StartDials() {
  // Angles are in radians with y up, and a negative range runs clockwise. The large dials start at
  // -120 degrees (lower left) and sweep 240 degrees over the top to point right; the small ones go
  // from 120 to 60 degrees.
  constexpr float kStart = -0.667f * kPi, kRange = -1.333f * kPi;
  // The order must match the members of DashboardDials. The rev counter holds the address of
  // gGearGlyph, so a gear change shows without touching the gauge.
  return DashboardDials{
      DialGauge(180, 5, nullptr, kStart, kRange),
      DialGauge(10, 1, gGearGlyph, kStart, kRange),
      DialGauge(15, 1, nullptr, kStart, kRange),
      DialGauge(12, 1, nullptr, 0.5f * kPi, -2.0f * kPi),
      DialGauge(1, 1, kTemperatureGlyph, 0.667f * kPi, -0.333f * kPi),
      DialGauge(1, 1, kFuelGlyph, 0.667f * kPi, -0.333f * kPi),
      DialGauge(100, 5, nullptr, kStart, kRange),
  };
}

}  // namespace

DashboardDials gDashDials = StartDials();

void InitDashboardDials() { gDashDials = StartDials(); }

// Used ahead of the range clamps: NaN fails both of their comparisons and would pass through to an
// integer conversion.
float FiniteOr0(float v) { return std::isfinite(v) ? v : 0.0f; }

// Factor from metres per second to km/h or mph.
float SpeedUnitFactor() { return gPlayerProfile.speedDisplay ? 3.6f : 2.237f; }

// Subtracting almost a half before rounding to nearest cuts down to a whole ten: 217 gives 21.7,
// then 21.2, then 210. The result stays within 0 to 10000, and a 0 makes DrawGauge draw nothing.
int32_t SpeedometerMaximum(const Car& car, float speedFactor) {
  float tens = FiniteOr0(speedFactor * car.topSpeedEstimate * 0.1f - 0.499999f);
  tens = tens < 0.0f ? 0.0f : (tens > 1000.0f ? 1000.0f : tens);
  return 10 * RoundToInt(tens);
}

// Fills the scale's maximum, its step and the first red tick, in that order. The fallback of 1, 1,
// 0 is still a drawable scale, with its three ticks all red.
void RevCounterScale(const Car& car, int32_t out[3]) {
  const float top = car.engine.maxSpeed;
  if (!(top >= 0.0f && top <= 10000.0f)) {  // not finite, or no engine's
    out[0] = out[1] = 1;
    out[2] = 0;
    return;
  }
  car.engine.GetRevCounterScale(out);
}

// Radians per second to thousands of revolutions per minute: about 1/(2 pi) for turns per second,
// then 60/1000. A speed of 800 gives about 7.64.
float EngineThousands(const Car& car) { return FiniteOr0(car.engine.speed) * 0.15923566f * 0.06f; }

// Mode 1 writes the speed as digits and returns; the other modes draw numbers, centre label, ticks
// and needle in that order, so the needle lies on top. alphaBits reaches texts and ticks but not
// the needle.
void DialGauge::DrawGauge(float labelScale, float tickFactor, bool dim, uint32_t alphaBits) const {
  HudCanvas& canvas = Canvas();
  const uint32_t colour = WithAlpha(RgbToArgb(gConfig.clockText), alphaBits, dim);
  char text[16];
  if (mode == 1) {
    // In this mode the value is the unconverted speed; the needle modes expect it already in the
    // units of maxValue.
    float v = FiniteOr0(value) * SpeedUnitFactor();
    v = v < 0.0f ? 0.0f : (v > 999.0f ? 999.0f : v);
    const int32_t whole = static_cast<int32_t>(v);  // cut toward zero
    const int32_t digits[3] = {whole / 100, whole / 10 % 10, whole % 10};
    // Each digit is aligned to a fixed right edge, so narrow glyphs do not make the number shift.
    const float rights[3] = {centreX - 1.6f * sizeX, centreX - 0.8f * sizeX, centreX};
    for (int32_t k = 0; k < 3; ++k) {
      // Tests the whole number rather than the digit, so 105 keeps its middle zero and a standing
      // car still shows 0.
      if (k < 2 && whole < (k == 0 ? 100 : 10)) continue;  // leading zeros left out
      const char glyph[2] = {static_cast<char>(0x90 + digits[k]), 0};
      const float w = canvas.Measure(glyph, sizeX, kDigitGlyphTable);
      canvas.Text(HudTextKind::kPlain, glyph, rights[k] - w, centreY, sizeX, 1.5f * sizeY, colour, kDigitGlyphTable);
    }
    canvas.Text(HudTextKind::kPlain, gPlayerProfile.speedDisplay ? "km/h" : "mph", centreX + 0.1f * sizeX,
                centreY + 0.63f * 1.5f * sizeY, 0.25f * sizeX, 0.375f * sizeY, colour, 0);
    return;
  }
  if (step <= 0 || maxValue <= 0) return;
  int32_t n = maxValue / step;
  // Mode 3 puts a tick at each half step as well, so tick indexes, redZoneTick included, count
  // half steps.
  if (mode == 3) n *= 2;
  // Leaving here also skips the needle, so a gauge without a usable scale shows nothing at all.
  if (n <= 0 || n > kMaxTicks) return;
  const float rx = 1.36f * sizeX, ry = 1.36f * sizeY;
  const auto angle = [&](int32_t i) { return startAngle + static_cast<float>(i) * angleRange / static_cast<float>(n); };
  // The numbers.
  const float w = labelScale * 0.032f, h = sizeX != 0.0f ? w * 1.5f * sizeY / sizeX : w * 1.5f;
  const float f = 1.0f - tickFactor * 0.15f;
  // On the clock face tick 0 and tick 12 share one place; starting at 1 prints 12 there and no 0.
  for (int32_t i = mode == 5 ? 1 : 0; i <= n; ++i) {
    if (!StepsAreLabelled(mode, i, n)) continue;
    // Labelled ticks in mode 3 are multiples of 4, so the integer halving is exact: tick 8 with
    // step 1 reads 4.
    const int32_t tickValue = mode == 3 ? i / 2 * step : i * step;
    if (mode == 6)
      std::snprintf(text, sizeof text, "%d", static_cast<int>(tickValue / 10));
    else if (mode == 4)
      std::snprintf(text, sizeof text, "%d.%d", static_cast<int>(tickValue / 10), static_cast<int>(tickValue % 10));
    else
      std::snprintf(text, sizeof text, "%d", static_cast<int>(tickValue));
    const float a = angle(i);
    const float half = canvas.Measure(text, w, 0) * 0.5f;
    // The text's middle is pulled in by half its width times the cosine, so wide numbers at the
    // sides grow toward the centre and stay clear of the ticks.
    const float x = centreX + (rx * f - half) * std::cos(a);
    const float middle = centreY - (ry * f - 0.3f * h) * std::sin(a);
    canvas.Text(HudTextKind::kPlain, text, x - half, middle - h * 0.5f, w, h, colour, 0);
  }
  // The centre label.
  if (label) {
    if (mode == 6) {
      const float lw = labelScale * 0.07f;
      CentredText(label, centreX, centreY - ry * f, lw, lw * 1.5f, colour, kDigitGlyphTable);
    } else {
      const float lw = labelScale * 0.1f, lh = lw * 1.5f;
      CentredText(label, centreX + sizeX * 0.5f, centreY + ry - lh, lw, lh, colour, kDigitGlyphTable);
    }
  }
  // The ticks.
  const uint32_t red = WithAlpha(RgbToArgb(200, 16, 16), alphaBits, dim);
  // The clock omits the closing tick, which would be drawn over tick 0; an open scale needs both
  // ends.
  const int32_t ticks = mode == 5 ? n : n + 1;
  for (int32_t i = 0; i < ticks; ++i) {
    const bool major = MajorTick(mode, i);
    const float inner = major ? 1.0f - tickFactor * 0.1f : 1.0f - tickFactor * 0.05f;
    const float halfWidth = (major ? tickFactor * 0.02f : tickFactor * 0.015f) * 0.5f;
    const float a = angle(i), c = std::cos(a), s = std::sin(a);
    // The offset at right angles to the tick, scaled per axis so that ticks keep their width on a
    // stretched canvas.
    const float px = s * halfWidth * rx, py = c * halfWidth * ry;
    const float ix = centreX + inner * rx * c, iy = centreY - inner * ry * s;
    const float ox = centreX + rx * c, oy = centreY - ry * s;
    const HudPoint q[4] = {{ix - px, iy - py}, {ix + px, iy + py}, {ox + px, oy + py}, {ox - px, oy - py}};
    canvas.Quad(q, mode == 3 && i >= redZoneTick ? red : colour, kTickGlyph);
  }
  // The needle.
  if (!showNeedle) return;
  if (mode == 5) {
    const time_t now = std::time(nullptr);
    struct tm local = {};
    localtime_r(&now, &local);
    const float hours = static_cast<float>(local.tm_hour % 12), minutes = static_cast<float>(local.tm_min);
    // The angle of one hour. Minutes are multiplied by 0.2 because five of them span one hour
    // mark: at 3:30 the hands stand at 3.5 and 6.
    const float perValue = angleRange / static_cast<float>(maxValue);
    DrawGaugeNeedle(startAngle + (hours + minutes / 60.0f) * perValue, 0.6f * rx, 0.6f * ry, 1.6f * rx, 1.6f * ry, dim);
    DrawGaugeNeedle(startAngle + minutes * 0.2f * perValue, rx, ry, 1.6f * rx, 1.6f * ry, dim);
    return;
  }
  // Exactly -1 means no needle. Other values are not held to the scale, so a value above maxValue
  // turns the needle past the last tick.
  if (value == -1.0f || !std::isfinite(value)) return;
  const float length = 1.0f - tickFactor * 0.1f;
  DrawGaugeNeedle(startAngle + value / static_cast<float>(maxValue) * angleRange, length * rx, length * ry, rx, ry, dim);
}

// Length and width come separately, so the clock's short hour hand can be as wide as its minute
// hand. Each has an x and a y part to follow the canvas's aspect.
void DialGauge::DrawGaugeNeedle(float angle, float lengthX, float lengthY, float widthX, float widthY, bool dim) const {
  uint32_t colour = RgbToArgb(gConfig.clockNeedle);
  if (dim) colour = Halved(colour);
  const float c = std::cos(angle), s = std::sin(angle);
  // Along the needle (y up) and at right angles to it.
  const float dx = c * lengthX, dy = -s * lengthY;
  const float px = s * widthX, py = c * widthY;
  // The tail reaches 16 per cent of the length behind the centre, and the quad narrows from there
  // to the tip.
  const float tx = centreX - 0.16f * dx, ty = centreY - 0.16f * dy;
  const float hx = centreX + dx, hy = centreY + dy;
  const HudPoint q[4] = {{tx - 0.034f * px, ty - 0.034f * py},
                         {tx + 0.034f * px, ty + 0.034f * py},
                         {hx + 0.022f * px, hy + 0.022f * py},
                         {hx - 0.022f * px, hy - 0.022f * py}};
  Canvas().Quad(q, colour, kTickGlyph);
}

void SetBoostGauge(DialGauge& boost, const Car& car) {
  const bool bar = gPlayerProfile.pressureDisplay != 0;
  const float unit = bar ? 10.0f : 14.7f;
  float top = FiniteOr0(unit * car.engine.maxBoost);
  top = top < 0.0f ? 0.0f : (top > 1000.0f ? 1000.0f : top);
  boost.maxValue = RoundToInt(top);
  boost.step = 1;
  boost.mode = bar ? 4 : 2;
  const float v = FiniteOr0(unit * car.engine.boost);
  boost.value = v < 0.0f ? 0.0f : v;
}

void SetFuelGauge(DialGauge& fuel, const Car& car) {
  fuel.maxValue = 10;
  fuel.step = 1;
  fuel.mode = 6;
  // A remote car's level is not known here.
  fuel.showNeedle = car.remote ? 0 : 1;
  // The level in tenths of the tank, matching maxValue 10; mode 6 prints just 0 and 1 at the ends.
  // The capacity test avoids a division by zero.
  fuel.value = !car.remote && car.fuelTankCapacity > 0.0f ? FiniteOr0(car.fuel * 10.0f / car.fuelTankCapacity) : 0.0f;
}

// Returns 2 when the speed was shown as digits and 1 for a dial. The text scale is changed for the
// whole pass and put back at the end, so an early return in between would leave it changed for
// later drawing.
int32_t DrawHudDashboard(const Car& car, float scale) {
  // The dials' texts at their own size whatever the interface's text scale.
  const ViewScale savedScale = InterfaceScale();
  ViewScale one = savedScale;
  one.textScale = 1.0f;
  BeginInterfaceFrame(InterfaceTimes(), one);
  // With the steering arc on, the dials move outward to leave the middle free: a speedometer dial
  // sits at x 0.84 instead of 0.19, the rev counter at -0.84 instead of -0.19.
  const bool steeringGauge = (gConfig.screenFlags & 0x20000) != 0 && gConfig.showNames != 1;
  const float b = steeringGauge ? -0.04f : 0.61f;
  const float a = HudAspect();
  const uint32_t opaque = 0xFF000000u;
  const float speedFactor = SpeedUnitFactor();
  const float speed = FiniteOr0(car.speed);
  const uint8_t vc = car.vehicleClass;
  const int32_t kind = vc == 4 || vc == 5 || vc == 10 || vc == 11 ? 2 : 1;
  // Must come before the rev counter is drawn, as that gauge prints the glyph as its centre label.
  SetGearGlyph(car);
  DialGauge& speedometer = gDashDials.speedometer;
  if (kind == 2) {
    speedometer.mode = 1;
    if (steeringGauge)
      SetGauge(speedometer, 0.83f, scale - 0.19f, a * 0.07f, 0.07f);
    else
      SetGauge(speedometer, 0.27f, scale - 0.27f, a * 0.07f, 0.07f);
    speedometer.value = speed;
  } else {
    speedometer.mode = 2;
    SetGauge(speedometer, 0.8f - b, scale - 0.25f, a * 0.1f, 0.1f);
    speedometer.maxValue = SpeedometerMaximum(car, speedFactor);
    speedometer.value = speedFactor * speed;
  }
  speedometer.DrawGauge(0.6f, 1.0f, false, opaque);
  // The rev counter.
  DialGauge& rev = gDashDials.revCounter;
  int32_t revScale[3];
  RevCounterScale(car, revScale);
  rev.maxValue = revScale[0];
  rev.step = revScale[1];
  rev.redZoneTick = revScale[2];
  rev.mode = 3;
  rev.label = gGearGlyph;
  SetGauge(rev, b - 0.8f, scale - 0.25f, a * 0.1f, 0.1f);
  rev.value = EngineThousands(car);
  rev.DrawGauge(0.6f, 1.0f, false, opaque);
  // The warning lights.
  const uint32_t bits = ComputeDashLights(car);
  const float ly = scale - 0.32f, lx = b - 0.8f;
  HudCanvas& canvas = Canvas();
  canvas.Light(lx - 0.03f, ly, 0.02f, (bits & 0x201) ? RgbToArgb(255, 80, 80) : 0xFF000000u, false);
  // One lamp serves two signals: an indicator hides the pit limiter here, and the handbrake hides
  // traction control in the next lamp. Unlit lamps are still drawn, in black.
  canvas.Light(lx, ly, 0.02f,
               (bits & 0xC0) ? RgbToArgb(255, 200, 80) : (bits & 0x8) ? RgbToArgb(60, 240, 60) : 0xFF000000u, false);
  canvas.Light(lx + 0.03f, ly, 0.02f,
               (bits & 0x4) ? RgbToArgb(200, 50, 50) : (bits & 0x10) ? RgbToArgb(48, 48, 255) : 0xFF000000u, false);
  // The boost gauge of a turbo engine.
  if (car.engine.flags & kEngineTurbo) {
    DialGauge& boost = gDashDials.boost;
    SetBoostGauge(boost, car);
    SetGauge(boost, b - 0.63f, scale - 0.13f, a * 0.045f, 0.045f);
    boost.DrawGauge(0.4f, 2.0f, false, opaque);
  }
  // The fuel gauge.
  DialGauge& fuel = gDashDials.fuel;
  SetFuelGauge(fuel, car);
  SetGauge(fuel, b - 0.61f, scale - 0.28f, a * 0.06f, 0.06f);
  fuel.DrawGauge(0.4f, 2.0f, false, opaque);
  BeginInterfaceFrame(InterfaceTimes(), savedScale);
  return kind;
}

void DrawHudDial(const HudDialState& dial, float scale) {
  HudCanvas& canvas = Canvas();
  const float aspect = 1.0f / HudAspect();  // width over height
  const float R = gTripleScreen ? aspect * 1.28f / 3.0f : aspect * 1.28f;
  const float xFactor = gTripleScreen ? 3.0f / aspect : 1.0f / aspect;
  // Puts the circle's centre far below, so that the arc's top lies at scale - 0.22 whatever the
  // radius. R times xFactor is 1.28 with one screen or three, so the arc keeps its width in canvas
  // units and only its curvature changes.
  const float cy = 0.858f * R + scale - 0.22f;
  const auto point = [&](float theta, float r) { return HudPoint{std::sin(theta) * r * xFactor, cy - std::cos(theta) * r}; };
  const uint32_t text = RgbToArgb(gConfig.clockText);
  // The arc.
  constexpr int32_t kSegments = 12;
  const float from = -0.1f * kPi, span = 0.2f * kPi;
  for (int32_t i = 0; i < kSegments; ++i) {
    const float t0 = from + span * static_cast<float>(i) / kSegments, t1 = from + span * static_cast<float>(i + 1) / kSegments;
    const HudPoint q[4] = {point(t0, 0.852f * R), point(t1, 0.852f * R), point(t1, 0.858f * R), point(t0, 0.858f * R)};
    canvas.Quad(q, text, 0);
  }
  // The markers: the actual angle in black under the input.
  const auto marker = [&](float value, uint32_t colour) {
    // A zero or non-finite lock becomes 1 to keep the division valid. Input, actual angle and lock
    // must share one unit.
    const float lock = std::isfinite(dial.fullLock) && dial.fullLock != 0.0f ? dial.fullLock : 1.0f;
    float v = FiniteOr0(value) / lock;
    v = v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v);
    // Positive values go left: half lock lands 9 degrees left of the top. The small extra term is
    // half the marker's width and centres it.
    const float theta = -(0.1f * kPi * v) - 0.003f * kPi;
    const HudPoint q[4] = {point(theta, 0.851f * R), point(theta + 0.006f * kPi, 0.851f * R),
                           point(theta + 0.006f * kPi, 0.859f * R), point(theta, 0.859f * R)};
    canvas.Quad(q, colour, 0);
  };
  marker(dial.actual, 0xFF000000u);
  marker(dial.input, RgbToArgb(gConfig.clockNeedle));
}

// Bars run leftward from rightX, each 0.02 wide and up to 0.15 high: with rightX at 1 the throttle
// covers 0.98 to 1 and the handbrake 0.92 to 0.94.
void DrawPedalBars(float handbrake, float clutch, float brake, float throttle, float rightX, float bottomY) {
  HudCanvas& canvas = Canvas();
  const float values[4] = {throttle, brake, clutch, handbrake};
  const uint32_t colours[4] = {RgbToArgb(160, 255, 160), RgbToArgb(250, 140, 120), RgbToArgb(160, 160, 255),
                               RgbToArgb(148, 148, 148)};
  for (int32_t i = 0; i < 4; ++i) {
    float v = FiniteOr0(values[i]);
    v = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
    const float x1 = rightX - 0.02f * static_cast<float>(i), x0 = x1 - 0.02f;
    const float top = bottomY - v * 0.15f;
    if (v > 0.0f) canvas.Rect(x0, top, x1, bottomY, colours[i]);
    // The white cap tests the value before clamping, so it marks exactly full travel; a larger
    // input fills the bar without a cap.
    if (values[i] == 1.0f) canvas.Rect(x0, top, x1, top + 0.006f, 0xFFFFFFFFu);
  }
}

// Returns the dial kind that DrawHudPedalsAndGauge takes as dialKind, or 0 when the options page
// or the view hides the dials.
int32_t DrawHudDialsForView(const Car* viewed, float scale, bool displayShown) {
  if (!viewed || !displayShown) return 0;
  if (gOptionsPage != OptionsPage::kNone && gOptionsPage != OptionsPage::kView && gOptionsPage != OptionsPage::kDisplay)
    return 0;
  bool shown = false;
  switch (gViewMode) {
    case ViewMode::kFollow: shown = true; break;
    case ViewMode::kHeli:
    case ViewMode::kTrackCamera: shown = gConfig.clocksExternal == 1; break;
    case ViewMode::kDriver: shown = (gConfig.clocksInternal & 0x2) != 0; break;
    case ViewMode::kCustom: shown = (gCarView.customClocksMode & 0x2) != 0; break;
  }
  return shown ? DrawHudDashboard(*viewed, scale) : 0;
}

// Returns whether the pedal bars were drawn, regardless of the steering arc.
bool DrawHudPedalsAndGauge(const Car* viewed, float scale, bool displayShown, int32_t dialKind) {
  if (!viewed) return false;
  const bool controlsPage = gOptionsPage == OptionsPage::kControls;
  const bool pedals = PedalBarsShown(displayShown);
  if (pedals)
    DrawPedalBars(viewed->handbrake, viewed->engine.clutchPedal, viewed->smoothedBrake, viewed->engine.throttle, 1.0f,
                  scale);
  // The controls page shows the arc even without dials. Elsewhere the flag and name tests must
  // agree with those in DrawHudDashboard, which open the gap the arc is drawn in.
  const bool gauge = controlsPage || (dialKind != 0 && (gConfig.screenFlags & 0x20000) && gConfig.showNames != 1 &&
                                      (gViewMode == ViewMode::kCustom || gViewMode == ViewMode::kFollow));
  if (gauge) {
    // Degrees to radians: a maximum of 30 becomes about 0.524, the lock by which both markers are
    // divided.
    gHud.steerGaugeAngle = static_cast<float>(viewed->maxSteerAngle) * kPi / 180.0f;
    gHud.steerGaugeInput = viewed->steeringInput;
    gHud.steerGaugeWheel = viewed->steerAngle;
    DrawHudDial({gHud.steerGaugeInput, gHud.steerGaugeWheel, gHud.steerGaugeAngle}, scale);
  }
  return pedals;
}
