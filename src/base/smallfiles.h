// Small settings files: the per-car view settings "data\views\%s.cvw"
// (magic "VTLCVW"), the names of the 20 computer drivers "data\misc\drv.nam"
// and the 32 function-key messages "data\misc\fkeys.msg" (both "QMAINM").
// Each is read into a global block, edited on option screens and written back
// from there. All three fail silently: a missing, foreign, too new or too old
// file leaves the defaults.
#pragma once

#include <cstdint>

// The view settings of the current car.
struct CarViewSettings {
  char car[4];                // code of the car whose views are loaded; empty until the first load
  uint8_t customDrawMode;     // 0 none, 1 wheels, 2 body
  uint8_t customClocksMode;   // 0 off, 1 real, 2 virtual, 3 all
  uint8_t customDriverWheel;  // 0 driver and wheel, 1 wheel only, 2 neither
  uint8_t customMirrorMode;   // 0 off, 1 real, 2 virtual, 3 all
  uint8_t customAccelShift;   // 0 no, 1 yes
  uint8_t customLookFunction; // 0 axis, 1 steer, 2 ms X, 3 ms XY
  float customFov;            // degrees
  float customWideFov;        // degrees, triple screens
  float customEyeX, customEyeY, customEyeZ;  // metres
  float customPitch, customRotation;         // radians
  float customMirrorLateral, customMirrorVertical;
  float cockpitEyeX, cockpitEyeY, cockpitEyeZ;
  float cockpitPitch, cockpitRotation;
  float cockpitMirrorLateral, cockpitMirrorVertical;
};
extern CarViewSettings gCarView;

struct CarView {
  // Every field but the car to its default.
  static void SetDefaults();
};

int HasCustomCarView();  // 1 once a car's views have been loaded
// Nothing for a code of fewer than 3 characters; otherwise the first 3
// become the car, the defaults are set and the car's file is read over them.
void LoadCarView(const char* carCode);
// Writes the current car's file; nothing (true) when no car view was loaded,
// false when the file could not be written.
bool SaveCarView();

// ---------------------------------------------------------------------------
// Computer-driver names

inline constexpr int kAiDriverCount = 20;

struct DriverNameRecord {
  char name[24];
  char plate[8];    // not necessarily zero-terminated
  uint8_t gender;   // 0 man, 1 woman
  uint8_t kept[3];  // read and written back unchanged
};
extern DriverNameRecord gAiDrivers[kAiDriverCount];

void LoadDriverNames();
bool SaveDriverNames();
int SetDefaultDriverNames();  // "AI %d" names and plates; returns 20
// Index of the first record with that name (without regard to case); 0 when
// none (callers cannot tell a miss from record 0).
int FindDriverName(const char* name);

// ---------------------------------------------------------------------------
// Function-key messages: 0..7 function keys 1..8, 8..19 Ctrl with function
// keys 1..12, 20..31 Alt with function keys 1..12.

inline constexpr int kFunctionKeyMessageCount = 32;
inline constexpr int kFunctionKeyMessageSize = 64;
extern char gFunctionKeyMessages[kFunctionKeyMessageCount][kFunctionKeyMessageSize];

void LoadFunctionKeyMessages();
bool SaveFunctionKeyMessages();
void SetDefaultFunctionKeyMessages();  // messages 0..23; 24..31 keep their text
// Message m, "" out of range (the window's function-key service).
const char* FunctionKeyMessage(int32_t m);
