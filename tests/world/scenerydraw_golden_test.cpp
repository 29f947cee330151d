// The scenery drawn together offscreen through the world's drawing: a tree,
// a row of spectators and a banner under the sky dome, from pictures and
// figures made here. Compared with the golden picture (+-2) over the part of
// the frame that holds them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/config.h"
#include "base/fixedmath.h"
#include "base/runstate.h"
#include "base/texts.h"
#include "gfx/batch.h"
#include "gfx/device.h"
#include "gfx/display.h"
#include "gfx/frame.h"
#include "gfx/gametextures.h"
#include "gfx/material.h"
#include "gfx/scenemisc.h"
#include "gfx/skins.h"
#include "gfx/states.h"
#include "gfx/transform.h"
#include "gfx/view.h"
#include "kit/meshes.h"
#include "kit/textures.h"
#include "scene/cardraw.h"
#include "scene/humans.h"
#include "support/gfx/gl_screen.h"
#include "support/test_support.h"
#include "world/banner.h"
#include "world/crowd.h"
#include "world/sway.h"
#include "world/trackworld.h"
#include "world/tree.h"
#include "world/worldprovider.h"

namespace {

constexpr int32_t kOne = 65536;
// The crop: the rows and columns that hold the sky's horizon, the tree, the
// spectators and the banner.
constexpr int kCropX = 4, kCropY = 8, kCropW = 124, kCropH = 94;

// n x n pixels from a colour of each pixel.
template <typename Colour>
std::vector<uint8_t> Picture(int n, Colour colour) {
  std::vector<uint8_t> rgb;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const std::array<uint8_t, 3> c = colour(x, y);
      rgb.insert(rgb.end(), c.begin(), c.end());
    }
  return rgb;
}

