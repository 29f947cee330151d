// Colour packers, the interface palette and car colour files.
#include "base/colours.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/keyedtext.h"
#include "platform/files.h"
#include "support/test_support.h"

namespace {

TEST(ColourPack, PackersAndUnpackers) {
  EXPECT_EQ(RgbToArgb(0x12, 0x34, 0x56), 0xFF123456u);
  EXPECT_EQ(RgbToXrgb(0x12, 0x34, 0x56), 0x00123456u);
  EXPECT_EQ(RgbTo565(255, 255, 255), 0xFFFF);
  // Red and green here have no bits below their field, so plain shifts give the expected word:
  // 0x8800 | 0x0220 | 0x0004 = 0x8A24.
  EXPECT_EQ(RgbTo565(0x88, 0x44, 0x22), (0x88 << 8) | (0x44 << 3) | (0x22 >> 3));
  EXPECT_EQ(RgbTo555(255, 255, 255), 0x7FFF);
  uint8_t r, g, b;
  // 200, 100, 50 come back as 200, 96, 48: the low three bits are lost and nothing is filled in
  // for them.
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

TEST(CarColourFile, ClampsColoursAndCutsNamesAtDots) {
  testsupport::TempDir dir;
  CarColours c;
  // Seven characters, eight written zeros and the literal's own terminator make exactly the 16
  // bytes copied.
  std::memcpy(c.name, "abc.def\0\0\0\0\0\0\0\0", 16);
  for (int i = 0; i < 4; ++i) {
    c.body[i][0] = c.body[i][1] = c.body[i][2] = 0;
    // The fourth byte is outside the clamp: 7 to 9 lie below the colour minimum of 10 and must
    // still come back unchanged, as must 200 above the wheel maximum of 160.
    c.body[i][3] = static_cast<uint8_t>(7 + i);
    c.wheel[i][0] = c.wheel[i][1] = c.wheel[i][2] = 255;
    c.wheel[i][3] = 200;
  }
  const std::string path = dir / "x.col";
  ASSERT_EQ(CarColours::Save(c, path.c_str()), 1);
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(plat::ReadWholeFile(path, bytes));
  // 8 header bytes, 16 of name, and 16 each for body and wheel colours.
  ASSERT_EQ(bytes.size(), 56u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), "VTLCFG");
  EXPECT_EQ(bytes[6], 0);
  EXPECT_EQ(bytes[7], 251);
  // The file keeps the dot. Loading puts a terminator in its place and leaves the bytes behind it,
  // so 'd' is still at index 4.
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
  // Byte 7 is the version; one above the 251 that Save writes is refused.
  bytes[7] = 252;
  ASSERT_TRUE(plat::WriteWholeFile(path, bytes.data(), bytes.size()));
  EXPECT_EQ(CarColours::Load(&r, path.c_str()), 0);
  EXPECT_EQ(CarColours::Save(c, (dir / "no/such/dir.col").c_str()), 0);
}

TEST(CarColourFile, DiffersSeesEveryByte) {
  CarColours a, b;
  EXPECT_EQ(CarColours::Differs(a, b), 0);
  // The last byte of the last wheel colour, so a comparison that stops early would miss it.
  b.wheel[3][3] = 1;
  EXPECT_EQ(CarColours::Differs(a, b), 1);
}

}  // namespace
