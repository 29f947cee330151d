// The texture registry: names, ids, skin paths, stage binding with its LOD
// bias and alpha test, release, the device-loss pass, and drawing textures
// of every format.
#include <cmath>
#include <cstdlib>

#include "gfx/texture_device.h"
#include "gfx/texture_device_fixture.h"

namespace {

using TextureRegistryTest = TextureDeviceTest;

// Texture stage states are 32-bit integers, and a float such as the LOD bias is passed as its bit
// pattern, not converted. Copying with memcpy avoids the undefined behaviour of a pointer cast.
uint32_t Bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

TEST_F(TextureRegistryTest, NamesAreFoundWithoutRegardToCase) {
  NamedTexture* road = nullptr;
  // A level count of -1 asks for the full chain and 1 for a single level.
  ASSERT_EQ(GfxCreateTexture("road", 8, 8, TEXFMT_R5G6B5, &road, 0, -1, 0), 0);
  EXPECT_EQ(GfxFindTexture("Road"), road);
  EXPECT_EQ(GfxFindTexture("ROAD"), road);
  EXPECT_EQ(GfxGetTexture("rOaD"), road);
  EXPECT_EQ(GfxFindTexture("roads"), nullptr);
  // Creating again under another case reuses the record.
  NamedTexture* again = nullptr;
  ASSERT_EQ(GfxCreateTexture("ROAD", 16, 16, TEXFMT_A8R8G8B8, &again, 0, 1, 0), 0);
  // The record keeps its address while its size, format and levels change, so pointers held
  // elsewhere stay valid. The name keeps its first spelling.
  EXPECT_EQ(again, road);
  EXPECT_EQ(road->width, 16);
  EXPECT_EQ(road->levels, 1);
  EXPECT_STREQ(road->name, "road");
  // 31 characters fit, 32 do not.
  NamedTexture* t = nullptr;
  // The limit leaves room for the closing zero in 32 bytes. A longer name is refused, not cut, so
  // it can't collide with another that shares its first 31 characters.
  EXPECT_EQ(GfxCreateTexture("0123456789012345678901234567890", 0, 0, TEXFMT_R5G6B5, &t, 0, -1, 0), 0);
  EXPECT_EQ(GfxCreateTexture("01234567890123456789012345678901", 0, 0, TEXFMT_R5G6B5, &t, 0, -1, 0), -1);
  EXPECT_EQ(GfxFindTexture("01234567890123456789012345678901"), nullptr);
  // The blank texture is the record with the empty name.
  ASSERT_NE(gBlankTexture, nullptr);
  // The blank texture has a record but no device texture, so code that uses its texture pointer
  // must expect null.
  EXPECT_EQ(GfxFindTexture(""), gBlankTexture);
  EXPECT_EQ(gBlankTexture->texture, nullptr);
  EXPECT_EQ(gBlankTexture->format, TEXFMT_R5G6B5);
}

TEST_F(TextureRegistryTest, SkinIdsRunFromOneTo65534) {
  // The counter goes from 65534 back to 1, skipping both 65535 and 0. Releasing the textures sets
  // it to 0, so the next id is 1 again.
  gSkinTextureId = 65533;
  EXPECT_EQ(GfxNextSkinTextureId(), 65534);
  EXPECT_EQ(GfxNextSkinTextureId(), 1);
  EXPECT_EQ(GfxNextSkinTextureId(), 2);
  GfxReleaseTextures(1);
  EXPECT_EQ(gSkinTextureId, 0);
}

TEST_F(TextureRegistryTest, SkinPathsFollowTheQuality) {
  // One byte is enough because the path choice asks whether the ".jpg" exists and does not decode
  // it.
  WriteFile("data\\skins\\XFG_blue.jpg", {1});
  // With quality 1 the ".jpg" is taken if it is there and compression is off; XFG_red has none and
  // falls to the DDS folder. Qualities 0 and 7 both lead to the picture folder, where a name with
  // its own ".jpg" gets no ".raw" added. An empty name gives an empty path even at a skin quality.
  struct Case {
    int quality, compression;
    const char* name;
    const char* path;
    bool id;
  } cases[] = {
      {1, 0, "XFG_blue", "data\\skins\\XFG_blue.jpg", true},
      {1, 1, "XFG_blue", "data\\skins_dds\\XFG_blue.dds", true},
      {1, 0, "XFG_red", "data\\skins_dds\\XFG_red.dds", true},
      {2, 0, "XFG_red", "data\\skins_x\\XFG_red.dds", true},
      {3, 0, "XFG_red", "data\\skins_y\\XFG_red.dds", true},
      {4, 0, "lesson1", "data\\training\\lesson1.jpg", false},
      {0, 0, "bkg_sky.jpg", "data\\pic\\bkg_sky.jpg", false},
      {0, 0, "TYRE", "data\\pic\\TYRE.raw", false},
      {7, 0, "TYRE", "data\\pic\\TYRE.raw", false},
      {2, 0, "", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    gTextureQuality = c.quality;
    gTextureCompression = c.compression;
    // Starting from the opposite value proves that the function sets the flag in both directions.
    bool id = !c.id;
    EXPECT_EQ(GfxSkinTexturePath(c.name, &id), c.path);
    EXPECT_EQ(id, c.id);
  }
  gTextureQuality = 2;
  NamedTexture* t = nullptr;
  EXPECT_EQ(GfxLoadSkinTexture("", &t), kTexErrPath);
  EXPECT_EQ(t, gBlankTexture);
}

TEST_F(TextureRegistryTest, BindingSendsOnceAndSetsTheAlphaTestOnStageZero) {
  // Texture a carries an alpha reference and a bias of its own; b is left as created. Moving
  // between them shows that each bind replaces what the last one set.
  NamedTexture *a = nullptr, *b = nullptr;
  ASSERT_EQ(GfxCreateTexture("a", 4, 4, TEXFMT_A1R5G5B5, &a, 0, 1, 0), 0);
  ASSERT_EQ(GfxCreateTexture("b", 4, 4, TEXFMT_R5G6B5, &b, 0, 1, 0), 0);
  a->alphaRef = 0x80;
  a->lodBias = 0.5f;
  gMipBias = -1.0f;
  // Empties the pending states, so the counts below come from the binds alone.
  GfxFlushStates();

  NamedTexture::Bind(a, 1);
  // The device has the texture at once, while the bias waits in the pending list until the next
  // flush. Its value is the sum of both settings: 0.5 + -1.0 = -0.5.
  EXPECT_EQ(dev().GetTexture(1), a->texture);
  EXPECT_EQ(GfxGetTextureStageState(1, plat::TSS_MIPMAPLODBIAS), Bits(-0.5f));
  EXPECT_EQ(gRenderStateCache.stagePendingCount[1], 1);
  GfxFlushStates();
  // The same texture again: nothing is recorded.
  NamedTexture::Bind(a, 1);
  EXPECT_EQ(gRenderStateCache.stagePendingCount[1], 0);

  NamedTexture::Bind(a, 0);
  EXPECT_EQ(GfxGetRenderState(plat::RS_ALPHATESTENABLE), 1u);
  EXPECT_EQ(GfxGetRenderState(plat::RS_ALPHAREF), 0x80u);
  // b has no alpha reference, so binding it must turn the test off again; otherwise its pixels
  // would be tested against a's reference.
  NamedTexture::Bind(b, 0);
  EXPECT_EQ(GfxGetRenderState(plat::RS_ALPHATESTENABLE), 0u);
  EXPECT_EQ(GfxGetTextureStageState(0, plat::TSS_MIPMAPLODBIAS), Bits(-1.0f));
  // Stage 1 is not alpha-tested.
  GfxSetRenderState(plat::RS_ALPHATESTENABLE, 0);
  // a would turn the test on at stage 0. At stage 2 the state just set to 0 must stay as it was.
  NamedTexture::Bind(a, 2);
  EXPECT_EQ(GfxGetRenderState(plat::RS_ALPHATESTENABLE), 0u);

  // Unbinding clears every stage showing it and puts the bias back.
  GfxUnbindTexture(a);
  // a was still on stages 1 and 2, while stage 0 had moved on to b and must not be touched. The
  // bias goes back to gMipBias alone, without a's 0.5.
  EXPECT_EQ(dev().GetTexture(1), nullptr);
  EXPECT_EQ(dev().GetTexture(2), nullptr);
  EXPECT_EQ(dev().GetTexture(0), b->texture);
  EXPECT_EQ(GfxGetTextureStageState(1, plat::TSS_MIPMAPLODBIAS), Bits(-1.0f));
  // With null, no particular texture is meant, and b leaves stage 0 as well.
  GfxUnbindTexture(nullptr);
  EXPECT_EQ(dev().GetTexture(0), nullptr);

  // Releasing a bound texture leaves no stage pointing at it.
  NamedTexture::Bind(b, 3);
  // The device texture, the gStageTextures entry and the name all have to go. An entry left behind
  // would point to a released record and could make a later bind look already done.
  GfxReleaseTexture(b);
  EXPECT_EQ(dev().GetTexture(3), nullptr);
  EXPECT_EQ(gStageTextures[3], nullptr);
  EXPECT_EQ(GfxFindTexture("b"), nullptr);
}

TEST_F(TextureRegistryTest, DeviceLossRemakesRenderTargetsAndKeepsManagedTextures) {
  NamedTexture *rt = nullptr, *file = nullptr;
  // The argument after the output pointer is 1 here, which makes a render target. Such a texture
  // is not managed and so can't outlive a device reset.
  ASSERT_EQ(GfxCreateTexture("shadow0", 64, 64, TEXFMT_X8R8G8B8, &rt, 1, 1, 0), 0);
  EXPECT_EQ(rt->managed, 0u);
  EXPECT_EQ(rt->flags & kTextureRenderTarget, kTextureRenderTarget);
  ASSERT_EQ(GfxCreateTexture("dyn", 32, 32, TEXFMT_A8R8G8B8, &file, 0, -1, 0), 0);
  // Keeps the raw device pointer to show that the managed texture stays the same object and is not
  // made again.
  plat::DeviceTexture* kept = file->texture;
  ASSERT_NE(gBlockSurfaces[0], nullptr);
  ASSERT_NE(gBlockSurfaces[1], nullptr);

  // This runs before the device is reset. The render target loses its device texture but keeps its
  // record, marked for remaking; the shared block surfaces are given up too.
  GfxReleaseDeviceTextures();
  EXPECT_EQ(rt->texture, nullptr);
  EXPECT_TRUE(rt->flags & kTextureRecreate);
  EXPECT_EQ(file->texture, kept);
  EXPECT_FALSE(file->flags & kTextureRecreate);
  EXPECT_EQ(gBlockSurfaces[0], nullptr);

  // The second half of the pair, for when the device is back. Size and format come from the
  // record, so the caller's NamedTexture pointer still holds, but a device texture pointer saved
  // before the loss does not.
  EXPECT_EQ(GfxRestoreDeviceTextures(), 0);
  ASSERT_NE(rt->texture, nullptr);
  EXPECT_EQ(rt->texture->width(), 64u);
  EXPECT_FALSE(rt->flags & kTextureRecreate);
  EXPECT_NE(gBlockSurfaces[0], nullptr);
  EXPECT_EQ(GfxFindTexture("shadow0"), rt);
}

TEST_F(TextureRegistryTest, MemoryIsTheSumOfAllLevels) {
  // Textures that already exist count towards the total, so the later sum starts from this value.
  const uint32_t before = GfxTextureMemory();
  NamedTexture* t = nullptr;
  ASSERT_EQ(GfxCreateTexture("m", 256, 256, TEXFMT_R5G6B5, &t, 0, -1, 0), 0);
  uint32_t chain = 0;
  // Two bytes per pixel over nine levels, 256 down to 1, come to 174762 bytes.
  for (int s = 256; s >= 1; s /= 2) chain += static_cast<uint32_t>(s * s * 2);
  EXPECT_EQ(t->MemorySize(), chain);
  ASSERT_EQ(GfxCreateTexture("n", 64, 64, TEXFMT_DXT1, &t, 0, 1, 0), 0);
  // DXT1 takes half a byte per pixel, so the single 64 x 64 level adds 2048.
  EXPECT_EQ(GfxTextureMemory(), before + chain + 64 * 64 / 2);
}

// Every format the loader makes, drawn on a quad: the pixels show the
// picture's colours.
TEST_F(TextureRegistryTest, TexturesOfEveryFormatDrawTheirColours) {
  RgbaImage img;
  img.Resize(16, 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      uint8_t* p = img.At(x, y);
      // This gives four flat areas of 8 x 8. Their edges fall on the 4 x 4 block grid of the DXT
      // formats, so no block has to mix two colours.
      p[0] = x < 8 ? 240 : 20, p[1] = y < 8 ? 200 : 60, p[2] = 100, p[3] = 255;
    }
  // The tolerances follow the precision of the formats: 17 is one step of a four-bit channel, and
  // the eight-bit formats get 2 for rounding in the drawing.
  struct Case {
    TexFormat format;
    int tolerance;
    bool grey;
  } cases[] = {{TEXFMT_R5G6B5, 9, false},   {TEXFMT_A1R5G5B5, 9, false}, {TEXFMT_A4R4G4B4, 17, false},
               {TEXFMT_A8R8G8B8, 2, false}, {TEXFMT_X8R8G8B8, 2, false}, {TEXFMT_DXT1, 12, false},
               {TEXFMT_DXT3, 12, false},    {TEXFMT_L8, 2, true}};
  // The fields must stay in this order, as the vertex format flags below describe them: position
  // with rhw, then diffuse colour, then one pair of texture coordinates.
  struct Vertex {
    float x, y, z, rhw;
    uint32_t colour;
    float u, v;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    TexData data;
    ASSERT_TRUE(TexBuildFromImage(img, c.format, 1, &data));
    plat::DeviceTexture* t = TexCreateDeviceTextureFrom(data);
    ASSERT_NE(t, nullptr);
    dev().Clear(0, nullptr, plat::kClearTarget | plat::kClearZBuffer, 0xFF000000u, 1.0f, 0);
    dev().SetTexture(0, t);
    // Takes the texture colour alone, so the vertex colour has no part in the result. Point
    // filtering keeps neighbouring texels out of the samples.
    dev().SetTextureStageState(0, plat::TSS_COLOROP, plat::kTopSelectArg1);
    dev().SetTextureStageState(0, plat::TSS_COLORARG1, plat::kTaTexture);
    dev().SetTextureStageState(0, plat::TSS_MINFILTER, plat::kTexfPoint);
    dev().SetTextureStageState(0, plat::TSS_MAGFILTER, plat::kTexfPoint);
    dev().SetRenderState(plat::RS_ZENABLE, 0);
    dev().SetRenderState(plat::RS_CULLMODE, plat::kCullNone);
    // Direct3D of this style puts pixel centres on whole coordinates, so a quad from -0.5 to 63.5
    // covers the 64 pixels exactly.
    const float e = static_cast<float>(kW) - 0.5f;
    Vertex v[6] = {{-0.5f, -0.5f, 0.5f, 1, 0xFFFFFFFFu, 0, 0}, {e, -0.5f, 0.5f, 1, 0xFFFFFFFFu, 1, 0},
                   {e, e, 0.5f, 1, 0xFFFFFFFFu, 1, 1},          {e, e, 0.5f, 1, 0xFFFFFFFFu, 1, 1},
                   {-0.5f, e, 0.5f, 1, 0xFFFFFFFFu, 0, 1},      {-0.5f, -0.5f, 0.5f, 1, 0xFFFFFFFFu, 0, 0}};
    ASSERT_EQ(dev().SetVertexShader(plat::kFvfXyzRhw | plat::kFvfDiffuse | plat::kFvfTex1), plat::kOk);
    ASSERT_EQ(dev().DrawPrimitiveUP(plat::kPtTriangleList, 2, v, sizeof(Vertex)), plat::kOk);
    std::vector<uint8_t> px = Frame();
    // The stage is cleared before the texture is released, so the device isn't left with a texture
    // the test has given up.
    dev().SetTexture(0, nullptr);
    t->Release();
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 2; ++x) {
        // One texel covers four screen pixels. Texels 4 and 12 are drawn from pixels 16 and 48,
        // well inside the four areas and away from their edges.
        const uint8_t* src = img.At(x * 8 + 4, y * 8 + 4);
        const uint8_t* got = Pixel(px, x * 32 + 16, y * 32 + 16);
        int want[3] = {src[0], src[1], src[2]};
        // L8 shows one brightness on all three channels. The weights add up to 256 and 128 rounds:
        // for (240, 200, 100) the sum is 51588, which gives 201.
        if (c.grey) want[0] = want[1] = want[2] = (54 * src[0] + 183 * src[1] + 19 * src[2] + 128) >> 8;
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want[k], c.tolerance) << x << "," << y << " channel " << k;
      }
  }
}

}  // namespace
