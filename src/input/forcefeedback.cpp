/*
 * Opens the chosen force-feedback controllers, gives each opened device a constant-force effect
 * and turns game forces in -1..1 into device units. InitForceFeedback enumerates the devices,
 * offers them one by one to PickForceFeedbackDevices, which fills the steering or the shift
 * record, and then starts what was opened. The force setters act only on a filled record, so
 * callers need not know whether a device exists. Each record owns its device, so emptying the
 * record lets go of it.
 */
#include "input/forcefeedback.h"

#include <cmath>
#include <cstdio>

#include "base/fixedmath.h"
#include "input/controllers.h"
#include "input/controls.h"
#include "input/profile.h"
#include "services/input_devices.h"
#include "ui/msglines.h"

ForceFeedbackRecord gFfSteer, gFfShift;
int32_t gFfDevicesSeen = 0;
int32_t gFfIdleMs = 0;

namespace {

plat::ForceSystem* gForceSystem = nullptr;

plat::ForceSystem& Forces() { return gForceSystem ? *gForceSystem : plat::SdlForceSystem(); }

// A force -1..1 as -10000..10000; 0 when it is not a number or infinite.
int32_t ForceUnits(float v) {
  // Tested before rounding, since NaN and infinity have no integer value to clamp. A force of 0.25
  // gives 2500; 1.7 gives 17000 and is held to 10000.
  if (!std::isfinite(v)) return 0;
  const int32_t m = RoundToInt(v * 10000.0f);
  return m < -10000 ? -10000 : (m > 10000 ? 10000 : m);
}

bool HasEffect(const ForceFeedbackRecord& r) { return r.device && r.effect; }

// The record on force-feedback device i: 0 also when the record stays empty
// (the device could not be opened or its centring not turned off).
int32_t CreateForceFeedbackDevice(int32_t i, ForceFeedbackRecord& rec) {
  rec = ForceFeedbackRecord{};
  // Held in this local until the effect exists, so every early return drops the device and leaves
  // rec empty.
  std::unique_ptr<plat::ForceDevice> device;
  int32_t r = Forces().OpenForceDevice(i, &device);
  if (r == plat::kInAccessDenied) return 0;  // another program has it
  if (r != plat::kInOk || !device) {
    ShowDIError("CreateDevice", r);
    return 0;
  }
  if ((r = device->DisableAutoCentre()) != plat::kInOk) {
    ShowDIError("SetProperty", r);
    return 0;
  }
  int32_t axes = 0;
  // From here on a failure returns its code, which makes InitForceFeedback stop before it starts
  // anything. The failures above return 0, so the enumeration goes on to the next device.
  if ((r = device->CountForceAxes(&axes)) != plat::kInOk) {
    ShowDIError("EnumObjects", r);
    return r;
  }
  if (axes > 2) axes = 2;
  if ((r = device->CreateConstantEffect(axes)) != plat::kInOk) {
    char line[64];
    std::snprintf(line, sizeof line, "CreateEffect failed (%d axes)", axes);
    ShowMessage(line, kColourFailure);
    return r;
  }
  rec.device = std::move(device);
  rec.effect = true;
  rec.axes = axes == 2 ? 2 : 1;
  return 0;
}

int32_t PickForceFeedbackDevices(int32_t i) {
  if (static_cast<uint32_t>(i) == gControls.ffSteerDeviceIndex && gControls.forceFeedbackOn) {
    const int32_t r = CreateForceFeedbackDevice(i, gFfSteer);
    if (r != 0) ShowMessage("Could not set up FF steer device", kColourDefault);
    return r;  // this device cannot also be the shift device
  }
  if (static_cast<uint32_t>(i) == gControls.ffShiftDeviceIndex && gPlayerProfile.gearShiftMode == GearShiftMode::kFfStick) {
    const int32_t r = CreateForceFeedbackDevice(i, gFfShift);
    if (r != 0) ShowMessage("Could not set up FF shift device", kColourDefault);
    return r;
  }
  return 0;
}

// Acquire and start one record; false when a failure stops the start.
bool StartRecord(ForceFeedbackRecord& rec, const char* deviceCall, const char* effectCall) {
  if (!HasEffect(rec)) return true;
  int32_t r = rec.device->Acquire();
  // A device held by another program does not count as a failure: true lets StartForceFeedback go
  // on to the shift device.
  if (r == plat::kInAccessDenied) return true;
  if (r != plat::kInOk) {
    ShowDIError(deviceCall, r);
    return false;
  }
  if ((r = rec.device->StartEffect()) != plat::kInOk) {
    ShowDIError(effectCall, r);
    return false;
  }
  return true;
}

}  // namespace

