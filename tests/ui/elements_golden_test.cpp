// A screen of the interface drawn on the headless GL device: the title
// strip, buttons in their states, a slider, a message line and an open
// message box, with the kit's frame textures and font, compared with a
// stored picture (within 2 per channel). Set VTL_UPDATE_GOLDEN=1 to write the
// picture again after a deliberate change.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/config.h"
#include "base/mainwindow.h"
#include "base/runstate.h"
#include "base/texts.h"
#include "gfx/batch.h"
#include "gfx/device.h"
#include "gfx/display.h"
#include "gfx/frame.h"
#include "gfx/states.h"
#include "gfx/texture.h"
#include "platform/clock.h"
#include "platform/gldevice.h"
#include "platform/window.h"
#include "support/test_support.h"
#include "support/ui/text_screen.h"
#include "ui/buttons.h"
#include "ui/elements_draw.h"
#include "ui/font.h"
#include "ui/interface_fakes.h"
#include "ui/look.h"
#include "ui/modal.h"
#include "ui/msglines.h"


namespace {

constexpr int kW = 320, kH = 240;

std::string GoldenPath() { return testsupport::GoldenFile(__FILE__, "ui_screen.ppm"); }

ScreenBase gOwner;

void Nothing(void*, intptr_t, intptr_t) {}

// Drawn in the sample folder: the frame textures are the kit's.
class InterfaceDrawTest : public testsupport::TextScreenTest<kW, kH> {
 protected:
  static void SetUpTestSuite() {
    SetConfigDefaults();
    ResetTexts();
    gDisplayWidth = kW;
    gDisplayHeight = kH;
    testsupport::ScopedCwd cwd(testsupport::SampleFolder());
    TextScreenTest::SetUpTestSuite();
  }

  static std::vector<uint8_t> FrameRgb() { return testsupport::ScreenRgb(); }
  // One frame on a cleared screen: what `draw` draws, read back.
  template <typename Draw>
  static std::vector<uint8_t> DrawFrame(uint32_t clear, Draw draw) {
    GfxSetFogEnabled(0);
    GfxSetRenderState(plat::RS_CULLMODE, plat::kCullNone);
    GfxSetViewport(0, 0, 0, 0);
    GfxBeginScene();
    GfxClear(clear, 3);
    draw();
    std::vector<uint8_t> rgb = FrameRgb();
    GfxEndScene();
    return rgb;
  }
  static int At(const std::vector<uint8_t>& rgb, float ux, float uy, int channel) {
    const int x = static_cast<int>((ux + 1.0f) * 0.5f * kW), y = static_cast<int>((uy + 1.0f) * 0.5f * kH);
    return rgb[(static_cast<size_t>(y) * kW + x) * 3 + channel];
  }

