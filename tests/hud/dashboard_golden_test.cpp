// The six dashboard families read back from their render targets, and the
// HUD dials of both kinds with the pedal bars and the steering gauge, on the
// offscreen GL device against their pictures.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/config.h"
#include "base/report.h"
#include "base/texts.h"
#include "gfx/batch.h"
#include "gfx/device.h"
#include "gfx/display.h"
#include "gfx/gametextures.h"
#include "gfx/states.h"
#include "gfx/texture.h"
#include "gfx/texture_image.h"
#include "hud/dashboard.h"
#include "hud/gauges.h"
#include "hud/overlay.h"
#include "input/profile.h"
#include "platform/gldevice.h"
#include "services/session.h"
#include "support/test_support.h"
#include "support/ui/text_screen.h"
#include "ui/interface_fakes.h"
#include "vehicle/car.h"
#include "vehicle/engine.h"

namespace {

// Draws the dashboards and HUD dials on a real device and compares the pixels with stored
// pictures. SetUp puts the configuration, the player profile, the dials and one car into a fixed
// state, so that a picture comes out the same on each run. The tests draw, read the pixels back
// through HalfSizeRgb or ScreenRgb and pass them to ExpectMatchesGolden; a target is read after
// its scene has ended, the screen while its scene is still open. The last test copies textures
// made by Picture into a target and counts the failure lines that MessageRecorder collects.
class DashboardPictureTest : public testsupport::TextScreenTest<480, 360> {
 protected:
  // Runs once for the suite, so the common textures are shared: what one test draws into a
  // dashboard target is still there when the next one starts.
  static void SetUpTestSuite() {
    SetConfigDefaults();
    ResetTexts();
    TextScreenTest::SetUpTestSuite();
    LoadCommonTextures();
  }
  void SetUp() override {
    TextScreenTest::SetUp();
    SetConfigDefaults();
    gUse2xTextures = 0;
    gPlayerProfile.speedDisplay = 1;
    gPlayerProfile.pressureDisplay = 0;
    // The clock needle is switched off after this call, so that setting up the dials cannot turn
    // it back on.
    InitDashboardDials();
    // The clock's hands follow the local time: the pictures go without them.
    gDashDials.clock.showNeedle = 0;
    testsupport::SetInterfaceScale(1.0f);
    GfxSetFogEnabled(0);
    GfxSetRenderState(plat::RS_CULLMODE, plat::kCullNone);
    // A car half way up its rev range in third gear at 120 km/h.
    car_.engine.maxSpeed = 900.0f;
    car_.engine.idleSpeed = 100.0f;
    car_.engine.maxPowerSpeed = 750.0f;
    car_.engine.maxTorqueSpeed = 500.0f;
    // Engine speeds are in radians per second: 620 is about 5920 rpm.
    car_.engine.speed = 620.0f;
    car_.engine.running = 1;
    car_.engine.flags = kEngineTurbo;
    car_.engine.maxBoost = 1.0f;
    car_.engine.boost = 0.6f;
    car_.speed = 120.0f / 3.6f;
    car_.topSpeedEstimate = 70.0f;
    // Index 2 is first gear, so 4 is third.
    car_.gearIndex = 4;
    car_.fuelTankCapacity = 60.0f;
    car_.fuel = 45.0f;
    car_.handbrake = 1.0f;
    car_.race.speedLimiter = 1;
    car_.race.beforeFirstCrossing = 0;
    car_.race.lastTime = 8456;
    car_.engine.throttle = 0.7f;
    car_.smoothedBrake = 0.3f;
    car_.engine.clutchPedal = 1.0f;
    car_.maxSteerAngle = 30;
    car_.steeringInput = 0.2f;
    car_.steerAngle = 0.1f;
    std::memcpy(car_.code, "XRT", 3);
  }
  // The target's picture at half size (each pixel the mean of four).
  static std::vector<uint8_t> HalfSizeRgb(NamedTexture* target) {
    std::vector<uint8_t> rgba, out;
    plat::DeviceSurface* level = nullptr;
    // A missing target, texture or surface gives an empty vector, which the callers' size checks
    // turn into a failure instead of a comparison of nothing.
    if (!target || !target->texture || target->texture->GetSurfaceLevel(0, &level) != plat::kOk) return out;
    level->ReadPixelsRgba(&rgba);
    const int w = static_cast<int>(level->width()), h = static_cast<int>(level->height());
    // The surface reference from GetSurfaceLevel belongs to the caller, so it is given back here,
    // after the last use of its width and height.
    level->Release();
    // The loops below index by width and height alone, so a buffer of another size must not reach
    // them.
    if (rgba.size() != static_cast<size_t>(w) * h * 4) return out;
    // The y + 1 and x + 1 bounds drop an odd last row or column, which has no partner to average
    // with.
    for (int y = 0; y + 1 < h; y += 2)
      for (int x = 0; x + 1 < w; x += 2)
        for (int c = 0; c < 3; ++c) {
          int sum = 0;
          // k / 2 picks the row and k % 2 the column, so k = 0 to 3 visits the 2 by 2 block. Sums
          // are cut, not rounded: 10, 20, 30 and 41 add up to 101 and give 25. Alpha is left out.
          for (int k = 0; k < 4; ++k) sum += rgba[(static_cast<size_t>(y + k / 2) * w + x + k % 2) * 4 + c];
          out.push_back(static_cast<uint8_t>(sum / 4));
        }
    return out;
  }
  Car car_;
};

// The common textures clear each dashboard target to its family's
// background and leave the drawing on the screen.
TEST_F(DashboardPictureTest, TargetsStartWithTheirBackgroundsAndTheScreenStaysTheTarget) {
  // Other tests may have drawn into the targets already, so the backgrounds are put back before
  // they are read.
  ClearDynamicTextures();
  for (const int32_t type : {2, 3}) {
    NamedTexture* target = GfxFindTexture(DashTargetName(type));
    ASSERT_NE(target, nullptr);
    const std::vector<uint8_t> got = HalfSizeRgb(target);
    ASSERT_FALSE(got.empty());
    // The colour holds red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7, while the
    // picture's bytes run red, green, blue.
    const uint32_t bg = DashBackground(type);
    EXPECT_NEAR(got[0], (bg >> 16) & 0xFF, 8) << type;
    EXPECT_NEAR(got[1], (bg >> 8) & 0xFF, 8) << type;
    EXPECT_NEAR(got[2], bg & 0xFF, 8) << type;
  }
  GfxSetViewport(0, 0, 0, 0);
  GfxBeginScene();
  // If a dashboard target were still bound, this clear would land in it and the screen would not
  // show 40 80 C0.
  GfxClear(0xFF4080C0u, 3);
  const std::vector<uint8_t> screen = testsupport::ScreenRgb();
  GfxEndScene();
  ASSERT_EQ(screen.size(), static_cast<size_t>(kW) * kH * 3);
  EXPECT_EQ(screen[0], 0x40);
  EXPECT_EQ(screen[1], 0x80);
  EXPECT_EQ(screen[2], 0xC0);
}

TEST_F(DashboardPictureTest, EachFamilyInItsTarget) {
  for (int32_t type = 1; type <= 6; ++type) {
    SCOPED_TRACE(type);
    // The car's face number selects the family to draw, with the same numbering that
    // DashTargetName takes.
    car_.clockFace = static_cast<uint32_t>(type);
    NamedTexture* target = GfxFindTexture(DashTargetName(type));
    ASSERT_NE(target, nullptr);
    GfxBeginScene();
    NamedTexture* shown = DrawDashboard(&car_, 60.0f);
    GfxEndScene();
    // The LCD and rev-light families hand their target to the session.
    EXPECT_EQ(shown, type >= 4 ? target : nullptr);
    const std::vector<uint8_t> got = HalfSizeRgb(target);
    // The targets are 256 pixels square, so half size is 128 by 128.
    ASSERT_EQ(got.size(), 128u * 128u * 3u);
    const std::string name = "dash_family_" + std::to_string(type) + ".ppm";
    testsupport::ExpectMatchesGolden(got, 128, 128, testsupport::GoldenFile(__FILE__, name), "/tmp/vtl_got_" + name);
  }
}

TEST_F(DashboardPictureTest, HudDialsOfBothKindsWithPedalsAndGauge) {
  gViewMode = ViewMode::kFollow;
  gOptionsPage = OptionsPage::kNone;
  gConfig.showNames = 0;
  // 0x80 turns on the pedal bars and 0x20000 the steering gauge.
  gConfig.screenFlags |= 0x80 | 0x20000;
  for (const uint8_t vehicleClass : {1, 4}) {
    SCOPED_TRACE(static_cast<int>(vehicleClass));
    car_.vehicleClass = vehicleClass;
    GfxSetViewport(0, 0, 0, 0);
    GfxBeginScene();
    GfxClear(0xFF202020u, 3);
    HudCanvas& canvas = DeviceHudCanvas();
    canvas.Begin();
    const int32_t kind = DrawHudDialsForView(&car_, 1.0f, true);
    EXPECT_EQ(kind, vehicleClass == 4 ? 2 : 1);
    EXPECT_TRUE(DrawHudPedalsAndGauge(&car_, 1.0f, true, kind));
    canvas.End();
    const std::vector<uint8_t> got = testsupport::ScreenRgb();
    GfxEndScene();
    ASSERT_EQ(got.size(), static_cast<size_t>(kW) * kH * 3);
    // The dials sit in the lowest 144 of the 360 rows: 216 + 144 = 360.
    const testsupport::PixelRect bottom{0, 216, 480, 144};
    const std::string name = "hud_dials_kind_" + std::to_string(kind) + ".ppm";
    testsupport::ExpectMatchesGolden(testsupport::CropRgb(got, kW, kH, bottom), bottom.width, bottom.height,
                                     testsupport::GoldenFile(__FILE__, name), "/tmp/vtl_got_" + name);
  }
  gConfig.screenFlags &= ~(0x80 | 0x20000);
}

// The reports a picture copy's failure makes.
class MessageRecorder : public NullReports {
 public:
  std::vector<std::string> lines;
  // Joins both texts with a space and ignores the third argument, so the expected lines hold the
  // text alone.
  void ShowMessagePair(const char* a, const char* b, uint32_t) override { lines.push_back(std::string(a) + " " + b); }
};

// A 5-6-5 texture of `levels` levels, each level one colour.
NamedTexture* Picture(const char* name, int32_t side, int32_t levels, const uint16_t* colours) {
  NamedTexture* t = nullptr;
  if (GfxCreateTexture(name, side, side, TEXFMT_R5G6B5, &t, 0, levels, 0) != 0 || !t || !t->texture) return nullptr;
  for (int32_t l = 0; l < levels; ++l) {
    plat::LockedRect locked;
    if (t->texture->LockRect(static_cast<uint32_t>(l), &locked, nullptr, 0) != plat::kOk) return nullptr;
    // Each level halves the side: 512, 256, 128.
    const int32_t n = side >> l;
    // Rows lie pitch bytes apart, which may be more than n pixels, so each row is addressed
    // through the pitch.
    for (int32_t y = 0; y < n; ++y)
      for (int32_t x = 0; x < n; ++x)
        reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(locked.bits) + static_cast<size_t>(y) * locked.pitch)[x] =
            colours[l];
    t->texture->UnlockRect(static_cast<uint32_t>(l));
  }
  return t;
}

