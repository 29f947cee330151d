/*
 * Draws a car's dashboard in one of six faces and packs the same readings into a byte packet.
 * DrawDashboard takes the face from the car, swaps in that family's colours, redirects drawing to
 * a named texture and restores the shared state afterwards. DrawDashboardFace sets the gear glyph
 * and computes the light bits before it calls a face, since the faces depend on them. The faces
 * share the dials in gDashDials, so each sets up the ones it uses on every draw. Positions are
 * relative to the picture's centre, with y growing downwards.
 */
#include "hud/dashboard.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/config.h"
#include "base/fixedmath.h"
#include "base/mainwindow.h"
#include "base/report.h"
#include "gfx/batch.h"
#include "gfx/colour.h"
#include "gfx/device.h"
#include "gfx/display.h"
#include "gfx/texture.h"
#include "hud/gauges.h"
#include "hud/overlay.h"
#include "input/profile.h"
#include "platform/gldevice.h"
#include "race/racestate.h"
#include "ui/font.h"
#include "ui/frame.h"
#include "vehicle/car.h"
#include "vehicle/engine.h"

// A one-character string shared by the faces. It shows the ghost glyph until SetGearGlyph runs.
char gGearGlyph[2] = {kGhostGearGlyph, 0};

namespace {

constexpr float kPi = 3.14159265f;
constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kUnlit = RgbToArgb(32, 32, 32);

HudCanvas& Canvas() { return ActiveHudCanvas(); }

bool Dim() { return gUse2xTextures != 0; }
// The mask drops the bit that the shift carries in from the neighbouring channel and leaves alpha
// alone: 0xFFFF4020 becomes 0xFF7F2010.
uint32_t Halved(uint32_t argb) { return (argb & 0xFF000000u) | ((argb >> 1) & 0x007F7F7Fu); }
// A colour as the renderer stores it (half strength with the dim flag).
uint32_t Shown(uint32_t argb) { return Dim() ? Halved(argb) : argb; }
uint32_t WithAlpha(uint32_t argb, uint32_t alpha) { return (argb & 0x00FFFFFFu) | alpha << 24; }

// A finite value clamped into lo..hi before it is turned into a whole
// number.
float Clamped(float v, float lo, float hi) {
  v = FiniteOr0(v);
  return v < lo ? lo : (v > hi ? hi : v);
}

int32_t RoundClamped(float v, float lo, float hi) { return RoundToInt(Clamped(v, lo, hi)); }

float FuelPercent(const Car& car) {
  // Written as a negated test so that a NaN capacity also gives 0.
  if (!(car.fuelTankCapacity > 0.0f)) return 0.0f;
  // The 99.9 ceiling keeps the figure to four characters, so a full tank reads 99.9. The 16-column
  // text layouts count on that width.
  return Clamped(car.fuel * 100.0f / car.fuelTankCapacity, 0.0f, 99.9f);
}

// Engine speed is in radians a second: 100 becomes about 955 rpm.
float EngineRpm(const Car& car) { return FiniteOr0(car.engine.speed) * 60.0f / (2.0f * kPi); }

// Text in digit glyphs: every character raised by 112.
void Digits(const char* text, char* out, size_t size) {
  size_t i = 0;
  // Stops one short of the buffer so the terminator fits. The character '8' (56) becomes 168.
  for (; text[i] && i + 1 < size; ++i) out[i] = static_cast<char>(static_cast<unsigned char>(text[i]) + 112);
  out[i] = 0;
}

void CentredText(const char* text, float cx, float top, float w, float h, uint32_t colour, int32_t page) {
  const float width = Canvas().Measure(text, w, page);
  Canvas().Text(HudTextKind::kPlain, text, cx - width * 0.5f, top, w, h, colour, page);
}

// The reference width of the fixed-pitch texts: the advance of the font's
// "0" (7 units a nominal glyph).
float ReferenceGlyphWidth() {
  // The glyph table starts at the space, character 32.
  const float w = gFontGlyphs['0' - 32].advance;
  return w > 0.0f ? w : 7.0f;
}

// The two text lines of a family, at the size, pitch and colour given.
void DashTextLines(const Car& car, float x, float y0, float y1, float size, float height, float span, uint32_t colour,
                   bool fuelLine) {
  if (car.remote) return;
  const float w = ReferenceGlyphWidth();
  const float f = w * size / 7.0f;
  // Sixteen glyphs have fifteen steps between them, so the step is chosen to make 15 * pitch + f
  // equal the span. With span 1.5 and f 0.12 the pitch is 0.092, and 15 * 0.092 + 0.12 is 1.5
  // again. Glyph cells may overlap when the span is tight.
  const float pitch = f + (span - 16.0f * f) / 15.0f;
  char text[20];
  if (fuelLine) {
    FormatFuelText(car, text, sizeof text);
    DrawFixedPitchText(text, x, y0, size, height, pitch, w, colour);
  }
  FormatDashSecondLine(car, text, sizeof text);
  DrawFixedPitchText(text, x, y1, size, height, pitch, w, colour);
}

// The last lap or split time of the car as seconds within the minute and
// hundredths; 0 before its lap timing started, and for a time that is not
// a lap time.
void LapSecondsAndHundredths(const Car& car, int32_t* seconds, int32_t* hundredths) {
  *seconds = *hundredths = 0;
  // In hundredths of a second, so the limit of 360000 is one hour. A time of 8345 (1:23.45) gives
  // 23 and 45.
  const int32_t t = car.race.lastTime;
  if (car.race.beforeFirstCrossing || t <= 0 || t >= 360000) return;
  *seconds = t / 100 % 60;
  *hundredths = t % 100;
}

void LcdDash(const Car& car, uint32_t bits) {
  HudCanvas& canvas = Canvas();
  const uint32_t text = Shown(RgbToArgb(gConfig.clockText));
  // The shift stage from the car's two rev points.
  int32_t stage = 0;
  // The shift light overrides the rev stages and lights the fourth pair, which revs alone do not
  // reach.
  if (bits & 0x1) {
    stage = 4;
  } else {
    const float e = FiniteOr0(car.engine.speed);
    const float A = DashUpperRevPoint(car), B = DashLowerRevPoint(car);
    // Stage 1 begins as far below the lower point as the upper point lies above it. With points at
    // 600 and 700, the stages begin above 500, 600 and 700.
    stage = e > A ? 3 : e > B ? 2 : e > B - (A - B) ? 1 : 0;
  }
  const auto light = [&](float x, float y, bool on, uint32_t colour) {
    canvas.Light(x, y, 0.1f, Shown(on ? colour : kUnlit), true);
  };
  // Both columns show over-revving at the top and the handbrake at the bottom. The middle light
  // differs: speed limiter on the left, traction control on the right.
  for (const float side : {-1.0f, 1.0f}) {
    const float x = 0.85f * side;
    light(x, -0.425f, bits & 0x100, RgbToArgb(250, 30, 30));
    if (side < 0)
      light(x, -0.3f, bits & 0x8, RgbToArgb(30, 200, 30));
    else
      light(x, -0.3f, bits & 0x10, RgbToArgb(48, 48, 255));
    light(x, -0.175f, bits & 0x4, RgbToArgb(180, 30, 30));
  }
  static const uint32_t kStageColours[4] = {RgbToArgb(30, 180, 30), RgbToArgb(160, 160, 30), RgbToArgb(230, 120, 30),
                                            RgbToArgb(250, 30, 30)};
  // The pairs sit at 0.25, 0.40, 0.55 and 0.70 either side of the centre and light outwards, each
  // stage keeping the earlier pairs lit.
  for (int32_t n = 1; n <= 4; ++n) {
    const float x = 0.1f + 0.15f * static_cast<float>(n);
    light(-x, -0.8f, stage >= n, kStageColours[n - 1]);
    light(x, -0.8f, stage >= n, kStageColours[n - 1]);
  }
  // The gear.
  const char ghost[2] = {kGhostGearGlyph, 0};
  // The faint ghost goes down first so that the real glyph lies over it, like the unlit segments
  // of an LCD.
  CentredText(ghost, 0.0f, -0.85f, 0.22f, 0.33f, WithAlpha(text, 0x30), kDigitGlyphTable);
  CentredText(gGearGlyph, 0.0f, -0.85f, 0.22f, 0.33f, text, kDigitGlyphTable);
  // The speed in tenths and the lap time, each over its ghost.
  char plain[16], digits[16];
  const auto readout = [&](const char* ghostText, const char* value, float cx) {
    Digits(ghostText, digits, sizeof digits);
    CentredText(digits, cx, -0.72f, 0.15f, 0.225f, WithAlpha(text, 0x30), kDigitGlyphTable);
    Digits(value, digits, sizeof digits);
    CentredText(digits, cx, -0.72f, 0.15f, 0.225f, text, kDigitGlyphTable);
  };
  // Rounded once to whole tenths and then split, so the two parts cannot disagree: 123.4 becomes
  // 1234, then "123.4". The limit of 9999 and the zero padding keep the text to the five
  // characters of its ghost.
  const int32_t tenths = RoundClamped(car.speed * SpeedUnitFactor() * 10.0f, 0.0f, 9999.0f);
  std::snprintf(plain, sizeof plain, "%03d.%d", static_cast<int>(tenths / 10), static_cast<int>(tenths % 10));
  readout("888.8", plain, 0.45f);
  int32_t seconds = 0, hundredths = 0;
  LapSecondsAndHundredths(car, &seconds, &hundredths);
  std::snprintf(plain, sizeof plain, "%2d.%2d", static_cast<int>(seconds), static_cast<int>(hundredths));
  readout("88.88", plain, -0.45f);
  DashTextLines(car, -0.75f, -0.45f, -0.25f, 0.12f, 0.144f, 1.5f, text, true);
}

void RevLightDash(const Car& car, uint32_t bits) {
  HudCanvas& canvas = Canvas();
  canvas.Rect(-0.48f, -0.74f, 0.48f, -0.38f, Shown(RgbToArgb(gConfig.kduDash)));
  int32_t lit = RevLightsLit(EngineRpm(car));
  // RevLightsLit gives at most 8, so the ninth light comes on only here, for the shift light or
  // over-revving.
  if (bits & 0x101) lit = 9;
  for (int32_t i = 0; i < 9; ++i) {
    const uint32_t on = i < 2 ? RgbToArgb(32, 255, 32) : i < 4 ? RgbToArgb(255, 192, 32) : RgbToArgb(255, 32, 32);
    canvas.Light(static_cast<float>(i - 4) * 0.12f - 0.01f, -0.9f, 0.07f, Shown(i < lit ? on : kUnlit), true);
  }
  const uint32_t red = Shown(RgbToArgb(255, 32, 32));
  const char ghost[2] = {kGhostGearGlyph, 0};
  CentredText(ghost, -0.79f, -0.92f, 0.3f, 0.6f, WithAlpha(red, 0x30), kDigitGlyphTable);
  CentredText(gGearGlyph, -0.79f, -0.92f, 0.3f, 0.6f, red, kDigitGlyphTable);
  char line[24];
  // The five spaces make the text at least six characters long even for a one-digit speed, so the
  // fuel text written at offset 6 joins on without a terminator in between. Together they fill 16
  // characters, the most DrawFixedPitchText draws.
  std::snprintf(line, sizeof line, "%d     ", static_cast<int>(RoundClamped(car.speed * SpeedUnitFactor(), 0.0f, 999.0f)));
  if (!car.remote) std::snprintf(line + 6, sizeof line - 6, "Fuel %4.1f%%", static_cast<double>(FuelPercent(car)));
  const uint32_t ink = WithAlpha(Shown(kBlack), 0xD0);
  const float w = ReferenceGlyphWidth(), f = w * 0.08f / 7.0f;
  const float pitch = f + (0.86f - 16.0f * f) / 15.0f;
  DrawFixedPitchText(line, -0.43f, -0.7f, 0.08f, 0.144f, pitch, w, ink);
  // The fuel is already in the line above, so only the second line is asked for.
  DashTextLines(car, -0.43f, -0.7f, -0.54f, 0.08f, 0.144f, 0.86f, ink, false);
}

void BarDash(const Car& car) {
  HudCanvas& canvas = Canvas();
  const uint32_t ink = WithAlpha(Shown(kBlack), 0xD0);
  const float k = EngineThousands(car);
  // Turns radians a second into thousands of rpm: 1000 becomes about 9.55, which rounds to 10.
  const float m = Clamped(car.engine.maxSpeed * 0.009549305f, 0.0f, 30.0f);
  const int32_t whole = RoundToInt(m);
  // Four ticks a thousand, with one thousand spare above the rounded maximum: for 10 that is 44
  // steps, red from tick 40. At least four steps remain when the maximum is 0, so the divisions by
  // n are sound.
  const int32_t n = (whole + 1) * 4, red = 4 * whole;
  char text[12];
  for (int32_t i = 0; i <= n; ++i) {
    // The arc runs from upper left over the top to upper right, while the radius shrinks from 0.96
    // to 0.90.
    const float a = -1.25f * kPi - 0.5f * kPi * static_cast<float>(i) / static_cast<float>(n);
    const float r = 0.96f - static_cast<float>(i) / static_cast<float>(n) * 0.06f;
    const float c = std::cos(a), s = std::sin(a);
    const float rx = 1.33f * r, ry = 1.092f * r;
    const float x = c * rx, y = 0.15f - s * ry;
    if (i % 4 == 0) {
      std::snprintf(text, sizeof text, "%d", static_cast<int>(i / 4));
      CentredText(text, c * rx * 0.98f, 0.15f - s * ry * 0.98f - 0.06f, 0.08f, 0.12f, ink, 0);
    }
    const bool thousand = i % 4 == 0;
    const float tickValue = static_cast<float>(i) * 0.25f;
    // Whole thousands are drawn as a fixed scale, and the ticks between them appear only up to the
    // current revs. At 6.3 the last one shown is 6.25.
    if (!thousand && tickValue > k) continue;
    // Half the tick's width as an angle. Odd ticks are three times as wide as even ones and form
    // the bar.
    const float width = (i % 2 == 0 ? 0.2f : 0.6f) * 0.5f * 0.5f * kPi / static_cast<float>(n);
    // A small step along the ellipse at this angle. Adding and subtracting it gives the tick its
    // two sides.
    const float px = s * width * rx, py = c * width * ry;
    const float ix = x * 0.9f, iy = 0.15f + (y - 0.15f) * 0.9f;
    const HudPoint q[4] = {{ix - px, iy - py}, {ix + px, iy + py}, {x + px, y + py}, {x - px, y - py}};
    canvas.Quad(q, i % 2 != 0 && i >= red ? WithAlpha(Shown(RgbToArgb(200, 16, 16)), 0xD0) : ink, 0x91);
  }
  CentredText(gGearGlyph, -0.36f, -0.67f, 0.3f, 0.45f, ink, kDigitGlyphTable);
  DashTextLines(car, -0.6f, -0.25f, -0.13f, 0.1f, 0.1f, 1.2f, ink, true);
  const uint32_t bits = ComputeDashLights(car);
  canvas.Light(-0.1f, -0.62f, 0.06f, Shown((bits & 0x201) ? RgbToArgb(250, 30, 30) : kBlack), false);
  canvas.Light(0.0f, -0.62f, 0.06f,
               Shown((bits & 0xC0) ? RgbToArgb(250, 150, 30) : (bits & 0x8) ? RgbToArgb(30, 200, 30) : kBlack), false);
  canvas.Light(0.1f, -0.62f, 0.06f, Shown((bits & 0x4) ? RgbToArgb(180, 30, 30) : kBlack), false);
  DialGauge& speedometer = gDashDials.speedometer;
  // Mode 1 is given the car's plain speed, whereas the mode 2 speedometer of AnalogueDash gets it
  // already multiplied by the unit factor. Mode and value must change together.
  speedometer.mode = 1;
  speedometer.centreX = 0.56f;
  speedometer.centreY = -0.58f;
  speedometer.sizeX = speedometer.sizeY = 0.22f;
  speedometer.value = FiniteOr0(car.speed);
  speedometer.DrawGauge(1.0f, 1.0f, Dim(), 0xFF000000u);
}

void PlaceGauge(DialGauge& g, float cx, float cy, float size) {
  g.centreX = cx;
  g.centreY = cy;
  g.sizeX = g.sizeY = size;
}

void AnalogueDash(int32_t type, const Car& car, float framesPerSecond, uint32_t bits) {
  HudCanvas& canvas = Canvas();
  const bool dim = Dim();
  const uint32_t opaque = 0xFF000000u;
  // The lights.
  const bool glow = type == 1;
  const float half = type == 1 ? 0.05f : 0.06f;
  const uint32_t off = type == 1 ? kUnlit : kBlack;
  canvas.Light(-0.62f, -0.66f, half, Shown((bits & 0x201) ? RgbToArgb(250, 30, 30) : off), glow);
  // The indicators take precedence over the speed limiter, which shares this light.
  canvas.Light(-0.52f, -0.66f, half,
               Shown((bits & 0xC0) ? RgbToArgb(250, 150, 30) : (bits & 0x8) ? RgbToArgb(30, 200, 30) : off), glow);
  uint32_t right = off;
  // Only type 1 shows traction control here, and the handbrake hides it.
  if (type == 1)
    right = (bits & 0x4) ? RgbToArgb(150, 30, 30) : (bits & 0x10) ? RgbToArgb(48, 48, 255) : off;
  else if (bits & 0x4)
    right = RgbToArgb(180, 30, 30);
  canvas.Light(-0.42f, -0.66f, half, Shown(right), glow);
  // The rev counter.
  DialGauge& rev = gDashDials.revCounter;
  int32_t scale[3];
  // Fills the array in the order maximum, step, first red tick.
  RevCounterScale(car, scale);
  rev.maxValue = scale[0];
  rev.step = scale[1];
  rev.redZoneTick = scale[2];
  rev.mode = 3;
  rev.label = gGearGlyph;
  PlaceGauge(rev, -0.52f, -0.5f, 0.34f);
  rev.value = EngineThousands(car);
  rev.DrawGauge(2.4f, 1.0f, dim, opaque);
  // The speedometer.
  DialGauge& speedometer = gDashDials.speedometer;
  const float factor = SpeedUnitFactor();
  // These two classes get the small mode 1 speedometer, the others a full dial with its own
  // maximum.
  if (car.vehicleClass == 5 || car.vehicleClass == 11) {
    speedometer.mode = 1;
    PlaceGauge(speedometer, 0.6f, -0.77f, 0.22f);
    speedometer.value = FiniteOr0(car.speed);
  } else {
    speedometer.mode = 2;
    PlaceGauge(speedometer, 0.5f, -0.5f, 0.34f);
    speedometer.maxValue = SpeedometerMaximum(car, factor);
    speedometer.value = factor * FiniteOr0(car.speed);
  }
  speedometer.DrawGauge(2.2f, 1.0f, dim, opaque);
  // The boost gauge, or the frame rate without a turbo.
  DialGauge* small = &gDashDials.frameRate;
  // Both gauges use the same place on the face, so just one of them is set up and drawn.
  if (car.engine.flags & kEngineTurbo) {
    small = &gDashDials.boost;
    SetBoostGauge(*small, car);
  } else {
    small->maxValue = 100;
    small->step = 5;
    small->mode = 2;
    small->value = Clamped(framesPerSecond, 0.0f, 100.0f);
  }
  PlaceGauge(*small, 0.75f, 0.24f, 0.175f);
  small->DrawGauge(1.8f, 2.0f, dim, opaque);
  // The clock, the temperature and the fuel.
  DialGauge& clock = gDashDials.clock;
  clock.maxValue = 12;
  clock.step = 1;
  clock.mode = 5;
  PlaceGauge(clock, -0.75f, 0.25f, 0.175f);
  clock.DrawGauge(1.8f, 2.0f, dim, opaque);
  DialGauge& temperature = gDashDials.temperature;
  temperature.maxValue = 10;
  temperature.step = 1;
  temperature.mode = 6;
  temperature.value = 3.33f;
  PlaceGauge(temperature, -0.25f, 0.42f, 0.28f);
  temperature.DrawGauge(1.8f, 2.0f, dim, opaque);
  DialGauge& fuel = gDashDials.fuel;
  SetFuelGauge(fuel, car);
  PlaceGauge(fuel, 0.25f, 0.42f, 0.28f);
  fuel.DrawGauge(1.8f, 2.0f, dim, opaque);
}

struct DashFamily {
  const char* target;
};
// Indexed by type - 1, so the order must follow the type numbers 1 to 6.
const DashFamily kFamilies[6] = {{"CLOCKS~B"}, {"CLOCKS~W"}, {"CLOCKS~F"}, {"CLOCKS~1"}, {"CLOCKS~3"}, {"CLOCKS~M"}};

// The last picture copy that failed: shown once per car and target until
// the failure changes.
struct CopyFailure {
  const Car* car = nullptr;
  const NamedTexture* target = nullptr;
  int32_t side = 0;  // 1 source, 2 destination
} gCopyFailure;

void ReportCopyFailure(const Car& car, const NamedTexture* target, int32_t side) {
  // Without this test a copy retried each frame would put up the same message each time.
  if (gCopyFailure.car == &car && gCopyFailure.target == target && gCopyFailure.side == side) return;
  gCopyFailure = {&car, target, side};
  char code[5] = {};
  // Three characters go into a zeroed buffer, which leaves the code terminated.
  std::memcpy(code, car.code, 3);
  Reports().ShowMessagePair(side == 1 ? "Can't get SRC :" : "Can't get DST :", code, 250u | 140u << 8 | 120u << 16);
}

}  // namespace

