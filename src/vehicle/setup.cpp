/*
 * Loads, converts, checks and saves the car setup. Load passes the file's version to
 * CarSetup::Read, which picks the layout from it and from an inner format byte, converts old
 * units, runs Validate and only then replaces the caller's setup. Save goes through Write, which
 * knows just the newest layout. Fields are taken strictly in stream order, so each branch of Read
 * and ReadAxle must consume exactly the bytes of its own layout.
 */
#include "vehicle/setup.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/datafile.h"
#include "base/fixedmath.h"
#include "base/report.h"
#include "base/simmath.h"
#include "base/textsafe.h"
#include "base/texts.h"
#include "base/colours.h"

namespace {

constexpr const char* kSetupMagic = "QMSETT";
constexpr int32_t kCurrentInnerFormat = 2;
constexpr int32_t kSetupNameLength = 31;
using sim::kPi;
// This is the whole range to one side, 0.9 degree, so one stored step is a ninth of it.
constexpr float kToeStep = 0.005f * kPi;     // 9 toe steps, in rad
constexpr float kCamberStep = 0.025f * kPi;  // 45 camber steps, in rad

void AtMost(uint8_t& v, uint8_t max) {
  if (v > max) v = max;
}
void Within(uint8_t& v, uint8_t min, uint8_t max) {
  if (v < min) v = min;
  if (v > max) v = max;
}

// A converted old value rounded to the nearest whole number and kept inside
// the field's bytes (a value that is not a number becomes 0), so validation
// sees the value the old file meant rather than a wrapped one.
uint32_t RoundedField(float v, uint32_t max) {
  const int32_t r = RoundToInt(v);
  if (r == INT32_MIN || r < 0) return 0;
  return static_cast<uint32_t>(r) > max ? max : static_cast<uint32_t>(r);
}
uint8_t RoundedByte(float v) { return static_cast<uint8_t>(RoundedField(v, 255)); }

uint8_t Byte(DataFile& f) { return static_cast<uint8_t>(f.ReadU8()); }
// The cast undoes the sign of ReadI16: a stored 65535 arrives as 65535, not as -1.
uint16_t Word(DataFile& f) { return static_cast<uint16_t>(f.ReadI16()); }

// The format decides how toe, camber and pressure are stored, the version how the differential is.
// Below version 250 Read always passes format 0 and an unset mark.
void ReadAxle(AxleSetup& a, DataFile& f, int32_t version, int32_t format, bool marked) {
  a.rideHeightReduction = f.ReadF32();
  a.springStiffness = f.ReadF32();
  a.bumpDamping = f.ReadF32();
  a.reboundDamping = f.ReadF32();
  a.antiRollStiffness = f.ReadF32();
  a.reserved = f.ReadF32();
  if (format >= 1) {
    a.toe = Byte(f);
    a.caster = Byte(f);
    a.tyreType = Byte(f);
    a.reserved27 = Byte(f);
  } else {
    // An angle of 0 gives 9, the middle; -kToeStep gives 0 and +kToeStep gives 18, the ends of the
    // valid range.
    a.toe = RoundedByte((kToeStep + f.ReadF32()) * 9.0f / kToeStep);
    a.caster = 0;
    a.reserved27 = 0;
  }
  if (format == 2) {
    a.camberLeft = Byte(f);
    a.camberRight = Byte(f);
    a.reserved30 = Byte(f);
    a.diffPreload = Byte(f);
  } else {
    // Old layouts hold one camber for both wheels: 0 rad becomes 45, and kCamberStep to either
    // side becomes 0 or 90.
    a.camberLeft = a.camberRight = RoundedByte((kCamberStep + f.ReadF32()) * 45.0f / kCamberStep);
  }
  if (version >= 250) {
    a.diffType = Byte(f);
    a.viscousTorque = Byte(f);
    a.lockingPower = Byte(f);
    a.lockingCoast = Byte(f);
  } else {
    a.viscousTorque = RoundedByte(f.ReadF32());
    a.diffType = 2;
    a.lockingPower = 25;
    a.lockingCoast = 25;
  }
  // Format 0 keeps the tyre type in a 32-bit word behind the differential values, so it cannot be
  // read next to the toe above.
  if (format == 0) a.tyreType = static_cast<uint8_t>(f.ReadU32() & 0xFF);
  if (format == 2) {
    a.pressureLeft = Word(f);
    a.pressureRight = Word(f);
  } else {
    // One old pressure serves both sides, scaled down to kPa: 180000 becomes 180.
    a.pressureLeft = a.pressureRight = static_cast<uint16_t>(RoundedField(f.ReadF32() * 0.001f, 65535));
  }
  // Comes last because it needs both locking values, and it overrides a preload byte read above.
  // 25 and 25 give 50 >> 3 = 6, which stands for 60 N m.
  if (!marked) a.diffPreload = static_cast<uint8_t>((a.lockingPower + a.lockingCoast) >> 3);
}

void WriteAxle(const AxleSetup& a, DataFile& f) {
  f.WriteF32(a.rideHeightReduction);
  f.WriteF32(a.springStiffness);
  f.WriteF32(a.bumpDamping);
  f.WriteF32(a.reboundDamping);
  f.WriteF32(a.antiRollStiffness);
  f.WriteU32(0);
  const uint8_t bytes[12] = {a.toe,        a.caster,     a.tyreType,    a.reserved27,
                             a.camberLeft, a.camberRight, a.reserved30, a.diffPreload,
                             a.diffType,   a.viscousTorque, a.lockingPower, a.lockingCoast};
  for (uint8_t b : bytes) f.WriteU8(b);
  f.WriteU16(a.pressureLeft);
  f.WriteU16(a.pressureRight);
}

}  // namespace

