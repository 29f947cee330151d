/*
 * Places the eye for the viewed car and keeps the state that belongs to a view mode. Camera::Setup
 * chooses by gViewMode: driver and custom views go to HeadTracking::Update, which builds eye point
 * and rotation from the car, the look inputs and the seat accelerations, while the others aim
 * gMainView from a track camera or from a point behind the car. SetViewedCar and ApplyViewMode
 * change car and mode, then prepare the view and report it to the local car. The rest acts on
 * typed replay and lap data names and on checkpoint crossings.
 */
#include "race/camera.h"

#include "race/editorcamera.h"

#include "base/simmath.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base/config.h"
#include "base/debuglog.h"
#include "base/mainwindow.h"
#include "base/report.h"
#include "base/smallfiles.h"
#include "base/textsafe.h"
#include "gfx/display.h"
#include "gfx/frame.h"
#include "gfx/view.h"
#include "input/controls.h"
#include "race/gamesession.h"
#include "race/ingamekeys.h"
#include "race/racerules.h"
#include "scene/carlook.h"
#include "services/input_devices.h"
#include "services/session.h"
#include "services/world.h"
#include "vehicle/car.h"
#include "world/layoutdata.h"

namespace {

using sim::kPi;
constexpr uint32_t kSystemLineColour = 0x0080FF80u;
constexpr int kReplayNameMax = 59;  // room for the ".raf" or replay extension

int32_t Fixed(float metres) { return FloatToFixed(metres); }

// 16.16 of the length of a vector of 16.16 components.
int32_t Length(const FixedVec3& d) { return IntHypot3(d.x, d.y, d.z); }

FixedVec3 UnitOf(const FixedVec3& d) {
  FixedVec3 u = d;
  u.Normalize();
  return u;
}

// Reports a bad name itself, so callers just return on false.
bool PlainName(const char* name) {
  if (IsPlainFileName(name, kReplayNameMax)) return true;
  Reports().ShowFailure("Invalid file name");
  return false;
}

// A NaN passes straight through std::clamp, so a packet that fails here must not reach the head
// angles.
bool Finite(const HeadTrackerData& d) {
  return std::isfinite(d.roll) && std::isfinite(d.pitch) && std::isfinite(d.yaw) && std::isfinite(d.x) &&
         std::isfinite(d.y) && std::isfinite(d.z);
}

// One poll of the head tracker; true while its data are fresh.
bool PollTracker(GameSession* s) {
  // staleCount counts polls without a new frame, and 30 means stale. A failed read or bad data
  // jumps to 30 at once and leaves lastSignature alone, so the tracker counts again only when a
  // different signature arrives.
  HeadTrackerBlock& t = s->tracker;
  if (InputDevices().TrackIrGetData(t.data) != 0) {
    DebugLog("TrackIR : could not get data");
    InputDevices().ReleaseTrackIR();
    t.staleCount = 30;
  } else if (t.data.status != 0 || !Finite(t.data)) {
    t.staleCount = 30;
  } else if (static_cast<int16_t>(t.data.frameSignature) == t.lastSignature) {
    // A repeated frame is still used for a while: after a fresh one, 29 repeats return true and
    // the 30th returns false. The count stops at 30.
    if (t.staleCount < 30) ++t.staleCount;
  } else {
    t.lastSignature = static_cast<int16_t>(t.data.frameSignature);
    t.staleCount = 0;
  }
  return t.staleCount < 30;
}

bool AxisAssigned(int function) { return gAxisAssignments[function].code != -1; }

}  // namespace

