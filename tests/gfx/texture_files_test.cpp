// Texture files through the layer: ".raw" pictures with their alpha files,
// the ".dds" conversion cache, JPEG, ".jbw", DDS, in-memory and downloaded
// pictures, on a real (headless) device.
#include <turbojpeg.h>

#include <cstdlib>

#include "gfx/dds.h"
#include "gfx/texture_device.h"
#include "gfx/texture_device_fixture.h"
#include "kit/textures.h"

namespace {

// A colour ".raw" has no header: it is n * n pixels of three bytes, in R, G, B order. The loader
// works the side out from the length alone, so the byte count here has to be exact.
std::vector<uint8_t> RawColour(int n, uint8_t r, uint8_t g, uint8_t b) {
  std::vector<uint8_t> v(static_cast<size_t>(n) * n * 3);
  for (size_t i = 0; i < v.size(); i += 3) v[i] = r, v[i + 1] = g, v[i + 2] = b;
  return v;
}

// Alpha 255 on the left half, 0 on the right.
std::vector<uint8_t> RawAlpha(int n) {
  // One byte per pixel, a third of the colour file's length for the same side, so the two kinds of
  // ".raw" need different length checks.
  std::vector<uint8_t> v(static_cast<size_t>(n) * n);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) v[static_cast<size_t>(y) * n + x] = x < n / 2 ? 255 : 0;
  return v;
}

// Makes a flat-coloured JPEG in memory. Full chroma sampling (4:4:4) and quality 95 keep the
// decoded colour near the input, which the tolerances of the texel checks depend on.
std::vector<uint8_t> Jpeg(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
  std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
  for (size_t i = 0; i < rgb.size(); i += 3) rgb[i] = r, rgb[i + 1] = g, rgb[i + 2] = b;
  tjhandle t = tjInitCompress();
  // A null buffer with size 0 makes TurboJPEG allocate the output itself. That memory belongs to
  // the library, so the bytes are copied out before tjFree; the pitch of 0 passed below means
  // tightly packed rows.
  unsigned char* out = nullptr;
  unsigned long size = 0;
  tjCompress2(t, rgb.data(), w, 0, h, TJPF_RGB, &out, &size, TJSAMP_444, 95, TJFLAG_ACCURATEDCT);
  std::vector<uint8_t> bytes(out, out + size);
  tjFree(out);
  tjDestroy(t);
  return bytes;
}

// Level 0 of a texture back as RGBA.
RgbaImage Texels(const NamedTexture* t) {
  // EXPECT is used here because gtest's ASSERT macros need a function that returns void. On
  // failure the image comes back empty, and ExpectTexel stops on that.
  TexData d;
  RgbaImage img;
  EXPECT_TRUE(t && TexReadLevels(t->texture, &d));
  if (!d.levels.empty()) {
    EXPECT_TRUE(TexDecodeLevel(d.levels[0].data(), d.levels[0].size(), d.format, d.width, d.height, &img));
  }
  return img;
}

// The default tolerance of 8 covers a channel cut to five bits: dropping the low three bits moves
// a value by at most 7. The ASSERT on an empty image leaves this helper, not the calling test, but
// it does keep At from reading pixels that are not there.
void ExpectTexel(const RgbaImage& img, int x, int y, int r, int g, int b, int a, int tolerance = 8) {
  ASSERT_FALSE(img.rgba.empty());
  const uint8_t* p = img.At(x, y);
  EXPECT_NEAR(p[0], r, tolerance) << x << "," << y;
  EXPECT_NEAR(p[1], g, tolerance) << x << "," << y;
  EXPECT_NEAR(p[2], b, tolerance) << x << "," << y;
  EXPECT_NEAR(p[3], a, tolerance) << x << "," << y;
}

using TextureFilesTest = TextureDeviceTest;

