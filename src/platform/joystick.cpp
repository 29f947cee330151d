/*
 * Reads game controllers through SDL's joystick layer and drives constant-force effects through
 * its haptic layer. StartJoysticks must succeed first, because listing and opening depend on the
 * two flags it sets. ListJoysticks gives sorted entries whose sdlIndex leads back to the device;
 * Joystick opens such an entry and turns its polled state into a JoystickReading. SdlForce picks
 * from the same list by counting haptic entries and hands out an SdlForceDevice, whose forces pass
 * through ToHapticConstant before they reach SDL.
 */
#include "platform/joystick.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace plat {

namespace {

// SDL counts the starts of a subsystem, so these flags keep one start matched by one quit. The
// haptic flag is separate because joysticks keep working when haptics fail to start.
bool gJoysticksStarted = false;
bool gHapticStarted = false;

}  // namespace

int32_t StartJoysticks() {
  if (gJoysticksStarted) return kInOk;
  // Without it SDL drops joystick input while no window of the program has
  // the focus (every headless run); the program itself releases the
  // controllers when its window is deactivated.
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  // On failure the flag stays false, so a later call tries again.
  if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return kInGeneric;
  gHapticStarted = SDL_InitSubSystem(SDL_INIT_HAPTIC) == 0;
  gJoysticksStarted = true;
  return kInOk;
}

void StopJoysticks() {
  if (!gJoysticksStarted) return;
  if (gHapticStarted) SDL_QuitSubSystem(SDL_INIT_HAPTIC);
  SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
  gHapticStarted = false;
  gJoysticksStarted = false;
}

void UpdateJoysticks() {
  if (gJoysticksStarted) SDL_JoystickUpdate();
}

int ListJoysticks(JoystickInfo* out, int max) {
  if (!gJoysticksStarted || !out || max <= 0) return 0;
  std::vector<JoystickInfo> all;
  const int n = SDL_NumJoysticks();
  for (int i = 0; i < n; ++i) {
    // Zeroed first, so the strncpy below, which fills at most 63 characters, leaves a terminated
    // name.
    JoystickInfo info{};
    info.sdlIndex = i;
    const SDL_JoystickGUID guid = SDL_JoystickGetDeviceGUID(i);
    static_assert(sizeof guid.data == sizeof info.guid);
    std::memcpy(info.guid, guid.data, sizeof info.guid);
    const char* name = SDL_JoystickNameForIndex(i);
    std::strncpy(info.name, name ? name : "", sizeof info.name - 1);
    info.sdlType = SDL_JoystickGetDeviceType(i);
    info.haptic = false;
    if (gHapticStarted) {
      // The haptic question needs an open joystick. SDL counts opens per device, so this short
      // open and close does not shut a device that is in use elsewhere.
      if (SDL_Joystick* js = SDL_JoystickOpen(i)) {
        info.haptic = SDL_JoystickIsHaptic(js) == SDL_TRUE;
        SDL_JoystickClose(js);
      }
    }
    all.push_back(info);
  }
  // Sorting moves whole entries, so a position in the result need not equal sdlIndex; open devices
  // by sdlIndex. The cut to max comes after the sort, so it keeps the first entries of the stable
  // order.
  std::stable_sort(all.begin(), all.end(), [](const JoystickInfo& a, const JoystickInfo& b) {
    const int g = std::memcmp(a.guid, b.guid, sizeof a.guid);
    if (g != 0) return g < 0;
    return std::strcmp(a.name, b.name) < 0;
  });
  const int count = std::min(max, static_cast<int>(all.size()));
  std::copy(all.begin(), all.begin() + count, out);
  return count;
}

uint8_t ControllerTypeOf(int32_t sdlType) {
  switch (sdlType) {
    case SDL_JOYSTICK_TYPE_WHEEL: return 2;
    case SDL_JOYSTICK_TYPE_FLIGHT_STICK:
    case SDL_JOYSTICK_TYPE_THROTTLE: return 3;
    case SDL_JOYSTICK_TYPE_GAMECONTROLLER:
    case SDL_JOYSTICK_TYPE_ARCADE_STICK:
    case SDL_JOYSTICK_TYPE_UNKNOWN: return 4;
    default: return 0;
  }
}

