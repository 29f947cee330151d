// The GL screen with the kit's font loaded and its textures made: the stage
// of the picture tests of text and interface drawing. The test program links
// the interface layer, the content kit and vtl_testtext.
#pragma once

#include <string>

#include "support/gfx/gl_screen.h"

namespace testsupport {

// Writes the kit's font (once a process, into a scratch folder of its own),
// loads it, opens the GL screen of the size and builds the font's textures:
// "" on success, else what failed.
std::string OpenTextScreen(int width, int height);
// The font's textures, the screen and the font go.
void CloseTextScreen();

// A suite on the text screen of W x H, opened before its first test and
// closed after its last. A suite with a set-up of its own calls these first.
template <int W, int H>
class TextScreenTest : public ::testing::Test {
 public:
  static constexpr int kW = W, kH = H;

 protected:
  static void SetUpTestSuite() { ASSERT_EQ(OpenTextScreen(W, H), ""); }
  static void TearDownTestSuite() { CloseTextScreen(); }
  void SetUp() override { ASSERT_NE(gD3DDevice, nullptr) << "no GL device"; }
};

}  // namespace testsupport
