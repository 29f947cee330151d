// The car's entries of the physics world step: the rest test of a resting
// car, the slipstream each car gathers before its step, the step counter,
// the resting step and the near-object list.
#include <cstdlib>

#include "services/session.h"
#include "vehicle/car.h"

namespace {

// Yields null for a null body as well as for one of another type, so the one test in each override
// covers both. The cast relies on type id 1 being used by Car alone.
Car* AsCar(RigidBody* body) { return body && body->TypeId() == 1 ? static_cast<Car*>(body) : nullptr; }

class OwnCarSteps final : public CarStepProvider {
 public:
  bool CarStaysResting(RigidBody* body) override {
    Car* car = AsCar(body);
    if (!car) return false;
    // The change in control activity since the stored value must stay strictly inside 512 either
    // way. With 1000 stored, a present value of 1511 still rests and 1512 does not.
    const int32_t diff = ControlActivity(car->controls.words) - car->race.storedActivity;
    return car->controls[ControlWord::kIgnition] == 0 && car->speed == 0.0f && car->engine.speed == 0.0f && diff < 512 &&
           diff > -512;
  }

  void CarWoken(RigidBody* body) override {
    if (Car* car = AsCar(body)) car->race.restCounter = 0;
  }

  // Adds to airVelocity and wakeFactor without clearing them, so several cars ahead sum up and a
  // second call in the same step would count them twice.
  void CarBeforeStep(RigidBody* body) override {
    Car* car = AsCar(body);
    if (!car) return;
    const int32_t count = Session().ParticipantCount();
    for (int32_t s = 0; s < count; ++s) {
      Car* other = AsCar(Session().ParticipantCar(s));
      if (!other || other == car || !other->enabled) continue;
      const float w = SlipstreamWeight(other->wake, other->predictedPosition, car->predictedPosition);
      // Written as a negation so that a weight that is not a number is skipped too.
      if (!(w > 0.0f)) continue;
      for (int i = 0; i < 4; ++i) {
        CarAeroSetup& r = car->aeroRecords[i];
        if (!(r.flags & kAeroActive)) continue;
        const float wi = w * r.wake;
        r.airVelocity.x += wi * other->wake.velocity.x;
        r.airVelocity.y += wi * other->wake.velocity.y;
        r.airVelocity.z += wi * other->wake.velocity.z;
        // Only the last record feeds wakeFactor, so each other car counts at most once, and not at
        // all while that record is inactive.
        if (i == 3) car->wakeFactor += wi;
      }
    }
  }

  void CarAfterStep(RigidBody* body) override {
    if (Car* car = AsCar(body)) car->stepCounter += 1;
  }

  void CarRestingStep(RigidBody* body) override {
    Car* car = AsCar(body);
    if (!car) return;
    car->UpdateSignalTimers();
    if (!car->parked) {
      const int32_t slot = car->PlayerRow();
      if (slot >= 0) car->ApplyDriverSwitches(slot);
    }
    car->RestingStep();
    car->stepCounter += 1;
  }

  void CarClearNearObjects(RigidBody* body) override {
    if (Car* car = AsCar(body)) car->nearObjectCount = 0;
  }

  void CarAddNearObject(RigidBody* body, void* object) override {
    Car* car = AsCar(body);
    if (!car || !object) return;
    // The count is used as an index below, so both ends are checked; objects beyond the limit are
    // dropped.
    if (car->nearObjectCount < 0 || car->nearObjectCount >= kCarMaxNearObjects) return;
    // Only objects that reach below the car's top.
    BodyWorld* world = gBodyWorld;
    if (!world) return;
    // Added in 64 bits, since a high position plus the radius could overflow 32.
    const int64_t top = int64_t{car->predictedPosition.z} + FloatToFixed(car->radius);
    if (world->ObjectHeightValue(object) >= top || world->ObjectNoNear(object) != 0) return;
    car->nearObjects[car->nearObjectCount++] = object;
  }
};

}  // namespace

CarStepProvider& CarOwnSteps() {
  static OwnCarSteps steps;
  return steps;
}
