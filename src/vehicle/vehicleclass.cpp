#include "vehicle/vehicleclass.h"

namespace {

// Rows in index order: bike, touring car, saloon, buggy, formula car, GT,
// hire kart, 100 cm^3 kart, 125 cm^3 kart, 250 cm^3 kart, top formula car,
// student formula car.
constexpr VehicleClass kRows[kVehicleClassCount] = {
    {0.15f, 1, 0, 1, 3, 8, 0, 1, 6, 100.0f, 2000.0f, 1.6f, 1.417e-10f, 8e-07f, 0.143f, 0.2f, 2.0f, 1.0f, 104.71f},
    {0.15f, 4, 0, 1, 3, 8, 0, 1, 12, 1000.0f, 12000.0f, 1.6f, 1.417e-10f, 1.2e-06f, 0.143f, 0.6f, 2.0f, 1.0f, 104.71f},
    {0.15f, 4, 0, 1, 3, 7, 0, 1, 4, 1000.0f, 2000.0f, 1.6f, 1.417e-10f, 1.2e-06f, 0.143f, 0.4f, 2.0f, 1.0f, 104.71f},
    {0.15f, 4, 0, 1, 3, 8, 0, 1, 4, 400.0f, 2000.0f, 1.6f, 1.417e-10f, 1.2e-06f, 0.143f, 0.4f, 2.0f, 1.0f, 104.71f},
    {0.1f, 1, 0, 1, 3, 8, 0, 1, 12, 1000.0f, 3000.0f, 2.225f, 1.209e-10f, 8e-07f, 0.19f, 0.6f, 8.0f, 1.1f, 209.42f},
    {0.15f, 4, 0, 1, 3, 8, 0, 1, 12, 1000.0f, 8000.0f, 2.225f, 1.209e-10f, 8e-07f, 0.19f, 0.6f, 6.0f, 1.1f,
     157.065f},
    {0.0f, 1, 1, 0, 3, 3, 0, 1, 1, 50.0f, 250.0f, 1.6f, 1.417e-10f, 1e-06f, 0.1f, 0.2f, 2.0f, 1.0f, 104.71f},
    {0.0f, 1, 1, 0, 3, 3, 1, 1, 1, 50.0f, 100.0f, 1.6f, 1.667e-10f, 6e-07f, 0.16f, 0.2f, 2.0f, 1.0f, 157.065f},
    {0.0f, 1, 1, 1, 3, 8, 1, 1, 1, 50.0f, 125.0f, 1.6f, 1.667e-10f, 6e-07f, 0.16f, 0.2f, 2.0f, 1.0f, 157.065f},
    {0.0f, 1, 1, 1, 3, 8, 1, 1, 2, 50.0f, 250.0f, 1.6f, 1.667e-10f, 6e-07f, 0.16f, 0.2f, 2.0f, 1.0f, 157.065f},
    {0.1f, 1, 0, 1, 3, 9, 0, 8, 8, 2000.0f, 2400.0f, 2.225f, 7.5e-11f, 4e-07f, 0.19f, 0.6f, 12.1f, 1.1f, 418.84f},
    {0.15f, 1, 0, 1, 3, 8, 0, 1, 4, 400.0f, 1000.0f, 1.6f, 1.417e-10f, 8e-07f, 0.143f, 0.2f, 2.0f, 1.0f, 104.71f},
};

}  // namespace

// Constant-initialised, so the table is complete before any other static
// initialiser runs.
VehicleClass gVehicleClasses[kVehicleClassCount] = {kRows[0], kRows[1], kRows[2], kRows[3], kRows[4],  kRows[5],
                                                    kRows[6], kRows[7], kRows[8], kRows[9], kRows[10], kRows[11]};

void InitVehicleClassTable() {
  for (int32_t i = 0; i < kVehicleClassCount; ++i) gVehicleClasses[i] = kRows[i];
}
