// The cockpit dashboards' light bits, gear glyph, fuel text, faces and the
// Dialcast datagram, drawn on a recorder of their draw calls.
#include "hud/dashboard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "base/config.h"
#include "base/mainwindow.h"
#include "gfx/colour.h"
#include "gfx/display.h"
#include "hud/gauges.h"
#include "hud/hud_recorder.h"
#include "input/profile.h"
#include "race/racestate.h"
#include "vehicle/car.h"
#include "vehicle/engine.h"

namespace {

using hudtest::Plain;
using hudtest::RecordingCanvas;

// Checks what the cockpit dashboards compute and draw, without a graphics device. Some tests call
// the light, gear, fuel and datagram functions directly; others call DrawDashboardFace and look
// through the text, quad and light calls gathered in rec_. The canvas is never passed to the
// drawing functions: it only has to exist as a fixture member for their calls to reach it. Records
// pile up until rec_.Clear(), so a test that draws several times clears between the draws it wants
// to tell apart.
constexpr float kPi = 3.14159265f;
constexpr uint32_t kUnlit = RgbToArgb(32, 32, 32);
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

class DashboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetConfigDefaults();
    // 1 selects km/h and 0 mph.
    gPlayerProfile.speedDisplay = 1;
    gPlayerProfile.pressureDisplay = 0;
    gInfoPanelMode = InfoPanel::kOff;
    gUse2xTextures = 0;
    InitDashboardDials();
    car_.engine.maxSpeed = 900.0f;
    car_.engine.idleSpeed = 100.0f;
    car_.engine.maxPowerSpeed = 600.0f;
    car_.engine.maxTorqueSpeed = 400.0f;
    car_.fuelTankCapacity = 50.0f;
    car_.fuel = 25.0f;
    std::memcpy(car_.code, "XRT", 3);
  }
  // The panel mode is a global that TextLinesAndRemoteCars switches on, so it is put back for
  // whatever runs next.
  void TearDown() override { gInfoPanelMode = InfoPanel::kOff; }
  int32_t LitAt(float y) const {
    int32_t n = 0;
    // Lights are matched by exact y, so a caller must pass the same constant the row is drawn at;
    // a light in the unlit grey is recorded too but not counted.
    for (const hudtest::LightCall& l : rec_.lights) n += l.y == y && l.colour != kUnlit;
    return n;
  }
  Car car_;
  RecordingCanvas canvas_;
  // Bound to a member of canvas_, so it is declared after it: members are initialised in order of
  // declaration.
  hudtest::Recorder& rec_ = canvas_.rec;
};

TEST_F(DashboardTest, CarStatesGiveTheirLightBits) {
  // With this bit set the shift light works for any class, which would spoil the row that expects
  // none for class 1.
  gConfig.screenFlags &= ~0x10000;  // no manual shift indicator
  EXPECT_EQ(ComputeDashLights(car_), 0u);
  struct Row {
    const char* state;
    void (*apply)(Car&);
    uint32_t bits;
  } rows[] = {
      {"rev limiter", [](Car& c) { c.revLimiterFactor = 0.5f; }, 0x2},
      {"handbrake", [](Car& c) { c.handbrake = 0.1f; }, 0x4},
      {"pit limiter", [](Car& c) { c.race.speedLimiter = 1; }, 0x8},
      {"traction factor", [](Car& c) { c.tractionControlFactor = 0.8f; }, 0x10},
      {"traction on", [](Car& c) { c.driverAidEquipment = kAidTractionControl; }, 0x10},
      {"traction switched off", [](Car& c) { c.driverAidEquipment = kAidTractionControl, c.race.tractionControlOff = 1; }, 0},
      {"left indicator", [](Car& c) { c.indicatorState = 1; }, 0x40},
      {"both indicators", [](Car& c) { c.indicatorState = 3; }, 0xC0},
      {"over the limit", [](Car& c) { c.engine.speed = 901.0f; }, 0x100},
      {"stalling", [](Car& c) { c.engine.running = 1, c.engine.speed = 24.0f; }, 0x200},
      {"running at idle", [](Car& c) { c.engine.running = 1, c.engine.speed = 100.0f; }, 0},
      {"class 10 at the top", [](Car& c) { c.vehicleClass = 10, c.gearIndex = 3, c.gearPositions = 8, c.engine.speed = 895.0f; }, 0x1},
      {"remote at the top", [](Car& c) { c.vehicleClass = 10, c.gearIndex = 3, c.gearPositions = 8, c.engine.speed = 895.0f, c.remote = 1; }, 0},
      {"other class at the top", [](Car& c) { c.vehicleClass = 1, c.gearIndex = 3, c.gearPositions = 8, c.engine.speed = 895.0f; }, 0},
      {"not finite", [](Car& c) { c.engine.running = 1, c.engine.speed = kNaN; }, 0x200},
  };
  for (const Row& row : rows) {
    // A new car for each row keeps one state's bits from adding to the next. The speed of 895 in
    // the shift light rows stays below the limit of 900, so bit 0x100 is not mixed in.
    Car car;
    car.engine.maxSpeed = 900.0f;
    car.engine.idleSpeed = 100.0f;
    car.engine.maxPowerSpeed = 600.0f;
    row.apply(car);
    EXPECT_EQ(ComputeDashLights(car), row.bits) << row.state;
  }
  // The manual shift indicator setting lights it for any class.
  Car car;
  car.engine.maxSpeed = 900.0f;
  car.engine.maxPowerSpeed = 600.0f;
  car.gearIndex = 3;
  car.gearPositions = 8;
  car.engine.speed = 895.0f;
  gConfig.screenFlags |= 0x10000;
  EXPECT_EQ(ComputeDashLights(car), 0x1u);
}

