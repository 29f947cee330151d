// Pictures of the sample site drawn offscreen through the world's track draw:
// from its track camera with the world vertex buffers and with "Simple
// Track " 2 (own render objects only), and a start light with its first two
// red lamps lit. Compared with the golden pictures (+-2).
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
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
#include "gfx/model.h"
#include "gfx/scenemisc.h"
#include "gfx/states.h"
#include "gfx/transform.h"
#include "gfx/view.h"
#include "platform/gldevice.h"
#include "platform/window.h"
#include "support/gfx/gl_screen.h"
#include "support/test_support.h"
#include "scene/cardraw.h"
#include "world/sites.h"
#include "world/trackworld.h"
#include "world/worldprovider.h"

namespace {

class WorldDrawGolden : public testsupport::GlScreenTest<160, 120> {
 protected:
  static void SetUpTestSuite() {
    SetConfigDefaults();
    ResetTexts();
    GlScreenTest::SetUpTestSuite();
    InitTrigTables();
    InitFixedConstants();
    testsupport::ScopedCwd cwd(testsupport::SampleFolder());  // the common textures' pictures
    LoadCommonTextures();
    GfxEndRenderToTexture();  // the render targets were cleared through it
  }

  void SetUp() override {
    GlScreenTest::SetUp();
    cwd_ = std::make_unique<testsupport::ScopedCwd>(testsupport::SampleFolder());
    InitTrigTables();
    InitFixedConstants();
    SetConfigDefaults();
    gRunMode = RunMode::kInteractive;  // a normal window: the lamp objects are refreshed
    gConfig.shadowMode = 0;
    gHazeEnabled = 0;
    GfxSetFogEnabled(0);
    gDisplayWidth = kW, gDisplayHeight = kH;
    gFovFactor = 1.5f;
    gOrthoSize = 0;
    gViewportMode = 0;
    gLodScale = 1.0f;
    ConstructMainView();
    SetViewLightingFromSettings();
  }
  void TearDown() override {
    world_.reset();
    gTrackWorld = nullptr;
    gCardConfig.simpleTrack = 0;
    GfxReleaseModels();
    cwd_.reset();
  }

  // The sample site with its meshes, every stage run.
  void Load(int32_t simpleTrack) {
    gCardConfig.simpleTrack = simpleTrack;
    world_ = std::make_unique<TrackWorld>();
    ASSERT_TRUE(world_->Open(gTrackSites[0].name, gTrackSites[0].shortCode, 1, 0, 1, 0, 0));
    for (int calls = 0; calls < 400 && !world_->LoadStep(); ++calls) {
    }
    ASSERT_EQ(world_->loadFailed, 0) << world_->errorLine;
    ASSERT_EQ(world_->loaderStage, 0);
  }
  void Look(FixedVec3 eye, FixedVec3 target) {
    gMainView.position = eye;
    gMainView.backDir = {eye.x - target.x, eye.y - target.y, eye.z - target.z};
    gMainView.backDir.Normalize();
    UpdateViewMatrix();
  }
  // One frame of the track draw through the world's provider.
  std::vector<uint8_t> Frame() {
    GfxSetBlendMode(0, 1, 1, 1);
    GfxSetViewport(0, 0, 0, 0);
    GfxBeginScene();
    GfxClear(0xFF6080A0u, 3);
    gDepthSortList.Clear();
    ProgramWorld().DrawTrackWorld(TrackDrawRequest{});
    std::vector<uint8_t> rgb = testsupport::ScreenRgb();
    GfxEndScene();
    return rgb;
  }
  static std::string Golden(const char* name) { return testsupport::GoldenFile(__FILE__, name); }

  std::unique_ptr<testsupport::ScopedCwd> cwd_;
  std::unique_ptr<TrackWorld> world_;
};

constexpr int32_t kOne = 65536;

TEST_F(WorldDrawGolden, TheSiteFromItsTrackCameraWithBuffersAndWithout) {
  struct Case {
    int32_t simpleTrack;
    const char* golden;
    bool buffers;
  };
  for (const Case& c : {Case{0, "world_buffers.ppm", true}, Case{2, "world_simple2.ppm", false}}) {
    // The site's track camera stands at (0, 20), 6 m up; zoomed in, it looks
    // over the pit lane, the cones, the start lights and the barriers.
    Load(c.simpleTrack);
    gFovFactor = 0.6f;
    EXPECT_EQ(!world_->worldModels.empty(), c.buffers) << c.golden;
    Look({0, 20 * kOne, 6 * kOne}, {0, -26 * kOne, 0});
    const std::vector<uint8_t> rgb = Frame();
    testsupport::ExpectMatchesGolden(rgb, kW, kH, Golden(c.golden), std::string("/tmp/vtl_got_") + c.golden);
    world_.reset();
    GfxReleaseModels();
  }
}

TEST_F(WorldDrawGolden, TheFirstTwoRedLampsLit) {
  Load(0);
  // Lamp state 2: the first two red groups on; the drawing builds the start
  // lights again with their lamps' colours.
  ASSERT_EQ(world_->startLightCount, 2);
  world_->LampsOff();
  world_->startLightState = 2;
  world_->SetLampGroup(0, true);
  world_->SetLampGroup(1, true);
  world_->RefreshLampObjects();
  Look({-9 * kOne, -26 * kOne, FloatToFixed(4.3f)}, {-9 * kOne, -20 * kOne, 4 * kOne});
  testsupport::ExpectMatchesGolden(Frame(), kW, kH, Golden("world_lamps.ppm"), "/tmp/vtl_got_world_lamps.ppm");
}

TEST_F(WorldDrawGolden, RubberLaidAlongThePathsFirstNodes) {
  Load(0);
  ASSERT_NE(world_->aiPath, nullptr);
  // Rubber on the first two nodes, dark in the middle, light at the sides.
  for (int i = 0; i < 2; ++i) {
    PathNode& n = world_->aiPath->nodes[static_cast<size_t>(i)];
    n.samples[0].value = n.samples[2].value = 0.4f;
    n.samples[1].value = 1.0f;
    n.ProjectSamplePoints(nullptr);
  }
  ASSERT_NE(world_->aiPath->nodes[0].samples[1].colour, 0u);  // on the road
  Look({120 * kOne, -16 * kOne, 8 * kOne}, {116 * kOne, 16 * kOne, 0});
  const std::vector<uint8_t> rubber = Frame();
  testsupport::ExpectMatchesGolden(rubber, kW, kH, Golden("world_rubber.ppm"), "/tmp/vtl_got_world_rubber.ppm");
  // "No Rubber " 2 leaves the road bare: the marks are what differs.
  gConfig.noRubber = 2;
  const std::vector<uint8_t> bare = Frame();
  int darker = 0;
  for (size_t i = 0; i < rubber.size(); ++i) darker += rubber[i] + 4 < bare[i];
  EXPECT_GT(darker, 100);
  // Each point is drawn in its own colour, not its alpha alone.
  gConfig.noRubber = 0;
  for (int i = 0; i < 2; ++i)
    for (RubberSample& sample : world_->aiPath->nodes[static_cast<size_t>(i)].samples)
      sample.colour = (sample.colour & 0xFF000000u) | 0x00FF0000u;
  const std::vector<uint8_t> red = Frame();
  int redder = 0;
  for (size_t i = 0; i + 2 < red.size(); i += 3)
    redder += red[i] > rubber[i] + 20 && red[i] > red[i + 1] + 20;
  EXPECT_GT(redder, 30);

}

}  // namespace
