// What one body's step does to other bodies, held until it can be applied.
//
// A car's motion runs beside the other cars' (vehicle/physicsworld.cpp);
// its contact impulses and the pushes of its tyres and rims on other bodies
// go into its own list in the order it makes them, and the physics world
// step applies the lists in the physics list's order once every car has
// moved. Applied at once, a list has the effect of the direct writes it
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

// Applies one effect to its body.
void ApplyBodyEffect(const BodyEffect& e);
// A contact impulse J, reaching `other` at `at`: into the list when there is
// one, else straight into the body.
void AddContactImpulse(BodyEffects* effects, RigidBody& other, const Vec3& J, const FixedVec3& at);
// A tyre's or rim's push v (an impulse already scaled by the step) at `at`.
void AddWheelPush(BodyEffects* effects, RigidBody& body, const Vec3& v, const FixedVec3& at);
