// The car state record, the pit state record, the state checksum, the impact
// report and the reset refusal line.
#include "vehicle/carstate.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/checksum.h"
#include "base/debuglog.h"
#include "base/fixedmath.h"
#include "net/packettype.h"
#include "base/simmath.h"
#include "net/netstate.h"
#include "services/session.h"
#include "vehicle/car.h"
#include "vehicle/stepoutputs.h"

namespace {

using sim::kPi;
constexpr float kToeScale = kPi / 8.0f;
constexpr float kHotTemperature = 473.15f;

// A value v of [0, limit] as a byte of 255 steps; 0 for a zero limit or a
// value that is no number.
uint8_t ScaledByte(float v, float limit) {
  // The negated tests are also true for NaN, so NaN gives 0 and never reaches the conversion to an
  // integer. With limit 1, a value of 0.25 becomes 63.75 and goes out as 64.
  if (!(limit > 0.0f)) return 0;
  const float b = v * 255.0f / limit;
  if (!(b > 0.0f)) return 0;
  if (b >= 255.0f) return 255;
  return static_cast<uint8_t>(RoundToInt(b));
}

// A 6-bit temperature code; codes of 64 and above go out as 63.
uint32_t Code6(uint8_t code) { return code > 63 ? 63u : code; }
uint32_t Code3(uint8_t code) { return code > 7 ? 7u : code; }

float CodeTemperature(uint32_t code) {
  return kReferenceTemperature + (kHotTemperature - kReferenceTemperature) * static_cast<float>(code) / 63.0f;
}

// A received code that differs from the wheel's by more than 1.
bool FarApart(uint32_t received, uint8_t current) {
  // The subtraction is signed, since 10 against 12 must give -2 and not wrap. A difference of one
  // step counts as rounding, which lets the wheel keep its own finer heat value.
  const int32_t d = static_cast<int32_t>(received) - current;
  return d > 1 || d < -1;
}

}  // namespace

void WriteReportPacket(uint8_t out[4], uint8_t byte, uint16_t word) {
  out[0] = TypeByte(PacketType::kCollisionReport);
  out[1] = byte;
  out[2] = static_cast<uint8_t>(word & 0xFF);
  out[3] = static_cast<uint8_t>(word >> 8);
}

uint16_t ImpactWord(int32_t accumulator) {
  // The shift keeps the sign: 5.5 gives 5, a whole part of -1 gives 65535 and passes unchanged,
  // and lower negative values fall in the capped range and go out as 65534.
  const uint16_t word = static_cast<uint16_t>(static_cast<uint32_t>(accumulator >> 16) & 0xFFFFu);
  if (word >= 2048 && word <= 65534) return 65534;
  return word;
}

const char* ResetRefusalText(int32_t reason) {
  switch (reason) {
    case kResetHitsCar: return "could hit another car";
    case kResetHitsResetCar: return "could hit a recently reset car";
    case kResetYellowFlag: return "would cause a yellow flag";
    default: return "too dangerous";
  }
}

void ShowResetRefusal(int32_t reason) {
  char line[96];
  std::snprintf(line, sizeof line, "Can't reset - %s", ResetRefusalText(reason));
  ReportMessage(line, 0xFFFFFFFFu);
}

// ---------------------------------------------------------------------------
// The car state record

