// The content kit's engine files and sample setup, as the program reads them.
#include "kit/vehicles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "support/recording_reports.h"
#include "support/test_support.h"
#include "vehicle/catalogue.h"
#include "vehicle/engine.h"
#include "vehicle/enginefile.h"
#include "vehicle/setup.h"
#include "vehicle/vehicleclass.h"

namespace {

// Engine speeds are in radians per second; the factor is about 9.55, so 733 becomes roughly 7000
// rpm.
constexpr float kRadToRpm = 60.0f / (2.0f * 3.14159265f);

class KitVehicles : public ::testing::Test {
 protected:
  void SetUp() override {
    // Parents come first, because mkdir creates one level at a time.
    for (const char* d : {"data", "data/engine", "data/setups"}) ::mkdir((dir_ / d).c_str(), 0777);
    std::string err;
    // A fatal failure here makes GoogleTest skip the test body, so no test runs on half-written
    // content.
    ASSERT_TRUE(kit::WriteVehicleContent(dir_ / "data", &err)) << err;
  }
  testsupport::TempDir dir_;
  testsupport::ScopedCwd cwd_{dir_.path()};
  testsupport::RecordingReports reports_;
};

TEST_F(KitVehicles, EveryDefaultEngineLoadsAndBuildsForItsClass) {
  int turbos = 0;
  for (int car = 0; car < kCarCount; ++car) {
    SCOPED_TRACE(gCarCodes[car]);
    const kit::KitEngine& k = kit::KitEngineOf(car);
    Engine e;
    e.Init();
    // The file name is the car code plus a suffix, such as ARH_default, the name LoadEngineSound
    // falls back to.
    ASSERT_EQ(LoadEngineFile(e, (std::string(gCarCodes[car]) + "_default").c_str(), nullptr, &e), 1);
    EXPECT_GT(e.waves[0].Count(), 0u);  // the exhaust pulse
    EXPECT_EQ(e.waves[1].Count(), 0u);
    ASSERT_EQ(e.Build(gVehicleClasses[k.vehicleClass], 1), 1);
    EXPECT_EQ(e.cylinders, k.cylinders);  // inside the class's bounds already
    EXPECT_EQ(e.displacement, k.displacement);
    // Read after Build, so these are the speeds the built engine ends up with.
    const float peakRpm = e.maxTorqueSpeed * kRadToRpm, limitRpm = e.maxSpeed * kRadToRpm;
    EXPECT_LT(peakRpm, limitRpm);
    EXPECT_LT(e.maxPowerSpeed, e.maxSpeed);
    if (k.road) {
      EXPECT_GE(peakRpm, 4000.0f);
      EXPECT_LE(peakRpm, 6000.0f);
      // The limits allow one rpm either way for rounding in the conversion.
      EXPECT_GE(limitRpm, 6500.0f - 1.0f);
      EXPECT_LE(limitRpm, 8000.0f + 1.0f);
    }
    if (e.flags & kEngineTurbo) ++turbos;
  }
  EXPECT_EQ(turbos, 1);
  EXPECT_TRUE(reports_.messages.empty());
}

TEST_F(KitVehicles, SampleSetupLoadsUnchanged) {
  CarSetup written;
  kit::MakeSampleSetup(&written);
  char path[64];
  ASSERT_EQ(BuildSetupPath(path, sizeof path, "ARH", "sample"), 1);
  CarSetup read;
  ASSERT_EQ(CarSetup::Load(&read, path), 1);
  // Compares a setup made in memory with the one SetUp wrote to disk; 0 means no difference.
  EXPECT_EQ(CarSetup::Differs(&read, &written), 0);
}

}  // namespace
