// Fixtures of the car-record tests: readers over byte images, and a setup
// with every field inside its range.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "base/datafile.h"
#include "support/test_support.h"
#include "vehicle/setup.h"

namespace vehfix {

// A reader over a copy of an image (header included).
struct ImageReader {
  std::vector<uint8_t> bytes;
  DataFile file;
  int32_t version = 0;
  explicit ImageReader(const testsupport::FileImage& image) : bytes(image.b) {
    file.OpenMemory(bytes.data(), bytes.size(), version);
  }
};

// A setup every field of which is in range and different from its
// neighbours', with the current-format mark and 0 in the reserved floats.
inline CarSetup ValidSetup() {
  CarSetup s;
  std::memset(&s, 0, sizeof s);
  s.flags = SETUP_CURRENT_FORMAT | SETUP_TRACTION_CONTROL;
  s.reserved1 = 7;
  s.addedMassPosition = 40;
  s.tyreBrand = 3;
  s.brakeTorque = 1350.5f;
  s.rearWing = 12;
  s.frontWing = 8;
  s.addedMass = 25;
  s.intakeRestriction = 10;
  s.steeringLock = 30;
  s.parallelSteer = 60;
  s.brakeBalance = 70;
  s.engineBrakeReduction = 15;
  s.centreDiffType = 1;
  s.centreViscousTorque = 9;
  s.frontTorqueSplit = 40;
  for (int i = 0; i < 7; ++i) s.gears[i] = static_cast<uint16_t>(30000 - 3000 * i);
  s.finalDrive = 33000;
  s.passengers = 0x41;
  s.configuration = 2;
  s.tcSlip = 55;
  s.tcMinSpeed = 8;
  for (int a = 0; a < 2; ++a) {
    AxleSetup& x = s.axles[a];
    x.rideHeightReduction = a ? -0.01f : 0.02f;
    x.springStiffness = 30000.0f + a;
    x.bumpDamping = 1500.0f + a;
    x.reboundDamping = 2500.0f + a;
    x.antiRollStiffness = 9000.0f + a;
    x.toe = static_cast<uint8_t>(8 + a);
    x.caster = static_cast<uint8_t>(60 * a);
    x.tyreType = static_cast<uint8_t>(4 + a);
    x.camberLeft = static_cast<uint8_t>(40 + a);
    x.camberRight = static_cast<uint8_t>(38 + a);
    x.diffPreload = static_cast<uint8_t>(5 + a);
    x.diffType = static_cast<uint8_t>(3 - a);
    x.viscousTorque = static_cast<uint8_t>(11 + a);
    x.lockingPower = static_cast<uint8_t>(30 + a);
    x.lockingCoast = static_cast<uint8_t>(20 + a);
    x.pressureLeft = static_cast<uint16_t>(210 + a);
    x.pressureRight = static_cast<uint16_t>(205 + a);
  }
  return s;
}

}  // namespace vehfix