float DashUpperRevPoint(const Car& car) { return FiniteOr0(car.engine.maxPowerSpeed); }
// Midway between the torque peak and the power peak: 500 and 700 give 600.
float DashLowerRevPoint(const Car& car) {
  return FiniteOr0(0.5f * (car.engine.maxTorqueSpeed + car.engine.maxPowerSpeed));
}

int32_t RevLightsLit(float rpm) {
  rpm = FiniteOr0(rpm);
  if (rpm <= 7700.0f) return 0;
  // One light for each 200 rpm begun above 7700: 8150 gives 2.25, so 3 lights, and from about 9100
  // up it stays at 8.
  const float n = std::floor(Clamped((rpm - 7700.0f) * 0.005f, 0.0f, 7.0f)) + 1.0f;
  return static_cast<int32_t>(n);
}

void SetGearGlyph(const Car& car) {
  static const char kGlyphs[9] = {'\x8C', '\x8B', '\x91', '\x92', '\x93', '\x94', '\x95', '\x96', '\x97'};
  const int32_t g = car.gearIndex;
  // A gear outside the table shows the ghost glyph instead of reading past its end.
  gGearGlyph[0] = g >= 0 && g <= 8 ? kGlyphs[g] : kGhostGearGlyph;
  gGearGlyph[1] = 0;
}

