// The sky and reflection textures of a track world on the GL screen: the sky
// picture as materials with its mean colour as colour A, the "_E" picture,
// the cars' reflection texture from the light scheme or of one plain colour,
// the sky after the graphics were released and made again, switching
// environments, and the sky dome drawn alone (golden picture, +-2).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/config.h"
#include "base/fixedmath.h"
#include "base/runstate.h"
#include "base/texts.h"
#include "gfx/device.h"
#include "gfx/display.h"
#include "gfx/frame.h"
#include "gfx/gametextures.h"
#include "gfx/material.h"
#include "gfx/skins.h"
#include "gfx/states.h"
#include "gfx/texture.h"
#include "gfx/texture_device.h"
#include "gfx/transform.h"
#include "gfx/view.h"
#include "kit/textures.h"
#include "platform/clock.h"
#include "support/gfx/gl_screen.h"
#include "support/recording_reports.h"
#include "support/test_support.h"
#include "world/sites.h"
#include "world/trackworld.h"
#include "world/worldprovider.h"

namespace {

// Level 0 of a texture back as RGBA.
RgbaImage Texels(const NamedTexture* t) {
  TexData d;
  RgbaImage img;
  EXPECT_TRUE(t && t->texture && TexReadLevels(t->texture, &d));
  if (!d.levels.empty()) {
    EXPECT_TRUE(TexDecodeLevel(d.levels[0].data(), d.levels[0].size(), d.format, d.width, d.height, &img));
  }
  return img;
}

// A picture of one colour, n x n.
std::vector<uint8_t> Solid(int n, uint8_t r, uint8_t g, uint8_t b) {
  std::vector<uint8_t> rgb;
  for (int i = 0; i < n * n; ++i) rgb.insert(rgb.end(), {r, g, b});
  return rgb;
}

// A clock that moves on 10 ms every time it is read.
struct SteppingClock final : plat::ClockSource {
  uint32_t NowMs() override { return now += 10; }
  void Sleep(uint32_t) override {}
  int64_t UnixSeconds() override { return 0; }
  uint32_t now = 0;
};

class SkyTextures : public testsupport::GlScreenTest<80, 60> {
 protected:
  static void SetUpTestSuite() {
    SetConfigDefaults();
    ResetTexts();
    GlScreenTest::SetUpTestSuite();
    InitTrigTables();
    InitFixedConstants();
  }
  void SetUp() override {
    GlScreenTest::SetUp();
    SetConfigDefaults();
    gRunMode = RunMode::kInteractive;
    gTextureCompression = 0;
    gForce32BitTextures = 0;
    ConstructMainView();
    gCurrentView = &gMainView;
    std::filesystem::create_directories(dir_ / "data/pic");
    world_.skyRadii[0] = 400.0f;
    world_.skyRadii[1] = 150.0f;
    world_.environments.resize(2);
    for (int i = 0; i < 2; ++i) {
      EnvironmentRecord& e = world_.environments[static_cast<size_t>(i)];
      std::snprintf(e.skyName, sizeof e.skyName, "tsky%d", i);
      const uint8_t a[4] = {200, 200, 200, 77};
      std::memcpy(e.colourA, a, 4);
    }
    gTrackWorld = &world_;
    Provider<WorldProvider>::Install(&ProgramWorld());
    FreshGraphics();
  }
  // Every material and texture made anew: the common ones (their pictures
  // are missing here) and nothing else.
  void FreshGraphics() {
    GfxReleaseResources(1);
    LoadCommonTextures();
    GfxEndRenderToTexture();  // the render targets were cleared through it
    reports_.messages.clear();
  }
  void TearDown() override {
    Provider<WorldProvider>::Install(nullptr);
    ReleaseEnvironmentTexture();
    gTrackWorld = nullptr;
    gConfig.skyRes = 2;
    gMaxTextureSize = savedLimit_;
    gTextureCompression = savedCompression_;
    gForce32BitTextures = savedForce32_;
  }
  void WriteSky(const char* name, const std::vector<uint8_t>& rgb, int n) {
    ASSERT_TRUE(kit::WriteRawColour(dir_ / ("data/pic/" + std::string(name) + ".raw"), n, rgb));
  }

