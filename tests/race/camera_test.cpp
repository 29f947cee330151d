// The in-game camera: where each view mode puts the main view for a car at a
// known pose, the head tracker and its staleness, the mirror and look-behind
// eyes, view-mode switching and the session's name-entry callbacks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "base/config.h"
#include "base/fixedmath.h"
#include "base/mainwindow.h"
#include "base/simmath.h"
#include "base/smallfiles.h"
#include "gfx/display.h"
#include "gfx/frame.h"
#include "gfx/view.h"
#include "input/controls.h"
#include "race/camera.h"
#include "race/gamesession.h"
#include "services/input_devices.h"
#include "services/session.h"
#include "support/installed.h"
#include "support/recording_reports.h"
#include "vehicle/car.h"

namespace {

using sim::kPi;

// Reads a 16.16 fixed-point value as a float: 3276800 gives 50.0. Below 2^24 raw, which is 256
// units, the conversion is exact, so it adds no error at the positions used here.
float M(int32_t v) { return static_cast<float>(v) / 65536.0f; }

// A head tracker whose answers the test sets.
struct FakeTracker : testsupport::Installed<InputDeviceProvider, NullInputDevices> {
  // Non-zero stands for a failed poll. The data are copied out before it is returned, so a failing
  // poll still hands over whatever the test last set.
  int32_t result = 0;
  HeadTrackerData data{};
  int released = 0;
  int32_t TrackIrGetData(HeadTrackerData& out) override {
    out = data;
    return result;
  }
  void ReleaseTrackIR() override { ++released; }
};

// Each test starts from one known pose: the car at (100, 50, 2) with an identity orientation, so
// its right is +x, its forward +y and up +z. A test changes one setting, runs the camera and reads
// the global main view and camera frame.
class CameraTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetConfigDefaults();
    InitTrigTables();
    InitFixedConstants();
    gDisplayWidth = 640, gDisplayHeight = 480;
    gFovFactor = 2.0f;
    ConstructMainView();
    // The car view is a global that outlives a test, so eye offsets or a draw mode left by an
    // earlier test would shift the expected positions.
    std::memset(&gCarView, 0, sizeof gCarView);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) car_.orientation.m[i][j] = i == j ? 1.0f : 0.0f;
    car_.position = {100 * 65536, 50 * 65536, 2 * 65536};
    // The smoothed position is the same place as the fixed-point one above, in metres and at rest,
    // so the expected eyes hold whichever of the two a view is built from.
    car_.smoothedPosition[0].Reset(100, 0);
    car_.smoothedPosition[1].Reset(50, 0);
    car_.smoothedPosition[2].Reset(2, 0);
    // Three different values, one of them negative, so a swapped axis or a lost sign shows in the
    // cockpit positions.
    car_.seatOffset[0] = 0.4f, car_.seatOffset[1] = -0.2f, car_.seatOffset[2] = 0.6f;
    session_.viewedCar = &car_;
    session_.localCar = &car_;
    gGameSession = &session_;
    // Keeps the head tracker out of the other tests; the tracker test sets 0 before it polls its
    // fake.
    gTrackIrState = 2;
    gAxisAssignments[AXF_LOOK_HEADING].code = -1;
    gViewMode = ViewMode::kFollow;
    BackgroundStackClear();
  }
  // The global points into the fixture, which is destroyed after this, so it must not be left
  // dangling.
  void TearDown() override { gGameSession = nullptr; }
  // Sets the mode directly instead of through ApplyViewMode, so the background stack and the car's
  // view words stay as they were.
  void Place(ViewMode mode) {
    gViewMode = mode;
    Camera::Setup(&session_, 0.01f);
  }
  // The camera's right, up and forward rows as floats.
  static void Rows(float right[3], float up[3], float forward[3]) {
    for (int j = 0; j < 3; ++j) {
      right[j] = M(gCameraFrame.m.m[0][j]);
      up[j] = M(gCameraFrame.m.m[1][j]);
      forward[j] = M(gCameraFrame.m.m[2][j]);
    }
  }
  Car car_;
  GameSession session_;
};