// Collects the car's warning states into one word that both the faces and FillDialcastPacket read,
// so a bit's meaning must change in all of them together. The packet adds 0x4000 and 0x8000 and
// stores 16 bits, so new bits here must stay below 0x4000.
uint32_t ComputeDashLights(const Car& car) {
  uint32_t bits = 0;
  const Engine& e = car.engine;
  const float speed = FiniteOr0(e.speed);
  // The tests before the call matter: ChooseAutoShift is asked only for a car that is not remote
  // and is of class 10 or has the screen flag set.
  if (!car.remote && (car.vehicleClass == 10 || (gConfig.screenFlags & 0x10000)) && car.ChooseAutoShift(speed) == 2)
    bits |= 0x1;
  if (car.revLimiterFactor < 1.0f) bits |= 0x2;
  if (car.handbrake > 0.0f) bits |= 0x4;
  if (car.race.speedLimiter) bits |= 0x8;
  if (((car.driverAidEquipment & kAidTractionControl) && !car.race.tractionControlOff) ||
      car.tractionControlFactor != 1.0f)
    bits |= 0x10;
  if (car.indicatorState & 1) bits |= 0x40;
  if (car.indicatorState & 2) bits |= 0x80;
  // A maximum of 0 counts as unset; otherwise a turning engine would light it at once.
  if (e.maxSpeed > 0.0f && speed > e.maxSpeed) bits |= 0x100;
  // A running engine below a quarter of its idle speed: with idle at 100, below 25.
  if (e.running && speed < 0.25f * e.idleSpeed) bits |= 0x200;
  return bits;
}

