// The 68-byte position packet of a car: its writer, the check every reader
// makes before a packet reaches Car::ApplyNetworkState, the unpacking of the
// fields and the sender's rule of when the next packet is due.
//
// Bytes 44-51 carry the angular momentum (magnitude and direction): that is
// what the receiver restores the body from.
#pragma once

#include <cstdint>

#include "base/fixedmath.h"

class Car;

inline constexpr int32_t kPosPacketSize = 68;

// A packed direction: three signed 10-bit fields (x bits 22-31, y 12-21,
// z 2-11), each component / 511.
uint32_t PackDirection(const Vec3& unit);
Vec3 UnpackDirection(uint32_t packed);
// One orientation axis of the packet: three signed 16-bit elements / 32767.
Vec3 PosPacketAxis(const uint8_t* p);

// Fills the 68 bytes for `car`: bytes 0-1 the low 16 bits of `frame`, byte 2
// the player id, bytes 3 and 11 zero, bit 6 of byte 8 while the laps-done
// count is 0.
void WritePosPacket(const Car& car, uint32_t frame, uint8_t playerId, uint8_t packet[kPosPacketSize]);

// Null when `car` may take the packet, else why not: a wrong length, a car
// that is not remote, a gear outside the car's gear positions, a speed or
// angular momentum that is not finite, orientation axes that are not unit
// vectors perpendicular within 0.01.
const char* CheckPosPacket(const Car& car, const uint8_t* packet, int32_t length);

// The three flag bytes (8, 9, 10) of the car's next packet.
void PosPacketFlags(const Car& car, uint8_t flags[3]);

// The send rule: a change of the flag bytes since the last packet sent
// clears the budget; due when `frame` reached the last send frame plus the
// larger of 100 / packets per second (3..12) and budget >> 8.
bool PosPacketDue(Car& car, int32_t frame, int32_t packetsPerSecond);
// After a packet was sent: kept as the last sent, budget 32768, change 0.
void PosPacketSent(Car& car, int32_t frame, const uint8_t packet[kPosPacketSize]);
