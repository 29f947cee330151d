// The free camera of the layout editor and the free view: seven smoothing
// profiles glide the shown view (gMainView) toward the target the editor
// writes into it (back direction x, y, z; position x, y, z in metres; roll
// in radians); arrow keys move the target, the mouse orbits, zooms and pans.
#pragma once

#include <cstdint>

#include "base/fixedmath.h"
#include "gfx/scenemisc.h"

inline constexpr int kFreeCameraProfiles = 7;
extern MotionProfile gFreeCameraProfiles[kFreeCameraProfiles];
extern int32_t gFreeCameraDistance;  // orbit distance (16.16), 1 m at start

struct FreeCameraMouseEvent {
  int32_t dx = 0, dy = 0;
  int32_t left = 0, right = 0;
  int32_t wheel = 0;  // 0 none, 1 one way, other the other way
};

void ResetCameraSmoothing();
void StartCameraSmoothing();
void ApplyCameraSmoothing();
void StepCameraSmoothing(float dt);
// The targets while the editor's view is not a plan view and the game is
// not paused; otherwise the view's own position and back direction.
void GetSmoothedCamera(FixedVec3* position, FixedVec3* backDir);
void GetSmoothedCameraVelocity(float out[3]);
// speed: 16.16 m/s; realMs: the frame's real milliseconds.
void FreeCameraKeys(int32_t speed, int32_t realMs);
void FreeCameraMouse(const FreeCameraMouseEvent& event);