void Car::WriteDamageState(uint8_t out[56], uint8_t playerId) const {
  // Bytes 5 to 7 and the blocks of absent wheels stay zero. The record is an 8-byte head and four
  // wheel blocks of 12 bytes, 56 in all.
  std::memset(out, 0, kCarStateBytes);
  out[0] = TypeByte(PacketType::kDamageState);
  out[1] = playerId;
  out[2] = ScaledByte(engine.condition, 1.0f);
  out[3] = ScaledByte(engine.clutchHeat, 1.0f);
  out[4] = ScaledByte(fuel, fuelTankCapacity);
  const int32_t wheelsSent = wheelCount < 4 ? (wheelCount < 0 ? 0 : wheelCount) : 4;
  for (int32_t i = 0; i < wheelsSent; ++i) {
    const CarWheel& w = wheels[i];
    const TyreShape& t = tyreShapes[w.axle & 1];
    uint8_t* b = out + 8 + 12 * i;
    const float armLimit = 0.333f * t.arm1Length;
    // An intact part sends 0 whatever its measured value, because the reader takes 0 as intact and
    // 255 as at the limit.
    b[0] = w.damage[kDamageSpring] == 0 ? 0 : ScaledByte(w.springSet, 0.03f * t.radius);
    b[1] = w.damage[kDamageArm2] == 0 ? 0 : ScaledByte(w.arm2Bend, armLimit);
    b[2] = w.damage[kDamageArm1] == 0 ? 0 : ScaledByte(w.arm1Bend, armLimit);
    int32_t toe = 0;
    // Toe is signed, so it uses -127..127 and keeps -128 out. A toe of 0.1 becomes 32.3 and goes
    // out as 32, which the reader turns back into about 0.099; -32 travels as byte 224.
    if (w.damage[kDamageToe] != 0 && std::isfinite(w.toe)) {
      toe = RoundToInt(w.toe * 127.0f / kToeScale);
      toe = toe > 127 ? 127 : (toe < -127 ? -127 : toe);
    }
    b[3] = static_cast<uint8_t>(static_cast<int8_t>(toe));
    const uint8_t* d = w.display;
    // Bits 18, 12 and 6 start the three zone temperatures, bit 0 the air, and bit 31 marks a
    // destroyed tyre. The reader's shifts must repeat this layout and that of the second word.
    const uint32_t first = (Code6(d[kDisplayZone0]) << 18) | (Code6(d[kDisplayZone0 + 1]) << 12) |
                           (Code6(d[kDisplayZone0 + 2]) << 6) | Code6(d[kDisplayAir]) |
                           (w.tyreDestroyed ? 0x80000000u : 0u);
    const uint32_t second = (Code3(d[kDisplayDirt]) << 27) | (Code3(d[kDisplayDepth0]) << 24) |
                            (Code3(d[kDisplayDepth0 + 1]) << 21) | (Code3(d[kDisplayDepth0 + 2]) << 18) |
                            (Code6(d[kDisplayCarcass0]) << 12) | (Code6(d[kDisplayCarcass0 + 1]) << 6) |
                            Code6(d[kDisplayRim]);
    PutPacketU32(b + 4, first);
    PutPacketU32(b + 8, second);
  }
}

