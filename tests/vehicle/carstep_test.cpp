#include <gtest/gtest.h>

#include <cstdio>

#include "car_rig.h"

namespace {

TEST(CarDriveProbe, Explore) {
  carrig::Drive d;
  Car& car = d.Add();
  d.Run(100);
  std::printf("rest z=%f vz=%f travel=%f eng=%f\n", car.position.z / 65536.0, car.velocity.z, car.wheels[0].travel,
              car.engine.speed);
  car.autoClutch = car.autoGears = 1;
  car.controls.words[3] = 1;
  d.Run(2);
  car.controls.words[3] = 0;
  std::printf("gear %d\n", car.gearIndex);
  car.controls.words[1] = 65535;
  for (int i = 0; i < 30; ++i) {
    d.Run(100);
    std::printf("t=%d v=(%f %f %f) eng=%f w=%f gear=%d clutch=%f ct=%f\n", i, car.velocity.x, car.velocity.y,
                car.velocity.z, car.engine.speed, car.wheels[2].angularVelocity, car.gearIndex,
                car.engine.clutchPedal, car.engine.clutchTorque);
  }
}

}  // namespace
