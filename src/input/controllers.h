// The game controllers: every attached controller opened once (at most 8, in
// the stable order of the platform's list), read once a frame into the
// calibrated axis records and the button table of services/input_devices.h,
// each axis's range learnt by watching it move and kept in
// "data\misc\cfg.clb" (magic "QMCALI"), and failures reported with the names
// of their result codes.
//
// Registration: an X, Y, Z, RX, RY or RZ axis takes one calibration record
// (axis 0..5); a slider takes two records (axes 6 and 7); every hat takes 4
// bytes of the button table after the device's 32 button bytes. Records are
// numbered in registration order over all devices, and that number is the
// axis code of the assignments.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr char kCalibrationFile[] = "data\\misc\\cfg.clb";
inline constexpr char kCalibrationMagic[] = "QMCALI";
inline constexpr int32_t kCalibrationVersion = 246;
inline constexpr size_t kCalibrationFileSize = 268;

extern uint32_t gCalibrationLocked;   // the ranges no longer grow
extern int32_t gCalibrationCount;     // records registered so far
extern int32_t gButtonByteCount;      // button bytes taken so far
extern int32_t gCurrentController;    // the device being set up
// 1 until the first InitControllers.
extern int32_t gFirstControllerInit;

// Sets up every attached controller: 0 on success or without controllers;
// a failure code when the controller layer could not start; 1 when no
// controller could be set up. Loads the calibration file after a success.
int32_t InitDirectInputDevices();
// Reads every opened device. True when no controller is attached, otherwise
// only once some device has delivered a non-zero axis.
bool PollControllers();
// Closes every device and the force-feedback devices; clears the state.
void ReleaseControllers();

// One reading into a record: locked, the value is held within the range;
// unlocked, the range grows to take it.
void FeedCalibration(int record, int16_t value);
// SDL's axis value -32768..32767 as -1000..1000.
int16_t ScaleAxisReading(int32_t sdlValue);

// The calibration file. Saving writes version 246; a file of another length
// or magic or a later version changes nothing.
bool SaveControllerCalibration();
bool LoadControllerCalibration();
// The reader over a whole file image (header included); false and nothing
// changed when the image is refused.
bool ReadCalibrationImage(const uint8_t* image, size_t length);

// The controls screens: lock (the flag set and the file saved) and
// recalibrate (the flag cleared and the ranges forgotten, axis numbers kept).
void LockCalibration();
void RecalibrateAxes();

// The name of a result code ("Unknown Error" for codes without one).
const char* DirectInputErrorName(int32_t code);
// "DI : %s - %s" in the failure colour.
void ShowDIError(const char* call, int32_t code);
// "Controller %d (%s) : %s - %s" in the default colour.
void ShowControllerError(int device, const char* call, int32_t code);

// The display start-up's half: with graphics, the controllers; the first
// call also reads the controls file, later ones set up force feedback.
void InitControllers();
void FreeControllers();
