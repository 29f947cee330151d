/*
 * Implements a table-driven checksum and a thin wrapper over zlib's CRC-32. The CrcAdd functions
 * break their value into bytes and pass them one by one to ShiftIn, the register travelling
 * through parameter and return value; CrcOfBuffer runs the same step over a whole buffer.
 */
#include "base/checksum.h"

#include <zlib.h>

#include <cstring>

namespace {

constexpr uint32_t kCrcPoly = 0x04C11DB7u;

// Entry 1 starts as 0x01000000, reaches the top bit after seven shifts, and the eighth leaves just
// the polynomial 0x04C11DB7.
constexpr uint32_t CrcTableEntry(uint32_t i) {
  uint32_t r = i << 24;
  for (int k = 0; k < 8; ++k) r = (r & 0x80000000u) ? (r << 1) ^ kCrcPoly : (r << 1);
  return r;
}

constexpr std::array<uint32_t, 256> MakeCrcTable() {
  std::array<uint32_t, 256> t{};
  for (uint32_t i = 0; i < 256; ++i) t[i] = CrcTableEntry(i);
  return t;
}

// The shift-in step: the byte leaving at the top selects the entry, the new
// value enters at the bottom. `b` is a full 32-bit value so that the signed
// characters of `CrcAddString` can set the upper bits.
inline uint32_t ShiftIn(uint32_t r, uint32_t b) { return ((r << 8) | b) ^ CrcTable[r >> 24]; }

}  // namespace

constinit std::array<uint32_t, 256> CrcTable = MakeCrcTable();

void CrcInitTable() {
  for (uint32_t i = 0; i < 256; ++i) CrcTable[i] = CrcTableEntry(i);
}

uint32_t CrcOfBuffer(const void* bytes, int64_t count) {
  if (!bytes || count < 1) return 0;
  const auto* p = static_cast<const uint8_t*>(bytes);
  if (count < 4) {
    uint32_t r = 0;
    for (int64_t i = 0; i < count; ++i) r = (r << 8) | p[i];
    return r;
  }
  // The casts come before the shifts because p[0] << 24 in plain int could reach the sign bit.
  uint32_t r = ((uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3]) ^ 0xFFFFFFFFu;
  for (int64_t i = 4; i < count; ++i) r = ShiftIn(r, p[i]);
  return r ^ 0xFFFFFFFFu;
}

// Register 0x01000000 and value 5 give 5 ^ CrcTable[1] = 0x04C11DB2.
uint32_t CrcAddU8(uint32_t reg, uint8_t value) { return ShiftIn(reg, value); }

uint32_t CrcAddU16(uint32_t reg, uint16_t value) {
  reg = ShiftIn(reg, value & 0xFFu);
  return ShiftIn(reg, value >> 8);
}

uint32_t CrcAddU32(uint32_t reg, uint32_t value) {
  for (int k = 0; k < 4; ++k) reg = ShiftIn(reg, (value >> (8 * k)) & 0xFFu);
  return reg;
}

uint32_t CrcAddF32(uint32_t reg, float value) {
  uint32_t bits;
  // Copying the bits rather than converting the value keeps 0.0 and -0.0 apart.
  std::memcpy(&bits, &value, 4);
  return CrcAddU32(reg, bits);
}

uint32_t CrcAddString(uint32_t reg, const char* text) {
  if (!text) return reg;
  for (const char* c = text; *c; ++c) {
    auto widened = static_cast<int32_t>(static_cast<int8_t>(*c));  // sign-extended on purpose
    reg = ShiftIn(reg, static_cast<uint32_t>(widened));
  }
  return reg;
}

uint32_t CrcAddBytes(uint32_t reg, const void* bytes, int64_t count) {
  if (!bytes || count < 1) return reg;
  const auto* p = static_cast<const uint8_t*>(bytes);
  for (int64_t i = 0; i < count; ++i) reg = ShiftIn(reg, p[i]);
  return reg;
}

uint32_t Crc32OfString(const char* text) {
  if (!text) return 0;
  // crc32_z takes a size_t length, so the result of strlen needs no narrowing.
  return static_cast<uint32_t>(crc32_z(0, reinterpret_cast<const Bytef*>(text), std::strlen(text)));
}
