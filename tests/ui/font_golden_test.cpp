// Text on the headless GL device: the generated font rasterised into its
// textures and a line drawn in three colours and two code pages, compared
// with a stored picture (within 2 per channel). Set VTL_UPDATE_GOLDEN=1 to
// write the picture again after a deliberate change.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "base/config.h"
#include "gfx/states.h"
#include "gfx/transform.h"
#include "platform/gldevice.h"
#include "platform/window.h"
#include "support/test_support.h"
#include "support/ui/text_screen.h"
#include "ui/font.h"
#include "ui/interface_fakes.h"


namespace {

std::string GoldenPath() { return testsupport::GoldenFile(__FILE__, "font_text.ppm"); }

class FontDrawTest : public testsupport::TextScreenTest<256, 64> {
 protected:
  static void SetUpTestSuite() {
    SetConfigDefaults();
    TextScreenTest::SetUpTestSuite();
  }
  testsupport::TempDir dir_;
};

TEST_F(FontDrawTest, LineInThreeColoursAndTwoCodePagesMatchesThePicture) {
  testsupport::InterfaceClock clock(0);
  testsupport::SetInterfaceScale(1.0f);
  GfxSetFogEnabled(0);
  GfxSetRenderState(plat::RS_CULLMODE, plat::kCullNone);
  GfxSetViewport(0, 0, 0, 0);
  GfxBeginScene();
  GfxClear(0xFF000000u, 3);
  // Line 1: red, green and the caller's white, Latin 1 with accents.
  DrawTextBlended("^1Red ^2Gr\xFCn ^8Wei\xDF \xC9t\xE9", -0.97f, -0.95f, 0.1f, 0.5f, 0xFFFFFFFFu, -1, 0);
  // Line 2: Cyrillic through its table escape, then back to Latin 1.
  DrawTextBlended("^C\xC6\xE8\xE7\xED\xFC ^8Life 0123 ^3|^^", -0.97f, -0.1f, 0.1f, 0.5f, 0xFFFFFFFFu, -1, 0);
  // Line 3: a caret after the last glyph.
  DrawTextBlended("ab", -0.97f, 0.5f, 0.07f, 0.4f, 0xFFFFFFFFu, 2, 0);
  const std::vector<uint8_t> got = testsupport::ScreenRgb();
  GfxEndScene();
  ASSERT_EQ(got.size(), static_cast<size_t>(kW) * kH * 3);

  // Some pixels of each colour were drawn.
  int red = 0, green = 0, white = 0;
  for (size_t i = 0; i < got.size(); i += 3) {
    red += got[i] > 200 && got[i + 1] < 40 && got[i + 2] < 40;
    green += got[i] < 40 && got[i + 1] > 200 && got[i + 2] < 40;
    white += got[i] > 200 && got[i + 1] > 200 && got[i + 2] > 200;
  }
  EXPECT_GT(red, 30);
  EXPECT_GT(green, 30);
  EXPECT_GT(white, 100);

  testsupport::ExpectMatchesGolden(got, kW, kH, GoldenPath(), dir_ / "got.ppm");
}

TEST_F(FontDrawTest, CaretBlinksWithTheGameClock) {
  testsupport::SetInterfaceScale(1.0f);
  auto lit = [](uint32_t timeMs, int caret) {
    testsupport::InterfaceClock clock(0, timeMs);
    GfxSetViewport(0, 0, 0, 0);
    GfxBeginScene();
    GfxClear(0xFF000000u, 3);
    DrawTextBlended("ab", -0.9f, -0.5f, 0.2f, 1.0f, 0xFF0000FFu, caret, 0);
    const std::vector<uint8_t> px = testsupport::ScreenRgb();
    GfxEndScene();
    int white = 0, blue = 0;
    for (size_t i = 0; i + 2 < px.size(); i += 3) {
      white += px[i] > 100 && px[i + 1] > 100;  // the text itself is pure blue
      blue += px[i] < 40 && px[i + 2] > 200;
    }
    return std::pair<int, int>{white, blue};
  };
  const auto shown = lit(500, 1), hidden = lit(501, 1), none = lit(0, -1);
  EXPECT_GT(shown.first, 15) << "the caret is white";
  EXPECT_EQ(hidden.first, 0);
  EXPECT_EQ(none.first, 0);
  EXPECT_GE(hidden.second, shown.second) << "the caret covers part of the text";
  EXPECT_GT(none.second, 50);
}

TEST_F(FontDrawTest, WorldTextDrawsInCameraSpaceAndLeavesTheViewAsFound) {
  ASSERT_NE(gD3DDevice, nullptr);
  plat::Matrix view = plat::Matrix::Identity();
  view.m[3][0] = 40.0f;  // a scene's view: the text must not be moved by it
  view.m[3][1] = -25.0f;
  view.m[3][2] = 100.0f;
  GfxSetViewport(0, 0, 0, 0);
  GfxSetProjection(1.0f, 0.1f, 100.0f);
  GfxSetWorldIdentity();
  GfxSetViewMatrix(&view);
  GfxBeginScene();
  GfxClear(0xFF000000u, 3);
  DrawWorldText("^2AB", -0.4f, 0.2f, 2.0f, 0.3f, 0.45f, 0xFFFFFFFFu, 0, 0);
  const std::vector<uint8_t> px = testsupport::ScreenRgb();
  GfxEndScene();
  int green = 0;
  for (size_t i = 0; i + 2 < px.size(); i += 3) green += px[i] < 40 && px[i + 1] > 200 && px[i + 2] < 40;
  EXPECT_GT(green, 20) << "the label is drawn at its camera-space point";

  plat::Matrix after;
  ASSERT_EQ(gD3DDevice->GetTransform(plat::kTsView, &after), plat::kOk);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(after.m[r][c], view.m[r][c]) << r << "," << c;
  GfxSetViewMatrix(nullptr);
}

}  // namespace
