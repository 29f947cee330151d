// Position packets over arbitrary bytes, applied to a remote kit car at ages
// from 0 to 120 steps: a refused packet changes nothing, a taken one leaves
// a car with its gear within the box.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "base/qmeobject.h"
#include "kit/cardefs.h"
#include "kit/meshes.h"
#include "vehicle/bodymath.h"
#include "vehicle/car.h"
#include "vehicle/catalogue.h"
#include "vehicle/pospacket.h"

namespace {

Car& Remote() {
  static std::vector<std::unique_ptr<QmeObject>> bodies;
  static std::unique_ptr<Car> car;
  if (!car) {
    for (int i = 0; i < kBodyModelCount; ++i) {
      bodies.push_back(std::make_unique<QmeObject>(kit::MakeBodyModel(i)));
      gBodyObjects[i] = bodies.back().get();
    }
    const std::vector<uint8_t> image = kit::MakeCarDefinitionImage(0);
    car.reset(CreateCarFromImage(image.data(), image.size(), gCarCodes[0], 0, nullptr, 0, nullptr));
    if (!car) std::abort();
  }
  return *car;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  Car& car = Remote();
  car.parked = 1;
  car.position = {};
  car.velocity = {};
  car.angularMomentum = {};
  car.orientation = bodymath::Identity();
  car.lastResetStep = -1000000;
  car.stepCounter = 1000;
  const int32_t age = data[0] % 121;
  const uint8_t* packet = data + 1;
  const int32_t length = static_cast<int32_t>(size - 1);
  car.remoteStateStep = 5;
  const FixedVec3 before = car.position;
  const bool taken = car.ApplyNetworkState(packet, length, car.stepCounter - age) != 0;
  if (!taken) {
    if (car.remoteStateStep != 5 || car.position.x != before.x || car.position.y != before.y) std::abort();
    return 0;
  }
  if (length != kPosPacketSize) std::abort();
  if (car.gearIndex < 0 || car.gearIndex >= car.gearPositions) std::abort();
  return 0;
}
