/*
 * Checks the CRC routines built on the polynomial 0x04C11DB7 against fixed values and against a
 * slow bit-by-bit model. Three forms are covered: a register that the caller seeds and feeds step
 * by step, a one-shot over a buffer, and the standard CRC-32 of a text. The register form applies
 * no final inversion, so its results and those of the text form are not interchangeable: "abc"
 * gives 0xB7051F63 from an all-ones register and 0x352441C2 as text.
 */
#include "base/checksum.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

// The register step done one bit at a time, without the table: each message
// bit enters at the bottom, and a bit leaving at the top folds the polynomial
// in. The table-driven step must give exactly this.
uint32_t BitwiseAddByte(uint32_t r, uint8_t b) {
  for (int bit = 7; bit >= 0; --bit) {
    // The top bit has to be read before the shift drops it. Fed a zero byte from 0x01000000, seven
    // shifts bring the bit to the top and the eighth pushes it out, leaving 0x04C11DB7, which is
    // table entry 1.
    bool top = r & 0x80000000u;
    r = (r << 1) | ((b >> bit) & 1u);
    if (top) r ^= 0x04C11DB7u;
  }
  return r;
}

TEST(ChecksumTable, KnownEntries) {
  struct Entry {
    int index;
    uint32_t value;
  };
  const Entry entries[] = {{0, 0}, {1, 0x04C11DB7u}, {128, 0x690CE0EEu}, {255, 0xB1F740B4u}};
  // Valid before start-up fills it, and the same after.
  for (const Entry& e : entries) EXPECT_EQ(CrcTable[e.index], e.value) << e.index;
  CrcInitTable();
  for (const Entry& e : entries) EXPECT_EQ(CrcTable[e.index], e.value) << e.index;
}

TEST(ChecksumBuffer, Vectors) {
  struct Case {
    const char* text;
    uint32_t crc;
  };
  const Case cases[] = {
      {"abcd", 0x61626364u},   // four bytes: themselves, big-endian
      {"abcde", 0x7BF0FF0Eu},  //
      {"abc", 0x00616263u},    // shorter buffers: their bytes big-endian
      {"a", 0x61u},
      {"", 0u},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CrcOfBuffer(c.text, static_cast<int64_t>(std::strlen(c.text))), c.crc) << c.text;
  // A null buffer or a negative length gives 0, the same as an empty buffer.
  EXPECT_EQ(CrcOfBuffer(nullptr, 10), 0u);
  EXPECT_EQ(CrcOfBuffer("abcd", -3), 0u);
}

TEST(ChecksumRegister, Vectors) {
  auto addAbc = [](uint32_t r) {
    for (char c : {'a', 'b', 'c'}) r = CrcAddU8(r, static_cast<uint8_t>(c));
    return r;
  };
  EXPECT_EQ(addAbc(0), 0x00616263u) << "with the top byte 0 the bytes simply shift in";
  EXPECT_EQ(addAbc(0xFFFFFFFFu), 0xB7051F63u);
  EXPECT_EQ(CrcAddBytes(0xFFFFFFFFu, "abc", 3), 0xB7051F63u);
  EXPECT_EQ(CrcAddString(0xFFFFFFFFu, "abc"), 0xB7051F63u);

  const uint32_t start = 0x89ABCDEFu;
  // Wider values enter low byte first: 0x1234 goes in as 0x34, then 0x12.
  EXPECT_EQ(CrcAddU16(start, 0x1234), CrcAddU8(CrcAddU8(start, 0x34), 0x12));
  EXPECT_EQ(CrcAddU32(start, 0x12345678u),
            CrcAddU8(CrcAddU8(CrcAddU8(CrcAddU8(start, 0x78), 0x56), 0x34), 0x12));
}

TEST(ChecksumRegister, HighCharactersEnterSignExtendedOnlyAsText) {
  const char text[] = {static_cast<char>(0xE9), 0};
  // 0xE9 is negative as a signed char, so the text path widens it to 0xFFFFFFE9 and sets the upper
  // 24 bits too, while the byte path adds plain 0xE9. Characters below 0x80 widen the same both
  // ways, as "cafe" shows.
  EXPECT_EQ(CrcAddString(0, text), 0xFFFFFFE9u);
  EXPECT_EQ(CrcAddBytes(0, text, 1), 0x000000E9u);
  EXPECT_NE(CrcAddString(0x12345678u, "caf\xE9"), CrcAddBytes(0x12345678u, "caf\xE9", 4));
  EXPECT_EQ(CrcAddString(0x12345678u, "cafe"), CrcAddBytes(0x12345678u, "cafe", 4));
}

TEST(ChecksumRegister, EmptyInputsLeaveTheRegister) {
  const uint32_t r = 0xDEADBEEFu;
  EXPECT_EQ(CrcAddString(r, ""), r);
  EXPECT_EQ(CrcAddString(r, nullptr), r);
  EXPECT_EQ(CrcAddBytes(r, "abc", 0), r);
  EXPECT_EQ(CrcAddBytes(r, "abc", -1), r);
  EXPECT_EQ(CrcAddBytes(r, nullptr, 5), r);
}

TEST(ChecksumRegister, MatchesTheBitwiseDefinition) {
  std::mt19937 rng(1234);
  std::vector<uint8_t> data(4096);
  for (auto& b : data) b = static_cast<uint8_t>(rng());
  for (uint32_t start : {0u, 0xFFFFFFFFu, 0x80000001u}) {
    uint32_t expected = start;
    for (uint8_t b : data) expected = BitwiseAddByte(expected, b);
    EXPECT_EQ(CrcAddBytes(start, data.data(), static_cast<int64_t>(data.size())), expected) << start;
  }
  // The one-shot form is the register form with the first word as the
  // inverted start value.
  uint32_t first = (uint32_t{data[0]} << 24) | (uint32_t{data[1]} << 16) | (uint32_t{data[2]} << 8) | data[3];
  // Inverting the seed and then the result cancels out when no bytes follow, which is why a
  // four-byte buffer returns its own word.
  uint32_t reg = first ^ 0xFFFFFFFFu;
  for (size_t i = 4; i < data.size(); ++i) reg = BitwiseAddByte(reg, data[i]);
  EXPECT_EQ(CrcOfBuffer(data.data(), static_cast<int64_t>(data.size())), reg ^ 0xFFFFFFFFu);
}

TEST(ChecksumText, StandardCrc32) {
  struct Case {
    const char* text;
    uint32_t crc;
  };
  const Case cases[] = {
      {"", 0u},
      {"abc", 0x352441C2u},
      {"123456789", 0xCBF43926u},
      {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
  };
  for (const Case& c : cases) EXPECT_EQ(Crc32OfString(c.text), c.crc) << c.text;
  EXPECT_EQ(Crc32OfString(nullptr), 0u);
}

}  // namespace