bool Car::ApplyDamageState(const uint8_t* record, int32_t length) {
  // A refused record changes nothing on the car. The length test precedes the type test, so no
  // type is read from a record of the wrong size.
  if (!record || length != kCarStateBytes || PacketTypeOf(record) != PacketType::kDamageState) {
    DebugLogf("car state refused: length %d", length);
    return false;
  }
  // The engine, the clutch and the fuel.
  engine.condition = record[2] / 255.0f;
  engine.clutchHeat = record[3] / 255.0f;
  fuel = record[4] * fuelTankCapacity / 255.0f;
  ResetMassState();

  // The wheels.
  const int32_t wheelsRead = wheelCount < 4 ? (wheelCount < 0 ? 0 : wheelCount) : 4;
  for (int32_t i = 0; i < wheelsRead; ++i) {
    CarWheel& w = wheels[i];
    const TyreShape& t = tyreShapes[w.axle & 1];
    const uint8_t* b = record + 8 + 12 * i;
    const float R = t.radius;
    const float armLimit = 0.333f * t.arm1Length;

    // A byte of 255 breaks the suspension, but not a second time when the spring is already at its
    // limit, so repeated records don't rerun the break. With R = 0.3, byte 128 sets 0.009 * 128 /
    // 255, about 0.0045.
    if (b[0] > 0) {
      w.springSet = 0.03f * R * b[0] / 255.0f;
      if (b[0] < 255) {
        w.damage[kDamageSpring] = kDamageReceived;
      } else if (w.damage[kDamageSpring] != kDamageAtLimit) {
        w.BreakSuspension();
      }
    } else if (w.damage[kDamageSpring] != 0) {
      // A repaired spring gets its rates back from the set-up when it was at its limit; without a
      // set-up the rates stay as they are.
      if (w.damage[kDamageSpring] == kDamageAtLimit && setup) {
        const AxleSetup& a = setup->axles[w.axle & 1];
        w.springRate = a.springStiffness;
        w.bumpRate = a.bumpDamping;
        w.reboundRate = a.reboundDamping;
      }
      w.springSet = 0.0f;
      w.damage[kDamageSpring] = kDamageIntact;
    }

    // Byte 1 belongs to arm 2 and byte 2 to arm 1, the order in which WriteDamageState sends them.
    const struct {
      uint8_t byte;
      int state;
      float* bend;
    } arms[2] = {{b[1], kDamageArm2, &w.arm2Bend}, {b[2], kDamageArm1, &w.arm1Bend}};
    for (const auto& arm : arms) {
      if (arm.byte > 0) {
        *arm.bend = armLimit * arm.byte / 255.0f;
        w.damage[arm.state] = arm.byte == 255 ? kDamageAtLimit : kDamageReceived;
      } else if (w.damage[arm.state] != 0) {
        *arm.bend = 0.0f;
        w.damage[arm.state] = kDamageIntact;
      }
    }

    const int8_t toe = static_cast<int8_t>(b[3]);
    if (toe != 0) {
      w.toe = toe * kToeScale / 127.0f;
      // As signed bytes, 127 and 129 are +127 and -127, the two ends to which the writer clamps.
      w.damage[kDamageToe] = (b[3] == 127 || b[3] == 129) ? kDamageAtLimit : kDamageReceived;
    } else if (w.damage[kDamageToe] != 0) {
      // The set-up counts toe in tenths of a degree with 9 as zero: 14 gives 5 * pi / 1800, which
      // is 0.5 degrees in radians.
      w.toe = setup ? (static_cast<int>(setup->axles[w.axle & 1].toe) - 9) * kPi / 1800.0f : 0.0f;
      w.damage[kDamageToe] = kDamageIntact;
    }

    const uint32_t first = PacketU32(b + 4);
    const uint32_t second = PacketU32(b + 8);
    w.tyreDestroyed = (first >> 31) & 1u;
    TreadSegment& s = w.tread[0];

    // Code 7 is the full depth of 0.03 R and code 0 is 30 percent of it; code 4 gives 70 percent.
    const float d0 = 0.03f * R, dmin = 0.3f * d0;
    for (int z = 0; z < 3; ++z) {
      const uint32_t code = (second >> (24 - 3 * z)) & 7u;
      if (code == w.display[kDisplayDepth0 + z]) continue;
      w.display[kDisplayDepth0 + z] = static_cast<uint8_t>(code);
      TreadZone& zone = s.zones[z];
      const float depth = (d0 - dmin) * static_cast<float>(code) / 7.0f + dmin;
      // Heat scales with the rubber left, so that the temperature holds: half the depth keeps half
      // the heat. This needs the old depth and must come before it is replaced.
      if (zone.depth > 0.0f) zone.heat *= depth / zone.depth;
      zone.depth = depth;
    }
    const uint32_t dirt = (second >> 27) & 7u;
    if (dirt != w.display[kDisplayDirt]) {
      w.display[kDisplayDirt] = static_cast<uint8_t>(dirt);
      s.dirt = static_cast<float>(dirt) * 0.16f / 7.0f;
    }

    for (int z = 0; z < 3; ++z) {
      const uint32_t code = (first >> (18 - 6 * z)) & 63u;
      // Heat is volume times density times heat capacity times temperature, with the depth set by
      // the loop above; the depth codes must therefore be applied before the temperature codes.
      if (!FarApart(code, w.display[kDisplayZone0 + z])) continue;
      w.display[kDisplayZone0 + z] = static_cast<uint8_t>(code);
      s.zones[z].heat = t.zoneArea * s.zones[z].depth * kRubberDensity * kRubberHeat * CodeTemperature(code);
    }
    const uint32_t air = first & 63u;
    if (FarApart(air, w.display[kDisplayAir])) {
      w.display[kDisplayAir] = static_cast<uint8_t>(air);
      w.airHeat = kAirHeat * w.airMass * CodeTemperature(air);
    }
    for (int k = 0; k < 2; ++k) {
      const uint32_t code = (second >> (12 - 6 * k)) & 63u;
      if (!FarApart(code, w.display[kDisplayCarcass0 + k])) continue;
      w.display[kDisplayCarcass0 + k] = static_cast<uint8_t>(code);
      s.carcassHeat[k] = 0.015f * R * t.carcassArea * kRubberDensity * kRubberHeat * CodeTemperature(code);
    }
    const uint32_t rim = second & 63u;
    if (FarApart(rim, w.display[kDisplayRim])) {
      w.display[kDisplayRim] = static_cast<uint8_t>(rim);
      w.rimHeat = kRimHeat * t.rimVolume * kRimDensity * CodeTemperature(rim);
    }
  }
  return true;
}

