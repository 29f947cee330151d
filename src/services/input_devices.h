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
  // Kept by the controller set-up (input/controllers.cpp) for its polling.
  uint32_t firstCalibration;  // index of the device's first AxisCalibration record
  uint8_t axisPresent[8];     // X, Y, Z, RX, RY, RZ, slider 0, slider 1
  uint32_t hatCount;          // at most 4
  uint32_t firstButton;       // the device's first byte in gControllerButtons
  uint32_t calibrationCount;  // the records registered for the device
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

// The head tracker's data record as one poll fills it: status (0 valid), a
// frame signature that changes with every new tracker frame, then the
// rotations (-16383..16383 for -180..180 degrees) and positions.
struct HeadTrackerData {
  uint16_t status;
  uint16_t frameSignature;
  uint32_t word;
  float roll, pitch, yaw;
  float x, y, z;
};
// 0 loaded and registered; 1 not installed (not tried again); 2 not loaded
// (the start value; the next controller initialisation tries again).
extern int32_t gTrackIrState;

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
  // The tracker's calls, 0 on success.
  virtual int32_t TrackIrStartData() = 0;
  virtual int32_t TrackIrStopData() = 0;
  virtual int32_t TrackIrGetData(HeadTrackerData& data) = 0;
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
  int32_t TrackIrStartData() override { return 1; }
  int32_t TrackIrStopData() override { return 1; }
  int32_t TrackIrGetData(HeadTrackerData&) override { return 1; }
};

template <>
InputDeviceProvider& Provider<InputDeviceProvider>::Null();
inline InputDeviceProvider& InputDevices() { return Provider<InputDeviceProvider>::Get(); }
