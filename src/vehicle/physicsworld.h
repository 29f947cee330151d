// The physics world step: one call advances every simulated body by 0.01 s,
// the cars of the race and the movable world objects that something has come
// near.
//
// The set of bodies is kept small: a car that stands still with unchanged
// controls is left out of the list (it rests) and only runs its timers; a
// world object's body enters the list when a listed body comes near it and
// leaves it again when it sleeps; every 100 steps objects that have been
// knocked about are put back to their placements once nobody is near. The
// step ends by writing one 10 ms block of car sound.
//
// Called on the main thread; the cars' motion runs on a fixed pool of
// worker threads inside the step (PhysicsThreadCount).
#pragma once

#include <cstdint>

#include "base/fixedmath.h"
#include "vehicle/controlwords.h"

class RigidBody;

inline constexpr int32_t kMaxPhysicsObjects = 80;
// The refusal message is armed again once the list holds this many or fewer.
inline constexpr int32_t kPhysicsWarningRearm = 32;
// Resting cars kept by one step (the race has at most 32 participants).
inline constexpr int32_t kMaxRestingCars = 48;
// Bodies (other than cars, figures and typed bodies) outside these heights
// (16.16) leave the list.
inline constexpr int32_t kPhysicsFloorZ = -1310720;   // -20 m
inline constexpr int32_t kPhysicsCeilingZ = 5242880;  // 80 m

// The bodies simulated in one game session (reached through gPhysicsList).
struct ObjectList {
  // While 1, the first refusal of a body because the list is full shows the
  // message once; cleared by that message, set again by the step whenever the
  // list holds 32 bodies or fewer.
  uint32_t warning;
  int32_t count;
  RigidBody* bodies[kMaxPhysicsObjects];  // unordered

  // Count 0, warning flag 0.
  void Clear();
  // Warning flag 1, count 0, then the car of every participant slot that has
  // one.
  void CollectCars();
  // Appends the body: 1, or 0 when 80 are listed or the body cannot be
  // simulated (HasUsableMass). No duplicate test, no contact set-up.
  int32_t Add(RigidBody* body);
  // 1 when found (later entries move down one place, order kept), else 0.
  int32_t Remove(RigidBody* body);
  // Adds B when the predicted positions are closer than the sum of the radii
  // (strictly) and MayOverlap holds both ways: 1 when B was added.
  int32_t TryAddPair(RigidBody* listed, RigidBody* other);
  // 1 when no other listed, awake body is within the sum of the radii of this
  // one (predicted positions, strictly) with MayOverlap both ways.
  int32_t IsClearOf(const RigidBody* body) const;
  // The index of the body in the list, -1 when not listed.
  int32_t IndexOf(const RigidBody* body) const;
};

extern ObjectList* gPhysicsList;
void SetPhysicsList(ObjectList* list);
void ClearPhysicsList();

// 1 when added: 0 for a body already listed or one that cannot be simulated;
// with 80 listed, 0 and, when the warning flag is set, the error message
// "Too many physics objects" (the flag is then cleared). An added body's
// DetectContacts (0.01) runs at once so that its predicted pose exists for
// the rest of the step.
int32_t AddPhysicsObject(ObjectList* list, RigidBody* body);

// The threads that move the cars of one step: as many as the processors
// this process may run on, at most `cars`, at most the limit set (0: no
// limit; 1: every car on the calling thread). The results are the same bits
// whatever the count.
void SetPhysicsThreadLimit(int32_t threads);
int32_t PhysicsThreadCount(int32_t cars);

// One step of 0.01 s. lastStep: 0 more steps follow in this frame, 1 the last
// of several, 2 the only one; passed on to every body's collision pass and to
// the sound block.
void PhysicsWorldStep(ObjectList* list, int32_t lastStep);

// ---------------------------------------------------------------------------
// Rest rules of a car. The car's own step calls its ReadyToRest and PutToRest
// for every car that is not a showroom car; these are the parts that work on
// the body and on plain values.

// A car's control activity: the sum of control words 0, 1, 2, 11 and 12 plus
// 1024 when any of words 3, 4, 9 or 10 is not 0.
int32_t ControlActivity(const uint16_t words[kControlWordCount]);

struct CarRestInputs {
  uint8_t engineRunning;
  float speed;          // m/s
  float engineSpeed;    // rad/s
  Vec3 localAccel;      // g
  uint8_t pitPhase;     // 0: no pit phase under way
  uint8_t pitLaneState;
};
// Car::ReadyToRest: the engine is not running, speed < 0.05 m/s, engine
// speed < 1 rad/s, each acceleration component below 0.2 g in magnitude, no
// pit phase under way or pit-lane state 4, and gPhysicsList exists and is
// clear of the car. Then the rest counter counts up and at 100 is cleared
// with the answer 1; any failed condition clears it.
int32_t ReadyToRest(uint8_t& restCounter, const CarRestInputs& in, const RigidBody* car);
// The body part of Car::PutToRest: awake 0; velocity, angular momentum,
// impulse and angular impulse 0.
void PutBodyToRest(RigidBody& body);

// ---------------------------------------------------------------------------
// Slipstream. A car's wake, set by its DetectContacts.
struct CarWake {
  Vec3 velocity;     // the wake velocity vector, m/s
  Vec3 direction;    // unit vector: the direction in which the air leaves the car
  float halfWidth;   // m
  float lengthDown;  // m, downstream
  float lengthUp;    // m, upstream (negative)
  float strength;
};
// The slipstream weight that the wake of a car with predicted position
// `source` gives a car with predicted position `target`: (1 - f) times the
// wake strength inside the wake's ellipse (f < 1), 0 outside it and when the
// wake is 30 degrees or more from level (|direction z| >= 0.5). The caller
// multiplies it by each aerodynamic record's wake coefficient.
float SlipstreamWeight(const CarWake& wake, const FixedVec3& source, const FixedVec3& target);
