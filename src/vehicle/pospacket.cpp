/*
 * Turns a car's state into the 68-byte position packet and holds the checks and the send timing
 * around it. The sending order is PosPacketDue, WritePosPacket, then PosPacketSent with the same
 * bytes, because the next PosPacketDue compares fresh flag bytes with the stored copy. Scalars are
 * scaled to integers through Quantise, and vectors go out as a length and a packed direction. On
 * the receiving side CheckPosPacket comes first, then PosPacketAxis and UnpackDirection decode the
 * fields.
 */
#include "vehicle/pospacket.h"

#include <cmath>
#include <cstring>

#include "base/simmath.h"
#include "platform/bytes.h"
#include "vehicle/bodymath.h"
#include "vehicle/car.h"

using namespace bodymath;

namespace {

using sim::kPi;
constexpr float kEngineScale = 1000.0f * kPi;   // rad/s at 65535
constexpr float kTurboScale = 5000.0f * kPi;    // rad/s at 65535
constexpr float kWheelScale = 1000.0f * kPi;    // rad/s at 32767

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// value / scale x top, rounded and kept within the field.
int32_t Quantise(float value, float scale, float top, int32_t lo, int32_t hi) {
  const float q = value / scale * top;
  // Both tests are negated so that a NaN ends at lo, and values beyond the field are caught before
  // RoundToInt could overflow.
  if (!(q > static_cast<float>(lo))) return lo;
  if (!(q < static_cast<float>(hi))) return hi;
  return Clamp(RoundToInt(q), lo, hi);
}

// The range is symmetric, so -1 and 1 are both exact and -32768 is not written.
int16_t AxisElement(float v) { return static_cast<int16_t>(Quantise(v, 1.0f, 32767.0f, -32767, 32767)); }

// Length (at least 0.01) and packed direction of a vector.
void PutVector(uint8_t* p, const Vec3& v) {
  // The floor avoids a division by zero and still keeps small vectors right: a speed of 0.005 is
  // sent as length 0.01 with a direction of length 0.5, whose product is 0.005 again.
  const float raw = std::sqrt(Dot(v, v));
  const float length = raw > 0.01f ? raw : 0.01f;
  uint32_t bits = 0;
  std::memcpy(&bits, &length, 4);
  plat::StoreLe32(p, bits);
  plat::StoreLe32(p + 4, PackDirection(Scale(v, 1.0f / length)));
}

}  // namespace

Vec3 PosPacketAxis(const uint8_t* p) {
  // The cast through int16_t restores the sign: 0xC000 becomes -16384, about -0.5.
  return {static_cast<float>(static_cast<int16_t>(plat::LoadLe16(p))) / 32767.0f,
          static_cast<float>(static_cast<int16_t>(plat::LoadLe16(p + 2))) / 32767.0f,
          static_cast<float>(static_cast<int16_t>(plat::LoadLe16(p + 4))) / 32767.0f};
}

uint32_t PackDirection(const Vec3& unit) {
  auto top10 = [](float c) {
    // The scale is 511 x 2^22, so the top ten bits hold the component times 511, rounded down: 1
    // gives 511, 0.5 gives 255 and -0.5 gives -256.
    const float scaled = c * 2143289344.0f;  // 0x7FC00000
    int32_t v = 0;
    // The limits are tested before the conversion to an integer, and a NaN passes no branch and
    // stays 0.
    if (scaled >= 2143289344.0f) v = 0x7FC00000;
    else if (scaled <= -2143289344.0f) v = -0x7FC00000;
    else if (scaled == scaled) v = RoundToInt(scaled);
    return static_cast<uint32_t>(v) >> 22;
  };
  return top10(unit.x) << 22 | top10(unit.y) << 12 | top10(unit.z) << 2;
}

Vec3 UnpackDirection(uint32_t packed) {
  auto field = [](uint32_t bits) {
    // The mask drops the neighbouring fields; values from 512 up are negative in ten bits, so 513
    // reads as -511, which is -1.
    const int32_t v = static_cast<int32_t>(bits & 0x3FFu);
    return static_cast<float>(v >= 512 ? v - 1024 : v) / 511.0f;
  };
  return {field(packed >> 22), field(packed >> 12), field(packed >> 2)};
}

void PosPacketFlags(const Car& car, uint8_t flags[3]) {
  flags[0] = static_cast<uint8_t>((car.gearIndex & 15) | (car.indicatorState & 3) << 4 |
                                  (car.race.lapsDone == 0 ? 0x40 : 0));
  flags[1] = static_cast<uint8_t>((car.controls[ControlWord::kLook] & 7) | (car.race.tractionControlOff ? 0x80 : 0));
  // Clutch and handbrake keep the top two bits of their 16-bit controls, so 0x8000 is sent as 2.
  flags[2] = static_cast<uint8_t>((car.race.pendingReset ? 1 : 0) | (car.headlightState ? 2 : 0) |
                                  (car.engine.running ? 4 : 0) | (car.race.speedLimiter ? 8 : 0) |
                                  (car.controls[ControlWord::kClutch] >> 14) << 4 | (car.controls[ControlWord::kHandbrake] >> 14) << 6);
}