TEST_F(DashboardTest, GearGlyphs) {
  // From index 2 up the glyph is 0x8F plus the index: 2 gives 0x91 and 8 gives 0x97. An index of
  // -1 ends at 0x98, the same glyph as 9.
  const std::pair<int32_t, char> rows[] = {{0, '\x8C'}, {1, '\x8B'}, {2, '\x91'}, {5, '\x94'},
                                           {8, '\x97'}, {9, '\x98'}, {-1, '\x98'}};
  for (const auto& [gear, glyph] : rows) {
    car_.gearIndex = gear;
    SetGearGlyph(car_);
    EXPECT_EQ(gGearGlyph[0], glyph) << gear;
    EXPECT_EQ(gGearGlyph[1], 0);
  }
}

TEST_F(DashboardTest, FuelTextWithAndWithoutCountedLaps) {
  char text[20];
  // The filler shows whether the bytes behind the text are cleared as well: the text takes 13 of
  // the 20.
  std::memset(text, 'x', sizeof text);
  FormatFuelText(car_, text, sizeof text);
  EXPECT_STREQ(text, "Fuel 50.0%   ");
  EXPECT_EQ(text[19], 0);  // every byte cleared
  car_.race.fuelMeasuredLaps = 3;
  // 7.5 over 3 laps is 2.5 a lap, so the remaining 25 last for 10.0 laps.
  car_.race.fuelUsedMeasured = 7.5f;
  FormatFuelText(car_, text, sizeof text);
  EXPECT_STREQ(text, "Fuel 50.0% 10.0L");
  // A full tank is shown as 99.9; a value that is not finite as 0.
  car_.fuel = 60.0f;
  // 60 in a tank of 50 would be 120%, so the cap applies; without measured laps the lap figure is
  // left out.
  car_.race.fuelMeasuredLaps = 0;
  FormatFuelText(car_, text, sizeof text);
  EXPECT_STREQ(text, "Fuel 99.9%   ");
  car_.fuel = kNaN;
  car_.race.fuelMeasuredLaps = 3;
  FormatFuelText(car_, text, sizeof text);
  EXPECT_STREQ(text, "Fuel 0.0%   0.0L");
}

TEST_F(DashboardTest, LcdShiftLightsFromTheRevPoints) {
  // With torque peaking at 400 and power at 600, the lower point is 500, half way between.
  const float A = DashUpperRevPoint(car_), B = DashLowerRevPoint(car_);
  ASSERT_FLOAT_EQ(A, 600.0f);
  ASSERT_FLOAT_EQ(B, 500.0f);
  // The speeds tried are 400, 500, 501, 600 and 601. Reaching a point exactly does not yet light
  // the stage above it: 500 has one pair lit and 501 two, 600 still two and 601 three.
  const std::pair<float, int32_t> rows[] = {{B - (A - B), 0}, {B, 2}, {B + 1.0f, 4}, {A, 4}, {A + 1.0f, 6}};
  for (const auto& [speed, lit] : rows) {
    rec_.Clear();
    car_.engine.speed = speed;
    DrawDashboardFace(4, car_, 60.0f);
    EXPECT_EQ(LitAt(-0.8f), lit) << speed;  // two per stage, one each side
  }
}

