/*
 * Ties controller buttons, keys and axes to the driver's actions, keeps those tables in a controls
 * file, and turns polled controller state into gAxisInputs. LoadControls picks the file name that
 * SaveControls later writes to, so a save before it writes nothing. PollAssignedControls has to
 * run in a frame before gAxisInputs is read, while IsActionPressed looks at the button and key
 * tables at the moment of the call. Codes from a file are range-checked on the way in, but the
 * Assign functions only narrow theirs to 16 bits, so the code that indexes a table with them
 * checks again.
 */
#include "input/controls.h"

#include <cstdio>
#include <cstring>

#include "base/config.h"
#include "base/datafile.h"
#include "base/mainwindow.h"
#include "base/texts.h"
#include "base/textsafe.h"
#include "input/axes.h"
#include "platform/window.h"
#include "services/commands.h"
#include "services/input_devices.h"

// Zero-initialised, and 0 is a real button and key code, not "none". SetDefaultAssignments or a
// file must fill the table before its contents mean anything.
ActionAssignment gActionAssignments[kActionCount] = {};
AxisAssignment gAxisAssignments[kAxisFunctionCount] = {};
AxisInputs gAxisInputs = {};
// In field order: 270 degrees, combined pedals, clutch and handbrake on buttons, dead zones kept,
// both force-feedback indices 0, force feedback on.
ControlsSettings gControls = {270.0f, 0, 1, 1, 0, 0, 0, 0, 1};
char gControlsFileName[kControlsFileNameSize] = "";
// Ctrl actions use bytes 0..11 and Alt actions 12..23, so Alt with F3 is byte 14.
uint8_t gActionEdgeBytes[24] = {};

// Indexed by ControlAction, so the order is fixed: "ignition" is entry 18 and "ctrl_f1" entry 29.
const char* const kActionNames[kActionCount] = {
    "steer_left", "steer_right", "steer_fast", "steer_slow", "throttle", "brake", "shift_up", "shift_down",
    "clutch", "handbrake", "left_view", "right_view", "rear_view", "horn", "flash", "reset", "pit_speed",
    "tc_disable", "ignition", "zoom_in", "zoom_out", "reverse", "gear_1", "gear_2", "gear_3", "gear_4",
    "gear_5", "gear_6", "gear_7",
    "ctrl_f1", "ctrl_f2", "ctrl_f3", "ctrl_f4", "ctrl_f5", "ctrl_f6", "ctrl_f7", "ctrl_f8", "ctrl_f9",
    "ctrl_f10", "ctrl_f11", "ctrl_f12",
    "alt_f1", "alt_f2", "alt_f3", "alt_f4", "alt_f5", "alt_f6", "alt_f7", "alt_f8", "alt_f9", "alt_f10",
    "alt_f11", "alt_f12",
};

const char* const kAxisFunctionNames[kAxisFunctionCount] = {
    "steer", "combined", "throttle", "brake", "lookh", "lookp", "lookr", "clutch", "handbrake", "shiftx", "shifty",
};

