// Colour packers, the interface palette, vertex lighting and car colour
// files.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/keyedtext.h"
#include "gfx/colour.h"
#include "gfx/display.h"
#include "platform/files.h"
#include "support/test_support.h"

namespace {

TEST(ColourPack, PackersAndUnpackers) {
  EXPECT_EQ(RgbToArgb(0x12, 0x34, 0x56), 0xFF123456u);
  EXPECT_EQ(RgbToXrgb(0x12, 0x34, 0x56), 0x00123456u);
  EXPECT_EQ(RgbTo565(255, 255, 255), 0xFFFF);
  EXPECT_EQ(RgbTo565(0x88, 0x44, 0x22), (0x88 << 8) | (0x44 << 3) | (0x22 >> 3));
  EXPECT_EQ(RgbTo555(255, 255, 255), 0x7FFF);
  uint8_t r, g, b;
  Unpack565(RgbTo565(200, 100, 50), &r, &g, &b);
  EXPECT_EQ(r, 200 & 0xF8);
  EXPECT_EQ(g, 100 & 0xF8);  // the unpacker keeps five bits of green
  EXPECT_EQ(b, (50 >> 3) * 8);
  Unpack555(RgbTo555(200, 100, 50), &r, &g, &b);
  EXPECT_EQ(r, 200 & 0xF8);
  EXPECT_EQ(g, 100 & 0xF8);
  EXPECT_EQ(b, (50 >> 3) * 8);
  uint8_t w[4] = {1, 2, 3, 4};
  SetRgb(w, 9, 8, 7);
  EXPECT_EQ(w[3], 0);
}

TEST(ColourPack, PaletteHoldsItsColours) {
  InitUiPalette();
  EXPECT_EQ(UiPaletteFailureColour(), MakeColourWord(250, 140, 120));
  EXPECT_EQ(gUiPalette.grey, MakeColourWord(148, 148, 148));
  EXPECT_EQ(gUiPalette.steelBlue, MakeColourWord(120, 150, 220));
  EXPECT_EQ(sizeof(UiPalette), kUiPaletteSize * sizeof(uint32_t));
}

class VertexLightTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gUse2xTextures = 0;
    for (int k = 0; k < 3; ++k) {
      gLightBase[k] = 64;
      gLightRange[k] = 128;
      gMainView.sunLight[k] = 128;
      gMainView.ambientLight[k] = 100;
    }
    gMainView.sunDirCam = {0, 0, 65536};
    gMainView.upCam = {0, 65536, 0};
    gMainView.sunDir = {0, 0, 65536};
    gMainView.sunHalfVec = {0, 0, 65536};
    gMainView.upHalfVec = {0, 65536, 0};
    gMainView.specular = 0;
  }
  void TearDown() override { gUse2xTextures = 0; }
};

TEST_F(VertexLightTest, DiffuseTermsAndTheirLimits) {
  const uint8_t white[4] = {255, 255, 255, 0};
  const uint8_t unlit[4] = {10, 20, 30, 1};
  EXPECT_EQ(LightVertexColour({0, 0, 65536}, unlit), 0xFF0A141Eu);
  // Facing the sun: ambient (64 + 128/2 = 128) and the full sun, clamped.
  EXPECT_EQ(LightVertexColour({0, 0, 65536}, white), 0xFFFFFFFFu);
  // Facing away: ambient only, 255 x 128 >> 8 = 127.
  EXPECT_EQ(LightVertexColour({0, 0, -65536}, white), 0xFF7F7F7Fu);
  // The back face of a normal that faces away is lit as facing the sun.
  EXPECT_EQ(LightVertexColourBack({0, 0, -65536}, white), 0xFFFFFFFFu);
  const uint8_t grey[4] = {100, 100, 100, 0};
  // (100 x 128 + (65536 x 128 x 100 >> 16)) >> 8 = 100.
  EXPECT_EQ(LightVertexColour({0, 0, 65536}, grey), 0xFF646464u);
  // World form: z is up; hemi = 65536 for n = +z; d = 1 with the sun overhead.
  EXPECT_EQ(LightVertexColourWorld({0, 0, 65536}, grey), RgbToArgb(125, 125, 125));
}