TEST_F(CameraTest, FollowAndOverheadViews) {
  // The follow view takes its direction from where the eye was, so each placing here is an input.
  // The eye's old distance does not matter: it starts 10 m back and ends fvDist back.
  gMainView.position = {100 * 65536, 40 * 65536, 2 * 65536};  // 10 m behind
  Place(ViewMode::kFollow);
  const float rise = std::sin(gConfig.fvAngle) * gConfig.fvDist;
  EXPECT_NEAR(M(gMainView.position.x), 100.0f, 1e-3f);
  EXPECT_NEAR(M(gMainView.position.y), 50.0f - gConfig.fvDist, 1e-3f);
  EXPECT_NEAR(M(gMainView.position.z), 2.0f + gConfig.fvHeight + rise, 1e-3f);
  EXPECT_EQ(gMainView.distance, FloatToFixed(gConfig.fvDist));
  // The direction runs from the target back to the eye, so y is negative and z positive. Dividing
  // the two cancels their common scale.
  EXPECT_NEAR(M(gMainView.backDir.y) / M(gMainView.backDir.z), -gConfig.fvDist / rise, 1e-3f);

  // Mode 1: 10 m behind, 60 m above the raised target.
  gMainView.position = {100 * 65536, 30 * 65536, 2 * 65536};
  // The eye starts 20 m behind and is drawn in to the fixed 10 m, hence y = 40.
  Place(ViewMode::kHeli);
  EXPECT_NEAR(M(gMainView.position.y), 40.0f, 1e-3f);
  EXPECT_NEAR(M(gMainView.position.z), 62.0f + gConfig.fvHeight, 1e-3f);
  EXPECT_EQ(gMainView.distance, 10 * 65536);

  // Mode 2 without a track camera: as mode 0 without the raise.
  gMainView.position = {90 * 65536, 50 * 65536, 2 * 65536};
  // The old eye lay to the west, so the view now trails along x instead of y.
  Place(ViewMode::kTrackCamera);
  EXPECT_NEAR(M(gMainView.position.x), 100.0f - gConfig.fvDist, 1e-3f);
  EXPECT_NEAR(M(gMainView.position.z), 2.0f + rise, 1e-3f);

  // "FV Dir " 1 follows the car's forward axis, wherever the eye was.
  gConfig.fvDir = 1;
  // An eye 30 m to the east would give a view from the east if the old direction still counted;
  // the expected eye is behind the car along y.
  gMainView.position = {130 * 65536, 50 * 65536, 2 * 65536};
  Place(ViewMode::kFollow);
  EXPECT_NEAR(M(gMainView.position.x), 100.0f, 1e-3f);
  EXPECT_NEAR(M(gMainView.position.y), 50.0f - gConfig.fvDist, 1e-3f);
}

// The eye is 1000 raw units, about 0.015 m, off the car horizontally and 38 m above it, a slope
// near 2500 to 1. So short a horizontal part gives no usable heading, and the old eye is kept on
// all three axes.
TEST_F(CameraTest, AFollowDirectionSteeperThanSixteenToOneLeavesTheEye) {
  gMainView.position = {100 * 65536, 50 * 65536 + 1000, 40 * 65536};
  const FixedVec3 before = gMainView.position;
  Place(ViewMode::kFollow);
  EXPECT_EQ(gMainView.position.x, before.x);
  EXPECT_EQ(gMainView.position.y, before.y);
  EXPECT_EQ(gMainView.position.z, before.z);
}

TEST_F(CameraTest, CockpitAndCustomEyes) {
  gCarView.cockpitEyeX = 0.1f;
  Place(ViewMode::kDriver);
  EXPECT_NEAR(M(gMainView.position.x), 100.5f, 1e-3f);  // seat 0.4 + cockpit 0.1
  EXPECT_NEAR(M(gMainView.position.y), 49.8f, 1e-3f);
  EXPECT_NEAR(M(gMainView.position.z), 2.6f, 1e-3f);
  float r[3], u[3], f[3];
  Rows(r, u, f);
  EXPECT_FLOAT_EQ(r[0], 1.0f);
  EXPECT_FLOAT_EQ(u[2], 1.0f);
  EXPECT_FLOAT_EQ(f[1], 1.0f);
  EXPECT_EQ(gMainView.distance, 65536);
  // Mirrors the seat but not the cockpit offset: 100 - 0.4 + 0.1 = 99.7.
  car_.leftHandDrive = 1;
  Place(ViewMode::kDriver);
  EXPECT_NEAR(M(gMainView.position.x), 99.7f, 1e-3f);  // seat x negated
  // Mode 4: the custom eye x alone sets the lateral eye.
  gCarView.customEyeX = 1.0f, gCarView.customEyeY = 0.5f, gCarView.customEyeZ = 1.2f;
  gCarView.customDrawMode = 2;
  Place(ViewMode::kCustom);
  EXPECT_NEAR(M(gMainView.position.x), 101.0f, 1e-3f);
  EXPECT_NEAR(M(gMainView.position.y), 50.3f, 1e-3f);
  EXPECT_NEAR(M(gMainView.position.z), 3.8f, 1e-3f);
  EXPECT_EQ(session_.eyeInside, 0);  // 1 m out, beyond the half width less 0.2
  EXPECT_EQ(session_.customViewKind, 3);
  // An eye on the centre line lies inside the body, which changes the view kind from 3 to 4 with
  // the same draw mode.
  gCarView.customEyeX = 0.0f;
  Place(ViewMode::kCustom);
  EXPECT_EQ(session_.eyeInside, 1);
  EXPECT_EQ(session_.customViewKind, 4);
}