  testsupport::TempDir dir_;
  testsupport::ScopedCwd cwd_{dir_.path()};
  testsupport::RecordingReports reports_;
  TrackWorld world_;
  int32_t savedLimit_ = gMaxTextureSize, savedCompression_ = gTextureCompression, savedForce32_ = gForce32BitTextures;
};

TEST_F(SkyTextures, ThePlainReflectionIsTheSecondLightHalvedAndCapped) {
  struct Case {
    int32_t light[3];
    uint8_t texel[3];
  } cases[] = {
      {{127, 64, 0}, {63, 32, 0}},
      {{600, 511, -8}, {255, 255, 0}},
  };
  for (const Case& c : cases) {
    std::memcpy(gMainView.sunLight, c.light, sizeof c.light);
    CreatePlainEnvironmentTexture();
    ASSERT_NE(gEnvironmentTexture, nullptr);
    EXPECT_EQ(gEnvironmentTexture->width, 8);
    EXPECT_EQ(gEnvironmentTexture->height, 8);
    const RgbaImage img = Texels(gEnvironmentTexture);
    ASSERT_EQ(img.width, 8);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x)
        for (int k = 0; k < 3; ++k) ASSERT_EQ(img.At(x, y)[k], c.texel[k]) << x << "," << y;
  }
  // One texture at a time: the release takes it from the registry.
  ReleaseEnvironmentTexture();
  EXPECT_EQ(gEnvironmentTexture, nullptr);
  EXPECT_EQ(GfxFindTexture("REFLECT~E"), nullptr);
  // When every texture went first, the release lets nothing go twice.
  CreatePlainEnvironmentTexture();
  GfxReleaseTextures(1);
  ReleaseEnvironmentTexture();
  EXPECT_EQ(gEnvironmentTexture, nullptr);
  // Without graphics there is none.
  gRunMode = RunMode::kNoGraphics;
  CreatePlainEnvironmentTexture();
  EXPECT_EQ(gEnvironmentTexture, nullptr);
}

TEST_F(SkyTextures, TheLightSchemeGivesTheReflectionWithinTheTextureLimit) {
  world_.configs.resize(1);
  world_.currentConfig = 1;
  TrackPath& path = world_.configs[0].path;
  path.nodes.resize(2);
  path.schemes.resize(2);
  path.schemes[1].width = 4;
  path.schemes[1].height = 2;
  for (uint32_t i = 0; i < 8; ++i) path.schemes[1].pixels.push_back(0xFF000000u | (i * 30) << 16 | 0x2211u);
  world_.SelectPaths();
  gMainView.sunLight[0] = 200;
  struct Case {
    int32_t environment, limit;
    bool fromScheme;
  } cases[] = {{1, 2048, true}, {0, 2048, false}, {1, 2, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.environment << " " << c.limit);
    world_.currentEnvironment = c.environment;
    gMaxTextureSize = c.limit;
    EXPECT_EQ(world_.CreateEnvironmentTexture(), c.environment == 0 || c.fromScheme);
    ASSERT_NE(gEnvironmentTexture, nullptr);
    const RgbaImage img = Texels(gEnvironmentTexture);
    if (c.fromScheme) {
      ASSERT_EQ(img.width, 4);
      ASSERT_EQ(img.height, 2);
      for (int i = 0; i < 8; ++i) {
        const uint8_t* p = img.At(i % 4, i / 4);
        EXPECT_EQ(p[0], 0x11);
        EXPECT_EQ(p[1], 0x22);
        EXPECT_EQ(p[2], i * 30);
      }
    } else {
      ASSERT_EQ(img.width, 8);  // the plain one
      EXPECT_EQ(img.At(3, 3)[0], 100);
    }
  }
}