// Needs a viewed car, otherwise nothing changes. The orientation's columns are the car's right,
// forward and up axes. R collects the view's rotation, while the eye point is carried to the world
// with the untilted C, so head turns and tilt do not move it.
void HeadTracking::Update(GameSession* s, int mirror, float dt) {
  Car* car = s ? s->viewedCar : nullptr;
  if (!car) return;
  s->headOffset[0] = s->headOffset[1] = s->headOffset[2] = 0.0f;
  const Mat3& C = car->orientation;
  Mat3 R = C;
  bool gEffects = false;
  float a1 = 0, a2 = 0, a3 = 0, f = 1.0f;
  if (s->lookMode == 4 || mirror) {
    // Negating right and forward together is a half turn about the up axis, so the matrix stays a
    // proper rotation. Head angles and acceleration effects are left out of this view.
    for (int i = 0; i < 3; ++i) R.m[i][0] = -C.m[i][0], R.m[i][1] = -C.m[i][1];
  } else {
    s->pitchBase = gViewMode == ViewMode::kCustom ? gCarView.customPitch : gCarView.cockpitPitch;
    gEffects = gViewMode == ViewMode::kDriver || (gViewMode == ViewMode::kCustom && gCarView.customAccelShift);
    Mat3 B = C;
    if (gEffects) {
      // The arctangent bounds the effect: an input of 1 gives 0.785, and no spike gets past 1.571.
      a1 = std::atan(car->seatAcceleration[0]);
      a2 = std::atan(car->seatAcceleration[1]);
      a3 = std::atan(car->seatAcceleration[2]);
      if (gConfig.tiltDpg > 0.001f) {
        // Tilts forward and up about the car's right axis. With tiltDpg 2 and a3 0.785, phi is
        // about -1.57 degrees, which dips the view.
        const float phi = -(kPi / 180.0f) * gConfig.tiltDpg * a3;
        const float c = std::cos(phi), sn = std::sin(phi);
        for (int i = 0; i < 3; ++i) {
          B.m[i][1] = c * C.m[i][1] + sn * C.m[i][2];
          B.m[i][2] = c * C.m[i][2] - sn * C.m[i][1];
        }
      }
    }
    // These hold unless a source below replaces them, so a stale tracker or an unassigned axis
    // leaves the plain look angle and base pitch.
    float yaw = s->lookAngle, pitch = s->pitchBase, roll = 0.0f;
    // The external camera takes precedence over tracker, axes and mouse. Its profiles are stepped
    // in both views, but the first three shift the eye only in the custom view.
    if (s->externalCamera) {
      for (MotionProfile& p : s->externalProfiles) p.Step(dt);
      if (gViewMode == ViewMode::kCustom)
        for (int i = 0; i < 3; ++i) s->headOffset[i] = s->externalProfiles[i].position;
      yaw = s->externalProfiles[3].position;
      pitch = s->externalProfiles[4].position;
      roll = s->externalProfiles[5].position;
    } else {
      const int c = gViewMode == ViewMode::kCustom ? gCarView.customLookFunction : gConfig.steerLook;
      const float W = static_cast<float>(std::max(1, gDisplayWidth)), H = static_cast<float>(std::max(1, gDisplayHeight));
      if (c == 0 && gTrackIrState == 0) {
        if (PollTracker(s)) {
          const HeadTrackerData& d = s->tracker.data;
          // Tracker angles are shares of pi: with no look angle, 4096 / 16383 gives about 45
          // degrees. The limits are 90 degrees either way for yaw and roll, and about 24 degrees
          // down to 90 up for pitch.
          yaw = std::clamp(s->lookAngle / kPi + d.yaw / 16383.0f, -0.5f, 0.5f) * kPi;
          pitch = std::clamp(-d.pitch / 16383.0f, -0.133f, 0.5f) * kPi;
          roll = std::clamp(-d.roll / 16383.0f, -0.5f, 0.5f) * kPi;
          // The tracker's second and third axes change places to match the car's right, forward,
          // up order.
          s->headOffset[0] = -d.x / 65536.0f;
          s->headOffset[1] = -d.z / 65536.0f;
          s->headOffset[2] = d.y / 65536.0f;
        }
      } else if (c == 0 && AxisAssigned(AXF_LOOK_HEADING)) {
        const float v = gAxisInputs.lookHeading;
        // With heading alone assigned, the look angle still counts and a tiny deflection leaves it
        // untouched. Once pitch or roll is assigned too, the axes give the whole pose and the look
        // angle is ignored.
        if (!AxisAssigned(AXF_LOOK_PITCH) && !AxisAssigned(AXF_LOOK_ROLL)) {
          if (std::fabs(v) > 0.001f) yaw = std::clamp(s->lookAngle / kPi - v, -1.0f, 1.0f) * kPi / 2.0f;
        } else {
          yaw = std::clamp(-v, -1.0f, 1.0f) * kPi / 2.0f;
          pitch = std::clamp(-gAxisInputs.lookPitch, -1.0f, 1.0f) * kPi / 2.0f;
          roll = std::clamp(-gAxisInputs.lookRoll, -1.0f, 1.0f) * kPi / 2.0f;
        }
      } else if ((c == 2 || c == 3) && s->mouseCaptured) {
        const float amount = gConfig.steerLookAmount, reduce = gConfig.steerLookReduce;
        // Maps the pointer from +1 at the left edge to -1 at the right before the gain: in a
        // window 1920 wide, x = 480 gives 0.5. The clamp keeps a large gain within the range
        // passed to BlendCubic.
        const float m = std::clamp(-(2.0f / W) * (static_cast<float>(gMouseHoverX) - W / 2.0f) * amount, -1.0f, 1.0f);
        yaw = std::clamp(s->lookAngle / kPi + BlendCubic(m, reduce), -1.0f, 1.0f) * kPi / 2.0f;
        if (c == 3) {
          const float my = std::clamp(-(2.0f / H) * (static_cast<float>(gMouseHoverY) - H / 2.0f) * amount, -1.0f, 1.0f);
          pitch = BlendCubic(my, reduce) * kPi / 8.0f;
        }
      }
    }
    s->headYaw = yaw, s->headPitch = pitch, s->headRoll = roll;
    Mat3 Hz, Hxy, Hm;
    Mat3::RotationZ(Hz, yaw);
    Mat3::RotationXY(Hxy, pitch, roll);
    Mat3::Multiply(Hz, Hxy, Hm);
    Mat3::Multiply(B, Hm, R);
    // Fades the acceleration shift as the head turns: 1 straight ahead, 0.5 at 90 degrees, 0 at
    // 180.
    f = 1.0f - std::fabs(yaw) / kPi;
  }
  // The eye point.
  View& v = gMainView;
  v.distance = 65536;
  LoadSteerAnimations(*car);
  float e[3] = {0, 0, 0};
  // The animated eye point is used only outside the custom view and with animation enabled,
  // otherwise the static one. Without a driver figure the seat offsets alone place the eye.
  if (LookOf(*car).driverFigure) {
    if (gConfig.disableAnimView == 0 && gViewMode != ViewMode::kCustom) DriverEyePoint(*car, e);
    else for (int i = 0; i < 3; ++i) e[i] = car->staticEyePoint[i];
  }
  // The seat's sideways offset is stored for right-hand drive and mirrored for left. The custom
  // view ignores it and measures x from the centre line.
  const float sx = car->leftHandDrive ? -car->seatOffset[0] : car->seatOffset[0];
  e[1] += car->seatOffset[1];
  e[2] += car->seatOffset[2];
  float x = 0, y = e[1], z = e[2];
  const float* h = s->headOffset;
  if (mirror) {
    y = e[1] + 0.6f;
  } else if (s->lookMode == 4) {
    // On the centre line, looking back.
  } else if (gViewMode == ViewMode::kCustom) {
    x = gCarView.customEyeX + h[0];
    y = e[1] + gCarView.customEyeY + h[1];
    z = e[2] + h[2] + gCarView.customEyeZ;
    // Inside means at least 0.2 m within the sides and both ends; a half width of 0.9 m allows x
    // up to 0.7. Height is not tested.
    const bool inside = std::fabs(x) < car->halfWidth - 0.2f && y < car->frontExtent - 0.2f &&
                        y > car->rearExtent + 0.2f;
    s->eyeInside = inside ? 1 : 0;
    // Draw mode 2 is settled by where the eye is, 4 inside and 3 outside; other modes pass through
    // unchanged.
    s->customViewKind = gCarView.customDrawMode == 2 ? (inside ? 4 : 3) : gCarView.customDrawMode;
  } else {
    x = sx + e[0] + h[0] + gCarView.cockpitEyeX;
    y = gCarView.cockpitEyeY + e[1] + h[1];
    z = gCarView.cockpitEyeZ + h[2] + e[2];
  }
  if (gEffects) {
    x -= gConfig.lspg * f * a1;
    y -= gConfig.fspg * f * a2;
    z -= gConfig.vspg * f * a3;
  }
  const Vec3 local{x, y, z};
  Mat3::TransformToFixed(C, local, car->position, v.position);
  for (int j = 0; j < 3; ++j) {
    // The frame holds right, up and forward as rows in 16.16, so columns 1 and 2 of R swap places.
    gCameraFrame.m.m[0][j] = RoundToInt(R.m[j][0] * 65536.0f);
    gCameraFrame.m.m[1][j] = RoundToInt(R.m[j][2] * 65536.0f);
    gCameraFrame.m.m[2][j] = RoundToInt(R.m[j][1] * 65536.0f);
  }
  // The view's direction follows the eye's, for the code that reads it.
  v.backDir = {-gCameraFrame.m.m[2][0], -gCameraFrame.m.m[2][1], -gCameraFrame.m.m[2][2]};
}

