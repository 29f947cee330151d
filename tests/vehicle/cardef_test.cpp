// Car definitions: the kit's cars load, short loads stop after the wing
// limits, and damaged streams are refused without a crash.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/datafile.h"
#include "car_fixtures.h"
#include "support/recording_reports.h"
#include "support/test_support.h"
#include "vehicle/bodyworld.h"
#include "vehicle/vehicleclass.h"

namespace {

// These numbers index the kit's per-car tables such as gCarCodes and gCarGearboxTypes, and
// kit::MakeCarDefinitionImage takes the same index.
constexpr int kHatch = 0;   // ARH: front drive, H-pattern
constexpr int kRally = 9;   // JRV: four-wheel drive
constexpr int kFormula = 12;  // MRW: paddles, wings

// Byte offsets of the leading fields of a kit image (header included).
constexpr size_t kClassAt = 12, kGearboxAt = 16, kDriveAt = 20, kEngineAt = 28, kSetupCountAt = 64;
// The kit image holds two setups of 140 bytes after their count, so this is 64 + 4 + 280 = 348. A
// change to the kit's setup count or record size moves this offset and the next.
constexpr size_t kColourCountAt = kSetupCountAt + 4 + 2 * 140;
constexpr size_t kConfigCountAt = kColourCountAt + 4 + 2 * 48 + 4;

// Writes the value low byte first, so 1000000 (0x000F4240) is stored as 40 42 0F 00. There is no
// bounds check: the caller must make sure that at + 4 lies within the vector.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// The wheel count of a kit image: the u32 4 followed by the first wheel's
// x of -wheel x.
size_t WheelCountAt(const std::vector<uint8_t>& b, float firstX) {
  // The float is copied in host byte order and compared bit for bit, so firstX must be exactly the
  // value the kit stored, and the host must be little-endian to match the count bytes.
  uint8_t pattern[8] = {4, 0, 0, 0};
  std::memcpy(pattern + 4, &firstX, 4);
  // The search starts at byte 452, past the fixed head, so a chance match in the setups or colours
  // is not taken and 0 is free to mean not found.
  for (size_t i = kConfigCountAt; i + 8 <= b.size(); ++i)
    if (std::memcmp(&b[i], pattern, 8) == 0) return i;
  return 0;
}

// The first part's x of a kit image: the part count 10 followed by 0.45 m.
size_t FirstPartXAt(const std::vector<uint8_t>& b) {
  // Part positions are 16.16 fixed point: 0.45 * 65536 is about 29491.2 and truncates to 29491.
  // Rounding differently from the kit would make the search miss.
  const int32_t x = static_cast<int32_t>(0.45f * 65536.0f);
  uint8_t pattern[8] = {10, 0, 0, 0};
  std::memcpy(pattern + 4, &x, 4);
  for (size_t i = kConfigCountAt; i + 8 <= b.size(); ++i)
    if (std::memcmp(&b[i], pattern, 8) == 0) return i + 4;
  // On a match the result is the offset of the x value, four bytes past the count; 0 means not
  // found.
  return 0;
}

// Runs the loader on an image in memory with each option open to the test. The version that
// OpenMemory reads is handed on to LoadDefinition, so a changed header reaches the loader's
// version handling. A refused load gives null, and the partly filled car is freed.
std::unique_ptr<Car> Load(const std::vector<uint8_t>& image, bool shortLoad = false, int32_t setupIndex = 0,
                          int32_t colourIndex = 0, bool mirrored = false) {
  DataFile f;
  int32_t version = 0;
  f.OpenMemory(image.data(), image.size(), version);
  auto car = std::make_unique<Car>();
  const char plate[8] = {'V', 'T', 'L', ' ', '1', 0, 0, 0};
  if (!car->LoadDefinition(f, version, "TST", mirrored, -1, setupIndex, nullptr, colourIndex, nullptr, 0, plate,
                           shortLoad))
    return nullptr;
  return car;
}

// Googletest builds a new fixture for each test, so gBodyObjects is filled before the test body
// and cleared after it. A test may therefore alter a body model without affecting the next one.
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
    EXPECT_EQ(car->savedContacts.size(), static_cast<size_t>(car->contactCount));
    EXPECT_GT(car->drivenWheelCount, 0);
    EXPECT_GT(car->topSpeedEstimate, 10.0f);
    EXPECT_GT(car->wheelbase, 0.5f);
    EXPECT_EQ(car->namedSetups.size(), 2u);
    EXPECT_EQ(car->colourSets.size(), 2u);
    EXPECT_NE(car->setup, nullptr);
    // The active setup points into the car's own list, so resizing namedSetups after a load would
    // leave it dangling.
    EXPECT_EQ(car->setup, &car->namedSetups[0].setup);
    const VehicleClass& vc = gVehicleClasses[car->vehicleClass];
    EXPECT_GE(car->gearPositions, vc.gearPositionsMin);
    EXPECT_LE(car->gearPositions, vc.gearPositionsMax);
    EXPECT_GT(car->inverseInertia.m[2][2], 0.0f);
    // The first reset stands the car on its wheels on the ground plane.
    EXPECT_GT(car->position.z, 0);
    // Index 1 is neutral; reverse sits at 0 and the forward gears start at 2.
    EXPECT_EQ(car->gearIndex, 1);
  }
}

