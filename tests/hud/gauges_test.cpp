// The gauge renderer, the HUD dial set, the steering gauge and the pedal
// bars drawn on a recorder of their draw calls.
#include "hud/gauges.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "base/config.h"
#include "base/smallfiles.h"
#include "gfx/colour.h"
#include "hud/dashboard.h"
#include "hud/hud_recorder.h"
#include "hud/overlay.h"
#include "input/profile.h"
#include "services/session.h"
#include "ui/font.h"
#include "vehicle/car.h"
#include "vehicle/engine.h"

namespace {

using hudtest::Plain;
using hudtest::RecordingCanvas;

// Checks the gauges by the draw calls they make rather than by pixels. SetUp gives text and needle
// known colours, and the tests then recognise ticks, needles and labels in rec_ by colour and
// glyph page. Single gauges are tried first, then the pedal bars and steering gauge, the HUD dial
// set for a car, and at last the choice of all these by camera view. The canvas receives calls
// simply by existing, and its records pile up until rec_.Clear(), so loops clear it at the start
// of each round.
constexpr float kPi = 3.14159265f;
constexpr uint32_t kTextColour = RgbToArgb(200, 200, 200);
constexpr uint32_t kNeedleColour = RgbToArgb(200, 32, 32);

class GaugeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetConfigDefaults();
    gConfig.clockText = 0xC8C8C8u;   // 200, 200, 200
    // These settings keep red in the lowest byte, the reverse of the ARGB order in the recorded
    // calls.
    gConfig.clockNeedle = 0x2020C8u;  // 200, 32, 32
    gPlayerProfile.speedDisplay = 1;
    gPlayerProfile.pressureDisplay = 0;
    gViewMode = ViewMode::kFollow;
    gOptionsPage = OptionsPage::kNone;
    gConfig.showNames = 0;
    InitDashboardDials();
  }
  // View and options page are globals that DialsPedalsAndGaugeByView changes, so they are put back
  // here.
  void TearDown() override {
    gViewMode = ViewMode::kFollow;
    gOptionsPage = OptionsPage::kNone;
  }
  RecordingCanvas canvas_;
  hudtest::Recorder& rec_ = canvas_.rec;
};

// Keeps ordinary text in the clock's text colour, in drawing order, so the order of the ticks is
// compared along with the labels.
std::vector<std::string> Labels(const hudtest::Recorder& rec) {
  std::vector<std::string> out;
  for (const hudtest::TextCall& t : rec.texts)
    if (t.page == 0 && t.colour == kTextColour) out.push_back(t.text);
  return out;
}

TEST_F(GaugeTest, EachModeLabelsItsTicksAndPlacesTheNeedle) {
  struct Row {
    int32_t mode, max, step;
    std::vector<std::string> labels;
    int32_t ticks, needles;
  };
  // Mode 2 with 180 in steps of 5 has 36 intervals, so 37 ticks, with a label on every fourth: 0,
  // 20, 40. Mode 3 puts a tick at each half unit, so 10 gives 21. Mode 4 labels its ticks in
  // tenths: tick 4 reads 0.4. Mode 5 starts at 1 instead of 0, hence 12 ticks and not 13, and has
  // two needles.
  const Row rows[] = {
      {2, 180, 5, {"0", "20", "40", "60", "80", "100", "120", "140", "160", "180"}, 37, 1},
      {3, 10, 1, {"0", "2", "4", "6", "8", "10"}, 21, 1},
      {4, 15, 1, {"0.0", "0.4", "0.8", "1.2"}, 16, 1},
      {5, 12, 1, {"3", "6", "9", "12"}, 12, 2},
      {6, 10, 1, {"0", "1"}, 11, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.mode);
    rec_.Clear();
    // Angles run anticlockwise from the right, in radians. The scale starts at about -120 degrees,
    // at the lower left, and the negative sweep carries it 240 degrees clockwise.
    DialGauge g(row.max, row.step, nullptr, -0.667f * kPi, -1.333f * kPi);
    g.mode = static_cast<uint8_t>(row.mode);
    // Beyond the last tick of each row, so no tick turns red and drops out of the count by text
    // colour.
    g.redZoneTick = 100;
    g.value = 0.0f;
    g.DrawGauge(1.0f, 1.0f, false, 0xFF000000u);
    EXPECT_EQ(Labels(rec_), row.labels);
    EXPECT_EQ(rec_.QuadsOf(kTextColour), row.ticks);
    EXPECT_EQ(rec_.QuadsOf(kNeedleColour), row.needles);
  }
}

