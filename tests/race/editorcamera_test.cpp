// The layout editor's camera driven by its frame with held keys: the height
// limits of the two views, the field of view's limits, the roll brought back
// to rest, the views keeping their own height and pitch, and the order of
// the camera and the smoothing in the physics step.
#include <gtest/gtest.h>

#include <cstring>

#include "base/config.h"
#include "base/frame.h"
#include "base/mainwindow.h"
#include "gfx/freecam.h"
#include "gfx/view.h"
#include "race/editorcamera.h"
#include "services/session.h"
#include "vehicle/car.h"
#include "world/editorview.h"

namespace {

class EditorCameraKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    InitTrigTables();
    InitFixedConstants();
    SetConfigDefaults();
    std::memset(gKeyState, 0, sizeof gKeyState);
    gCtrlDown = gShiftDown = 0;
    gPaused = 0;
    gCurrentView = &gMainView;
    gMainView.position = {0, 0, 10 * 65536};
    gMainView.heading = 0;
    gMainView.pitch = 0;
    gEditorView = EditorViewState{};
    gEditorView.cameraHeight = 2.0f;
    camera_.Open(nullptr);
    gEditorCamera = &camera_;
  }
  void TearDown() override {
    camera_.Close();
    gEditorCamera = nullptr;
    std::memset(gKeyState, 0, sizeof gKeyState);
    gCtrlDown = 0;
  }
  // n drawn frames of 10 ms.
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      FrameTimes t;
      t.realMs = t.gameMs = 10;
      now_ += 10;
      t.nowMs = t.gameTimeMs = now_;
      camera_.Frame(nullptr, t);
      StepEditorCameraInPhysics(nullptr);  // the session's step of the frame
    }
  }
  EditorCamera camera_;
  uint32_t now_ = 1000;
};

TEST_F(EditorCameraKeys, CtrlArrowsKeepTheHeightWithinTheView) {
  gCtrlDown = 1;
  gKeyState[kKeyUp] = 1;
  Frames(100);  // one second: 2^1 would be 4 m
  EXPECT_FLOAT_EQ(gEditorView.cameraHeight, 2.6f);
  camera_.SetView(kEditorViewHigh);
  EXPECT_FLOAT_EQ(gEditorView.cameraHeight, 30.0f);
  Frames(100);
  EXPECT_FLOAT_EQ(gEditorView.cameraHeight, 40.0f);
  gKeyState[kKeyUp] = 0;
  gKeyState[kKeyDown] = 1;
  Frames(1000);
  EXPECT_FLOAT_EQ(gEditorView.cameraHeight, 0.4f);
}

TEST_F(EditorCameraKeys, EachViewKeepsItsHeightAndPitch) {
  gEditorView.cameraHeight = 1.5f;
  gMainView.pitch = 0x0700;
  camera_.SetView(kEditorViewHigh);
  EXPECT_EQ(static_cast<uint16_t>(gMainView.pitch), 0x3C72);
  EXPECT_FLOAT_EQ(gEditorView.cameraHeight, 30.0f);
  gEditorView.cameraHeight = 12.0f;
  camera_.SetView(kEditorViewLow);
  EXPECT_EQ(gMainView.pitch, 0x0700);
  EXPECT_FLOAT_EQ(gEditorView.cameraHeight, 1.5f);
  camera_.SetView(kEditorViewHigh);
  EXPECT_FLOAT_EQ(gEditorView.cameraHeight, 12.0f);
}

TEST_F(EditorCameraKeys, FieldOfViewKeysStopAtTheirLimits) {
  struct Case {
    int keys[2];
    float expected;
  };
  const Case cases[] = {
      {{'7', 0}, 120.0f},  // s at 0.95 would be 143.6 degrees
      {{'4', 0}, 10.0f},   // s at 0.05 would be 5.7 degrees
      {{'6', '7'}, 120.0f},
      {{'4', '5'}, 10.0f},
      {{'4', '7'}, 60.0f},  // no such combination
  };
  for (const Case& c : cases) {
    gConfig.editorFov = 60.0f;
    for (int k : c.keys)
      if (k) gKeyState[k] = 1;
    Frames(2000);
    EXPECT_FLOAT_EQ(gConfig.editorFov, c.expected) << static_cast<char>(c.keys[0]);
    for (int k : c.keys)
      if (k) gKeyState[k] = 0;
  }
  // A quick step from 60 degrees moves by the sine.
  EXPECT_NEAR(StepEditorFov(60.0f, false, false, false, true, 0.1f), 64.01f, 0.01f);  // asin(0.53) x 2
}