// ---------------------------------------------------------------------------
// The reset request, the checksums and the pit state

bool Car::AnyWheelOnKind4Or8() const {
  for (int32_t i = 0; i < wheelCount && i < 4; ++i) {
    if (wheels[i].surfaceKind == 4 || wheels[i].surfaceKind == 8) return true;
  }
  return false;
}

float Car::HalfCappedTopSpeed(uint8_t nodeStep) const {
  const float b = static_cast<float>(nodeStep);
  return 0.5f * (topSpeedEstimate < b ? topSpeedEstimate : b);
}

void Car::FillResetRequest(uint8_t out[24], uint8_t playerId) const {
  std::memset(out, 0, kResetRequestBytes);
  out[0] = TypeByte(PacketType::kCarReset);
  out[1] = playerId;
  out[2] = AnyWheelOnKind4Or8() ? 1 : 0;
  out[3] = 0;
  PutPacketU32(out + 4, static_cast<uint32_t>(pathNode));
  PutPacketF32(out + 8, lateralOffset);
  PutPacketU32(out + 12, static_cast<uint32_t>(position.x));
  PutPacketU32(out + 16, static_cast<uint32_t>(position.y));
  PutPacketU32(out + 20, static_cast<uint32_t>(position.z));
}

void Car::StateChecksum(uint32_t sums[4]) const {
  // Every group continues from the sum passed in, so the caller chooses the start and can chain
  // cars. Sums to be compared must add the same fields in the same order. Four separate sums show
  // whether the car, the tyres, the engine or the race data differ.
  uint32_t c = sums[0];
  c = CrcAddF32(c, mass);
  c = CrcAddF32(c, static_cast<float>(driveType));
  c = CrcAddF32(c, drivetrainEfficiency);
  c = CrcAddF32(c, totalDrag);
  c = CrcAddF32(c, totalLift);
  c = CrcAddU32(c, driverAidEquipment);
  sums[0] = c;

  c = sums[1];
  for (int axle = 0; axle < 2; ++axle) {
    const TyreShape& t = tyreShapes[axle];
    c = CrcAddF32(c, axle == 0 ? rearTorqueFactor : frontTorqueFactor);
    c = CrcAddF32(c, t.treadWidth);
    c = CrcAddF32(c, t.aspectRatio);
    c = CrcAddF32(c, t.rimRadius);
    c = CrcAddF32(c, t.treadDamping);
    for (uint32_t k = 0; k < kSurfaceKindCount; ++k) c = CrcAddF32(c, GripOf(t.tyreType, k));
  }
  sums[1] = c;

  c = sums[2];
  c = CrcAddF32(c, engine.peakTorque);
  c = CrcAddF32(c, engine.peakTorqueSpeed);
  c = CrcAddF32(c, engine.curveWidth);
  c = CrcAddF32(c, engine.friction);
  c = CrcAddF32(c, engine.inertia);
  // The boost counts just for engines with flag bit 0, so a leftover value in others can't cause a
  // mismatch.
  if (engine.flags & 1u) c = CrcAddF32(c, engine.maxBoost);
  sums[2] = c;

  c = sums[3];
  // These are the nine fields that the pit state record carries, so with equal starting sums an
  // applied record brings this group into line with its sender.
  c = CrcAddU32(c, static_cast<uint32_t>(race.bestLap));
  c = CrcAddU32(c, static_cast<uint32_t>(race.recordedRaceTime));
  c = CrcAddU16(c, race.lapsCompleted);
  c = CrcAddU8(c, race.pitStops);
  c = CrcAddU8(c, race.penalty);
  c = CrcAddU8(c, race.penaltyReason);
  c = CrcAddU8(c, race.takeOver[0]);
  c = CrcAddU8(c, race.takeOver[1]);
  c = CrcAddU8(c, race.resultRecorded);
  sums[3] = c;
}