float FiniteNonNegativeOrZero(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  // All exponent bits set means infinity or not a number, whatever the sign.
  if ((bits & 0x7F800000u) == 0x7F800000u) return 0.0f;
  return v < 0.0f ? 0.0f : v;
}

float FiniteOrZero(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return (bits & 0x7F800000u) == 0x7F800000u ? 0.0f : v;
}

// Most numbers out of range move to the nearest limit and broken floats become 0. Read runs this
// on what it decodes, but Write and Save do not, so code that edits a setup has to call it itself.
void CarSetup::Validate(CarSetup* s) {
  AtMost(s->addedMassPosition, 100);
  AtMost(s->tyreBrand, 6);
  s->brakeTorque = FiniteNonNegativeOrZero(s->brakeTorque);
  AtMost(s->rearWing, 30);
  AtMost(s->frontWing, 30);
  AtMost(s->addedMass, 200);
  AtMost(s->intakeRestriction, 50);
  Within(s->steeringLock, 9, 45);
  AtMost(s->parallelSteer, 100);
  Within(s->brakeBalance, 5, 95);
  AtMost(s->engineBrakeReduction, 100);
  AtMost(s->centreDiffType, 1);
  Within(s->centreViscousTorque, 1, 20);
  s->reserved18 = 0;
  Within(s->frontTorqueSplit, 5, 95);

  if (s->finalDrive == 65535) s->finalDrive = 65534;
  for (uint16_t& g : s->gears)
    if (g == 65535) g = 65534;

  // An unknown configuration falls back to 0 instead of the nearest limit: 17 becomes 0, not 16.
  if (s->configuration > 16) s->configuration = 0;
  Within(s->tcSlip, 20, 100);
  Within(s->tcMinSpeed, 5, 20);

  for (AxleSetup& a : s->axles) {
    a.rideHeightReduction = FiniteOrZero(a.rideHeightReduction);
    a.springStiffness = FiniteNonNegativeOrZero(a.springStiffness);
    a.bumpDamping = FiniteNonNegativeOrZero(a.bumpDamping);
    a.reboundDamping = FiniteNonNegativeOrZero(a.reboundDamping);
    a.antiRollStiffness = FiniteNonNegativeOrZero(a.antiRollStiffness);
    a.reserved = FiniteNonNegativeOrZero(a.reserved);
    AtMost(a.toe, 18);
    AtMost(a.caster, 240);
    AtMost(a.tyreType, 7);
    a.reserved27 = 0;
    AtMost(a.camberLeft, 90);
    AtMost(a.camberRight, 90);
    a.reserved30 = 0;
    AtMost(a.diffPreload, 80);
    AtMost(a.diffType, 3);
    Within(a.viscousTorque, 1, 20);
    Within(a.lockingPower, 10, 80);
    Within(a.lockingCoast, 10, 80);
  }

  // Has to follow the axle loop, so that the right side receives the limited camber: a left value
  // of 200 ends as 90 on both sides.
  if (s->flags & SETUP_SYMMETRIC) CopyLeftToRight(s);
}

