// How a rigid body moves and touches things in one 0.01 s step. The
// operations are members of RigidBody (vehicle/rigidbody.h); this header
// holds the globals they share with the physics world step and describes the
// sequence.
//
// Per step, driven by the physics world step (vehicle/physicsworld.h):
//   DetectContacts  every listed body, in list order: impulses received from
//                   other bodies and poles are applied, the pose at the end of
//                   the step is predicted and every contact point's ray (from
//                   the predicted centre of mass out to the point) is set up.
//   CollideWithWorld every listed body: the rays are cast once, in 16.16
//                   integer arithmetic, against the world objects near the
//                   body (or, with none near, the ground plane z = 0) and the
//                   other listed bodies; the hits become contacts.
//   Step            every listed body: 20 sub-steps of penalty-spring contact
//                   forces with anchored friction, drag, gravity and
//                   integration; an owned body then sleeps or wakes by its
//                   speed (|v| > 0.02 m/s wakes it); an awake body commits its
//                   displacement (FinishStep).
//                   A car's step runs in three parts (RigidBody::BeginStep,
//                   StepMotion, EndStep): the cars' motion runs side by side
//                   on worker threads, and what it does to other bodies waits
//                   in each car's own list until the physics world step
//                   applies the lists in list order.
// Impulses that a body receives from other bodies during a step are applied
// at its next DetectContacts.
//
// Without a track world (gBodyWorld null) there are no poles, no world
// objects and no body-to-body contacts: the collision pass tests the ground
// plane only.
//
// Main thread only, but for the cars' StepMotion.
#pragma once

#include <cstdint>

class RigidBody;

// Body-to-body contacts are skipped while this is set (a remote car stepped
// on its own).
extern uint8_t gSoloStepping;

// At most this many poles and world objects are taken near one body per
// step; the rest are ignored for that step.
inline constexpr int kMaxContactCandidates = 64;
// Sub-steps of one step.
inline constexpr int kBodySubSteps = 20;
// An owned body wakes above this squared speed (0.02 m/s) and sleeps below it.
inline constexpr float kWakeSpeedSquared = 0.0004f;
