/*
 * Opens the game controllers through the joystick layer and copies their readings into shared
 * tables. InitDirectInputDevices gives a device a run of calibration records and a run of button
 * bytes, and PollControllers fills both by the start indices kept in gControllers. FeedCalibration
 * learns the axis ranges until they are locked, and the ranges and the lock are saved to a file
 * and loaded again after the devices are registered. gControllersState goes from 0 (released) to 1
 * (started) to 2 (first non-zero axis reading seen).
 */
#include "input/controllers.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

#include "base/datafile.h"
#include "base/debuglog.h"
#include "base/fixedmath.h"
#include "base/runstate.h"
#include "input/axes.h"
#include "input/controls.h"
#include "input/forcefeedback.h"
#include "platform/files.h"
#include "platform/joystick.h"
#include "services/input_devices.h"
#include "ui/msglines.h"

uint32_t gCalibrationLocked = 0;
int32_t gCalibrationCount = 0;
int32_t gButtonByteCount = 0;
int32_t gCurrentController = 0;
int32_t gFirstControllerInit = 1;

namespace {

// Runs parallel to gControllers: entry n of both belongs to the same device.
plat::Joystick gJoysticks[kMaxControllers];

// Indexed directly by code, from 0 upwards; see DirectInputErrorName.
constexpr const char* kResultNames[] = {
    "DI_OK", "DI_BUFFEROVERFLOW", "DI_POLLEDDEVICE", "DI_DOWNLOADSKIPPED", "DI_EFFECTRESTARTED", "DI_TRUNCATED",
    "DI_SETTINGSNOTSAVED", "DI_TRUNCATEDANDRESTARTED", "DI_WRITEPROTECT",
};
// Indexed by -code - 1, so -1 is the first name and -7 is DIERR_NOTACQUIRED. Moving an entry
// renames the codes.
constexpr const char* kFailureNames[] = {
    "DIERR_ALREADYINITIALIZED", "DIERR_BETADIRECTINPUTVERSION", "DIERR_OLDDIRECTINPUTVERSION",
    "DIERR_BADDRIVERVER", "DIERR_ACQUIRED", "DIERR_INVALIDPARAM", "DIERR_NOTACQUIRED", "DIERR_OUTOFMEMORY",
    "DIERR_NOTINITIALIZED", "DIERR_INPUTLOST", "E_HANDLE", "DIERR_HANDLEEXISTS", "DIERR_NOTFOUND",
    "DIERR_NOTEXCLUSIVEACQUIRED", "DIERR_INCOMPLETEEFFECT", "DIERR_NOTBUFFERED", "DIERR_EFFECTPLAYING",
    "DIERR_UNPLUGGED", "DIERR_REPORTFULL", "DIERR_MAPFILEFAIL", "DIERR_HASEFFECTS", "DIERR_NOAGGREGATION",
    "E_POINTER", "DIERR_GENERIC", "DIERR_NOINTERFACE", "E_PENDING", "DIERR_UNSUPPORTED", "DIERR_DEVICENOTREG",
    "DIERR_DEVICEFULL", "DIERR_MOREDATA", "DIERR_NOTDOWNLOADED",
};
static_assert(std::size(kResultNames) + std::size(kFailureNames) == 40);

// The device table, counts, button table, the axis and value fields of every
// record (the ranges stay) and the force-feedback records.
void ClearControllerState() {
  std::memset(gControllers, 0, sizeof gControllers);
  gControllerCount = 0;
  gCalibrationCount = 0;
  gButtonByteCount = 0;
  std::memset(gControllerButtons, 0, sizeof gControllerButtons);
  for (AxisCalibration& a : gAxisCalibrations) a.axis = a.value = 0;
  ClearForceFeedbackRecords();
}

// Registers axis a of the device: the next record takes it.
void RegisterAxis(ControllerDevice& d, int a) {
  // With the table full the axis is not marked present, so polling does not feed a record for it.
  if (gCalibrationCount >= kAxisCalibrationCount) return;
  d.axisPresent[a] = 1;
  // Records are handed out in sequence, which lets a device describe its own by a start and a
  // count.
  AxisCalibration& rec = gAxisCalibrations[gCalibrationCount++];
  rec.axis = static_cast<uint16_t>(a);
  rec.value = 0;
  ++d.calibrationCount;
}

// The device's objects: axes X..RZ one record each, every slider two, every
// hat 4 bytes; then the 32 button bytes.
void RegisterObjects(ControllerDevice& d, const plat::Joystick& js) {
  const int axes = js.AxisCount();
  for (int a = 0; a < axes && a < 6; ++a) RegisterAxis(d, a);
  for (int s = 6; s < axes; ++s) {
    RegisterAxis(d, 6);
    RegisterAxis(d, 7);
  }
  // The button bytes of the device must fit the table with its hats.
  for (int h = 0; h < js.HatCount() && d.hatCount < 4; ++h) {
    // A hat is taken only if its 4 bytes and the 32 button bytes still fit, so the caller can add
    // the 32 afterwards without a test.
    if (gButtonByteCount + 4 + 32 > kControllerButtonCount) break;
    ++d.hatCount;
    gButtonByteCount += 4;
  }
}

}  // namespace