// The kit's colour sets paint the light kit skins: each car's first set in
// a colour of its own, its second in another, so that the cars, and two
// cars of one model, are told apart on the track.
TEST_F(CarDefinition, EveryKitCarHasColourSetsOfItsOwn) {
  // The distance is the largest difference in a single channel, not a sum: (10, 20, 30) against
  // (15, 60, 25) gives 40.
  auto distance = [](const uint8_t* a, const uint8_t* b) {
    int d = 0;
    for (int k = 0; k < 3; ++k) d = std::max(d, std::abs(a[k] - b[k]));
    return d;
  };
  std::vector<std::array<uint8_t, 3>> first;
  for (int i = 0; i < kCarCount; ++i) {
    SCOPED_TRACE(gCarCodes[i]);
    auto car = carfix::LoadKitCar(i);
    ASSERT_NE(car, nullptr);
    ASSERT_EQ(car->colourSets.size(), 2u);
    const uint8_t* a = car->colourSets[0].body[0];
    const uint8_t* b = car->colourSets[1].body[0];
    EXPECT_GE(distance(a, b), 30) << "the two sets look alike";
    for (size_t j = 0; j < first.size(); ++j)
      EXPECT_GE(distance(a, first[j].data()), 20) << "the first set is the same as car " << gCarCodes[j] << "'s";
    // The bytes are copied because the car, and the colour sets a points into, are destroyed at
    // the end of this pass.
    first.push_back({a[0], a[1], a[2]});
  }
}

// The change time depends on the gearbox type, and all of a car's gearChangeTimes entries must
// hold the same value.
TEST_F(CarDefinition, GearChangeTimesFollowTheGearboxType) {
  struct Case {
    int car;
    float time;
  } cases[] = {{kHatch, 0.2f}, {2, 0.1f}, {8, 0.1f}, {kFormula, 0.05f}};
  for (const Case& c : cases) {
    auto car = carfix::LoadKitCar(c.car);
    ASSERT_NE(car, nullptr);
    EXPECT_EQ(car->gearboxKind, gCarGearboxTypes[c.car]);
    for (float t : car->gearChangeTimes) EXPECT_FLOAT_EQ(t, c.time) << gCarCodes[c.car];
  }
}

TEST_F(CarDefinition, ShortLoadStopsAfterTheWingLimits) {
  testsupport::TempDir dir;
  // CreateCarFromFile gets only a car code, and the file is written under the relative path
  // data/veh, so the working directory has to be the temporary one before both steps.
  testsupport::ScopedCwd cwd(dir.path());
  ::mkdir("data", 0777);
  ::mkdir("data/veh", 0777);
  ASSERT_TRUE(kit::WriteCarDefinitionFile(kFormula, "data/veh/MRW.veh"));
  // A real object gives the global a known address; starting from null could not tell a restored
  // pointer from one that was merely cleared.
  BodyWorld world;
  gBodyWorld = &world;
  std::unique_ptr<Car> car(CreateCarFromFile("MRW"));
  EXPECT_EQ(gBodyWorld, &world);  // restored after the load
  // Cleared ahead of the ASSERT below, which may return early, so that the global does not outlive
  // the local world.
  gBodyWorld = nullptr;
  ASSERT_NE(car, nullptr);
  EXPECT_EQ(car->namedSetups.size(), 2u);
  EXPECT_STREQ(car->namedSetups[1].name, "Race");
  EXPECT_EQ(car->colourSets.size(), 2u);
  EXPECT_EQ(car->wingLimits[1], 30);
  // Wheels, active setup, colours, contacts and plate belong to the full load and must keep their
  // empty values here.
  EXPECT_EQ(car->wheelCount, 0);
  EXPECT_EQ(car->setup, nullptr);
  EXPECT_EQ(car->colours, nullptr);
  EXPECT_EQ(car->contactCount, 0);
  EXPECT_EQ(car->plateText[0], 0);
  EXPECT_EQ(CreateCarFromFile("NOP"), nullptr);
  EXPECT_EQ(CreateCarFromFile("../x"), nullptr);
}

