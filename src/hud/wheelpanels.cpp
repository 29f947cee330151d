/*
 * Draws the tyre and suspension panels of one wheel on the active HUD canvas. TyrePanel and
 * SuspensionPanel both take their centre from WheelPanelCentre and lay out their bars as fixed
 * offsets from it, with Side choosing the direction that differs between left and right wheels.
 * The part argument selects box, shapes or texts, and kAll draws them in that order. TyrePanel
 * only reads the wheel, while the shapes step of SuspensionPanel also moves just-damaged states
 * on, so repeating it in a frame loses the yellow warning.
 */
#include "hud/wheelpanels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/colours.h"
#include "base/mainwindow.h"
#include "base/texts.h"
#include "hud/livediagrams.h"
#include "hud/overlay.h"
#include "ui/font.h"
#include "vehicle/tyre.h"
#include "vehicle/wheel.h"

namespace {

// Three bars make 0.096, so a row starting 0.048 left of the centre is centred in the panel.
constexpr float kBarWidth = 0.031992f;
constexpr float kLabelW = 0.03f * 0.575f, kLabelH = 0.03f;
constexpr uint32_t kLabel = RgbToArgb(224, 224, 224);
constexpr uint32_t kGrey = RgbToArgb(128, 128, 128);
constexpr uint32_t kYellow = RgbToArgb(255, 255, 0);
constexpr uint32_t kOrange = RgbToArgb(255, 128, 0);
constexpr uint32_t kRed = RgbToArgb(255, 0, 0);
constexpr uint32_t kBrown = RgbToArgb(160, 96, 32);
constexpr uint32_t kWhite = RgbToArgb(255, 255, 255);
// A toe of 22.5 degrees fills the toe bar's whole half.
constexpr float kToeReference = 3.1415927f / 8.0f;

// std::clamp would let a NaN through, so values that are not finite become 0 first.
float Unit(float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; }
// A side of exactly 0 counts as right.
float Side(const CarWheel& w) { return w.side < 0.0f ? -1.0f : 1.0f; }

void Box(const WheelPanelPlace& c) {
  ActiveHudCanvas().Box(c.x - 0.12f, c.y - 0.08f, c.x + 0.12f, c.y + 0.08f, RgbToArgb(0, 0, 0));
}

void Rect(float x0, float y0, float x1, float y1, uint32_t colour) {
  // Swapping the ends lets callers grow a bar to the left or upwards by passing its start first.
  // Empty bars, and those with a NaN edge that slips past the swaps, depend on the test below.
  if (x0 > x1) std::swap(x0, x1);
  if (y0 > y1) std::swap(y0, y1);
  if (x1 - x0 <= 0.0f || y1 - y0 <= 0.0f) return;
  ActiveHudCanvas().Rect(x0, y0, x1, y1, colour);
}

// A part's bar: the free part grey (yellow in the frame a part was just
// damaged), the filled part orange (red once broken).
uint32_t FreeColour(uint8_t state) { return state == kDamageHere ? kYellow : kGrey; }
uint32_t FilledColour(uint8_t state) { return state == kDamageAtLimit ? kRed : kOrange; }

// A horizontal bar from x - 0.06 to x + 0.06, filled from `from` over
// `length` towards `towards` (+1 or -1).
void ArmBar(float x, float top, float from, float towards, float fraction, uint8_t state) {
  Rect(x - 0.06f, top, x + 0.06f, top + 0.02f, FreeColour(state));
  // For a right wheel at x = 0.5, a fraction of 0.5 fills from 0.44 to 0.50; a left wheel starts
  // at x + 0.06 and fills leftwards.
  Rect(from, top, from + towards * fraction * 0.12f, top + 0.02f, FilledColour(state));
}

}  // namespace

WheelPanelPlace WheelPanelCentre(float scale, const CarWheel& wheel, int32_t hudDialKind, bool pedalsShown) {
  const float r = pedalsShown ? 0.92f : 1.0f;
  const float side = Side(wheel);
  // With dial kind 0 a right panel is centred at 0.88, so its box ends at the screen edge 1.0;
  // shown pedals move it in to 0.80. Other dial kinds use 0.48 whatever the pedals.
  const float x = hudDialKind == 0 ? side * (r - 0.12f) : side * 0.48f;
  // The box is 0.16 high, so the step of 0.18 for axle 1 leaves a gap of 0.02 between the two
  // panels. At scale 0.75 the centres are 0.67 and 0.49.
  const float y = scale - 0.08f - (wheel.axle == 1 ? 0.18f : 0.0f);
  return {x, y};
}

