// The program's input-device provider: the controllers, their
// calibration file and the head tracker, installed at start-up.
#pragma once

#include "services/input_devices.h"

class ControllerInputDevices final : public InputDeviceProvider {
 public:
  void InitControllers() override;
  void FreeControllers() override;
  void SaveControllerCalibration() override;
  bool PollControllers() override;
  void InitTrackIR() override;
  void ReleaseTrackIR() override;
  bool TrackIRInUse() override;
  int32_t TrackIrStartData() override;
  int32_t TrackIrStopData() override;
  int32_t TrackIrGetData(HeadTrackerData& data) override;
};

ControllerInputDevices& ProgramInputDevices();
