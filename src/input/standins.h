// Controller, calibration and head-tracker services the spine and the
// controls call before they exist. Stand-ins with the least behaviour: no
// devices are found; the tables are there so that the controls can read
// them (and tests can fill them).
#pragma once

#include <cstdint>

// Moved to their own files; included here for the callers that still look
// for them in this header.
#include "core/grip.h"
#include "input/controls.h"

inline constexpr int kMaxControllers = 8;
inline constexpr int kControllerButtonCount = 384;
inline constexpr int kAxisCalibrationCount = 64;

// One opened controller (the fields the controls read).
struct ControllerDevice {
  char productName[64];
  uint8_t type;  // 0 unknown, 1 first person, 2 steering wheel, 3 flight, 4 joystick or gamepad
  uint8_t pedals;
  uint8_t opened;
};

// One registered axis; its number is the axis code of the assignments.
struct AxisCalibration {
  uint16_t axis;
  int16_t value;
  int16_t min;
  int16_t max;
};

extern ControllerDevice gControllers[kMaxControllers];
extern int32_t gControllerCount;
// 0 not initialised, 1 initialised, 2 some device has delivered a non-zero axis.
extern int32_t gControllersState;
extern uint8_t gControllerButtons[kControllerButtonCount];
extern AxisCalibration gAxisCalibrations[kAxisCalibrationCount];

void InitControllers();
void FreeControllers();
void ResetAxisCalibrations(int keepAxisFields);
void SaveControllerCalibration();
// True when no controller is attached or some device has moved an axis.
bool PollControllers();
// A calibration record (0..63) or a mouse axis (-3 x, -2 y) as -1..1 or 0..1;
// 0 for any other code.
float ReadAxisCentred(int code);
float ReadAxisPedal(int code);

void InitTrackIR();
void ReleaseTrackIR();
bool TrackIRInUse();