class SceneryDrawGolden : public testsupport::GlScreenTest<160, 120> {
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
    gConfig.shadowMode = 0;
    gTextureCompression = 0;
    gHazeEnabled = 0;
    GfxSetFogEnabled(0);
    gDisplayWidth = kW, gDisplayHeight = kH;
    gFovFactor = 1.2f;
    gOrthoSize = 0;
    gViewportMode = 0;
    gLodScale = 1.0f;
    ConstructMainView();
    SetViewLightingFromSettings();
    gCurrentView = &gMainView;
    WritePictures();
    GfxReleaseResources(1);
    LoadCommonTextures();  // the leaves from the picture written here
    GfxEndRenderToTexture();
    InitSwaySphere();
    gTrackWorld = &world_;
    Provider<WorldProvider>::Install(&ProgramWorld());
    world_.skyRadii[0] = 400.0f;
    world_.skyRadii[1] = 150.0f;
    world_.environments.resize(1);
    std::snprintf(world_.environments[0].skyName, sizeof world_.environments[0].skyName, "%s", "gsky");
    world_.environments[0].sunHeading = 0.3f;
    world_.LoadSkyTextures();
    MakeFigures();
  }
  void TearDown() override {
    world_.objects.clear();
    gHumanSystem.Free();
    Provider<WorldProvider>::Install(nullptr);
    ReleaseEnvironmentTexture();
    gTrackWorld = nullptr;
    GfxReleaseResources(1);
    gTextureCompression = savedCompression_;
  }

  // The sky (blue to a pale horizon), a leaf of alpha-tested cut-outs and a
  // banner of red and white stripes with a dark border.
  void WritePictures() {
    const std::string pic = dir_.path() + "/data/pic/";
    ASSERT_TRUE(kit::WriteRawColour(pic + "gsky.raw", 16, Picture(16, [](int, int y) {
      return std::array<uint8_t, 3>{static_cast<uint8_t>(60 + 8 * y), static_cast<uint8_t>(110 + 7 * y), 235};
    })));
    ASSERT_TRUE(kit::WriteRawColour(pic + "LEAF1.raw", 16, Picture(16, [](int x, int y) {
      return std::array<uint8_t, 3>{40, static_cast<uint8_t>(110 + 4 * x), static_cast<uint8_t>(30 + 2 * y)};
    })));
    std::vector<uint8_t> alpha;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) alpha.push_back(((x / 4 + y / 4) % 3) == 2 ? 0 : 255);
    ASSERT_TRUE(kit::WriteRawAlpha(pic + "LEAF1ATEST.raw", 16, alpha));
    ASSERT_TRUE(kit::WriteRawColour(pic + "gbanner.raw", 16, Picture(16, [](int x, int y) {
      if (x == 0 || y == 0 || x == 15 || y == 15) return std::array<uint8_t, 3>{20, 20, 60};
      return (y / 3) % 2 ? std::array<uint8_t, 3>{230, 230, 230} : std::array<uint8_t, 3>{210, 30, 30};
    })));
  }

  // The kit's track-side figure alone, made a crowd figure of scale 1 whose
  // skeleton's one pose set is the still pose, of crowd class 1.
  void MakeFigures() {
    HumanFile f = kit::MakeHumanFile();
    auto track = std::find_if(f.figures.begin(), f.figures.end(),
                              [](const FigureRecord& r) { return (r.flags & kFigureTrackSide) != 0; });
    ASSERT_NE(track, f.figures.end());
    FigureRecord crowd = std::move(*track);
    crowd.flags = kFigureCrowd;
    crowd.value = 1.0f;
    HumanSkeleton& sk = f.skeletons[crowd.skeleton];
    ASSERT_GT(sk.animationCount, 0);
    PoseSet standing;
    standing.value = 1u << 1;
    standing.a = sk.animations[0];
    sk.poseSets.clear();
    sk.poseSets.push_back(std::move(standing));
    f.figures.clear();
    f.figures.push_back(std::move(crowd));
    gHumanSystem.Free();
    gHumanSystem.file = std::move(f);
    gHumanSystem.BuildFigures();
    gHumanSystem.loaded = 1;
  }

  void Scenery() {
    auto tree = std::make_unique<TreeObject>(-3 * kOne, 2 * kOne);
    tree->seed = 12;
    tree->leafCount = 32;
    tree->trunkLength = 3.0f;
    tree->trunkWidth = 0.4f;
    tree->leafTexture = 1;
    tree->leafWidth = 2.0f;
    world_.objects.push_back(std::move(tree));

    auto row = std::make_unique<CrowdObject>(2 * kOne, -2 * kOne);
    row->length = 4.0f;
    row->poseClass = 1;
    world_.objects.push_back(std::move(row));

    WorldSurface s;
    s.material = GfxGetMaterial("gbanner", 0, 0, 1, 0, nullptr);
    for (uint8_t& c : s.lit) c = 255;
    world_.surfaces.surfaces.push_back(s);
    auto banner = std::make_unique<BannerObject>(FloatToFixed(1.5f), 3 * kOne);
    banner->topHeight = 4.0f;
    banner->width = 3.0f;
    banner->height = 1.5f;
    world_.objects.push_back(std::move(banner));

    for (auto& o : world_.objects) o->Prepare();
    gWorldRandom = 321;
    static_cast<CrowdObject&>(*world_.objects[1]).Populate(1.0f, gHumanSystem);
  }

  // The sky, then the world's objects, as the session's frame draws them.
  std::vector<uint8_t> Frame() {
    GfxSetBlendMode(0, 1, 1, 1);
    GfxSetViewport(0, 0, 0, 0);
    GfxBeginScene();
    GfxClear(0xFF3A5A2Au, 3);  // the ground below the dome's rim
    DrawWorldSky(0);
    gDepthSortList.Clear();
    world_.Draw(nullptr, 0, 0, 0, 0, nullptr);
    std::vector<uint8_t> rgb = testsupport::ScreenRgb();
    GfxEndScene();
    return rgb;
  }

  testsupport::TempDir dir_;
  testsupport::ScopedCwd cwd_{[this] {
    std::filesystem::create_directories(dir_.path() + "/data/pic");
    return dir_.path();
  }()};
  TrackWorld world_;
  int32_t savedCompression_ = gTextureCompression;
};

TEST_F(SceneryDrawGolden, ATreeACrowdAndABannerUnderTheSky) {
  ASSERT_NE(world_.skyMaterial, nullptr);
  Scenery();
  ASSERT_EQ(static_cast<const CrowdObject&>(*world_.objects[1]).spectatorCount, 5u);
  // From 18 m before the row, 1.8 m up, looking a little up at the crown.
  gMainView.position = {0, -20 * kOne, FloatToFixed(1.8f)};
  gMainView.backDir = {0, -20 * kOne, -FloatToFixed(3.0f)};
  gMainView.backDir.Normalize();
  UpdateViewMatrix();
  const std::vector<uint8_t> rgb = Frame();
  std::vector<uint8_t> crop;
  for (int y = kCropY; y < kCropY + kCropH; ++y)
    crop.insert(crop.end(), rgb.begin() + (y * kW + kCropX) * 3, rgb.begin() + (y * kW + kCropX + kCropW) * 3);
  testsupport::ExpectMatchesGolden(crop, kCropW, kCropH, testsupport::GoldenFile(__FILE__, "scenery.ppm"),
                                   "/tmp/vtl_got_scenery.ppm");
}

}  // namespace
