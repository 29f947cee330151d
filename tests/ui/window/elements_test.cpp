// The element list and its mouse handler, driven by window messages.
#include "uifw_fixture.h"

namespace {

using Elements = UiFramework;

TEST_F(Elements, TheListHoldsAtMost768ElementsAFrame) {
  for (int i = 0; i < kMaxButtons; ++i)
    ASSERT_NE(AddButton(&screen_, 0, 0, 0.1f, 0.1f, 0, 0, 0, 0, kStyleButton, nullptr, nullptr), nullptr);
  EXPECT_EQ(AddButton(&screen_, 0, 0, 0.1f, 0.1f, 0, 0, 0, 0, kStyleButton, nullptr, nullptr), nullptr);
  EXPECT_EQ(gButtonCount, kMaxButtons);
  gBackButtonShown = 1;
  ClearButtons();
  EXPECT_EQ(gButtonCount, 0);
  EXPECT_EQ(gBackButtonShown, 0);
}

TEST_F(Elements, AClickIsAPressAndAReleaseOverTheSameTopmostOwnedElement) {
  screen_.draw = [](TestScreen* s) {
    AddButton(s, -0.5f, -0.5f, -0.1f, -0.3f, 7, PtrWord("A"), 70, 0, kStyleButton, nullptr, Record);
    AddButton(s, 0.1f, -0.5f, 0.5f, -0.3f, 8, PtrWord("B"), 80, 0, kStyleButton, nullptr, Record);
    // Overlapping C: the later ownerless one lets the click through to C.
    AddButton(s, -0.5f, 0.1f, 0.5f, 0.3f, 9, PtrWord("C"), 90, 0, kStylePage, nullptr, Record);
    AddButton(nullptr, -0.2f, 0.1f, 0.2f, 0.3f, 0, PtrWord("label"), 0, 0, kStyleButton, nullptr, nullptr);
    // Overlapping A: the later owned one takes the click.
    AddButton(s, -0.2f, -0.45f, -0.15f, -0.35f, 5, PtrWord("D"), 50, 0, kStyleIntButton, nullptr, Record);
  };
  testsupport::RecordingSound soundProvider;
  const std::vector<int32_t>& sounds = soundProvider.sounds;
  RunFrame();

  MoveTo(-0.3f, -0.4f);
  LeftDown(-0.3f, -0.4f);
  EXPECT_EQ(gPressCode, 1u);
  MoveTo(0.3f, -0.4f, plat::kMouseLeft);
  LeftUp(0.3f, -0.4f);  // released on B
  EXPECT_TRUE(screen_.calls.empty());
  EXPECT_EQ(gPressCode, 0u);
  EXPECT_EQ(sounds, std::vector<int>{0});

  Click(-0.3f, -0.4f);  // A: the press code and the target
  ASSERT_EQ(screen_.calls.size(), 1u);
  EXPECT_EQ(screen_.calls[0], std::make_pair(intptr_t{1}, intptr_t{7}));

  Click(0.0f, 0.2f);  // through the ownerless label to C: (param1, target)
  ASSERT_EQ(screen_.calls.size(), 2u);
  EXPECT_EQ(screen_.calls[1], std::make_pair(intptr_t{90}, intptr_t{9}));

  MoveTo(-0.17f, -0.4f);
  RightDown(-0.17f, -0.4f, plat::kMouseShift);
  RightUp(-0.17f, -0.4f);  // D over A, with Shift + right: (press code, param1)
  ASSERT_EQ(screen_.calls.size(), 3u);
  EXPECT_EQ(screen_.calls[2], std::make_pair(intptr_t{10}, intptr_t{50}));

  // A release over nothing empties the list until the next frame.
  Click(0.9f, 0.9f);
  EXPECT_EQ(gButtonCount, 0);
}

TEST_F(Elements, FloatSliderDragsTypesAndPastes) {
  static float value;
  value = 0.3f;
  static int actions;
  actions = 0;
  screen_.draw = [](TestScreen* s) {
    AddButton(s, -0.5f, 0.0f, 0.5f, 0.1f, PtrWord(&value), FloatWord(0.0f), FloatWord(1.0f), PtrWord("%.2f"),
              kStyleFloatSlider, nullptr, [](void*, intptr_t, intptr_t) { ++actions; });
  };
  RunFrame();
  // The slider is 400 pixels wide: half its width moves by half the range.
  MoveTo(0.0f, 0.05f);
  LeftDown(0.0f, 0.05f);
  EXPECT_EQ(gDragState, 1);
  Mouse(plat::kMsgMouseMove, plat::kMouseLeft, Px(0.0f) + 200, Py(0.05f));
  EXPECT_FLOAT_EQ(value, 0.8f);
  EXPECT_GT(actions, 0);
  Mouse(plat::kMsgMouseMove, plat::kMouseLeft, Px(0.0f) + 390, Py(0.05f));
  EXPECT_FLOAT_EQ(value, 1.0f);  // held at the maximum
  Mouse(plat::kMsgMouseMove, plat::kMouseLeft, Px(0.0f) + 33, Py(0.05f));
  EXPECT_FLOAT_EQ(value, 0.38f);  // 0.3825 snapped to the format's 0.01
  // The right button restores the start value.
  Mouse(plat::kMsgMouseMove, plat::kMouseLeft | plat::kMouseRight, Px(0.0f) + 33, Py(0.05f));
  EXPECT_FLOAT_EQ(value, 0.3f);
  EXPECT_EQ(gDragState, 0);
  Mouse(plat::kMsgLeftUp, 0, Px(0.0f), Py(0.05f));

  // A key during a drag cancels it and is consumed.
  LeftDown(0.0f, 0.05f);
  Mouse(plat::kMsgMouseMove, plat::kMouseLeft, Px(0.0f) + 100, Py(0.05f));
  EXPECT_FLOAT_EQ(value, 0.55f);
  Char('a');
  EXPECT_FLOAT_EQ(value, 0.3f);
  EXPECT_EQ(gDragState, 0);
  Mouse(plat::kMsgLeftUp, 0, Px(0.0f), Py(0.05f));
  // So does a key that is not a character.
  LeftDown(0.0f, 0.05f);
  Mouse(plat::kMsgMouseMove, plat::kMouseLeft, Px(0.0f) + 100, Py(0.05f));
  KeyDown(plat::kVkEnd);
  KeyUp(plat::kVkEnd);
  EXPECT_FLOAT_EQ(value, 0.3f);
  EXPECT_EQ(gDragState, 0);
  Mouse(plat::kMsgLeftUp, 0, Px(0.0f), Py(0.05f));

  // Ctrl + right copies, Shift + right pastes.
  RightDown(0.0f, 0.05f, plat::kMouseCtrl);
  RightUp(0.0f, 0.05f);
  value = 0.9f;
  RightDown(0.0f, 0.05f, plat::kMouseShift);
  RightUp(0.0f, 0.05f);
  EXPECT_FLOAT_EQ(value, 0.3f);

  // A right click types a value: too high is refused with a message box.
  RunFrame();
  RightDown(0.0f, 0.05f);
  RightUp(0.0f, 0.05f);
  ASSERT_EQ(gFocusScreen, &gTextEntryBox.base);
  EXPECT_STREQ(gTextEntryBox.prompt, "Enter new value for 0.30");
  Type("1.5");
  Char(13);
  EXPECT_FLOAT_EQ(value, 0.3f);
  ASSERT_EQ(screen_.base.child, &gQuestionBox.base);
  EXPECT_STREQ(gQuestionBox.line1, "New value is too high");
  Char(13);
  EXPECT_EQ(gFocusScreen, &screen_.base);
  RunFrame();
  RightDown(0.0f, 0.05f);
  RightUp(0.0f, 0.05f);
  Type("0.456");
  Char(13);
  EXPECT_FLOAT_EQ(value, 0.46f);
}

TEST_F(Elements, StepButtonsStepOnceAtTheRelease) {
  static uint8_t byteValue;
  static uint16_t scaled;
  static float f;
  byteValue = 100, scaled = 65534, f = 1.0f;
  screen_.draw = [](TestScreen* s) {
    AddButton(s, -0.9f, 0, -0.7f, 0.1f, PtrWord(&byteValue), 0, 0, 105, kStyleByteUp, nullptr, nullptr);
    AddButton(s, -0.6f, 0, -0.4f, 0.1f, PtrWord(&scaled), 0, 1, 0, kStyleWordUp, nullptr, nullptr);
    AddButton(s, -0.3f, 0, -0.1f, 0.1f, PtrWord(&scaled), 0, 1, 0, kStyleWordDown, nullptr, nullptr);
    AddButton(s, 0.0f, 0, 0.2f, 0.1f, PtrWord(&f), 0, FloatWord(0.25f), FloatWord(0.0f), kStyleFloatDown, nullptr,
              nullptr);
    AddButton(s, 0.3f, 0, 0.5f, 0.1f, PtrWord(&f), 0, FloatWord(0.0f), FloatWord(9.0f), kStyleFloatUp, nullptr,
              nullptr);
  };
  RunFrame();
  MoveTo(-0.8f, 0.05f);
  LeftDown(-0.8f, 0.05f);
  EXPECT_EQ(byteValue, 100);  // nothing while held
  LeftUp(-0.8f, 0.05f);
  EXPECT_EQ(byteValue, 101);
  RightDown(-0.8f, 0.05f);
  RightUp(-0.8f, 0.05f);
  EXPECT_EQ(byteValue, 105);  // 10, held at the maximum
  Click(-0.5f, 0.05f);
  EXPECT_EQ(scaled, 65534);  // 7.5 stays 7.5
  MoveTo(-0.2f, 0.05f);
  LeftDown(-0.2f, 0.05f, plat::kMouseShift);
  LeftUp(-0.2f, 0.05f);
  EXPECT_EQ(scaled, 65525);  // 7.499
  RightDown(0.1f, 0.05f);
  RightUp(0.1f, 0.05f);
  EXPECT_FLOAT_EQ(f, 0.0f);  // 10 steps of 0.25 down, held at 0
  Click(0.4f, 0.05f);  // a step of 0 does nothing
  EXPECT_FLOAT_EQ(f, 0.0f);
}

TEST_F(Elements, WheelAndScrollBarKeepTheListPositionInRange) {
  static int32_t position;
  position = 0;
  screen_.draw = [](TestScreen* s) { DrawScrollBar(s, -0.5f, 0.4f, -0.5f, 0.45f, 0.5f, &position, 5, 12); };
  RunFrame();
  for (int i = 0; i < 10; ++i) Wheel(0.0f, 0.0f, -120);
  EXPECT_EQ(position, 7);
  Wheel(0.0f, 0.0f, 120);
  EXPECT_EQ(position, 6);
  for (int i = 0; i < 10; ++i) Wheel(0.0f, 0.0f, 120);
  EXPECT_EQ(position, 0);
  Click(0.42f, 0.48f);  // the down button
  EXPECT_EQ(position, 1);
  // Dragging the thumb: the track is 0.92 units of 300 pixels; its 12 rows show 5.
  RunFrame();
  MoveTo(0.42f, 0.0f);
  LeftDown(0.42f, 0.0f);
  EXPECT_EQ(gDragState, 4);
  Mouse(plat::kMsgMouseMove, plat::kMouseLeft, Px(0.42f), Py(0.0f) + 40);
  EXPECT_EQ(position, 2);  // 40 px of a 115 px thumb: one row
  Mouse(plat::kMsgMouseMove, plat::kMouseLeft, Px(0.42f), Py(0.0f) + 250);
  EXPECT_EQ(position, 7);
  Mouse(plat::kMsgLeftUp, 0, Px(0.42f), Py(0.0f) + 250);
  EXPECT_EQ(gDragState, 0);

  // A scroll bar of height 0.1: up to the middle, down from it, no track.
  ClearButtons();
  DrawScrollBar(&screen_, -0.5f, 0.4f, 0.0f, 0.45f, 0.1f, &position, 5, 12);
  ASSERT_EQ(gButtonCount, 3);
  EXPECT_EQ(gButtons[0].style, kStyleScrollUp);
  EXPECT_FLOAT_EQ(gButtons[0].y1, 0.05f);
  EXPECT_EQ(gButtons[1].style, kStyleScrollDown);
  EXPECT_FLOAT_EQ(gButtons[1].y0, 0.05f);
  EXPECT_EQ(gButtons[2].style, kStyleWheelArea);
}

TEST_F(Elements, ControlsWithoutASpanDoNothingHarmful) {
  static float f;
  static uint8_t b;
  static int32_t pos;
  f = 0.5f, b = 3, pos = 0;
  screen_.draw = [](TestScreen* s) {
    AddButton(s, 0.0f, 0.0f, 0.0f, 0.1f, PtrWord(&f), FloatWord(0), FloatWord(1), 0, kStyleFloatSlider, nullptr,
              nullptr);
    Button* e = AddButton(s, -0.5f, 0.2f, -0.2f, 0.3f, PtrWord(&b), 0, 0, 0, kStyleByteSlider, nullptr, nullptr);
    e->minByte = e->maxByte = 3;
    AddButton(s, 0.3f, 0.2f, 0.4f, 0.3f, PtrWord(&pos), 0, 0, 0, kStyleScrollTrack, nullptr, nullptr);
  };
  RunFrame();
  MoveTo(0.0f, 0.05f);
  LeftDown(0.0f, 0.05f);
  Mouse(plat::kMsgMouseMove, plat::kMouseLeft, Px(0.0f) + 50, Py(0.05f));
  Mouse(plat::kMsgLeftUp, 0, Px(0.0f) + 50, Py(0.05f));
  EXPECT_FLOAT_EQ(f, 0.5f);
  MoveTo(-0.3f, 0.25f);
  LeftDown(-0.3f, 0.25f);
  Mouse(plat::kMsgMouseMove, plat::kMouseLeft, Px(-0.3f) + 50, Py(0.25f));
  Mouse(plat::kMsgLeftUp, 0, Px(-0.3f) + 50, Py(0.25f));
  EXPECT_EQ(b, 3);
  MoveTo(0.35f, 0.25f);
  LeftDown(0.35f, 0.25f);
  Mouse(plat::kMsgMouseMove, plat::kMouseLeft, Px(0.35f), Py(0.25f) + 40);
  Mouse(plat::kMsgLeftUp, 0, Px(0.35f), Py(0.25f) + 40);
  EXPECT_EQ(pos, 0);
  EXPECT_EQ(StepFromFormat("%f", kStyleFloatSlider), 0.0f);
  EXPECT_FLOAT_EQ(StepFromFormat("x %.3f", kStyleMilliSlider), 1.0f);
}

TEST_F(Elements, ClosingAChildHandsTheFocusToTheParentAtOnce) {
  TestScreen child;
  child.base = ScreenBase{};
  child.base.Init(&screen_.base, ChildFrame, ScreenBase::DefaultInput, nullptr, 1);
  screen_.base.SetChild(&child.base);
  EXPECT_EQ(screen_.base.SetChild(nullptr), nullptr);
  EXPECT_EQ(screen_.base.child, &child.base);  // a null child leaves it
  SetFocusScreen(&child.base);
  EXPECT_EQ(screen_.base.IsBusy(), 1u);
  Key('Q');
  EXPECT_EQ(gFocusScreen, &screen_.base);
  EXPECT_EQ(child.base.active, 0);
  EXPECT_EQ(screen_.base.child, &child.base);  // freed in its next frame
  EXPECT_EQ(screen_.base.RunChild(), nullptr);
  EXPECT_EQ(child.closedFrames, 1);

  // The default keys.
  Key(200 - 0);  // outside 13..191: nothing
  EXPECT_EQ(screen_.base.active, 1);
  const int history = gShowMessageHistory;
  Key('H');
  EXPECT_EQ(gShowMessageHistory, history ^ 1);
  gShowMessageHistory = history;
  testsupport::RecordingSound sound;
  Key('N');
  EXPECT_EQ(sound.toggles, 0);
  KeyDown(plat::kVkShift);
  Key('N');
  KeyUp(plat::kVkShift);
  EXPECT_EQ(sound.toggles, 1);
  Key(27);
  EXPECT_EQ(screen_.base.active, 0);
  EXPECT_EQ(gFocusScreen, nullptr);

  // Without graphics a screen never asks for virtual keys.
  gRunMode = RunMode::kNoGraphics;
  child.base.Init(nullptr, Frame, nullptr, nullptr, 1);
  EXPECT_EQ(child.base.keysOnly, 0);
}

}  // namespace
