// One wheel of a car: its fixed parameters (position, spring, dampers, brake,
// mass), the suspension kinematics that place the hub for the current
// travel, the tyre's thermal and wear state over sixteen tread segments, the
// inflation, the damage of the suspension, and the contact and force state
// that the tyre force model reads and writes every sub-step.
//
// Car frame: x to the side, y forward, z up, metres. The force model works
// in the float world frame of the physics step (metres relative to the car
// body's fixed-point position).
#pragma once

#include <cstdint>

#include "base/simmath.h"

#include "base/fixedmath.h"
#include "services/forcevector.h"
#include "vehicle/rigidbody.h"
#include "vehicle/tyre.h"

struct DataFile;
class RigidBody;
struct TyreSubStep;

inline constexpr float kReferenceTemperature = 293.15f;  // 20 C, the surroundings
inline constexpr float kOverheatTemperature = 473.15f;   // 200 C
inline constexpr float kAtmosphericPressure = 101387.56f;
inline constexpr float kRubberHeat = 910.0f;   // J/(kg K)
inline constexpr float kRubberDensity = 2000.0f;
inline constexpr float kAirHeat = 1005.0f;
inline constexpr float kRimHeat = 1000.0f;
inline constexpr float kRimDensity = 2700.0f;

// Set while a remote car is simulated forward from a received state: the
// tyres then gain no heat, no wear and no dirt.
extern uint8_t gResimulatingRemoteCar;

struct TreadZone {
  float depth = 0.0f;        // m
  float heat = 0.0f;         // J, tread layer
  float surfaceHeat = 0.0f;  // J, thin surface layer
};

struct TreadSegment {
  TreadZone zones[3];
  float carcassHeat[2] = {};  // J, one for each half
  float dirt = 0.0f;          // 0..0.16
};

// Display byte indices.
inline constexpr int kDisplayZone0 = 0;   // three tread zone codes
inline constexpr int kDisplayAir = 3;
inline constexpr int kDisplayCarcass0 = 4;  // two
inline constexpr int kDisplayRim = 6;
inline constexpr int kDisplaySpare = 7;
inline constexpr int kDisplayDepth0 = 8;  // three, 0 worn .. 7 new
inline constexpr int kDisplayDirt = 11;

// Damage state bytes.
inline constexpr int kDamageSpring = 0, kDamageArm2 = 1, kDamageArm1 = 2, kDamageToe = 3;
inline constexpr uint8_t kDamageIntact = 0, kDamageReceived = 1, kDamageHere = 2, kDamageAtLimit = 3;

// What the tyre model's sub-steps take from their step: the tyre's and the
// ground's rows, the shape's measures, the pressure and the stiffness that
// follows it, and the quotients of constants. PrepareTyreStep sets them
// once a step; a sub-step that finds the ground's kind or the destroyed
// flag changed (a reset, a tyre destroyed within the step) sets them anew.
struct TyreStepValues {
  const TyreShape* shape;
  bool full;  // full detail: the steering moment is summed
  bool oneSegment;
  bool tyreWork;  // the tread gains heat, wear and dirt
  bool loose;
  float dt, invDt, gravity;
  float r, w, hw, sidewall, d0, bottoming, minDepth;
  const TyreTypeRow* type;
  const SurfaceRow* surface;
  const GripCurveTable* longCurve;
  const GripCurveTable* latCurve;
  float optimumKelvin;
  // Pressure, carcass stiffness and the sidewall's force limit.
  float p, K, Fc;
  // Dirt wiped by load and by sliding, and gained on loose ground, per
  // zone area; the spin gained per torque.
  float dirtWipe, dirtScrub, dirtGain, dtOverInertia;
  // Reciprocals of the step's divisors: the sub-step, the radius, twice the
  // radius, the sub-step times the radius, the tread width, the stiffness,
  // twice the radius times the stiffness, the wheel's mass and the grip
  // curves' sample steps; the low-detail friction factor of the pressure.
  float invR, invTwoR, invDtR, invW, invK, invTwoRK, invMass, longInvStep, latInvStep, pressureGrip;
  uint32_t surfaceKind;
  uint8_t tyreDestroyed;
};

