// Vertex lighting from the current view's terms.
#include <gtest/gtest.h>

#include "base/keyedtext.h"
#include "gfx/colour.h"
#include "gfx/display.h"

namespace {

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

}  // namespace
