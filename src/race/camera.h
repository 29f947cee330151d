// The in-game camera: places gMainView each rendered frame by the view mode
// (0 follow, 1 overhead, 2 track cameras, 3 cockpit, 4 custom), the head
// movement of cockpit views (look keys, the driver's head, accelerations,
// the mouse, look axes, the head tracker), switching of view modes and of
// the viewed car, three name-entry callbacks of the session and the
// checkpoint relay of a car's progress.
#pragma once

#include <cstdint>

#include "base/simmath.h"  // BlendCubic

class Car;
struct GameSession;

struct Camera {
  static void Setup(GameSession* session, float dt);
};

struct HeadTracking {
  // mirror 1: the eye of the rear-view mirror.
  static void Update(GameSession* session, int mirror, float dt);
};

// Camera view mode 0..4 (other values ignored): through the session's
// ApplyViewMode while a session runs, else the mode word alone. When the
// viewed car is the own car and the host forces the cockpit, 0 and 4 give 3.
void SetCameraView(int32_t mode);
void InitViewForCar(GameSession* session);
void ReportViewToCar(GameSession* session);

// Name-entry callbacks; names must be plain file names.
void SaveMprAsEntered(const char* name);
void SaveSprAsEntered(const char* name);
void LapDataNameEntered(const char* name);

void CheckpointReached(int32_t checkpoint, Car* car, int32_t flag);

int IsOutsideView();
int IsFreeViewActive();
Car* GetViewedCar();
// The outside program's camera let go: its flag and targets cleared, the
// head values and their profiles back to rest.
void ReleaseCameraPosition();