// The track camera choice is cleared first, so one from an earlier frame cannot outlive a change
// of mode. The track camera mode tries a camera zone, then the path node's camera, then a search
// by point, and finally falls through to the chase placement.
void Camera::Setup(GameSession* s, float dt) {
  if (!s) return;
  s->trackCameraObject = nullptr;
  s->trackCameraIndex = -1;
  Car* car = s->viewedCar;
  View& v = gMainView;
  WorldProvider& world = World();
  if (!car) {
    FixedVec3 target;
    if (!world.GetStartPosition(&target)) return;
    // With no car the view looks at a point one metre (65536) above what the probe finds at the
    // start position.
    target.z = world.ProbeObjectsBelow(target.x, target.y, target.z, 0) + 65536;
    s->trackCameraIndex = world.FindCameraForPoint(target);
    if (s->trackCameraIndex >= 0 && world.IsCameraPoint(s->trackCameraIndex))
      world.UpdateCameraView(target, s->trackCameraIndex, &s->trackCameraZoom, &s->trackCameraState);
    return;
  }
  if (gViewMode == ViewMode::kDriver || gViewMode == ViewMode::kCustom) {
    HeadTracking::Update(s, 0, dt);
    return;
  }
  FixedVec3 target{Fixed(car->smoothedPosition[0].position), Fixed(car->smoothedPosition[1].position),
                   Fixed(car->smoothedPosition[2].position)};
  if (gViewMode == ViewMode::kFollow || gViewMode == ViewMode::kHeli) target.z += Fixed(gConfig.fvHeight);
  if (gViewMode == ViewMode::kTrackCamera) {
    FixedVec3 camera;
    const void* zone = nullptr;
    if (world.FindCameraZone(target.x, target.y, &camera, &zone)) {
      const FixedVec3 d{camera.x - target.x, camera.y - target.y, camera.z - target.z};
      // Refuses a camera almost straight above or below the target: at 32 m of height difference
      // it must be more than 2 m away sideways. The length test also keeps a near-zero vector from
      // being normalised.
      if (IntHypot2(d.x, d.y) > std::abs(d.z) / 16 && Length(d) > 256) {
        s->trackCameraObject = zone;
        v.position = camera;
        v.distance = 65536;
        v.backDir = UnitOf(d);
        return;
      }
    }
    int32_t index = -1;
    if (world.PathHasCameras() && car->pathNode >= 0) index = world.PathNodeCamera(car->pathNode);
    if (index == -1) index = world.FindCameraForPoint(target);
    if (index >= world.ObjectCount()) index = -1;
    if (index >= 0 && world.IsCameraPoint(index)) {
      s->trackCameraIndex = index;
      world.UpdateCameraView(target, index, &s->trackCameraZoom, &s->trackCameraState);
      return;
    }
    s->trackCameraZoom = 1.0f;
  }
  const float D = gViewMode == ViewMode::kHeli ? 10.0f : gConfig.fvDist;
  v.distance = Fixed(D);
  // The direction comes from where the camera was left last time, so it trails the car and swings
  // round gradually. With fvDir 1 the follow view takes the car's forward axis instead and stays
  // locked behind it.
  FixedVec3 d{target.x - v.position.x, target.y - v.position.y, target.z - v.position.z};
  if (gViewMode == ViewMode::kFollow && gConfig.fvDir == 1)
    d = {Fixed(car->orientation.m[0][1]), Fixed(car->orientation.m[1][1]), Fixed(car->orientation.m[2][1])};
  const int32_t hd = IntHypot2(d.x, d.y);
  // If the target is nearly above or below the camera, there is no usable heading, so position and
  // direction stay as they were. This also prevents a division by zero.
  if (hd > std::abs(d.z) / 16 && hd > 0) {
    // Scales the horizontal offset to exactly D: with D = 10 and an offset of 3 and 4 m, sc is 2
    // and the camera sits 6 and 8 m back. Height is set separately from the target.
    const float sc = D * 65536.0f / static_cast<float>(hd);
    v.position.x = target.x - RoundToInt(static_cast<float>(d.x) * sc);
    v.position.y = target.y - RoundToInt(static_cast<float>(d.y) * sc);
    v.position.z = target.z + Fixed(gViewMode == ViewMode::kHeli ? 60.0f : std::sin(gConfig.fvAngle) * D);
    v.backDir = UnitOf({v.position.x - target.x, v.position.y - target.y, v.position.z - target.z});
  }
}