TEST_F(SkyTextures, TheSkyPictureGivesTheSkyMaterialsColourAAndTheEnvironmentMaps) {
  WriteSky("tsky0", Solid(4, 30, 60, 90), 4);
  WriteSky("tsky0_E", Solid(4, 5, 6, 7), 4);
  struct Case {
    int32_t skyRes;
    TexFormat format;
  } cases[] = {{2, TEXFMT_X8R8G8B8}, {1, TEXFMT_R5G6B5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.skyRes);
    FreshGraphics();  // each case loads the pictures anew
    gConfig.skyRes = c.skyRes;
    gTextureCompression = 1;  // off for the sky's load only
    world_.LoadSkyTextures();
    EXPECT_EQ(gTextureCompression, 1);
    EXPECT_EQ(gForce32BitTextures, 0);
    ASSERT_NE(world_.skyMaterial, nullptr);
    ASSERT_NE(world_.skySecondMaterial, nullptr);
    NamedTexture* sky = world_.skyMaterial->texture;
    ASSERT_NE(sky, nullptr);
    EXPECT_STREQ(sky->name, "tsky0");
    EXPECT_EQ(sky->format, c.format);
    EXPECT_EQ(world_.skySecondMaterial->texture, sky);
    const uint8_t colourA[4] = {30, 60, 90, 77};  // the picture's mean, the fourth byte kept
    EXPECT_EQ(std::memcmp(world_.environments[0].colourA, colourA, 4), 0);
    ASSERT_NE(world_.environmentMaterial, nullptr);
    ASSERT_NE(world_.reflectionMaterial, nullptr);
    EXPECT_STREQ(world_.environmentMaterial->texture->name, "tsky0_E");
    EXPECT_EQ(world_.reflectionMaterial->texture, world_.environmentMaterial->texture);
    // The environment-mapped plain material takes the "_E" picture.
    EXPECT_EQ(gEnvPlainMaterial->secondTexture, world_.environmentMaterial->texture);
    // The sky dome draws with the plain material, the sun heading turning it.
    world_.environments[0].sunHeading = 0.75f;
    WorldSky drawn;
    ASSERT_TRUE(ProgramWorld().GetWorldSky(&drawn));
    EXPECT_EQ(drawn.material, world_.skyMaterial);
    EXPECT_FLOAT_EQ(drawn.angle, 0.75f);
    EXPECT_FLOAT_EQ(drawn.horizontalRadius, 400.0f);
    EXPECT_FLOAT_EQ(drawn.height, 150.0f);
  }
  EXPECT_TRUE(reports_.messages.empty());
  // Environment 1 has no pictures: no sky material, colour A as it was,
  // "Can't open :" for its "_E" picture and the plain environment map.
  world_.currentEnvironment = 1;
  world_.LoadSkyTextures();
  EXPECT_EQ(world_.skyMaterial, nullptr);
  EXPECT_EQ(world_.environmentMaterial, nullptr);
  EXPECT_EQ(world_.reflectionMaterial, nullptr);
  EXPECT_EQ(world_.environments[1].colourA[0], 200);
  ASSERT_EQ(reports_.messages.size(), 1u);
  EXPECT_EQ(reports_.messages[0], "Can't open : tsky1_E");
  EXPECT_EQ(gEnvPlainMaterial->secondTexture, GfxFindTexture("PLAIN~B"));
  // Without graphics nothing is loaded, and what was is let go.
  world_.currentEnvironment = 0;
  world_.LoadSkyTextures();
  ASSERT_NE(world_.skyMaterial, nullptr);
  gRunMode = RunMode::kNoGraphics;
  world_.LoadSkyTextures();
  EXPECT_EQ(world_.skyMaterial, nullptr);
  EXPECT_EQ(world_.environmentMaterial, nullptr);
}

TEST_F(SkyTextures, TheSkyIsThereAfterTheGraphicsWereReleasedAndAfterADeviceReset) {
  WriteSky("tsky0", Solid(4, 30, 60, 90), 4);
  world_.LoadSkyTextures();
  ASSERT_NE(world_.skyMaterial, nullptr);
  // The graphics go and come back (as a display change makes them): the
  // world takes its sky and surface materials again.
  GfxReleaseResources(1);
  ReloadGraphicsResources();
  NamedTexture* sky = GfxFindTexture("tsky0");
  ASSERT_NE(sky, nullptr);
  ASSERT_NE(world_.skyMaterial, nullptr);
  EXPECT_EQ(world_.skyMaterial->texture, sky);
  EXPECT_NE(sky->texture, nullptr);
  // After a device reset the shared sky texture is read from its file again.
  WriteSky("tsky0", Solid(4, 0, 250, 0), 4);
  world_.ReloadSkyTexture();
  EXPECT_EQ(world_.skyMaterial->texture, sky);
  EXPECT_EQ(Texels(sky).At(1, 1)[1], 250);
}

TEST_F(SkyTextures, SwitchingEnvironmentsReloadsOnlyForAnotherOne) {
  WriteSky("tsky0", Solid(4, 30, 60, 90), 4);
  WriteSky("tsky1", Solid(4, 90, 60, 30), 4);
  world_.currentEnvironment = 1;
  world_.LoadSkyTextures();
  NamedTexture* marker = nullptr;
  ASSERT_EQ(GfxCreateTexture("MARKER~T", 4, 4, TEXFMT_X8R8G8B8, &marker, 0, 1, 0), 0);
  world_.SetEnvironment(1);  // the current one: nothing is released
  EXPECT_EQ(GfxFindTexture("MARKER~T"), marker);
  world_.SetEnvironment(-5);  // clamped to 0: the graphics are made again
  EXPECT_EQ(world_.currentEnvironment, 0);
  EXPECT_EQ(GfxFindTexture("MARKER~T"), nullptr);
  ASSERT_NE(world_.skyMaterial, nullptr);
  EXPECT_STREQ(world_.skyMaterial->texture->name, "tsky0");
  world_.SetEnvironment(7);
  EXPECT_EQ(world_.currentEnvironment, 1);
  EXPECT_STREQ(world_.skyMaterial->texture->name, "tsky1");
}

