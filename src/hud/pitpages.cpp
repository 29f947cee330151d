/*
 * Draws the live-settings page and the pit-instructions page, and turns arrow and Enter keys into
 * changes on them. PitPagesKey picks the handler, which moves the selected row or edits its value;
 * the draw functions then show the same data on the active canvas. Fuel, tyre limit and repair
 * choices live in gConfig.pit, while wheel and wing changes go into the car's pitSetup, a plan
 * kept apart from the running setup. BeginPitSetup must run before that plan is read or edited,
 * since it refreshes a plan nobody has changed yet. Drawing is not free of side effects: it can
 * reset the selected row and refresh the plan.
 */
#include "hud/pitpages.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/colours.h"
#include "base/config.h"
#include "base/mainwindow.h"
#include "base/texts.h"
#include "hud/gauges.h"
#include "hud/overlay.h"
#include "input/profile.h"
#include "net/netstate.h"
#include "race/gamesession.h"
#include "race/racestate.h"
#include "services/session.h"
#include "ui/font.h"
#include "vehicle/car.h"
#include "vehicle/setup.h"
#include "vehicle/tyre.h"

namespace {

constexpr int32_t kEnterKey = 13;
constexpr float kLeftX = 0.38f, kRightX = 0.98f, kCellW = 0.02f, kCellH = 0.04f, kRowStep = 0.05f;
// The width shared by the left rows and the right column, 0.58. The left rows limited to 0.7 of it
// get 0.406 and the right column gets 0.174, so the two cannot meet.
constexpr float kUsable = 0.98f - 0.38f - 0.02f;
constexpr uint32_t kHeader = RgbToArgb(160, 160, 240);
constexpr uint32_t kSelected = RgbToArgb(255, 255, 160);
constexpr uint32_t kPlain = RgbToArgb(200, 200, 200);
constexpr uint32_t kChanged = RgbToArgb(250, 140, 120);
constexpr uint32_t kBlack = RgbToArgb(0, 0, 0);
// Turns a stored pressure into psi: 200 becomes about 29.0.
constexpr float kPsiPerKpa = 1000.0f / 6897.113f;

// Returns a reference, so assigning to Row() writes the global. Both pages keep their selection
// here, and a row left by one may not be available on the other, so the handlers and draw
// functions check it and fall back to 0.
int32_t& Row() { return gInfoPanelPage; }

// The rows' layout within an axle's six.
enum AxleRow : int32_t { kTyre = 0, kCamber = 1, kPressure = 2, kCamberRight = 3, kPressureRight = 4, kWing = 5 };
// Rows 4 to 9 are the front axle (index 1) and rows from 10 on the rear (index 0). Meaningful from
// row 4 up, as rows 0 to 3 belong to no axle.
int32_t AxleOfRow(int32_t row) { return row < 10 ? 1 : 0; }  // front rows first
// Gives an AxleRow value: row 13 is (13 - 4) % 6 = 3, the rear axle's right camber. Rows below 4
// must be handled before calling this.
int32_t ItemOfRow(int32_t row) { return (row - 4) % 6; }

// The limits are pairs of lowest and highest angle, the rear wing's at byte 0 and the front's at
// byte 4. Equal limits leave nothing to adjust, so the row is dropped.
bool WingAdjustable(const Car& car, int32_t axle) {
  const uint8_t* w = car.wingLimits + (axle == 1 ? 4 : 0);
  return w[1] > w[0];
}

// Reads the plan, not the running setup, so switching row 3 shows or hides the right-hand rows at
// once.
bool Symmetric(const Car& car) { return (car.pitSetup.flags & SETUP_SYMMETRIC) != 0; }

uint8_t& Wing(CarSetup& s, int32_t axle) { return axle == 1 ? s.frontWing : s.rearWing; }
uint8_t Wing(const CarSetup& s, int32_t axle) { return axle == 1 ? s.frontWing : s.rearWing; }

template <typename T>
T Step(T value, int32_t by, int32_t lo, int32_t hi) {
  // The sum is made in 32 bits so that a small unsigned type cannot wrap: a uint8_t 0 stepped by
  // -1 becomes -1 and is clamped to lo, not turned into 255.
  int32_t v = static_cast<int32_t>(value) + by;
  // std::clamp needs its bounds in order, and some callers pass limits taken from the car.
  if (lo > hi) std::swap(lo, hi);
  return static_cast<T>(std::clamp(v, lo, hi));
}

// The row's text with its cell narrowed until it fits maxWidth.
void RowText(HudTextKind kind, const char* text, float x, float y, float maxWidth, uint32_t colour) {
  HudCanvas& canvas = ActiveHudCanvas();
  float w = kCellW;
  const float width = canvas.Measure(text, w, gCodePageIndex);
  // Only the cell's width shrinks, the height stays. A text measuring 0.5 against a limit of 0.406
  // gets a cell of 0.02 * 0.812 = 0.01624. A maxWidth of 0 means no limit.
  if (maxWidth > 0.0f && width >= maxWidth && width > 0.0f) w *= maxWidth / width;
  canvas.Text(kind, text, x, y, w, kCellH, colour, gCodePageIndex);
}

// Selection wins over the changed colour, so a selected row does not show by its colour whether
// its value is in force.
uint32_t RowColour(int32_t row, bool inForce) {
  if (row == Row()) return kSelected;
  return inForce ? kPlain : kChanged;
}

// A row of the pit page, shrunk to at most maxWidth.
void DrawSettingRow(float y, const char* text, int32_t row, bool inForce, float maxWidth) {
  RowText(HudTextKind::kLeft, text, kLeftX, y, maxWidth, RowColour(row, inForce));
}

// A planned value against the one in force: planned x scale and the
// change, at the left, or after "LEFT" or "RIGHT" with asymmetric wheels.
void DrawSetupChangeRow(float y, int32_t side, const char* format, float current, float planned, float scale,
                        int32_t row) {
  char text[96];
  // The format must take two floating-point values, the planned one first and then the difference.
  // A stored camber going from 45 to 50 arrives here as 0 and 5 and, scaled by 0.1, prints 0.5 and
  // 0.5.
  std::snprintf(text, sizeof text, format, static_cast<double>(planned * scale),
                static_cast<double>((planned - current) * scale));
  const uint32_t colour = RowColour(row, planned == current);
  float x = kLeftX;
  // side is 0 for no label, negative for left and positive for right. The value moves 0.1 to the
  // right to make room for the label.
  if (side != 0) {
    RowText(HudTextKind::kLeft, Tx(side > 0 ? TX_3g_capsrigh : TX_3g_capsleft), kLeftX, y, 0.0f, colour);
    x += 0.1f;
  }
  RowText(HudTextKind::kLeft, text, x, y, 0.0f, colour);
}

const char* TyreName(uint32_t type) { return Tx(gTyreTypeTable.names[TyreTypeIndex(type)]); }

// Only the last of the five limits is wanted. A non-finite or negative maximum becomes 0, which
// keeps the clamp in LiveSettingKey in order, as its lower bound is 0.
float AntiRollMaximum(const Car& car) {
  float a = 0, b = 0, c = 0, d = 0, maximum = 0;
  car.GetWeightScaledLimits(&a, &b, &c, &d, &maximum);
  return FiniteOr0(maximum) > 0.0f ? maximum : 0.0f;
}

// Lets the live settings be changed without the F11 page, for two vehicle classes, in the driver's
// view and with bit 0 of clocksInternal set.
bool LiveDashboardKeys(const Car& car) {
  if (car.vehicleClass != 4 && car.vehicleClass != 10) return false;
  return gViewMode == ViewMode::kDriver && (gConfig.clocksInternal & 0x1) != 0;
}

}  // namespace