void ReleaseCameraPosition() {
  GameSession* s = gGameSession;
  if (!s) return;
  s->cameraPositionSet = 0;
  for (uint32_t& t : s->cameraTargets) t = 0;
  s->externalCamera = 0;
  s->headOffset[0] = s->headOffset[1] = s->headOffset[2] = 0.0f;
  s->headYaw = s->headPitch = s->headRoll = 0.0f;
  for (MotionProfile& p : s->externalProfiles) p.Reset(0.0f, 0.0f);
}

void InitViewForCar(GameSession* s) {
  Car* car = s ? s->viewedCar : nullptr;
  if (car) {
    if (gViewMode == ViewMode::kDriver || gViewMode == ViewMode::kCustom) LoadCarView(car->code);
    if (gViewMode == ViewMode::kFollow) {
      // Starts the follow camera one metre behind the car, because Camera::Setup takes its heading
      // from the camera's previous position.
      gMainView.position.x = car->position.x - Fixed(car->orientation.m[0][1]);
      gMainView.position.y = car->position.y - Fixed(car->orientation.m[1][1]);
      gMainView.position.z = car->position.z;
    }
  }
  UpdateFieldOfView();
}

// Writes only on a change, so repeated calls do not restart the countdown. 255 tells the local car
// that another car, or none, is being viewed.
void ReportViewToCar(GameSession* s) {
  Car* local = s ? s->localCar : nullptr;
  if (!local) return;
  const uint8_t word = local == s->viewedCar ? static_cast<uint8_t>(gViewMode) : 255;
  if (word != local->viewModeWord) {
    local->viewModeWord = word;
    local->viewChangeCountdown = -6;
  }
}