TEST_F(DashboardTest, RevLightsFrom7700Rpm) {
  // The start is exclusive, so 7700 lights none. The count stops at 8 however high the speed goes,
  // and a value that is not finite gives 0.
  const std::pair<float, int32_t> rows[] = {{7700.0f, 0}, {7701.0f, 1}, {7900.0f, 2}, {20000.0f, 8}, {kNaN, 0}};
  for (const auto& [rpm, lit] : rows) EXPECT_EQ(RevLightsLit(rpm), lit) << rpm;
  // Lifted far above the 832 rad/s that 7950 rpm comes to, so that the over-limit case does not
  // light the whole row.
  car_.engine.maxSpeed = 2000.0f;
  car_.engine.speed = 7950.0f * 2.0f * kPi / 60.0f;
  DrawDashboardFace(6, car_, 60.0f);
  EXPECT_EQ(LitAt(-0.9f), 2);
  // Over the engine's limit all nine.
  rec_.Clear();
  // The engine still turns at about 832 rad/s, now above the limit, which lights one more than the
  // eight RevLightsLit can return.
  car_.engine.maxSpeed = 500.0f;
  DrawDashboardFace(6, car_, 60.0f);
  EXPECT_EQ(LitAt(-0.9f), 9);
}

TEST_F(DashboardTest, ThousandKmhShowsTheCaps) {
  // 1000 km/h is one more than three digits can show, so face 6 stops at 999 and face 4, with its
  // decimal, at 999.9.
  car_.speed = 1000.0f / 3.6f;
  DrawDashboardFace(6, car_, 60.0f);
  EXPECT_EQ(rec_.LineAt(-0.7f), "999Fuel50.0%");
  rec_.Clear();
  DrawDashboardFace(4, car_, 60.0f);
  const uint32_t text = RgbToArgb(gConfig.clockText);
  bool found = false;
  // The speed is the text right of the centre in this row. Each match overwrites the result, so
  // the last one decides.
  for (const hudtest::TextCall& t : rec_.texts)
    if (t.y == -0.72f && t.colour == text && t.x > 0.0f) found = Plain(t.text) == "999.9";
  EXPECT_TRUE(found);
}

TEST_F(DashboardTest, UnitSwitchChangesTheSpeedometerOnTheNextFrame) {
  // 101 m/s is about 364 km/h or 226 mph, so 360 and 220 are labels that only one of the two
  // scales has.
  car_.topSpeedEstimate = 101.0f;
  const auto hasLabel = [&](const char* label) {
    for (const hudtest::TextCall& t : rec_.texts)
      if (t.text == label && t.page == 0) return true;
    return false;
  };
  gPlayerProfile.speedDisplay = 0;
  DrawDashboardFace(1, car_, 60.0f);
  EXPECT_TRUE(hasLabel("220"));
  EXPECT_FALSE(hasLabel("360"));
  rec_.Clear();
  // The dials are not set up again after the switch, so the unit has to be picked up while
  // drawing.
  gPlayerProfile.speedDisplay = 1;
  DrawDashboardFace(1, car_, 60.0f);
  EXPECT_TRUE(hasLabel("360"));
  EXPECT_FALSE(hasLabel("220"));
}

TEST_F(DashboardTest, TextLinesAndRemoteCars) {
  gInfoPanelMode = InfoPanel::kF12;
  DrawDashboardFace(4, car_, 60.0f);
  EXPECT_EQ(rec_.LineAt(-0.25f), "PitInstructions");
  EXPECT_EQ(rec_.LineAt(-0.45f), "Fuel50.0%");
  rec_.Clear();
  // The panel mode stays on, so the empty lines come from the car being remote.
  car_.remote = 1;
  DrawDashboardFace(4, car_, 60.0f);
  EXPECT_EQ(rec_.LineAt(-0.25f), "");
  EXPECT_EQ(rec_.LineAt(-0.45f), "");
}

TEST_F(DashboardTest, TypesOutsideTheFamiliesDrawNothing) {
  for (const int32_t type : {0, 7, -1, 1000}) {
    DrawDashboardFace(type, car_, 60.0f);
    EXPECT_EQ(DashTargetName(type), nullptr);
    // -1 becomes 4294967295 in the unsigned field, which must be refused as well.
    car_.clockFace = static_cast<uint32_t>(type);
    EXPECT_EQ(DrawDashboard(&car_, 60.0f), nullptr);
  }
  // The recorder was not cleared in the loop, so this covers the draws of all four types.
  EXPECT_TRUE(rec_.texts.empty() && rec_.quads.empty() && rec_.lights.empty());
  EXPECT_STREQ(DashTargetName(1), "CLOCKS~B");
  EXPECT_STREQ(DashTargetName(6), "CLOCKS~M");
}