void CarSetup::CopyLeftToRight(CarSetup* s) {
  for (AxleSetup& a : s->axles) {
    a.camberRight = a.camberLeft;
    a.pressureRight = a.pressureLeft;
  }
}

int32_t CarSetup::Differs(const CarSetup* a, const CarSetup* b) {
  // The fields fill the 120 bytes without padding, so only real values are compared. Floats count
  // by their bits: 0.0 and -0.0 differ.
  return std::memcmp(a, b, sizeof(CarSetup)) != 0 ? 1 : 0;
}

void CarSetup::Write(const CarSetup* s, DataFile& f) {
  f.WriteU8(kCurrentInnerFormat);
  f.WriteU8(0);
  f.WriteU8(0);
  f.WriteU8(0);
  // Without SETUP_CURRENT_FORMAT in these flags, Read takes the body as unmarked and replaces the
  // added mass position and both differential preloads.
  f.WriteU8(s->flags);
  f.WriteU8(s->reserved1);
  f.WriteU8(s->addedMassPosition);
  f.WriteU8(s->tyreBrand);
  f.WriteF32(s->brakeTorque);
  const uint8_t bytes[12] = {s->rearWing,     s->frontWing,     s->addedMass,        s->intakeRestriction,
                             s->steeringLock, s->parallelSteer, s->brakeBalance,     s->engineBrakeReduction,
                             s->centreDiffType, s->centreViscousTorque, s->reserved18, s->frontTorqueSplit};
  for (uint8_t b : bytes) f.WriteU8(b);
  // The last gear goes ahead of the final drive and the other six, unlike the order in memory, so
  // the record cannot be written as one block.
  f.WriteU16(s->gears[6]);
  f.WriteU16(s->finalDrive);
  for (int i = 0; i < 6; ++i) f.WriteU16(s->gears[i]);
  f.WriteU8(s->passengers);
  f.WriteU8(s->configuration);
  f.WriteU8(s->tcSlip);
  f.WriteU8(s->tcMinSpeed);
  WriteAxle(s->axles[0], f);
  WriteAxle(s->axles[1], f);
}