TEST_F(GaugeTest, LabelsSitOnTheirTickAngles) {
  DialGauge g(180, 5, nullptr, -0.667f * kPi, -1.333f * kPi);
  g.mode = 2;
  g.centreX = 0.2f;
  g.centreY = 0.1f;
  g.DrawGauge(1.0f, 1.0f, false, 0xFF000000u);
  // Label k at the angle of tick 4k, centred on the label circle.
  const float rx = 1.36f * 0.1f * 0.85f, ry = rx;
  const std::vector<std::string> labels = Labels(rec_);
  ASSERT_EQ(labels.size(), 10u);
  for (const hudtest::TextCall& t : rec_.texts) {
    if (t.page != 0) continue;
    // The text itself tells the tick: "100" gives k = 5, which is tick 20 of 36.
    const int32_t k = std::stoi(t.text) / 20;
    const float a = -0.667f * kPi + static_cast<float>(4 * k) * -1.333f * kPi / 36.0f;
    // A text is placed by its left edge and t.w is the width of one character, so half the full
    // width leads to its centre. The radius shrinks by the same half, which keeps wide labels
    // inside the circle.
    const float half = 0.5f * t.w * static_cast<float>(t.text.size());
    SCOPED_TRACE(t.text);
    EXPECT_NEAR(t.x + half, 0.2f + (rx - half) * std::cos(a), 1e-5f);
    EXPECT_NEAR(t.y + 0.5f * t.h, 0.1f - (ry - 0.3f * t.h) * std::sin(a), 1e-5f);
  }
}

TEST_F(GaugeTest, FortyFiveTicksLabelEveryEighth) {
  // With a maximum of 44 every fourth tick is labelled, 0 to 44, which makes 12; from 45 on it is
  // every eighth, 0 to 40, which makes 6.
  for (const auto& [max, labels] : {std::pair<int32_t, size_t>{44, 12}, {45, 6}}) {
    rec_.Clear();
    DialGauge g(max, 1, nullptr, 0.0f, -kPi);
    g.mode = 2;
    g.DrawGauge(1.0f, 1.0f, false, 0xFF000000u);
    EXPECT_EQ(Labels(rec_).size(), labels) << max;
  }
}

TEST_F(GaugeTest, NeedleMinusOneIsHiddenAndZeroPointsAtTheStart) {
  DialGauge g(10, 1, nullptr, 0.25f * kPi, -kPi);
  g.mode = 2;
  // Exactly -1 stands for no needle, unlike 0, which is a reading at the start of the scale.
  g.value = -1.0f;
  g.DrawGauge(1.0f, 1.0f, false, 0xFF000000u);
  EXPECT_EQ(rec_.QuadsOf(kNeedleColour), 0);
  rec_.Clear();
  g.value = 0.0f;
  g.DrawGauge(1.0f, 1.0f, false, 0xFF000000u);
  ASSERT_EQ(rec_.QuadsOf(kNeedleColour), 1);
  // The needle is the last quad drawn. Its corners 2 and 3 lie at the tip, so their mean is the
  // point to compare.
  const hudtest::QuadCall& needle = rec_.quads.back();
  const float tipX = 0.5f * (needle.p[2].x + needle.p[3].x), tipY = 0.5f * (needle.p[2].y + needle.p[3].y);
  const float length = 1.36f * 0.1f * 0.9f;
  EXPECT_NEAR(tipX, length * std::cos(0.25f * kPi), 1e-5f);
  // Screen y grows downwards, hence the minus: at 45 degrees the tip is about 0.087 right of and
  // 0.087 above the centre.
  EXPECT_NEAR(tipY, -length * std::sin(0.25f * kPi), 1e-5f);
}