int32_t ShownTreadTemperature(float kelvin) {
  const float c = kelvin - 273.15f;
  if (!std::isfinite(c)) return 0;
  // Clamping before rounding keeps the cast in range; 300 K shows as 27.
  return static_cast<int32_t>(std::lround(std::clamp(c, -99.0f, 999.0f)));
}

void DrawPanelLabel(float x, const char* text, float side, float y, int32_t codePage) {
  HudCanvas& canvas = ActiveHudCanvas();
  const float top = y - 0.005f - kLabelH;
  if (side > 0.0f)
    canvas.Text(HudTextKind::kLeft, text, x + 0.01f, top, kLabelW, kLabelH, kLabel, codePage);
  else
    canvas.Text(HudTextKind::kRight, text, x - 0.01f, top, kLabelW, kLabelH, kLabel, codePage);
}

void TyrePanel(float scale, const CarWheel& wheel, const TyreShape& shape, int32_t hudDialKind, bool pedalsShown,
               bool remote, WheelPanelPart part) {
  const bool all = part == WheelPanelPart::kAll;
  const WheelPanelPlace c = WheelPanelCentre(scale, wheel, hudDialKind, pedalsShown);
  if (all || part == WheelPanelPart::kBox) Box(c);
  const float a = HudAspect();
  const bool shapes = all || part == WheelPanelPart::kShapes;
  // The section stands on the panel's lower edge, its tread down.
  if (shapes) DrawTyreSection(shape, wheel, 0.003f, a, 0.4f, 0.4f * a, c.x, c.y + 0.08f, remote);
  // The bars stand on this line, with 0.04 left above it up to the box's top edge.
  const float base = c.y - 0.04f;
  const float left = c.x - 0.048f;
  // Zone 0 is leftmost on a right wheel and rightmost on a left wheel.
  const float side = Side(wheel);
  // Zone k's bar, the outer zone outwards on either side.
  auto barX = [&](int32_t k) { return left + static_cast<float>(side > 0.0f ? k : 2 - k) * kBarWidth; };
  const float newDepth = shape.NewTreadDepth();
  if (shapes && !remote) {
    for (int32_t k = 0; k < 3; ++k) {
      const float load = newDepth > 0.0f ? wheel.zoneDepths[k] * 0.12f / newDepth : 0.0f;
      // The bar reaches its cap of 0.04 at a third of the new tread depth. With a new depth of 8,
      // a zone depth of 1 gives 0.015.
      const float h = std::min(0.04f, Unit(load / 0.12f) * 0.12f);
      Rect(barX(k), base - h, barX(k) + kBarWidth, base, kGrey);
    }
  }
  // The dirt of the sector on the ground.
  const int32_t sector = ShownSector(wheel, remote);
  // Capped at 0.16, which draws a bar 0.024 high; a dirt of 0.08 gives 0.012.
  const float dirt = Unit(wheel.tread[sector].dirt / 0.16f) * 0.16f;
  if (shapes && dirt > 0.0f) {
    // The fourth column is right of the zones on both sides of the car, as it does not go through
    // barX.
    const float x0 = left + 3.0f * kBarWidth;
    Rect(x0, base - dirt * 0.024f / 0.16f, x0 + kBarWidth, base, kBrown);
  }
  if (remote || !(all || part == WheelPanelPart::kTexts)) return;
  HudCanvas& canvas = ActiveHudCanvas();
  // Holding Ctrl and Shift together switches the three numbers from TreadTemperature to
  // SurfaceTemperature.
  const bool inner = gCtrlDown && gShiftDown;
  char text[16];
  for (int32_t k = 0; k < 3; ++k) {
    const float t = inner ? wheel.SurfaceTemperature(shape, sector, k) : wheel.TreadTemperature(shape, sector, k);
    std::snprintf(text, sizeof text, "%d", static_cast<int>(ShownTreadTemperature(t)));
    // Measured with the same glyph width and code page as the drawing below, or the number would
    // sit off the bar's middle.
    const float w = canvas.Measure(text, kLabelW, 0);
    canvas.Text(HudTextKind::kLeft, text, barX(k) + (kBarWidth - w) * 0.5f, base - kLabelH, kLabelW, kLabelH, kWhite,
                0);
  }
}

