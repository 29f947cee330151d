// The rigid body: a set of contact points (corners) with optional triangles
// spanned between them, colliding by penalty springs.
//
// Every contact point that has sunk into something gets a spring-damper force
// along the surface normal and an anchored friction spring, evaluated in 20
// sub-steps of each 0.01 s step (vehicle/contacts.h). Positions are 16.16
// fixed point (65536 = 1 m) so that a body can be anywhere on a large track
// without float error; orientation, velocity and everything relative to the
// body are floats. x and y span the ground plane, z points up.
//
// Cars derive from RigidBody and override its virtual operations; the movable
// placed objects of a track world own a plain RigidBody.
//
// Creation: construct (or derive), AllocateGeometry and fill the contact
// points and triangles (triangle corners counter-clockwise seen from outside,
// local normal pointing out), Init, the three material values, ComputeBounds,
// the mass properties (ComputeMassFromTriangles, or mass, centre of mass and
// inertia set directly followed by UpdateInverseInertia), orientation and
// position, then ResetMotion and PoseContacts.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "base/fixedmath.h"
#include "vehicle/bodyeffects.h"

class RigidBody;

// How far the first part of a body's step went (RigidBody::BeginStep).
enum class StepSplit : uint8_t {
  kWhole,   // not split: the body's Step runs whole, in list order
  kEnded,   // the step ended in its first part
  kRested,  // the step ended by putting the body to rest: the impulses that
            // other bodies gave it before its place in the list are dropped
  kMotion,  // the motion follows (StepMotion), then its effects and EndStep
};

// The ray of one contact point and its best hit. The ray runs from the
// predicted centre of mass out to the point: the segment from origin -
// direction to origin is searched, and a crossing lies at origin - t *
// direction.
struct ContactHit {
  FixedVec3 origin;     // 16.16: the contact point's predicted world position
  FixedVec3 direction;  // 16.16: from the predicted centre of mass to the point
  FixedVec3 point;      // 16.16: the hit point
  Vec3 normal;          // the surface normal at the hit
  const void* surface;  // the track surface record hit; null for bodies and the ground plane
  RigidBody* body;      // the body hit; null for world surfaces
  int32_t t;            // 16.16 fraction counted back from the origin; 0 = no hit
  int32_t extra;        // filled by some world objects (a driving surface: its checkpoint number)

  // Every word to 0.
  void Clear();
  // The ground plane z = 0: with direction z < -64 and origin z strictly
  // between direction z and 0, t = (origin z << 16) / direction z; a larger t
  // than the stored one replaces the hit with normal (0, 0, 1) and the hit
  // point (origin x, origin y, 0).
  void TestGroundPlane();
};

// Contact kinds.
inline constexpr uint8_t kContactNone = 0;
inline constexpr uint8_t kContactSolid = 1;    // another body, the ground, a solid surface
inline constexpr uint8_t kContactSurface = 2;  // a surface whose flag bit 0 is set

// Force states.
inline constexpr uint8_t kForceNone = 0;
inline constexpr uint8_t kForceGrowing = 1;  // penetration growing
inline constexpr uint8_t kForceHolding = 2;  // penetration no longer growing

struct ContactPoint {
  Vec3 local;           // body frame; kept by Reset
  Vec3 force;           // world, N: the last sub-step's contact force
  Vec3 anchor;          // world offset of the friction anchor from the step's start position, m
  float previousDepth;  // m
  uint8_t forceState;
  uint8_t sliding;      // friction at its limit in the last sub-step
  uint8_t kind;
  ContactHit hit;
  // Metres, relative to the body's fixed-point position.
  Vec3 previousPoint, currentPoint, subPoint;
  float previousGrip, currentGrip, subGrip;
  Vec3 previousNormal, currentNormal, subNormal;

  // Everything but the local position to 0.
  void Reset();
};

struct BodyTriangle {
  Vec3 localNormal;
  Vec3 worldNormal;  // orientation * local normal, refreshed with the predicted pose
  ContactPoint* corners[3];
  // Read by the ray test: the world normal in 16.16, made with it; all zero
  // (no ray can hit) while the world normal is not finite.
  FixedVec3 fixedNormal;
};