void GameSession::SetViewedCar(Car* car) {
  viewedCar = car;
  // Forcing applies only to the player's own car. ApplyViewMode reads viewedCar, so that is set
  // first, and it does the remaining steps itself, hence the return.
  if (car && car == localCar && IsForcedCockpitMode(gViewMode)) {
    ApplyViewMode(ViewMode::kDriver);
    return;
  }
  InitViewForCar(this);
  ReportViewToCar(this);
  if (gEditorCamera) gEditorCamera->SyncFollowCar(this);
}

void GameSession::ApplyViewMode(ViewMode mode) {
  if (mode < ViewMode::kFollow || mode > ViewMode::kCustom) return;
  // Choosing the current driver or custom view again keeps an external camera in place; any other
  // choice drops it.
  if (mode != gViewMode || mode < ViewMode::kDriver) ReleaseCameraPosition();
  // Tests the old mode, so it must come before the assignment. Going from driver to custom removes
  // the background mode and inserts it again, leaving one entry.
  if (gViewMode >= ViewMode::kDriver) RemoveBackgroundMode();
  gViewMode = mode;
  if (mode >= ViewMode::kDriver) InsertBackgroundMode(3);
  cameraZoom = 1.0f;
  zoomProfiles[0].Reset(1.0f, 0.0f);
  zoomProfiles[1] = MotionProfile();
  InitViewForCar(this);
  ReportViewToCar(this);
  if (gEditorCamera) gEditorCamera->SyncFollowCar(this);
}