TEST_F(SkyTextures, TheTextureStageLoadsTheSurfacesWithinTheBudgetAndGoesOnAtItsCounter) {
  testsupport::ScopedCwd sample(testsupport::SampleFolder());
  FreshGraphics();  // the common pictures of the sample folder
  gTrackWorld = nullptr;
  TrackWorld world;
  ASSERT_TRUE(world.Open(gTrackSites[0].name, gTrackSites[0].shortCode, 0, 0, 1, 0, 0));
  for (int calls = 0; world.loaderStage != 15 && calls < 40; ++calls) ASSERT_FALSE(world.LoadStep());
  const std::vector<WorldSurface>& surfaces = world.surfaces.surfaces;
  ASSERT_GE(surfaces.size(), 5u);
  // A record is chosen when it has its material; one with a picture then
  // shows the named texture, made on the device.
  auto loaded = [](const WorldSurface& s) {
    const NamedTexture* named = s.textureName[0] ? GfxFindTexture(s.textureName) : nullptr;
    return s.material && (!s.textureName[0] || (named && named->texture && s.material->texture == named));
  };
  for (const WorldSurface& s : surfaces) ASSERT_FALSE(s.material) << s.name;
  gLoadBudgetMs = 25;  // with the clock below: two records a call
  SteppingClock stepping;
  plat::ClockSource* was = plat::SetClockSource(&stepping);
  std::vector<int32_t> counters;
  for (int calls = 0; world.loaderStage == 15 && calls < 10; ++calls) {
    EXPECT_FALSE(world.LoadStep());
    if (world.loaderStage != 15) break;
    counters.push_back(world.stageItem);
    for (size_t i = 0; i < surfaces.size(); ++i)
      EXPECT_EQ(loaded(surfaces[i]), static_cast<int32_t>(i) < world.stageItem) << i;
  }
  plat::SetClockSource(was);
  gLoadBudgetMs = 50;
  std::vector<int32_t> expected;
  for (int32_t n = 2; n < static_cast<int32_t>(surfaces.size()); n += 2) expected.push_back(n);
  EXPECT_EQ(counters, expected);
  EXPECT_EQ(world.loaderStage, 16);
  EXPECT_EQ(world.stageItem, 0);
  for (const WorldSurface& s : surfaces) EXPECT_TRUE(loaded(s)) << s.name;
}

TEST_F(SkyTextures, TheSkyDomeAlone) {
  // Bands of colour across the picture and a dark corner: the polar map
  // and the turn by the sun heading both show.
  constexpr int n = 16;
  std::vector<uint8_t> rgb;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const bool corner = x < 5 && y < 5;
      rgb.insert(rgb.end(), {static_cast<uint8_t>(corner ? 20 : 40 + 12 * y), static_cast<uint8_t>(corner ? 20 : 90 + 8 * x),
                             static_cast<uint8_t>(corner ? 40 : 230)});
    }
  WriteSky("tsky0", rgb, n);
  world_.environments[0].sunHeading = 0.6f;
  world_.LoadSkyTextures();
  ASSERT_NE(world_.skyMaterial, nullptr);
  gHazeEnabled = 0;
  GfxSetFogEnabled(0);
  gDisplayWidth = kW, gDisplayHeight = kH;
  gFovFactor = 1.6f;
  gOrthoSize = 0;
  gViewportMode = 0;
  // From the ground toward the dark corner, the horizon low in the picture.
  gMainView.position = {0, 0, 2 * 65536};
  gMainView.backDir = {-65536, 12000, -16000};
  gMainView.backDir.Normalize();
  UpdateViewMatrix();
  auto frame = [&] {
    GfxSetBlendMode(0, 1, 1, 1);
    GfxSetViewport(0, 0, 0, 0);
    GfxBeginScene();
    GfxClear(0xFF000000u, 3);
    DrawWorldSky(0);
    std::vector<uint8_t> got = testsupport::ScreenRgb();
    GfxEndScene();
    return got;
  };
  const std::vector<uint8_t> sky = frame();
  testsupport::ExpectMatchesGolden(sky, kW, kH, testsupport::GoldenFile(__FILE__, "sky_dome.ppm"),
                                   "/tmp/vtl_got_sky_dome.ppm");
  world_.environments[0].sunHeading = 2.0f;
  EXPECT_NE(frame(), sky);
}

}  // namespace
