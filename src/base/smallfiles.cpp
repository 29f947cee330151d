/*
 * Loads, defaults and saves three kinds of small settings file through DataFile, each kept in a
 * global block. A load checks the version and the bytes left before it takes the fields, accepts
 * some older layouts, and leaves defaults where the file is missing or refused; a save writes the
 * newest layout. Fields carry no tags, so reader and writer must keep the same order byte for
 * byte. LoadCarView must come before SaveCarView, which builds its path from the car code the load
 * stored.
 */
#include "base/smallfiles.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "base/datafile.h"
#include "base/textsafe.h"
#include "base/textutil.h"

CarViewSettings gCarView = {};
DriverNameRecord gAiDrivers[kAiDriverCount] = {};
char gFunctionKeyMessages[kFunctionKeyMessageCount][kFunctionKeyMessageSize] = {};

namespace {

constexpr char kCarViewMagic[] = "VTLCVW";
constexpr int32_t kCarViewVersion = 6;
constexpr char kQmainMagic[] = "QMAINM";
constexpr char kDriverNamesPath[] = "data\\misc\\drv.nam";
constexpr int32_t kDriverNamesVersion = 247;
constexpr char kFunctionKeysPath[] = "data\\misc\\fkeys.msg";
constexpr int32_t kFunctionKeysVersion = 250;

// Body bytes of a view file of a version (3..6).
uint64_t CarViewBodySize(int32_t version) {
  // The totals are 44 bytes for version 3, 52 for 4, 64 for 5 and 76 for 6. LoadCarView tests them
  // before its first field, so both must change together.
  uint64_t bytes = 8;                   // draw mode, 3 bytes, 4 modes
  if (version >= 5) bytes += 4 + 8;     // look function, 3 bytes, two fields of view
  bytes += 5 * 4;                       // eye x, y, z, pitch, rotation
  if (version >= 6) return bytes + 9 * 4;
  bytes += 4 * 4;                       // cockpit pitch, rotation, custom mirror offsets
  if (version >= 4) bytes += 2 * 4;     // cockpit mirror offsets
  return bytes;
}

bool CarViewPath(char* path, size_t size) {
  if (!IsPlainFileName(gCarView.car, 3)) return false;
  std::snprintf(path, size, "data\\views\\%s.cvw", gCarView.car);
  return true;
}

}  // namespace

void CarView::SetDefaults() {
  CarViewSettings& v = gCarView;
  // The car code is held aside because the reset below zeroes the whole block; fields not set
  // afterwards stay 0.
  char car[sizeof v.car];
  std::memcpy(car, v.car, sizeof car);
  v = CarViewSettings{};
  std::memcpy(v.car, car, sizeof car);
  v.customDrawMode = 1;
  v.customClocksMode = 2;
  v.customDriverWheel = 0;
  v.customMirrorMode = 2;
  v.customAccelShift = 1;
  v.customLookFunction = 0;
  v.customFov = 90.0f;
  v.customWideFov = 120.0f;
}

int HasCustomCarView() { return gCarView.car[0] != 0 ? 1 : 0; }