void FormatFuelText(const Car& car, char* out, uint32_t size) {
  if (!out || size == 0) return;
  // FillDialcastPacket copies 16 bytes whatever the text's length, so the bytes after the text
  // must be zero.
  std::memset(out, 0, size);
  std::snprintf(out, size, "Fuel %.1f%%   ", static_cast<double>(FuelPercent(car)));
  const int32_t laps = car.race.fuelMeasuredLaps;
  const float used = FiniteOr0(car.race.fuelUsedMeasured);
  // The laps figure needs a measured use of fuel and room for 16 characters and the terminator.
  // Otherwise the percentage stands alone.
  if (laps <= 0 || !(used > 0.0f) || size < 17) return;
  // Fuel left divided by fuel used a lap: 20 left, with 6 used over 3 laps, lasts 10.0 laps.
  const float lasts = Clamped(FiniteOr0(car.fuel) / (used / static_cast<float>(laps)), 0.0f, 999.9f);
  char tail[16];
  const int n = std::snprintf(tail, sizeof tail, "%.1fL", static_cast<double>(lasts));
  if (n <= 0 || n > 16) return;
  // Right-aligned to end at column 16. The longest tail, "999.9L", starts at column 10, just after
  // the longest percentage, "Fuel 99.9%", and overwrites only the padding spaces.
  std::memcpy(out + 16 - n, tail, static_cast<size_t>(n));
  for (int32_t i = 0; i < 16 - n; ++i)
    if (out[i] == 0) out[i] = ' ';
  out[16] = 0;
}

