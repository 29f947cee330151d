// Plate texts printed with the kit font into a 512-pixel software canvas, as
// the plate textures are drawn.
#include "ui/plates.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gfx/colour.h"
#include "gfx/raster.h"
#include "kit/font.h"
#include "platform/files.h"
#include "support/test_support.h"
#include "ui/font.h"
#include "ui/interface_fakes.h"

namespace {

class PlateText : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string err;
    ASSERT_TRUE(kit::WriteFontFile(dir_ / "vtl.abc", &err)) << err;
    testsupport::SetInterfaceScale(1.0f);
    ASSERT_EQ(LoadFontFile((dir_ / "vtl.abc").c_str()), 1u);
    ASSERT_TRUE(BeginSoftwareCanvas(512));
    ClearCanvas(0xFFFF);
  }
  void TearDown() override {
    EndSoftwareCanvas();
    FreeFont();
  }
  // Prints into band b and answers the ink's column and row range, and the
  // pixels found outside the band.
  struct Ink {
    int left = 9999, right = -1, top = 9999, bottom = -1, outside = 0, red = 0;
  };
  static Ink Print(const char text[8], int band) {
    gSoftwareTarget.clipTop = 128 * band;
    gSoftwareTarget.clipBottom = 128 * band + 127;
    static const float kTops[4] = {-0.93f, -0.43f, 0.07f, 0.57f};
    ProgramPlateText().PrintPlate(text, kTops[band]);
    Ink ink;
    const auto* px = reinterpret_cast<const uint16_t*>(gSoftwareTarget.pixels);
    for (int y = 0; y < 512; ++y)
      for (int x = 0; x < 512; ++x) {
        const uint16_t p = px[y * 512 + x];
        if (p == 0xFFFF) continue;
        if (y < 128 * band || y >= 128 * band + 127) ++ink.outside;
        ink.left = std::min(ink.left, x), ink.right = std::max(ink.right, x);
        ink.top = std::min(ink.top, y), ink.bottom = std::max(ink.bottom, y);
        if (p == RgbTo565(255, 0, 0)) ++ink.red;
      }
    return ink;
  }
  testsupport::TempDir dir_;
};

TEST_F(PlateText, KnownPlateIsCentredInItsBandInBlack) {
  const char plate[8] = {'V', 'T', 'L', ' ', '1', '2', '3', '4'};  // no terminator
  const Ink ink = Print(plate, 1);
  ASSERT_GE(ink.right, 0) << "nothing printed";
  EXPECT_EQ(ink.outside, 0);
  EXPECT_GE(ink.top, 128);
  EXPECT_LE(ink.bottom, 254);
  EXPECT_NEAR((ink.left + ink.right) / 2, 256, 24);  // centred
  EXPECT_EQ(ink.red, 0);
  const auto* px = reinterpret_cast<const uint16_t*>(gSoftwareTarget.pixels);
  int black = 0;
  for (int i = 0; i < 512 * 512; ++i) black += px[i] == 0;
  EXPECT_GT(black, 500);
}

TEST_F(PlateText, CaretColoursAndTheWidthLimit) {
  const char red[8] = {'^', '1', 'R', 'E', 'D', ' ', ' ', ' '};
  EXPECT_GT(Print(red, 0).red, 50);
  ClearCanvas(0xFFFF);
  // Eight wide letters are scaled to 1.9 units: inside 0.05 units of each edge.
  const char wide[8] = {'W', 'W', 'W', 'W', 'W', 'W', 'W', 'W'};
  const Ink ink = Print(wide, 2);
  ASSERT_GE(ink.right, 0);
  EXPECT_GE(ink.left, 6);
  EXPECT_LE(ink.right, 505);
  EXPECT_EQ(ink.outside, 0);
}

}  // namespace