int32_t CarSetup::Read(CarSetup* setup, DataFile& f, int32_t version) {
  CarSetup s;
  // Values that an old layout lacks stay 0 until Validate, such as the added mass or, below
  // version 250, the last gear.
  std::memset(&s, 0, sizeof s);
  // Format and the first four bytes.
  int32_t format = 0;
  if (version >= 250) {
    format = f.ReadU8();
    if (format < 0 || format > kCurrentInnerFormat) return 0;
    f.ReadU8();
    f.ReadU8();
    f.ReadU8();
    s.flags = Byte(f);
    s.reserved1 = Byte(f);
    s.addedMassPosition = Byte(f);
    s.tyreBrand = Byte(f);
  }
  const bool marked = (s.flags & SETUP_CURRENT_FORMAT) != 0;
  // Brake torque.
  s.brakeTorque = f.ReadF32();
  // Brake balance and wings.
  if (format < 2) {
    f.ReadF32();
    // Scales a 16-bit share to percent: 32768 / 655 = 50 and 65535 / 655 = 100. The unused values
    // around it are still read to keep the place in the stream.
    s.brakeBalance = static_cast<uint8_t>(Word(f) / 655);
    Word(f);
    s.rearWing = static_cast<uint8_t>(Word(f) / 655);
    s.frontWing = static_cast<uint8_t>(Word(f) / 655);
  } else {
    s.rearWing = Byte(f);
    s.frontWing = Byte(f);
    s.addedMass = Byte(f);
    s.intakeRestriction = Byte(f);
  }
  // Steering and the centre differential.
  if (version < 250) {
    // Radians become whole degrees here: 0.5 rad is 28.65 and gives 29.
    s.steeringLock = RoundedByte(f.ReadF32() * (180.0f / kPi));
    s.parallelSteer = RoundedByte(f.ReadF32() * 100.0f);
    s.centreViscousTorque = RoundedByte(f.ReadF32());
    s.centreDiffType = 1;
    s.reserved18 = 0;
    s.frontTorqueSplit = RoundedByte(static_cast<float>(Word(f)) * 100.0f / 65535.0f);
  } else {
    s.steeringLock = Byte(f);
    s.parallelSteer = Byte(f);
    // This byte is present in every format from version 250 on, but before format 2 the balance
    // came from the word above and must survive.
    const uint8_t balance = Byte(f);
    if (format >= 2) s.brakeBalance = balance;
    s.engineBrakeReduction = Byte(f);
    s.centreDiffType = Byte(f);
    s.centreViscousTorque = Byte(f);
    s.reserved18 = Byte(f);
    s.frontTorqueSplit = Byte(f);
    s.gears[6] = Word(f);
  }
  // Ratios and the last common bytes.
  s.finalDrive = Word(f);
  for (int i = 0; i < 6; ++i) s.gears[i] = Word(f);
  s.passengers = Byte(f);
  s.configuration = Byte(f);
  s.tcSlip = Byte(f);
  s.tcMinSpeed = Byte(f);
  // The axle groups, rear first.
  ReadAxle(s.axles[0], f, version, format, marked);
  ReadAxle(s.axles[1], f, version, format, marked);
  // A file without the format mark: the added mass in the middle and the current format.
  if (!marked) {
    s.addedMassPosition = 50;
    // Keeps the symmetric and traction control bits and adds the mark, so a later save and load
    // leaves the converted values alone.
    s.flags = static_cast<uint8_t>((s.flags & 3) | SETUP_CURRENT_FORMAT);
  }
  // The checked setup replaces the caller's.
  Validate(&s);
  *setup = s;
  return 1;
}

int32_t CarSetup::Save(const CarSetup* setup, const char* path) {
  if (!path) return 0;
  DataFile f;
  f.OpenWrite(nullptr, path, kSetupMagic, kSetupFileVersion);
  if (!f.IsOpen()) return 0;
  Write(setup, f);
  return f.Close() ? 1 : 0;
}

int32_t CarSetup::Load(CarSetup* setup, const char* path) {
  if (!path) return 0;
  DataFile f;
  int32_t version = 0;
  f.OpenRead(nullptr, path, kSetupMagic, version, kSetupFileVersion, false);
  if (!f.IsOpen()) return 0;
  if (version < kSetupOldestVersion) {
    char line[256];
    std::snprintf(line, sizeof line, "%s : ^L%s", ReasonText(51), path);
    Reports().ShowMessage(line, UiPaletteFailureColour());
    f.Close();
    return 0;
  }
  const int32_t ok = Read(setup, f, version);
  f.Close();
  return ok;
}

int32_t NamedSetup::Read(NamedSetup* named, DataFile& f, int32_t version) {
  // The name is stored before the setup is checked, so it changes even when the result is 0. A
  // name of 16 characters has no closing zero.
  for (char& c : named->name) c = static_cast<char>(f.ReadU8());
  return CarSetup::Read(&named->setup, f, version);
}

int32_t BuildSetupPath(char* out, size_t size, const char* carCode, const char* setupName) {
  if (!out || size == 0) return 0;
  out[0] = 0;
  if (!IsPlainFileName(carCode, 3) || !IsPlainFileName(setupName, kSetupNameLength)) return 0;
  const int n = std::snprintf(out, size, "data\\setups\\%s_%s.set", carCode, setupName);
  // snprintf returns the length it needed, so n equal to size already means a cut text. A 3-letter
  // code with a 31-letter name takes 51 characters and needs 52 bytes.
  if (n < 0 || static_cast<size_t>(n) >= size) {
    out[0] = 0;
    return 0;
  }
  return 1;
}
