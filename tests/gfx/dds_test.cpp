/*
 * Builds textures from a generated picture, writes them as DDS bytes in memory and reads them
 * back, with no device or disk involved. The round trip compares the encoded levels byte for byte,
 * so lossy formats can be checked exactly; a separate test decodes level 0 and bounds the loss
 * against the source picture. The refusal tests start from a valid file or texture and break one
 * thing at a time.
 */
#include "gfx/dds.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

// A picture with smooth gradients and a hard edge, alpha in steps.
RgbaImage TestPicture(int w, int h) {
  RgbaImage img;
  img.Resize(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = img.At(x, y);
      // The max keeps a picture one pixel wide from dividing by zero; its only column gets 0.
      p[0] = static_cast<uint8_t>(x * 255 / std::max(1, w - 1));
      p[1] = static_cast<uint8_t>(y * 255 / std::max(1, h - 1));
      p[2] = x < w / 2 ? 40 : 200;
      // The alpha bands are four pixels wide, so no 4x4 block of level 0 mixes 96 and 255. The two
      // values lie on either side of DXT1's cut at 128.
      p[3] = static_cast<uint8_t>((x / 4) % 2 ? 255 : 96);
    }
  return img;
}

// Reads the 32-bit word at byte 4 * i in the host's byte order, so word 21 is bytes 84 to 87. The
// expected constants therefore assume a little-endian host.
uint32_t Word(const std::vector<uint8_t>& f, int i) {
  uint32_t v;
  std::memcpy(&v, &f[static_cast<size_t>(i) * 4], 4);
  return v;
}
void SetWord(std::vector<uint8_t>* f, int i, uint32_t v) { std::memcpy(&(*f)[static_cast<size_t>(i) * 4], &v, 4); }

TEST(DdsTest, EveryFormatRoundTripsWithItsChain) {
  const TexFormat formats[] = {TEXFMT_DXT1,     TEXFMT_DXT3,     TEXFMT_R5G6B5, TEXFMT_A1R5G5B5, TEXFMT_X1R5G5B5,
                               TEXFMT_A4R4G4B4, TEXFMT_A8R8G8B8, TEXFMT_X8R8G8B8, TEXFMT_R8G8B8, TEXFMT_L8};
  for (TexFormat f : formats) {
    SCOPED_TRACE(f);
    TexData tex;
    ASSERT_TRUE(TexBuildFromImage(TestPicture(32, 16), f, 0, &tex));
    ASSERT_EQ(tex.LevelCount(), 6);  // 32x16 .. 1x1
    std::vector<uint8_t> file;
    ASSERT_TRUE(DdsWrite(tex, &file));
    // The levels must follow the header back to back: any padding between them would make the file
    // larger than this sum.
    size_t body = 0;
    for (const auto& l : tex.levels) body += l.size();
    EXPECT_EQ(file.size(), kDdsFileHeaderBytes + body);
    TexData back;
    std::string err;
    ASSERT_TRUE(DdsRead(file.data(), file.size(), &back, &err)) << err;
    EXPECT_EQ(back.format, f);
    EXPECT_EQ(back.width, 32);
    EXPECT_EQ(back.height, 16);
    EXPECT_EQ(back.levels, tex.levels);
  }
}

TEST(DdsTest, HeaderFieldsAreThoseOfTheContainer) {
  TexData tex;
  ASSERT_TRUE(TexBuildFromImage(TestPicture(64, 64), TEXFMT_DXT1, 0, &tex));
  std::vector<uint8_t> f;
  ASSERT_TRUE(DdsWrite(tex, &f));
  EXPECT_EQ(Word(f, 0), 0x20534444u);  // "DDS "
  EXPECT_EQ(Word(f, 1), 124u);
  EXPECT_EQ(Word(f, 3), 64u);                 // height
  EXPECT_EQ(Word(f, 4), 64u);                 // width
  // Evaluated left to right: 16, 1024, 256, then 2048 bytes, which is 16 x 16 blocks of 8 bytes.
  EXPECT_EQ(Word(f, 5), 64u / 4 * 64 / 4 * 8);  // linear size of level 0
  EXPECT_EQ(Word(f, 7), 7u);                  // mip count
  EXPECT_EQ(Word(f, 19), 32u);
  EXPECT_EQ(Word(f, 21), 0x31545844u);  // "DXT1"
  EXPECT_EQ(Word(f, 27), 0x1000u | 0x8u | 0x400000u);
}