int16_t ScaleAxisReading(int32_t sdlValue) {
  // Maps the full stick travel to -1000..1000: 16384 becomes 500. The limits below guard against
  // input beyond the 16-bit range.
  int32_t v = RoundToInt(static_cast<float>(sdlValue) * (1000.0f / 32767.0f));
  if (v < -1000) v = -1000;
  if (v > 1000) v = 1000;
  return static_cast<int16_t>(v);
}

// Returns 0 when devices are set up or none is found, the layer's code when it does not start, and
// 1 when none of the opened devices got a place in the tables.
int32_t InitDirectInputDevices() {
  if (gControllersState != 0) ReleaseControllers();
  ClearControllerState();
  // Set before the layer starts, so after a failed start the next call still releases first.
  gControllersState = 1;

  const int32_t started = plat::StartJoysticks();
  if (started != plat::kInOk) {
    ShowDIError("DirectInput8Create", started);
    return started;
  }
  // A device that does not open leaves its place to the next one.
  plat::JoystickInfo list[2 * kMaxControllers];
  const int found = plat::ListJoysticks(list, 2 * kMaxControllers);
  for (int i = 0; i < found && gControllerCount < kMaxControllers; ++i) {
    const int n = gControllerCount;
    if (gJoysticks[n].Open(list[i]) != plat::kInOk) continue;  // a failed creation skips the device
    ControllerDevice& d = gControllers[n];
    std::snprintf(d.productName, sizeof d.productName, "%s", list[i].name);
    d.type = plat::ControllerTypeOf(list[i].sdlType);
    d.pedals = 1;  // the joystick layer tells nothing of a wheel's pedals
    ++gControllerCount;
  }
  if (gControllerCount == 0) return 0;

  int setUp = 0;
  for (gCurrentController = 0; gCurrentController < gControllerCount; ++gCurrentController) {
    ControllerDevice& d = gControllers[gCurrentController];
    // Devices from here on keep opened at 0, and PollControllers passes over them.
    if (gButtonByteCount + 32 > kControllerButtonCount) break;
    // Both starts have to be taken before RegisterObjects moves the counts on. A first device with
    // one hat uses 36 bytes, so the second starts at button byte 36.
    d.firstCalibration = static_cast<uint32_t>(gCalibrationCount);
    d.firstButton = static_cast<uint32_t>(gButtonByteCount);
    RegisterObjects(d, gJoysticks[gCurrentController]);
    // The joystick layer applies no dead zone: removeDeadZones has nothing
    // to set.
    gButtonByteCount += 32;
    d.opened = 1;
    ++setUp;
  }
  gCurrentController = 0;
  if (setUp == 0) return 1;
  // The result is not needed: without a usable file the ranges in memory stay as they are.
  LoadControllerCalibration();
  return 0;
}

void FeedCalibration(int record, int16_t v) {
  if (record < 0 || record >= kAxisCalibrationCount) return;
  AxisCalibration& a = gAxisCalibrations[record];
  // Unlocked, readings of -200 and 700 widen a fresh 0..0 range to -200..700. Once locked, a
  // reading of 900 is held at 700, which keeps ReadAxisCentred and ReadAxisPedal within their
  // limits.
  if (gCalibrationLocked) {
    a.value = v < a.min ? a.min : (v > a.max ? a.max : v);
  } else {
    a.value = v;
    if (v < a.min) a.min = v;
    if (v > a.max) a.max = v;
  }
}

bool PollControllers() {
  // With no controllers there is nothing to wait for; otherwise the result is true once a non-zero
  // axis reading has been seen.
  if (gControllerCount == 0) return true;
  plat::UpdateJoysticks();
  for (int i = 0; i < gControllerCount; ++i) {
    ControllerDevice& d = gControllers[i];
    if (!d.opened) continue;
    plat::JoystickReading r;
    // A device that is pulled out is skipped and keeps its values.
    if (gJoysticks[i].Read(&r) != plat::kInOk) continue;
    int16_t axes[plat::kJoystickAxes];
    bool allZero = true;
    for (int a = 0; a < plat::kJoystickAxes; ++a) {
      axes[a] = ScaleAxisReading(r.axes[a]);
      if (axes[a] != 0) allZero = false;
    }
    if (gControllersState < 2) {
      // Until one device shows a non-zero axis, readings with all axes at zero are dropped,
      // buttons included. The state is shared, so after that zero readings count for all devices.
      if (allZero) continue;
      gControllersState = 2;
    }
    uint32_t rec = d.firstCalibration;
    const uint32_t end = d.firstCalibration + d.calibrationCount;
    // The record moves on only for present axes, matching the rising order in which
    // RegisterObjects handed the records out.
    for (int a = 0; a < plat::kJoystickAxes && rec < end; ++a)
      if (d.axisPresent[a]) FeedCalibration(static_cast<int>(rec++), axes[a]);
    uint8_t* bytes = gControllerButtons + d.firstButton;
    std::memcpy(bytes, r.buttons, 32);
    for (uint32_t h = 0; h < d.hatCount; ++h) {
      // The hat bytes follow the 32 buttons, one for each of 0, 9000, 18000 and 27000. The match
      // is exact, so a reading of 4500 sets none of them.
      for (uint32_t k = 0; k < 4; ++k) bytes[32 + 4 * h + k] = r.hats[h] == 9000u * k ? 255 : 0;
    }
  }
  return gControllersState == 2;
}

