// The in-game session: the frame of a race on screen. This record holds
// what the camera, the views and the driver's look read and write; the
// session's own frame and race work complete it.
#pragma once

#include <cstdint>

#include "gfx/scenemisc.h"
#include "services/input_devices.h"

class Car;
struct ScreenBase;

// The head tracker's block: the last frame signature, the polls since it
// last changed (0..30), and the tracker's record of the last poll.
struct HeadTrackerBlock {
  int16_t lastSignature = 0;
  uint16_t staleCount = 0;
  HeadTrackerData data = {};
};

struct GameSession {
  // --- Read and written by the in-game camera (race/camera.cpp) ----------
  ScreenBase* screen = nullptr;
  Car* localCar = nullptr;
  Car* viewedCar = nullptr;
  const void* trackCameraObject = nullptr;
  int32_t trackCameraIndex = -1;
  float trackCameraZoom = 1.0f;
  int32_t trackCameraState = 0;
  uint8_t externalCamera = 0;
  MotionProfile externalProfiles[6];  // head x, y, z, yaw, pitch, roll
  float pitchBase = 0;
  float lookAngle = 0;  // smoothed look yaw, radians
  float headOffset[3] = {0, 0, 0};  // metres, car axes
  float headYaw = 0, headPitch = 0, headRoll = 0;
  uint8_t mouseCaptured = 0;
  uint8_t eyeInside = 0;
  int32_t customViewKind = 0;
  int32_t lookMode = 0;  // 0 ahead, 1 side, 2 left, 3 right, 4 behind
  float cameraZoom = 1.0f;
  MotionProfile zoomProfiles[2];
  HeadTrackerBlock tracker;
  uint8_t freeView = 0;
  uint8_t forbidOutsideViews = 0;  // race option: no outside view of the own car

  // --- Read and written by the per-view drawing (race/scenedraw.cpp) ------
  uint8_t interfaceShown = 1;    // the in-game interface is shown
  uint8_t cinematic = 0;         // cinematic camera: no name labels
  uint8_t knowledgeDisplay = 0;  // the computer drivers' knowledge is drawn
  char knowledgeCarCode[4] = {};  // the car code whose knowledge is loaded
  uint8_t ownCarOverlay = 0;     // a front-end page draws the own car over the cockpit view
  float lodDivisor = 1.0f;       // the dynamic level-of-detail divisor

  void SetViewedCar(Car* car);
  void ApplyViewMode(int32_t mode);
};

extern GameSession* gGameSession;
