// The graphics layer's tests on the GL screen of 64 x 48 with the program's
// default settings, each test inside a scene cleared to black with fog,
// haze and culling off.
#pragma once

#include <gtest/gtest.h>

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
#include "support/gfx/gl_screen.h"
#include "support/test_support.h"

class GfxDeviceTest : public testsupport::DefaultSettingsScreenTest<64, 48> {
 protected:
  void SetUp() override {
    GlScreenTest::SetUp();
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

  static std::vector<uint8_t> Frame() { return testsupport::ScreenRgba(); }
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
};