namespace {

constexpr char kControlsMagic[] = "VTLCON";
constexpr int32_t kControlsVersion = 2;
constexpr int kKeyCodeCount = kKeyStateCount;  // 0..261

// Holds only the first 29 actions; the function-key names are built from a format in
// ActionDisplayName.
const TextId kActionTexts[ACT_CTRL_F1] = {
    TX_3a_kasteerl, TX_3a_kasteerr, TX_3e_kasteerl, TX_3e_kasteerr, TX_3a_kaaccelk, TX_3a_kabrakek,
    TX_3a_kashiftu, TX_3a_kashiftd, TX_3a_kaclutch, TX_3a_kahandbr, TX_3a_kaleftvw, TX_3a_karghtvw,
    TX_3a_karearvw, TX_3a_kahornkk, TX_3a_kaflashk, TX_3a_karesetk, TX_3g_kapitspd, TX_3h_katcdisa,
    TX_3h_kaigniti, TX_3a_kazoom_i, TX_3a_kazoom_o, TX_3a_karevers, TX_3a_kafirstk, TX_3a_kasecond,
    TX_3a_kathirdk, TX_3a_kafourth, TX_3a_kafifthk, TX_3a_kasixthk, TX_3a_kasevent,
};

// Codes from a file are used only when they name an entry of their table.
int16_t CheckedButton(int32_t v) { return (v >= 0 && v <= kButtonCodeMax) ? static_cast<int16_t>(v) : -1; }
int16_t CheckedKey(int32_t v) { return (v >= 0 && v < kKeyCodeCount) ? static_cast<int16_t>(v) : -1; }
// The lower bound is -3, not 0, to let the two mouse axes through; -1 passes as well and still
// means none.
int16_t CheckedAxis(int32_t v) {
  return (v >= kAxisCodeMouseX && v <= kAxisCodeMax) ? static_cast<int16_t>(v) : -1;
}

// The callers return early on code -1, so the readers see assigned codes only.
float AxisValue(const AxisAssignment& a, bool centred) {
  return centred ? ReadAxisCentred(a.code) : ReadAxisPedal(a.code);
}

// Centred reading, negated when inverted; 0 when unassigned.
float NegatedCentred(int f) {
  const AxisAssignment& a = gAxisAssignments[f];
  if (a.code == -1) return 0.0f;
  float v = AxisValue(a, true);
  return a.invert ? -v : v;
}

// A reading, 1 - value when inverted; 0 when unassigned.
float Complemented(int f, bool centred) {
  const AxisAssignment& a = gAxisAssignments[f];
  if (a.code == -1) return 0.0f;
  float v = AxisValue(a, centred);
  return a.invert ? 1.0f - v : v;
}

}  // namespace

void SetDefaultAssignments() {
  for (ActionAssignment& a : gActionAssignments) a.button = a.key = -1;
  // Letters and digits stand for their own keys and 32 is the space bar. Codes 1 and 2 lie in the
  // mouse and wheel range, so throttle and brake do not start on the keyboard. Actions not listed
  // stay without a key.
  const struct {
    int action;
    int key;
  } keys[] = {
      {ACT_STEER_LEFT, 'J'}, {ACT_STEER_RIGHT, 'K'}, {ACT_ACCELERATE, 1}, {ACT_BRAKE, 2}, {ACT_SHIFT_UP, 'S'},
      {ACT_SHIFT_DOWN, 'X'}, {ACT_CLUTCH, 'C'}, {ACT_HANDBRAKE, 'Q'}, {ACT_LEFT_VIEW, 'W'},
      {ACT_RIGHT_VIEW, 'E'}, {ACT_REAR_VIEW, 'R'}, {ACT_HORN, 'B'}, {ACT_FLASH, 'G'}, {ACT_RESET_CAR, 32},
      {ACT_SPEED_LIMITER, 'L'}, {ACT_TRACTION_CONTROL, 'O'}, {ACT_IGNITION, 'I'}, {ACT_ZOOM_IN, '5'},
      {ACT_ZOOM_OUT, '6'},
  };
  for (const auto& k : keys) gActionAssignments[k.action].key = static_cast<int16_t>(k.key);
  for (AxisAssignment& a : gAxisAssignments) a.code = -1;
  gAxisAssignments[AXF_STEER].code = 0;
  // Combined and throttle share axis 1, so the codes are written directly: AssignAxis would take
  // the code away from the first when giving it to the second. pedalMode decides which of them is
  // read.
  gAxisAssignments[AXF_COMBINED].code = 1;
  gAxisAssignments[AXF_THROTTLE].code = 1;
  gAxisAssignments[AXF_BRAKE].code = 2;
  gAxisAssignments[AXF_CLUTCH].code = 4;
  // The handbrake has no axis yet but is flagged too: AssignAxis leaves invert alone, so an axis
  // given to it later starts out inverted.
  for (int f : {AXF_THROTTLE, AXF_BRAKE, AXF_CLUTCH, AXF_HANDBRAKE}) gAxisAssignments[f].invert = 1;
}

// "Pad (2) X" becomes "Pad_2_X": the blanks turn into '_' and the parentheses vanish.
void ControlsNameForProduct(const char* productName, char* out, int size) {
  if (!out || size < 1) return;
  int n = 0;
  for (const char* p = productName ? productName : ""; *p && n < size - 1; ++p) {
    // Unsigned, so that bytes above 127 do not turn negative and get caught by the test for
    // control characters below 32.
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c == '(' || c == ')' || c == '[' || c == ']') continue;
    // Control characters are no more welcome in a file name than the rest.
    if (c == ' ' || c < 32 || c == 127 || std::strchr("\\/:*?\"<>|", c)) {
      out[n++] = '_';
    } else {
      out[n++] = static_cast<char>(c);
    }
  }
  out[n] = 0;
  // Reached for a null or empty name and for one made only of brackets, which would otherwise give
  // a file called just ".con".
  if (n == 0) std::snprintf(out, static_cast<size_t>(size), "DEFAULT");
}