void SetForceSystem(plat::ForceSystem* system) { gForceSystem = system; }

int32_t InitForceFeedback() {
  if (gControllerCount == 0) return 0;
  // The second pass runs only when a configured index lies beyond the devices seen. With one
  // device and steering index 2, both indices become 0 and the devices are enumerated again, now
  // within range.
  for (int pass = 0; pass < 2; ++pass) {
    if (!gControls.forceFeedbackOn && gPlayerProfile.gearShiftMode != GearShiftMode::kFfStick) return 0;
    ReleaseForceFeedback();
    gFfDevicesSeen = 0;
    const int32_t n = Forces().ForceDeviceCount();
    for (int32_t i = 0; i < n; ++i) {
      ++gFfDevicesSeen;
      const int32_t r = PickForceFeedbackDevices(i);
      if (r != 0) return r;
    }
    StartForceFeedback();
    const uint32_t seen = static_cast<uint32_t>(gFfDevicesSeen);
    if (seen == 0 || (gControls.ffSteerDeviceIndex < seen && gControls.ffShiftDeviceIndex < seen)) return 0;
    gControls.ffSteerDeviceIndex = 0;
    gControls.ffShiftDeviceIndex = 0;
  }
  return 0;
}

void StartForceFeedback() {
  if (StartRecord(gFfSteer, "FFDevice", "Effect")) StartRecord(gFfShift, "FFShiftDevice", "ShiftEffect");
}

int32_t SetSteerForce(float f) {
  if (!HasEffect(gFfSteer)) return 0;
  gFfIdleMs = 1000;
  const int32_t m = ForceUnits(f);
  // With two axes the sign moves into the direction: -0.5 is sent as magnitude 5000 along (-5000,
  // 0). A one-axis effect takes the signed -5000 itself.
  if (gFfSteer.axes == 2) return gFfSteer.device->SetForceAndRestart(m < 0 ? -m : m, m, 0);
  return gFfSteer.device->SetForceAndRestart(m, 0, 0);
}

int32_t SetShiftForce(float x, float y) {
  if (!HasEffect(gFfShift)) return 0;
  const int32_t mx = ForceUnits(x), my = ForceUnits(y);
  if (gFfShift.axes == 2) {
    // The vector's length is the magnitude and its components the direction: (0.6, -0.8) gives
    // 6000 and -8000, length 10000. On one axis y is dropped.
    const float len = std::sqrt(static_cast<float>(mx) * static_cast<float>(mx) +
                                static_cast<float>(my) * static_cast<float>(my));
    return gFfShift.device->SetForceAndRestart(RoundToInt(len), mx, my);
  }
  return gFfShift.device->SetForceAndRestart(mx, 0, 0);
}

void ForceFeedbackIdleTick(int32_t frameRealMs) {
  if (frameRealMs > 0) gFfIdleMs += frameRealMs;
  if (gFfIdleMs < 1000) return;
  SetSteerForce(0.0f);
  SetShiftForce(0.0f, 0.0f);
  // Must come last: SetSteerForce sets the counter to 1000, and without this reset every idle
  // frame would send the zero forces again.
  gFfIdleMs = 0;
}

void ReleaseForceFeedback() {
  gFfSteer = ForceFeedbackRecord{};
  gFfShift = ForceFeedbackRecord{};
}