struct CarWheel {
  // --- Suspension and wheel parameters (car set-up) ------------------------
  float rideHeightReduction = 0.0f;
  float springRate = 0.0f;    // N/m
  float bumpRate = 0.0f;      // N per m/s
  float reboundRate = 0.0f;   // N per m/s
  float inertia = 0.0f;       // kg m^2
  float maxBrakeTorque = 0.0f;
  float toe = 0.0f;           // rad
  float maxTravel = 0.0f;
  float mass = 0.0f;          // kg
  float frictionLimit = 0.0f;  // normal load x friction coefficient
  float side = 0.0f;           // +1, -1 or 0
  float nominalLateral = 0.0f;
  float rimHeat = 0.0f;        // J
  float airHeat = 0.0f;        // J
  float coldPressure = 0.0f;   // gauge, Pa
  float airMass = 0.0f;        // kg

  // --- Tread -----------------------------------------------------------------
  TreadSegment tread[kTyreSegments];

  // --- Display values --------------------------------------------------------
  float zoneDepths[3] = {};  // penetration of the three zones of the contact
  uint8_t display[12] = {};

  // --- Identity and position ---------------------------------------------------
  uint32_t driven = 0;
  uint32_t axle = 0;        // 0 rear, 1 front
  uint32_t wheelIndex = 0;  // side index + 2 axle
  Vec3 definedPosition = {};
  Vec3 position = {};
  float unnamed[3] = {};

  // --- Suspension kinematics ---------------------------------------------------
  uint32_t suspensionType = 0;
  float armRestAngle = 0.0f;
  float camberCos = 1.0f, camberSin = 0.0f;
  Vec3 mount[3] = {};         // mount points 1, 2, 3 (x mirrored by side)
  Vec3 armVector = {};        // x and z only
  Vec3 steeringAxis = {0.0f, 0.0f, 1.0f};
  Vec3 spinAxis = {1.0f, 0.0f, 0.0f};
  Vec3 contactOffset = {};    // hub to the lowest point of the unloaded tyre
  Vec3 travelDirection = {0.0f, 0.0f, 1.0f};
  Vec3 hub = {};              // car frame

  // --- Damage and limits -------------------------------------------------------
  float verticalLoadLimit = 0.0f;
  float verticalDamageRate = 0.06f;
  float lateralLoadLimit = 0.0f;
  float lateralDamageRate = 1.2f;
  float springSet = 0.0f;
  float arm2Bend = 0.0f;
  float arm1Bend = 0.0f;
  float damageSpare = 0.0f;
  uint8_t damage[4] = {};
  uint8_t tyreDestroyed = 0;

  // --- Dynamic state -------------------------------------------------------------
  int32_t skidMark = -1;
  uint32_t surfaceKind = 0;
  uint32_t unnamedWord = 0;
  float steeringAngle = 0.0f;
  float rotationAngle = 3.1415927f;
  float slipLimit = 1.0f;
  float displayedSlipLimit = 1.0f;
  float pressure = kAtmosphericPressure;  // current gauge pressure, Pa
  float angularVelocity = 0.0f;
  float rotation = 0.0f;  // of the current sub-step, rad
  float travel = 0.0f;    // 0 = fully extended
  float travelVelocity = 0.0f;
  float antiRollForce = 0.0f;
  float wheelTorque = 0.0f;
  void* farModel = nullptr;  // the wheel drawing's far-distance model (not owned here)

  Vec3 force = {};            // on the wheel; applied to the body at the hub
  Vec3 rollingDirection = {};
  Vec3 previousLowestPoint = {};
  Vec3 contactPoint = {};
  Vec3 treadDeflection = {};
  Vec3 softAnchor = {};

  float combinedSlip = 0.0f;
  float displayedSlip = 0.0f;
  float normalForce = 0.0f;
  float contactWidth = 0.0f;
  float contactLength = 0.0f;
  float curveValue = 0.0f;
  float radialDeflection = 0.0f;
  float camberSine = 0.0f;
  float longitudinalDeflection = 0.0f;
  float lateralDeflection = 0.0f;
  float friction = 0.0f;