void FormatDashSecondLine(const Car& car, char* out, uint32_t size) {
  if (!out || size == 0) return;
  std::memset(out, 0, size);
  if (car.remote) return;
  // This text is exactly 16 characters, the full width of the line and of its packet field.
  if (gInfoPanelMode == InfoPanel::kF12) std::snprintf(out, size, "%s", "Pit Instructions");
}

void DrawFixedPitchText(const char* text, float x, float y, float size, float height, float pitch, float refWidth,
                        uint32_t colour) {
  if (!text) return;
  HudCanvas& canvas = Canvas();
  char one[2] = {0, 0};
  // The step sits in the loop header so that a skipped space still moves x on.
  for (int32_t i = 0; i < 16 && text[i]; ++i, x += pitch) {
    one[0] = text[i];
    if (one[0] == ' ') continue;
    // The glyph's width in the font's units of 7 a nominal glyph.
    const float width = size > 0.0f ? canvas.Measure(one, size, 0) * 7.0f / size : refWidth;
    // A narrow glyph is centred in its cell and a wide one is squeezed to fit. With a reference of
    // 7, a width of 3 moves right by 2/7 of the size, and a width of 10 is drawn at 0.7 of it.
    if (width < refWidth)
      canvas.Text(HudTextKind::kPlain, one, x + (refWidth - width) * 0.5f * size / 7.0f, y, size, height, colour, 0);
    else
      canvas.Text(HudTextKind::kPlain, one, x, y, width > 0.0f ? size * refWidth / width : size, height, colour, 0);
  }
}