// Everything is read into local copies and stored in the globals after the last check, so each
// early return leaves the settings and tables as they were.
bool ReadControlsFile(const char* path) {
  DataFile f;
  int32_t version = 0;
  f.OpenRead(nullptr, path, kControlsMagic, version, kControlsVersion, false);
  if (!f.IsOpen()) return false;
  // Starts from the current settings because a version 0 file has no wheel turn; the present value
  // then survives.
  ControlsSettings s = gControls;
  if (version >= 1) {
    if (!f.HasBytes(4)) return false;
    s.wheelTurn = f.ReadF32();
  }
  // Nine 4-byte values: the eight settings below and the action count.
  if (!f.HasBytes(9, 4)) return false;
  s.pedalMode = f.ReadU32();
  s.clutchMode = f.ReadU32();
  s.handbrakeMode = f.ReadU32();
  s.reserved = f.ReadU32();
  s.removeDeadZones = f.ReadU32();
  s.ffSteerDeviceIndex = f.ReadU32();
  s.ffShiftDeviceIndex = f.ReadU32();
  s.forceFeedbackOn = f.ReadU32();
  const uint32_t n = f.ReadU32();
  // An entry is 4 bytes, a 16-bit button and a 16-bit key. Checking the count against the file
  // here keeps a wild number out of the loops.
  if (!f.HasBytes(n, 4)) return false;

  ActionAssignment actions[kActionCount];
  std::memcpy(actions, gActionAssignments, sizeof actions);
  // Files before version 2 have no Ignition entry: it keeps its assignment.
  const bool skipIgnition = version < 2;
  int action = 0;
  // i counts entries in the file, action counts slots in the table. In a version 1 file they part
  // at Ignition: entry 17 fills action 17, slot 18 is skipped and entry 18 fills action 19.
  // Actions beyond the file's count lose both assignments.
  for (int i = 0; action < kActionCount; ++action) {
    if (skipIgnition && action == ACT_IGNITION) continue;
    if (static_cast<uint32_t>(i) < n) {
      actions[action].button = CheckedButton(f.ReadI16());
      actions[action].key = CheckedKey(f.ReadI16());
      ++i;
    } else {
      actions[action] = {-1, -1};
    }
  }
  const uint32_t stored = static_cast<uint32_t>(kActionCount - (skipIgnition ? 1 : 0));
  // The surplus must be read, not ignored, because the axis count follows directly after it.
  for (uint32_t i = stored; i < n; ++i) f.ReadU32();  // entries past the last action

  if (!f.HasBytes(4)) return false;
  const uint32_t m = f.ReadU32();
  if (!f.HasBytes(m, 4)) return false;
  AxisAssignment axes[kAxisFunctionCount];
  for (int i = 0; i < kAxisFunctionCount; ++i) {
    if (static_cast<uint32_t>(i) < m) {
      axes[i].code = CheckedAxis(f.ReadI16());
      // Any non-zero value becomes 1, keeping the field to 0 or 1.
      axes[i].invert = (f.ReadI16() & 0xFFFF) != 0 ? 1 : 0;
    } else {
      axes[i] = {-1, 0};
    }
  }
  f.Close();
  gControls = s;
  std::memcpy(gActionAssignments, actions, sizeof actions);
  std::memcpy(gAxisAssignments, axes, sizeof axes);
  return true;
}

