// The kit sites as a driver sees them from the first grid place, at
// 1280 x 720 through the world's track draw with its meshes, compared with
// one golden picture a site (+-2).
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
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
#include "gfx/model.h"
#include "gfx/scenemisc.h"
#include "gfx/states.h"
#include "gfx/transform.h"
#include "gfx/view.h"
#include "scene/cardraw.h"
#include "support/gfx/gl_screen.h"
#include "support/test_support.h"
#include "world/sites.h"
#include "world/trackworld.h"
#include "world/worldprovider.h"

namespace {

// Loads each site in turn, sets the view at its first grid place, draws one frame and compares the
// pixels. Suite setup prepares the tables and common textures once, while the per-test setup
// resets the global settings and view that shape the picture. One world is alive at a time: it is
// loaded, drawn and released, along with its models, before the next.
class SiteGolden : public testsupport::GlScreenTest<1280, 720> {
 protected:
  static void SetUpTestSuite() {
    SetConfigDefaults();
    ResetTexts();
    // This static function hides the base class's one, so the base setup has to be called by name.
    GlScreenTest::SetUpTestSuite();
    InitTrigTables();
    InitFixedConstants();
    // Local to this function; each test makes its own scope for loading the worlds.
    testsupport::ScopedCwd cwd(testsupport::SampleFolder());
    LoadCommonTextures();
    GfxEndRenderToTexture();
  }

  void SetUp() override {
    GlScreenTest::SetUp();
    cwd_ = std::make_unique<testsupport::ScopedCwd>(testsupport::SampleFolder());
    SetConfigDefaults();
    gRunMode = RunMode::kInteractive;
    // Shadows, haze and fog are set to 0 explicitly, so the picture does not depend on what
    // earlier code left in these globals.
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
  }
  void TearDown() override {
    world_.reset();
    gTrackWorld = nullptr;
    GfxReleaseModels();
    cwd_.reset();
  }

  std::unique_ptr<testsupport::ScopedCwd> cwd_;
  std::unique_ptr<TrackWorld> world_;
};

TEST_F(SiteGolden, EverySiteFromItsFirstGridPlace) {
  for (int i = 0; i < kTrackSiteRows; ++i) {
    const TrackSite& site = gTrackSites[i];
    SCOPED_TRACE(site.name);
    world_ = std::make_unique<TrackWorld>();
    ASSERT_TRUE(world_->Open(site.name, site.shortCode, 1, 0, 1, 0, 0));
    // LoadStep returns true once loading has ended; the bound stops a loader that never finishes
    // from hanging the test.
    for (int calls = 0; calls < 400 && !world_->LoadStep(); ++calls) {
    }
    ASSERT_EQ(world_->loadFailed, 0) << world_->errorLine;
    ASSERT_NE(world_->startGrid, nullptr);
    // A driver's eye 1.1 m above the first place, looking 40 m ahead along
    // the grid's heading (the grid faces along (-sin, cos)) and a little down.
    int32_t place[3];
    float heading = 0;
    world_->startGrid->GetPlace(0, place, &heading);
    // Heading 0 looks along +y, and pi/2 along -x.
    const float ax = -std::sin(heading), ay = std::cos(heading);
    const FixedVec3 eye{place[0], place[1], FloatToFixed(1.1f)};
    const FixedVec3 target{place[0] + FloatToFixed(40.0f * ax), place[1] + FloatToFixed(40.0f * ay), 0};
    gMainView.position = eye;
    // The view stores the direction from target back to eye. For heading 0 that is (0, -40, 1.1) m
    // before normalising, a downward look of about 1.6 degrees.
    gMainView.backDir = {eye.x - target.x, eye.y - target.y, eye.z - target.z};
    gMainView.backDir.Normalize();
    UpdateViewMatrix();
    GfxSetBlendMode(0, 1, 1, 1);
    GfxSetViewport(0, 0, 0, 0);
    GfxBeginScene();
    GfxClear(0xFF6080A0u, 3);
    // The list is global and outlives each world, so it is emptied before every site's draw.
    gDepthSortList.Clear();
    ProgramWorld().DrawTrackWorld(TrackDrawRequest{});
    const std::vector<uint8_t> rgb = testsupport::ScreenRgb();
    GfxEndScene();
    const std::string name = std::string("site_") + site.shortCode + ".ppm";
    testsupport::ExpectMatchesGolden(rgb, kW, kH, testsupport::GoldenFile(__FILE__, name), "/tmp/vtl_got_" + name);
    // Released here because the assignment at the top of the loop would build the next world
    // before destroying this one.
    world_.reset();
    GfxReleaseModels();
  }
}

}  // namespace
