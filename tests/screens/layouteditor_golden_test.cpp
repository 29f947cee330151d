// The layout editor's 3-D drawing alone on the GL screen, compared with
// stored pictures (within 2 per channel): the markers of a start position, a
// finish line and a checkpoint, the rings of a restricted area and a route
// checker, the measuring posts, and the preview at the cursor: the selected
// model's mesh, or in the circle tab a restricted area's ring with its
// marshal. Set VTL_UPDATE_GOLDEN=1 to write the pictures again after a
// deliberate change.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/qmeobject.h"
#include "gfx/batch.h"
#include "gfx/gametextures.h"
#include "gfx/states.h"
#include "kit/meshes.h"
#include "scene/humans.h"
#include "screens/layouteditor_fixture.h"
#include "support/gfx/gl_screen.h"
#include "support/test_support.h"

namespace {

using worldfix::Fx;

class LayoutEditorPicture : public editorfix::LayoutEditorScreen {
 protected:
  static constexpr int kW = 200, kH = 150;
  static void SetUpTestSuite() {
    ASSERT_EQ(testsupport::OpenGlScreen(kW, kH), "");
    testsupport::ScopedCwd cwd(testsupport::SampleFolder());  // the common textures' pictures
    LoadCommonTextures();
    GfxEndRenderToTexture();
  }
  static void TearDownTestSuite() { testsupport::CloseGlScreen(); }
  void SetUp() override {
    ASSERT_NE(gD3DDevice, nullptr) << "no GL device";
    LayoutEditorScreen::SetUp();
    // Grey light from the sky and the ground, the sun high in front.
    for (int k = 0; k < 3; ++k) gMainView.ambientColour[k] = 190, gMainView.groundColour[k] = 110;
    gMainView.sunDir = {0, -30000, 58000};
    SetViewLightingFromSettings();
    // The kit's figures: the world poses its three marshals from them.
    gHumanSystem.Free();
    gHumanSystem.file = kit::MakeHumanFile();
    gHumanSystem.BuildFigures();
    gHumanSystem.loaded = 1;
    world_.CreateObjectInstances(gHumanSystem);
    // The barrier is the kit's barrier block mesh.
    SharedModelRecord& barrier = world_.sharedModels[kBarrier];
    barrier.kind = 0;
    barrier.shape.reset();
    barrier.model = std::make_unique<QmeObject>(kit::MakeBarrierBlockModel());
    // The high view 16 m up, looking down at a slant, the cursor right of
    // the middle of the screen.
    gEditorView.cameraHeight = 16.0f;
    gMainView.pitch = 0x3000;
    editor_->camera.moved = 1;
    for (int i = 0; i < 60; ++i) Frame();
    gMouseHoverX = 480;
    Place(kCursorStart, -5.0f, -11.0f, 0.0f);
    Place(kCursorFinish, 5.0f, -11.0f, 0.6f);
    Place(kCursorFinish + 1, 0.0f, -13.0f, 0.0f);
    editor_->selectedType = 0;
    editor_->marshalFigure = 1;
    Place(kCursorCircle, -5.0f, -4.5f, 0.0f);
    editor_->selectedType = 1;
    Place(kCursorCircle, 5.0f, -4.5f, 0.0f);
  }
  void TearDown() override {
    world_.ReleaseObjectInstances();
    world_.ReleaseObjectMeshes();
    gHumanSystem.Free();
    LayoutEditorScreen::TearDown();
  }
  // A layout object or circle of the editor's choices at a point.
  void Place(int32_t kind, float x, float y, float heading) {
    editor_->heading = heading;
    editor_->checkpointWidth = 4.0f;
    const int32_t point[3] = {Fx(x), Fx(y), Fx(0.1f)};
    LayoutObjectRecord r;
    ASSERT_TRUE(MakeCursorRecordAt(*editor_, point, kind, &r));
    bool rebuild = false, start = false;
    ASSERT_EQ(AddLayoutObject(r, false, false, &rebuild, &start, 0), 1) << kind;
  }
  std::vector<uint8_t> Draw() {
    GfxSetBlendMode(0, 1, 1, 1);
    GfxSetViewport(0, 0, 0, 0);
    GfxBeginScene();
    GfxClear(0xFF404850u, 3);
    LayoutEditorDraw3D(editor_);
    std::vector<uint8_t> rgb = testsupport::ScreenRgb();
    GfxEndScene();
    return rgb;
  }
};

TEST_F(LayoutEditorPicture, MarkersRingsPostsAndThePreviewAtTheCursor) {
  struct Case {
    const char* golden;
    int32_t tab, selectedType, measure;
  };
  const Case cases[] = {
      {"editor_model.ppm", 3, kBarrier, 1},            // the barrier's mesh turned 0.8, two posts
      {"editor_marshal.ppm", kEditorCircleTab, 0, 0},  // a restricted area, its marshal pointing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.golden);
    editor_->tab = c.tab;
    editor_->selectedType = c.selectedType;
    editor_->selectedObject = -1;
    editor_->heading = 0.8f;
    editor_->marshalFigure = 2;
    editor_->checkpointWidth = 4.0f;
    editor_->measureState = c.measure;
    const int32_t first[3] = {Fx(3.0f), Fx(-7.0f), Fx(0.1f)};
    for (int k = 0; k < 3; ++k) editor_->measure[0][k] = first[k];
    testsupport::ExpectMatchesGolden(Draw(), kW, kH, testsupport::GoldenFile(__FILE__, c.golden),
                                     std::string("/tmp/vtl_got_") + c.golden);
    if (c.measure) EXPECT_EQ(editor_->measureState, 2);  // the second post follows the cursor
  }
}

}  // namespace