TEST_F(GaugeTest, RedZoneAndDimColours) {
  DialGauge g(10, 1, nullptr, 0.0f, -kPi);
  g.mode = 3;
  // Mode 3 with a maximum of 10 has ticks 0 to 20, so a red zone from tick 16 takes in five, 16 to
  // 20, and leaves sixteen in the text colour.
  g.redZoneTick = 16;
  g.value = -1.0f;
  g.DrawGauge(1.0f, 1.0f, false, 0xFF000000u);
  EXPECT_EQ(rec_.QuadsOf(RgbToArgb(200, 16, 16)), 5);
  rec_.Clear();
  g.DrawGauge(1.0f, 1.0f, true, 0xFF000000u);
  // Dimming halves each channel: 200 becomes 100 and 16 becomes 8.
  EXPECT_EQ(rec_.QuadsOf(RgbToArgb(100, 8, 8)), 5);
  EXPECT_EQ(rec_.QuadsOf(RgbToArgb(100, 100, 100)), 16);
}

TEST_F(GaugeTest, DigitalReadoutCutsCapsAndNamesItsUnit) {
  struct Row {
    float metresPerSecond;
    uint8_t kmh;
    std::string digits, unit;
  } rows[] = {
      {1000.0f / 3.6f, 1, "\x99\x99\x99", "km/h"},
      {10.0f, 1, "\x93\x96", "km/h"},  // 36.0 km/h
      {10.0f, 0, "\x92\x92", "mph"},   // 22.37 mph cut to 22
      {std::numeric_limits<float>::quiet_NaN(), 1, "\x90", "km/h"},
      {-5.0f, 1, "\x90", "km/h"},
  };
  for (const Row& row : rows) {
    rec_.Clear();
    gPlayerProfile.speedDisplay = row.kmh;
    DialGauge g(180, 5, nullptr, 0.0f, -kPi);
    g.mode = 1;
    // The gauge takes metres per second and converts them itself. Digits are glyphs from 0x90 up,
    // so 36 is 93 96; negative and non-finite speeds show a single 0.
    g.value = row.metresPerSecond;
    g.DrawGauge(1.0f, 1.0f, false, 0xFF000000u);
    std::string digits;
    for (const hudtest::TextCall& t : rec_.texts)
      if (t.page == kDigitGlyphTable) digits += t.text;
    EXPECT_EQ(digits, row.digits) << row.metresPerSecond;
    ASSERT_FALSE(rec_.texts.empty());
    // The unit is drawn after the digits, so it is the last text.
    EXPECT_EQ(rec_.texts.back().text, row.unit);
  }
}

TEST_F(GaugeTest, PedalCapOnlyAtExactlyOne) {
  // A full pedal adds a second rectangle, the white cap, while 0.999 has the bar alone and 0 draws
  // nothing.
  for (const auto& [throttle, rects] : {std::pair<float, size_t>{0.999f, 1}, {1.0f, 2}, {0.0f, 0}}) {
    rec_.Clear();
    DrawPedalBars(0.0f, 0.0f, 0.0f, throttle, 1.0f, 1.0f);
    ASSERT_EQ(rec_.rects.size(), rects) << throttle;
    if (rects == 2) {
      EXPECT_EQ(rec_.rects[1].colour, 0xFFFFFFFFu);
      EXPECT_NEAR(rec_.rects[1].y1 - rec_.rects[1].y0, 0.006f, 1e-6f);
    }
  }
  // The four bars from the right: throttle, brake, clutch, handbrake.
  rec_.Clear();
  DrawPedalBars(0.5f, 0.5f, 0.5f, std::numeric_limits<float>::infinity(), 0.9f, 1.0f);
  // The infinite throttle draws no bar, so the three rectangles are brake, clutch and handbrake,
  // in that order.
  ASSERT_EQ(rec_.rects.size(), 3u);
  EXPECT_FLOAT_EQ(rec_.rects[0].x1, 0.88f);
  EXPECT_EQ(rec_.rects[2].colour, RgbToArgb(148, 148, 148));
}

