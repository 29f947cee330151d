// What one body's step does to other bodies, held until it can be applied.
//
// A car's collision pass and its motion run beside the other cars'
// (vehicle/physicsworld.cpp); the touched flags and lesson and hot-lap
// reports of its collision pass, and its contact impulses and the pushes of
// its tyres and rims on other bodies, go into its own list in the order it
// makes them, and the physics world step applies the lists in the physics
// list's order once every car has run the pass. Applied at once, a list has the effect of the direct writes it
// stands for, so a body stepped alone (or a test's wheel without a list)
// gives the same bits either way.
#pragma once

#include <cstdint>
#include <vector>

#include "base/fixedmath.h"

class RigidBody;

struct BodyEffect {
  enum Kind : uint8_t {
    kImpulse,  // a contact impulse J at a point: impulse -= J, about the predicted position
    kPush,     // a tyre's or rim's push: force += v, about the position
    kTouch,    // the collision pass touched the body: touched = 1
    kLessonContact,  // a contact of the lesson's car: the lesson fails
    kWallHits,       // three wall contacts: the hot lap is invalidated while its check is on
  };
  RigidBody* body;
  Vec3 v;
  FixedVec3 at;
  Kind kind;
};

struct BodyEffects {
  // The effects in the order they were made; kept between steps so that a
  // step allocates nothing once the list has grown to its size.
  std::vector<BodyEffect> list;

  void Clear() { list.clear(); }
  void Add(BodyEffect::Kind kind, RigidBody* body, const Vec3& v, const FixedVec3& at) {
    list.push_back({body, v, at, kind});
  }
};

// The collision pass of one body: the car it is (null for other bodies and
// for a car stepped on its own) and where its effects on other bodies and on
// the session go (null: at once).
struct ContactPass {
  RigidBody* car = nullptr;
  BodyEffects* effects = nullptr;
};

// Applies one effect to its body (or to the session).
void ApplyBodyEffect(const BodyEffect& e);
// A collision pass's effect: into the pass's list, or applied at once.
void AddPassEffect(const ContactPass& pass, BodyEffect::Kind kind, RigidBody* body);
// A contact impulse J, reaching `other` at `at`: into the list when there is
// one, else straight into the body.
void AddContactImpulse(BodyEffects* effects, RigidBody& other, const Vec3& J, const FixedVec3& at);
// A tyre's or rim's push v (an impulse already scaled by the step) at `at`.
void AddWheelPush(BodyEffects* effects, RigidBody& body, const Vec3& v, const FixedVec3& at);