TEST_F(CameraTest, CockpitPitchAndSeatAccelerations) {
  gCarView.cockpitPitch = 0.3f;
  // With no tilt per g the acceleration cannot pitch the view, so the forward row shows the
  // cockpit pitch alone.
  gConfig.tiltDpg = 0.0f;
  gConfig.fspg = 0.05f;
  car_.seatAcceleration[1] = 1.0f;  // 1 g forward: the head moves back
  Place(ViewMode::kDriver);
  float r[3], u[3], f[3];
  Rows(r, u, f);
  EXPECT_NEAR(f[2], std::sin(0.3f), 1e-4f);  // pitched up
  // The shift goes with the arc tangent of the acceleration: 0.05 x 0.785 is about 0.039 m back,
  // so y is about 49.76.
  EXPECT_NEAR(M(gMainView.position.y), 49.8f - 0.05f * std::atan(1.0f), 1e-3f);
}

TEST_F(CameraTest, LookBehindAndTheMirror) {
  // Looking back is a half turn about the vertical, so right and forward both change sign.
  session_.lookMode = 4;
  Place(ViewMode::kDriver);
  float r[3], u[3], f[3];
  Rows(r, u, f);
  EXPECT_FLOAT_EQ(r[0], -1.0f);
  EXPECT_FLOAT_EQ(f[1], -1.0f);
  EXPECT_NEAR(M(gMainView.position.x), 100.0f, 1e-3f);  // on the centre line
  EXPECT_NEAR(M(gMainView.position.y), 49.8f, 1e-3f);
  session_.lookMode = 0;
  // The second argument 1 asks for the mirror's eye. It faces back even with the look mode at 0
  // again, and it writes the same global view and frame as the main eye.
  HeadTracking::Update(&session_, 1, 0.01f);
  Rows(r, u, f);
  EXPECT_FLOAT_EQ(f[1], -1.0f);
  EXPECT_NEAR(M(gMainView.position.x), 100.0f, 1e-3f);
  EXPECT_NEAR(M(gMainView.position.y), 50.4f, 1e-3f);  // 0.6 m further forward
}

TEST_F(CameraTest, HeadTrackerAnglesAndStaleness) {
  FakeTracker tracker;
  gTrackIrState = 0;
  gViewMode = ViewMode::kDriver;
  // The signature tells a new tracker frame from a repeated one. The stale count lives in the
  // session and carries over from poll to poll, so the order of these calls matters.
  auto poll = [&](uint16_t signature) {
    tracker.data.frameSignature = signature;
    HeadTracking::Update(&session_, 0, 0.01f);
    return session_.headYaw;
  };
  tracker.data.yaw = 16383.0f;
  EXPECT_FLOAT_EQ(poll(1), 0.5f * kPi);  // clamped at half a turn
  tracker.data.yaw = 0;
  tracker.data.pitch = -16383.0f;
  poll(2);
  // Pitch changes sign between tracker and head, and its limits are uneven: 90 degrees one way,
  // about 24 the other.
  EXPECT_FLOAT_EQ(session_.headPitch, 0.5f * kPi);
  tracker.data.pitch = 16383.0f;
  poll(3);
  EXPECT_FLOAT_EQ(session_.headPitch, -0.133f * kPi);
  tracker.data.pitch = 0;
  tracker.data.yaw = 4000.0f;
  poll(4);
  for (int i = 0; i < 29; ++i) EXPECT_GT(poll(4), 0.0f) << "unchanged poll " << i + 1;
  EXPECT_EQ(poll(4), 0.0f);  // the 30th unchanged poll freezes the head at the look angle
  // A single new signature brings the tracked angle straight back.
  EXPECT_GT(poll(5), 0.0f);
  tracker.data.status = 1;
  EXPECT_EQ(poll(6), 0.0f);
  // A bad status does not wait for 30 polls: it puts the count at its limit at once.
  EXPECT_EQ(session_.tracker.staleCount, 30);
  tracker.data.status = 0;
  tracker.data.x = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(poll(7), 0.0f);  // a value that is not a number is a failed poll
  tracker.data.x = 0;
  tracker.result = 1;
  poll(8);
  EXPECT_EQ(tracker.released, 1);
}

