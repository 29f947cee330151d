// A head-tracker client library for the tests: the eleven entry points as C
// functions (one left out when TRACKER_WITHOUT_STOP_CURSOR is defined), data
// that turns with every call, and counters the tests read.
#include <cstdint>
#include <cstring>

namespace {
int gRegistered = 0;
int gUnregisterCalls = 0;
uint16_t gProfile = 0;
uint16_t gFlags = 0;
// Goes up by one with each record handed out, so a reader can tell a new record from one it has
// already seen. It wraps to 0 after 65535.
uint16_t gSignature = 0;
int gTransmitting = 0;
}  // namespace

extern "C" {

// Default visibility keeps the function exported even when the library is built with hidden
// symbols, and extern "C" keeps its plain name for a lookup by name.
__attribute__((visibility("default"))) int NP_RegisterWindowHandle(uint64_t) {
  gRegistered = 1;
  return 0;
}
__attribute__((visibility("default"))) int NP_UnregisterWindowHandle() {
  ++gUnregisterCalls;
  gRegistered = 0;
  return 0;
}
__attribute__((visibility("default"))) int NP_RegisterProgramProfileID(uint16_t id) {
  gProfile = id;
  return 0;
}
__attribute__((visibility("default"))) int NP_QueryVersion(uint16_t* version) {
  *version = 0x0500;
  return 0;
}
__attribute__((visibility("default"))) int NP_RequestData(uint16_t flags) {
  gFlags = flags;
  return 0;
}
__attribute__((visibility("default"))) int NP_GetData(void* record) {
  // Until transmission is started the call returns 1 and leaves the record untouched.
  if (!gTransmitting) return 1;
  uint8_t* p = static_cast<uint8_t*>(record);
  const uint16_t status = 0;
  ++gSignature;
  const float values[6] = {1.0f, 2.0f, 4096.0f, 0.5f, 0.25f, 0.125f};
  // Status at offset 0, signature at 2, six floats from 8 to 31. Bytes 4 to 7 are not written, and
  // the caller's record must hold at least 32 bytes.
  std::memcpy(p, &status, 2);
  std::memcpy(p + 2, &gSignature, 2);
  std::memcpy(p + 8, values, sizeof values);
  return 0;
}
__attribute__((visibility("default"))) int NP_StartCursor() { return 0; }
#ifndef TRACKER_WITHOUT_STOP_CURSOR
__attribute__((visibility("default"))) int NP_StopCursor() { return 0; }
#endif
__attribute__((visibility("default"))) int NP_ReCenter() { return 0; }
__attribute__((visibility("default"))) int NP_StartDataTransmission() {
  gTransmitting = 1;
  return 0;
}
__attribute__((visibility("default"))) int NP_StopDataTransmission() {
  // Only the sending stops; the signature keeps its value, so a restart goes on counting.
  gTransmitting = 0;
  return 0;
}

// For the tests only.
__attribute__((visibility("default"))) int TrackerTestUnregisterCalls() { return gUnregisterCalls; }
__attribute__((visibility("default"))) int TrackerTestProfile() { return gProfile; }
__attribute__((visibility("default"))) int TrackerTestFlags() { return gFlags; }
__attribute__((visibility("default"))) int TrackerTestRegistered() { return gRegistered; }
}