TEST_F(CarDefinition, IndicesBeyondTheListsFallBackToTheFirstEntry) {
  const auto image = kit::MakeCarDefinitionImage(kHatch);
  // Both lists have two entries, so 5 and 9 are out of range. Each falls back to entry 0 with one
  // report, the setup's first.
  auto car = Load(image, false, 5, 9);
  ASSERT_NE(car, nullptr);
  EXPECT_EQ(car->setupIndex, 0);
  EXPECT_EQ(car->colourIndex, 0);
  EXPECT_EQ(car->colours, &car->colourSets[0]);
  ASSERT_EQ(reports_.messages.size(), 2u);
  EXPECT_EQ(reports_.messages[0], "Using default settings");
  EXPECT_EQ(reports_.messages[1], "Using default colour config");
  EXPECT_EQ(car->plateText[0], 'V');
  // Index 1 is the last valid entry and must be kept, which pins the edge of the range check.
  EXPECT_EQ(Load(image, false, 1, 1)->setupIndex, 1);
}

TEST_F(CarDefinition, DriverNearTheCentreLineClearsTheMirroredFlag) {
  EXPECT_EQ(Load(kit::MakeCarDefinitionImage(kFormula), false, 0, 0, true)->mirroredLayout, 0u);  // driver x 0
  EXPECT_EQ(Load(kit::MakeCarDefinitionImage(kHatch), false, 0, 0, true)->mirroredLayout, 1u);    // 0.37 m
}

TEST_F(CarDefinition, DamagedFieldsAreRefused) {
  const auto good = kit::MakeCarDefinitionImage(kHatch);
  const size_t wheels = WheelCountAt(good, -0.74f);
  ASSERT_NE(wheels, 0u);
  const size_t partX = FirstPartXAt(good);
  ASSERT_NE(partX, 0u);
  struct Case {
    const char* name;
    size_t at;
    // Raw bits, read as the field's own type: 0x7FC00000 is a float NaN, which fails every ordered
    // comparison, and 0x80000000 is the lowest int32, whose negation does not fit.
    uint32_t value;
    // When set, only one byte is replaced and the three after it keep their values.
    bool u8;
  } cases[] = {
      {"class 12", kClassAt, 12, false},           {"gearbox 0", kGearboxAt, 0, false},
      {"gearbox 6", kGearboxAt, 6, false},         {"no setups", kSetupCountAt, 0, false},
      {"setups beyond the bytes", kSetupCountAt, 1000000, false},
      {"no colour sets", kColourCountAt, 0, false}, {"colour sets beyond the bytes", kColourCountAt, 0x7FFFFFFF, false},
      {"configurations beyond the bytes", kConfigCountAt, 0xFFFFFFFF, false},
      {"no wheels", wheels, 0, false},             {"five wheels", wheels, 5, false},
      {"no driven wheel", kDriveAt, 0, true},
      // A mass that is not a number reaches the host's added-mass cap.
      {"engine mass not a number", kEngineAt + 8, 0x7FC00000u, false},
      // The mirror image of the part would be out of range.
      {"part at the lowest x", partX, 0x80000000u, false},
  };
  for (const Case& c : cases) {
    // Starts again from the undamaged image, so a refusal is due to this one field.
    auto bad = good;
    if (c.u8)
      bad[c.at] = static_cast<uint8_t>(c.value);
    else
      Put32(bad, c.at, c.value);
    EXPECT_EQ(Load(bad), nullptr) << c.name;
  }
  // Shortened streams never load in full; a short load needs only the head.
  for (size_t n = 0; n < good.size(); n += 5) {
    std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<long>(n));
    EXPECT_EQ(Load(cut), nullptr) << n;
  }
  // The cuts at 452, 492 and 572 bytes all fall inside the part that even a short load has to
  // read.
  for (size_t n : {kConfigCountAt, kConfigCountAt + 40, kConfigCountAt + 120}) {
    std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<long>(n));
    EXPECT_EQ(Load(cut, true), nullptr) << n;
  }
  // The untouched image must load both ways; otherwise the refusals above would prove nothing.
  EXPECT_NE(Load(good, true), nullptr);
  EXPECT_NE(Load(good), nullptr);
}