TEST_F(VertexLightTest, TwoTimesModulationHalvesWhite) {
  gUse2xTextures = 1;
  for (int k = 0; k < 3; ++k) gMainView.sunLight[k] = 0;
  for (int k = 0; k < 3; ++k) gLightBase[k] = 0, gLightRange[k] = 512;
  const uint8_t white[4] = {255, 255, 255, 0};
  EXPECT_EQ(LightVertexColour({0, 65536, 0}, white), 0xFF7F7F7Fu);
}

TEST_F(VertexLightTest, HighlightsAndLitMeshColours) {
  const uint8_t c[4] = {100, 100, 100, 0};
  const uint32_t plain = LightVertexColourSpecular({0, 0, 65536}, c, 0);
  gMainView.specular = 1;
  const uint32_t lit = LightVertexColourSpecular({0, 0, 65536}, c, 0);
  EXPECT_GT(lit & 0xFF, plain & 0xFF);
  EXPECT_EQ(lit >> 24, 0xFFu);
  // Away from the highlight direction nothing is added.
  EXPECT_EQ(LightVertexColourSpecular({65536, 0, 0}, c, 0), [&] {
    gMainView.specular = 0;
    return LightVertexColourSpecular({65536, 0, 0}, c, 0);
  }());
  gMainView.specular = 1;
  // e1 = 1: 64 x 1 x 128 >> 8 = 32 per channel; e2 = 0 adds nothing.
  EXPECT_EQ(SpecularColour({0, 0, 65536}), RgbToArgb(32, 32, 32));
  gMainView.specular = 0;
  EXPECT_EQ(SpecularColour({0, 0, 65536}), 0xFF000000u);
  // Lit mesh: a = (64 + 128) / 2 + 128 / 2 = 160, 100 x 160 >> 7 = 125.
  EXPECT_EQ(ComputeVertexLight(c, {0, 0, 65536}, 0), RgbToArgb(125, 125, 125));
  EXPECT_EQ(ComputeVertexLight(c, {0, 0, 65536}, 1), RgbToArgb(62, 62, 62));
}

TEST(CarColourFile, ClampsColoursAndCutsNamesAtDots) {
  testsupport::TempDir dir;
  CarColours c;
  std::memcpy(c.name, "abc.def\0\0\0\0\0\0\0\0", 16);
  for (int i = 0; i < 4; ++i) {
    c.body[i][0] = c.body[i][1] = c.body[i][2] = 0;
    c.body[i][3] = static_cast<uint8_t>(7 + i);
    c.wheel[i][0] = c.wheel[i][1] = c.wheel[i][2] = 255;
    c.wheel[i][3] = 200;
  }
  const std::string path = dir / "x.col";
  ASSERT_EQ(CarColours::Save(c, path.c_str()), 1);
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(plat::ReadWholeFile(path, bytes));
  ASSERT_EQ(bytes.size(), 56u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), "VTLCFG");
  EXPECT_EQ(bytes[6], 0);
  EXPECT_EQ(bytes[7], 251);
  EXPECT_EQ(bytes[8 + 3], '.');
  CarColours r;
  ASSERT_EQ(CarColours::Load(&r, path.c_str()), 1);
  EXPECT_STREQ(r.name, "abc");
  EXPECT_EQ(r.name[4], 'd');
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(r.body[i][0], 10);
    EXPECT_EQ(r.body[i][2], 10);
    EXPECT_EQ(r.body[i][3], 7 + i);
    EXPECT_EQ(r.wheel[i][1], 160);
    EXPECT_EQ(r.wheel[i][3], 200);
  }
  EXPECT_EQ(CarColours::Load(&r, (dir / "none.col").c_str()), 0);
  bytes[7] = 252;
  ASSERT_TRUE(plat::WriteWholeFile(path, bytes.data(), bytes.size()));
  EXPECT_EQ(CarColours::Load(&r, path.c_str()), 0);
  EXPECT_EQ(CarColours::Save(c, (dir / "no/such/dir.col").c_str()), 0);
}

TEST(CarColourFile, DiffersSeesEveryByte) {
  CarColours a, b;
  EXPECT_EQ(CarColours::Differs(a, b), 0);
  b.wheel[3][3] = 1;
  EXPECT_EQ(CarColours::Differs(a, b), 1);
}

}  // namespace
