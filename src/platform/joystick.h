// Game controllers on SDL's joystick layer (never its game-controller layer,
// which would remap the axes), the force-feedback devices among them on SDL's
// haptic layer, and the result codes both report.
//
// Joysticks are listed in a stable order: sorted by SDL's GUID and then by
// name, identical devices keeping SDL's order, so the position of a device
// depends on which devices are attached, not on the order they were plugged
// in. Joystick events are not needed: readings are polled once a frame with
// UpdateJoysticks; background events are allowed, so a window without focus
// (and a run without a window) still reads the devices.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>

struct _SDL_Joystick;
struct _SDL_Haptic;

namespace plat {

// ---------------------------------------------------------------------------
// Result codes: 0 success, 1..8 further successes, -1..-31 failures. Every
// controller and force-feedback operation answers with one of them.

enum InputResult : int32_t {
  kInOk = 0,
  kInBufferOverflow = 1,
  kInPolledDevice = 2,
  kInDownloadSkipped = 3,
  kInEffectRestarted = 4,
  kInTruncated = 5,
  kInSettingsNotSaved = 6,
  kInTruncatedAndRestarted = 7,
  kInWriteProtect = 8,
  kInAlreadyInitialized = -1,
  kInBetaVersion = -2,
  kInOldVersion = -3,
  kInBadDriverVersion = -4,
  kInAcquired = -5,
  kInInvalidParam = -6,
  kInNotAcquired = -7,
  kInOutOfMemory = -8,
  kInNotInitialized = -9,
  kInInputLost = -10,
  kInBadHandle = -11,
  kInAccessDenied = -12,
  kInNotFound = -13,
  kInNotExclusiveAcquired = -14,
  kInIncompleteEffect = -15,
  kInNotBuffered = -16,
  kInEffectPlaying = -17,
  kInUnplugged = -18,
  kInReportFull = -19,
  kInMapFileFail = -20,
  kInHasEffects = -21,
  kInNoAggregation = -22,
  kInBadPointer = -23,
  kInGeneric = -24,
  kInNoInterface = -25,
  kInPending = -26,
  kInUnsupported = -27,
  kInDeviceNotRegistered = -28,
  kInDeviceFull = -29,
  kInMoreData = -30,
  kInNotDownloaded = -31,
};

// ---------------------------------------------------------------------------
// Joysticks

inline constexpr int kJoystickAxes = 8;     // X, Y, Z, RX, RY, RZ, slider 0, slider 1
inline constexpr int kJoystickHats = 4;
inline constexpr int kJoystickButtons = 32;
inline constexpr uint32_t kHatCentred = 0xFFFFFFFFu;

// Starts SDL's joystick and haptic subsystems (once; later calls do nothing).
// kInOk, or kInGeneric when SDL refuses the joystick subsystem; without the
// haptic one the joysticks still work and no device has force feedback.
int32_t StartJoysticks();
void StopJoysticks();
// Brings every opened joystick's state up to date (once a frame).
void UpdateJoysticks();

struct JoystickInfo {
  int32_t sdlIndex;  // SDL's device index when the list was made
  uint8_t guid[16];
  char name[64];     // cut to 63 characters
  int32_t sdlType;   // SDL_JoystickType
  bool haptic;       // the device has force feedback
};

// The attached joysticks in the stable order, at most max of them; the
// number written.
int ListJoysticks(JoystickInfo* out, int max);

// The controller type of an SDL joystick type: 2 wheel; 3 flight stick and
// throttle; 4 gamepad, arcade stick and unknown; 0 the others.
uint8_t ControllerTypeOf(int32_t sdlType);

// One reading (80 bytes): the eight axes as SDL gives them (-32768..32767),
// the hats in hundredths of a degree clockwise from up (kHatCentred when
// centred), the buttons 0x80 while held.
struct JoystickReading {
  int32_t axes[kJoystickAxes];
  uint32_t hats[kJoystickHats];
  uint8_t buttons[kJoystickButtons];
};

// An SDL hat position as hundredths of a degree; kHatCentred when centred.
uint32_t HatHundredths(uint8_t sdlHat);

class Joystick {
 public:
  Joystick() = default;
  ~Joystick() { Close(); }
  Joystick(const Joystick&) = delete;
  Joystick& operator=(const Joystick&) = delete;

  // Opens the device of a list entry: kInOk, or kInNotFound.
  int32_t Open(const JoystickInfo& info);
  void Close();
  bool IsOpen() const { return js_ != nullptr; }
  // What the device has, each limited to this layer's table sizes.
  int AxisCount() const;
  int HatCount() const;
  int ButtonCount() const;
  // kInOk, or kInUnplugged when the device has been pulled out (the reading
  // is then left alone) or kInNotAcquired when it is not open.
  int32_t Read(JoystickReading* out) const;

 private:
  _SDL_Joystick* js_ = nullptr;
};

// ---------------------------------------------------------------------------
// Force feedback: a small interface of our own with the SDL implementation
// (SdlForceSystem) and a recording fake in the tests.

// Forces are given as the program computes them: a magnitude and a direction
// vector, each component -10000..10000. A one-axis device takes a signed
// magnitude with the direction {0, 0}; a two-axis device the magnitude of
// the vector with the vector as its direction.
class ForceDevice {
 public:
  virtual ~ForceDevice() = default;
  virtual int32_t DisableAutoCentre() = 0;
  // The number of axes that can carry a force, at most 2.
  virtual int32_t CountForceAxes(int32_t* axes) = 0;
  // One constant-force effect on that many axes (X, then Y): infinite
  // length, full gain, no envelope, no trigger, magnitude 0.
  virtual int32_t CreateConstantEffect(int32_t axes) = 0;
  // New magnitude and direction, and the effect restarted, in one call.
  virtual int32_t SetForceAndRestart(int32_t magnitude, int32_t dirX, int32_t dirY) = 0;
  virtual int32_t Acquire() = 0;
  // Starts the effect once.
  virtual int32_t StartEffect() = 0;
};

class ForceSystem {
 public:
  virtual ~ForceSystem() = default;
  // The force-feedback controllers among the attached ones, in the stable
  // order of ListJoysticks.
  virtual int32_t ForceDeviceCount() = 0;
  // Opens the device at that position: kInOk with *out set, or a failure
  // (kInAccessDenied when the system refuses access).
  virtual int32_t OpenForceDevice(int32_t index, std::unique_ptr<ForceDevice>* out) = 0;
};

ForceSystem& SdlForceSystem();

// The SDL form of a force: a Cartesian direction and a signed level
// (-32767..32767). Both forms of the program give the same push for the
// same signed force: a one-axis force {m, {0, 0}} and a two-axis force
// {|m|, {m, 0}} become the same direction and level.
struct HapticConstantForm {
  int32_t dir[2];
  int16_t level;
};
HapticConstantForm ToHapticConstant(int32_t magnitude, int32_t dirX, int32_t dirY);

}  // namespace plat
