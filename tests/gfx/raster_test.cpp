// The software canvas and its triangle, span and rectangle fills: exact
// pixel sets.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <utility>

#include "gfx/raster.h"

namespace {

class RasterTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(BeginSoftwareCanvas(16)); ClearCanvas(0); }
  void TearDown() override { EndSoftwareCanvas(); }
  static uint16_t Px(int x, int y) {
    uint16_t v;
    std::memcpy(&v, gSoftwareTarget.pixels + y * gSoftwareTarget.pitch + 2 * x, 2);
    return v;
  }
  static std::set<std::pair<int, int>> Filled() {
    std::set<std::pair<int, int>> s;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x)
        if (Px(x, y)) s.insert({x, y});
    return s;
  }
  static void Tri(int x0, int y0, int x1, int y1, int x2, int y2) {
    gRasterTriangle[0] = {x0, y0};
    gRasterTriangle[1] = {x1, y1};
    gRasterTriangle[2] = {x2, y2};
    TriangleRasterizer(7);
  }
  static std::string Picture() {
    std::string s;
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 16; ++x) s += Px(x, y) ? '#' : '.';
      s += '\n';
    }
    return s;
  }
};

TEST_F(RasterTest, CanvasReplacesAndRestoresTheTarget) {
  EXPECT_EQ(gSoftwareTarget.width, 16);
  EXPECT_EQ(gSoftwareTarget.pitch, 32);
  EXPECT_EQ(gSoftwareTarget.bitsPerPixel, 16);
  EXPECT_EQ(gSoftwareTarget.clipBottom, 16);
  EXPECT_EQ(gSoftwareTarget.colourMaker(255, 0, 0), 0xF800);
  EXPECT_FALSE(BeginSoftwareCanvas(8)) << "canvases do not nest";
}

TEST_F(RasterTest, ClearFillsEveryPixelOfABigCanvas) {
  EndSoftwareCanvas();
  ASSERT_TRUE(BeginSoftwareCanvas(512));
  ClearCanvas(0xABCD);
  const auto* p = reinterpret_cast<const uint16_t*>(gSoftwareTarget.pixels);
  size_t n = 0;
  for (size_t i = 0; i < 512u * 512u; ++i) n += p[i] == 0xABCD;
  EXPECT_EQ(n, 512u * 512u);
}

TEST_F(RasterTest, SpansFillExactlyTheirPixelsAndStayOnTheCanvas) {
  for (int x : {3, 4}) {
    ClearCanvas(0);
    SetRasterColour(5);
    SetRasterRow(2);
    FillSpan(x, x + 1);
    EXPECT_EQ(Filled(), (std::set<std::pair<int, int>>{{x, 2}})) << x;
  }
  ClearCanvas(0);
  SetRasterColour(5);
  SetRasterRow(0);
  FillSpan(1, 6);
  EXPECT_EQ(Filled().size(), 5u);
  ClearCanvas(0);
  SetRasterColour(5);
  SetRasterRow(15);
  FillSpan(-10, 40);  // cut to the row
  SetRasterRow(16);
  FillSpan(0, 16);  // no such row
  EXPECT_EQ(Filled().size(), 16u);
  ClearCanvas(0);
  FillRect(-3, 14, 3, 30, 9);
  EXPECT_EQ(Filled(), (std::set<std::pair<int, int>>{{0, 14}, {1, 14}, {2, 14}, {0, 15}, {1, 15}, {2, 15}}));
}

TEST_F(RasterTest, TrianglesFillTheirPixelSetInOneWindingOnly) {
  // Top (2, 1), left-bottom (1, 9), right-bottom (9, 9) in pixels: the next
  // vertex after the top lies on the left. Row 1 is the top row: the edges
  // start together there, so it stays empty; the steep left edge's error
  // starts full and steps at once.
  Tri(8, 4, 4, 36, 36, 36);
  std::set<std::pair<int, int>> got = Filled();
  for (auto [x, y] : got) {
    EXPECT_GE(y, 1);
    EXPECT_LT(y, 9);
  }
  const std::string picture = Picture();
  EXPECT_EQ(picture.substr(0, 17 * 9),
            "................\n"
            "................\n"
            ".##.............\n"
            ".###............\n"
            ".####...........\n"
            ".#####..........\n"
            ".######.........\n"
            ".#######........\n"
            "#########.......\n")
      << picture;
  ClearCanvas(0);
  Tri(8, 4, 36, 36, 4, 36);  // the other winding
  EXPECT_TRUE(Filled().empty());
  ClearCanvas(0);
  Tri(8, -4, 4, 36, 36, 36);  // top row above 0
  EXPECT_TRUE(Filled().empty());
}

TEST_F(RasterTest, ClipRowsLimitTheFill) {
  gSoftwareTarget.clipTop = 4;
  gSoftwareTarget.clipBottom = 6;
  Tri(0, 0, 0, 60, 60, 60);
  for (auto [x, y] : Filled()) {
    EXPECT_GE(y, 4);
    EXPECT_LT(y, 6);
  }
  EXPECT_FALSE(Filled().empty());
  // A triangle reaching far right of the canvas writes only inside it.
  ClearCanvas(0);
  gSoftwareTarget.clipTop = 0;
  gSoftwareTarget.clipBottom = 16;
  Tri(0, 0, 0, 200, 4000, 200);
  EXPECT_EQ(Filled().size(), 16u * 16u) << Picture();  // every row cut at the right edge
}

}  // namespace
