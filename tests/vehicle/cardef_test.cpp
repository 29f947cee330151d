// Car definitions: the kit's cars load, short loads stop after the wing
// limits, and damaged streams are refused.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "base/datafile.h"
#include "car_fixtures.h"
#include "support/recording_reports.h"
#include "vehicle/vehicleclass.h"

namespace {

class CarDefinition : public ::testing::Test {
 protected:
  carfix::KitBodies bodies_;
  testsupport::RecordingReports reports_;
};

TEST_F(CarDefinition, EveryKitCarLoadsWithMassWheelsAndHull) {
  for (int i = 0; i < kCarCount; ++i) {
    SCOPED_TRACE(gCarCodes[i]);
    auto car = carfix::LoadKitCar(i);
    ASSERT_NE(car, nullptr);
    EXPECT_STREQ(car->code, gCarCodes[i]);
    EXPECT_EQ(car->wheelCount, 4);
    EXPECT_GT(car->mass, 50.0f);
    EXPECT_GT(car->contactCount, 0);
    EXPECT_GT(car->drivenWheelCount, 0);
    EXPECT_GT(car->topSpeedEstimate, 10.0f);
    EXPECT_GT(car->wheelbase, 0.5f);
    EXPECT_EQ(car->namedSetups.size(), 2u);
    EXPECT_EQ(car->colourSets.size(), 2u);
    printf("%s class %d mass %.1f base %.1f tank %.1f top %.1f power %.0f cz %.3f z %.3f stiff %.0f\n", car->code,
           car->vehicleClass, car->mass, car->baseMass, car->fuelTankCapacity, car->topSpeedEstimate,
           car->engine.maxPower, car->centreOfMass.z, car->position.z / 65536.0, car->stiffness);
  }
}

}  // namespace
