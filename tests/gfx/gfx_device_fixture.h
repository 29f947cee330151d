// The program's graphics layer on a headless GL device (SDL_VIDEODRIVER=
// offscreen): GfxPreInit, a hidden window and GfxCreateDevice with a small
// back buffer, torn down with GfxShutdown. Frames are read back as R, G, B,
// A bytes with row 0 at the top.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/config.h"
#include "gfx/batch.h"
#include "gfx/device.h"
#include "gfx/display.h"
#include "gfx/frame.h"
#include "gfx/material.h"
#include "gfx/screenshot.h"
#include "gfx/states.h"
#include "gfx/transform.h"
#include "platform/gldevice.h"
#include "platform/window.h"
#include "support/test_screen.h"
#include "support/test_support.h"

class GfxDeviceTest : public ::testing::Test {
 public:
  static constexpr int kW = 64, kH = 48;

 protected:
  static void SetUpTestSuite() {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    SetConfigDefaults();
    ASSERT_EQ(testsupport::OpenTestScreen("gfx test", kW, kH, &window_), "");
  }
  static void TearDownTestSuite() {
    GfxShutdown();
    // The window stays open to the end of the process: closing the last GL
    // window unloads the GL driver, whose own memory would then read as
    // leaked to the leak checker.
  }
  void SetUp() override {
    ASSERT_NE(gD3DDevice, nullptr);
    gHazeEnabled = 0;
    GfxSetFogEnabled(0);
    GfxSetBlendMode(0, 1, 1, 1);
    GfxSetRenderState(plat::RS_CULLMODE, plat::kCullNone);
    GfxSetViewport(0, 0, 0, 0);
    GfxBeginScene();
    GfxClear(0, 3);
  }
  void TearDown() override {
    GfxEndScene();
  }

  static std::vector<uint8_t> Frame() {
    GfxFlushBatches();
    return testsupport::BackBufferRgba(*gD3DDevice);
  }
  struct Rgb {
    int r, g, b;
  };
  static Rgb At(const std::vector<uint8_t>& px, int x, int y) {
    const uint8_t* p = px.data() + (static_cast<size_t>(y) * kW + x) * 4;
    return {p[0], p[1], p[2]};
  }
  static void ExpectNear(Rgb got, Rgb want, const std::string& what) {
    EXPECT_NEAR(got.r, want.r, 2) << what;
    EXPECT_NEAR(got.g, want.g, 2) << what;
    EXPECT_NEAR(got.b, want.b, 2) << what;
  }

  static plat::Window* window_;
};

inline plat::Window* GfxDeviceTest::window_ = nullptr;