void LoadCarView(const char* carCode) {
  if (!carCode || std::strlen(carCode) < 3) return;
  // Clearing all 4 bytes leaves a zero after the 3 copied. The code must be in place before
  // SetDefaults, which keeps it, and CarViewPath, which reads it; it stays set even without a
  // file.
  std::memset(gCarView.car, 0, sizeof gCarView.car);
  std::memcpy(gCarView.car, carCode, 3);
  CarView::SetDefaults();
  char path[48];
  if (!CarViewPath(path, sizeof path)) return;
  DataFile f;
  int32_t version = 0;
  f.OpenRead(nullptr, path, kCarViewMagic, version, kCarViewVersion, false);
  if (!f.IsOpen()) return;
  // A file cut short is refused whole, so the defaults stay unmixed.
  if (version < 3 || !f.HasBytes(CarViewBodySize(version))) {
    f.Close();
    return;
  }
  CarViewSettings& v = gCarView;
  const int draw = f.ReadU8();
  v.customDrawMode = static_cast<uint8_t>(draw >= 3 ? 2 : draw);
  for (int i = 0; i < 3; ++i) f.ReadU8();
  v.customClocksMode = static_cast<uint8_t>(f.ReadU8());
  v.customDriverWheel = static_cast<uint8_t>(f.ReadU8());
  v.customMirrorMode = static_cast<uint8_t>(f.ReadU8());
  v.customAccelShift = static_cast<uint8_t>(f.ReadU8());
  // Versions 3 and 4 hold no look function or fields of view; those keep 0, 90 and 120 from
  // SetDefaults.
  if (version >= 5) {
    v.customLookFunction = static_cast<uint8_t>(f.ReadU8());
    for (int i = 0; i < 3; ++i) f.ReadU8();
    v.customFov = f.ReadF32();
    v.customWideFov = f.ReadF32();
  }
  v.customEyeX = f.ReadF32Clamped(-2.0f, 2.0f);
  v.customEyeY = f.ReadF32Clamped(-3.0f, 3.0f);
  v.customEyeZ = f.ReadF32Clamped(-0.6f, 0.6f);
  v.customPitch = f.ReadF32();
  v.customRotation = f.ReadF32();
  if (version >= 6) {
    v.customMirrorLateral = f.ReadF32();
    v.customMirrorVertical = f.ReadF32();
    v.cockpitEyeX = f.ReadF32Clamped(-0.05f, 0.05f);
    v.cockpitEyeY = f.ReadF32Clamped(0.0f, 0.2f);
    v.cockpitEyeZ = f.ReadF32Clamped(-0.05f, 0.05f);
    v.cockpitPitch = f.ReadF32();
    v.cockpitRotation = f.ReadF32();
    v.cockpitMirrorLateral = f.ReadF32();
    v.cockpitMirrorVertical = f.ReadF32();
  } else {
    // In versions 3 to 5 the cockpit angles come ahead of the custom mirror offsets, and there is
    // no cockpit eye, which therefore stays at 0.
    v.cockpitPitch = f.ReadF32();
    v.cockpitRotation = f.ReadF32();
    v.customMirrorLateral = f.ReadF32();
    v.customMirrorVertical = f.ReadF32();
    if (version >= 4) {
      v.cockpitMirrorLateral = f.ReadF32();
      v.cockpitMirrorVertical = f.ReadF32();
    }
  }
  f.Close();
}

bool SaveCarView() {
  if (!HasCustomCarView()) return true;
  char path[48];
  if (!CarViewPath(path, sizeof path)) return false;
  const CarViewSettings& v = gCarView;
  DataFile f;
  f.OpenWrite(nullptr, path, kCarViewMagic, kCarViewVersion);
  if (!f.IsOpen()) return false;
  // Twelve bytes and then sixteen floats make the 76 of version 6. The constants fill the two
  // groups of three bytes that LoadCarView discards.
  for (uint32_t b : {uint32_t{v.customDrawMode}, 0u, 1u, 0u, uint32_t{v.customClocksMode},
                     uint32_t{v.customDriverWheel}, uint32_t{v.customMirrorMode}, uint32_t{v.customAccelShift},
                     uint32_t{v.customLookFunction}, 0u, 0u, 0u})
    f.WriteU8(b);
  for (float x : {v.customFov, v.customWideFov, v.customEyeX, v.customEyeY, v.customEyeZ, v.customPitch,
                  v.customRotation, v.customMirrorLateral, v.customMirrorVertical, v.cockpitEyeX, v.cockpitEyeY,
                  v.cockpitEyeZ, v.cockpitPitch, v.cockpitRotation, v.cockpitMirrorLateral,
                  v.cockpitMirrorVertical})
    f.WriteF32(x);
  return f.Close();
}

// ---------------------------------------------------------------------------
// Computer-driver names

int SetDefaultDriverNames() {
  for (int i = 0; i < kAiDriverCount; ++i) {
    DriverNameRecord& r = gAiDrivers[i];
    std::memset(&r, 0, sizeof r);
    std::snprintf(r.name, sizeof r.name, "AI %d", i + 1);
    char plate[16];
    // A plate may use all 8 bytes without a terminator, so the text is formatted aside and only
    // its characters are copied; the rest is already zero.
    std::snprintf(plate, sizeof plate, "AI %d", i + 1);
    std::memcpy(r.plate, plate, std::strlen(plate));
  }
  return kAiDriverCount;
}

