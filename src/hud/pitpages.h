// The two in-car pages that change the car while racing: the live settings
// (F11: brake balance and the two anti-roll bars) and the pit instructions
// (F12: fuel to add, the tyre-change rule, repairs, and per axle tyre type,
// camber, pressures and wing for the next stop). The arrow keys and Enter
// edit them; the selected row is gInfoPanelPage (base/mainwindow.h), which
// F9 to F12 set back to 0.
#pragma once

#include <cstdint>

class Car;

// Live-settings rows and the number of pit-instruction rows.
inline constexpr int32_t kLiveBrakeBalance = 0, kLiveFrontBar = 1, kLiveRearBar = 2;
inline constexpr int32_t kPitRows = 16;
// Frames from the last change to the packet that carries it.
inline constexpr int32_t kSettingSendFrames = 100;

// The selected live setting as a dashboard line ("" for a pit row).
void LiveSetupText(const Car* car, char* out, int32_t size);
bool LiveSettingAvailable(const Car* car, int32_t row);
// Rows 0..15 of the pit instructions: 0 fuel, 1 tyre rule, 2 repairs, 3
// symmetry, then per axle (front 4..9, rear 10..15) tyre, camber, pressure,
// right camber and right pressure (asymmetric wheels only), wing (when
// adjustable).
bool PitRowAvailable(const Car* car, int32_t row);

// Keys 256 up, 257 down, 258 right, 259 left, 13 Enter.
void LiveSettingKey(Car* car, int32_t key);
void PitInstructionsKey(Car* car, int32_t key);
// The session's keys for the pages: only for the local car viewed outside
// the free view; F12 edits the pit instructions, F11 the live settings, and
// without either page the live settings of a class 4 or 10 car while its
// dashboard is drawn.
void PitPagesKey(int32_t key);

// The setup the next stop fits (the car's pit setup), started from the
// running setup until the first change.
void BeginPitSetup(Car& car);

// The two pages, over the bottom right of the race view.
void CarInfoPageDraw(Car* car);
void PitInstructionsDraw(Car* car);