// Leaves out untouched when car is null, size is not positive or the selected row is none of the
// three settings, so the caller must fill the buffer beforehand. Bar stiffness is shown in
// thousands: 45000 prints as 45.0.
void LiveSetupText(const Car* car, char* out, int32_t size) {
  if (!car || size <= 0) return;
  const size_t n = static_cast<size_t>(size);
  switch (Row()) {
    case kLiveBrakeBalance: std::snprintf(out, n, "Brake Bal Fr %2d%%", static_cast<int>(car->liveBrakeBalance)); break;
    case kLiveFrontBar:
      std::snprintf(out, n, "Front ARB %6.1f", static_cast<double>(FiniteOr0(car->liveAntiRoll[1]) * 0.001f));
      break;
    case kLiveRearBar:
      std::snprintf(out, n, "Rear ARB  %6.1f", static_cast<double>(FiniteOr0(car->liveAntiRoll[0]) * 0.001f));
      break;
    default: break;
  }
}

// An anti-roll bar needs the general live flag set and its own axle's "no bar" flag clear. A null
// car or an unknown row gives false, so callers can pass any selected row.
bool LiveSettingAvailable(const Car* car, int32_t row) {
  if (!car) return false;
  switch (row) {
    case kLiveBrakeBalance: return (car->definitionFlags & kDefLiveBrakeBalance) != 0;
    case kLiveFrontBar: return (car->definitionFlags & kDefLiveAntiRoll) && !(car->definitionFlags & kDefNoFrontAntiRoll);
    case kLiveRearBar: return (car->definitionFlags & kDefLiveAntiRoll) && !(car->definitionFlags & kDefNoRearAntiRoll);
    default: return false;
  }
}

