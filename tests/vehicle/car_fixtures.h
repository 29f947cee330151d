// Kit cars for the car tests: the kit's definition images loaded with the
// kit's body models installed in the catalogue.
#pragma once

#include <memory>
#include <vector>

#include "base/qmeobject.h"
#include "kit/cardefs.h"
#include "kit/meshes.h"
#include "vehicle/car.h"
#include "vehicle/catalogue.h"

namespace carfix {

// The 13 kit bodies in gBodyObjects for the life of the object.
struct KitBodies {
  std::vector<std::unique_ptr<QmeObject>> bodies;
  KitBodies() {
    for (int i = 0; i < kBodyModelCount; ++i) {
      bodies.push_back(std::make_unique<QmeObject>(kit::MakeBodyModel(i)));
      gBodyObjects[i] = bodies.back().get();
    }
  }
  ~KitBodies() {
    for (int i = 0; i < kBodyModelCount; ++i) gBodyObjects[i] = nullptr;
  }
};

inline std::unique_ptr<Car> LoadKitCar(int car, int32_t setupIndex = 0, int32_t colourIndex = 0) {
  const std::vector<uint8_t> image = kit::MakeCarDefinitionImage(car);
  return std::unique_ptr<Car>(
      CreateCarFromImage(image.data(), image.size(), gCarCodes[car], setupIndex, nullptr, colourIndex, nullptr));
}

}  // namespace carfix
