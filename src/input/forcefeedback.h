// Force feedback on up to two controllers: the steering device, whose one
// constant-force effect carries the steering force of the in-game frame, and
// the shift device (a force-feedback stick used as the gear shifter in the
// "ff stick" gear shift mode), with its own two-dimensional effect. The
// devices are chosen among the force-feedback controllers (counted in the
// stable order of the controller list) by the indices of the controls file;
// the forces fall to zero when nothing has sent one for a second.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/joystick.h"

struct ForceFeedbackRecord {
  std::unique_ptr<plat::ForceDevice> device;  // null: none
  bool effect = false;                        // its constant-force effect exists
  uint32_t axes = 0;                          // 1 or 2
};

extern ForceFeedbackRecord gFfSteer, gFfShift;
extern int32_t gFfDevicesSeen;  // force-feedback devices seen by the last enumeration
extern int32_t gFfIdleMs;       // milliseconds since the last steering force, up to 1000

// The devices' system: the platform's SDL one unless a test puts its own.
void SetForceSystem(plat::ForceSystem* system);  // null: back to SDL's

// 0 on success or when there is nothing to set up; a failure code.
int32_t InitForceFeedback();
// Acquires the devices and starts their effects.
void StartForceFeedback();
// f in -1..1 (non-finite: 0). The device's result; 0 without a steering
// device.
int32_t SetSteerForce(float f);
int32_t SetShiftForce(float x, float y);
// Each frame in which no steering force is computed, with the frame's real
// milliseconds.
void ForceFeedbackIdleTick(int32_t frameRealMs);
// Closes both devices and empties the records.
void ReleaseForceFeedback();
inline void ClearForceFeedbackRecords() { ReleaseForceFeedback(); }