// Bounds indices.
inline constexpr int kBoundMaxY = 0, kBoundMinY = 1, kBoundMaxX = 2, kBoundMinX = 3;

// Body guards: speeds beyond these are taken as broken state and clamped.
inline constexpr float kMaxBodySpeed = 1000.0f;  // m/s
inline constexpr float kMaxBodySpin = 500.0f;    // rad/s
// Geometry limits of one body.
inline constexpr int32_t kMaxBodyContacts = 4096;
inline constexpr int32_t kMaxBodyTriangles = 8192;

class RigidBody {
 public:
  RigidBody();
  RigidBody(const RigidBody&) = delete;
  RigidBody& operator=(const RigidBody&) = delete;

  // --- Virtual operations, in slot order -----------------------------------
  // 0 for a plain body (a car answers 1, a figure bone 2).
  virtual int32_t TypeId() const;
  // Casts the contact rays against a world object: a point above the centre
  // of mass uses `upper`, a lower point in the forward half (y > 0)
  // `lowerFront`, any other `lowerRear`.
  virtual void VisitContacts(void* object, uint8_t upper, uint8_t lowerFront, uint8_t lowerRear);
  // Casts the rays that face the other body (offset: 16.16 from this body's
  // predicted position to the other's) against its triangles.
  virtual void ContactBody(RigidBody* other, const FixedVec3& offset);
  // The ground plane test of every contact ray.
  virtual void CollideWithGround();
  // Turns the hits of the collision pass into contacts; `pass` as for
  // CollideWithWorld.
  virtual void ProcessContactEvents(const ContactPass& pass);
  // One step of dt seconds under gravity g (m/s^2 along z).
  virtual void Step(float dt, float gravity);
  // The pre-step: impulses, pole contacts, predicted pose, contact rays.
  virtual void DetectContacts(float dt);
  // Commits the step's displacement to the fixed-point position.
  virtual void FinishStep();
  // Frees the owned geometry.
  virtual ~RigidBody();
  // The step in three parts, for a body whose motion may run beside other
  // bodies' (the physics world step): BeginStep in list order, StepMotion on
  // any thread touching only the body's own state (its effects on other
  // bodies go into StepEffects), EndStep in list order after the effects.
  // A plain body answers kWhole and is stepped whole.
  virtual StepSplit BeginStep(float dt, float gravity);
  virtual void StepMotion();
  virtual void EndStep();
  virtual BodyEffects* StepEffects();

  // --- Set-up ---------------------------------------------------------------
  // Stores the two flags and the owner; zeroes centre of mass, inertia and
  // mass.
  void Init(uint8_t collidesWithBodiesFlag, uint8_t awakeFlag, void* ownerObject);
  // Owned arrays of the given sizes (contact points zeroed, triangles with
  // null corners), replacing the current ones. False, with the geometry
  // left empty, for a negative count or one above the limits.
  bool AllocateGeometry(int32_t contactPoints, int32_t triangleCount);
  // Both arrays empty without freeing (for a derived class that keeps its own).
  void ClearGeometry();
  // Frees both arrays and empties them.
  void FreeGeometry();
  void ComputeBounds();
  // Mass properties from the triangles with the given area density (kg/m^2),
  // added onto what the body holds; also sets the radius.
  void ComputeMassFromTriangles(float areaDensity);
  // The inverse inertia from the inertia tensor. A singular tensor (no
  // triangles, all corners collinear) or one whose inverse is not finite
  // gives the zero matrix: the body then does not turn.
  void UpdateInverseInertia();
  void ResetMotion();
  // Brings the contact points and triangles to the current pose: the
  // predicted pose := the current one, every contact ray set up for it (as
  // DetectContacts does, with the hit cleared) and every triangle's world
  // normal refreshed. A new body that starts asleep needs this, since
  // DetectContacts leaves a sleeping body's rays alone.
  void PoseContacts();
  // The contact rays and world triangle normals of the predicted pose.
  void PlaceAtPredictedPose();
  // Every triangle's world normal (and its 16.16 form) for this orientation.
  void RefreshTriangleNormals(const Mat3& turn);

