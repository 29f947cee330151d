#include "services/input_devices.h"

ControllerDevice gControllers[kMaxControllers] = {};
int32_t gControllerCount = 0;
int32_t gControllersState = 0;
uint8_t gControllerButtons[kControllerButtonCount] = {};
AxisCalibration gAxisCalibrations[kAxisCalibrationCount] = {};
int32_t gControllerReinitRequest = 0;

void RequestControllerReinit() { gControllerReinitRequest = 1; }

namespace {

class NullInputDevices final : public InputDeviceProvider {
 public:
  void InitControllers() override {}
  void FreeControllers() override {}
  void SaveControllerCalibration() override {}
  bool PollControllers() override { return gControllerCount == 0 || gControllersState == 2; }
  void InitTrackIR() override {}
  void ReleaseTrackIR() override {}
  bool TrackIRInUse() override { return false; }
};

}  // namespace

template <>
InputDeviceProvider& Provider<InputDeviceProvider>::Null() {
  static NullInputDevices null;
  return null;
}
