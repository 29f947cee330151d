// The car state record, the pit state record, the state checksum and the
// impact report.
#include "vehicle/carstate.h"

#include "vehicle/car.h"

void WriteReportPacket(uint8_t out[4], uint8_t byte, uint16_t word) {
  out[0] = 48;
  out[1] = byte;
  out[2] = static_cast<uint8_t>(word & 0xFF);
  out[3] = static_cast<uint8_t>(word >> 8);
}

uint16_t ImpactWord(int32_t accumulator) {
  const uint16_t word = static_cast<uint16_t>(static_cast<uint32_t>(accumulator >> 16) & 0xFFFFu);
  if (word >= 2048 && word <= 65534) return 65534;
  return word;
}

void Car::WriteDamageState(uint8_t out[56], uint8_t playerId) const {
  for (int i = 0; i < 56; ++i) out[i] = 0;
  out[0] = 2;
  out[1] = playerId;
}
bool Car::ApplyDamageState(const uint8_t*, int32_t length) { return length == kCarStateBytes; }
void Car::FillResetRequest(uint8_t out[24], uint8_t playerId) const {
  for (int i = 0; i < 24; ++i) out[i] = 0;
  out[0] = 80;
  out[1] = playerId;
}
void Car::StateChecksum(uint32_t[4]) const {}
bool Car::ApplyPitState(const uint8_t*, int32_t length) { return length == kPitStateBytes; }
void Car::WritePitState(uint8_t out[16]) const {
  for (int i = 0; i < 16; ++i) out[i] = 0;
}
void Car::CheckWrongWay() {}
void Car::ApplyWrongWayAction() {}
void Car::SendDamagePacket(int32_t) {}
bool Car::AnyWheelOnKind4Or8() const { return false; }
float Car::HalfCappedTopSpeed(uint8_t) const { return 0.0f; }
void ShowResetRefusal(int32_t) {}
const char* ResetRefusalText(int32_t) { return "too dangerous"; }
