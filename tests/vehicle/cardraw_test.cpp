// Car drawing on the headless device: the display car in the garage
// preview, levels and their draw cost, the view kinds, shadows, the driver's
// steering frames and the deferred alpha pass.
#include <cmath>
#include <cstring>
#include <vector>

#include "gfx/gfx_device_fixture.h"
#include "gfx/gametextures.h"
#include "gfx/primitives.h"
#include "gfx/view.h"
#include "support/displaycar.h"
#include "vehicle/cardraw.h"

namespace {

class CarDrawTest : public GfxDeviceTest {
 protected:
  void SetUp() override {
    GfxDeviceTest::SetUp();
    InitTrigTables();
    InitFixedConstants();
    InitOctagonTables();
    SetConfigDefaults();
    gDisplayWidth = kW, gDisplayHeight = kH;
    gFovFactor = 1.5f;
    gOrthoSize = 0;
    gViewportMode = 0;
    gFrustumCulling = 1;
    gDrawForces = 0;
    gCarDrawCost = 0;
    gLodScale = 1.0f;
    ConstructMainView();
    SetViewLightingFromSettings();
    LoadCommonTextures();
    GfxClear(0xFF304050u, 3);
  }
  static int CountChanged(const std::vector<uint8_t>& px) {
    int n = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const Rgb c = At(px, x, y);
        if (std::abs(c.r - 0x30) + std::abs(c.g - 0x40) + std::abs(c.b - 0x50) > 12) ++n;
      }
    return n;
  }
};

TEST_F(CarDrawTest, PreviewOfTheDisplayCarFillsThePicture) {
  auto dc = testsupport::MakeDisplayCar();
  DrawCarPreview(dc->car, 0x2000, 0, 0, 0, 0x8000, 6 * 65536, 1.5f);
  EXPECT_GT(CountChanged(Frame()), kW * kH / 32);
  EXPECT_EQ(gFrustumCulling, 1);
}

}  // namespace