  uint8_t hadContact = 0;
  uint8_t groundContact = 0;
  uint8_t rimActive = 0;
  uint8_t rimContact = 0;

  // Contact inputs, written by the car's contact update; the force model
  // reads the sub-step values (groundPoint, groundNormal, subGrip, subRim*).
  FixedVec3 groundPosition = {};
  const void* groundSurface = nullptr;
  RigidBody* groundBody = nullptr;
  Vec3 groundPoint = {}, previousGroundPoint = {};
  Vec3 groundNormal = {}, previousGroundNormal = {};
  float previousGrip = 0.0f, currentGrip = 0.0f, subGrip = 0.0f;
  FixedVec3 rimPosition = {};
  Vec3 rimContactNormal = {};
  RigidBody* rimBody = nullptr;
  // Where the pushes on groundBody and rimBody go (the stepping car's list);
  // null: straight into the body.
  BodyEffects* bodyEffects = nullptr;
  Vec3 rimPoint = {}, previousRimPoint = {}, subRimPoint = {};
  Vec3 rimNormal = {}, previousRimNormal = {}, subRimNormal = {};
  float rimFriction = 0.0f;

  // Memory of the rim contact (read by the tyre force model).
  Vec3 rimAnchor = {};
  float previousRimPenetration = 0.0f;

  // --- The wheel rays of the car's collision pass (vehicle/carbody.cpp) and
  // the current contact values the car step blends into the sub-step ones
  // (vehicle/carstep.cpp).
  ContactHit groundHit = {};   // straight down through the lowest point
  ContactHit rimHit = {};      // outwards along the spin axis (wheels with a side)
  int32_t searchCache[3] = {};  // handed to a world object's intersect operation
  Vec3 currentGroundPoint = {}, currentGroundNormal = {};
  float previousRimFriction = 0.0f, currentRimFriction = 0.0f;

  CarWheel();

  void Reset();
  void Repair();
  void FitNewTyres(const TyreShape& shape, bool oneSegment);
  int32_t NeedsNewTyres(int32_t limitPercent) const;
  void BreakSuspension();
  void LumpTread();
  // --- Sine and cosine of the steering and caster angles, read by the
  // geometry, the contact rays and the tyre force model: both angles mostly
  // hold over the sub-steps of a step ------------------------------------
  sim::SinCosMemo steerTrig;
  sim::SinCosMemo casterTrig;

  void SpreadTread();
  void ReadPosition(DataFile& file, int32_t version);
  void UpdateGeometry(const TyreShape& shape);

