// The player's control assignments and what they give once a frame.
//
// Each of the 53 driver actions may have one controller button and one
// keyboard key; each of the 11 axis functions may have one calibrated
// controller axis (or one of the mouse's two position axes). The tables and
// a few per-controller settings are kept in the controls file
// "data\misc\%s.con" (magic "VTLCON"), one per controller set. Once a frame
// PollAssignedControls turns the assigned axes into gAxisInputs and the
// buttons of the Ctrl and Alt function-key actions into simulated key
// presses; IsActionPressed answers for any action.
//
// Main thread only.
#pragma once

#include <cstdint>

inline constexpr int kActionCount = 53;
inline constexpr int kAxisFunctionCount = 11;
// Button codes index the controller button table; key codes the key-state
// table of the window (plus the mouse and wheel codes below 6).
inline constexpr int kButtonCodeMax = 383;
inline constexpr int kAxisCodeMax = 63;
inline constexpr int kAxisCodeMouseX = -3, kAxisCodeMouseY = -2;

enum ControlAction : int32_t {
  ACT_STEER_LEFT = 0, ACT_STEER_RIGHT, ACT_STEER_FAST, ACT_STEER_SLOW, ACT_ACCELERATE, ACT_BRAKE,
  ACT_SHIFT_UP, ACT_SHIFT_DOWN, ACT_CLUTCH, ACT_HANDBRAKE, ACT_LEFT_VIEW, ACT_RIGHT_VIEW, ACT_REAR_VIEW,
  ACT_HORN, ACT_FLASH, ACT_RESET_CAR, ACT_SPEED_LIMITER, ACT_TRACTION_CONTROL, ACT_IGNITION, ACT_ZOOM_IN,
  ACT_ZOOM_OUT, ACT_REVERSE, ACT_FIRST, ACT_SECOND, ACT_THIRD, ACT_FOURTH, ACT_FIFTH, ACT_SIXTH, ACT_SEVENTH,
  ACT_CTRL_F1 = 29,  // .. 40: Ctrl with function keys 1..12
  ACT_ALT_F1 = 41,   // .. 52: Alt with function keys 1..12
};

enum AxisFunction : int32_t {
  AXF_STEER = 0, AXF_COMBINED, AXF_THROTTLE, AXF_BRAKE, AXF_LOOK_HEADING, AXF_LOOK_PITCH, AXF_LOOK_ROLL,
  AXF_CLUTCH, AXF_HANDBRAKE, AXF_SHIFTER_X, AXF_SHIFTER_Y,
};

struct ActionAssignment {
  int16_t button;  // controller button table index, -1 none
  int16_t key;     // key code, -1 none
};

struct AxisAssignment {
  int16_t code;     // calibration record 0..63, -3 mouse x, -2 mouse y, -1 none
  uint16_t invert;  // 0 or 1
};

// One value per axis function except the combined one.
struct AxisInputs {
  float steer;        // -1..1
  float throttle;     // 0..1
  float brake;        // 0..1
  float lookHeading;  // -1..1
  float lookPitch;
  float lookRoll;
  float clutch;       // 0..1
  float handbrake;    // 0..1
  float shifterX;     // centred readings
  float shifterY;
};

struct ControlsSettings {
  float wheelTurn;              // lock-to-lock, degrees
  uint32_t pedalMode;           // 0 combined, 1 separate, 2 buttons
  uint32_t clutchMode;          // 0 axis, 1 button
  uint32_t handbrakeMode;       // 0 axis, 1 button
  uint32_t reserved;            // kept from the file and written back
  uint32_t removeDeadZones;
  uint32_t ffSteerDeviceIndex;
  uint32_t ffShiftDeviceIndex;
  uint32_t forceFeedbackOn;
};

inline constexpr int kControlsFileNameSize = 96;

extern ActionAssignment gActionAssignments[kActionCount];
extern AxisAssignment gAxisAssignments[kAxisFunctionCount];
extern AxisInputs gAxisInputs;
extern ControlsSettings gControls;
extern char gControlsFileName[kControlsFileNameSize];  // empty until LoadControls
// Button bytes of the Ctrl and Alt function-key actions at the previous poll.
extern uint8_t gActionEdgeBytes[24];

// Command names of the actions and axis functions (text commands "button",
// "key", "axis", "invert").
extern const char* const kActionNames[kActionCount];
extern const char* const kAxisFunctionNames[kAxisFunctionCount];

// Every button and key -1, then the built-in keys; every axis -1, then the
// built-in axes and invert flags (the other invert flags are kept).
void SetDefaultAssignments();

// The file name from the controller set: one controller gives its product
// name made file-safe (blanks and characters a file name cannot hold become
// '_', brackets and parentheses are dropped), otherwise "DEFAULT". Writes at
// most size - 1 characters.
void ControlsNameForProduct(const char* productName, char* out, int size);

// Chooses gControlsFileName from the controllers found, reads the file, or
// applies the defaults of the controller's type when there is none.
void LoadControls();
// Reads a controls file over the tables; false (nothing changed) when it is
// missing, foreign or newer than version 2.
bool ReadControlsFile(const char* path);
// Writes gControlsFileName (version 2). Nothing and true when no name was set;
// false when the file could not be written.
bool SaveControls();

// Each gives the value to one entry and takes it away from every other entry
// of the same table that held it. Out-of-range indices do nothing.
void AssignAxis(int function, int code);
void AssignKey(int action, int key);
void AssignButton(int action, int button);

// 1 when the action's button is held, or (with includeKeys) its key.
int IsActionPressed(int action, int includeKeys);

// Once a frame: controller poll, function-key buttons, axis values.
void PollAssignedControls();
// "Combined Non Linear " applied to throttle and brake.
void ApplyPedalNonLinear();

// The translated display name of an action (29..52 formatted with their
// function key); writes at most size - 1 characters.
void ActionDisplayName(int action, char* out, int size);