void LoadDriverNames() {
  DataFile f;
  int32_t version = 0;
  f.OpenRead(nullptr, kDriverNamesPath, kQmainMagic, version, kDriverNamesVersion, false);
  if (!f.IsOpen() || version < 246 || !f.HasBytes(4)) {
    f.Close();
    SetDefaultDriverNames();
    return;
  }
  int n = f.ReadU8();
  for (int i = 0; i < 3; ++i) f.ReadU8();
  if (n > kAiDriverCount) n = kAiDriverCount;
  // A record takes 36 bytes: name 24, plate 8, gender 1, kept 3. With a count of 20 but 100 bytes
  // left, n becomes 2.
  if (!f.HasBytes(static_cast<uint64_t>(n), 36)) n = static_cast<int>(f.BytesLeft() / 36);  // what the file holds
  // Set before the records are read, so those from n on hold defaults, not names from an earlier
  // load.
  if (n < kAiDriverCount) SetDefaultDriverNames();
  for (int i = 0; i < n; ++i) {
    DriverNameRecord& r = gAiDrivers[i];
    f.ReadBlock(r.name, sizeof r.name);
    f.ReadBlock(r.plate, sizeof r.plate);
    // A name in the file may fill all 24 bytes; the plate is left as read, since it needs no
    // terminator.
    r.name[sizeof r.name - 1] = 0;
    r.gender = f.ReadU8() != 0 ? 1 : 0;
    f.ReadBlock(r.kept, sizeof r.kept);
  }
  f.Close();
}

bool SaveDriverNames() {
  DataFile f;
  f.OpenWrite(nullptr, kDriverNamesPath, kQmainMagic, kDriverNamesVersion);
  if (!f.IsOpen()) return false;
  f.WriteU8(kAiDriverCount);
  for (int i = 0; i < 3; ++i) f.WriteU8(0);
  for (const DriverNameRecord& r : gAiDrivers) {
    f.WriteBytes(r.name, sizeof r.name);
    f.WriteBytes(r.plate, sizeof r.plate);
    f.WriteU8(r.gender);
    f.WriteBytes(r.kept, sizeof r.kept);
  }
  return f.Close();
}

int FindDriverName(const char* name) {
  if (!name) return 0;
  for (int i = 0; i < kAiDriverCount; ++i) {
    // One byte longer than the field and zeroed, so strcasecmp finds an end even when a name fills
    // its field.
    char n[sizeof gAiDrivers[i].name + 1] = {};
    std::memcpy(n, gAiDrivers[i].name, sizeof gAiDrivers[i].name);
    if (strcasecmp(n, name) == 0) return i;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Function-key messages

void SetDefaultFunctionKeyMessages() {
  // Clearing first leaves the messages not listed below, such as 4 to 7, empty.
  for (int m = 0; m < 24; ++m) std::memset(gFunctionKeyMessages[m], 0, kFunctionKeyMessageSize);
  const struct {
    int m;
    const char* text;
  } defaults[] = {
      {0, ":)"},          {1, ":-)"},          {2, "good pass"},    {3, "good race"},     {8, ":)"},
      {10, "hi"},         {11, "bye"},         {14, "/w pb"},       {15, "/w wr"},        {16, "/press up"},
      {17, "/press down"}, {18, "/press left"}, {19, "/press right"}, {23, "/exit"},
  };
  for (const auto& d : defaults) CopyToField(gFunctionKeyMessages[d.m], d.text, kFunctionKeyMessageSize);
}

void LoadFunctionKeyMessages() {
  DataFile f;
  int32_t version = 0;
  f.OpenRead(nullptr, kFunctionKeysPath, kQmainMagic, version, kFunctionKeysVersion, false);
  // Closing a file older than 248 makes the tests below treat it as missing: defaults are set and
  // nothing is read.
  if (f.IsOpen() && version < 248) f.Close();
  // Versions 248 and 249 hold only 16 and 20 messages, so the defaults go in first and the file
  // overwrites the front ones.
  if (!f.IsOpen() || version != kFunctionKeysVersion) SetDefaultFunctionKeyMessages();
  if (!f.IsOpen()) return;
  int count = version == 248 ? 16 : (version == 249 ? 20 : kFunctionKeyMessageCount);
  if (!f.HasBytes(static_cast<uint64_t>(count), kFunctionKeyMessageSize))
    count = static_cast<int>(f.BytesLeft() / kFunctionKeyMessageSize);
  // Each message is a line that may be run as a command: it always ends
  // inside its field.
  for (int m = 0; m < count; ++m) f.ReadString(gFunctionKeyMessages[m], kFunctionKeyMessageSize);
  f.Close();
}

bool SaveFunctionKeyMessages() {
  DataFile f;
  f.OpenWrite(nullptr, kFunctionKeysPath, kQmainMagic, kFunctionKeysVersion);
  if (!f.IsOpen()) return false;
  for (const auto& m : gFunctionKeyMessages) f.WriteString(m, kFunctionKeyMessageSize);
  return f.Close();
}

const char* FunctionKeyMessage(int32_t m) {
  if (m < 0 || m >= kFunctionKeyMessageCount) return "";
  // The pointer leads into the global block itself, so a later load changes the text under a
  // caller that keeps it.
  return gFunctionKeyMessages[m];
}
