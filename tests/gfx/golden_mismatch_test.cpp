// A picture that differs from its golden one fails the test with the name of
// the GL renderer that drew it: the first thing to look at when pictures
// differ on another machine.
#include <gtest/gtest-spi.h>

#include "gfx_device_fixture.h"

namespace {

using GoldenMismatch = GfxDeviceTest;

TEST_F(GoldenMismatch, NamesTheRendererOfTheCurrentContext) {
  static std::string renderer;
  renderer = testsupport::GlRenderer();
  EXPECT_EQ(renderer.find("no GL context"), std::string::npos) << renderer;
  ASSERT_FALSE(renderer.empty());

  static testsupport::TempDir dir;
  static std::vector<uint8_t> black;
  black = testsupport::ScreenRgb();  // cleared to black by the fixture
  ASSERT_EQ(black.size(), static_cast<size_t>(kW) * kH * 3);
  testsupport::WritePpm(dir / "white.ppm", kW, kH, std::vector<uint8_t>(black.size(), 255));
  EXPECT_NONFATAL_FAILURE(
      testsupport::ExpectMatchesGolden(black, kW, kH, dir / "white.ppm", dir / "got.ppm"), renderer);
  // The renderer a child process reported goes in its place.
  EXPECT_NONFATAL_FAILURE(
      testsupport::ExpectMatchesGolden(black, kW, kH, dir / "white.ppm", dir / "got.ppm", "the child's renderer"),
      "drawn by the child's renderer");
}

}  // namespace
