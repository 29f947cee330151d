// The in-race panels on the headless GL device, compared with stored
// pictures (within 2 per channel) of the part of the screen each is drawn
// in: the small map with four arrow colours, the F9 to F12 pages of a kit
// car and the suspension panel (Shift+L). Set VTL_UPDATE_GOLDEN=1 to write
// the pictures again after a deliberate change.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/config.h"
#include "base/mainwindow.h"
#include "base/texts.h"
#include "gfx/batch.h"
#include "gfx/states.h"
#include "gfx/transform.h"
#include "hud/overlay.h"
#include "hud/pitpages.h"
#include "hud/smallmap.h"
#include "input/profile.h"
#include "platform/gldevice.h"
#include "race/gamesession.h"
#include "race/racestate.h"
#include "services/session.h"
#include "support/test_support.h"
#include "support/ui/text_screen.h"
#include "ui/font.h"
#include "ui/interface_fakes.h"
#include "ui/look.h"
#include "vehicle/car.h"
#include "vehicle/car_fixtures.h"
#include "world/trackpath.h"
#include "world/trackworld.h"

namespace {

// Draws one in-race panel per test through the device's own HUD canvas and compares a cut-out of
// the screen with a stored picture. SetUp resets the race state, opens a scene, clears it and
// begins the canvas; the test then fills in cars and panel modes and draws. Expect ends the
// canvas, reads the pixels and closes the scene, so a test calls it once, as its last step. The
// race state, session and panel modes are globals, which TearDown puts back for the next test.
class PanelPictureTest : public testsupport::TextScreenTest<480, 360> {
 protected:
  static void SetUpTestSuite() {
    SetConfigDefaults();
    SetInterfaceDefaults();
    ResetTexts();
    TextScreenTest::SetUpTestSuite();
  }
  void SetUp() override {
    TextScreenTest::SetUp();
    gRaceState = RaceState();
    gGameSession = &session_;
    ProgramHud().ResetHud();
    testsupport::SetInterfaceScale(1.0f);
    gInfoPanelPage = 0;
    gPlayerProfile.pressureDisplay = 0;
    GfxSetFogEnabled(0);
    GfxSetRenderState(plat::RS_CULLMODE, plat::kCullNone);
    GfxSetViewport(0, 0, 0, 0);
    GfxBeginScene();
    GfxClear(0xFF202020u, 3);
    DeviceHudCanvas().Begin();
  }
  void TearDown() override {
    // The slots hold plain pointers. In the small map test the cars are locals that are already
    // gone when this runs, so the pointers are dropped without being followed.
    for (RaceSlot& s : gRaceState.slots) s.car = nullptr;
    gRaceState = RaceState();
    gGameSession = nullptr;
    gInfoPanelMode = InfoPanel::kOff;
    gHud.panel = InRacePanel::kNone;
  }
  // A kit car in slot 0 with every live setting.
  Car& KitCar(int index) {
    car_ = carfix::LoadKitCar(index);
    EXPECT_TRUE(car_);
    // Both flags are in place before SetupPhysics runs, so the physics is set up for a car that
    // already has its live settings.
    car_->definitionFlags |= kDefLiveBrakeBalance | kDefLiveAntiRoll;
    car_->SetupPhysics(0);
    gRaceState.created = 1;
    gRaceState.slotCount = 1;
    gRaceState.slots[0].car = car_.get();
    gRaceState.slots[0].info.playerId = 1;
    return *car_;
  }
  void Expect(const char* name, testsupport::PixelRect region) {
    // The canvas has to end before the pixels are read, and they are read while the scene is still
    // open.
    DeviceHudCanvas().End();
    const std::vector<uint8_t> got = testsupport::ScreenRgb();
    GfxEndScene();
    // Three bytes a pixel: 480 * 360 * 3 = 518400. The crop below counts on this layout, so a
    // wrong size stops here.
    ASSERT_EQ(got.size(), static_cast<size_t>(kW) * kH * 3);
    testsupport::ExpectMatchesGolden(testsupport::CropRgb(got, kW, kH, region), region.width, region.height,
                                     testsupport::GoldenFile(__FILE__, name), "/tmp/vtl_got_" + std::string(name));
  }