// Key handling and drawing both go through this test, so the rows that can be selected are the
// rows that are drawn. The right-hand rows exist only while the plan is asymmetric.
bool PitRowAvailable(const Car* car, int32_t row) {
  if (!car || row < 0 || row >= kPitRows) return false;
  if (row < 4) return true;
  switch (ItemOfRow(row)) {
    case kCamberRight:
    case kPressureRight: return !Symmetric(*car);
    case kWing: return WingAdjustable(*car, AxleOfRow(row));
    default: return true;
  }
}

// Until the first change, the plan is copied afresh from the running setup on each call and so
// follows it. Once pitSetupChosen is set the copy stops, or it would wipe out the player's
// changes.
void BeginPitSetup(Car& car) {
  if (!car.pitSetupChosen) car.pitSetup = car.Setup();
}

void LiveSettingKey(Car* car, int32_t key) {
  if (!car) return;
  // With nothing to adjust, the selected row stays as it is. Past this point at least one row is
  // available, so the search below is sure to find one.
  if (!LiveSettingAvailable(car, 0) && !LiveSettingAvailable(car, 1) && !LiveSettingAvailable(car, 2)) return;
  int32_t& row = Row();
  if (!LiveSettingAvailable(car, row)) row = 0;
  if (key == kKeyUp || key == kKeyDown) {
    const int32_t by = key == kKeyUp ? -1 : 1;
    int32_t r = row < 0 || row > 2 ? 0 : row;
    for (int32_t i = 0; i < 3; ++i) {
      // Adding 3 keeps the remainder from going negative: up from row 0 gives (0 - 1 + 3) % 3 = 2.
      // Unavailable rows are stepped over.
      r = (r + by + 3) % 3;
      if (LiveSettingAvailable(car, r)) break;
    }
    row = r;
    return;
  }
  if (key != kKeyRight && key != kKeyLeft && key != kEnterKey) return;
  // Needed even after the reset above, because row 0 may itself be unavailable on a car that has
  // only live bars.
  if (!LiveSettingAvailable(car, row)) return;
  // Enter gives a step of 0: the value is merely clamped to its range, but the countdown below
  // still starts.
  const int32_t by = key == kKeyRight ? 1 : key == kKeyLeft ? -1 : 0;
  if (row == kLiveBrakeBalance) {
    car->liveBrakeBalance = Step(car->liveBrakeBalance, by, 5, 95);
  } else {
    float& bar = car->liveAntiRoll[row == kLiveFrontBar ? 1 : 0];
    // One press is 1000, shown as 1.0. FiniteOr0 comes first because a NaN would pass through the
    // clamp unchanged.
    bar = std::clamp(FiniteOr0(bar) + 1000.0f * static_cast<float>(by), 0.0f, AntiRollMaximum(*car));
  }
  // Set back to its full length by each accepted press. Countdown 0 belongs to the live settings,
  // countdown 1 to the pit strategy rows.
  car->delayedPacketCountdowns[0] = kSettingSendFrames;
}

