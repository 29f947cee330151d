// The view: the eye, the viewing direction, the scene's lighting as the
// renderer needs it and the projection data of the current viewport. The
// module turns the current view into the state the scene code reads: the
// world-to-camera frame (16.16), the side planes of the frustum, the float
// view transform, the viewport and the projection; and it converts world
// points to the screen and the mouse to a point on the ground.
#pragma once

#include <cstdint>

#include "base/fixedmath.h"
#include "platform/gldevice.h"

struct View {
  FixedVec3 position;
  FixedVec3 backDir;
  FixedVec3 sunDir;
  FixedVec3 sunDirCam;
  FixedVec3 upCam;
  FixedVec3 sunHalfVec;
  FixedVec3 upHalfVec;
  int32_t projFactorX;
  int32_t projFactorY;
  int32_t centreX, centreY;
  int32_t specular;
  int32_t pixelScale;
  int32_t distance;
  float halfFactor;
  float sunSin, sunCos;
  float distanceRatio;
  uint16_t heading;
  int16_t pitch;
  int16_t roll;
  uint8_t groundColour[4];
  uint8_t ambientColour[4];
  uint8_t sunColour[4];
  int32_t sunLight[3];
  int32_t ambientLight[3];

  // Zero-fills the view, stores what is given and makes it current.
  void Construct(const FixedVec3& position, const FixedVec3& backDir, int32_t projFactor16, int32_t distance16,
                 const FixedVec3& sunToward);
  // 1 and normalised screen coordinates (-1..1, y down) when the point is
  // on screen; 0 when not (outputs untouched when it is not in front).
  int WorldToScreen(const FixedVec3& point, float* x, float* y) const;
};

extern View gMainView;
extern View* gCurrentView;
extern FixedFrame gCameraFrame;
extern float gSunDirCamera[3];
extern FixedVec3 gFrustumPlanes[4];  // left, right, bottom, top (camera space)
// gViewportMode (0 full screen, 1 letterbox, 2 custom) is in gfx/frame.h.
extern int32_t gOrthoSize;           // 0 perspective, else half-width in metres (16.16)
extern int32_t gViewTop, gViewBottom;
extern int32_t gPickHeight;

// Start-up: gMainView with its ground and ambient colours from the
// settings "Ground " and "Sky High ".
void ConstructMainView();
void SetViewLightingFromSettings();
// gLightBase and gLightRange from the current view's colours.
void ComputeViewLightTerms();
void UpdateViewDirection();
void UpdateViewMatrix();
void SetViewportMode();
// False (nothing changed) for a rectangle of zero width or height.
bool SetViewRectangle(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t centreX, int32_t centreY);
void SetOrthographicProjection(float size);
// The far plane of perspective views: the world's view distance + 64 m,
// 8192 m without a world.
float ViewFarPlane();
void GetViewAxes(float right[3], float forward[3], float up[3]);
// Columns right, up, forward.
void GetViewAxesMatrix(float m[3][3]);
// The point on the plane z = height under the mouse cursor; 0 when the ray
// does not point down steeply enough.
int PickGroundPoint(FixedVec3* out, int32_t height);
int PickGroundPointAt(FixedVec3* out, int32_t height, int32_t mouseX, int32_t mouseY);
// The device's view matrix of the camera frame: world points in metres to
// the camera space the view-space drawing uses (read by the track world's
// drawing of world-space geometry).
plat::Matrix CameraViewMatrix();
// The current view's colours as colour words (background, sky) and its eye
// in metres.
uint32_t ViewBackgroundColour();
void ViewEyePosition(float out[3]);
