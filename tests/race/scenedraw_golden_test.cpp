// The picture of one pass: two display cars with their shadows on a ground
// model, their name labels and dust, drawn offscreen through the per-view
// pass and a ground world of the test's own, compared with the golden picture (+-2).
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/config.h"
#include "base/fixedmath.h"
#include "gfx/colour.h"
#include "gfx/device.h"
#include "gfx/display.h"
#include "gfx/effects.h"
#include "gfx/frame.h"
#include "gfx/gametextures.h"
#include "gfx/primitives.h"
#include "gfx/shadows.h"
#include "gfx/texture.h"
#include "gfx/view.h"
#include "race/gamesession.h"
#include "race/racestate.h"
#include "race/scene_world.h"
#include "race/scenedraw.h"
#include "scene/carlook.h"
#include "net/network.h"
#include "services/session.h"
#include "support/displaycar.h"
#include "support/ui/text_screen.h"
#include "support/test_support.h"
#include "ui/plates.h"
#include "scene/cardraw.h"

namespace {

// Renders two parked cars on a flat ground through the per-view pass and compares the pixels with
// a stored picture. The suite setup builds what the tests share: the lookup tables, the common
// textures and the offscreen screen. Each SetUp then resets the global settings, camera, race
// slots, session, ground and particles, because the pass reads its input from globals. The two
// cars are static and are built by the first SetUp, while the session, world and lights belong to
// one test, so TearDown takes the session out of the globals.
class SceneDrawGoldenTest : public testsupport::TextScreenTest<200, 150> {
 protected:
  static void SetUpTestSuite() {
    SetConfigDefaults();
    TextScreenTest::SetUpTestSuite();
    InitTrigTables();
    InitFixedConstants();
    LoadCommonTextures();
    GfxEndRenderToTexture();  // the render targets were cleared through it
    InitOctagonTables();
  }
  // The cars go before the base fixture's teardown, so they are destroyed while the suite's screen
  // is still up.
  static void TearDownTestSuite() {
    cars_[0].reset();
    cars_[1].reset();
    TextScreenTest::TearDownTestSuite();
  }

  void SetUp() override {
    TextScreenTest::SetUp();
    Provider<PlateTextProvider>::Install(&ProgramPlateText());
    // The defaults come first because the settings below override some of them; in the other order
    // the shadow and label choices would be lost.
    SetConfigDefaults();
    gConfig.shadowMode = 2;
    gConfig.showNames = 1;
    gConfig.hazeEffect = 0;
    gShadowTextureSize = 64;
    gDisplayWidth = kW, gDisplayHeight = kH;
    gFovFactor = 1.5f;
    gOrthoSize = 0;
    gViewportMode = 0;
    gLodScale = 1.0f;
    gDynamicShadowsOff = 0;
    gHazeEnabled = 0;
    ConstructMainView();
    SetViewLightingFromSettings();
    gMainView.position = {0, -6 * 65536, 3 * 65536};
    gMainView.backDir = {0, -58982, 28561};  // toward (0, -6, 3) from about (0, 3, 0)
    // In 65536ths, about (-0.4, 0.3, 0.85): mostly upwards.
    gMainView.sunDir = {-26214, 19661, 55706};
    // Must follow the writes to the view's position and direction above, or the matrix would not
    // match them.
    UpdateViewMatrix();
    if (!cars_[0]) {
      testsupport::DisplayCarOptions a;
      a.x = -1.5f, a.y = 1.0f;
      a.plate = "VTL 1   ";
      cars_[0] = testsupport::MakeDisplayCar(a);
      testsupport::DisplayCarOptions b;
      b.x = 1.7f, b.y = 5.0f;
      b.code = "FXO";
      b.skinColour = 0xFFC04020u;
      b.plate = "VTL 2   ";
      b.gender = 1;
      cars_[1] = testsupport::MakeDisplayCar(b);
    }
    gRaceState = {};
    gRaceState.slotCount = 2;
    for (int i = 0; i < 2; ++i) {
      RaceSlot& s = gRaceState.slots[i];
      std::snprintf(s.info.name, sizeof s.info.name, i ? "Bea" : "Ann");
      s.info.connectionIndex = 255;
      s.car = &cars_[i]->car;
      Car& c = cars_[i]->car;
      // The label hangs 1.5 m above the smoothed position, so with the 0.6 m added below it sits
      // 2.1 m above the car's own position.
      c.smoothedPosition[0].Reset(static_cast<float>(c.position.x) / 65536.0f, 0);
      c.smoothedPosition[1].Reset(static_cast<float>(c.position.y) / 65536.0f, 0);
      // The smoothed height lags 0.6 m above: the labels clear the roofs.
      c.smoothedPosition[2].Reset(static_cast<float>(c.position.z) / 65536.0f + 0.6f, 0);
    }
    session_ = GameSession{};
    gGameSession = &session_;
    gViewMode = ViewMode::kHeli;  // an outside view: every car is labelled
    // 16 m across in 2 m squares: 81 vertices and 128 triangles.
    world_.ground = testsupport::MakeGroundModel("scene ground", 8.0f, 8, 0xFF80A070u);
    world_.lights = &lights_;
    DustTexture();
    ClearParticles();
    ClearSkidMarks();
    const uint8_t dust[4] = {200, 180, 140, 255};
    // Two rows of four in x, from -2 to 1 m, while y climbs by half a metre each time from -0.5 to
    // 3 m; the height is about 0.3 m.
    for (int k = 0; k < 8; ++k)
      AddParticle({(-2 + (k % 4)) * 65536, (-1 + k) * 65536 / 2, 20000}, {0, 0, 0}, 30000, 70000, dust, 3000);
    // A fixed number of steps, so the dust has the same age in each run's picture.
    for (int s = 0; s < 20; ++s) StepParticles();
  }
  void TearDown() override {
    gGameSession = nullptr;
    gRaceState = {};
    ClearParticles();
  }