// Rows 0 to 2 edit the strategy and start countdown 1, also on Enter. Row 3 and the axle rows edit
// the plan and set pitSetupChosen instead, and Enter does nothing there.
void PitInstructionsKey(Car* car, int32_t key) {
  if (!car) return;
  int32_t& row = Row();
  if (!PitRowAvailable(car, row)) row = 0;
  if (key == kKeyUp || key == kKeyDown) {
    const int32_t by = key == kKeyUp ? -1 : 1;
    int32_t r = row;
    for (int32_t i = 0; i < kPitRows; ++i) {
      // Wraps at both ends and skips hidden rows. Rows 0 to 3 are always available, so the search
      // ends on a valid row.
      r = (r + by + kPitRows) % kPitRows;
      if (PitRowAvailable(car, r)) break;
    }
    row = r;
    return;
  }
  if (key != kKeyRight && key != kKeyLeft && key != kEnterKey) return;
  const int32_t by = key == kKeyRight ? 1 : key == kKeyLeft ? -1 : 0;
  PitStrategy& strategy = gConfig.pit;
  // Must come before the edits below: the first change then starts from the running setup and not
  // from an old plan.
  BeginPitSetup(*car);
  CarSetup& plan = car->pitSetup;
  switch (row) {
    case 0:
      strategy.fuelPit = Step(strategy.fuelPit, by, 0, 100);
      car->delayedPacketCountdowns[1] = kSettingSendFrames;
      return;
    case 1:
      // Rounds down to a multiple of 5 before stepping: 43 becomes 40, so right gives 45 and left
      // gives 35. Enter alone also turns 43 into 40.
      strategy.tyreLimit = Step(static_cast<uint8_t>(strategy.tyreLimit / 5 * 5), 5 * by, 0, 90);
      car->delayedPacketCountdowns[1] = kSettingSendFrames;
      return;
    case 2:
      // The repair choice flips only while the plan equals the running setup. When they differ,
      // the page shows the setup change in this row instead of the choice.
      if (by != 0 && !CarSetup::Differs(&plan, &car->Setup())) strategy.strategy ^= 0x1;
      car->delayedPacketCountdowns[1] = kSettingSendFrames;
      return;
    case 3:
      if (by == 0) return;
      // Left and right both toggle the flag. The copy runs after the flip and in both directions
      // of the switch.
      plan.flags ^= SETUP_SYMMETRIC;
      CarSetup::CopyLeftToRight(&plan);
      car->pitSetupChosen = 1;
      return;
    default: break;
  }
  if (by == 0) return;
  const int32_t axle = AxleOfRow(row);
  AxleSetup& a = plan.axles[axle];
  const bool symmetric = Symmetric(*car);
  switch (ItemOfRow(row)) {
    case kTyre: {
      int32_t lo = 0, hi = 0;
      car->GetTyreTypeRange(&lo, &hi);
      // The car's range is narrowed to the types the table has, so the stored type stays between 0
      // and kTyreTypeCount - 1.
      a.tyreType = Step(a.tyreType, by, std::max(lo, 0), std::min(hi, kTyreTypeCount - 1));
      break;
    }
    case kCamber:
      // Camber is stored as 0 to 90 with 45 as zero, in tenths: 0 is -4.5, 50 is 0.5 and 90 is
      // 4.5.
      a.camberLeft = Step(a.camberLeft, by, 0, 90);
      // The right wheel's row is hidden while the setup is symmetric, so the right value has to be
      // kept equal here.
      if (symmetric) a.camberRight = a.camberLeft;
      break;
    case kCamberRight: a.camberRight = Step(a.camberRight, by, 0, 90); break;
    case kPressure:
    case kPressureRight: {
      int32_t lo = 0, hi = 0;
      car->GetSetupValueRange(axle, &lo, &hi);
      // One press is about 1 psi (7 * 0.145 = 1.01) or exactly 0.05 bar, so the step suits the
      // unit on display.
      const int32_t stepKpa = gPlayerProfile.pressureDisplay == 0 ? 7 : 5;
      uint16_t& p = ItemOfRow(row) == kPressure ? a.pressureLeft : a.pressureRight;
      // The upper limit is held within 0 to 65535 because the pressure is stored in 16 bits.
      p = Step(p, stepKpa * by, std::max(lo, 0), std::clamp(hi, 0, 65535));
      if (symmetric && ItemOfRow(row) == kPressure) a.pressureRight = a.pressureLeft;
      break;
    }
    case kWing: {
      const uint8_t* w = car->wingLimits + (axle == 1 ? 4 : 0);
      Wing(plan, axle) = Step(Wing(plan, axle), by, w[0], w[1]);
      break;
    }
    default: return;
  }
  // Reached even when the value was already at its limit and did not move. From here on
  // BeginPitSetup leaves the plan alone.
  car->pitSetupChosen = 1;
}