void Car::WritePitState(uint8_t out[16]) const {
  // The 16 bytes are filled without a gap and hold no packet type, so the reader goes by length
  // and value ranges instead.
  out[0] = race.resultRecorded;
  out[1] = race.penalty;
  out[2] = race.penaltyReason;
  out[3] = race.pitStops;
  out[4] = static_cast<uint8_t>(race.lapsCompleted & 0xFF);
  out[5] = static_cast<uint8_t>(race.lapsCompleted >> 8);
  out[6] = race.takeOver[0];
  out[7] = race.takeOver[1];
  PutPacketU32(out + 8, static_cast<uint32_t>(race.bestLap));
  PutPacketU32(out + 12, static_cast<uint32_t>(race.recordedRaceTime));
}

bool Car::ApplyPitState(const uint8_t* record, int32_t length) {
  if (!record || length != kPitStateBytes) {
    DebugLogf("pit state refused: length %d", length);
    return false;
  }
  // Penalty kinds run 0..6; a take-over mark is 255 (none) or a connection.
  const auto mark = [](uint8_t m) { return m == 255 || m < kMaxConnections; };
  // These tests stand before the first assignment, so a refused record leaves the race data as it
  // was.
  if (record[1] > 6 || !mark(record[6]) || !mark(record[7])) {
    DebugLogf("pit state refused: penalty %d, marks %d %d", record[1], record[6], record[7]);
    return false;
  }
  race.resultRecorded = record[0];
  race.penalty = record[1];
  race.penaltyReason = record[2];
  race.pitStops = record[3];
  race.lapsCompleted = static_cast<uint16_t>(record[4] | (record[5] << 8));
  race.takeOver[0] = record[6];
  race.takeOver[1] = record[7];
  race.bestLap = PacketI32(record + 8);
  race.recordedRaceTime = PacketI32(record + 12);
  return true;
}

// ---------------------------------------------------------------------------
// The impact report

bool Car::TakeImpactReport(int32_t row, uint8_t (&packet)[kReportPacketBytes]) {
  // Leaving here keeps the accumulators, unlike the threshold test below. A negative row is caught
  // before it reaches the session's lookup.
  if (!gMultiplayerOn || Session().MprPlaying() || row < 0 || Session().ParticipantPlayerKind(row) != 0) return false;
  const int32_t first = impactAccumulators[0] >> 16;
  const int32_t second = impactAccumulators[1] >> 16;
  const uint16_t word = ImpactWord(impactAccumulators[0]);
  // Cleared after the values are read but before the threshold test, so small impacts are dropped
  // at each call and don't add up to a report.
  impactAccumulators[0] = impactAccumulators[1] = 0;
  // Whole parts count: 3.9 with a zero second value sends nothing, 4.0 sends a report, and a
  // pending impact sends one regardless.
  if (pendingImpact == 0 && first <= 3 && second == 0) return false;
  WriteReportPacket(packet, static_cast<uint8_t>(second & 0xFF), word);
  pendingImpact = 0;
  return true;
}
