/*
 * Holds the controller tables, empty at start, and the fallback input provider.
 */
#include "services/input_devices.h"

ControllerDevice gControllers[kMaxControllers] = {};
int32_t gControllerCount = 0;
int32_t gControllersState = 0;
uint8_t gControllerButtons[kControllerButtonCount] = {};
AxisCalibration gAxisCalibrations[kAxisCalibrationCount] = {};
int32_t gControllerReinitRequest = 0;
int32_t gTrackIrState = 2;

// Only raises a flag, so repeated requests before the main loop acts count as one.
void RequestControllerReinit() { gControllerReinitRequest = 1; }


template <>
InputDeviceProvider& Provider<InputDeviceProvider>::Null() {
  static NullInputDevices null;
  return null;
}