TEST_F(CarDefinition, SeventeenConfigurationsKeepSixteen) {
  auto image = kit::MakeCarDefinitionImage(kHatch);
  Put32(image, kConfigCountAt, 17);
  std::vector<uint8_t> extra;
  // Builds records 1 to 16 in the 16-byte layout, a 12-byte name and a value, to follow the kit's
  // single record 0.
  for (int i = 1; i < 17; ++i) {
    uint8_t rec[16] = {};
    std::snprintf(reinterpret_cast<char*>(rec), 12, "CONF%d", i);
    rec[12] = static_cast<uint8_t>(i);
    extra.insert(extra.end(), rec, rec + 16);
  }
  // Inserted at 452 + 4 + 16 = 472, right after record 0, which makes the stream agree with the
  // count of 17. The loader must still read past the dropped CONF16 to find the following fields
  // in place.
  image.insert(image.begin() + static_cast<long>(kConfigCountAt + 4 + 16), extra.begin(), extra.end());
  auto car = Load(image);
  ASSERT_NE(car, nullptr);
  EXPECT_EQ(car->configurationCount, 16);
  EXPECT_STREQ(car->configurations[15].name, "CONF15");
}

TEST_F(CarDefinition, LinkToAMissingPartIsInvalidAndWeighsNothing) {
  auto image = kit::MakeCarDefinitionImage(kHatch);
  auto car = Load(image);
  ASSERT_NE(car, nullptr);
  const float links = car->massWords[1];
  // The first link record follows the ten part records and the link count.
  const size_t wheels = WheelCountAt(image, -0.74f);
  // Four link records of 12 bytes end where the wheel count begins, so the first one starts 48
  // bytes before it.
  const size_t firstLink = wheels - 4 * 12;
  // The first byte of a link is its partA index. The kit has ten parts, so 99 names none; the load
  // still succeeds, but the link adds nothing to the link mass in massWords[1].
  image[firstLink] = 99;
  auto broken = Load(image);
  ASSERT_NE(broken, nullptr);
  EXPECT_EQ(broken->links[0].partA, 99);
  EXPECT_EQ(broken->links[0].massPerMetre, 0.0f);
  EXPECT_EQ(broken->links[0].mass, 0.0f);
  EXPECT_EQ(broken->definitionFlags & 0xa00u, 0u);
  EXPECT_LT(broken->massWords[1], links);
}

TEST_F(CarDefinition, FourWheelDriveWithOneFrontWheelDrivesTheRearOnly) {
  auto image = kit::MakeCarDefinitionImage(kRally);
  auto car = Load(image);
  ASSERT_NE(car, nullptr);
  EXPECT_EQ(car->driveType, 3);
  EXPECT_FLOAT_EQ(car->frontTorqueFactor, 0.8f);
  const size_t wheels = WheelCountAt(image, -0.75f);
  ASSERT_NE(wheels, 0u);
  Put32(image, wheels, 3);
  // Removes the fourth 12-byte wheel record, a front wheel, to match the new count. Without this
  // the loader would read the leftover record as the fields that follow the wheels.
  image.erase(image.begin() + static_cast<long>(wheels + 4 + 3 * 12), image.begin() + static_cast<long>(wheels + 4 + 4 * 12));
  auto three = Load(image);
  ASSERT_NE(three, nullptr);
  // Drive type is a bit set, 1 for rear and 2 for front, so losing the front drive turns 3 into 1
  // and leaves the two rear wheels driven with full torque factors.
  EXPECT_EQ(three->driveType, 1);
  EXPECT_EQ(three->rearTorqueFactor, 1.0f);
  EXPECT_EQ(three->frontTorqueFactor, 1.0f);
  EXPECT_EQ(three->drivenWheelCount, 2);
  EXPECT_FLOAT_EQ(three->drivetrainEfficiency, 0.85f);
}

TEST_F(CarDefinition, OlderStreamsMoveTheBodysOldMarkerNodes) {
  QmeObject marker;
  marker.Init();
  marker.kind = 10;
  marker.position = {-3910, 73709, 5000};
  gBodyObjects[0]->children.push_back(marker);  // the hatch's "HA" body
  // Kept as an index so that the node can be looked up again after each load.
  const size_t at = gBodyObjects[0]->children.size() - 1;
  auto image = kit::MakeCarDefinitionImage(kHatch);
  ASSERT_NE(Load(image), nullptr);
  // A stream of the current version must leave the marker alone; this also shows that the later
  // move comes from the version change.
  EXPECT_EQ(gBodyObjects[0]->children[at].position.x, -3910);
  image[7] = 250;
  auto old = Load(image);
  ASSERT_NE(old, nullptr);
  // The loader edits the shared model in gBodyObjects rather than a copy: x and y take new values
  // while z stays as it was.
  EXPECT_EQ(gBodyObjects[0]->children[at].position.x, 3300);
  EXPECT_EQ(gBodyObjects[0]->children[at].position.y, 73300);
  EXPECT_EQ(gBodyObjects[0]->children[at].position.z, 5000);
  EXPECT_EQ(old->definitionFlags & kDefModelNotPlain, 0u);
  EXPECT_NE(carfix::LoadKitCar(kFormula)->definitionFlags & kDefModelNotPlain, 0u);
}

}  // namespace