// The ending of the name picks the format, and a plain name gives R5G6B5. Of the names with an
// ending, tree and post have a colour file beside the alpha file; the other three have the alpha
// file alone and must load all the same.
TEST_F(TextureFilesTest, RawPicturesTakeTheFormatOfTheirAlphaFile) {
  WriteFile("data\\pic\\tree.raw", RawColour(64, 200, 100, 50));
  WriteFile("data\\pic\\treeALPHA.raw", RawAlpha(64));
  WriteFile("data\\pic\\lonelyALPHA.raw", RawAlpha(32));
  WriteFile("data\\pic\\post.raw", RawColour(32, 10, 20, 30));
  WriteFile("data\\pic\\postATEST.raw", RawAlpha(32));
  WriteFile("data\\pic\\signalp15.raw", RawAlpha(32));  // letter case of the ending does not matter
  WriteFile("data\\pic\\logoALP24.raw", RawAlpha(32));
  WriteFile("data\\pic\\plain.raw", RawColour(256, 1, 2, 3));
  struct Case {
    const char* name;
    TexFormat format;
    int size, levels, alphaRef;
  } cases[] = {
      {"treeALPHA", TEXFMT_A4R4G4B4, 64, 7, 0},  {"lonelyALPHA", TEXFMT_A4R4G4B4, 32, 6, 0},
      {"postATEST", TEXFMT_A1R5G5B5, 32, 6, 0x80}, {"signalp15", TEXFMT_A1R5G5B5, 32, 6, 0},
      {"logoALP24", TEXFMT_A8R8G8B8, 32, 1, 0},  {"plain", TEXFMT_R5G6B5, 256, 9, 0},
  };
  // A full chain has one level per halving down to 1 x 1, so 64 gives 7 and 256 gives 9; the ALP24
  // picture keeps a single level. The check against gBlankTexture comes first because a failed
  // load returns that record, not null.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NamedTexture* t = GfxGetTexture(c.name);
    ASSERT_NE(t, gBlankTexture);
    EXPECT_EQ(t->format, c.format);
    EXPECT_EQ(t->width, c.size);
    EXPECT_EQ(t->height, c.size);
    EXPECT_EQ(t->levels, c.levels);
    EXPECT_EQ(t->alphaRef, c.alphaRef);
    EXPECT_STRNE(t->fileName, "");
  }
  // The colours of tree.raw with the alpha of its alpha file; white without
  // a colour file.
  RgbaImage tree = Texels(GfxFindTexture("treeALPHA"));
  // Four bits per channel step by 17, hence the tolerance: 200 is stored as 12 and reads back as
  // 204. Columns 5 and 60 lie on either side of the alpha edge at 32.
  ExpectTexel(tree, 5, 5, 200, 100, 50, 255, 17);
  ExpectTexel(tree, 60, 5, 200, 100, 50, 0, 17);
  // The average is exactly 200, so it cannot have been taken from the stored four-bit texels,
  // which would give 204.
  EXPECT_EQ(GfxFindTexture("treeALPHA")->averageColour[0], 200);
  EXPECT_EQ(GfxFindTexture("treeALPHA")->averageColour[2], 50);
  RgbaImage lonely = Texels(GfxFindTexture("lonelyALPHA"));
  ExpectTexel(lonely, 3, 3, 255, 255, 255, 255);
  ExpectTexel(lonely, 30, 3, 255, 255, 255, 0);
  ExpectTexel(Texels(GfxFindTexture("plain")), 100, 100, 1, 2, 3, 255);
}

