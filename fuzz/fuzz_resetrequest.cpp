// The reset request's check and apply over arbitrary bytes: a kit car on
// the first sample site's race path in a two-slot race. The first 24 bytes
// are the request (its length is the input's, up to 64), the next 16 place
// the other car (x, y offsets in metres, speed, and its node and reset byte).
// The check answers 0..4; a request it allows lies on the path's road at its
// offset or where it was asked; the apply places the car as the request says.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "kit/cardefs.h"
#include "kit/meshes.h"
#include "kit/worlds.h"
#include "services/session.h"
#include "vehicle/car.h"
#include "vehicle/carstate.h"
#include "vehicle/catalogue.h"
#include "world/follower.h"
#include "world/resetcheck.h"
#include "world/trackpath.h"

namespace {

class TwoSlots final : public NullSession {
 public:
  int32_t ParticipantCount() override { return 2; }
  RigidBody* ParticipantCar(int32_t s) override { return s >= 0 && s < 2 ? cars[s] : nullptr; }
  int32_t ParticipantPlayerKind(int32_t s) override { return s >= 0 && s < 2 ? 0 : -1; }
  Car* cars[2] = {};
};

struct Rig {
  std::vector<std::unique_ptr<QmeObject>> bodies;
  TrackPath path = kit::LoopPath(8, 120.0f, 0x0Du);
  std::unique_ptr<PathFollower> follower = std::make_unique<PathFollower>();
  std::unique_ptr<Car> car, other;
  TwoSlots race;
  Rig() {
    for (int i = 0; i < kBodyModelCount; ++i) {
      bodies.push_back(std::make_unique<QmeObject>(kit::MakeBodyModel(i)));
      gBodyObjects[i] = bodies.back().get();
    }
    const std::vector<uint8_t> image = kit::MakeCarDefinitionImage(0);
    car.reset(CreateCarFromImage(image.data(), image.size(), gCarCodes[0], 0, nullptr, 0, nullptr));
    other.reset(CreateCarFromImage(image.data(), image.size(), gCarCodes[0], 0, nullptr, 0, nullptr));
    if (!car || !other) std::abort();
    car->pathFollower = follower.get();
    race.cars[0] = car.get();
    race.cars[1] = other.get();
    Provider<SessionProvider>::Install(&race);
  }
};

float F32(const uint8_t* p) {
  float f = PacketF32(p);
  return std::isfinite(f) ? f : 0.0f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Rig rig;
  if (size < 4 || size > 64) return 0;
  uint8_t request[64] = {};
  std::memcpy(request, data, size);
  const int32_t length = static_cast<int32_t>(size > 24 && size < 40 ? size : (size < 24 ? size : 24));
  if (size >= 40) {
    const uint8_t* o = data + 24;
    const auto shifted = [](int32_t at, float metres) {
      const float m = metres < -1000.0f ? -1000.0f : (metres > 1000.0f ? 1000.0f : metres);
      return static_cast<int32_t>(static_cast<uint32_t>(at) + static_cast<uint32_t>(static_cast<int32_t>(m * 65536.0f)));
    };
    rig.other->position = {shifted(PacketI32(request + 12), F32(o)), shifted(PacketI32(request + 16), F32(o + 4)), 0};
    rig.other->speed = F32(o + 8);
    rig.other->pathNode = static_cast<int8_t>(o[12]);
    rig.other->race.recentlyReset = o[13] & 1;
  }
  rig.follower->path = &rig.path;
  rig.follower->node = -1;
  const int32_t result = CheckResetRequest(*rig.car, request, length, 0);
  if (result < 0 || result > 4) std::abort();
  if (result == kResetBadNode) return 0;
  const int32_t node = PacketI32(request + 4);
  if (node < 0 || node >= 8 || !std::isfinite(PacketF32(request + 8))) std::abort();
  if (data[3] == 0 && request[3] == 1) {  // moved by the check
    PathNode half;
    half.Interpolate(rig.path.nodes[node], rig.path.nodes[(node + 1) % 8], 0.5f);
    int32_t p[3];
    half.LateralPoint(p, PacketF32(request + 8));
    if (PacketI32(request + 12) != p[0] || PacketI32(request + 16) != p[1] || PacketI32(request + 20) != p[2])
      std::abort();
  }
  if (!ApplyResetRequest(*rig.car, request, length)) std::abort();
  if (rig.car->position.x != PacketI32(request + 12) || rig.car->position.y != PacketI32(request + 16)) std::abort();
  return 0;
}