TEST_F(EditorCameraKeys, BothRollKeysBringTheRollBackToRest) {
  camera_.roll = 0.2f;
  gCtrlDown = 1;
  gKeyState[kKeyLeft] = gKeyState[kKeyRight] = 1;
  Frames(12);
  EXPECT_GT(camera_.roll, 0.0f);
  Frames(1);  // 0.13 s at pi/2 a second
  EXPECT_EQ(camera_.roll, 0.0f);
  Frames(50);
  EXPECT_EQ(camera_.roll, 0.0f);
  // One key alone stops at a quarter turn.
  gKeyState[kKeyLeft] = 0;
  Frames(200);
  EXPECT_FLOAT_EQ(camera_.roll, 3.14159265f / 2.0f);
}

TEST_F(EditorCameraKeys, AloneTheSmoothedViewIsWrittenAfterTheStepUnlessJustMoved) {
  // A target 5 m along x: the smoothing glides the view there.
  ResetCameraSmoothing();
  gMainView.position.x = 5 * 65536;
  StartCameraSmoothing();
  ASSERT_EQ(gMainView.position.x, 0);
  camera_.moved = 1;
  StepEditorCameraInPhysics(nullptr);
  EXPECT_EQ(gMainView.position.x, 0);  // the camera just moved: the view stays
  camera_.moved = 0;
  StepEditorCameraInPhysics(nullptr);
  EXPECT_GT(gMainView.position.x, 0);
  for (int i = 0; i < 200; ++i) StepEditorCameraInPhysics(nullptr);
  EXPECT_EQ(gMainView.position.x, 5 * 65536);
}

TEST_F(EditorCameraKeys, FollowingCarriesTheCameraWithTheCarEachStep) {
  Car car;
  car.position = {100 * 65536, 0, 0};
  camera_.followedCar = &car;
  ResetCameraSmoothing();
  FixedVec3 before, back;
  GetSmoothedCamera(&before, &back);
  // Alone, a car that moves leaves the camera where it is.
  car.position.x += 10 * 65536;
  StepEditorCameraInPhysics(nullptr);
  FixedVec3 after;
  GetSmoothedCamera(&after, &back);
  EXPECT_EQ(after.x, before.x);
  // Following, the camera's target moves as far as the car.
  gConfig.screenFlags |= static_cast<int32_t>(kScreenFlagFollowCar);
  camera_.followPoint[0] = car.position.x;
  car.position.x += 10 * 65536;
  StepEditorCameraInPhysics(nullptr);
  GetSmoothedCamera(&after, &back);
  EXPECT_EQ(after.x, before.x + 10 * 65536);
  gConfig.screenFlags &= ~static_cast<int32_t>(kScreenFlagFollowCar);
}

TEST_F(EditorCameraKeys, RemoteRequestsJumpGlideOrSwitchFollowingAtOnce) {
  constexpr int32_t kM = 65536;
  EditorCameraRequest r;
  r.position[0] = 20 * kM, r.position[1] = -5 * kM, r.position[2] = 3 * kM;
  r.heading = 0x4000;
  r.roll = 0x1000;  // an eighth of pi
  r.fov = 150.0f;
  camera_.Request(r);
  Frames(1);
  EXPECT_EQ(gMainView.position.x, 20 * kM);
  EXPECT_EQ(gMainView.heading, 0x4000);
  EXPECT_FLOAT_EQ(gConfig.editorFov, 120.0f);
  EXPECT_NEAR(camera_.roll, 3.14159265f / 8.0f, 1e-5f);
  EXPECT_FALSE(camera_.RemoteMoveLasts());
  // Half a second: the view glides there and the move then ends.
  r.position[0] = 40 * kM;
  r.timeMs = 500;
  camera_.Request(r);
  Frames(2);
  EXPECT_TRUE(camera_.RemoteMoveLasts());
  EXPECT_LT(gMainView.position.x, 40 * kM);
  EXPECT_GT(gMainView.position.x, 20 * kM);
  Frames(60);
  EXPECT_FALSE(camera_.RemoteMoveLasts());
  EXPECT_NEAR(gMainView.position.x, 40 * kM, kM / 100);
  // A changed follow flag takes effect without a transition.
  r.follow = 1;
  camera_.Request(r);
  Frames(1);
  EXPECT_TRUE(gConfig.screenFlags & kScreenFlagFollowCar);
  EXPECT_FLOAT_EQ(gConfig.editorSoft, 0.1f);
  EXPECT_FALSE(camera_.RemoteMoveLasts());
}

}  // namespace