// SDL's hat value is a set of direction bits, and the diagonals are two bits together. Each eighth
// of a turn adds 4500, so right plus down gives 13500. Combinations that are no real direction,
// such as up with down, count as centred.
uint32_t HatHundredths(uint8_t sdlHat) {
  switch (sdlHat) {
    case SDL_HAT_UP: return 0;
    case SDL_HAT_RIGHTUP: return 4500;
    case SDL_HAT_RIGHT: return 9000;
    case SDL_HAT_RIGHTDOWN: return 13500;
    case SDL_HAT_DOWN: return 18000;
    case SDL_HAT_LEFTDOWN: return 22500;
    case SDL_HAT_LEFT: return 27000;
    case SDL_HAT_LEFTUP: return 31500;
    default: return kHatCentred;
  }
}

int32_t Joystick::Open(const JoystickInfo& info) {
  // Closing first means a failed open leaves this object closed, not still on its former device.
  Close();
  if (!gJoysticksStarted) return kInNotInitialized;
  js_ = SDL_JoystickOpen(info.sdlIndex);
  return js_ ? kInOk : kInNotFound;
}

void Joystick::Close() {
  if (js_) SDL_JoystickClose(js_);
  js_ = nullptr;
}

// SDL reports a failed count as a negative number, which becomes 0 here. The upper limits keep the
// loops in Read inside the arrays of JoystickReading.
int Joystick::AxisCount() const { return js_ ? std::clamp(SDL_JoystickNumAxes(js_), 0, kJoystickAxes) : 0; }
int Joystick::HatCount() const { return js_ ? std::clamp(SDL_JoystickNumHats(js_), 0, kJoystickHats) : 0; }
int Joystick::ButtonCount() const {
  return js_ ? std::clamp(SDL_JoystickNumButtons(js_), 0, kJoystickButtons) : 0;
}

int32_t Joystick::Read(JoystickReading* out) const {
  if (!js_ || !out) return kInNotAcquired;
  if (!SDL_JoystickGetAttached(js_)) return kInUnplugged;
  // Filled locally and copied out at the end. Axes and buttons the device lacks stay 0.
  JoystickReading r{};
  const int axes = AxisCount(), hats = HatCount(), buttons = ButtonCount();
  for (int i = 0; i < axes; ++i) r.axes[i] = SDL_JoystickGetAxis(js_, i);
  // All hat slots are written, since a slot left at 0 would read as pushed up.
  for (int i = 0; i < kJoystickHats; ++i) r.hats[i] = i < hats ? HatHundredths(SDL_JoystickGetHat(js_, i)) : kHatCentred;
  for (int i = 0; i < buttons; ++i) r.buttons[i] = SDL_JoystickGetButton(js_, i) ? 0x80 : 0;
  *out = r;
  return kInOk;
}

// ---------------------------------------------------------------------------
// Force feedback on SDL haptic

HapticConstantForm ToHapticConstant(int32_t magnitude, int32_t dirX, int32_t dirY) {
  // Scales 10000 to 32767, dropping fractions. Magnitude -3000 with direction {0, 0} gives level
  // -9830 along {1, 0}, and magnitude 3000 with {-3000, 0} gives the same. With {3000, -4000} and
  // magnitude 5000 the vector itself is the direction and the level is 16383; there the sign of
  // the magnitude is dropped, as the vector already carries it.
  const int64_t m = std::clamp(magnitude, -10000, 10000);
  const int64_t size = m < 0 ? -m : m;
  auto level = [](int64_t v) { return static_cast<int16_t>(v * 32767 / 10000); };
  HapticConstantForm f{{1, 0}, 0};  // forces along X point along +X with a signed level
  if (dirX == 0 && dirY == 0) {
    f.level = level(m);  // one axis: the sign is the direction
  } else if (dirY == 0) {
    f.level = level(dirX < 0 ? -size : size);
  } else {
    f.dir[0] = dirX;
    f.dir[1] = dirY;
    f.level = level(size);
  }
  return f;
}

namespace {

// Owns both SDL handles and at most the one effect id it remembers; effect_ stays negative until
// an effect exists.
class SdlForceDevice final : public ForceDevice {
 public:
  SdlForceDevice(SDL_Joystick* js, SDL_Haptic* haptic) : js_(js), haptic_(haptic) {}
  ~SdlForceDevice() override {
    // The order matters: the effect belongs to the haptic device, which was opened from the
    // joystick.
    if (effect_ >= 0) SDL_HapticDestroyEffect(haptic_, effect_);
    SDL_HapticClose(haptic_);
    SDL_JoystickClose(js_);
  }

