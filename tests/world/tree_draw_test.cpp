// A tree drawn through the world's drawing on the GL screen: "No Trees "
// as the pass sees it (the mirror pass doubles it), the leaves against the
// bare wood, and leaf pictures and rows outside their tables.
#include <gtest/gtest.h>

#include <memory>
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
#include "gfx/scenemisc.h"
#include "gfx/states.h"
#include "gfx/transform.h"
#include "gfx/view.h"
#include "scene/cardraw.h"
#include "support/gfx/gl_screen.h"
#include "support/test_support.h"
#include "world/sway.h"
#include "world/trackworld.h"
#include "world/tree.h"

namespace {

constexpr int32_t kOne = 65536;
constexpr uint32_t kSky = 0xFF6080A0u;

class TreeDraw : public testsupport::GlScreenTest<96, 96> {
 protected:
  static void SetUpTestSuite() {
    SetConfigDefaults();
    ResetTexts();
    GlScreenTest::SetUpTestSuite();
    InitTrigTables();
    InitFixedConstants();
    testsupport::ScopedCwd cwd(testsupport::SampleFolder());  // the leaf pictures
    LoadCommonTextures();
    GfxEndRenderToTexture();
  }

  void SetUp() override {
    GlScreenTest::SetUp();
    SetConfigDefaults();
    gRunMode = RunMode::kInteractive;
    gConfig.shadowMode = 0;
    gHazeEnabled = 0;
    GfxSetFogEnabled(0);
    gDisplayWidth = kW, gDisplayHeight = kH;
    gFovFactor = 1.0f;
    gOrthoSize = 0;
    gViewportMode = 0;
    gLodScale = 1.0f;
    ConstructMainView();
    SetViewLightingFromSettings();
    InitSwaySphere();
    // A tree 14 m ahead of the eye, seen from 4 m up.
    gMainView.position = {0, -14 * kOne, 4 * kOne};
    gMainView.backDir = {0, -14 * kOne, 0};
    gMainView.backDir.Normalize();
    UpdateViewMatrix();
  }

  TreeObject& Plant(uint32_t picture = 1, float leafWidth = 2.0f) {
    world_.objects.clear();
    auto tree = std::make_unique<TreeObject>(0, 0);
    tree->seed = 12;
    tree->leafCount = 32;
    tree->trunkLength = 3.0f;
    tree->trunkWidth = 0.4f;
    tree->leafTexture = picture;
    tree->leafWidth = leafWidth;
    tree->Prepare();
    TreeObject& t = *tree;
    world_.objects.push_back(std::move(tree));
    return t;
  }

  // The pixels that are not the sky after one draw of the world.
  int Covered() {
    GfxSetBlendMode(0, 1, 1, 1);
    GfxSetViewport(0, 0, 0, 0);
    GfxBeginScene();
    GfxClear(kSky, 3);
    gDepthSortList.Clear();
    world_.Draw(nullptr, 0, 0, 0, 0, nullptr);
    const std::vector<uint8_t> rgb = testsupport::ScreenRgb();
    GfxEndScene();
    int covered = 0;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3)
      covered += rgb[i] != 0x60 || rgb[i + 1] != 0x80 || rgb[i + 2] != 0xA0;
    return covered;
  }

  TrackWorld world_;
};

TEST_F(TreeDraw, NoTreesOneHidesTreesInTheMirrorOnly) {
  Plant();
  struct Case {
    int32_t noTrees;
    bool drawn;
  } cases[] = {
      {0, true},   // main pass, trees on
      {1, true},   // main pass at 1
      {2, false},  // 1 doubled: the mirror pass
      {0, true},   // 0 doubled
      {4, false},  // 2 doubled
  };
  for (const Case& c : cases) {
    gConfig.noTrees = c.noTrees;
    EXPECT_EQ(Covered() > 20, c.drawn) << c.noTrees;
    EXPECT_EQ(gTreesOff, 0);  // only while the objects are drawn
  }
}

TEST_F(TreeDraw, LeavesOnlyWithAPictureAndARowOfTheirTables) {
  Plant(1, 2.0f);
  const int leafy = Covered();
  Plant(1, 0.0f);
  const int bare = Covered();
  EXPECT_GT(bare, 20);  // trunk and branches
  EXPECT_GT(leafy, bare + 100);
  // A picture past the four and a leaf row past the sphere draw the wood only.
  Plant(7, 2.0f);
  EXPECT_EQ(Covered(), bare);
  TreeObject& t = Plant(1, 2.0f);
  t.flags = 1;
  t.leafRow = 40;
  t.Prepare();
  EXPECT_EQ(Covered(), bare);
  t.leafRow = 3;
  t.Prepare();
  EXPECT_GT(Covered(), bare + 100);
}

}  // namespace
