// The car state record reader over arbitrary bytes on a kit car: a refused
// record changes nothing; an applied one leaves every damage state 0..3 and
// finite values, and the record written back applies to the same record.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "kit/cardefs.h"
#include "kit/meshes.h"
#include "vehicle/car.h"
#include "vehicle/carstate.h"
#include "vehicle/catalogue.h"

namespace {

std::unique_ptr<Car> KitCar() {
  static std::vector<std::unique_ptr<QmeObject>> bodies;
  if (bodies.empty()) {
    for (int i = 0; i < kBodyModelCount; ++i) {
      bodies.push_back(std::make_unique<QmeObject>(kit::MakeBodyModel(i)));
      gBodyObjects[i] = bodies.back().get();
    }
  }
  const std::vector<uint8_t> image = kit::MakeCarDefinitionImage(1);
  return std::unique_ptr<Car>(CreateCarFromImage(image.data(), image.size(), gCarCodes[1], 0, nullptr, 0, nullptr));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::unique_ptr<Car> car = KitCar();
  if (!car) std::abort();
  car->fuelTankCapacity = 50.0f;
  uint8_t before[kCarStateBytes], after[kCarStateBytes], again[kCarStateBytes];
  car->WriteDamageState(before, 1);
  const int32_t length = size > 4096 ? 4096 : static_cast<int32_t>(size);
  if (!car->ApplyDamageState(data, length)) {
    car->WriteDamageState(after, 1);
    if (std::memcmp(before, after, kCarStateBytes) != 0) std::abort();
    return 0;
  }
  for (int32_t i = 0; i < car->wheelCount; ++i) {
    const CarWheel& w = car->wheels[i];
    for (uint8_t d : w.damage)
      if (d > 3) std::abort();
    if (!std::isfinite(w.springSet) || !std::isfinite(w.toe) || !std::isfinite(w.airHeat) ||
        !std::isfinite(w.tread[0].zones[0].heat))
      std::abort();
  }
  if (!std::isfinite(car->fuel) || !std::isfinite(car->mass)) std::abort();
  car->WriteDamageState(after, 1);
  if (!car->ApplyDamageState(after, kCarStateBytes)) std::abort();
  car->WriteDamageState(again, 1);
  if (std::memcmp(after, again, kCarStateBytes) != 0) std::abort();
  return 0;
}
