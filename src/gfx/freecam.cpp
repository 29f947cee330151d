/*
 * Moves the editor camera by keys and mouse and smooths its motion with seven profiles: 0 to 2
 * hold the back direction, 3 to 5 the position and 6 the roll. Input writes the wanted camera into
 * the current view; StartCameraSmoothing plans towards it and puts the smoothed values back in its
 * place. StepCameraSmoothing then advances the profiles and ApplyCameraSmoothing copies them into
 * the view. ResetCameraSmoothing makes the profiles match the view without a glide.
 */
#include "gfx/freecam.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/config.h"
#include "base/mainwindow.h"
#include "gfx/view.h"
#include "services/session.h"
#include "services/world.h"

MotionProfile gFreeCameraProfiles[kFreeCameraProfiles];
int32_t gFreeCameraDistance = 65536;

namespace {

constexpr float kAngleToRadians = 1.0f / 10430.0f;
// 15474 / 10430 is 1.484 radians, about 85 degrees, which stops the view short of vertical.
constexpr int32_t kMaxPitch = 15474;

float Metres(int32_t v) { return static_cast<float>(v) / 65536.0f; }

bool PlanView() { return World().EditorViewKind() == 2; }

void MoveAlongBack(View& v, int32_t amount) {
  v.position.x += FixedMul(v.backDir.x, amount);
  v.position.y += FixedMul(v.backDir.y, amount);
  v.position.z += FixedMul(v.backDir.z, amount);
}

}  // namespace

void ResetCameraSmoothing() {
  UpdateViewDirection();
  const View& v = *gCurrentView;
  const int32_t* b = &v.backDir.x;
  const int32_t* p = &v.position.x;
  for (int i = 0; i < 3; ++i) {
    gFreeCameraProfiles[i].Reset(Metres(b[i]), 0);
    gFreeCameraProfiles[3 + i].Reset(Metres(p[i]), 0);
  }
  gFreeCameraProfiles[6].Reset(static_cast<float>(v.roll) * kAngleToRadians, 0);
}

void ApplyCameraSmoothing() {
  View& v = *gCurrentView;
  int32_t* b = &v.backDir.x;
  int32_t* p = &v.position.x;
  for (int i = 0; i < 3; ++i) {
    b[i] = FloatToFixed(gFreeCameraProfiles[i].position);
    p[i] = FloatToFixed(gFreeCameraProfiles[3 + i].position);
  }
  // The three components move independently, so between two directions the vector is no longer of
  // unit length.
  v.backDir.Normalize();
  v.roll = static_cast<int16_t>(RoundToInt(gFreeCameraProfiles[6].position * 10430.0f));
}

void StartCameraSmoothing() {
  // The mouse changes heading and pitch, while the profiles follow backDir, so the direction must
  // be brought up to date before it is read.
  UpdateViewDirection();
  const View& v = *gCurrentView;
  const int32_t* b = &v.backDir.x;
  const int32_t* p = &v.position.x;
  for (int i = 0; i < 3; ++i) {
    gFreeCameraProfiles[i].Plan(Metres(b[i]), 0, gConfig.editorSoft);
    gFreeCameraProfiles[3 + i].Plan(Metres(p[i]), 0, gConfig.editorSoft);
  }
  ApplyCameraSmoothing();
}

void StepCameraSmoothing(float dt) {
  for (MotionProfile& p : gFreeCameraProfiles) p.Step(dt);
}

// Gives the planned targets, not the lagging view, so that input during a glide adds to where the
// camera is going. In plan view or while paused the view itself is the answer.
void GetSmoothedCamera(FixedVec3* position, FixedVec3* backDir) {
  const View& v = *gCurrentView;
  if (PlanView() || gPaused) {
    *position = v.position;
    *backDir = v.backDir;
    return;
  }
  int32_t* p = &position->x;
  int32_t* b = &backDir->x;
  for (int i = 0; i < 3; ++i) {
    p[i] = FloatToFixed(gFreeCameraProfiles[3 + i].target);
    b[i] = FloatToFixed(gFreeCameraProfiles[i].target);
  }
}

void GetSmoothedCameraVelocity(float out[3]) {
  for (int i = 0; i < 3; ++i) out[i] = gFreeCameraProfiles[3 + i].velocity;
}

