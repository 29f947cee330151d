// A car built by hand for the car-step tests and the car benchmark: a box
// body on four sliding-pillar wheels, an engine built from its class row, a
// five-speed box and a setup, standing on a flat world whose surface kind is
// settable (kind 0 road; the bare ground plane when no surface is laid).
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

#include "base/checksum.h"
#include "base/grip.h"
#include "services/session.h"
#include "vehicle/bodyworld.h"
#include "vehicle/car.h"
#include "vehicle/carparts.h"
#include "vehicle/physicsworld.h"
#include "vehicle/vehicleclass.h"

namespace carrig {

// A flat road at z = 0 with one surface record of a settable kind; with
// `bare` the world holds nothing and the wheels meet the ground plane.
class FlatWorld : public BodyWorld {
 public:
  uint32_t kind = 0;
  bool bare = false;
  int surface = 0;  // the surface record (only its address is used)
  int object = 0;   // the one world object

  void VisitCellObjects(const GridSquare&, ObjectVisitor visit, void* context) override {
    if (!bare) visit(context, &object);
  }
  GridSquare ObjectBounds(void*) override { return {INT32_MIN / 2, INT32_MIN / 2, INT32_MAX / 2, INT32_MAX / 2}; }
  bool QueryObject(void*, int32_t, int32_t, int32_t) override { return true; }
  void IntersectObject(void*, const FixedVec3&, const FixedVec3&, ContactHit& hit) override {
    ContactHit h = hit;
    h.t = 0;
    h.TestGroundPlane();
    if (h.t > hit.t) {
      hit = h;
      hit.surface = &surface;
    }
  }
  uint32_t SurfaceKind(const void*) override { return kind; }
};

// The race as the car sees it: one participant slot per car, the local
// human driver in slot 0.
struct Race final : NullSession {
  Car* cars[40] = {};
  int32_t count = 0;
  int32_t ParticipantCount() override { return count; }
  RigidBody* ParticipantCar(int32_t slot) override { return slot >= 0 && slot < count ? cars[slot] : nullptr; }
  int32_t ParticipantPlayerKind(int32_t slot) override { return slot >= 0 && slot < count ? 0 : -1; }
};

struct Spec {
  float mass = 1100.0f;           // kg without wheels
  float wheelMass = 15.0f;
  float displacement = 1600.0f;   // cm^3
  float torqueScale = 1.15f;
  float maxSpeed = 900.0f;        // rad/s
  uint8_t driveType = 2;          // front
  uint8_t vehicleClass = 2;
  uint8_t gearbox = 1;            // H-pattern
  float ratios[5] = {3.2f, 2.1f, 1.55f, 1.2f, 0.95f};
  float finalDrive = 3.9f;
  float wheelbase = 2.5f;
  float track = 1.5f;
  uint8_t steeringLock = 30;      // degrees
};

inline Vec3 V(float x, float y, float z) { return {x, y, z}; }

// The tyre shape of all four wheels (r = 0.3 m).
inline void MakeShape(TyreShape& s, uint32_t tyreType) {
  s.treadWidth = 0.2f;
  s.aspectRatio = 0.5f;
  s.rimRadius = 0.2f;
  s.rimWidth = 0.2f;
  s.suspensionType = 1;
  s.axleTravel = 0.25f;
  s.tyreType = tyreType;
  s.axlePresent = 1;
  WheelMeshData none;
  s.Build(0.0f, 0, none, kRimPlain, false, false);
  const float twoPi = 6.2831855f;
  const float r = s.radius;
  s.rimVolume = 0.02f * r * s.rimWidth * s.rimRadius * twoPi;
  s.airVolume = (r * r - s.rimRadius * s.rimRadius) * 3.1415927f * s.innerWidth;
  s.zoneArea = s.innerWidth / 3.0f * twoPi * r / 16.0f;
  s.carcassArea = twoPi * r / 16.0f * (r - s.rimRadius);
}

// Builds the car at (x, y) facing +y, resting on its springs, engine
// running at idle, fuel 40 l.
inline void Build(Car& car, const Spec& spec, float x = 0.0f, float y = 0.0f) {
  BuildGripCurveTables();
  InitGripTable();
  InitVehicleClassTable();
  // Body: a box of 8 corners with its triangles.
  const Vec3 half = {0.8f, 2.0f, 0.35f};
  car.AllocateGeometry(8, 12);
  for (int i = 0; i < 8; ++i) {
    car.contacts[i].local = {(i & 1) ? half.x : -half.x, (i & 2) ? half.y : -half.y, (i & 4) ? half.z : -half.z};
  }
  const int faces[6][4] = {{1, 3, 7, 5}, {0, 4, 6, 2}, {2, 6, 7, 3}, {0, 1, 5, 4}, {4, 5, 7, 6}, {0, 2, 3, 1}};
  const Vec3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (int f = 0; f < 6; ++f) {
    for (int k = 0; k < 2; ++k) {
      BodyTriangle& t = car.triangles[2 * f + k];
      t.localNormal = normals[f];
      t.corners[0] = &car.contacts[faces[f][0]];
      t.corners[1] = &car.contacts[faces[f][k ? 2 : 1]];
      t.corners[2] = &car.contacts[faces[f][k ? 3 : 2]];
    }
  }
  car.Init(1, 1, nullptr);
  car.stiffness = 200000.0f;
  car.damping = 4000.0f;
  car.frictionFactor = 0.5f;
  car.ComputeBounds();
  car.radius = std::sqrt(half.x * half.x + half.y * half.y + half.z * half.z);

  // Definition and set-up values.
  car.vehicleClass = spec.vehicleClass;
  car.gearboxKind = spec.gearbox;
  car.gearPositions = 7;
  car.gearRatios[0] = -3.2f;
  car.gearRatios[1] = 0.0f;
  for (int i = 0; i < 5; ++i) car.gearRatios[2 + i] = spec.ratios[i];
  car.finalDrive = spec.finalDrive;
  car.driveType = spec.driveType;
  car.drivetrainEfficiency = 0.9f;
  car.rearTorqueFactor = car.frontTorqueFactor = spec.driveType == 3 ? 1.0f : 1.0f;
  car.wheelbase = spec.wheelbase;
  car.namedSetups.resize(1);
  std::memset(&car.namedSetups[0], 0, sizeof car.namedSetups[0]);
  car.setup = &car.namedSetups[0].setup;
  CarSetup& su = *car.setup;
  su.steeringLock = spec.steeringLock;
  su.parallelSteer = 100;
  su.tcSlip = 50;
  su.tcMinSpeed = 8;
  su.brakeTorque = 1000.0f;
  for (AxleSetup& a : su.axles) a.antiRollStiffness = 5000.0f;
  car.steeringInertia = 1.35f;
  car.steeringDamping = 215.0f;
  car.steeringStiffness = 21500.0f;
  car.crankAxis = {0.0f, 1.0f, 0.0f};
  car.gearChangeTimes[0] = car.gearChangeTimes[1] = car.gearChangeTimes[2] = 0.2f;

  Engine& e = car.engine;
  e.displacement = spec.displacement;
  e.cylinders = 4;
  e.maxBoost = 0.0f;
  e.torqueScale = spec.torqueScale;
  e.maxSpeed = spec.maxSpeed;
  e.peakTorqueSpeedFactor = 0.6f;
  e.Build(gVehicleClasses[spec.vehicleClass], spec.gearbox);

  // Wheels: rear pair then front pair; left first on each axle.
  car.wheelCount = 4;
  for (int a = 0; a < 2; ++a) MakeShape(car.tyreShapes[a], 5);
  const float ys[2] = {-0.45f * spec.wheelbase, 0.55f * spec.wheelbase};
  float wheelMass = 0.0f;
  int driven = 0;
  for (int i = 0; i < 4; ++i) {
    CarWheel& w = car.wheels[i];
    const int axle = i / 2;
    const float side = (i & 1) ? 1.0f : -1.0f;
    const TyreShape& s = car.tyreShapes[axle];
    w.axle = static_cast<uint32_t>(axle);
    w.side = side;
    w.wheelIndex = static_cast<uint32_t>(i);
    w.position = w.definedPosition = {side * 0.5f * spec.track, ys[axle], 0.0f};
    w.nominalLateral = side * 0.5f * spec.track;
    w.suspensionType = 1;
    w.rideHeightReduction = -0.45f;
    w.maxTravel = 0.25f;
    w.springRate = 30000.0f;
    w.bumpRate = 2500.0f;
    w.reboundRate = 3500.0f;
    w.mass = spec.wheelMass;
    w.inertia = 0.5f * w.mass * s.radius * s.radius;
    w.maxBrakeTorque = axle ? 1400.0f : 350.0f;
    w.coldPressure = 200000.0f;
    w.airMass = (kAtmosphericPressure + w.coldPressure) / kAtmosphericPressure * s.airVolume * 1.205f;
    w.spinAxis = {1.0f, 0.0f, 0.0f};
    w.steeringAxis = {0.0f, 0.0f, 1.0f};
    w.travelDirection = {0.0f, 0.0f, 1.0f};
    w.contactOffset = {0.0f, 0.0f, -s.radius};
    w.verticalLoadLimit = 1e9f;
    w.lateralLoadLimit = 1e9f;
    w.driven = 0;
    if ((axle == 0 && (spec.driveType & 1u)) || (axle == 1 && (spec.driveType & 2u))) w.driven = 1;
    driven += w.driven ? 1 : 0;
    w.FitNewTyres(s, false);
    w.pressure = w.coldPressure;
    w.travel = 0.09f;
    w.UpdateGeometry(s);
    wheelMass += w.mass;
  }
  car.tyreShapes[0].leftWheel = &car.wheels[0];
  car.tyreShapes[0].rightWheel = &car.wheels[1];
  car.tyreShapes[1].leftWheel = &car.wheels[2];
  car.tyreShapes[1].rightWheel = &car.wheels[3];
  car.drivenWheelCount = driven;
  car.wheelCount = 4;

  // Mass: the body as a solid box, the wheels at their hubs.
  const float mb = spec.mass;
  const Vec3 bc = {0.0f, 0.1f, -0.05f};
  car.sprungRecord = {bc, mb};
  car.fullRecord.mass = mb + wheelMass;
  Vec3 c = Vec3{bc.x * mb, bc.y * mb, bc.z * mb};
  Mat3 I = {};
  const float ix = mb / 3.0f * (half.y * half.y + half.z * half.z);
  const float iy = mb / 3.0f * (half.x * half.x + half.z * half.z);
  const float iz = mb / 3.0f * (half.x * half.x + half.y * half.y);
  I.m[0][0] = ix;
  I.m[1][1] = iy;
  I.m[2][2] = iz;
  for (int i = 0; i < 4; ++i) {
    const Vec3 p = car.wheels[i].hub;
    const float m = car.wheels[i].mass;
    c = {c.x + p.x * m, c.y + p.y * m, c.z + p.z * m};
    I.m[0][0] += m * (p.y * p.y + p.z * p.z);
    I.m[1][1] += m * (p.x * p.x + p.z * p.z);
    I.m[2][2] += m * (p.x * p.x + p.y * p.y);
    I.m[0][1] -= m * p.x * p.y;
    I.m[1][0] -= m * p.x * p.y;
    I.m[0][2] -= m * p.x * p.z;
    I.m[2][0] -= m * p.x * p.z;
    I.m[1][2] -= m * p.y * p.z;
    I.m[2][1] -= m * p.y * p.z;
  }
  car.fullRecord.centre = {c.x / car.fullRecord.mass, c.y / car.fullRecord.mass, c.z / car.fullRecord.mass};
  // Shift the body's own inertia to the origin (its centre is near it).
  I.m[0][0] += mb * (bc.y * bc.y + bc.z * bc.z);
  I.m[1][1] += mb * (bc.x * bc.x + bc.z * bc.z);
  I.m[2][2] += mb * (bc.x * bc.x + bc.y * bc.y);
  car.baseInertia = I;
  car.fuelTankPosition[0] = 0.0f, car.fuelTankPosition[1] = -1.2f, car.fuelTankPosition[2] = -0.1f;
  car.fuelTankSize[0] = 0.3f, car.fuelTankSize[1] = 0.2f, car.fuelTankSize[2] = 0.1f;
  car.fuel = 40.0f;
  car.ResetMassState();

  // Placement: resting on the springs with the tyres just touching.
  const float hubZ = car.wheels[0].hub.z;
  const float originZ = -(hubZ - car.tyreShapes[0].radius) - 0.005f;
  car.orientation = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  car.position = {FloatToFixed(x), FloatToFixed(y), FloatToFixed(originZ)};
  car.ResetMotion();
  car.PoseContacts();
  car.awake = 1;
  car.enabled = 1;

  // Controls, gear and engine.
  std::memset(car.controls.words, 0, sizeof car.controls.words);
  car.controls[ControlWord::kSteer] = 32768;
  car.controls[ControlWord::kShifterGear] = 255;
  car.gearIndex = 1;
  car.targetGear = 1;
  car.race.startCounter = 100;
  car.race.stopped = 1;
  car.engine.ResetIdle();
  car.engine.overallRatio = 0.0f;
}

// The car on a flat world with its race, the physics list and the car-step
// provider installed; the globals are put back when it goes.
struct Drive {
  FlatWorld world;
  Race race;
  ObjectList list;
  std::unique_ptr<Car> cars[40];
  int32_t count = 0;

