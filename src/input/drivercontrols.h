// The local driver's controls: once per simulation step, before the physics,
// the session has them fill the 18 control words of its local car from the
// assigned keys, buttons and axes, the mouse and the keyboard steering
// settings. Analogue words move toward a new reading across the catch-up
// steps of one frame: word = ((n - 1) x previous + new) / n, n the steps
// still to run in the frame, this one included.
//
// Main thread, inside the physics frame.
#pragma once

#include <cstdint>

class Car;

// The session's driver-control state: the session holds one, sets the
// per-frame fields and calls Update in every step. Starts at zero.
struct DriverControls {
  // Set by the session every frame.
  Car* car = nullptr;                 // the local car; null: none
  uint8_t keysAllowedForActions = 0;  // no child screen and Shift not held
  uint8_t controlsDisabled = 0;
  int32_t frameGameMs = 0;            // game milliseconds of the current frame
  uint8_t indicatorCode = 0;          // one-step code set by the in-game key handler

  // Kept between steps.
  float keyboardSteerAngle = 0.0f;    // rad of front-wheel angle
  float smoothedSteer = 0.0f;
  float throttleLevel = 0.0f;         // 0..1
  float brakeLevel = 0.0f;
  float clutchLevel = 0.0f;
  float handbrakeLevel = 0.0f;
  int32_t shiftUpTimer = 0;           // ms
  int32_t shiftDownTimer = 0;
  uint8_t hornSent = 0, hornChanged = 0;
  uint8_t flashSent = 0, flashChanged = 0;
  uint8_t resetLatch = 0, speedLimiterLatch = 0, tractionControlLatch = 0, ignitionLatch = 0;

  // Fills the words of the local car (nothing without one).
  static void Update(DriverControls& session, int n);

  // Each channel from its previous word.
  static uint16_t Steer(DriverControls& session, int n, uint16_t previous);
  static uint16_t Throttle(DriverControls& session, int n, uint16_t previous);
  static uint16_t Brake(DriverControls& session, int n, uint16_t previous);
  static uint16_t Clutch(DriverControls& session, int n, uint16_t previous);
  static uint16_t Handbrake(DriverControls& session, int n, uint16_t previous);
  // 255 none, 0 reverse, 1 neutral, 2 and up the forward gears.
  static uint16_t ShifterGear(const DriverControls& session);
  // 0 ahead, 4 and 5 one way, 6 and 7 the other.
  static uint16_t LookCode(const DriverControls& session);
  static bool HornPressed(const DriverControls& session);
  static bool FlashPressed(const DriverControls& session);
};

// ((n - 1) x previous + next) / n in integer arithmetic (n below 1 counts as 1).
uint16_t InterpolateWord(uint16_t previous, uint16_t next, int n);
