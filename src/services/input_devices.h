// The game controllers and the head tracker as the rest of the program asks
// for them, and the tables the controllers fill: the opened devices, the
// button states and the registered axes with their calibration. The controls
// (input/controls.h) read the tables. The null object opens no device, so
// the tables stay empty unless a test fills them.
#pragma once

#include <cstdint>

#include "base/provider.h"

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

// Set by RequestControllerReinit: the main loop opens the controllers and
// the head tracker again after the frame.
extern int32_t gControllerReinitRequest;
void RequestControllerReinit();

class InputDeviceProvider {
 public:
  virtual ~InputDeviceProvider() = default;
  virtual void InitControllers() = 0;
  virtual void FreeControllers() = 0;
  // Writes the calibration file (shut-down).
  virtual void SaveControllerCalibration() = 0;
  // Reads every opened device into the tables. True when no controller is
  // attached or some device has moved an axis.
  virtual bool PollControllers() = 0;
  virtual void InitTrackIR() = 0;
  virtual void ReleaseTrackIR() = 0;
  virtual bool TrackIRInUse() = 0;
};

// The null object, for providers and test fakes that build on it.
class NullInputDevices : public InputDeviceProvider {
 public:
  void InitControllers() override {}
  void FreeControllers() override {}
  void SaveControllerCalibration() override {}
  bool PollControllers() override { return gControllerCount == 0 || gControllersState == 2; }
  void InitTrackIR() override {}
  void ReleaseTrackIR() override {}
  bool TrackIRInUse() override { return false; }
};

template <>
InputDeviceProvider& Provider<InputDeviceProvider>::Null();
inline InputDeviceProvider& InputDevices() { return Provider<InputDeviceProvider>::Get(); }