TEST_F(DashboardPictureTest, PictureCopyTakesTheLevelOf256AndReportsAFailureOnce) {
  MessageRecorder reports;
  Provider<ReportProvider>::Install(&reports);
  const uint16_t colours[3] = {0x001F, 0xF800, 0x07E0};  // blue, red, green
  NamedTexture* big = Picture("DASHPIC~512", 512, 3, colours);
  NamedTexture* small = Picture("DASHPIC~128", 128, 1, colours);
  ASSERT_NE(big, nullptr);
  ASSERT_NE(small, nullptr);
  NamedTexture* target = GfxFindTexture("CLOCKS~1");
  ASSERT_NE(target, nullptr);
  // Level 1 of the 512 texture is the one with 256 pixels a side, and it alone is red, so the
  // colour read back tells which level was copied.
  ASSERT_TRUE(CopyDashPicture(big, target, car_));
  plat::DeviceSurface* level = nullptr;
  ASSERT_EQ(target->texture->GetSurfaceLevel(0, &level), plat::kOk);
  std::vector<uint8_t> rgba;
  level->ReadPixelsRgba(&rgba);
  level->Release();
  ASSERT_EQ(rgba.size(), 256u * 256u * 4u);
  EXPECT_GT(rgba[0], 240);  // level 1: red
  EXPECT_LT(rgba[1], 16);
  EXPECT_LT(rgba[2], 16);
  // A picture of another size: one line for this car and target until the
  // failure changes.
  EXPECT_FALSE(CopyDashPicture(small, target, car_));
  EXPECT_FALSE(CopyDashPicture(small, target, car_));
  EXPECT_EQ(reports.lines, std::vector<std::string>{"Can't get DST : XRT"});
  // Another target counts as a new failure even for the same car and picture, hence the second
  // line.
  EXPECT_FALSE(CopyDashPicture(small, GfxFindTexture("CLOCKS~3"), car_));
  EXPECT_EQ(reports.lines.size(), 2u);
  // A copy that succeeds forgets the remembered failure, so the same failure afterwards is
  // reported again as the third line.
  EXPECT_TRUE(CopyDashPicture(big, target, car_));
  EXPECT_FALSE(CopyDashPicture(small, target, car_));
  EXPECT_EQ(reports.lines.size(), 3u);
  // The recorder is a local object, so it has to be uninstalled before it goes out of scope.
  Provider<ReportProvider>::Install(nullptr);
  GfxReleaseTexture(big);
  GfxReleaseTexture(small);
}

}  // namespace