void PitPagesKey(int32_t key) {
  GameSession* s = gGameSession;
  // Keys act only while the player's own car is the viewed one and the view is not free, so
  // another car on screen cannot be edited.
  if (!s || !s->localCar || s->viewedCar != s->localCar || s->freeView) return;
  Car* car = s->localCar;
  // An open page takes the keys first; the dashboard keys work only when neither F12 nor F11 is
  // showing.
  if (gInfoPanelMode == InfoPanel::kF12) PitInstructionsKey(car, key);
  else if (gInfoPanelMode == InfoPanel::kF11) LiveSettingKey(car, key);
  else if (LiveDashboardKeys(*car)) LiveSettingKey(car, key);
}

void CarInfoPageDraw(Car* car) {
  if (!car) return;
  HudCanvas& canvas = ActiveHudCanvas();
  int32_t allowed = 0;
  if (!car->remote) {
    // Done before drawing so that the highlight falls on a row this car has, for example after a
    // change of car.
    if (!LiveSettingAvailable(car, Row())) Row() = 0;
    for (int32_t r = 0; r < 3; ++r) allowed += LiveSettingAvailable(car, r) ? 1 : 0;
  }
  // Height in row steps: one for the handicap line and 2.5 for each setting, which is its heading,
  // its value and half a row of space (0.125). Three settings give 8.5 rows and a top edge at
  // 0.535; a remote car has the handicap line alone, with the top at 0.91.
  const float h = 1.0f + 2.5f * static_cast<float>(allowed);
  const float top = 1.0f - h * kRowStep - 0.04f;
  canvas.Box(0.36f, top, 1.0f, 1.0f, kBlack);
  float y = top + 0.02f;
  char text[96];
  const CarSetup& running = car->Setup();
  if (!car->remote) {
    if (LiveSettingAvailable(car, kLiveBrakeBalance)) {
      RowText(HudTextKind::kLeft, Tx(TX_3g_live_set), kLeftX, y, 0.0f, kHeader);
      std::snprintf(text, sizeof text, Tx(TX_3g_b_bal_fr), static_cast<double>(car->liveBrakeBalance));
      DrawSettingRow(y + kRowStep, text, kLiveBrakeBalance, car->liveBrakeBalance == running.brakeBalance, 0.0f);
      y += 0.125f;
    }
    for (int32_t r = kLiveFrontBar; r <= kLiveRearBar; ++r) {
      if (!LiveSettingAvailable(car, r)) continue;
      const int32_t axle = r == kLiveFrontBar ? 1 : 0;
      RowText(HudTextKind::kLeft, Tx(axle == 1 ? TX_3g_frnt_txt : TX_3g_rear_txt), kLeftX, y, 0.0f, kHeader);
      const float bar = FiniteOr0(car->liveAntiRoll[axle]);
      std::snprintf(text, sizeof text, Tx(TX_3g_arol_val), static_cast<double>(bar * 0.001f));
      // The changed colour here means that the live value has moved away from the running setup's.
      DrawSettingRow(y + kRowStep, text, r, bar == running.axles[axle].antiRollStiffness, 0.0f);
      y += 0.125f;
    }
  }
  char handicaps[64];
  if (car->appliedAddedMass == 0 && car->appliedRestriction == 0) {
    std::snprintf(handicaps, sizeof handicaps, "%s", Tx(TX_3h_hcapnone));
  } else {
    char mass[24] = "", restriction[32] = "";
    if (car->appliedAddedMass) std::snprintf(mass, sizeof mass, Tx(TX_3h_x_kilogr), static_cast<int>(car->appliedAddedMass));
    if (car->appliedRestriction)
      std::snprintf(restriction, sizeof restriction, Tx(TX_3h_x_pc_res), static_cast<int>(car->appliedRestriction));
    // Each part stays empty when its handicap is 0, and the separator appears only when both are
    // present.
    std::snprintf(handicaps, sizeof handicaps, "%s%s%s", mass, mass[0] && restriction[0] ? " / " : "", restriction);
  }
  std::snprintf(text, sizeof text, "%s : %s", Tx(TX_3h_handicap), handicaps);
  RowText(HudTextKind::kLeft, text, kLeftX, y, 0.0f, kPlain);
}

