// The pit and penalty state reader over arbitrary bytes on a kit car: a
// refused record changes nothing; an applied one writes back as it came.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "kit/cardefs.h"
#include "vehicle/car.h"
#include "vehicle/carstate.h"
#include "vehicle/catalogue.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::unique_ptr<Car> car = [] {
    const std::vector<uint8_t> image = kit::MakeCarDefinitionImage(0);
    Car* c = CreateCarFromImage(image.data(), image.size(), gCarCodes[0], 0, nullptr, 0, nullptr);
    return std::unique_ptr<Car>(c ? c : new Car);
  }();
  uint8_t before[kPitStateBytes], after[kPitStateBytes];
  car->WritePitState(before);
  const int32_t length = size > 4096 ? 4096 : static_cast<int32_t>(size);
  const bool applied = car->ApplyPitState(data, length);
  car->WritePitState(after);
  if (applied) {
    if (length != kPitStateBytes || std::memcmp(after, data, kPitStateBytes) != 0) std::abort();
    if (car->race.penalty > 6) std::abort();
  } else if (std::memcmp(before, after, kPitStateBytes) != 0) {
    std::abort();
  }
  return 0;
}