  GameSession session_;
  // Declared before car_, so it is destroyed after the car.
  carfix::KitBodies bodies_;
  std::unique_ptr<Car> car_;
};

TEST_F(PanelPictureTest, SmallMapWithFourArrowColours) {
  TrackPath path;
  path.flags = 0x5;
  const int32_t n = 48;
  path.nodes.resize(n);
  for (int32_t i = 0; i < n; ++i) {
    const float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(n);
    PathNode& node = path.nodes[static_cast<size_t>(i)];
    node.x = static_cast<int32_t>(std::cos(a) * 80.0f * 65536.0f);
    // An ellipse of 80 by 50 m in fixed point, 65536 to the metre, with the nodes running
    // counter-clockwise from the east.
    node.y = static_cast<int32_t>(std::sin(a) * 50.0f * 65536.0f);
    node.dir[0] = -std::sin(a);
    node.dir[1] = std::cos(a);
    node.leftEdge = -6.0f;
    node.rightEdge = 6.0f;
  }
  // Larger than the long half-axis plus the distance to an edge, 80 + 6 = 86, so the loop stays
  // inside the map.
  path.radius = 90 * 65536;
  path.checkpointNodes[0] = 0;
  path.checkpointNodes[1] = 24;
  Car cars[4];
  gRaceState.created = 1;
  gRaceState.slotCount = 4;
  gRaceState.orderCount = 4;
  // Seen from car 1 (lap 2, node 31), car 0 is a lap ahead and further on, car 2 is behind on the
  // same lap and car 3 is a lap behind and less far. With the viewed car's own arrow that makes
  // the four colours.
  const int32_t laps[4] = {3, 2, 2, 1};
  for (int32_t i = 0; i < 4; ++i) {
    gRaceState.slots[i].car = &cars[i];
    gRaceState.order[i] = static_cast<uint8_t>(i);
    const PathNode& node = path.nodes[static_cast<size_t>(40 - 9 * i)];
    cars[i].position = {node.x, node.y, 0};
    cars[i].pathNode = 40 - 9 * i;
    cars[i].race.lapsDone = static_cast<uint16_t>(laps[i]);
    // An unturned car faces +y, so a quarter turn comes off the path's angle: direction (0, 1)
    // gives h = 0 and the identity matrix.
    const float h = std::atan2(node.dir[1], node.dir[0]) - 1.5707963f;
    cars[i].orientation = {{{std::cos(h), -std::sin(h), 0}, {std::sin(h), std::cos(h), 0}, {0, 0, 1}}};
  }
  const float up[9] = {0, 0, 0, 0, 1, 0, 0, 0, 0};
  SmallMapDraw(&path, up, -1.0f, -1.0f, 0.22f, RgbToArgb(200, 200, 200), 4, &cars[1], 1);
  // The map spans x from -1.0 to -0.56, which is 105.6 of the 480 pixels, so 112 columns hold it.
  Expect("hud_small_map.ppm", {0, 0, 112, 64});
}

TEST_F(PanelPictureTest, TyrePanelsF9) {
  Car& car = KitCar(6);
  gInfoPanelMode = InfoPanel::kF9;
  car.engine.clutchHeat = 0.4f;
  DrawInCarPage(&car, 0, false);
  Expect("hud_f9.ppm", {0, 272, 480, 88});
}

TEST_F(PanelPictureTest, SuspensionPanelsF10) {
  Car& car = KitCar(6);
  gInfoPanelMode = InfoPanel::kF10;
  car.wheels[0].damage[kDamageToe] = kDamageAtLimit;
  car.wheels[0].toe = 0.2f;
  DrawInCarPage(&car, 0, false);
  Expect("hud_f10.ppm", {0, 272, 480, 88});
}

TEST_F(PanelPictureTest, LiveSettingsF11) {
  Car& car = KitCar(12);
  gInfoPanelMode = InfoPanel::kF11;
  car.liveBrakeBalance = static_cast<uint8_t>(car.liveBrakeBalance + 3);
  DrawInCarPage(&car, 0, false);
  Expect("hud_f11.ppm", {320, 264, 160, 96});
}

TEST_F(PanelPictureTest, PitInstructionsF12) {
  Car& car = KitCar(12);
  gConfig.pit = {50, 30, 0, 1};
  // Copied before fuelPit changes, so the slot keeps the old plan while the config asks for 45.
  std::memcpy(gRaceState.slots[0].info.strategy, &gConfig.pit, 4);
  gConfig.pit.fuelPit = 45;
  gInfoPanelMode = InfoPanel::kF12;
  BeginPitSetup(car);
  // With the symmetric flag set the rows for the right wheels are hidden, and a left camber of its
  // own could not be shown beside them.
  car.pitSetup.flags &= static_cast<uint8_t>(~SETUP_SYMMETRIC);
  car.pitSetup.axles[1].camberLeft = static_cast<uint8_t>(car.pitSetup.axles[1].camberLeft + 5);
  car.pitSetupChosen = 1;
  // Row 5 is the front left camber, the value changed above.
  gInfoPanelPage = 5;
  DrawInCarPage(&car, 0, false);
  Expect("hud_f12.ppm", {320, 120, 160, 240});
}

TEST_F(PanelPictureTest, SuspensionPanelShiftL) {
  Car& car = KitCar(2);
  gHud.panel = InRacePanel::kSuspension;
  DrawOverlayPanel(&car, false, nullptr);
  Expect("hud_suspension_panel.ppm", {248, 0, 232, 360});
}

}  // namespace