void PitInstructionsDraw(Car* car) {
  if (!car) return;
  const RaceSlot* slot = gRaceState.FindSlotOfCar(car);
  // The slot holds the strategy in force that the rows are compared with, so without one nothing
  // is drawn.
  if (!slot) return;
  HudCanvas& canvas = ActiveHudCanvas();
  char text[128];
  // For a remote car the page shows only its tyres and its selected view, with no rows to select
  // or edit.
  if (car->remote) {
    const float top = 1.0f - 2.0f * kRowStep - 0.04f;
    canvas.Box(0.36f, top, 1.0f, 1.0f, kBlack);
    const float y0 = top + 0.02f;
    const CarSetup& s = car->Setup();
    char tyres[96];
    std::snprintf(tyres, sizeof tyres, "%s %s / %s %s", Tx(TX_3g_frnt_txt), TyreName(s.axles[1].tyreType),
                  Tx(TX_3g_rear_txt), TyreName(s.axles[0].tyreType));
    std::snprintf(text, sizeof text, "%s : %s", Tx(TX_3a_grgtyres), tyres);
    RowText(HudTextKind::kLeft, text, kLeftX, y0, 0.0f, kPlain);
    static const TextId kViews[5] = {TX_3g_cvsfollo, TX_3g_cvshelic, TX_3b_cvsexter, TX_3a_vw_incar, TX_3b_vw_custm};
    const uint8_t view = car->race.option;
    // The view is checked before it indexes the table; a value of 5 or more shows the fallback
    // text.
    std::snprintf(text, sizeof text, "%s : %s", Tx(TX_3a_sel_view), view < 5 ? Tx(kViews[view]) : Tx(TX_3b_cvsnthng));
    RowText(HudTextKind::kLeft, text, kLeftX, y0 + kRowStep, 0.0f, kPlain);
    return;
  }
  if (!PitRowAvailable(car, Row())) Row() = 0;
  BeginPitSetup(*car);
  const CarSetup& plan = car->pitSetup;
  const CarSetup& running = car->Setup();
  int32_t shown = 0;
  for (int32_t r = 0; r < kPitRows; ++r) shown += PitRowAvailable(car, r) ? 1 : 0;
  // The 4 covers the title row and two axle headings of 1.5 rows each. A symmetric car without
  // adjustable wings shows 10 rows, so 14 steps in all and a top edge at 0.26. A change to the
  // spacing below must be matched here.
  const float top = 1.0f - static_cast<float>(4 + shown) * kRowStep - 0.04f;
  canvas.Box(0.36f, top, 1.0f, 1.0f, kBlack);
  const float y0 = top + 0.02f;
  const PitStrategy& strategy = gConfig.pit;
  const uint8_t* inForce = slot->info.strategy;

  // The right column: the fuel per counted lap and in the tank.
  const float tank = car->fuelTankCapacity > 0.0f ? car->fuelTankCapacity : 0.0f;
  // The fuel texts on the right share row 0's colour, so they light up together with the fuel row
  // they help to set.
  const uint32_t fuelColour = RowColour(0, strategy.fuelPit == inForce[1]);
  float ry = y0 + kRowStep;
  if (car->race.fuelMeasuredLaps > 0 && tank > 0.0f) {
    // A share of the tank per lap: 12 used over 4 laps with a tank of 60 is 3 / 60 * 100 = 5
    // percent.
    const float perLap = FiniteOr0(car->race.fuelUsedMeasured) / static_cast<float>(car->race.fuelMeasuredLaps) / tank * 100.0f;
    std::snprintf(text, sizeof text, Tx(TX_3g_fl_pc_pl), static_cast<double>(std::clamp(perLap, 0.0f, 999.0f)));
    RowText(HudTextKind::kRight, text, kRightX, ry, 0.3f * kUsable, fuelColour);
    ry += kRowStep;
  }
  const float inTank = tank > 0.0f ? FiniteOr0(car->fuel) / tank * 100.0f : 0.0f;
  std::snprintf(text, sizeof text, Tx(TX_3g_fl_pc_it), static_cast<double>(std::clamp(inTank, 0.0f, 999.0f)));
  RowText(HudTextKind::kRight, text, kRightX, ry, 0.3f * kUsable, fuelColour);
  // Then the session: qualifying (when the race has it) and the race length.
  if (gRaceState.qualifyingMinutes > 0) {
    ry += kRowStep;
    QualifyingText(gRaceState.qualifyingMinutes, text, sizeof text);
    RowText(HudTextKind::kRight, text, kRightX, ry, 0.3f * kUsable, kHeader);
  }
  ry += kRowStep;
  RaceLengthText(gRaceState.raceLength, text, sizeof text);
  RowText(HudTextKind::kRight, text, kRightX, ry, 0.3f * kUsable, kHeader);

  // The title, or whether the stop the host requires is made.
  if (gHostOptions & 64) {
    // The ^2 and ^1 are colour marks within the text; they and the closing word switch as soon as
    // one pit stop is counted.
    std::snprintf(text, sizeof text, car->race.pitStops > 0 ? "%s ^2%s" : "%s ^1%s", Tx(TX_3g_pitstopr),
                  car->race.pitStops > 0 ? Tx(TX_3a_capitlok) : Tx(TX_3a_smallyes));
    RowText(HudTextKind::kLeft, text, kLeftX, y0, 0.0f, kHeader);
  } else {
    RowText(HudTextKind::kLeft, Tx(TX_3g_pit_inst), kLeftX, y0, 0.0f, kHeader);
  }
  if ((slot->info.kind == 0) && car->setupIndex >= 0 && car->setupIndex < static_cast<int32_t>(car->namedSetups.size())) {
    // One byte longer than the 16 copied and zeroed first, so a name that fills all 16 still ends
    // in a zero.
    char name[17] = {};
    std::memcpy(name, car->namedSetups[static_cast<size_t>(car->setupIndex)].name, 16);
    RowText(HudTextKind::kRight, name, kRightX, y0, 0.0f, kHeader);
  }

  // Rows 0 to 3.
  float y = y0 + kRowStep;
  std::snprintf(text, sizeof text, Tx(TX_3g_fuel_pit), static_cast<double>(strategy.fuelPit));
  DrawSettingRow(y, text, 0, strategy.fuelPit == inForce[1], 0.7f * kUsable);
  y += kRowStep;
  if (strategy.tyreLimit == 0) std::snprintf(text, sizeof text, "%s", Tx(TX_3g_tyre_all));
  else std::snprintf(text, sizeof text, Tx(TX_3g_tyre_lim), static_cast<double>(strategy.tyreLimit));
  DrawSettingRow(y, text, 1, strategy.tyreLimit == inForce[2], 0.7f * kUsable);
  y += kRowStep;
  if (CarSetup::Differs(&plan, &running))
    std::snprintf(text, sizeof text, "%s", Tx(TX_3h_setup_ch));
  else
    std::snprintf(text, sizeof text, Tx(TX_3h_rep_damg), Tx(strategy.strategy & 0x1 ? TX_3a_smlysbrk : TX_3a_smlnobrk));
  // Only bit 0 is compared, so other bits of the strategy byte do not colour the row. A changed
  // setup does not colour it either; it alters only the text.
  DrawSettingRow(y, text, 2, (strategy.strategy & 0x1) == (inForce[3] & 0x1), 0.7f * kUsable);
  y += kRowStep;
  std::snprintf(text, sizeof text, Tx(TX_3g_wheels_x), Tx(Symmetric(*car) ? TX_3g_symmetri : TX_3g_asymmetr));
  DrawSettingRow(y, text, 3, (plan.flags & SETUP_SYMMETRIC) == (running.flags & SETUP_SYMMETRIC), 0.0f);

  // The front axle, then the rear.
  const bool psi = gPlayerProfile.pressureDisplay == 0;
  const bool symmetric = Symmetric(*car);
  // Runs from 1 down to 0 because index 1 is the front axle, matching the row order of AxleOfRow.
  for (int32_t axle = 1; axle >= 0; --axle) {
    y += kRowStep + 0.025f;
    RowText(HudTextKind::kLeft, Tx(axle == 1 ? TX_3g_frnt_txt : TX_3g_rear_txt), kLeftX, y, 0.0f, kHeader);
    const AxleSetup& p = plan.axles[axle];
    const AxleSetup& c = running.axles[axle];
    const int32_t first = axle == 1 ? 4 : 10;
    const uint32_t kind = car->tyreShapes[axle].suspensionType;
    // Suspension types 3 and 4 get a different camber label; the number beneath is worked out the
    // same way for every type.
    const char* camber = Tx(kind == 3 || kind == 4 ? TX_3g_l_cr_adj : TX_3g_l_cr_abs);
    const char* pressure = Tx(psi ? TX_3g_l_pr_psi : TX_3g_l_pr_bar);
    // With a stored pressure of 200, the page shows about 29.0 in psi or 2.00 in bar.
    const float kpa = psi ? kPsiPerKpa : 0.01f;
    for (int32_t item = 0; item < 6; ++item) {
      const int32_t row = first + item;
      if (!PitRowAvailable(car, row)) continue;
      y += kRowStep;
      // In a symmetric setup one row stands for both wheels, so the "LEFT" label is left out.
      const int32_t left = symmetric ? 0 : -1;
      switch (item) {
        case kTyre:
          std::snprintf(text, sizeof text, Tx(TX_3g_l_tt_x_x), TyreName(p.tyreType), TyreName(c.tyreType));
          DrawSettingRow(y, text, row, p.tyreType == c.tyreType, 0.0f);
          break;
        case kCamber:
          DrawSetupChangeRow(y, left, camber, static_cast<float>(c.camberLeft) - 45.0f,
                             static_cast<float>(p.camberLeft) - 45.0f, 0.1f, row);
          break;
        case kPressure:
          DrawSetupChangeRow(y, left, pressure, c.pressureLeft, p.pressureLeft, kpa, row);
          break;
        case kCamberRight:
          DrawSetupChangeRow(y, 1, camber, static_cast<float>(c.camberRight) - 45.0f,
                             static_cast<float>(p.camberRight) - 45.0f, 0.1f, row);
          break;
        case kPressureRight:
          DrawSetupChangeRow(y, 1, pressure, c.pressureRight, p.pressureRight, kpa, row);
          break;
        case kWing:
          DrawSetupChangeRow(y, 0, Tx(TX_3g_l_wg_ang), Wing(running, axle), Wing(plan, axle), 1.0f, row);
          break;
        default: break;
      }
    }
  }
}