  // A soft round spot as the dust texture.
  static void DustTexture() {
    // The texture outlives a test, so it is made only if the name is not yet known.
    if (GfxFindTexture("DUSTALPHA")) return;
    constexpr int kSize = 16;
    std::vector<uint8_t> rgba(kSize * kSize * 4);
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) {
        const float dx = (static_cast<float>(x) - 7.5f) / 8.0f, dy = (static_cast<float>(y) - 7.5f) / 8.0f;
        // Opacity falls with the square of the distance from the centre: pixel (7, 7) gets 253,
        // (0, 7) gets 29, and the corner (0, 0) comes out negative and is held at 0.
        const float a = 1.0f - (dx * dx + dy * dy);
        uint8_t* p = &rgba[static_cast<size_t>(y * kSize + x) * 4];
        p[0] = p[1] = p[2] = 255;
        p[3] = static_cast<uint8_t>(a > 0 ? a * 255.0f : 0.0f);
      }
    gRawImageInMemory = rgba.data();
    gRawImageInMemorySize = kSize;
    NamedTexture* t = nullptr;
    GfxLoadTextureFile("DUSTALPHA", "DUSTALPHA.raw", &t, 0);
    // The pointer led to this function's local buffer, so it must be cleared before the return
    // frees the pixels.
    gRawImageInMemory = nullptr;
    gRawImageInMemorySize = 0;
  }

  static std::string Golden(const char* name) { return testsupport::GoldenFile(__FILE__, name); }

  static std::unique_ptr<testsupport::DisplayCar> cars_[2];
  testsupport::GroundWorld world_;
  ShaderLightSet lights_;
  GameSession session_;
};
std::unique_ptr<testsupport::DisplayCar> SceneDrawGoldenTest::cars_[2];

TEST_F(SceneDrawGoldenTest, TwoCarsWithShadowsLabelsAndDustOnTheGround) {
  GfxSetViewport(0, 0, 0, 0);
  GfxBeginScene();
  GfxClear(0xFF405060u, 3);
  DrawCarsAndObjects(&session_, nullptr, 0);
  EXPECT_EQ(gShadowCount, 2);
  // One bit per shadow texture: a zero mask would mean that no shadow of this pass falls on the
  // first car.
  EXPECT_NE(LookOf(cars_[0]->car).shadowReceiverMask, 0u);
  // The pixels are copied before the scene is ended; the comparison needs only the copy.
  const std::vector<uint8_t> rgb = testsupport::ScreenRgb();
  GfxEndScene();
  testsupport::ExpectMatchesGolden(rgb, kW, kH, Golden("scene_two_cars.ppm"), "/tmp/vtl_got_scene_two_cars.ppm");
}

}  // namespace
