// The program's two 32-bit checksums.
//
// 1. A CRC with the polynomial 0x04C11DB7 taken most significant bit first.
//    Each new byte enters the register at the bottom while the byte leaving at
//    the top selects the table entry, and no zero bytes are appended at the
//    end, so its values match no published CRC-32 variant. Copies of the
//    program compare these values with each other (state and car-data
//    checksums in multiplayer) and with values stored in files, so every bit
//    of the computation is fixed.
//      - `CrcOfBuffer`: one-shot checksum of a buffer.
//      - `CrcAdd*`: a running register owned by the caller, who also chooses
//        its initial value. Floats are added through `CrcAddU32` as their bit
//        patterns.
// 2. The standard reflected CRC-32 of a text (`Crc32OfString`), the one every
//    zip tool computes.
#pragma once

#include <array>
#include <cstdint>

// Entry i: r = i << 24, then eight times r = (r << 1) ^ (top bit ? 0x04C11DB7 : 0).
// The table is valid from program load; `CrcInitTable` fills it again with the
// same values (start-up calls it before any checksum is taken).
extern std::array<uint32_t, 256> CrcTable;

void CrcInitTable();

// Checksum of `count` bytes. The first four bytes, read high byte first and
// inverted, start the register; every further byte is shifted in; the result
// is inverted. So four bytes give themselves read big-endian. A shorter buffer
// gives its bytes read big-endian in the same way (0 for none), which callers
// treat like any checksum that does not match.
uint32_t CrcOfBuffer(const void* bytes, int64_t count);

uint32_t CrcAddU8(uint32_t reg, uint8_t value);
// Low byte first, then the high byte.
uint32_t CrcAddU16(uint32_t reg, uint16_t value);
// The four bytes from the lowest to the highest.
uint32_t CrcAddU32(uint32_t reg, uint32_t value);
// A float by its bits, as `CrcAddU32` of them.
uint32_t CrcAddF32(uint32_t reg, float value);
// Each character in order, the terminator not. A character is taken as a
// signed byte widened to 32 bits, so 0x80..0xFF enter as 0xFFFFFF80..0xFFFFFFFF
// (unlike `CrcAddBytes`); stored and exchanged checksums depend on this.
// A null or empty text leaves the register unchanged.
uint32_t CrcAddString(uint32_t reg, const char* text);
// The bytes in order as 0..255; a count below 1 leaves the register unchanged.
uint32_t CrcAddBytes(uint32_t reg, const void* bytes, int64_t count);

// Standard CRC-32 (reflected polynomial 0xEDB88320, initial and final
// inversion) of the characters of a text; 0 for an empty or null text.
uint32_t Crc32OfString(const char* text);