void WritePosPacket(const Car& car, uint32_t frame, uint8_t playerId, uint8_t p[kPosPacketSize]) {
  // Clearing first leaves the unused bytes and the slots of missing wheels at zero.
  std::memset(p, 0, kPosPacketSize);
  plat::StoreLe16(p, frame & 0xFFFFu);
  p[2] = playerId;
  plat::StoreLe16(p + 4, car.controls[ControlWord::kSteer]);
  // With the limiter on, the engine's own throttle is sent in place of the pedal.
  p[6] = car.race.speedLimiter ? static_cast<uint8_t>(Quantise(car.engine.throttle, 1.0f, 255.0f, 0, 255))
                              : static_cast<uint8_t>(car.controls[ControlWord::kThrottle] >> 8);
  p[7] = static_cast<uint8_t>(car.controls[ControlWord::kBrake] >> 8);
  PosPacketFlags(car, p + 8);
  plat::StoreLe32(p + 12, static_cast<uint32_t>(car.position.x));
  plat::StoreLe32(p + 16, static_cast<uint32_t>(car.position.y));
  plat::StoreLe32(p + 20, static_cast<uint32_t>(car.position.z));
  // Two columns of the orientation suffice, since the receiver gets the third from their cross
  // product.
  for (int c = 0; c < 2; ++c) {
    for (int r = 0; r < 3; ++r)
      plat::StoreLe16(p + 24 + 6 * c + 2 * r, static_cast<uint16_t>(AxisElement(car.orientation.m[r][c])));
  }
  PutVector(p + 36, car.velocity);
  PutVector(p + 44, car.angularMomentum);
  plat::StoreLe16(p + 52, static_cast<uint32_t>(Quantise(car.engine.speed, kEngineScale, 65535.0f, 0, 65535)));
  plat::StoreLe16(p + 54, static_cast<uint32_t>(Quantise(car.engine.turboSpeed, kTurboScale, 65535.0f, 0, 65535)));
  const int32_t wheels = Clamp(car.wheelCount, 0, 4);
  for (int32_t i = 0; i < wheels; ++i) {
    const CarWheel& w = car.wheels[i];
    plat::StoreLe16(p + 56 + 2 * i,
                    static_cast<uint16_t>(Quantise(w.angularVelocity, kWheelScale, 32767.0f, -32767, 32767)));
    // A wheel without travel would divide by zero, so it sends 0.
    p[64 + i] = w.maxTravel > 0.0f ? static_cast<uint8_t>(Quantise(w.travel, w.maxTravel, 255.0f, 0, 255)) : 0;
  }
}

const char* CheckPosPacket(const Car& car, const uint8_t* p, int32_t length) {
  if (!p || length != kPosPacketSize) return "position packet: wrong length";
  if (!car.parked) return "position packet: not a remote car";
  const int32_t gear = p[8] & 15;
  const int32_t positions = Clamp(car.gearPositions, 0, 10);
  if (gear >= positions) return "position packet: gear out of range";
  // The directions need no such test, as they are decoded from integers.
  if (!IsFinite(plat::LoadLeF32(p + 36)) || !IsFinite(plat::LoadLeF32(p + 44))) return "position packet: speed not finite";
  const Vec3 x = PosPacketAxis(p + 24), y = PosPacketAxis(p + 30);
  const float lx = std::sqrt(Dot(x, x)), ly = std::sqrt(Dot(y, y));
  if (std::fabs(lx - 1.0f) > 0.01f || std::fabs(ly - 1.0f) > 0.01f || std::fabs(Dot(x, y)) > 0.01f)
    return "position packet: orientation axes not unit and perpendicular";
  return nullptr;
}

bool PosPacketDue(Car& car, int32_t frame, int32_t packetsPerSecond) {
  uint8_t flags[3];
  PosPacketFlags(car, flags);
  // A changed gear, light or switch drops the budget, which leaves the packet rate as the limit on
  // sending.
  if (std::memcmp(flags, car.lastSent + 8, 3) != 0) car.sendBudget = 0;
  const int32_t pps = Clamp(packetsPerSecond, 3, 12);
  // The clamp keeps the divisor above zero and the minimum between 8 and 33 frames.
  const int32_t minimum = 100 / pps;
  const int32_t byBudget = car.sendBudget >> 8;
  const int32_t interval = byBudget > minimum ? byBudget : minimum;
  return frame - car.lastSendFrame >= interval;
}

void PosPacketSent(Car& car, int32_t frame, const uint8_t packet[kPosPacketSize]) {
  car.lastSendFrame = frame;
  std::memcpy(car.lastSent, packet, kPosPacketSize);
  // 32768 >> 8 is 128, so an untouched budget holds the next packet back 128 frames.
  car.sendBudget = 32768;
  car.sendChange = 0;
}
