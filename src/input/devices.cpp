/*
 * Forwards each provider method to the global function of the same name; the leading :: is
 * essential, because the bare name inside the class would make the method call itself without end.
 */
#include "input/devices.h"

#include "input/controllers.h"
#include "input/headtracker.h"

void ControllerInputDevices::InitControllers() { ::InitControllers(); }
void ControllerInputDevices::FreeControllers() { ::FreeControllers(); }
void ControllerInputDevices::SaveControllerCalibration() { ::SaveControllerCalibration(); }
bool ControllerInputDevices::PollControllers() { return ::PollControllers(); }
void ControllerInputDevices::InitTrackIR() { ::InitTrackIR(); }
void ControllerInputDevices::ReleaseTrackIR() { ::ReleaseTrackIR(); }
bool ControllerInputDevices::TrackIRInUse() { return ::TrackIRInUse(); }
int32_t ControllerInputDevices::TrackIrStartData() { return ::TrackIrStartData(); }
int32_t ControllerInputDevices::TrackIrStopData() { return ::TrackIrStopData(); }
int32_t ControllerInputDevices::TrackIrGetData(HeadTrackerData& data) { return ::TrackIrGetData(&data); }

// Built on the first call and kept until the program ends, so the reference stays valid meanwhile.
ControllerInputDevices& ProgramInputDevices() {
  static ControllerInputDevices devices;
  return devices;
}