TEST(DdsTest, CompressedPicturesStayWithinTheCodecsError) {
  const RgbaImage src = TestPicture(64, 64);
  struct Case {
    TexFormat format;
    // DXT3 stores alpha in 4 bits, in steps of 17: 96 becomes 85 or 102, either within one step.
    // DXT1 is compared with 0 or 255, so it has to match exactly.
    int alphaError;
  } cases[] = {{TEXFMT_DXT1, 0}, {TEXFMT_DXT3, 17}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    TexData tex;
    ASSERT_TRUE(TexBuildFromImage(src, c.format, 1, &tex));
    std::vector<uint8_t> file;
    ASSERT_TRUE(DdsWrite(tex, &file));
    TexData back;
    std::string err;
    ASSERT_TRUE(DdsRead(file.data(), file.size(), &back, &err)) << err;
    RgbaImage pic;
    ASSERT_TRUE(TexDecodeLevel(back.levels[0].data(), back.levels[0].size(), c.format, 64, 64, &pic));
    // DXT1 keeps one alpha bit: texels below half alpha become transparent
    // black, the others keep their colour.
    int worst = 0, alphaWorst = 0;
    for (int i = 0; i < 64 * 64; ++i) {
      const uint8_t* a = &src.rgba[static_cast<size_t>(i) * 4];
      const uint8_t* b = &pic.rgba[static_cast<size_t>(i) * 4];
      const bool cut = c.format == TEXFMT_DXT1 && a[3] < 128;
      for (int k = 0; k < 3; ++k) worst = std::max(worst, std::abs((cut ? 0 : a[k]) - b[k]));
      alphaWorst = std::max(alphaWorst, std::abs((c.format == TEXFMT_DXT1 ? (cut ? 0 : 255) : a[3]) - b[3]));
    }
    EXPECT_LE(worst, 24);
    EXPECT_LE(alphaWorst, c.alphaError);
  }
}

TEST(DdsTest, LyingOrCutFilesAreRefused) {
  TexData tex;
  ASSERT_TRUE(TexBuildFromImage(TestPicture(16, 16), TEXFMT_DXT3, 0, &tex));
  std::vector<uint8_t> good;
  ASSERT_TRUE(DdsWrite(tex, &good));
  // Each case overwrites one header word of a good 16x16 file. Six mips is one more than the chain
  // 16, 8, 4, 2, 1 allows. A width of 32 needs 512 bytes for level 0 alone, while all five levels
  // here hold 368.
  struct Case {
    const char* what;
    int word;
    uint32_t value;
  } cases[] = {
      {"magic", 0, 0x20534445},   {"header size", 1, 123},     {"pixel format size", 19, 31},
      {"zero width", 4, 0},       {"huge width", 4, 65536},    {"huge height", 3, 0x7FFFFFFF},
      {"mip count", 7, 6},        {"mip count huge", 7, 1000}, {"unknown fourcc", 21, 0x35545844},
      {"cube map", 28, 0x200},    {"volume", 28, 0x200000},    {"wider than the data", 4, 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> f = good;
    SetWord(&f, c.word, c.value);
    TexData out;
    std::string err;
    EXPECT_FALSE(DdsRead(f.data(), f.size(), &out, &err));
    EXPECT_FALSE(err.empty());
  }
  // Every cut short of the last level's end is refused.
  for (size_t n = 0; n < good.size(); ++n) {
    TexData out;
    std::string err;
    ASSERT_FALSE(DdsRead(good.data(), n, &out, &err)) << n;
  }
  TexData out;
  std::string err;
  // The untouched file must still load, which shows that the refusals above come from the damage.
  EXPECT_TRUE(DdsRead(good.data(), good.size(), &out, &err));
}

TEST(DdsTest, WriterRefusesWhatTheContainerCannotHold) {
  TexData tex;
  ASSERT_TRUE(TexBuildFromImage(TestPicture(8, 8), TEXFMT_R5G6B5, 0, &tex));
  std::vector<uint8_t> out;
  TexData shortLevel = tex;
  // Level 1 is 4x4 at 2 bytes a pixel, so this leaves 31 of its 32 bytes.
  shortLevel.levels[1].pop_back();
  EXPECT_FALSE(DdsWrite(shortLevel, &out));
  TexData tooMany = tex;
  // 8x8 has four levels down to 1x1; the copy makes a fifth.
  tooMany.levels.push_back(tooMany.levels.back());
  EXPECT_FALSE(DdsWrite(tooMany, &out));
  TexData none;
  EXPECT_FALSE(DdsWrite(none, &out));
  EXPECT_TRUE(out.empty());
}

}  // namespace
