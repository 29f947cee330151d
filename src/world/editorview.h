// The layout editor's free view as the views and the free camera read it
// through the world seam: which of its two views is in use (or none while
// the editor is closed), the camera's height above the ground, the move
// speeds of both views, and the field of view the projection takes.
#pragma once

#include <cstdint>

inline constexpr int32_t kEditorViewLow = 0, kEditorViewHigh = 1, kEditorViewClosed = 2;
inline constexpr float kEditorLowestHeight = 0.4f;
inline constexpr float kEditorHighestLow = 2.6f, kEditorHighestHigh = 40.0f;

struct EditorViewState {
  int32_t view = kEditorViewClosed;
  float cameraHeight = 2.6f;  // metres above the ground; kept between openings
  // m/s by view (low, high) and follow state (own, following a car).
  float moveSpeed[2][2] = {{40.0f, 5.0f}, {120.0f, 15.0f}};
  // The field of view in degrees the projection uses while the editor is
  // open ("Editor FOV ", or a remote move's while one lasts).
  float fov = 60.0f;
  // The free view's visible-object table (a visibility array of the
  // editor's visibility follower; null: every object) and light slot 0..7.
  const uint8_t* visibleCells = nullptr;
  int32_t lightSlot = 0;

  bool Open() const { return view == kEditorViewLow || view == kEditorViewHigh; }
  // The highest camera height of the current view.
  float HighestHeight() const { return view == kEditorViewHigh ? kEditorHighestHigh : kEditorHighestLow; }
  // The ground's reference height under the camera (16.16): the camera's
  // height less its height above the ground; 0 while the editor is closed.
  int32_t GroundReference(int32_t cameraZ) const;
};
extern EditorViewState gEditorView;

struct FixedVec3;
// The ground reference of the camera the free camera is heading for (its
// smoothing targets).
int32_t EditorGroundReference();
// The ground point under the mouse cursor: the point of the plane at the
// reference height (16.16) the cursor points at, taken onto the highest
// driving surface within 2 m of that height when there is one. False when
// the cursor does not point down at the plane.
bool PickGroundUnderCursor(FixedVec3* out, int32_t reference);

// 2 tan(fov x pi / 360).
float EditorProjectionWidth(float fovDegrees);
