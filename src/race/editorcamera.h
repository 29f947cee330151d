// The layout editor's camera: the free view that flies over the track at a
// height above the ground, alone or following a car, with its low and high
// views, roll, field of view, smoothing and confinement to the driving path,
// and the camera requests of remote-control programs. The editor screen
// holds the record; the session steps it once a physics step through
// gEditorCamera while the editor is open.
#pragma once

#include <cstdint>

#include "base/frame.h"
#include "base/motion.h"

class Car;
struct GameSession;
struct PathFollower;

inline constexpr uint32_t kScreenFlagFollowCar = 0x400;
inline constexpr uint32_t kScreenFlagInvertLook = 0x10;

// A remote-control program's camera request: position (16.16), heading,
// pitch and roll (65536 a turn), field of view in degrees, a transition
// time, and the follow-car and high-view flags.
struct EditorCameraRequest {
  int32_t position[3] = {0, 0, 0};
  uint16_t heading = 0;
  int16_t pitch = 0;
  int16_t roll = 0;
  float fov = 60.0f;
  uint32_t timeMs = 0;
  uint8_t follow = 0;
  uint8_t highView = 0;
};

struct EditorCamera {
  // [0] keeps the camera inside the driving path, [1] gives the visible
  // objects and the light slot.
  PathFollower* followers[2] = {nullptr, nullptr};
  float roll = 0.0f;  // radians, -pi/2..pi/2
  float presetHeight[2] = {2.6f, 30.0f};
  uint16_t presetPitch[2] = {0x0889, 0x3C72};
  int32_t followPoint[3] = {0, 0, 0};  // 16.16
  uint32_t moved = 0, movedWhilePaused = 0;
  float remoteFov = 0.0f, remoteHeight = 0.0f;
  uint32_t remoteEndMs = 0;  // game time the remote move ends
  Car* followedCar = nullptr;
  uint8_t pendingRequest = 0;
  EditorCameraRequest request;
  uint32_t gameTimeMs = 0;  // the game time of the last frame
  // A remote move's field of view and height on their way.
  MotionProfile fovProfile, heightProfile;
  char followText[96] = {};

  // The editor opens: followers made and located (false when one cannot
  // locate the camera), view 0, the view's pitch and profiles set.
  bool Open(GameSession* session);
  // The editor closes: roll 0, presets stored, the view closed, the
  // followers freed.
  void Close();
  // Camera work of one drawn frame (the keys 4 to 7 act also while the
  // editor's interface is hidden).
  void Frame(GameSession* session, const FrameTimes& times);
  // Per physics step: following a car, and writing the smoothed camera
  // into the view when alone.
  void Step(GameSession* session);
  void Apply();
  // The viewed car changed.
  void SyncFollowCar(GameSession* session);
  void Refollow(GameSession* session);
  // Stores the current height and pitch into the current view's preset and
  // loads view 0 or 1.
  void SetView(int32_t view);
  // Confinement to the path and the height above the ground; false when
  // the probe finds no ground.
  bool PlaceOnGround();
  // The option rows from the top left; y advances by a row each.
  void DrawRows(GameSession* session, float x, float* y);
  // A remote request, applied by the next frame.
  void Request(const EditorCameraRequest& request);
  // "Follow car" switched on (the nearest car) or off.
  void SetFollow(GameSession* session, bool on);
  void ApplyRequest(GameSession* session, const EditorCameraRequest& request);

  bool RemoteMoveLasts() const { return gameTimeMs < remoteEndMs; }
};

// The open editor's camera; null while the editor is closed.
extern EditorCamera* gEditorCamera;

// The session's physics step: with "Follow car" the camera steps and then
// the smoothing; without it the smoothing and then the camera is applied.
void StepEditorCameraInPhysics(GameSession* session);

// Shift+U: not on a dedicated host; the camera starts at the viewed car
// (views 0..2, heading of its velocity) or the start position, the free
// view is on and the editor opens over the session's screen.
void OpenLayoutEditorFromSession(GameSession* session);

// The field-of-view keys 4 to 7 on a field of view in degrees (held keys,
// dt seconds); the result held to 10..120.
float StepEditorFov(float fov, bool k4, bool k5, bool k6, bool k7, float dt);
// The roll keys (Ctrl+Left, Ctrl+Right) for dt seconds.
float StepEditorRoll(float roll, bool left, bool right, float dt);
// Ctrl+Up and Ctrl+Down on the camera height of a view for dt seconds.
float StepEditorHeight(float height, bool up, bool down, float highest, float dt);
