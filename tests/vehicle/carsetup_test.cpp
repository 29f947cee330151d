// The car's set-up, mass and placement: ranges and handicaps, the mass sums
// of the parts, the placement runs and the hand-over between drivers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "car_fixtures.h"
#include "support/recording_reports.h"
#include "vehicle/bodyworld.h"
#include "vehicle/rigidbody.h"
#include "vehicle/vehicleclass.h"

namespace {

// Changes a few fields of a kit car or a bare Car, calls one set-up, mass or placement method, and
// reads the outcome from the same car. SetupPhysics clamps the active setup record in place and
// derives gear ratios and brake torques from it, while ApplyHostHandicaps and
// ComputeMassProperties rebuild the mass figures. ResetState finds its ground through gBodyWorld.
// That pointer and gHostHandicaps are global, so a test that sets one puts it back before it ends.
constexpr int kHatch = 0;
constexpr int kKart = 7;
constexpr int kFormula = 12;

class CarSetUp : public ::testing::Test {
 protected:
  carfix::KitBodies bodies_;
  testsupport::RecordingReports reports_;
};

TEST_F(CarSetUp, PersonalSetupIsKeptInsideTheCarsRanges) {
  auto car = carfix::LoadKitCar(kFormula);
  ASSERT_NE(car, nullptr);
  CarSetup personal = car->namedSetups[0].setup;
  // The rear wing's upper limit is 20, so the 30 asked for below must come back as 20.
  car->wingLimits[0] = 5, car->wingLimits[1] = 20;
  personal.rearWing = 30;
  // A gear may not be set higher than the one before it: 50000 after 40000 is cut to 40000, while
  // 30000 already descends and stays.
  personal.gears[0] = 40000, personal.gears[1] = 50000, personal.gears[2] = 30000;
  personal.configuration = 0;
  // The nine letters and three zero bytes fill the twelve bytes copied, so nothing of the old name
  // is left behind them. Configuration 0 is the one the setup selects.
  std::memcpy(car->configurations[0].name, "open roof\0\0\0", 12);
  car->setup = &personal;
  car->setupIndex = -1;
  car->SetupPhysics(1);
  EXPECT_EQ(personal.rearWing, 20);
  EXPECT_EQ(personal.gears[1], 40000);
  EXPECT_EQ(personal.gears[2], 30000);
  // The gear word maps 0..65535 onto ratios 0.5..7.5, so 40000 gives about 4.77.
  EXPECT_FLOAT_EQ(car->gearRatios[3], 0.5f + 7.0f * 40000 / 65535.0f);
  EXPECT_EQ(car->openRoof, 1);
}

TEST_F(CarSetUp, BrakesWithoutBalanceSettingGoToTheRear) {
  auto car = carfix::LoadKitCar(kKart);
  ASSERT_NE(car, nullptr);
  car->vehicleClass = 6;  // a kart class without a brake-balance setting
  // Guards the premise: if the class table made the balance adjustable, the expectations below
  // would no longer apply.
  ASSERT_FALSE(gVehicleClasses[car->vehicleClass].brakeBalanceAdjustable);
  car->setup->brakeBalance = 60;
  car->SetupPhysics(1);
  EXPECT_EQ(car->setup->brakeBalance, 0);
  // Axle 1 is the front and axle 0 the rear. With the balance forced from 60 to 0, the front gets
  // no torque and the rear gets twice the setup's figure.
  EXPECT_EQ(car->tyreShapes[1].brakeTorque, 0.0f);
  EXPECT_FLOAT_EQ(car->tyreShapes[0].brakeTorque, 2.0f * car->setup->brakeTorque);
  EXPECT_EQ(car->solidRearAxle, 1);
  EXPECT_EQ(car->setup->axles[0].diffType, 1);
}

TEST_F(CarSetUp, WeightScaledLimitsRoundUpByOneStep) {
  auto car = carfix::LoadKitCar(kHatch);
  ASSERT_NE(car, nullptr);
  // Without lift area and rear seats, the reference load below can be set through the base mass
  // alone.
  car->totalLiftArea = 0.0f;
  car->definitionFlags &= ~kDefRearSeats;
  struct Case {
    float reference;  // 11 x the reference load, N
    float springMax;
  } cases[] = {{12345.0f, 20000.0f}, {20500.0f, 30000.0f}, {9999.0f, 10000.0f}};
  for (const Case& c : cases) {
    // Solves reference = 11 x 9.81 x (baseMass + 140) for the base mass; a reference of 20500 N
    // needs about 50 kg.
    car->baseMass = c.reference / 11.0f / 9.81f - 140.0f;
    float smin, smax, dmin, dmax, amax;
    car->GetWeightScaledLimits(&smin, &smax, &dmin, &dmax, &amax);
    // In these cases the maximum is the next multiple of 10000: 12345 gives 20000, 20500 gives
    // 30000 and 9999 gives 10000. The minimum is a tenth of it.
    EXPECT_FLOAT_EQ(smax, c.springMax) << c.reference;
    EXPECT_FLOAT_EQ(smin, c.springMax / 10.0f);
    EXPECT_FLOAT_EQ(amax, c.springMax);
    EXPECT_GT(dmax, c.reference / 10.0f);
  }
}

TEST_F(CarSetUp, AddedMassIsCappedByBaseMassAndRaisedByTheHost) {
  auto car = carfix::LoadKitCar(kHatch);
  ASSERT_NE(car, nullptr);
  const float fullMass = car->fullRecord.mass;
  car->baseMass = 600.0f;
  car->setup->addedMass = 200;
  car->setup->addedMassPosition = 50;
  car->ApplyHostHandicaps();
  // The cap is a fifth of the base mass: 600 kg allows 120 of the 200 kg asked for, and the setup
  // record itself is rewritten.
  EXPECT_EQ(car->setup->addedMass, 120);
  EXPECT_EQ(car->appliedAddedMass, 120);
  EXPECT_FLOAT_EQ(car->currentFull.mass, fullMass + 120.0f);
  EXPECT_GT(car->currentInertia.m[0][0], car->baseInertia.m[0][0]);

  // The host's 50 kg exceeds the driver's 20 kg, and the larger applies, not their sum of 70.
  gHostHandicaps[kHatch].addedMass = 50;
  gHostHandicaps[kHatch].intakeRestriction = 20;
  car->setup->addedMass = 20;
  const float power = car->engine.maxPower;
  car->ApplyHostHandicaps();
  // The handicap table outlives the test, so the entry is cleared before the checks and cannot
  // weigh down a later test's hatch.
  gHostHandicaps[kHatch] = HostHandicap{};
  EXPECT_EQ(car->appliedAddedMass, 50);
  // The sum starts again from the full mass, so the 120 kg of the first call does not linger.
  EXPECT_FLOAT_EQ(car->currentFull.mass, fullMass + 50.0f);
  EXPECT_EQ(car->appliedRestriction, 20);
  EXPECT_LT(car->engine.maxPower, power * 0.9f);
  EXPECT_FLOAT_EQ(car->engine.torqueScale, 1.0f);  // only the rebuild is scaled
}

TEST_F(CarSetUp, MassSumsOfLinksDriverAndTank) {
  auto car = carfix::LoadKitCar(kHatch);
  ASSERT_NE(car, nullptr);
  // Kit links (12 kg/m): 0-1 two side rails, 0-0 and 1-1 across, 0-2 two posts.
  const float wy = 1.25f;
  // Rails 5 m, cross links 1.8 m and posts about 2.57 m make 9.37 m, or roughly 112.5 kg at 12
  // kg/m.
  const float expected =
      12.0f * (2 * 2 * wy + 0.9f + 0.9f + 2 * std::sqrt(wy * wy + 0.3f * 0.3f));
  EXPECT_NEAR(car->massWords[1], expected, 0.05f);
  // A link may join a part to itself; here it spans 0.9 m and weighs 10.8 kg.
  EXPECT_EQ(car->links[1].partA, car->links[1].partB);
  EXPECT_NEAR(car->links[1].mass, 12.0f * 0.9f, 0.01f);

  // Taken before an animation set is chosen, so the difference after the next call is the 70 kg
  // driver alone.
  const float empty = car->mass;
  car->animationSet = 0;
  car->ComputeMassProperties(1);
  EXPECT_NEAR(car->mass - empty, 70.0f, 1e-3f);
  EXPECT_NEAR(car->massWords[3], 70.0f, 1e-3f);

  car->fuelTankCapacity = 100.0f;
  // With this flag the given capacity is kept and the tank's dimensions are worked out from it;
  // without it the capacity itself is derived.
  car->definitionFlags |= kDefTankCapacity;
  car->ComputeMassProperties(1);
  EXPECT_NEAR(car->fuelTankSize[0], 0.29f, 0.005f);
  EXPECT_NEAR(car->fuelTankSize[2], 0.146f, 0.005f);

  car->definitionFlags &= ~kDefTankCapacity;
  car->ComputeMassProperties(1);
  EXPECT_GT(car->fuelTankCapacity, 1.0f);  // from the engine's size

  // The inertia about the centre of mass is the origin sum moved.
  car->ComputeMassProperties(2);
  // This is the parallel axis rule: about z, only the x and y offsets of the centre count, and
  // mass times their squared distance is taken off.
  const Vec3 c = car->centreOfMass;
  EXPECT_NEAR(car->inertia.m[2][2], car->baseInertia.m[2][2] - car->mass * (c.x * c.x + c.y * c.y), 1e-2f);
}

TEST_F(CarSetUp, MirroredCockpitMovesTheDriverAcross) {
  auto car = carfix::LoadKitCar(kHatch);
  ASSERT_NE(car, nullptr);
  car->animationSet = 0;
  car->definitionFlags &= ~kDefOffCentreDriver;  // no passenger seat
  car->ComputeMassProperties(1);
  const float x = car->centreOfMass.x;
  car->mirroredLayout = 1;
  car->ComputeMassProperties(1);
  // A negative product means the centre changed sides, so the check holds whichever side the
  // driver started on.
  EXPECT_LT(car->centreOfMass.x * x, 0.0f);
}

TEST_F(CarSetUp, ParkedTyresUseSixteenTimesTheArea) {
  auto car = carfix::LoadKitCar(kHatch);
  ASSERT_NE(car, nullptr);
  const float zone = car->tyreShapes[0].zoneArea, carcass = car->tyreShapes[1].carcassArea;
  car->AttachToDriver();  // not parked: nothing changes
  EXPECT_EQ(car->tyreShapes[0].zoneArea, zone);
  car->Park();
  // Parking twice must not scale twice: the areas stay at 16 times the original, not 256.
  car->Park();
  EXPECT_FLOAT_EQ(car->tyreShapes[0].zoneArea, 16.0f * zone);
  EXPECT_FLOAT_EQ(car->tyreShapes[1].carcassArea, 16.0f * carcass);
  EXPECT_EQ(car->race.pitLaneState, 4);
  EXPECT_EQ(car->race.remoteHeld, 1);
  car->AttachToDriver();
  EXPECT_FLOAT_EQ(car->tyreShapes[0].zoneArea, zone);
  EXPECT_EQ(car->parked, 0);
  EXPECT_EQ(car->race.remoteHeld, 0);
  // A set-up of the parked car gives the same areas.
  car->Park();
  car->SetupPhysics(1);
  // SetupPhysics rebuilds the tyre areas, so the parked factor has to be applied again, and only
  // once.
  EXPECT_FLOAT_EQ(car->tyreShapes[0].zoneArea, 16.0f * zone);
}

TEST_F(CarSetUp, PlayerFlagsSetTheAidsTheGearboxAllows) {
  struct Case {
    uint8_t gearbox;
    uint16_t flags;
    uint32_t up, down, clutch;
  } cases[] = {
      {1, 8, 1, 1, 1}, {1, 0, 0, 0, 0}, {2, 8, 1, 0, 1}, {3, 8, 1, 0, 1},
      {4, 8, 0, 0, 1}, {4, 0x200, 0, 0, 1}, {5, 0, 1, 1, 1},
  };
  // One car runs through all rows, so a row expecting 0 after a row that set 1 also shows that
  // aids are switched off again.
  Car car;
  for (const Case& c : cases) {
    car.gearboxKind = c.gearbox;
    car.ApplyPlayerFlags(c.flags);
    EXPECT_EQ(car.upshiftAid, c.up) << int(c.gearbox) << " " << c.flags;
    EXPECT_EQ(car.downshiftAid, c.down) << int(c.gearbox) << " " << c.flags;
    EXPECT_EQ(car.autoClutch, c.clutch) << int(c.gearbox) << " " << c.flags;
  }
  // The gearbox is still kind 5 from the last row; flag 64 turns on the brake help without
  // requesting automatic gears.
  car.ApplyPlayerFlags(64);
  EXPECT_EQ(car.brakeHelp, 1u);
  EXPECT_EQ(car.autoGearRequest, 0u);
}

TEST_F(CarSetUp, GearSetterRefusesPositionsOutsideTheGearbox) {
  auto car = carfix::LoadKitCar(kHatch);
  ASSERT_NE(car, nullptr);
  const int positions = car->gearPositions;
  // Valid positions run from 0 to gearPositions - 1. The refused calls, including 255, the value a
  // reset leaves in the shifter word, must not disturb the gear set here.
  EXPECT_TRUE(car->SetGear(positions - 1));
  EXPECT_FALSE(car->SetGear(positions));
  EXPECT_FALSE(car->SetGear(-1));
  EXPECT_FALSE(car->SetGear(255));
  EXPECT_EQ(car->gearIndex, positions - 1);
}

// A world whose walls stand all round the car: every horizontal segment
// hits half-way; vertical segments find the ground at height 0.
class WalledWorld : public BodyWorld {
 public:
  bool walls = true;
  Vec3 ground = {0.0f, 0.0f, 1.0f};
  // A segment with no x or y movement is treated as a ground probe and answers with the chosen
  // normal at height 0 below its start. Any other segment is blocked only while walls is on. The
  // 32768 is half of the 65536 that stands for the whole segment.
  bool CollideObjectsAt(const FixedVec3& s, const FixedVec3& v, ContactHit& hit) override {
    hit.Clear();
    if (v.x == 0 && v.y == 0) {
      hit.t = 32768;
      hit.normal = ground;
      hit.point = {s.x, s.y, 0};
      return true;
    }
    if (!walls) return false;
    hit.t = 32768;
    hit.normal = {1.0f, 0.0f, 0.0f};
    return true;
  }
};

TEST_F(CarSetUp, PlacementRunsStopAtTwelveAttempts) {
  auto car = carfix::LoadKitCar(kHatch);
  ASSERT_NE(car, nullptr);
  // Open ground: one attempt a scale.
  car->ResetState(0.0f, 0, 1);
  // The second argument chooses the run: 0 tries a single scale, 1 goes through three, hence 1 and
  // 3 attempts on open ground.
  EXPECT_EQ(car->lastPlacementAttempts, 1);
  car->ResetState(0.0f, 1, 1);
  EXPECT_EQ(car->lastPlacementAttempts, 3);
  WalledWorld world;
  world.walls = false;
  gBodyWorld = &world;
  car->position.x = car->position.y = 0;
  car->ResetState(0.0f, 1, 1);
  EXPECT_EQ(car->lastPlacementAttempts, 3);
  // Free surroundings must not shift the car, so x stays exactly 0.
  EXPECT_EQ(car->position.x, 0);
  world.walls = true;
  car->ResetState(0.0f, 1, 1);
  // With walls everywhere no attempt can succeed, so the limit of twelve is what ends the search,
  // with three scales or with one.
  EXPECT_EQ(car->lastPlacementAttempts, 12);
  car->ResetState(0.0f, 0, 1);
  EXPECT_EQ(car->lastPlacementAttempts, 12);
  // The world is a local object, so the global pointer must not outlive it.
  gBodyWorld = nullptr;
}

TEST_F(CarSetUp, ResetTurnsToTheHeadingAndLaysOntoTheSurface) {
  auto car = carfix::LoadKitCar(kHatch);
  ASSERT_NE(car, nullptr);
  car->gearIndex = 3;
  car->ResetState(1.5707964f, 0, 1);
  // A quarter turn to the left: the second column, the car's forward y axis, points along -x.
  const float rows[3][3] = {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(car->orientation.m[r][c], rows[r][c], 1e-6f);
  EXPECT_EQ(car->gearIndex, 1);
  EXPECT_EQ(car->race.stopped, 1);
  // 32768 is the middle of the steering word, wheels straight ahead.
  EXPECT_EQ(car->controls[ControlWord::kSteer], 32768);
  EXPECT_EQ(car->controls[ControlWord::kShifterGear], 255);
  // A sloping surface: the body's z axis becomes its normal.
  WalledWorld world;
  world.walls = false;
  world.ground = {0.0f, 0.6f, 0.8f};
  gBodyWorld = &world;
  car->ResetState(0.0f, 0, 1);
  gBodyWorld = nullptr;
  // The normal (0, 0.6, 0.8) has length 1 and appears in the third column. It leans only along y,
  // so the car's x axis keeps its direction.
  EXPECT_NEAR(car->orientation.m[1][2], 0.6f, 1e-5f);
  EXPECT_NEAR(car->orientation.m[2][2], 0.8f, 1e-5f);
  EXPECT_NEAR(car->orientation.m[0][0], 1.0f, 1e-5f);
}

TEST_F(CarSetUp, RaceResetKeepsThePitAndRestBytes) {
  auto car = carfix::LoadKitCar(kHatch);
  ASSERT_NE(car, nullptr);
  // Each field gets a value different from its reset value, so kept and cleared ones can be told
  // apart afterwards.
  car->race.pitPhase = 3;
  car->race.restCounter = 7;
  car->race.bestLap = 9000;
  car->race.lapsDone = 4;
  car->race.takeOver[0] = 2;
  car->fuel = 30.0f;
  car->ResetRaceState();
  EXPECT_EQ(car->race.pitPhase, 3);
  EXPECT_EQ(car->race.restCounter, 7);
  EXPECT_EQ(car->race.bestLap, -1);
  EXPECT_EQ(car->race.lapsDone, 0);
  EXPECT_EQ(car->race.takeOver[0], 255);
  EXPECT_EQ(car->race.option, 3);
  EXPECT_EQ(car->race.raceWord, 2);
  EXPECT_EQ(car->fuel, 0.0f);
  // Percentages above 100 are held at a full tank.
  car->SetFuelPercent(150);
  EXPECT_FLOAT_EQ(car->fuel, car->fuelTankCapacity);
  car->speed = 1.5f;
  car->race.pitPhase = 0;
  // At the same low speed, pit phase 0 allows the request and phase 1 refuses it, so the phase
  // alone decides here.
  EXPECT_TRUE(car->CanRequestReset());
  car->race.pitPhase = 1;
  EXPECT_FALSE(car->CanRequestReset());
}

TEST_F(CarSetUp, DentsMoveTheirContactPointAndNearWheelsUntilRepaired) {
  auto car = carfix::LoadKitCar(kHatch);
  ASSERT_NE(car, nullptr);
  // The contact point nearest the front left wheel.
  const Vec3 fl = car->wheels[2].definedPosition;
  // Squared distances are enough to find the nearest point, so no root is taken.
  int best = 0;
  float bestD = 1e9f;
  for (int i = 0; i < car->contactCount; ++i) {
    const Vec3& p = car->contacts[i].local;
    const float d = (p.x - fl.x) * (p.x - fl.x) + (p.y - fl.y) * (p.y - fl.y) + (p.z - fl.z) * (p.z - fl.z);
    if (d < bestD) bestD = d, best = i;
  }
  const Vec3 before = car->contacts[best].local;
  // Direction (+15/15, 0, 0): pushes along +x.
  car->dents[0] = {static_cast<uint8_t>(best), 255, static_cast<uint16_t>(15u << 11)};
  car->dentCount = 1;
  car->ApplyDents();
  // Strength 255 means the full push of half the wheelbase; a lower strength would move the point
  // less.
  const float h = 0.5f * car->wheelbase;
  EXPECT_NEAR(car->contacts[best].local.x, before.x + h, 1e-4f);
  EXPECT_EQ(car->contacts[best].local.y, before.y);
  // The wheel follows only when it lies less than about a third of the push further along +x than
  // the point. The expectation is worked out from the kit's geometry, so it suits either outcome.
  const bool near = (fl.x - before.x) < 0.333f * h;
  EXPECT_EQ(car->wheels[2].position.x > fl.x, near);
  EXPECT_EQ(car->wheels[1].position.x, car->wheels[1].definedPosition.x);  // far rear right
  car->RepairMeshes(-1, 0);
  EXPECT_EQ(car->dentCount, 0);
  // Compared exactly: the repair restores the saved position and does not subtract the push, which
  // could leave rounding behind.
  EXPECT_EQ(car->contacts[best].local.x, before.x);
  EXPECT_EQ(car->wheels[2].position.x, fl.x);
  // Negative direction fields: (-16/15 .. 1).
  CarDent d{0, 0, static_cast<uint16_t>((16u << 11) | (31u << 6) | (1u << 1))};
  // Each axis is a signed five-bit field divided by 15, at bits 11, 6 and 1: 16 reads as -16, 31
  // as -1 and 1 as 1.
  const Vec3 v = d.Direction();
  EXPECT_FLOAT_EQ(v.x, -16.0f / 15.0f);
  EXPECT_FLOAT_EQ(v.y, -1.0f / 15.0f);
  EXPECT_FLOAT_EQ(v.z, 1.0f / 15.0f);
}

}  // namespace

TEST(CarColourCodes, TheWheelMeshTakesTheLastSpokeColourElseTheFirst) {
  const auto entry = [](const char* code, const char* name, uint8_t red) {
    ColourCodeEntry e;
    e.code[0] = code[0], e.code[1] = code[1];
    // Copies the name with its terminating zero, but never more than the field holds.
    std::memcpy(e.kept, name, std::min<size_t>(std::strlen(name) + 1, sizeof e.kept));
    e.red = red;
    return e;
  };
  Car car;
  car.wheelMesh.colourCodes.rows = car.wheelMesh.colourCodes.width = 1;
  car.wheelMesh.colourCodes.entries = {entry("K_", "", 1)};
  car.wheelMeshData.colourCodes.entries = {entry("M1", "rim", 10), entry("M2", "spoke", 20), entry("M2", "spokes", 30),
                                           entry("M2", "spoke", 40)};
  car.ApplyWheelColourCode();
  // The entries named spoke carry red 20 and 40; the later one wins, over the rim entry in first
  // place too.
  EXPECT_EQ(car.wheelMesh.colourCodes.entries[0].red, 40);
  car.wheelMeshData.colourCodes.entries = {entry("M1", "rim", 10), entry("M2", "hub", 20)};
  car.ApplyWheelColourCode();
  // No spoke is left, so the first entry's 10 replaces the 40 from the previous call.
  EXPECT_EQ(car.wheelMesh.colourCodes.entries[0].red, 10);
}
