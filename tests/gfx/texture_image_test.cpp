/*
 * Checks the picture code that needs no device: packing pixels into texture formats and back,
 * building and halving level chains, converting between formats, and decoding JPEG streams. Small
 * pictures are made in memory, passed through the encoder or converter, and compared with bytes or
 * sizes worked out by hand. Lossy steps are given a tolerance, while plain formats and copied
 * levels must match exactly. Truncated, mislabelled or junk input must be refused with a false
 * result.
 */
#include "gfx/texture_image.h"

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <cstdlib>

namespace {

RgbaImage OnePixel(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  RgbaImage img;
  img.Resize(1, 1);
  uint8_t* p = img.At(0, 0);
  p[0] = r, p[1] = g, p[2] = b, p[3] = a;
  return img;
}

// JPEG has no alpha, so the fourth byte of each pixel is skipped by the encoder. Pictures compared
// after decoding should therefore have alpha 255.
std::vector<uint8_t> Jpeg(const RgbaImage& img, int quality) {
  tjhandle h = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  tjCompress2(h, img.rgba.data(), img.width, 0, img.height, TJPF_RGBA, &out, &size, TJSAMP_444, quality,
              TJFLAG_ACCURATEDCT);
  std::vector<uint8_t> bytes(out, out + size);
  tjFree(out);
  tjDestroy(h);
  return bytes;
}

TEST(TextureImageTest, PixelFormatsTakeTheTopBitsAndExpandBack) {
  // Bytes are in little-endian order. For 565, 250 >> 3 = 31, 130 >> 2 = 32 and 9 >> 3 = 1 pack to
  // 0xFC01, stored as 01 FC. Expanding repeats the top bits below: 32 becomes 128 + 2 = 130, while
  // the five-bit green of 1555 becomes 128 + 4 = 132. L8 is (54 * 250 + 183 * 130 + 19 * 9 + 128)
  // >> 8 = 146.
  struct Case {
    TexFormat format;
    std::vector<uint8_t> bytes;      // of (250, 130, 9, 200)
    std::array<uint8_t, 4> decoded;  // back to 8 bits
  } cases[] = {
      // 565: r 11111, g 100000, b 00001.
      {TEXFMT_R5G6B5, {0x01, 0xFC}, {255, 130, 8, 255}},
      // 1555: alpha's top bit.
      {TEXFMT_A1R5G5B5, {0x01, 0xFE}, {255, 132, 8, 255}},
      {TEXFMT_X1R5G5B5, {0x01, 0xFE}, {255, 132, 8, 255}},
      // 4444: the top four bits of each.
      {TEXFMT_A4R4G4B4, {0x80, 0xCF}, {255, 136, 0, 204}},
      {TEXFMT_A8R8G8B8, {9, 130, 250, 200}, {250, 130, 9, 200}},
      {TEXFMT_X8R8G8B8, {9, 130, 250, 255}, {250, 130, 9, 255}},
      {TEXFMT_R8G8B8, {9, 130, 250}, {250, 130, 9, 255}},
      {TEXFMT_L8, {146}, {146, 146, 146, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    std::vector<uint8_t> bytes = TexEncodeLevel(OnePixel(250, 130, 9, 200), c.format);
    EXPECT_EQ(bytes, c.bytes);
    RgbaImage back;
    ASSERT_TRUE(TexDecodeLevel(bytes.data(), bytes.size(), c.format, 1, 1, &back));
    EXPECT_EQ(std::vector<uint8_t>(back.rgba.begin(), back.rgba.end()),
              std::vector<uint8_t>(c.decoded.begin(), c.decoded.end()));
    // The decoder must check the length first; one byte short is refused rather than read past the
    // end.
    EXPECT_FALSE(TexDecodeLevel(bytes.data(), bytes.size() - 1, c.format, 1, 1, &back));
  }
}

TEST(TextureImageTest, LevelSizesAndChains) {
  // DXT formats store whole 4 x 4 blocks: one pixel still takes a block of 8 bytes, and 5 x 4
  // takes two DXT3 blocks of 16. A side over 4096 or an unknown format gives 0, which callers can
  // treat as an error.
  EXPECT_EQ(TexLevelBytes(TEXFMT_DXT1, 1, 1), 8u);
  EXPECT_EQ(TexLevelBytes(TEXFMT_DXT3, 5, 4), 32u);
  EXPECT_EQ(TexLevelBytes(TEXFMT_R5G6B5, 3, 2), 12u);
  EXPECT_EQ(TexLevelBytes(TEXFMT_R5G6B5, 4097, 1), 0u);
  EXPECT_EQ(TexLevelBytes(TEXFMT_UNKNOWN, 4, 4), 0u);
  EXPECT_EQ(TexFullChainLevels(512, 512), 10);
  // The longer side sets the count: 256 halves eight times to reach 1, and the shorter side stays
  // at 1 once it gets there.
  EXPECT_EQ(TexFullChainLevels(256, 64), 9);
  EXPECT_EQ(TexFullChainLevels(1, 1), 1);

  RgbaImage img;
  // Odd sides round down, so 5 x 3 becomes 2 x 1. The first red values are 0, 28, 140 and 168,
  // which average to 84.
  img.Resize(5, 3);
  for (size_t i = 0; i < img.rgba.size(); ++i) img.rgba[i] = static_cast<uint8_t>(i * 7);
  RgbaImage half = TexHalveImage(img);
  EXPECT_EQ(half.width, 2);
  EXPECT_EQ(half.height, 1);
  // The mean of the 2 x 2 block, rounded.
  EXPECT_EQ(half.At(0, 0)[0], (img.At(0, 0)[0] + img.At(1, 0)[0] + img.At(0, 1)[0] + img.At(1, 1)[0] + 2) / 4);
}

TEST(TextureImageTest, ConversionKeepsLevelsOfTheSameFormatExactly) {
  RgbaImage img;
  img.Resize(16, 16);
  for (size_t i = 0; i < img.rgba.size(); ++i) img.rgba[i] = static_cast<uint8_t>((i * 37) & 0xFF);
  TexData src;
  // A level count of 0 asks for the full chain, here five levels from 16 down to 1.
  ASSERT_TRUE(TexBuildFromImage(img, TEXFMT_DXT1, 0, &src));
  TexData half;
  ASSERT_TRUE(TexConvert(src, TEXFMT_DXT1, 0, true, &half));
  EXPECT_EQ(half.width, 8);
  ASSERT_EQ(half.LevelCount(), 4);
  // Halving within one format drops the top level and copies the rest byte for byte. Decoding and
  // packing again could add a second loss.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(half.levels[i], src.levels[i + 1]);

  // A single-level source at half size and into another format: halved, then
  // a chain made below it.
  TexData one, other;
  ASSERT_TRUE(TexBuildFromImage(img, TEXFMT_A8R8G8B8, 1, &one));
  ASSERT_TRUE(TexConvert(one, TEXFMT_R5G6B5, 0, true, &other));
  EXPECT_EQ(other.width, 8);
  EXPECT_EQ(other.LevelCount(), 4);
  // The last level is one pixel of 16 bits.
  EXPECT_EQ(other.levels[3].size(), 2u);
}

TEST(TextureImageTest, JpegDecodesAndBadStreamsAreRefused) {
  RgbaImage img;
  img.Resize(64, 32);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 64; ++x) {
      uint8_t* p = img.At(x, y);
      // The factors keep both gradients below 256, so no value wraps and makes a sharp edge that
      // JPEG would smear.
      p[0] = static_cast<uint8_t>(x * 4), p[1] = static_cast<uint8_t>(y * 8), p[2] = 100, p[3] = 255;
    }
  std::vector<uint8_t> jpg = Jpeg(img, 95);
  RgbaImage out;
  std::string err;
  ASSERT_TRUE(TexDecodeJpeg(jpg.data(), jpg.size(), &out, &err)) << err;
  ASSERT_EQ(out.width, 64);
  ASSERT_EQ(out.height, 32);
  int worst = 0;
  for (size_t i = 0; i < img.rgba.size(); ++i) worst = std::max(worst, std::abs(img.rgba[i] - out.rgba[i]));
  EXPECT_LE(worst, 12);

  // Cut short: refused, not shown half grey.
  for (size_t n : {size_t{0}, size_t{3}, size_t{200}, jpg.size() / 2, jpg.size() - 3}) {
    SCOPED_TRACE(n);
    EXPECT_FALSE(TexDecodeJpeg(jpg.data(), n, &out, &err));
  }
  // A frame header that claims 65000 x 65000 pixels is refused before any
  // picture memory is taken.
  std::vector<uint8_t> lying = jpg;
  bool patched = false;
  // In a JPEG frame header the marker is followed by two length bytes and one precision byte, then
  // height and width, high byte first. That puts them at offsets 5 to 8, and 0xFDE8 is 65000. The
  // loop bound keeps offset 8 inside the buffer.
  for (size_t i = 0; i + 9 < lying.size(); ++i)
    if (lying[i] == 0xFF && (lying[i + 1] == 0xC0 || lying[i + 1] == 0xC1)) {
      lying[i + 5] = 0xFD, lying[i + 6] = 0xE8, lying[i + 7] = 0xFD, lying[i + 8] = 0xE8;
      patched = true;
      break;
    }
  ASSERT_TRUE(patched);
  EXPECT_FALSE(TexDecodeJpeg(lying.data(), lying.size(), &out, &err));
  // The message must name the size, which tells this refusal from an ordinary decoding failure.
  EXPECT_NE(err.find("size"), std::string::npos);
}

TEST(TextureImageTest, FileImagesInAnyFormatAndLevelCount) {
  RgbaImage img;
  img.Resize(32, 32);
  for (size_t i = 0; i < img.rgba.size(); ++i) img.rgba[i] = (i % 4 == 3) ? 255 : static_cast<uint8_t>(i);
  std::vector<uint8_t> jpg = Jpeg(img, 90);
  TexData t;
  std::string err;
  ASSERT_TRUE(TexFromFileImage(jpg.data(), jpg.size(), TEXFMT_L8, 0, false, &t, &err)) << err;
  EXPECT_EQ(t.format, TEXFMT_L8);
  EXPECT_EQ(t.LevelCount(), 6);
  // The same TexData is used again, so the second call has to replace the six levels of the first.
  ASSERT_TRUE(TexFromFileImage(jpg.data(), jpg.size(), TEXFMT_R5G6B5, 1, true, &t, &err)) << err;
  EXPECT_EQ(t.width, 16);
  EXPECT_EQ(t.LevelCount(), 1);
  const uint8_t junk[] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_FALSE(TexFromFileImage(junk, sizeof junk, TEXFMT_R5G6B5, 1, false, &t, &err));
}

}  // namespace
