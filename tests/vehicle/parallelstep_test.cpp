// The cars of one physics step move on several threads with the results of
// stepping them one after the other in list order, whatever the thread count.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "car_rig.h"
#include "vehicle/bodyeffects.h"
#include "vehicle/car.h"
#include "vehicle/physicsworld.h"
#include "vehicle/stepoutputs.h"

namespace {

using carrig::AddVec;

constexpr int kSteps = 150;

// Two stacks of two cars side by side, each upper car dropped onto the roof
// of the one below and the lower cars' sides pressed together: the first
// upper car is listed before the car it lands on, the second after it, so
// tyre pushes and contact impulses reach a body both before and after that
// body's own step in list order.
struct Stacks {
  carrig::Drive drive;
  Car* cars[4] = {};

  Stacks() {
    Car& a = drive.Add(carrig::Spec(), 0.0f, 0.0f);
    Car& b = drive.Add(carrig::Spec(), 0.0f, 0.0f);
    Car& c = drive.Add(carrig::Spec(), 1.55f, 0.0f);
    Car& d = drive.Add(carrig::Spec(), 1.55f, 0.3f);
    a.position.z += FloatToFixed(1.2f);
    d.position.z += FloatToFixed(1.2f);
    for (Car* car : {&a, &d}) {
      car->PoseContacts();
      car->controls[ControlWord::kThrottle] = 30000;
    }
    cars[0] = &a, cars[1] = &b, cars[2] = &c, cars[3] = &d;
    // Whatever the order AddPhysicsObject left: a, b, c, d.
    drive.list.Clear();
    for (Car* car : cars) drive.list.Add(car);
  }

  uint32_t Crc() const {
    uint32_t crc = 0;
    for (const Car* car : cars) {
      crc = carrig::CarStateCrc(crc, *car);
      crc = AddVec(AddVec(crc, car->force), car->torque);
      crc = AddVec(AddVec(crc, car->impulse), car->angularImpulse);
      crc = AddVec(crc, car->localAcceleration);
    }
    return crc;
  }
};

// The step as it was before the cars moved side by side: each body's whole
// step, one after the other (the rest of the world step has nothing to do
// for four awake cars on a flat world).
void OneAfterTheOther(ObjectList& list) {
  const StepRunning running;
  for (int32_t i = 0; i < list.count; ++i) {
    list.bodies[i]->RepairState();
    list.bodies[i]->ClampSpeeds();
  }
  for (int32_t i = 0; i < list.count; ++i) list.bodies[i]->DetectContacts(SIM_STEP);
  for (int32_t i = 0; i < list.count; ++i) list.bodies[i]->CollideWithWorld(SIM_STEP, 2, ContactPass{list.bodies[i], nullptr});
  const float g = gBodyWorld->Gravity();
  for (int32_t i = 0; i < list.count; ++i) {
    CarSteps().CarBeforeStep(list.bodies[i]);
    list.bodies[i]->Step(SIM_STEP, g);
    CarSteps().CarAfterStep(list.bodies[i]);
  }
}

struct Trace {
  std::vector<uint32_t> crcs;
  int upperOnLower[2] = {0, 0};  // steps with a wheel of a / d on b / c
  int bodyContacts = 0;          // steps with a contact point on another car
};

Trace Drive(int threads) {
  Stacks s;
  SetPhysicsThreadLimit(threads);
  Trace r;
  for (int step = 0; step < kSteps; ++step) {
    if (threads > 0) {
      PhysicsWorldStep(&s.drive.list, 2);
    } else {
      OneAfterTheOther(s.drive.list);
    }
    gStepOutputs.Clear();
    r.crcs.push_back(s.Crc());
    for (int k = 0; k < 2; ++k) {
      const Car& upper = *s.cars[k == 0 ? 0 : 3];
      const RigidBody* lower = s.cars[k == 0 ? 1 : 2];
      bool on = false;
      for (int32_t i = 0; i < upper.wheelCount; ++i) on = on || upper.wheels[i].groundBody == lower;
      r.upperOnLower[k] += on;
    }
    bool touching = false;
    for (const Car* car : s.cars) {
      for (int32_t i = 0; i < car->contactCount; ++i) touching = touching || car->contacts[i].hit.body != nullptr;
    }
    r.bodyContacts += touching;
  }
  SetPhysicsThreadLimit(0);
  return r;
}

TEST(CarsSideBySide, PushesOnABodyBeforeAndAfterItsStepGiveTheOneAfterTheOtherBitsOnAnyThreadCount) {
  const Trace reference = Drive(-1);
  // The scene does what it is for: both upper cars stand on the lower ones
  // and the bodies touch.
  EXPECT_GT(reference.upperOnLower[0], 50);
  EXPECT_GT(reference.upperOnLower[1], 50);
  EXPECT_GT(reference.bodyContacts, 0);
  for (int threads : {1, 2, 4}) {
    const Trace r = Drive(threads);
    ASSERT_EQ(r.crcs.size(), reference.crcs.size());
    for (size_t i = 0; i < r.crcs.size(); ++i) {
      ASSERT_EQ(r.crcs[i], reference.crcs[i]) << threads << " threads, step " << i;
    }
  }
}

// What the cars' steps send is put back into list order: the beginning of
// each car's step, then its end, car after car.
TEST(CarsSideBySide, TheStepsMessagesComeInListOrder) {
  struct Case {
    std::vector<int32_t> first, second;
  };
  const Case cases[] = {
      {{1, 0, 2}, {0, 1, 1}},
      {{0, 0, 0}, {2, 0, 1}},
      {{2, 1}, {0, 0}},
      {{1, 1, 1}, {1, 1, 1}},
  };
  for (const Case& c : cases) {
    gStepOutputs.Clear();
    const uint8_t before[1] = {99};
    gStepOutputs.Send(StepSend::kQueue, before, 1);  // written before the motion: stays first
    const int32_t n = static_cast<int32_t>(c.first.size());
    std::vector<int32_t> expected = {99};
    for (int pass = 0; pass < 2; ++pass) {
      for (int32_t i = 0; i < n; ++i) {
        const int32_t runs = (pass == 0 ? c.first : c.second)[static_cast<size_t>(i)];
        for (int32_t k = 0; k < runs; ++k) {
          const uint8_t tag[1] = {static_cast<uint8_t>(10 * i + 5 * pass + k)};
          gStepOutputs.Send(StepSend::kQueue, tag, 1);
        }
      }
    }
    for (int32_t i = 0; i < n; ++i) {
      for (int pass = 0; pass < 2; ++pass) {
        const int32_t runs = (pass == 0 ? c.first : c.second)[static_cast<size_t>(i)];
        for (int32_t k = 0; k < runs; ++k) expected.push_back(10 * i + 5 * pass + k);
      }
    }
    gStepOutputs.InterleaveRuns(1, c.first.data(), c.second.data(), n);
    std::vector<int32_t> got;
    for (int32_t m = 0; m < gStepOutputs.messageCount; ++m) got.push_back(gStepOutputs.messages[m].bytes[0]);
    EXPECT_EQ(got, expected);
  }
  gStepOutputs.Clear();
}

}  // namespace