TEST_F(GaugeTest, SteeringGaugeMarkersReachTheArcEnds) {
  // Two opposite angles, each as large as the maximum of 0.5, push both markers to full lock.
  DrawHudDial({0.5f, -0.5f, 0.5f}, 1.0f);
  // 12 arc segments, then the actual angle in black, then the input.
  ASSERT_EQ(rec_.quads.size(), 14u);
  EXPECT_EQ(rec_.quads[12].colour, 0xFF000000u);
  EXPECT_EQ(rec_.quads[13].colour, kNeedleColour);
  // A marker at full lock is centred on the arc's end: the input on the
  // left end, the actual angle (the other way) on the right end.
  const auto centreX = [](const hudtest::QuadCall& q) { return 0.5f * (q.p[0].x + q.p[1].x); };
  // Taking the ratio of two x positions cancels the gauge's scale and leaves marker radius over
  // arc radius.
  EXPECT_NEAR(centreX(rec_.quads[13]) / rec_.quads[0].p[0].x, 0.851f / 0.852f, 1e-3f);
  EXPECT_NEAR(centreX(rec_.quads[12]) / rec_.quads[11].p[1].x, 0.851f / 0.852f, 1e-3f);
  // The ratios would also hold for a mirrored gauge, so the sign is checked too.
  EXPECT_LT(rec_.quads[0].p[0].x, 0.0f);
}

TEST_F(GaugeTest, HudDialKindByClassAndTheBoostGaugeOnlyWithATurbo) {
  Car car;
  car.engine.maxSpeed = 800.0f;
  car.topSpeedEstimate = 60.0f;
  car.fuelTankCapacity = 50.0f;
  car.fuel = 25.0f;
  struct Row {
    uint8_t vehicleClass;
    bool turbo;
    int32_t kind;
    int32_t gauges;  // needles drawn: speedometer (analogue), rev counter, boost, fuel
  } rows[] = {{1, false, 1, 3}, {4, false, 2, 2}, {5, true, 2, 3}, {10, false, 2, 2}, {11, false, 2, 2}, {2, true, 1, 4}};
  for (const Row& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.vehicleClass));
    rec_.Clear();
    car.vehicleClass = row.vehicleClass;
    car.engine.flags = row.turbo ? kEngineTurbo : 0;
    EXPECT_EQ(DrawHudDashboard(car, 1.0f), row.kind);
    // Only needles are counted. Class 1 without a turbo has speedometer, rev counter and fuel, so
    // 3; class 4 reads its speed in digits and has 2; a turbo adds one, giving 3 for class 5 and 4
    // for class 2.
    EXPECT_EQ(rec_.QuadsOf(kNeedleColour), row.gauges);
  }
  // A remote car's fuel gauge has no needle.
  rec_.Clear();
  car.vehicleClass = 1;
  car.engine.flags = 0;
  // Same car as the first row, so the count falls from 3 to 2 by the fuel needle alone.
  car.remote = 1;
  DrawHudDashboard(car, 1.0f);
  EXPECT_EQ(rec_.QuadsOf(kNeedleColour), 2);
}

