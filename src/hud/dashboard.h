// The live cockpit dashboards: a car's family (its dash type 1..6) drawn
// every frame into the family's render target ("CLOCKS~B" .. "CLOCKS~M")
// that the cockpit's dashboard mesh shows, the dashboard light bits, the
// gear glyph, the fuel text, and the Dialcast datagram filled from the same
// car values.
#pragma once

#include <cstdint>

class Car;
struct NamedTexture;

// The glyph of the current gear as a one-character text.
extern char gGearGlyph[2];
inline constexpr char kGhostGearGlyph = '\x98';  // every segment lit
// Gear index 0 (reverse) 0x8C, 1 (neutral) 0x8B, 2..8 0x91..0x97; anything
// else shows the ghost glyph.
void SetGearGlyph(const Car& car);

// The dashboard light bits: 0x1 shift up, 0x2 the rev limiter cuts, 0x4
// handbrake, 0x8 pit speed limiter, 0x10 traction control, 0x40 and 0x80
// the left and right indicators, 0x100 the engine above its limit, 0x200
// the engine running below a quarter of its idle speed.
uint32_t ComputeDashLights(const Car& car);

// The car's upper and lower rev points (rad/s) of the LCD shift lights:
// the speed of peak power, and half way between peak torque and peak power.
float DashUpperRevPoint(const Car& car);
float DashLowerRevPoint(const Car& car);
// The rev lights lit at an engine speed in revolutions per minute: none up
// to 7700, then one more every 200, at most 8.
int32_t RevLightsLit(float rpm);

// "Fuel %.1f%%" in per cent of the tank, and when laps were counted for the
// fuel use, "%.1fL" with the laps the fuel lasts ending at the 16th
// character. Clears `size` bytes first.
void FormatFuelText(const Car& car, char* out, uint32_t size);
// The dashboards' second text line: "Pit Instructions" while the pit page
// is open, else the live setting's text. Clears `size` bytes first.
void FormatDashSecondLine(const Car& car, char* out, uint32_t size);

// Up to 16 characters one pitch apart from x (top y); a glyph narrower than
// the reference width is centred in its cell, a wider one squeezed.
void DrawFixedPitchText(const char* text, float x, float y, float size, float height, float pitch, float refWidth,
                        uint32_t colour);

// The family's face drawn on the HUD canvas in the target's units (x and y
// -1..1, y down): what DrawDashboard renders into the target after clearing
// it. Types outside 1..6 draw nothing.
void DrawDashboardFace(int32_t type, const Car& car, float framesPerSecond);
// The target and background of a dash type; null for a type outside 1..6.
const char* DashTargetName(int32_t type);
uint32_t DashBackground(int32_t type);
// Renders the car's dashboard into its family's target: the target for
// types 4..6 (the session shows its upper half), else null; null too when
// the type is outside 1..6 or the target cannot be drawn into.
NamedTexture* DrawDashboard(Car* car, float framesPerSecond);
// Copies the picture's first level no wider than 256 into level 0 of the
// target (same size and format); a failure shows "Can't get SRC :" or
// "Can't get DST :" with the car code once per car and target until the
// failure changes. False when nothing was copied.
bool CopyDashPicture(const NamedTexture* picture, NamedTexture* target, const Car& car);

// The Dialcast datagram without its identifier, byte for byte.
inline constexpr int32_t kDialcastBytes = 92;
void FillDialcastPacket(uint8_t out[kDialcastBytes], const Car& car);
