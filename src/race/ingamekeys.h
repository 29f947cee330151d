// The in-game keys and the small view operations around them: which car is
// viewed and how it is cycled, the default and forced view modes, an
// outside program's camera placement, the outside views' key zoom and
// rotation, the field-of-view keys, the game-speed keys, and the race
// actions that the keys ask for and the session's frame carries out once no
// guest is connecting. GameSession::HandleMessage (race/gamesession.h) is
// the input function of every in-game screen.
#pragma once

#include <cstdint>

#include "services/session.h"

class Car;
struct GameSession;

// The force display (the wheels' force vectors are drawn).
extern int32_t gShowForces;
// Set by a restart that became a spectate request: the driver joins again
// on its own; Esc cancels it.
extern int32_t gAutomaticJoin;
// The race action that waits for the session's frame: 0 none, 1 join,
// 2 pits, 3 spectate, 4 restart, 5 qualify, 6 end race.
extern int32_t gDeferredRaceAction;
extern int32_t gDeferredRateLimited;
// A test drive from a loaded replay was asked for (the in-race menu); the
// next start makes the local slot "Test Drive".
extern int32_t gTestDrive;

// The host forces the cockpit view of the own car (host option 0x0100).
bool HostForcesCockpit();

int IsLocalCar(const Car* car);
// View 3 with "Clocks Internal " bit 0, or view 4 with the car view drawing
// the body and its clocks' bit 0.
int IsDashboardShown();
// Force feedback stays on while the next child screen is open.
void KeepForceWithChild();
// Not on a dedicated host: the car of that player becomes the viewed car;
// an unknown id changes nothing.
void ViewPlayer(int32_t playerId);
void ViewCar(Car* car);
// The next (or previous) car of the race order, then of the other slots in
// slot order, wrapping; with no car the viewed car is cleared.
void CycleViewedCar(GameSession* session, int backwards);
// 3 when the host forces the cockpit; else 4 with "Driver Pos View ", 3
// without.
ViewMode DefaultViewMode();
void ApplyDefaultView();
// With the host's force-cockpit flag: true for the follow and custom views.
int IsForcedCockpitMode(ViewMode mode);

// An outside program's camera, in the driver and custom views only: position
// (metres, car axes), heading (clamped to -pi..pi), pitch and roll
// (-pi/2..pi/2), reached over `seconds` (0 jumps). A value that is not
// finite leaves the camera as it is; a negative time is 0.
void SetCameraPosition(float x, float y, float z, float heading, float pitch, float roll, float seconds);
// The six targets in views 3 and 4, zeros otherwise.
void GetCameraPosition(float out[6]);
void ResetCameraProfiles();
int IsCameraPositionSet();

// The outside views' zoom and rotation keys (view 2; in view 1 the zoom is
// 1): zoom 1..3 at 1 a second, rotation -pi/2..pi/2 at pi/2 a second, both
// back to rest while the opposite keys are held together; the profiles step
// by dt.
void UpdateOutsideCamera(GameSession* session, float dt);
// The factor the projection's field-of-view factor is multiplied by (1 /
// the smoothed zoom) and the 16-bit roll of the outside view.
float OutsideCameraFovScale(const GameSession* session);
int16_t OutsideCameraRoll(const GameSession* session);

// The cockpit views' field-of-view keys (widen 20, narrow 19), once a
// drawn frame with the frame's milliseconds.
void FieldOfViewKeys(GameSession* session, int32_t frameMs);
// The HUD line for 4000 ms: "FOV %.0f°", "force %.0f%%", "Time x %.3f" (a
// speed within 0.1 of 1 becomes 1.0 first).
void ShowFieldOfView(float fov);
void ShowForceStrength();
void ShowGameSpeed();
// x 0.5 while above 0.126, x 2 while below 31.9; then ShowGameSpeed.
void HalveGameSpeed();
void DoubleGameSpeed();

// Stores a race action for the session's frame (shown in the centre of the
// screen while it waits); RunDeferredRaceAction carries it out when no
// guest is connecting.
void RaceActionRequest(int32_t action, int32_t rateLimited);
void RunDeferredRaceAction();

// Key 1 offline: "Replay was not being recorded" without a recording.
void InstantReplay();
