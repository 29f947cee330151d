// Pit stops on the car's side: the timed phases of a stop, the pit packets'
// layouts and the 120-byte set-up record they carry.
#pragma once

#include <cstdint>

#include "vehicle/setup.h"

// Pit phases: 1 the stop begins, 2..13 axle and wheel repairs and tyres, 14
// and 15 body repairs, 16 the set-up change, 17 refuelling (runs until the
// fuel target is reached). Bit n of a stop's work mask asks for phase n.
inline constexpr int32_t kPitPhaseFirst = 1, kPitPhaseSetup = 16, kPitPhaseFuel = 17;
inline constexpr int32_t kPitBodyRepair = 14, kPitBodyRepairLong = 15;
// Steps of a phase (100 a second); 0 for phase 0, refuelling and anything
// outside 1..17.
int32_t PitPhaseSteps(int32_t phase);
// The work-mask bit of a wheel's repair (its tyre is the next bit): axle 1
// is the front, side +1 the right-hand wheel; classes 4 and 10 service each
// axle as one.
int32_t PitCornerBit(uint32_t axle, float side, uint32_t vehicleClass);

// Pit-lane states and penalty kinds.
inline constexpr uint8_t kPitLaneOutside = 0, kPitLaneIn = 1, kPitLaneWorking = 2, kPitLaneToServe = 3,
                         kPitLaneDone = 4;
inline constexpr uint8_t kPenaltyNone = 0, kPenaltyDriveThroughLater = 1, kPenaltyDriveThrough = 2,
                         kPenaltyStopGoLater = 3, kPenaltyStopGo = 4, kPenaltyAdd30 = 5, kPenaltyAdd45 = 6;
// The race word that keeps the duration of the car's last stop (steps).
inline constexpr int32_t kStopDurationWord = 10;

// Packet sizes.
inline constexpr int32_t kPitWorkBytes = 12, kPitSetupPacketBytes = 124, kPitDoneBytes = 8;
inline constexpr int32_t kSetupRecordBytes = 120;

// The set-up as its 120-byte little-endian record, field by field.
void WriteSetupRecord(const CarSetup& setup, uint8_t out[kSetupRecordBytes]);
// Its reader, field by field (no range checks: the car's set-up validates).
void ReadSetupRecord(CarSetup* setup, const uint8_t in[kSetupRecordBytes]);