void ReleaseControllers() {
  gControllersState = 0;
  gCurrentController = 0;
  // The devices are closed before StopJoysticks ends the layer they came from.
  for (plat::Joystick& js : gJoysticks) js.Close();
  gControllerCount = 0;
  ReleaseForceFeedback();
  plat::StopJoysticks();
  ClearControllerState();
}

bool SaveControllerCalibration() {
  DataFile f;
  f.OpenWrite(nullptr, kCalibrationFile, kCalibrationMagic, kCalibrationVersion);
  if (!f.IsOpen()) return false;
  // ReadCalibrationImage reads in this same order: the lock, then min and max of every record.
  // Axis numbers and current values are not stored.
  f.WriteU32(gCalibrationLocked);
  for (const AxisCalibration& a : gAxisCalibrations) {
    f.WriteU16(static_cast<uint16_t>(a.min));
    f.WriteU16(static_cast<uint16_t>(a.max));
  }
  return f.Close();
}

bool ReadCalibrationImage(const uint8_t* image, size_t length) {
  if (!image || length != kCalibrationFileSize || std::memcmp(image, kCalibrationMagic, 6) != 0) return false;
  DataFile f;
  int32_t version = 0;
  f.OpenMemory(image, length, version);
  if (!f.IsOpen() || version > kCalibrationVersion) return false;
  const uint32_t locked = f.ReadU32();
  // The ranges are read into a local copy and the globals are set afterwards, so a refused image
  // leaves the present calibration alone.
  int16_t ranges[kAxisCalibrationCount][2];
  for (auto& r : ranges) {
    r[0] = static_cast<int16_t>(f.ReadI16());
    r[1] = static_cast<int16_t>(f.ReadI16());
  }
  f.Close();
  gCalibrationLocked = locked;
  for (int i = 0; i < kAxisCalibrationCount; ++i) {
    // A range that is no range is forgotten: the axis learns it again.
    const bool valid = ranges[i][0] <= ranges[i][1];
    // Only min above max is thrown out. Equal ends are kept, as an axis that has not moved has
    // them.
    gAxisCalibrations[i].min = valid ? ranges[i][0] : 0;
    gAxisCalibrations[i].max = valid ? ranges[i][1] : 0;
  }
  return true;
}

bool LoadControllerCalibration() {
  std::vector<uint8_t> bytes;
  if (!plat::ReadWholeFile(kCalibrationFile, bytes)) return false;
  return ReadCalibrationImage(bytes.data(), bytes.size());
}

void LockCalibration() {
  // Set before saving so that the file carries the lock. If the file cannot be written, the lock
  // still holds in memory.
  gCalibrationLocked = 1;
  SaveControllerCalibration();
}

void RecalibrateAxes() {
  // The file is not touched here: unless the new ranges are saved first, the next
  // InitDirectInputDevices brings the stored ranges and lock back.
  gCalibrationLocked = 0;
  ResetAxisCalibrations(1);
}

const char* DirectInputErrorName(int32_t code) {
  if (code >= 0 && code < static_cast<int32_t>(std::size(kResultNames))) return kResultNames[code];
  if (code < 0 && -code <= static_cast<int32_t>(std::size(kFailureNames))) return kFailureNames[-code - 1];
  return "Unknown Error";
}

void ShowDIError(const char* call, int32_t code) {
  char line[128];
  std::snprintf(line, sizeof line, "DI : %s - %s", call, DirectInputErrorName(code));
  ShowMessage(line, kColourFailure);
}

void ShowControllerError(int device, const char* call, int32_t code) {
  // A device number outside the table is still reported, with an empty name.
  const char* name = device >= 0 && device < kMaxControllers ? gControllers[device].productName : "";
  char line[160];
  std::snprintf(line, sizeof line, "Controller %d (%s) : %s - %s", device, name, call, DirectInputErrorName(code));
  ShowMessage(line, kColourDefault);
}

void InitControllers() {
  // Starts as a failure, so a run mode without graphics never reaches force feedback.
  int32_t result = 1;
  if (RunModeHasGraphics()) {
    result = InitDirectInputDevices();
    if (result != 0) DebugLog("Could not initialise DirectInput");
  }
  // The first call loads the controls whether or not the devices started, and returns before
  // InitForceFeedback. Later calls start force feedback once the devices are up.
  if (gFirstControllerInit) {
    gFirstControllerInit = 0;
    LoadControls();
    return;
  }
  if (RunModeHasGraphics() && result == 0 && InitForceFeedback() != 0) DebugLog("Could not initialise FF");
}

void FreeControllers() {
  if (RunModeHasGraphics()) ReleaseControllers();
}
