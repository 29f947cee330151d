// Constants shared by every part of the simulation. (The pseudo-random word
// gRandom and StepRandom are in base/frame.h.)
//
// The simulation works in 32-bit floats: the constants are floats so that an
// expression such as `speed * SIM_STEP` stays in single precision. Writing the
// literal 0.01 (a double) instead would promote the expression to double and
// give different bits than every other copy of the program.
#pragma once

#include <cstdint>

// One simulation step: 0.01 s, 100 steps a second.
inline constexpr float SIM_STEP = 0.01f;
inline constexpr int SIM_STEPS_PER_SECOND = 100;

// 16.16 fixed point: 65536 is one metre (or one unit for directions).
inline constexpr int32_t FIXED_ONE = 65536;
// Multiplier from a 16.16 value to metres.
inline constexpr float FIXED_TO_FLOAT = 1.0f / 65536.0f;

// Gravity in m/s^2 (the magnitude; the track world stores it as -9.81).
inline constexpr float SIM_GRAVITY = 9.81f;

// Degrees Celsius = kelvin - KELVIN_OFFSET.
inline constexpr float KELVIN_OFFSET = 273.15f;

// Revolutions a minute to radians a second: 2 pi / 60, the nearest float.
inline constexpr float RPM_TO_RAD_S = 0.104719755f;
