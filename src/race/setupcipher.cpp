// The cipher over the setups that join records and single-player replays
// carry: TEA with 32 rounds on 8-byte blocks, and the keys of both uses.
//
// The base key below is a constant of this program and is no secret: anyone
// with the program can decipher a setup. The cipher only keeps setups from
// being read or changed by accident in files and packets; it protects
// nothing.
#include <cstring>

#include "platform/bytes.h"
#include "race/racestate.h"

namespace {

constexpr uint32_t kDelta = 0x9E3779B9u;
constexpr uint32_t kBaseKey[4] = {0x56544C31u, 0x53455455u, 0x50534C4Fu, 0x54434950u};

void EachBlock(uint8_t bytes[120], const uint32_t key[4], void (*op)(uint32_t*, const uint32_t*)) {
  for (int32_t b = 0; b < 15; ++b) {
    uint8_t* p = bytes + 8 * b;
    uint32_t v[2] = {plat::LoadLe32(p), plat::LoadLe32(p + 4)};
    op(v, key);
    plat::StoreLe32(p, v[0]);
    plat::StoreLe32(p + 4, v[1]);
  }
}

}  // namespace

void TeaEncipher(uint32_t v[2], const uint32_t k[4]) {
  uint32_t y = v[0], z = v[1], sum = 0;
  for (int32_t i = 0; i < 32; ++i) {
    sum += kDelta;
    y += ((z << 4) + k[0]) ^ (z + sum) ^ ((z >> 5) + k[1]);
    z += ((y << 4) + k[2]) ^ (y + sum) ^ ((y >> 5) + k[3]);
  }
  v[0] = y;
  v[1] = z;
}

void TeaDecipher(uint32_t v[2], const uint32_t k[4]) {
  uint32_t y = v[0], z = v[1], sum = kDelta * 32u;
  for (int32_t i = 0; i < 32; ++i) {
    z -= ((y << 4) + k[2]) ^ (y + sum) ^ ((y >> 5) + k[3]);
    y -= ((z << 4) + k[0]) ^ (z + sum) ^ ((z >> 5) + k[1]);
    sum -= kDelta;
  }
  v[0] = y;
  v[1] = z;
}

void EncipherSetupBytes(uint8_t bytes[120], const uint32_t key[4]) { EachBlock(bytes, key, TeaEncipher); }

void DecipherSetupBytes(uint8_t bytes[120], const uint32_t key[4]) { EachBlock(bytes, key, TeaDecipher); }

void SlotSetupKey(const PlayerInfo& info, uint32_t carCheck, uint32_t key[4]) {
  uint8_t name[16];
  std::memcpy(name, info.name, 16);
  for (int32_t i = 0; i < 4; ++i) key[i] = kBaseKey[i] ^ plat::LoadLe32(name + 4 * i);
  key[0] ^= carCheck;
  key[1] ^= static_cast<uint32_t>(info.flags) << 8;
  key[2] ^= static_cast<uint32_t>(info.playerId) << 16;
  key[3] ^= static_cast<uint32_t>(info.figure) << 24;
}

void ReplaySetupKey(uint32_t seed, uint32_t driverFlags, uint32_t bestTime, uint32_t position, uint32_t key[4]) {
  key[0] = kBaseKey[0] ^ seed;
  key[1] = kBaseKey[1] ^ driverFlags;
  key[2] = kBaseKey[2] ^ bestTime;
  key[3] = kBaseKey[3] ^ (position & 0xFFFFu);
}

uint32_t ReplayKeyCheck(const uint32_t key[4]) {
  uint32_t v[2] = {0x52454356u, 0x4B455931u};
  TeaEncipher(v, key);
  return v[0] ^ v[1];
}
