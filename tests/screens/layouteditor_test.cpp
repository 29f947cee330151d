// The layout editor over a small flat world with a straight path: the
// cursor record of each kind, the edit keys acting once per press with
// their refusals, the keys held back while a box is open or the interface
// is hidden, the route index and the selection by marker.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "screens/layouteditor_fixture.h"

namespace {

using editorfix::LayoutEditorScreen;
using worldfix::Fx;

// The table: each kind's flags, index and heading byte for a width and a
// heading; the halving rounds to even.
TEST(LayoutCursorRecord, KindsTakeHalfTheWidthAndTheHeading) {
  struct Case {
    int32_t kind;
    float width;
    int32_t selectedType, marshal;
    uint8_t flags, index, heading;
  };
  const float heading = 0.5f;
  const uint8_t byte = LayoutHeadingByte(heading);
  const Case cases[] = {
      {kCursorPlain, 7.0f, 3, 0, 0x00, 3, byte},
      {kCursorStart, 7.0f, -1, 0, 0x80, 0, byte},
      {kCursorFinish, 7.0f, -1, 0, 0x80 + (4 << 2) + 0, 0, byte},  // 3.5 -> 4
      {kCursorFinish, 5.0f, -1, 0, 0x80 + (2 << 2) + 0, 0, byte},  // 2.5 -> 2
      {3, 6.0f, -1, 0, 0x80 + (3 << 2) + 1, 0, byte},
      {kCursorCheckpoint3, 30.0f, -1, 0, 0x80 + (15 << 2) + 3, 0, byte},
      {kCursorCircle, 7.0f, 0, 2, 0x80 + 2 + (4 << 2), kLayoutCircleIndex, byte},  // restricted, figure 2
      {kCursorCircle, 5.0f, 1, 3, (2 << 2), kLayoutCircleIndex, 0},               // route checker
  };
  for (const Case& c : cases) {
    LayoutEditor e;
    e.checkpointWidth = c.width;
    e.heading = heading;
    e.selectedType = c.selectedType;
    e.marshalFigure = c.marshal;
    const int32_t point[3] = {Fx(10.5f), Fx(-3.25f), Fx(0.5f)};
    LayoutObjectRecord r;
    ASSERT_TRUE(MakeCursorRecordAt(e, point, c.kind, &r)) << c.kind;
    EXPECT_EQ(r.x, 168) << c.kind;  // 1/16 m
    EXPECT_EQ(r.y, -52) << c.kind;
    EXPECT_EQ(r.z, 2) << c.kind;  // 1/4 m
    EXPECT_EQ(r.flags, c.flags) << c.kind << " width " << c.width;
    EXPECT_EQ(r.index, c.index) << c.kind;
    EXPECT_EQ(r.heading, c.heading) << c.kind;
  }
}

TEST(LayoutCursorRecord, PointsBeyond2048MetresMakeNoRecord) {
  LayoutEditor e;
  LayoutObjectRecord r;
  for (float x : {2048.0f, -2048.0f}) {
    const int32_t across[3] = {Fx(x), 0, 0}, along[3] = {0, Fx(x), 0};
    EXPECT_FALSE(MakeCursorRecordAt(e, across, kCursorStart, &r)) << x;
    EXPECT_FALSE(MakeCursorRecordAt(e, along, kCursorStart, &r)) << x;
  }
  const int32_t inside[3] = {Fx(2047.9f), Fx(-2047.9f), 0};
  EXPECT_TRUE(MakeCursorRecordAt(e, inside, kCursorStart, &r));
}

TEST(LayoutObjectGroups, TabsByTheStartOfTheName) {
  EXPECT_EQ(LayoutObjectGroup("Chalk line"), 0);
  EXPECT_EQ(LayoutObjectGroup("CONE red"), 1);
  EXPECT_EQ(LayoutObjectGroup("tyre stack"), 2);
  EXPECT_EQ(LayoutObjectGroup("barrier block"), 3);
  EXPECT_EQ(LayoutObjectGroup("con"), 3);
  EXPECT_EQ(LayoutObjectGroup(""), 3);
}

TEST_F(LayoutEditorScreen, OpensOnTheLowViewWithTheHookAndFocus) {
  EXPECT_EQ(gLayoutEditor, editor_);
  EXPECT_EQ(gEditorCamera, &editor_->camera);
  EXPECT_EQ(gFocusScreen, &editor_->base);
  EXPECT_EQ(gWorldDrawHook.owner, editor_);
  EXPECT_TRUE(editor_->placingAllowed);
  EXPECT_FLOAT_EQ(editor_->checkpointWidth, 6.0f);
  // Closing gives back the hook and the view.
  editor_->base.Close();
  Frame();
  EXPECT_EQ(gLayoutEditor, nullptr);
  EXPECT_EQ(gEditorCamera, nullptr);
  EXPECT_EQ(gWorldDrawHook.owner, nullptr);
  EXPECT_EQ(gEditorView.view, kEditorViewClosed);
}

TEST_F(LayoutEditorScreen, HeldObjectKeyAddsOncePerPress) {
  LayoutEditorSelectTab(editor_, 1);
  LayoutEditorSelectModel(editor_, kCone);
  gKeyState['O'] = 1;
  for (int i = 0; i < 5; ++i) Frame();
  ASSERT_EQ(Edits().size(), 1u);
  const std::vector<uint8_t> add = Edits()[0];
  EXPECT_EQ(add[1], kLayoutEditAdd);
  EXPECT_EQ(add[4 + 5], 0);      // flags: a plain object
  EXPECT_EQ(add[4 + 6], kCone);  // its model
  EXPECT_EQ(gLayoutState, 2);
  EXPECT_EQ(editor_->selectedObject, static_cast<int32_t>(world_.objects.size()));
  gKeyState['O'] = 0;
  Frame();
  Press('O');
  EXPECT_EQ(Edits().size(), 2u);
}

TEST_F(LayoutEditorScreen, EditKeyRefusals) {
  struct Case {
    int32_t tab, selectedType, key;
    const char* message;
  };
  const Case cases[] = {
      {1, -1, 'O', "No object type is selected"},
      {1, kCone, 'M', "No object is selected to move"},
      {1, kCone, plat::kVkDelete, "No object is selected to delete"},
      {kEditorCircleTab, 0, 'M', "No object is selected to move"},
  };
  for (const Case& c : cases) {
    ClearMessageLines();
    LayoutEditorSelectTab(editor_, c.tab);
    editor_->selectedType = c.selectedType;
    Press(c.key);
    EXPECT_TRUE(Shown(c.message)) << c.message;
    EXPECT_TRUE(Edits().empty()) << c.message;
  }
}

TEST_F(LayoutEditorScreen, ControlObjectsOnceEachWithTheRaceLength) {
  Press('S');
  ASSERT_EQ(Edits().size(), 1u);
  EXPECT_EQ(Edits()[0][4 + 5], 0x80);  // a start position
  const auto lengths = log_.OfType(52);
  ASSERT_EQ(lengths.size(), 1u);
  EXPECT_EQ(lengths[0], (std::vector<uint8_t>{52, 1, 0, 0}));
  ApplySent();
  ASSERT_TRUE(LayoutHasControlKind(kLayoutStart));
  Press('S');
  EXPECT_TRUE(Shown("A start position has already been created"));
  EXPECT_TRUE(Edits().empty());
  // The finish line takes half the checkpoint width (7 -> 4).
  editor_->checkpointWidth = 7.0f;
  Press('F');
  ASSERT_EQ(Edits().size(), 1u);
  EXPECT_EQ(Edits()[0][4 + 5], 0x80 + (4 << 2));
}

TEST_F(LayoutEditorScreen, CircleTabLimitsAndRouteIndex) {
  LayoutEditorSelectTab(editor_, kEditorCircleTab);
  LayoutEditorSelectCircleKind(editor_, 1);
  // Route checkers 0..3: a new one becomes the fifth of the route.
  editor_->checkpointWidth = 2.0f;
  for (int i = 0; i < 4; ++i) {
    gMouseHoverX = 250 + 100 * i;  // a few metres apart
    Press('O');
  }
  ApplySent();
  ASSERT_EQ(CountRouteCheckers(), 4);
  gMouseHoverX = 700;
  Press('O');
  ASSERT_EQ(Edits().size(), 1u);
  EXPECT_EQ(Edits()[0][4 + 7], 4);
  ApplySent();
  // An index beyond the route is refused with the last one it may take.
  LayoutEditorSelectCircle(editor_, 1);
  LayoutEditorRouteIndexEntered(editor_, "7");
  EXPECT_STREQ(gQuestionBox.line1, "Index must be between 0 and 4");
  EXPECT_TRUE(Edits().empty());
  CloseBox();
  // A valid one moves the checker: removed, added with the new index.
  LayoutEditorRouteIndexEntered(editor_, "3");
  const auto edits = Edits();
  ASSERT_EQ(edits.size(), 2u);
  EXPECT_EQ(edits[0][1], kLayoutEditRemove);
  EXPECT_EQ(edits[1][1], kLayoutEditAdd);
  EXPECT_EQ(edits[1][4 + 7], 3);
  // 96 circles: no more.
  ApplySent();
  // Restricted areas of 1 m on a 4 m grid wherever they fit.
  for (int16_t i = 0; i < 196 && gLayoutCircleCount < kLayoutCirclesMax; ++i) {
    LayoutObjectRecord r;
    r.x = static_cast<int16_t>(-416 + (i % 14) * 64);
    r.y = static_cast<int16_t>(-416 + (i / 14) * 64);
    r.flags = 0x80 | (1 << 2);
    AddLayoutObject(r, false, false, nullptr, nullptr, 0);
  }
  ASSERT_EQ(gLayoutCircleCount, kLayoutCirclesMax);
  ClearMessageLines();
  Press('O');
  EXPECT_TRUE(Shown("Can't add more circles"));
  EXPECT_TRUE(Edits().empty());
}

TEST_F(LayoutEditorScreen, NoEditWhileABoxIsOpenOrTheInterfaceIsHidden) {
  LayoutEditorSelectTab(editor_, 1);
  LayoutEditorSelectModel(editor_, kCone);
  // A key pressed while a box is open does nothing, even when the box
  // closes with the key still held.
  ShowMessageBox(&editor_->base, "box");
  gKeyState['O'] = 1;
  Frame();
  CloseBox();
  Frame();
  EXPECT_TRUE(Edits().empty());
  gKeyState['O'] = 0;
  Frame();
  // Space hides the interface: no edit key and no marker.
  int32_t space = 32;
  LayoutEditorInput(&editor_->base, kInputKey, &space);
  EXPECT_TRUE(gConfig.screenFlags & kScreenFlagEditorHidden);
  Press('O');
  EXPECT_TRUE(Edits().empty());
  EXPECT_EQ(gButtonCount, 0);
  LayoutEditorInput(&editor_->base, kInputKey, &space);
  Press('O');
  EXPECT_EQ(Edits().size(), 1u);
}

TEST_F(LayoutEditorScreen, MarkerSelectionChecksTheIndex) {
  LayoutEditorSelectTab(editor_, 1);
  LayoutEditorSelectModel(editor_, kCone);
  editor_->heading = 1.0f;
  Press('O');
  ApplySent();
  const int32_t placed = static_cast<int32_t>(world_.objects.size()) - 1;
  LayoutEditorSelectTab(editor_, 0);
  editor_->heading = 0.0f;
  LayoutEditorSelectObject(editor_, placed);
  EXPECT_EQ(editor_->selectedObject, placed);
  EXPECT_EQ(editor_->selectedType, kCone);
  EXPECT_EQ(editor_->tab, 1);  // the cone's tab
  EXPECT_NEAR(editor_->heading, 1.0f, 0.03f);
  // The same marker again, or one outside the layout, clears it.
  LayoutEditorSelectObject(editor_, placed);
  EXPECT_EQ(editor_->selectedObject, -1);
  LayoutEditorSelectObject(editor_, 0);
  EXPECT_EQ(editor_->selectedObject, -1);
  LayoutEditorSelectObject(editor_, placed + 5);
  EXPECT_EQ(editor_->selectedObject, -1);
  // Delete sends the object's own record as a remove.
  LayoutEditorSelectObject(editor_, placed);
  Press(plat::kVkDelete);
  ASSERT_EQ(Edits().size(), 1u);
  EXPECT_EQ(Edits()[0][1], kLayoutEditRemove);
  EXPECT_EQ(editor_->selectedObject, -1);
}

TEST_F(LayoutEditorScreen, LeavingAsksWhileChangesAreUnsaved) {
  gLayoutState = 2;
  int32_t esc = 27;
  LayoutEditorInput(&editor_->base, kInputKey, &esc);
  EXPECT_STREQ(gQuestionBox.line1, "Changes are not saved");
  EXPECT_TRUE(editor_->base.active);
  gLayoutState = 1;
  CloseBox();
  LayoutEditorInput(&editor_->base, kInputKey, &esc);
  EXPECT_FALSE(editor_->base.active);
}

TEST_F(LayoutEditorScreen, NonFiniteHeadingAndFieldOfViewStartAgain) {
  editor_->heading = std::nanf("");
  gConfig.editorFov = std::nanf("");
  Frame();
  EXPECT_EQ(editor_->heading, 0.0f);
  EXPECT_EQ(gConfig.editorFov, 60.0f);
}

}  // namespace