  // One sub-step of the tyre (wheelforce.cpp). steerAccumulator null selects
  // the low-detail model. bodyOrientation is the car body's, hubPosition the
  // hub in the step's world frame; externalForce comes in as the force on
  // the wheel from outside the tyre (the wings' share) and leaves with the
  // wheel's weight and the contact force added.
  void TyreForceModel(const TyreShape& shape, const Mat3& bodyOrientation, const Vec3& hubPosition,
                      float brakeTorque, float* steerAccumulator, float dt, float invDt, float gravity,
                      const RigidBody& car, Vec3& externalForce, bool oneSegment);
  // The same sub-step split in two: PrepareTyreStep once a step (full: the
  // full-detail model), then TyreSubStepForce in each sub-step of it.
  void PrepareTyreStep(const TyreShape& shape, bool full, bool oneSegment, float dt, float invDt, float gravity);
  void TyreSubStepForce(const Mat3& bodyOrientation, const Vec3& hubPosition, float brakeTorque,
                        float* steerAccumulator, const RigidBody& car, Vec3& externalForce);
  TyreStepValues tyreStep = {};
  // The steering rotation of the last sub-step and its angle and axis: a
  // wheel whose steering holds (a rear wheel, the straight ahead) keeps it.
  Mat3 steerRotation = {};
  uint32_t steerRotationKey[4] = {};
  uint8_t steerRotationSet = 0;
  // The steps of one tyre sub-step in their order; wheelforce.cpp, the only
  // caller, defines them. The TyreSubStep carries what they hand on.
  inline void StartTyreSubStep(TyreSubStep& step);
  inline void WheelFrame(TyreSubStep& step, const Mat3& bodyOrientation, Vec3& externalForce);
  inline void LowestPointAndSpinAxis(TyreSubStep& step, const Vec3& hubPosition);
  inline void ClearContactAndPickSegment(TyreSubStep& step);
  inline void GroundContact(TyreSubStep& step);
  inline void NoContact(TyreSubStep& step);
  inline void RollOnContact(TyreSubStep& step, Vec3& externalForce);
  inline void ContactGrip(TyreSubStep& step);
  inline void RollingHeat(TyreSubStep& step);
  inline void LowestPointMotion(TyreSubStep& step);
  inline void ContactLoad(TyreSubStep& step);
  inline void GroundMotionAlongRolling(TyreSubStep& step);
  inline void TreadSpring(TyreSubStep& step);
  inline void SlipForce(TyreSubStep& step);
  inline void SlidingHeatWearAndDirt(TyreSubStep& step);
  inline void ApplyFrictionForce(TyreSubStep& step, Vec3& externalForce);
  inline void RimAndWallContact(TyreSubStep& step, const Vec3& hubPosition, const RigidBody& car);
  inline void SuspensionForce(TyreSubStep& step, const Mat3& bodyOrientation, const Vec3& externalForce);
  inline void SpringDamage(TyreSubStep& step, const Vec3& travelAxis);
  inline void LateralDamage(TyreSubStep& step, const Mat3& bodyOrientation);
  inline void SoftGround(TyreSubStep& step);
  inline void SpinWheel(const TyreStepValues& v, float brakeTorque);
  // A force of dt seconds taken from another body at a 16.16 contact position.
  void PushBody(RigidBody& body, const FixedVec3& at, const Vec3& wheelForce, float dt) const;
  // Heat exchange of one step (tyreheat.cpp).
  void UpdateTemperatures(const TyreShape& shape, float dt, float cooling, bool oneSegment);

  // Temperatures (K) of the tyre's layers.
  float TreadTemperature(const TyreShape& shape, int segment, int zone) const;
  float SurfaceTemperature(const TyreShape& shape, int segment, int zone) const;
  float CarcassTemperature(const TyreShape& shape, int segment, int half) const;
  float AirTemperature() const;
  float RimTemperature(const TyreShape& shape) const;
  // The current gauge pressure from the inner air (start of each force call).
  void UpdatePressure();

  // The two colours of the force display, then the drawing through the seam.
  void ForceVectorColours(uint32_t& first, uint32_t& second) const;
  void DrawWheelForceVector(const ForceVectorArgs& args) const;
};

// Defined here so that the tyre model, which reads them every sub-step,
// inlines them.

// Heat over capacity; a layer without capacity (a wheel not yet set up)
// reads as the surroundings.
inline float LayerTemperature(float heat, float capacity) {
  return capacity > 0.0f ? heat / capacity : kReferenceTemperature;
}

inline float CarWheel::TreadTemperature(const TyreShape& shape, int segment, int zone) const {
  const TreadZone& z = tread[segment].zones[zone];
  return LayerTemperature(z.heat, z.depth * shape.zoneArea * kRubberDensity * kRubberHeat);
}

inline float CarWheel::AirTemperature() const { return LayerTemperature(airHeat, airMass * kAirHeat); }

inline void CarWheel::UpdatePressure() {
  if (tyreDestroyed) {
    pressure = 0.1f * coldPressure;
  } else {
    pressure = AirTemperature() / kReferenceTemperature * (kAtmosphericPressure + coldPressure) -
               kAtmosphericPressure;
  }
}

// (T - 293.15) x 63 / 180 rounded, kept in a byte (it wraps outside 0..255).
uint8_t TemperatureCode(float kelvin);
