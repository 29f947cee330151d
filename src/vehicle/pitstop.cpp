// The car's part of a pit stop: the fuel it fills to, the set-up comparison
// with the tyre choices, the long-stop rule and the pit packets it sends.
#include "vehicle/pitstop.h"

#include <cstring>

#include "net/packettype.h"
#include "platform/bytes.h"
#include "vehicle/car.h"
#include "vehicle/stepoutputs.h"

namespace {

// The cursor is taken by reference and moves past the bytes written, so a run of calls lays the
// fields end to end without padding.
void PutF32(uint8_t*& p, float f) {
  plat::StoreLeF32(p, f);
  p += 4;
}

void PutU16(uint8_t*& p, uint32_t v) {
  plat::StoreLe16(p, v);
  p += 2;
}

// One axle takes 40 bytes: 6 floats (24), 12 single bytes and 2 pressures (4). GetAxle must list
// the same fields in the same order, the reserved ones included, or every later field shifts.
void PutAxle(uint8_t*& p, const AxleSetup& a) {
  for (float f : {a.rideHeightReduction, a.springStiffness, a.bumpDamping, a.reboundDamping, a.antiRollStiffness,
                  a.reserved})
    PutF32(p, f);
  for (uint8_t b : {a.toe, a.caster, a.tyreType, a.reserved27, a.camberLeft, a.camberRight, a.reserved30,
                    a.diffPreload, a.diffType, a.viscousTorque, a.lockingPower, a.lockingCoast})
    *p++ = b;
  PutU16(p, a.pressureLeft);
  PutU16(p, a.pressureRight);
}

float GetF32(const uint8_t*& p) {
  const float f = plat::LoadLeF32(p);
  p += 4;
  return f;
}

uint16_t GetU16(const uint8_t*& p) {
  const uint16_t v = static_cast<uint16_t>(plat::LoadLe16(p));
  p += 2;
  return v;
}

void GetAxle(const uint8_t*& p, AxleSetup& a) {
  for (float* f : {&a.rideHeightReduction, &a.springStiffness, &a.bumpDamping, &a.reboundDamping,
                   &a.antiRollStiffness, &a.reserved})
    *f = GetF32(p);
  for (uint8_t* b : {&a.toe, &a.caster, &a.tyreType, &a.reserved27, &a.camberLeft, &a.camberRight, &a.reserved30,
                     &a.diffPreload, &a.diffType, &a.viscousTorque, &a.lockingPower, &a.lockingCoast})
    *b = *p++;
  a.pressureLeft = GetU16(p);
  a.pressureRight = GetU16(p);
}

}  // namespace

int32_t PitPhaseSteps(int32_t phase) {
  // Refuelling returns 0 because it has no fixed length.
  if (phase < 1 || phase >= kPitPhaseFuel) return 0;
  if (phase == kPitPhaseFirst) return 100;
  if (phase == kPitBodyRepair) return 600;
  if (phase == kPitBodyRepairLong) return 1200;
  if (phase == kPitPhaseSetup) return 300;
  // Phases 14 to 16 must be handled before this parity rule, which would give 15 only 300 steps
  // and 16 a full 600.
  return phase % 2 == 0 ? 600 : 300;  // repairs on even phases, tyres on odd ones
}

// Returns a bit index, not a mask. Front left is 2 + 2 = 4, front right 2 + 4 = 6, rear left 10
// and rear right 12; with one service per axle it is 2 or 8. All are even, matching the repair
// phases in PitPhaseSteps. A side of 0 counts as left.
int32_t PitCornerBit(uint32_t axle, float side, uint32_t vehicleClass) {
  const int32_t base = axle == 1 ? 2 : 8;
  if (vehicleClass == 4 || vehicleClass == 10) return base;
  return base + (side > 0.0f ? 4 : 2);
}

// The array size in the parameter is not enforced, so the caller must supply all 120 bytes. The
// last 80 are the two axles.
void WriteSetupRecord(const CarSetup& s, uint8_t out[kSetupRecordBytes]) {
  uint8_t* p = out;
  for (uint8_t b : {s.flags, s.reserved1, s.addedMassPosition, s.tyreBrand}) *p++ = b;
  PutF32(p, s.brakeTorque);
  for (uint8_t b : {s.rearWing, s.frontWing, s.addedMass, s.intakeRestriction, s.steeringLock, s.parallelSteer,
                    s.brakeBalance, s.engineBrakeReduction, s.centreDiffType, s.centreViscousTorque, s.reserved18,
                    s.frontTorqueSplit})
    *p++ = b;
  for (uint16_t g : s.gears) PutU16(p, g);
  PutU16(p, s.finalDrive);
  for (uint8_t b : {s.passengers, s.configuration, s.tcSlip, s.tcMinSpeed}) *p++ = b;
  PutAxle(p, s.axles[0]);
  PutAxle(p, s.axles[1]);
}

