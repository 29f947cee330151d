// Packets written byte by byte for the catalogue's and the race packets'
// tests: a packet of `length` bytes that starts with `head`, and a
// little-endian 32-bit value put at an offset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace testsupport {

using Bytes = std::vector<uint8_t>;

inline Bytes Packet(std::initializer_list<int> head, size_t length) {
  Bytes p(length, 0);
  size_t i = 0;
  for (int b : head) p[i++] = static_cast<uint8_t>(b);
  return p;
}

inline void Put32(Bytes& p, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace testsupport
