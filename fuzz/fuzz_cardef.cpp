// The car definition reader over arbitrary bytes (a whole image, header
// included), short and full: a car that loads keeps its counts within the
// record's room and has a usable mass.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "base/datafile.h"
#include "vehicle/car.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (bool shortLoad : {true, false}) {
    DataFile f;
    int32_t version = 0;
    f.OpenMemory(data, size, version);
    if (!f.IsOpen()) return 0;
    Car car;
    const char plate[8] = {};
    if (!car.LoadDefinition(f, version, "FZZ", true, 0, 3, nullptr, 3, nullptr, 0, plate, shortLoad)) continue;
    if (car.configurationCount < 0 || car.configurationCount > kCarMaxConfigurations) std::abort();
    if (car.namedSetups.empty() || car.colourSets.empty()) std::abort();
    if (car.vehicleClass > 11 || car.gearboxKind < 1 || car.gearboxKind > 5) std::abort();
    if (shortLoad) continue;
    if (car.wheelCount < 1 || car.wheelCount > kCarMaxWheels) std::abort();
    if (!(car.mass > 0.0f) || !std::isfinite(car.mass)) std::abort();
    if (car.gearIndex < 0 || car.gearIndex >= car.gearPositions) std::abort();
    if (car.setup != &car.namedSetups[static_cast<size_t>(car.setupIndex)].setup) std::abort();
  }
  return 0;
}