// Mirrors WriteSetupRecord field for field; a change to one needs the same change in the other.
void ReadSetupRecord(CarSetup* s, const uint8_t in[kSetupRecordBytes]) {
  const uint8_t* p = in;
  for (uint8_t* b : {&s->flags, &s->reserved1, &s->addedMassPosition, &s->tyreBrand}) *b = *p++;
  s->brakeTorque = GetF32(p);
  for (uint8_t* b : {&s->rearWing, &s->frontWing, &s->addedMass, &s->intakeRestriction, &s->steeringLock,
                     &s->parallelSteer, &s->brakeBalance, &s->engineBrakeReduction, &s->centreDiffType,
                     &s->centreViscousTorque, &s->reserved18, &s->frontTorqueSplit})
    *b = *p++;
  for (uint16_t& g : s->gears) g = GetU16(p);
  s->finalDrive = GetU16(p);
  for (uint8_t* b : {&s->passengers, &s->configuration, &s->tcSlip, &s->tcMinSpeed}) *b = *p++;
  GetAxle(p, s->axles[0]);
  GetAxle(p, s->axles[1]);
}

// The percentage is of the whole tank and is added to what is already in it. With 20 in a tank of
// 80, 50 gives 0.25 + 0.5 = 0.75, a target of 60; 80 would give 1.05, held to 1, a full tank. A
// negative percentage also means full.
float Car::PitFuelTarget(int32_t refuelPercent) const {
  if (refuelPercent < 0) return fuelTankCapacity;
  // Keeps the division below from running with a zero or NaN capacity.
  if (!(fuelTankCapacity > 0.0f)) return 0.0f;
  float share = fuel / fuelTankCapacity + static_cast<float>(refuelPercent) * 0.01f;
  if (share > 1.0f) share = 1.0f;
  return share * fuelTankCapacity;
}

// Only the entries of an axle whose tyre type changes are written, so the caller must fill choices
// beforehand. Entries 0 and 1 belong to axle 0, 2 and 3 to axle 1.
int32_t Car::ComparePitSetup(uint8_t choices[4]) const {
  const CarSetup& next = NextStopSetup();
  CarSetup adjusted = Setup();
  for (int32_t axle = 0; axle < 2; ++axle) {
    const uint8_t type = next.axles[axle].tyreType;
    if (adjusted.axles[axle].tyreType == type) continue;
    choices[2 * axle] = choices[2 * axle + 1] = type;
    // Evens out the tyre type in the local copy, so that a tyre change alone does not count as a
    // set-up difference.
    adjusted.axles[axle].tyreType = type;
  }
  return CarSetup::Differs(&next, &adjusted);
}

void Car::LongStopRule() {
  // 4000 steps are 40 seconds at 100 steps a second. An engine at or above idle speed leaves the
  // car untouched.
  if (stepCounter - race.stopStep <= 4000 || !(engine.speed < engine.idleSpeed)) return;
  if (engine.running && vehicleClass != 10) engine.Stop();
  // Does not depend on the engine having been stopped above, so it applies to class 10 too.
  if (gearIndex == 1 || engine.clutchPedal > 0.9f) handbrake = 1.0f;
}

// The duration follows the 4-byte header as a little-endian word, in steps.
void Car::SendPitStopDone(uint8_t playerId) const {
  uint8_t p[kPitDoneBytes] = {TypeByte(PacketType::kPitStopEnds), playerId, 0, 0};
  plat::StoreLe32(p + 4, static_cast<uint32_t>(race.raceWords[kStopDurationWord]));
  gStepOutputs.Send(StepSend::kQueue, p, kPitDoneBytes);
}

void Car::SendPitPurpose(uint8_t playerId) const {
  const uint8_t p[4] = {TypeByte(PacketType::kPitLane), playerId, race.pitPurpose, 0};
  gStepOutputs.Send(StepSend::kQueue, p, 4);
  // The other two pit packets stay queued; this one is flushed at once, along with whatever was
  // queued before it.
  gStepOutputs.FlushQueue();
}

// Bytes 4 to 7 hold the work mask and 8 to 11 the four tyre choices.
void Car::SendPitWork(uint8_t playerId, const uint8_t choices[4]) const {
  uint8_t p[kPitWorkBytes] = {TypeByte(PacketType::kPitStopBegins), playerId, 0, 0};
  plat::StoreLe32(p + 4, race.pitWorkMask);
  std::memcpy(p + 8, choices, 4);
  gStepOutputs.Send(StepSend::kQueueAndRecord, p, kPitWorkBytes);
}