void LoadControls() {
  char name[64];
  if (gControllerCount == 1) {
    ControlsNameForProduct(gControllers[0].productName, name, sizeof name);
  } else {
    std::snprintf(name, sizeof name, "DEFAULT");
  }
  // The longest name has 63 characters, giving a path of 77, which fits the 96-byte buffer.
  std::snprintf(gControlsFileName, sizeof gControlsFileName, "data\\misc\\%s.con", name);
  if (ReadControlsFile(gControlsFileName)) return;
  // With no controller or several, the settings and assignments stay as they are; the file name is
  // already set, so a later save creates the file.
  if (gControllerCount != 1) return;
  if (gControllers[0].type != 2) {
    gControls.pedalMode = 0;
    gControls.wheelTurn = 90.0f;
    return;
  }
  gControls.pedalMode = 1;
  gControls.wheelTurn = 270.0f;
  const struct {
    int action;
    int button;
  } buttons[] = {
      {ACT_HANDBRAKE, 0}, {ACT_HORN, 1}, {ACT_TRACTION_CONTROL, 2}, {ACT_SPEED_LIMITER, 3}, {ACT_SHIFT_UP, 4},
      {ACT_SHIFT_DOWN, 5}, {ACT_RIGHT_VIEW, 6}, {ACT_LEFT_VIEW, 7}, {ACT_FIRST, 8}, {ACT_SECOND, 9},
      {ACT_THIRD, 10}, {ACT_FOURTH, 11}, {ACT_FIFTH, 12}, {ACT_SIXTH, 13}, {ACT_REVERSE, 14},
  };
  // Going through AssignButton takes buttons 0..14 away from any other action that held them. Keys
  // are untouched.
  for (const auto& b : buttons) AssignButton(b.action, b.button);
}

bool SaveControls() {
  if (!gControlsFileName[0]) return true;
  DataFile f;
  f.OpenWrite(nullptr, gControlsFileName, kControlsMagic, kControlsVersion);
  if (!f.IsOpen()) return false;
  // The order and widths from here on must match ReadControlsFile; a changed layout needs a new
  // version number and a branch there.
  f.WriteF32(gControls.wheelTurn);
  f.WriteU32(gControls.pedalMode);
  f.WriteU32(gControls.clutchMode);
  f.WriteU32(gControls.handbrakeMode);
  f.WriteU32(gControls.reserved);
  f.WriteU32(gControls.removeDeadZones);
  f.WriteU32(gControls.ffSteerDeviceIndex);
  f.WriteU32(gControls.ffShiftDeviceIndex);
  f.WriteU32(gControls.forceFeedbackOn);
  f.WriteU32(kActionCount);
  for (const ActionAssignment& a : gActionAssignments) {
    // An unassigned -1 is stored as 65535 and comes back as -1 through ReadI16.
    f.WriteU16(static_cast<uint16_t>(a.button));
    f.WriteU16(static_cast<uint16_t>(a.key));
  }
  f.WriteU32(kAxisFunctionCount);
  for (const AxisAssignment& a : gAxisAssignments) {
    f.WriteU16(static_cast<uint16_t>(a.code));
    f.WriteU16(a.invert);
  }
  return f.Close();
}

// The invert flag belongs to the function, not to the axis, and stays put when the code moves.
// Passing -1 clears the function and does no harm to the others, as the loop only rewrites -1 with
// -1.
void AssignAxis(int function, int code) {
  if (function < 0 || function >= kAxisFunctionCount) return;
  const int16_t v = static_cast<int16_t>(code);
  for (int i = 0; i < kAxisFunctionCount; ++i)
    if (i != function && gAxisAssignments[i].code == v) gAxisAssignments[i].code = -1;
  gAxisAssignments[function].code = v;
}

void AssignKey(int action, int key) {
  if (action < 0 || action >= kActionCount) return;
  // Narrowed before the comparison so that it is matched in the same 16-bit form the table holds.
  const int16_t v = static_cast<int16_t>(key);
  for (int i = 0; i < kActionCount; ++i)
    if (i != action && gActionAssignments[i].key == v) gActionAssignments[i].key = -1;
  gActionAssignments[action].key = v;
}

void AssignButton(int action, int button) {
  if (action < 0 || action >= kActionCount) return;
  const int16_t v = static_cast<int16_t>(button);
  for (int i = 0; i < kActionCount; ++i)
    if (i != action && gActionAssignments[i].button == v) gActionAssignments[i].button = -1;
  gActionAssignments[action].button = v;
}

// A held controller button counts even when includeKeys is 0; only the keyboard half is switched
// off, as the driving code does while a child screen is open.
int IsActionPressed(int action, int includeKeys) {
  if (action < 0 || action >= kActionCount) return 0;
  const ActionAssignment& a = gActionAssignments[action];
  if (a.button >= 0 && a.button <= kButtonCodeMax && gControllerButtons[a.button]) return 1;
  // Keys beyond the key-state table (the "key" command takes codes up to
  // 383) never read as held.
  if (includeKeys && a.key >= 0 && a.key < kKeyCodeCount && gKeyState[a.key]) return 1;
  return 0;
}