// Accepts 0 to 4 and ignores the rest. Without a session the mode is just stored.
void SetCameraView(int32_t number) {
  if (number < 0 || number > 4) return;
  ViewMode mode = static_cast<ViewMode>(number);
  GameSession* s = gGameSession;
  if (s && s->viewedCar && s->viewedCar == s->localCar && IsForcedCockpitMode(mode)) mode = ViewMode::kDriver;
  if (s) s->ApplyViewMode(mode);
  else gViewMode = mode;
}

void SaveMprAsEntered(const char* name) {
  if (!gGameSession || !PlainName(name)) return;
  // The recording is stopped before it is saved under the new name.
  if (gMprRecording) {
    Session().MprStop();
    Session().MprSaveAs(name, 1);
  } else {
    Reports().ShowMessageBox(gGameSession->screen, "Replay was not being recorded");
  }
}

void SaveSprAsEntered(const char* name) {
  if (!gGameSession || !PlainName(name)) return;
  Session().SprStop();
  Session().SprSaveAs(name, 1);
}

void LapDataNameEntered(const char* name) {
  if (!gGameSession) return;
  Car* car = gGameSession->viewedCar;
  if (!car) {
    Reports().ShowFailure("no cars in race");
    return;
  }
  // Checked before the empty name, so an output already running cannot be cancelled here. State 1
  // waits for the next lap, and an empty name takes it back to 0. An invalid name leaves the state
  // as it was.
  if (car->lapDataState == 2) {
    Reports().ShowFailure("Already outputting lap data");
    return;
  }
  if (!name || !name[0]) {
    Reports().ShowMessage("No data will be output to file", kSystemLineColour);
    car->lapDataState = 0;
    return;
  }
  if (!PlainName(name)) return;
  char line[128];
  std::snprintf(line, sizeof line, "Next lap data output to file %s.raf", name);
  Reports().ShowMessage(line, kSystemLineColour);
  car->lapDataState = 1;
  std::snprintf(car->lapDataFile, sizeof car->lapDataFile, "%s", name);
}

void CheckpointReached(int32_t checkpoint, Car* car, int32_t flag) {
  if (!car) return;
  // Remote and parked cars skip split timing. Their lap count rises only at checkpoint 1 when the
  // next one due is LapLineCount() + 1, for example 4 with three lap lines.
  if (car->remote || car->parked) {
    if (flag && checkpoint == 1 && car->race.nextCheckpoint == LapLineCount() + 1) ++car->lapCounter;
    return;
  }
  // CrossSplit stands first so that it runs even when lapTimeWord is 0.
  if (car->CrossSplit(checkpoint) && car->lapTimeWord != 0) {
    // In scripted mode with a defined layout start, the lap time is not held until the car has
    // finished.
    if (car->race.finishedFlag == 0 && gLayoutStart.defined && gScriptedMode) return;
    car->StartLapTimeHold();
  }
}

int IsFreeViewActive() { return gGameSession && gGameSession->freeView ? 1 : 0; }

// The follow view does not count as outside, but free view does in any mode.
int IsOutsideView() { return gViewMode == ViewMode::kHeli || gViewMode == ViewMode::kTrackCamera || IsFreeViewActive() ? 1 : 0; }

Car* GetViewedCar() { return gGameSession ? gGameSession->viewedCar : nullptr; }