TEST_F(DashboardTest, ValuesThatAreNotFiniteShowZero) {
  car_.speed = kNaN;
  car_.engine.speed = std::numeric_limits<float>::infinity();
  car_.engine.maxSpeed = kNaN;
  car_.fuel = -std::numeric_limits<float>::infinity();
  car_.topSpeedEstimate = kNaN;
  car_.race.beforeFirstCrossing = 0;
  car_.race.lastTime = -5;
  // Every face has to get through these values; only face 4, drawn again after the clear, has its
  // texts checked.
  for (int32_t type = 1; type <= 6; ++type) DrawDashboardFace(type, car_, kNaN);
  const uint32_t text = RgbToArgb(gConfig.clockText);
  std::string speed, lap;
  rec_.Clear();
  DrawDashboardFace(4, car_, kNaN);
  for (const hudtest::TextCall& t : rec_.texts)
    if (t.y == -0.72f && t.colour == text) (t.x > 0.0f ? speed : lap) = Plain(t.text);
  EXPECT_EQ(speed, "000.0");
  EXPECT_EQ(lap, " 0. 0");
}

TEST_F(DashboardTest, DialcastDatagram) {
  // The first field counts ten for each race frame: 1234 becomes 12340.
  gRaceState.raceFrame = 1234;
  car_.gearIndex = 3;
  car_.speed = 30.0f;
  car_.engine.speed = 500.0f;
  car_.engine.flags = kEngineTurbo;
  car_.engine.boost = 0.7f;
  car_.engine.throttle = 0.25f;
  car_.handbrake = 1.0f;
  uint8_t packet[kDialcastBytes];
  // A byte the function leaves alone would keep 0xAA and show up in the checks for zero.
  std::memset(packet, 0xAA, sizeof packet);
  FillDialcastPacket(packet, car_);
  // Fields are little-endian: 12340 is 0x3034 and is stored as 34 30 00 00. The top byte is made
  // unsigned before the shift, since 24 places could overflow a signed int.
  const auto u32 = [&](int32_t at) {
    return static_cast<uint32_t>(packet[at]) | packet[at + 1] << 8 | packet[at + 2] << 16 |
           static_cast<uint32_t>(packet[at + 3]) << 24;
  };
  const auto f32 = [&](int32_t at) {
    const uint32_t bits = u32(at);
    float v;
    // Copying the bits avoids reading a float through a pointer of another type.
    std::memcpy(&v, &bits, 4);
    return v;
  };
  EXPECT_EQ(u32(0), 12340u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(packet + 4), 4), std::string("XRT\0", 4));
  EXPECT_EQ(packet[8] | packet[9] << 8, 0x4000 | 0x4);
  EXPECT_EQ(packet[10], 3);
  EXPECT_EQ(packet[11], 0);
  EXPECT_FLOAT_EQ(f32(12), 30.0f);
  // Radians per second times 9.55414 gives rpm, so 500 is sent as about 4777.
  EXPECT_FLOAT_EQ(f32(16), 500.0f * 9.55414f);
  EXPECT_FLOAT_EQ(f32(20), 0.7f);
  EXPECT_FLOAT_EQ(f32(28), 0.5f);
  EXPECT_FLOAT_EQ(f32(48), 0.25f);
  for (int32_t at : {24, 32, 36, 40, 44}) EXPECT_EQ(u32(at), 0u) << at;
  // The first text field is 16 bytes long: 13 characters, then zeros up to the second field at 76.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(packet + 60), 16), std::string("Fuel 50.0%   \0\0\0", 16));
  EXPECT_EQ(packet[76], 0);
  // A remote car: no fuel and no texts.
  car_.remote = 1;
  // The buffer still holds the first packet, so fuel and texts must be overwritten with zeros and
  // not merely skipped.
  FillDialcastPacket(packet, car_);
  EXPECT_EQ(u32(28), 0u);
  for (int32_t i = 60; i < kDialcastBytes; ++i) EXPECT_EQ(packet[i], 0) << i;
  gRaceState = RaceState();
}

}  // namespace
