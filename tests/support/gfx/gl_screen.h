// The graphics layer on a hidden GL window (the offscreen video driver): the
// stage of every test that draws through the device. The test program links
// the graphics layer and vtl_testgfx.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/config.h"
#include "gfx/device.h"

namespace plat {
class Window;
}

namespace testsupport {

// The test program's one GL window, hidden, with a client area of the size.
// It is opened on the first call and kept to the end of the process (closing
// the last GL window unloads the GL driver, whose own memory would then read
// as leaked to the leak checker); later calls give it the new size. Null when
// no window can be opened (the reason in *error).
plat::Window* TestWindow(int width, int height, std::string* error);

// GfxPreInit, the test window, GfxCreateDevice with a back buffer of the size
// and the 2-D transform over it: "" on success, else what failed.
std::string OpenGlScreen(int width, int height);
// GfxShutdown: the device and all made on it go, the window stays.
void CloseGlScreen();

// The frame drawn so far (the batches flushed) as R, G, B, A bytes, row 0 at
// the top; and as R, G, B.
std::vector<uint8_t> ScreenRgba();
std::vector<uint8_t> ScreenRgb();

// A suite on the GL screen of W x H: the screen opens before its first test
// and closes after its last; a test fails at once without a device. A suite
// with a set-up of its own calls these first.
template <int W, int H>
class GlScreenTest : public ::testing::Test {
 public:
  static constexpr int kW = W, kH = H;

 protected:
  static void SetUpTestSuite() { ASSERT_EQ(OpenGlScreen(W, H), ""); }
  static void TearDownTestSuite() { CloseGlScreen(); }
  void SetUp() override { ASSERT_NE(gD3DDevice, nullptr) << "no GL device"; }
};

// The same suite with the program's default settings made before the screen
// opens.
template <int W, int H>
class DefaultSettingsScreenTest : public GlScreenTest<W, H> {
 protected:
  static void SetUpTestSuite() {
    SetConfigDefaults();
    GlScreenTest<W, H>::SetUpTestSuite();
  }
};

}  // namespace testsupport