const char* DashTargetName(int32_t type) { return type >= 1 && type <= 6 ? kFamilies[type - 1].target : nullptr; }

uint32_t DashBackground(int32_t type) {
  switch (type) {
    case 2: return Dim() ? 0xFF808080u : 0xFFFFFFFFu;
    case 3: return RgbToArgb(gConfig.kayDash);
    default: return kBlack;
  }
}

void DrawDashboardFace(int32_t type, const Car& car, float framesPerSecond) {
  if (type < 1 || type > 6) return;
  // Must come before the faces, which draw the shared glyph instead of reading the gear
  // themselves.
  SetGearGlyph(car);
  const uint32_t bits = ComputeDashLights(car);
  switch (type) {
    case 1: case 2: AnalogueDash(type, car, framesPerSecond, bits); break;
    case 3: BarDash(car); break;
    case 4: case 5: LcdDash(car, bits); break;
    default: RevLightDash(car, bits); break;
  }
}

NamedTexture* DrawDashboard(Car* car, float framesPerSecond) {
  if (!car) return nullptr;
  const int32_t type = static_cast<int32_t>(car->clockFace);
  const char* name = DashTargetName(type);
  if (!name) return nullptr;
  NamedTexture* target = GfxFindTexture(name);
  if (!target) return nullptr;
  // The family's colours for this drawing only.
  const uint32_t savedText = gConfig.clockText, savedNeedle = gConfig.clockNeedle;
  switch (type) {
    case 2: case 3: gConfig.clockText = gConfig.clockNeedle = 0; break;
    case 4: case 6: gConfig.clockText = gConfig.kcoDash; break;
    case 5: gConfig.clockText = gConfig.kbeDash; break;
    default: break;
  }
  const ViewScale savedScale = InterfaceScale();
  const Transform2D savedTransform = g2DTransform;
  // The car keeps no dashboard picture: the target shows the family's
  // background under the face.
  const bool copied = false;
  if (GfxBeginRenderToTexture(target, 0)) {
    if (!copied) GfxClear(DashBackground(type), plat::kClearTarget);
    GfxBeginScene();
    GfxSet2DTransform(0, 0, 0, 1, 1);
    ViewScale one = savedScale;
    // The picture has a fixed layout, so the interface's text scale must not affect it.
    one.textScale = 1.0f;
    BeginInterfaceFrame(InterfaceTimes(), one);
    HudCanvas& canvas = Canvas();
    canvas.Begin();
    DrawDashboardFace(type, *car, framesPerSecond);
    canvas.End();
    GfxEndRenderToTexture();
  } else {
    // Falls through instead of returning, so that the saved scale, transform and colours are still
    // restored.
    target = nullptr;
  }
  BeginInterfaceFrame(InterfaceTimes(), savedScale);
  g2DTransform = savedTransform;
  gConfig.clockText = savedText;
  gConfig.clockNeedle = savedNeedle;
  // Types 1 to 3 are drawn into their texture but still return null, so a null result does not by
  // itself mean that drawing failed.
  return target && type >= 4 ? target : nullptr;
}