void FreeCameraKeys(int32_t speed, int32_t realMs) {
  const float dt = static_cast<float>(realMs) / 1000.0f;
  FixedVec3 e, d;
  GetSmoothedCamera(&e, &d);
  View& v = *gCurrentView;
  const bool up = gKeyState[kKeyUp] != 0, down = gKeyState[kKeyDown] != 0;
  if (gCtrlDown) {
    if (PlanView()) {
      // The power makes zooming independent of the frame rate: two steps of 250 ms double the
      // height, as one of 500 ms does.
      if (up) v.position.z = FloatToFixed(Metres(e.z) * std::pow(4.0f, dt));
      else if (down) v.position.z = FloatToFixed(Metres(e.z) * std::pow(0.25f, dt));
    }
    return;
  }
  const float forward = (up ? dt : 0.0f) - (down ? dt : 0.0f);
  const float side = (gKeyState[kKeyRight] ? dt : 0.0f) - (gKeyState[kKeyLeft] ? dt : 0.0f);
  if (forward == 0.0f && side == 0.0f) return;
  float s = Metres(speed);
  if (PlanView()) s *= std::max(2.0f * std::fabs(Metres(v.position.z)), 1.0f);
  float fx = -Metres(d.x), fy = -Metres(d.y);
  const float l = std::sqrt(fx * fx + fy * fy);
  // Scaling to unit length keeps the ground speed the same at any pitch; a view straight down has
  // no horizontal direction and is not divided by zero.
  if (l > 0.0f) fx /= l, fy /= l;
  const float rx = fy, ry = -fx;
  v.position.x = e.x + FloatToFixed(fx * s * forward + rx * s * side);
  v.position.y = e.y + FloatToFixed(fy * s * forward + ry * s * side);
  v.position.z = e.z;
}

void FreeCameraMouse(const FreeCameraMouseEvent& ev) {
  if (!ev.left && !ev.right && !ev.wheel) return;
  View& v = *gCurrentView;
  if (ev.right && !ev.left && !ev.wheel) {
    if (gCtrlDown) return;
    int32_t dx = ev.dx, dy = ev.dy;
    if (gConfig.screenFlags & 16) dx = -dx, dy = -dy;
    v.heading = static_cast<uint16_t>(v.heading + static_cast<int64_t>(dx) * 36);
    const int64_t lo = World().EditorViewKind() == 1 ? 0 : -kMaxPitch;
    // The limits are applied in 64 bits, before the narrowing to 16 bits could wrap a large mouse
    // step.
    v.pitch = static_cast<int16_t>(std::clamp(static_cast<int64_t>(v.pitch) - static_cast<int64_t>(dy) * 18, lo,
                                              static_cast<int64_t>(kMaxPitch)));
    return;
  }
  const bool zoom = (ev.left && ev.right) || ev.wheel;
  if (zoom && PlanView()) {
    // The ground distance below divides by backDir.z, so nearly level views are left alone.
    if (std::abs(v.backDir.z) <= 512) return;
    const int32_t H = std::max(1, gDisplayHeight);
    const float k = ev.wheel == 1   ? 61680.0f / 65536.0f
                    : ev.wheel != 0 ? 69632.0f / 65536.0f
                                    : static_cast<float>(H + 3 * ev.dy) / static_cast<float>(H);
    if (!(gConfig.editorOptions & 1)) {
      // The distance is scaled and the camera backs off by the difference: 10 with k = 1.3 becomes
      // 13, a move of 3.
      const int32_t D = gFreeCameraDistance;
      const int32_t D2 = FloatToFixed(Metres(D) * k);
      gFreeCameraDistance = D2;
      MoveAlongBack(v, D2 - D);
    } else {
      // t is the distance along the view to height 0, and that ground point stays fixed. With z =
      // 50 and backDir.z = 0.5, t is 100; k = 1.0625 moves back 6.25, to z = 53.125.
      const float t = Metres(v.position.z) / Metres(v.backDir.z);
      MoveAlongBack(v, FloatToFixed(t * k - t));
    }
    return;
  }
  FixedVec3 before, after;
  const int32_t height = World().EditorPickHeight();
  // Both picks use the unmoved view. Shifting the camera by their difference keeps the grabbed
  // point under the pointer: x going from 10 to 12 moves the camera by -2. If either pick misses
  // the ground, nothing moves.
  if (!PickGroundPointAt(&before, height, gMouseHoverX - ev.dx, gMouseHoverY - ev.dy)) return;
  if (!PickGroundPointAt(&after, height, gMouseHoverX, gMouseHoverY)) return;
  FixedVec3 e, d;
  GetSmoothedCamera(&e, &d);
  v.position.x = e.x - (after.x - before.x);
  v.position.y = e.y - (after.y - before.y);
}