TEST_F(TextureFilesTest, RawSizeComesFromTheLengthAndIsCheckedExactly) {
  // 196608 is 256 * 256 * 3, a whole picture, and one byte more must be refused. The 27 bytes of
  // odd.raw are a perfect 3 x 3 square and are refused too, so being square is not enough.
  WriteFile("data\\pic\\exact.raw", std::vector<uint8_t>(196608, 7));
  WriteFile("data\\pic\\over.raw", std::vector<uint8_t>(196609, 7));
  WriteFile("data\\pic\\odd.raw", std::vector<uint8_t>(3 * 3 * 3, 7));
  WriteFile("data\\pic\\empty.raw", {});
  WriteFile("data\\pic\\mismatch.raw", RawColour(16, 1, 1, 1));
  WriteFile("data\\pic\\mismatchALPHA.raw", RawAlpha(32));
  NamedTexture* t = nullptr;
  EXPECT_EQ(GfxLoadSkinTexture("exact", &t), 0);
  EXPECT_EQ(t->width, 256);
  // The variable t still holds the last result on entry, and each failure must point it at the
  // blank texture. No record may stay under the failed name. mismatchALPHA pairs a colour file of
  // side 16 with an alpha file of side 32.
  for (const char* bad : {"over", "odd", "empty", "missing", "mismatchALPHA", "missingALPHA"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(GfxLoadSkinTexture(bad, &t), kTexErrPath);
    EXPECT_EQ(t, gBlankTexture);
    EXPECT_EQ(GfxFindTexture(bad), nullptr);
  }
}

TEST_F(TextureFilesTest, SwitchesChooseLevelsFormatAndSize) {
  WriteFile("data\\pic\\big.raw", RawColour(512, 90, 90, 90));
  WriteFile("data\\pic\\small.raw", RawColour(16, 90, 90, 90));
  WriteFile("data\\pic\\mid.raw", RawColour(64, 90, 90, 90));
  // Half size takes 512 to 256 but leaves the 16 picture as it is, while the size limit below
  // brings 64 down to 16.
  gConfig.halfTexRes = 1;
  EXPECT_EQ(GfxGetTexture("big")->width, 256);
  EXPECT_EQ(GfxGetTexture("small")->width, 16);
  gConfig.halfTexRes = 0;
  gMaxTextureSize = 16;
  EXPECT_EQ(GfxGetTexture("mid")->width, 16);
  gMaxTextureSize = 4096;
  // A name that is already loaded comes back from its record, so without this release the new
  // switches would have no effect on "mid".
  GfxReleaseTexture(GfxFindTexture("mid"));
  gNoMipmaps = 1;
  gForce32BitTextures = 1;
  NamedTexture* t = GfxGetTexture("mid");
  EXPECT_EQ(t->levels, 1);
  EXPECT_EQ(t->format, TEXFMT_X8R8G8B8);
}

TEST_F(TextureFilesTest, ConversionCacheKeepsCompressedCopiesAtFullSize) {
  WriteFile("data\\pic\\wall.raw", RawColour(64, 160, 80, 40));
  WriteFile("data\\pic\\glass.raw", RawColour(32, 160, 80, 40));
  WriteFile("data\\pic\\glassALPHA.raw", RawAlpha(32));
  gTextureCompression = 1;
  // The counter is global and the fixture does not reset it, so the test compares against its
  // value at the start.
  const int written = gDdsFilesWritten;
  NamedTexture* t = GfxGetTexture("wall");
  EXPECT_EQ(t->format, TEXFMT_DXT1);
  EXPECT_EQ(t->levels, 7);
  EXPECT_EQ(GfxGetTexture("glassALPHA")->format, TEXFMT_DXT3);
  EXPECT_EQ(gDdsFilesWritten, written + 2);
  std::vector<uint8_t> cache;
  ASSERT_TRUE(plat::ReadWholeFile("data\\dds\\wall.dds", cache));
  // The cache file must hold the full 64 pixels whatever size is asked for later, since the
  // half-size load below is made from it.
  TexData d;
  std::string err;
  ASSERT_TRUE(DdsRead(cache.data(), cache.size(), &d, &err)) << err;
  EXPECT_EQ(d.format, TEXFMT_DXT1);
  EXPECT_EQ(d.width, 64);

  // Next time the cache is read (the ".raw" files are not), at half size
  // with "Half Tex Res ".
  GfxReleaseTextures(1);
  // With the colour file gone, a successful load can come from the cache alone.
  ASSERT_TRUE(plat::RemoveFile("data\\pic\\wall.raw"));
  gConfig.halfTexRes = 1;
  t = GfxGetTexture("wall");
  EXPECT_EQ(t->width, 32);
  EXPECT_EQ(t->format, TEXFMT_DXT1);
  ExpectTexel(Texels(t), 8, 8, 160, 80, 40, 255, 12);
  // The count has not moved: loading at half size neither rewrites the cache nor adds a smaller
  // copy.
  EXPECT_EQ(gDdsFilesWritten, written + 2);

  // Without compressed textures the cache is read into the plain format.
  GfxReleaseTextures(1);
  gConfig.halfTexRes = 0;
  // The cache files are still DXT3 and DXT1, so the loader has to unpack them. The wall is 64 wide
  // again, which shows that the half-size load left its cache file whole.
  gCompressedTexturesSupported = 0;
  EXPECT_EQ(GfxGetTexture("glassALPHA")->format, TEXFMT_A4R4G4B4);
  EXPECT_EQ(GfxGetTexture("wall")->width, 64);

  // "Half Tex Res " takes only square cache files of 16 and more.
  GfxReleaseTextures(1);
  gConfig.halfTexRes = 1;
  // A 64 x 32 picture is written over the cache of "wall". As wall.raw was removed above, refusing
  // the cache leaves no source at all and the load must fail.
  RgbaImage wide;
  wide.Resize(64, 32);
  TexData wideData;
  ASSERT_TRUE(TexBuildFromImage(wide, TEXFMT_DXT1, 1, &wideData));
  std::vector<uint8_t> wideFile;
  ASSERT_TRUE(DdsWrite(wideData, &wideFile));
  WriteFile("data\\dds\\wall.dds", wideFile);
  NamedTexture* none = nullptr;
  EXPECT_EQ(GfxLoadSkinTexture("wall", &none), kTexErrPath);  // cache refused and no ".raw" file
}

TEST_F(TextureFilesTest, InMemoryPictureIsScaledToTheSizeLimit) {
  std::vector<uint8_t> rgba(1024 * 1024 * 4, 255);
  // Starting at the first alpha byte and stepping 8 bytes clears the alpha of every second pixel.
  // The row length is even, so this gives vertical stripes, and each 2 x 2 block holds two 0s and
  // two 255s.
  for (size_t i = 3; i < rgba.size(); i += 8) rgba[i] = 0;
  gRawImageInMemory = rgba.data();
  gRawImageInMemorySize = 1024;
  gMaxTextureSize = 512;
  NamedTexture* t = GfxGetTexture("FONT0ALPHA");
  // The global points into the local vector, so it is cleared as soon as the load is done; later
  // lookups must not see it.
  gRawImageInMemory = nullptr;
  EXPECT_EQ(t->format, TEXFMT_A4R4G4B4);
  // The side of 1024 is halved once to meet the limit of 512. Four-bit alpha has no 127: its
  // nearest steps are 119 and 136, and the tolerance of 9 admits both.
  EXPECT_EQ(t->width, 512);
  // Alpha 255 and 0 side by side halve to 127.
  ExpectTexel(Texels(t), 10, 10, 255, 255, 255, 127, 9);
}

TEST_F(TextureFilesTest, JpegJbwAndDdsFilesLoadAndRoundTrip) {
  WriteFile("data\\skins\\red.jpg", Jpeg(64, 64, 220, 30, 30));
  WriteFile("data\\pic\\grey.jpg", Jpeg(32, 32, 90, 90, 90));
  gTextureQuality = 1;
  NamedTexture* t = GfxGetTexture("red");
  EXPECT_EQ(t->format, TEXFMT_R5G6B5);
  EXPECT_EQ(t->levels, 7);
  // A skin takes its id from the running counter, so right after this load the two are equal.
  EXPECT_EQ(t->id, gSkinTextureId);
  ExpectTexel(Texels(t), 30, 30, 220, 30, 30, 255);

  // Saved as DDS and loaded back as a ".dds" (DXT1, the file's levels).
  TexData packed;
  TexData plain;
  ASSERT_TRUE(TexReadLevels(t->texture, &plain));
  // Three levels are asked for instead of the seven of a full chain, so the reload can show that
  // the count comes from the file.
  ASSERT_TRUE(TexConvert(plain, TEXFMT_DXT3, 3, false, &packed));
  plat::DeviceTexture* dt = TexCreateDeviceTextureFrom(packed);
  ASSERT_NE(dt, nullptr);
  ASSERT_TRUE(TexSaveDdsFile(dt, "data\\skins_dds\\red.dds"));
  // The test owns this device texture; the saved file no longer needs it.
  dt->Release();
  gTextureCompression = 1;  // the ".jpg" is no longer taken
  // Without the release the next lookup would return the R5G6B5 record again and never look at the
  // new path.
  GfxReleaseTexture(t);
  t = GfxGetTexture("red");
  EXPECT_STREQ(t->fileName, "data\\skins_dds\\red.dds");
  EXPECT_EQ(t->format, TEXFMT_DXT1);
  EXPECT_EQ(t->levels, 3);
  ExpectTexel(Texels(t), 30, 30, 220, 30, 30, 255, 12);

  // ".jbw": the ".jpg" of that name as greyscale.
  gTextureQuality = 0;
  // The name differs from "grey.jpg", so the two get separate records though they share one file.
  // Compression is still on from above, yet the ".jbw" stays L8 while the ".jpg" becomes DXT1.
  t = GfxGetTexture("grey.jbw");
  EXPECT_EQ(t->format, TEXFMT_L8);
  ExpectTexel(Texels(t), 4, 4, 90, 90, 90, 255);
  // Other JPEGs compress when asked.
  t = GfxGetTexture("grey.jpg");
  EXPECT_EQ(t->format, TEXFMT_DXT1);
}

TEST_F(TextureFilesTest, BadFilesGiveTheirResults) {
  std::vector<uint8_t> jpg = Jpeg(32, 32, 1, 2, 3);
  // Half of a valid stream: the header is right but the picture data ends early, and the load must
  // fail instead of giving a partly filled picture.
  WriteFile("data\\pic\\cut.jpg", std::vector<uint8_t>(jpg.begin(), jpg.begin() + jpg.size() / 2));
  WriteFile("data\\pic\\junk.jpg", {1, 2, 3, 4, 5});
  TexData d;
  RgbaImage img;
  img.Resize(16, 16);
  ASSERT_TRUE(TexBuildFromImage(img, TEXFMT_DXT1, 0, &d));
  std::vector<uint8_t> dds;
  ASSERT_TRUE(DdsWrite(d, &dds));
  // A single missing byte at the end of the last level is enough for the file to be refused.
  dds.resize(dds.size() - 1);
  WriteFile("data\\pic\\cut.dds", dds);
  // Results differ by kind: a missing ".jpg" or ".dds" is an open error, a missing ".raw" a path
  // error. The long path names a ".jpg" that does not exist but expects the path error, so its
  // length is checked before any opening. The 32-character name is refused although its file
  // exists.
  struct Case {
    const char* name;
    const char* path;
    int result;
  } cases[] = {
      {"a", "", kTexErrPath},
      {"b", "data\\pic\\nothere.jpg", kTexErrOpen},
      {"c", "data\\pic\\nothere.dds", kTexErrOpen},
      {"d", "data\\pic\\cut.jpg", kTexErrCreate},
      {"e", "data\\pic\\junk.jpg", kTexErrCreate},
      {"f", "data\\pic\\cut.dds", kTexErrCreate},
      {"g", "data\\pic\\nothere.raw", kTexErrPath},
      {"a name of thirty-two characters.", "data\\pic\\cut.jpg", kTexErrPath},
      {"h", "data\\pic\\a path of more than sixty-three characters in all of it.jpg", kTexErrPath},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The dummy non-null pointer shows that the loader itself writes null on failure.
    // GfxLoadSkinTexture differs: it hands out the blank texture.
    NamedTexture* t = reinterpret_cast<NamedTexture*>(1);
    EXPECT_EQ(GfxLoadTextureFile(c.name, c.path, &t, 0), c.result);
    EXPECT_EQ(t, nullptr);
    EXPECT_EQ(GfxFindTexture(c.name), nullptr);
  }
  // A failed skin load gives the blank texture, so drawing goes on.
  gTextureQuality = 2;
  NamedTexture* t = nullptr;
  EXPECT_EQ(GfxLoadSkinTexture("XRT_none", &t), kTexErrOpen);
  EXPECT_EQ(t, gBlankTexture);
  EXPECT_EQ(GfxGetTexture("XRT_none"), gBlankTexture);
}

TEST_F(TextureFilesTest, DownloadedSkinIsMadeAndSavedAsDds) {
  std::vector<uint8_t> jpg = Jpeg(32, 32, 30, 200, 60);
  // While this pointer is set, the loader takes the picture from memory, and the path says where
  // the DDS is saved. The result is DXT1 with a full chain though gTextureCompression is 0, and
  // the id passed in, 7, is kept.
  gDownloadedImage = jpg.data();
  gDownloadedImageBytes = jpg.size();
  NamedTexture* t = nullptr;
  EXPECT_EQ(GfxLoadTextureFile("XRT_green", "data\\skins_x\\XRT_green.dds", &t, 7), 0);
  EXPECT_EQ(t->format, TEXFMT_DXT1);
  EXPECT_EQ(t->levels, 6);
  EXPECT_EQ(t->id, 7);
  // 0xFF 0xD8 is the JPEG start marker with no picture behind it. The failed decode must not leave
  // a file, or a later load would find a broken skin.
  const uint8_t junk[] = {0xFF, 0xD8, 0, 0};
  gDownloadedImage = junk;
  gDownloadedImageBytes = sizeof junk;
  EXPECT_EQ(GfxLoadTextureFile("XRT_bad", "data\\skins_x\\XRT_bad.dds", &t, 8), kTexErrCreate);
  EXPECT_FALSE(plat::FileExists("data\\skins_x\\XRT_bad.dds"));
  // Cleared so that the load below has to read the saved file.
  gDownloadedImage = nullptr;
  // The saved file is an ordinary skin from now on.
  GfxReleaseTextures(1);
  gTextureQuality = 2;
  t = GfxGetTexture("XRT_green");
  EXPECT_EQ(t->format, TEXFMT_DXT1);
  ExpectTexel(Texels(t), 16, 16, 30, 200, 60, 255, 12);
}

TEST_F(TextureFilesTest, KitPicturesLoadByName) {
  std::string err;
  // The fixture has made the scratch folder the working directory, so "." puts the sample pictures
  // where the loader's relative paths look.
  ASSERT_TRUE(kit::WriteSampleTextures(".", &err)) << err;
  struct Case {
    const char* name;
    TexFormat format;
    uint8_t alphaRef;
  } cases[] = {{"TYRE", TEXFMT_R5G6B5, 0},      {"LEAF2ATEST", TEXFMT_A1R5G5B5, 0x80},
               {"DUSTALPHA", TEXFMT_A4R4G4B4, 0}, {"PelmarkALP24", TEXFMT_A8R8G8B8, 0},
               {"SMLBALPHA", TEXFMT_A4R4G4B4, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NamedTexture* t = nullptr;
    ASSERT_EQ(GfxLoadSkinTexture(c.name, &t), 0);
    EXPECT_EQ(t->format, c.format);
    EXPECT_EQ(t->alphaRef, c.alphaRef);
  }
}

}  // namespace