bool CopyDashPicture(const NamedTexture* picture, NamedTexture* target, const Car& car) {
  if (!picture || !picture->texture || !target) return false;
  plat::DeviceTexture* src = picture->texture;
  // The first level no wider than 256, halving from level 0.
  uint32_t level = 0, width = src->width();
  // A 1024-wide picture uses level 2, at 256. If the levels run out while it is still wider, the
  // copy is refused as a source failure.
  while (width > 256 && level + 1 < src->GetLevelCount()) {
    width /= 2;
    ++level;
  }
  plat::SurfaceDesc from, to;
  if (width > 256 || src->GetLevelDesc(level, &from) != plat::kOk) {
    ReportCopyFailure(car, target, 1);
    return false;
  }
  plat::DeviceTexture* dst = target->texture;
  // The rows are copied as raw bytes without scaling or conversion, so size and format must match
  // exactly.
  if (!dst || dst->GetLevelDesc(0, &to) != plat::kOk || to.width != from.width || to.height != from.height ||
      to.format != from.format) {
    ReportCopyFailure(car, target, 2);
    return false;
  }
  plat::LockedRect in, out;
  if (src->LockRect(level, &in, nullptr, plat::kLockReadOnly) != plat::kOk) {
    ReportCopyFailure(car, target, 1);
    return false;
  }
  if (dst->LockRect(0, &out, nullptr, 0) != plat::kOk) {
    // The source is already locked here and must be released before leaving.
    src->UnlockRect(level);
    ReportCopyFailure(car, target, 2);
    return false;
  }
  // The two textures may pad their rows differently. The smaller pitch keeps the copy within both
  // rows.
  const int32_t row = in.pitch < out.pitch ? in.pitch : out.pitch;
  for (uint32_t y = 0; y < from.height; ++y)
    std::memcpy(static_cast<uint8_t*>(out.bits) + static_cast<size_t>(y) * out.pitch,
                static_cast<const uint8_t*>(in.bits) + static_cast<size_t>(y) * in.pitch, static_cast<size_t>(row));
  dst->UnlockRect(0);
  src->UnlockRect(level);
  // Forgets the failure after a success, so the same fault is reported again if it returns.
  if (gCopyFailure.car == &car && gCopyFailure.target == target) gCopyFailure = {};
  return true;
}