  testsupport::ScopedCwd cwd_{testsupport::SampleFolder()};
};

TEST_F(InterfaceDrawTest, ScreenWithTitleButtonsSliderMessageAndBoxMatchesThePicture) {
  ASSERT_NE(gD3DDevice, nullptr);
  testsupport::InterfaceClock clock(10000);
  testsupport::SetInterfaceScale(1.0f, 2.0f / kW, 2.0f / kH);
  gDeviceLost = 0;
  gExitState = ExitState::kRunning;
  gBackgroundTop = 0;
  gBackgroundModes[0] = 0;
  SetInterfaceDefaults();
  ApplyInterfaceColours();
  std::memset(gMessageLines, 0, sizeof gMessageLines);
  gMessagesAboveInterface = 0;
  gModalBoxOpen = 0;

  gOwner = ScreenBase{};
  gOwner.Init(nullptr, nullptr, nullptr, nullptr, 1);
  ClearButtons();
  DrawScreenTitle("Options", 0, 1.0f, 0);
  gMessageTop = -0.83f;
  // The same button twice: the right one is pressed under the cursor.
  AddButton(&gOwner, -0.9f, -0.7f, -0.5f, -0.55f, 0, PtrWord("Normal"), 0, 0, kStylePage,
            &gInterfaceColours.textUnselected, Nothing);
  AddButton(&gOwner, -0.4f, -0.7f, 0.0f, -0.55f, 1, PtrWord("Pressed"), 0, 0, kStylePage,
            &gInterfaceColours.textUnselected, Nothing);
  AddButton(&gOwner, 0.1f, -0.7f, 0.5f, -0.55f, 2, PtrWord("Off"), 0, 0, kStylePage,
            &gInterfaceColours.textUnavailable, nullptr);
  static float value = 0.25f;
  SelectRowLayout(0);
  DrawSliderRow(&gOwner, "Volume %.2f", 0.55f, &value, 0.0f, 1.0f, Nothing);
  DrawBackButton(&gOwner, 0, Nothing, nullptr);
  DrawBottomRightButton(&gOwner, 1, Nothing, nullptr, 0.0f);
  gPressCode = 1;
  gPressX = -0.2f, gPressY = -0.62f;
  gMouseHoverX = static_cast<int32_t>((-0.2f + 1.0f) * 0.5f * kW);
  gMouseHoverY = static_cast<int32_t>((-0.62f + 1.0f) * 0.5f * kH);
  ShowMessage("Lap record ^3 1:02.34", kColourDefault);
  ShowMessageBox(&gOwner, "Settings saved");
  ASSERT_EQ(gOwner.child, &gQuestionBox.base);
  gQuestionBox.base.frame(&gQuestionBox.base);  // the box adds its elements over the screen's

  const std::vector<uint8_t> got = DrawFrame(0xFF203050u, DrawMessagesAndInterface);
  gPressCode = 0;
  gModalBoxOpen = 0;
  ASSERT_EQ(got.size(), static_cast<size_t>(kW) * kH * 3);

  // The title strip is black at the corner; the pressed box is darker.
  EXPECT_LT(At(got, -0.98f, -0.97f, 0), 8);
  EXPECT_LT(At(got, -0.1f, -0.58f, 0), At(got, -0.6f, -0.58f, 0) - 4);
  // The box's panel lightens the background (0x30 green) at 40 %.
  EXPECT_NEAR(At(got, -0.35f, -0.3f, 1), 48 * 0.6 + 200 * 0.4, 4);

  testsupport::ExpectMatchesGolden(got, kW, kH, GoldenPath(), "/tmp/vtl_got_ui_screen.ppm");
}

// A screen of many rows (the setup screen with a full grid) batches more
// quads than one flush holds: every box is drawn, not only those before the
// first flush.
TEST_F(InterfaceDrawTest, EveryBoxOfALongListIsDrawnPastTheBatchFlush) {
  ASSERT_NE(gD3DDevice, nullptr);
  testsupport::SetInterfaceScale(1.0f, 2.0f / kW, 2.0f / kH);
  gBackgroundTop = 0;
  gBackgroundModes[0] = 0;
  SetInterfaceDefaults();
  ApplyInterfaceColours();
  gPressCode = 0;
  gOwner = ScreenBase{};
  gOwner.Init(nullptr, nullptr, nullptr, nullptr, 1);
  ClearButtons();
  // 3 columns of 12 framed boxes, 9 quads each: 324 quads.
  constexpr int kColumns = 3, kRows = 12;
  for (int c = 0; c < kColumns; ++c)
    for (int r = 0; r < kRows; ++r) {
      const float x0 = -0.9f + 0.6f * c, y0 = -0.9f + 0.15f * r;
      AddButton(&gOwner, x0, y0, x0 + 0.5f, y0 + 0.12f, 0, PtrWord(""), 0, 0, kStyleButton,
                &gInterfaceColours.textUnselected, Nothing);
    }
  const std::vector<uint8_t> got = DrawFrame(0xFF203050u, DrawInterface);
  ClearButtons();
  ASSERT_EQ(got.size(), static_cast<size_t>(kW) * kH * 3);
  const int background = At(got, -0.95f, 0.95f, 1);
  for (int c = 0; c < kColumns; ++c)
    for (int r = 0; r < kRows; ++r)
      EXPECT_GT(At(got, -0.9f + 0.6f * c + 0.25f, -0.9f + 0.15f * r + 0.06f, 1), background + 20)
          << "column " << c << " row " << r;
}

// A title that does not start at the screen's edge (the setup screen's)
// still has its whole text on the strip: the strip ends right of the text.
TEST_F(InterfaceDrawTest, TitleStripEndsRightOfATitleSetIn) {
  ASSERT_NE(gD3DDevice, nullptr);
  testsupport::SetInterfaceScale(1.0f, 2.0f / kW, 2.0f / kH);
  gBackgroundTop = 0;
  gBackgroundModes[0] = 0;
  SetInterfaceDefaults();
  ApplyInterfaceColours();
  const char* title = "Single Player";
  ClearButtons();
  const float x0 = -0.9f, y0 = -1.0f, y1 = -0.8f;
  AddButton(nullptr, x0, y0, 0.5f, y1, 0, PtrWord(title), 0, 0, kStyleTitle, &gInterfaceColours.titleGrey, nullptr);
  const std::vector<uint8_t> got = DrawFrame(0xFF203050u, DrawInterface);
  ClearButtons();
  // Above the glyphs (the text is 0.6 of the height, centred), over the
  // text's last letters, and past the text's end.
  const float textEnd = x0 + 0.005f + UiMeasureText(title, 0.3f * (y1 - y0), 0);
  EXPECT_LT(At(got, textEnd - 0.02f, -0.98f, 2), 8);
  EXPECT_EQ(At(got, textEnd + 0.1f, -0.98f, 2), 0x50);
}

TEST_F(InterfaceDrawTest, BoxesAtTheScreenEdgeAndNarrowBoxesHaveNoCorners) {
  ASSERT_NE(gD3DDevice, nullptr);
  testsupport::SetInterfaceScale(1.0f, 2.0f / kW, 2.0f / kH);
  const UiColour white = {255, 255, 255, 0};
  const std::vector<uint8_t> got = DrawFrame(0xFF000000u, [&] {
    DrawButtonBoxBlended(&white, 0, 0.5f, -0.5f, 1.0f, 0.5f, 2, 0);   // right edge on the border
    DrawButtonBoxBlended(&white, 0, -0.5f, -0.5f, -0.47f, 0.5f, 2, 0);  // 0.03 wide: no corners
    DrawButtonBoxBlended(&white, 1, -0.2f, -0.5f, 0.2f, 0.5f, 2, 0);    // pressed: 24 darker
  });
  const int mid = kH / 2;
  auto px = [&](int x, int y) { return got[(static_cast<size_t>(y) * kW + x) * 3]; };
  EXPECT_GE(px(kW - 1, mid), 253);                 // no fading corner at the screen edge
  EXPECT_LT(px(static_cast<int>(0.75f * kW), 61), 250);  // the soft top edge fades
  EXPECT_LT(px(240, 60), 200);                     // and so does its top-left corner at (0.5, -0.5)
  for (int x = static_cast<int>(0.25f * kW) + 1; x < static_cast<int>(0.265f * kW) - 1; ++x)
    EXPECT_GE(px(x, mid), 253) << x;             // the narrow box is solid across
  EXPECT_NEAR(px(kW / 2, mid), 231, 2);
}

}  // namespace