  explicit Drive(bool bare = false) {
    world.bare = bare;
    gBodyWorld = &world;
    Provider<SessionProvider>::Install(&race);
    Provider<CarStepProvider>::Install(&CarOwnSteps());
    list.Clear();
    SetPhysicsList(&list);
  }
  ~Drive() {
    gBodyWorld = nullptr;
    ClearPhysicsList();
    Provider<SessionProvider>::Install(nullptr);
    Provider<CarStepProvider>::Install(nullptr);
  }
  Drive(const Drive&) = delete;
  Drive& operator=(const Drive&) = delete;

  Car& Add(const Spec& spec = Spec(), float x = 0.0f, float y = 0.0f) {
    cars[count] = std::make_unique<Car>();
    Car& car = *cars[count];
    Build(car, spec, x, y);
    race.cars[count] = &car;
    race.count = ++count;
    AddPhysicsObject(&list, &car);
    return car;
  }
  void Run(int steps) {
    for (int i = 0; i < steps; ++i) PhysicsWorldStep(&list, 2);
  }
};

inline uint32_t AddFloat(uint32_t crc, float f) { return CrcAddF32(crc, f); }
inline uint32_t AddVec(uint32_t crc, const Vec3& v) { return AddFloat(AddFloat(AddFloat(crc, v.x), v.y), v.z); }

// The checksum of body, wheel, engine and control state.
inline uint32_t CarStateCrc(uint32_t crc, const Car& car) {
  crc = CrcAddU32(crc, static_cast<uint32_t>(car.position.x));
  crc = CrcAddU32(crc, static_cast<uint32_t>(car.position.y));
  crc = CrcAddU32(crc, static_cast<uint32_t>(car.position.z));
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) crc = AddFloat(crc, car.orientation.m[i][j]);
  }
  crc = AddVec(crc, car.velocity);
  crc = AddVec(crc, car.angularMomentum);
  for (int32_t i = 0; i < car.wheelCount; ++i) {
    const CarWheel& w = car.wheels[i];
    crc = AddFloat(crc, w.angularVelocity);
    crc = AddFloat(crc, w.rotationAngle);
    crc = AddFloat(crc, w.travel);
    crc = AddFloat(crc, w.steeringAngle);
    crc = AddVec(crc, w.force);
    crc = AddFloat(crc, w.tread[0].zones[1].heat);
  }
  crc = AddFloat(crc, car.engine.speed);
  crc = AddFloat(crc, car.engine.crankAngle);
  crc = AddFloat(crc, car.engine.clutchSideAngle);
  crc = AddFloat(crc, car.engine.throttle);
  crc = AddFloat(crc, car.engine.clutchPedal);
  crc = CrcAddU32(crc, static_cast<uint32_t>(car.gearIndex));
  for (uint16_t word : car.controls.words) crc = CrcAddU32(crc, word);
  return crc;
}

}  // namespace carrig