namespace {

// Writes the low byte first by shifting, so the packet's layout does not depend on the host's byte
// order.
void PutU16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void PutU32(uint8_t* p, uint32_t v) {
  for (int32_t i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void PutF32(uint8_t* p, float v) {
  uint32_t bits;
  // Copies the bit pattern, since reading a float through an integer pointer is undefined in C++.
  std::memcpy(&bits, &v, 4);
  PutU32(p, bits);
}

}  // namespace

void FillDialcastPacket(uint8_t out[kDialcastBytes], const Car& car) {
  // Fields skipped below, such as boost without a turbo or the texts of a remote car, therefore
  // read as zero.
  std::memset(out, 0, kDialcastBytes);
  PutU32(out + 0, gRaceState.raceFrame * 10u);
  std::memcpy(out + 4, car.code, 3);
  uint32_t bits = ComputeDashLights(car);
  if (gPlayerProfile.speedDisplay) bits |= 0x4000;
  if (gPlayerProfile.pressureDisplay) bits |= 0x8000;
  PutU16(out + 8, bits);
  // The field is one byte: a negative gear is sent as 0, and one above 255 as 255.
  out[10] = static_cast<uint8_t>(car.gearIndex < 0 ? 0 : (car.gearIndex > 255 ? 255 : car.gearIndex));
  PutF32(out + 12, FiniteOr0(car.speed));
  PutF32(out + 16, FiniteOr0(car.engine.speed) * 9.55414f);
  if (car.engine.flags & kEngineTurbo) PutF32(out + 20, FiniteOr0(car.engine.boost));
  // Sent as a fraction from 0 to 1, unlike the percentage that the faces show.
  if (!car.remote && car.fuelTankCapacity > 0.0f)
    PutF32(out + 28, Clamped(car.fuel / car.fuelTankCapacity, 0.0f, 1.0f));
  PutF32(out + 48, Clamped(car.engine.throttle, 0.0f, 1.0f));
  PutF32(out + 52, Clamped(car.smoothedBrake, 0.0f, 1.0f));
  PutF32(out + 56, Clamped(car.engine.clutchPedal, 0.0f, 1.0f));
  if (car.remote) return;
  char text[20];
  FormatFuelText(car, text, sizeof text);
  // Copies 16 bytes without the terminator at index 16, so a full-width text fills its field with
  // no zero at the end.
  std::memcpy(out + 60, text, 16);
  FormatDashSecondLine(car, text, sizeof text);
  std::memcpy(out + 76, text, 16);
}

// The leading :: selects the free function. Without it the member would call itself without end.
void HudOverlay::InitDashboardDials() { ::InitDashboardDials(); }
NamedTexture* HudOverlay::DrawDashboard(Car* car, float framesPerSecond) {
  return ::DrawDashboard(car, framesPerSecond);
}