TEST_F(GaugeTest, BoostInPsiOrBar) {
  Car car;
  car.engine.flags = kEngineTurbo;
  car.engine.maxBoost = 1.0f;
  // Boost below zero must rest at the start of the scale. It must not reach the gauge as a
  // negative value, since -1 hides the needle.
  car.engine.boost = -0.2f;
  DialGauge g(15, 1, nullptr, 0.0f, -kPi);
  gPlayerProfile.pressureDisplay = 0;
  SetBoostGauge(g, car);
  EXPECT_EQ(g.maxValue, 15);
  EXPECT_EQ(g.mode, 2);
  EXPECT_EQ(g.value, 0.0f);
  gPlayerProfile.pressureDisplay = 1;
  // In bar the gauge counts tenths, which mode 4 labels as decimals: 0.5 becomes 5, and the
  // maximum of 1.0 becomes 10.
  car.engine.boost = 0.5f;
  SetBoostGauge(g, car);
  EXPECT_EQ(g.maxValue, 10);
  EXPECT_EQ(g.mode, 4);
  EXPECT_FLOAT_EQ(g.value, 5.0f);
}

// The overlay's choice of HUD dials, pedal bars and steering gauge by view.
TEST_F(GaugeTest, DialsPedalsAndGaugeByView) {
  Car car;
  struct Row {
    ViewMode view;
    int32_t external, internal, custom;
    OptionsPage page;
    int32_t screenFlags;
    bool dials, pedals, gauge;
  } rows[] = {
      {ViewMode::kFollow, 0, 0, 0, OptionsPage::kNone, 0, true, false, false},
      {ViewMode::kFollow, 0, 0, 0, OptionsPage::kNone, 0x20080, true, true, true},
      {ViewMode::kHeli, 0, 3, 3, OptionsPage::kNone, 0x20080, false, false, false},
      {ViewMode::kTrackCamera, 1, 0, 0, OptionsPage::kNone, 0x20080, true, false, false},
      {ViewMode::kDriver, 0, 1, 0, OptionsPage::kNone, 0x80, false, true, false},
      {ViewMode::kDriver, 0, 2, 0, OptionsPage::kNone, 0x20080, true, true, false},
      {ViewMode::kCustom, 0, 0, 2, OptionsPage::kNone, 0x20000, true, false, true},
      {ViewMode::kFollow, 0, 0, 0, OptionsPage::kGraphics, 0x20080, false, true, false},
      {ViewMode::kFollow, 0, 0, 0, OptionsPage::kDisplay, 0, true, false, false},
      {ViewMode::kHeli, 0, 0, 0, OptionsPage::kControls, 0, false, true, true},
  };
  for (const Row& row : rows) {
    // The row is a reference into the array, so the difference of addresses is its index.
    SCOPED_TRACE(static_cast<int>(&row - rows));
    gViewMode = row.view;
    gConfig.clocksExternal = row.external;
    // Each view reads its own setting: the driver's view this one, with 1 for no dials and 2 for
    // dials, and the custom view the car view's mode. The helicopter view has no dials even with
    // the external setting at 0.
    gConfig.clocksInternal = row.internal;
    gCarView.customClocksMode = static_cast<uint8_t>(row.custom);
    gOptionsPage = row.page;
    gConfig.screenFlags = row.screenFlags;
    rec_.Clear();
    const int32_t kind = DrawHudDialsForView(&car, 1.0f, true);
    EXPECT_EQ(kind != 0, row.dials);
    // The dials draw quads as well, so only those added afterwards count. The steering gauge makes
    // 14 of them: 12 arc segments and two markers.
    const size_t quadsBefore = rec_.quads.size();
    EXPECT_EQ(DrawHudPedalsAndGauge(&car, 1.0f, true, kind), row.pedals);
    EXPECT_EQ(rec_.quads.size() - quadsBefore == 14, row.gauge);
  }
  // Nothing without a car, and no dials with the 2-D display hidden.
  EXPECT_EQ(DrawHudDialsForView(nullptr, 1.0f, true), 0);
  // The view and page are set to a pair that showed dials above, so the 0 can only come from the
  // last argument.
  gViewMode = ViewMode::kFollow;
  gOptionsPage = OptionsPage::kNone;
  EXPECT_EQ(DrawHudDialsForView(&car, 1.0f, false), 0);
}

}  // namespace
