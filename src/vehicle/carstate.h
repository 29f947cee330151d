// The car packets' layouts shared by their writers and readers: the sizes of
// the car state, reset request and pit state records, the one writer of the
// impact and distance report (game packet 48) and the reset refusal line.
#pragma once

#include <cstdint>
#include <cstring>

#include "platform/bytes.h"

inline constexpr int32_t kCarStateBytes = 56;
inline constexpr int32_t kResetRequestBytes = 24;
inline constexpr int32_t kPitStateBytes = 16;
inline constexpr int32_t kReportPacketBytes = 4;
inline constexpr int32_t kWrongWayPacketBytes = 4;

// Results of the reset check.
inline constexpr int32_t kResetAllowed = 0, kResetHitsCar = 1, kResetHitsResetCar = 2, kResetYellowFlag = 3,
                         kResetBadNode = 4;

// Game packet 48: [48, byte, word low, word high].
void WriteReportPacket(uint8_t out[4], uint8_t byte, uint16_t word);
// The word of a 16.16 impact accumulator: its whole part kept to 16 bits,
// words from 2048 to 65534 sent as 65534 (65535 stays).
uint16_t ImpactWord(int32_t accumulator);
// "Can't reset - %s" as a system message line.
void ShowResetRefusal(int32_t reason);
// The system text of a reset refusal reason.
const char* ResetRefusalText(int32_t reason);

// Little-endian fields of a packet, read and written byte by byte.
inline uint32_t PacketU32(const uint8_t* p) { return plat::LoadLe32(p); }
inline int32_t PacketI32(const uint8_t* p) { return static_cast<int32_t>(plat::LoadLe32(p)); }
inline float PacketF32(const uint8_t* p) { return plat::LoadLeF32(p); }
inline void PutPacketU32(uint8_t* p, uint32_t v) { plat::StoreLe32(p, v); }
inline void PutPacketF32(uint8_t* p, float f) { plat::StoreLeF32(p, f); }