// Mixes the value with its cube, k being the cube's share. 0 and 1 stay where they are and the
// middle sinks: with k 0.5, a pedal at 0.5 gives 0.0625 + 0.25 = 0.3125. Applying it twice bends
// the value twice, so it must follow a fresh reading.
void ApplyPedalNonLinear() {
  const float k = gConfig.combinedNonLinear;
  for (float* x : {&gAxisInputs.throttle, &gAxisInputs.brake}) {
    const float v = *x;
    *x = v * v * v * k + (1.0f - k) * v;
  }
}

void PollAssignedControls() {
  if (gControllersState == 0) return;
  // On false the whole frame is skipped, and gAxisInputs and the edge bytes keep their last
  // values.
  if (!InputDevices().PollControllers()) return;

  // Buttons of the Ctrl and Alt function-key actions act on a change to pressed.
  for (int k = 0; k < 12; ++k) {
    for (int alt = 0; alt < 2; ++alt) {
      const int action = (alt ? ACT_ALT_F1 : ACT_CTRL_F1) + k;
      const int16_t b = gActionAssignments[action].button;
      if (b < 0 || b > kButtonCodeMax) continue;
      const uint8_t byte = gControllerButtons[b];
      uint8_t& edge = gActionEdgeBytes[alt * 12 + k];
      if (byte != edge && byte != 0) Commands().SimulateKeyPress(alt ? 0 : 1, 0, alt, plat::kVkF1 + k);
      // Stored on each pass, pressed or not, so a held button fires once and must be let go before
      // it fires again.
      edge = byte;
    }
  }

  gAxisInputs.steer = NegatedCentred(AXF_STEER);
  gAxisInputs.lookHeading = NegatedCentred(AXF_LOOK_HEADING);
  gAxisInputs.lookPitch = NegatedCentred(AXF_LOOK_PITCH);
  gAxisInputs.lookRoll = NegatedCentred(AXF_LOOK_ROLL);
  gAxisInputs.clutch = Complemented(AXF_CLUTCH, false);
  gAxisInputs.handbrake = Complemented(AXF_HANDBRAKE, false);
  gAxisInputs.shifterX = Complemented(AXF_SHIFTER_X, true);
  gAxisInputs.shifterY = Complemented(AXF_SHIFTER_Y, true);

  switch (gControls.pedalMode) {
    case 0: {
      if (gAxisAssignments[AXF_COMBINED].code == -1) {
        gAxisInputs.throttle = gAxisInputs.brake = 0.0f;
        return;
      }
      // One axis serves both pedals: after inversion, -0.6 gives throttle 0.6 and brake 0, while
      // 0.6 gives the reverse.
      const float v = NegatedCentred(AXF_COMBINED);
      if (v >= 0.0f) {
        gAxisInputs.brake = v;
        gAxisInputs.throttle = 0.0f;
      } else {
        gAxisInputs.throttle = -v;
        gAxisInputs.brake = 0.0f;
      }
      break;
    }
    case 1:
      gAxisInputs.throttle = Complemented(AXF_THROTTLE, false);
      gAxisInputs.brake = Complemented(AXF_BRAKE, false);
      break;
    default:
      // Buttons: the values are not axis readings and are left alone (the
      // curve applied to them again every frame would wear them down).
      return;
  }
  if (gConfig.combinedNonLinear != 0.0f) ApplyPedalNonLinear();
}

void ActionDisplayName(int action, char* out, int size) {
  if (!out || size < 1) return;
  out[0] = 0;
  if (action < 0 || action >= kActionCount) return;
  if (action < ACT_CTRL_F1) {
    std::snprintf(out, static_cast<size_t>(size), "%s", Tx(kActionTexts[action]));
    return;
  }
  const bool alt = action >= ACT_ALT_F1;
  // Action 43 is 43 - 41 + 1 = 3, hence Alt with F3.
  const int fkey = action - (alt ? ACT_ALT_F1 : ACT_CTRL_F1) + 1;
  // The format may come from a language file: only its first %d is filled.
  const char* format = Tx(alt ? TX_3a_kaaltefx : TX_3a_kactrlfx);
  char number[8];
  std::snprintf(number, sizeof number, "%d", fkey);
  FormatTranslated(out, static_cast<size_t>(size), format, {number}, "d", true);
}