  int32_t DisableAutoCentre() override {
    if (!(SDL_HapticQuery(haptic_) & SDL_HAPTIC_AUTOCENTER)) return kInOk;  // nothing to turn off
    return SDL_HapticSetAutocenter(haptic_, 0) == 0 ? kInOk : kInGeneric;
  }
  int32_t CountForceAxes(int32_t* axes) override {
    const int n = SDL_HapticNumAxes(haptic_);
    if (n < 0) return kInGeneric;
    *axes = std::min(n, 2);
    return kInOk;
  }
  int32_t CreateConstantEffect(int32_t axes) override {
    if (!(SDL_HapticQuery(haptic_) & SDL_HAPTIC_CONSTANT)) return kInUnsupported;
    // Set before Effect is called, because Effect reads axes_ to decide whether the direction
    // counts.
    axes_ = axes;
    effectData_ = Effect(0, 0, 0);
    effect_ = SDL_HapticNewEffect(haptic_, &effectData_);
    return effect_ >= 0 ? kInOk : kInGeneric;
  }
  int32_t SetForceAndRestart(int32_t magnitude, int32_t dirX, int32_t dirY) override {
    if (effect_ < 0) return kInIncompleteEffect;
    effectData_ = Effect(magnitude, dirX, dirY);
    // The update replaces the stored force, and the run restarts it. One run is enough, since the
    // effect has infinite length.
    if (SDL_HapticUpdateEffect(haptic_, effect_, &effectData_) != 0) return kInGeneric;
    return SDL_HapticRunEffect(haptic_, effect_, 1) == 0 ? kInOk : kInGeneric;
  }
  int32_t Acquire() override { return kInOk; }  // opened for this program alone already
  int32_t StartEffect() override {
    if (effect_ < 0) return kInIncompleteEffect;
    return SDL_HapticRunEffect(haptic_, effect_, 1) == 0 ? kInOk : kInGeneric;
  }

 private:
  // For any axis count but 2 the direction is dropped, so the sign of the magnitude decides. The
  // zeroed struct leaves delay, trigger and envelope off.
  SDL_HapticEffect Effect(int32_t magnitude, int32_t dirX, int32_t dirY) const {
    const HapticConstantForm f = ToHapticConstant(magnitude, axes_ == 2 ? dirX : 0, axes_ == 2 ? dirY : 0);
    SDL_HapticEffect e;
    std::memset(&e, 0, sizeof e);
    e.type = SDL_HAPTIC_CONSTANT;
    e.constant.direction.type = SDL_HAPTIC_CARTESIAN;
    e.constant.direction.dir[0] = f.dir[0];
    e.constant.direction.dir[1] = f.dir[1];
    e.constant.length = SDL_HAPTIC_INFINITY;
    e.constant.level = f.level;
    return e;
  }

  SDL_Joystick* js_;
  SDL_Haptic* haptic_;
  int effect_ = -1;
  int32_t axes_ = 1;
  SDL_HapticEffect effectData_{};
};

class SdlForce final : public ForceSystem {
 public:
  // Looks at no more than the first 16 joysticks, the same bound as OpenForceDevice, so the count
  // and the positions agree while the attached devices stay the same.
  int32_t ForceDeviceCount() override {
    JoystickInfo list[16];
    const int n = ListJoysticks(list, 16);
    int32_t count = 0;
    for (int i = 0; i < n; ++i) count += list[i].haptic ? 1 : 0;
    return count;
  }
  int32_t OpenForceDevice(int32_t index, std::unique_ptr<ForceDevice>* out) override {
    JoystickInfo list[16];
    const int n = ListJoysticks(list, 16);
    int32_t seen = 0;
    for (int i = 0; i < n; ++i) {
      if (!list[i].haptic) continue;
      // With haptic flags no, yes, yes and index 1, the second entry compares 0 and is passed
      // over, and the third compares 1 and is opened. A negative or too large index ends in
      // kInNotFound.
      if (seen++ != index) continue;
      SDL_Joystick* js = SDL_JoystickOpen(list[i].sdlIndex);
      if (!js) return kInNotFound;
      // Clears older messages, so the text examined below comes from this open.
      SDL_ClearError();
      SDL_Haptic* haptic = SDL_HapticOpenFromJoystick(js);
      if (!haptic) {
        // Leaving out the first letter matches either capitalisation. The text is read before the
        // joystick is closed, as that call could change it.
        const bool denied = std::strstr(SDL_GetError(), "ermission denied") != nullptr;
        SDL_JoystickClose(js);
        return denied ? kInAccessDenied : kInGeneric;
      }
      *out = std::make_unique<SdlForceDevice>(js, haptic);
      return kInOk;
    }
    return kInNotFound;
  }
};

}  // namespace

ForceSystem& SdlForceSystem() {
  static SdlForce system;
  return system;
}

}  // namespace plat