  // --- Tests ----------------------------------------------------------------
  // Rough overlap of the other body with this one's x-y bounds (predicted
  // positions; z not tested).
  bool MayOverlap(const RigidBody& other) const;
  // Is the point (16.16 x, y) near the body, allowing `margin` whole metres
  // and one second of closing speed?
  bool IsNearPoint(int32_t x, int32_t y, int32_t margin) const;
  // Ray against this body's triangles (16.16 origin and direction); a hit with
  // larger t replaces the record's.
  void IntersectTriangles(const FixedVec3& origin, const FixedVec3& direction, ContactHit& hit);

  // --- Contacts and motion (vehicle/contacts.cpp) --------------------------
  // The collision pass of one body: world objects or the ground plane, then
  // the other listed bodies, then the contact events. `collect` is the
  // physics step's last-step flag.
  // `pass` names the car whose pass this is and where the pass's effects on
  // other bodies go (vehicle/bodyeffects.h); by default none and at once.
  void CollideWithWorld(float dt, int32_t collect, const ContactPass& pass);
  void CollideWithWorld(float dt, int32_t collect);
  // One force sub-step of length h: contact springs and friction. The
  // impulses on other bodies go into `effects` when given, else straight in.
  // With `settleUntouched` false (a sub-step before the step's last) a
  // point that touches nothing and holds no force is passed over: only the
  // step's last sub-step moves its anchor along with the body.
  void ApplyContactForces(float h, BodyEffects* effects = nullptr, bool settleUntouched = true);
  // One motion sub-step of length h.
  void Integrate(float h);

  // --- Guards ---------------------------------------------------------------
  // Mass, inverse inertia, centre of mass and material values are finite,
  // the mass is above 0, the material values are not negative and the
  // geometry arrays exist for their counts.
  bool HasUsableMass() const;
  // When a float of the motion state (velocity, angular momentum, impulses,
  // orientations, displacement, contact state) is infinite or not a number:
  // the motion is reset (ResetMotion and PoseContacts, with a broken
  // orientation replaced by the identity; the touched, enabled and moved-time
  // values are kept) and the answer is true.
  bool RepairState();
  // Limits the speed to kMaxBodySpeed and the turn rate to kMaxBodySpin.
  void ClampSpeeds();
  // 1 / mass, or 0 for a mass that is not above 0.
  float InverseMass() const;
  // World angular velocity R I^-1 R^T L.
  Vec3 AngularVelocity() const;

  // --- Fields ---------------------------------------------------------------
  uint8_t collidesWithBodies = 0;  // only such bodies are tested against other bodies
  uint8_t awake = 0;               // an awake body integrates its motion
  uint8_t touched = 0;             // an awake body touched it in this step
  uint8_t enabled = 0;             // set by ResetMotion; 0: no collision pass
  int32_t movedTime = 0;           // hundreds of steps since an owned object first moved
  float radius = 0.0f;             // largest distance of a contact point from the origin, m
  float mass = 0.0f;               // kg
  float bounds[4] = {};            // largest y, smallest y, largest x, smallest x (each includes 0)
  Vec3 centreOfMass = {};          // body frame
  Mat3 inertia = {};               // about the centre of mass, body frame
  Mat3 inverseInertia = {};
  FixedVec3 position = {};         // 16.16, world: the body origin
  Mat3 orientation;                // world vector = R body vector
  Vec3 displacement = {};          // metres moved since the step began, not yet committed
  Vec3 velocity = {};              // m/s
  Vec3 angularMomentum = {};       // world frame
  FixedVec3 predictedPosition = {};
  Mat3 predictedOrientation;
  Vec3 force = {}, torque = {};                  // sub-step accumulators
  Vec3 impulse = {}, angularImpulse = {};        // from other bodies and poles, applied in DetectContacts
  float stiffness = 0.0f;       // N/m
  float frictionFactor = 0.0f;
  float damping = 0.0f;         // N s/m
  int32_t contactCount = 0;
  ContactPoint* contacts = nullptr;  // owned
  int32_t triangleCount = 0;
  BodyTriangle* triangles = nullptr;  // owned
  void* owner = nullptr;  // the owning world object; null for cars and figure bones
};