TEST_F(CameraTest, ViewModesAndTheViewedCar) {
  session_.ApplyViewMode(ViewMode::kDriver);
  EXPECT_EQ(gViewMode, ViewMode::kDriver);
  // An inside view puts one entry on the background stack. Changing to another inside view keeps
  // that entry, and an outside view takes it off.
  EXPECT_EQ(gBackgroundTop, 1);
  EXPECT_EQ(gBackgroundModes[gBackgroundTop], 3);
  EXPECT_EQ(car_.viewModeWord, 3);
  EXPECT_EQ(car_.viewChangeCountdown, -6);
  car_.viewChangeCountdown = 0;
  session_.ApplyViewMode(ViewMode::kCustom);
  EXPECT_EQ(gBackgroundTop, 1);
  session_.ApplyViewMode(ViewMode::kFollow);
  EXPECT_EQ(gBackgroundTop, 0);
  Car other;
  session_.SetViewedCar(&other);
  // 255 marks the car that is no longer watched.
  EXPECT_EQ(car_.viewModeWord, 255);
  session_.forbidOutsideViews = 1;
  // The follow view is active here, so returning to this car under the ban forces the driver view.
  // It also drops the session's pointer to the local car before that car goes out of scope.
  session_.SetViewedCar(&car_);
  EXPECT_EQ(gViewMode, ViewMode::kDriver);
  EXPECT_EQ(GetViewedCar(), &car_);
  EXPECT_EQ(IsOutsideView(), 0);
  SetCameraView(2);
  EXPECT_EQ(IsOutsideView(), 1);
  EXPECT_EQ(gBackgroundTop, 0);
  // A number that is no view mode leaves the track camera set just before.
  SetCameraView(7);
  EXPECT_EQ(gViewMode, ViewMode::kTrackCamera);
}

TEST_F(CameraTest, ReleasingTheCameraPositionClearsTheHead) {
  gViewMode = ViewMode::kCustom;
  session_.externalCamera = 1;
  // Non-zero values first, so that the zeros below can come only from the release.
  session_.headYaw = 1.0f;
  session_.externalProfiles[3].Reset(1.0f, 2.0f);
  ReleaseCameraPosition();
  EXPECT_EQ(session_.externalCamera, 0);
  EXPECT_EQ(session_.headYaw, 0.0f);
  EXPECT_EQ(session_.externalProfiles[3].velocity, 0.0f);
}

TEST_F(CameraTest, LapDataNames) {
  testsupport::RecordingReports reports;
  // The name is stored without its extension; .raf appears in the message.
  LapDataNameEntered("lap1");
  EXPECT_EQ(car_.lapDataState, 1);
  EXPECT_STREQ(car_.lapDataFile, "lap1");
  ASSERT_EQ(reports.messages.size(), 1u);
  EXPECT_EQ(reports.messages[0], "Next lap data output to file lap1.raf");
  LapDataNameEntered("");
  EXPECT_EQ(car_.lapDataState, 0);
  EXPECT_EQ(reports.messages.back(), "No data will be output to file");
  // Names that could lead out of the data folder, by a parent step, a slash or a drive, are
  // refused with one failure each.
  for (const char* bad : {"../x", "a/b", "c:\\d"}) {
    LapDataNameEntered(bad);
    EXPECT_EQ(car_.lapDataState, 0) << bad;
  }
  EXPECT_EQ(reports.failures.size(), 3u);
  car_.lapDataState = 2;
  LapDataNameEntered("x");
  EXPECT_EQ(reports.failures.back(), "Already outputting lap data");
  // The state is still 2, so this report shows that the missing car is checked before the running
  // output.
  session_.viewedCar = nullptr;
  LapDataNameEntered("x");
  EXPECT_EQ(reports.failures.back(), "no cars in race");
  gMprRecording = 0;
  SaveMprAsEntered("replay");
  ASSERT_EQ(reports.boxes.size(), 1u);
  EXPECT_EQ(reports.boxes[0], "Replay was not being recorded");
}

// A lap counts for checkpoint 1 with the third argument 1; the same line with 0, or checkpoint 2,
// adds nothing.
TEST_F(CameraTest, ARemoteCarCountsItsLapsAtTheLine) {
  car_.remote = 1;
  car_.race.nextCheckpoint = 1;  // no track world: no checkpoints
  CheckpointReached(1, &car_, 1);
  EXPECT_EQ(car_.lapCounter, 1);
  CheckpointReached(1, &car_, 0);
  CheckpointReached(2, &car_, 1);
  EXPECT_EQ(car_.lapCounter, 1);
}

TEST(BlendCubicTest, Values) {
  EXPECT_EQ(BlendCubic(0.5f, 0.0f), 0.5f);
  EXPECT_FLOAT_EQ(BlendCubic(0.5f, 1.0f), 0.125f);
  EXPECT_FLOAT_EQ(BlendCubic(-1.0f, 0.3f), -1.0f);
}

}  // namespace