void SuspensionPanel(float scale, CarWheel& wheel, const TyreShape& shape, int32_t hudDialKind, bool pedalsShown,
                     WheelPanelPart part) {
  const bool all = part == WheelPanelPart::kAll;
  const WheelPanelPlace c = WheelPanelCentre(scale, wheel, hudDialKind, pedalsShown);
  if (all || part == WheelPanelPart::kBox) Box(c);
  const float side = Side(wheel);
  const float x = c.x, y = c.y;
  uint8_t* state = wheel.damage;
  const float labelX = x + side * 0.06f;
  const uint32_t kind = wheel.suspensionType;
  // The travel bar stands at the panel's edge nearer the middle of the screen, clear of the other
  // bars, which end 0.06 from the centre.
  const float travelX = x - side * 0.1f;
  if (all || part == WheelPanelPart::kTexts) {
    DrawPanelLabel(travelX + side * 0.008f, "\x90", side, y + 0.06f, kDigitGlyphTable);
    DrawPanelLabel(labelX, Tx(TX_3h_a3_toein), side, y + 0.06f, gCodePageIndex);
    // Type 3 has one arm bar, type 4 has two, and other types have none. These tests have to agree
    // with those in the shapes step.
    if (kind == 3 || kind == 4) DrawPanelLabel(labelX, Tx(TX_3h_a3_lower), side, y + 0.02f, gCodePageIndex);
    if (kind == 4) DrawPanelLabel(labelX, Tx(TX_3h_a3_upper), side, y - 0.02f, gCodePageIndex);
  }
  // A box or texts call leaves here, so the damage states change only in a call that has also
  // drawn their colours.
  if (!(all || part == WheelPanelPart::kShapes)) return;

  // Suspension travel: the lower part of a vertical bar.
  const float limit = wheel.maxTravel > 0.0f ? wheel.maxTravel : shape.axleTravel;
  // The wheel's own limit goes before the shape's; with neither above 0 the bar stays empty. Half
  // the limit fills 0.06 of the 0.12.
  const float travel = limit > 0.0f ? Unit(wheel.travel / limit) : 0.0f;
  Rect(travelX - 0.008f, y - 0.06f, travelX + 0.008f, y + 0.06f, FreeColour(state[kDamageSpring]));
  Rect(travelX - 0.008f, y + 0.06f - travel * 0.12f, travelX + 0.008f, y + 0.06f, FilledColour(state[kDamageSpring]));

  // Toe: from the middle towards the side it points to.
  Rect(x - 0.06f, y + 0.04f, x + 0.06f, y + 0.06f, FreeColour(state[kDamageToe]));
  // An intact part shows an empty bar, whatever its toe value.
  if (state[kDamageToe] != kDamageIntact) {
    // A toe of pi/16 gives 0.5 and fills 0.03 towards the middle of the screen on either side; a
    // negative toe fills outwards.
    const float toe = std::isfinite(wheel.toe) ? std::clamp(wheel.toe / kToeReference, -1.0f, 1.0f) : 0.0f;
    Rect(x, y + 0.04f, x - toe * side * 0.06f, y + 0.06f, FilledColour(state[kDamageToe]));
  }

  // The arms, filled from their end nearer the middle of the screen.
  if (kind == 3 || kind == 4) {
    // A bend of about a third of the arm's length fills the bar: for a length of 0.3, a bend of
    // 0.05 fills half. A length of 0 leaves it empty.
    const float reach = 0.333f * shape.arm1Length;
    ArmBar(x, y, x - side * 0.06f, side, reach > 0.0f ? Unit(wheel.arm1Bend / reach) : 0.0f, state[kDamageArm1]);
  }
  if (kind == 4) {
    const float reach = 0.333f * shape.arm2Length;
    ArmBar(x, y - 0.04f, x - side * 0.06f, side, reach > 0.0f ? Unit(wheel.arm2Bend / reach) : 0.0f,
           state[kDamageArm2]);
  }
  // A part just damaged is shown so once.
  for (int32_t p = 0; p < 4; ++p)
    if (state[p] == kDamageHere) state[p] = kDamageReceived;
}
