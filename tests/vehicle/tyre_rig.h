// A single-wheel rig for the tyre tests and the tyre benchmark: one wheel and
// its axle's tyre shape (0.2 m wide, aspect 0.5, 0.2 m rim, rigid suspension),
// a plain rigid body as the car, and a hub mass that carries a set load at a
// set velocity over flat ground. The ground contact is written as the car's
// contact update writes it (point, normal, grip, surface kind); the frame
// follows the hub, as the car's frame follows the car.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "base/checksum.h"
#include "base/grip.h"
#include "vehicle/carparts.h"
#include "vehicle/rigidbody.h"
#include "vehicle/tyre.h"
#include "vehicle/wheel.h"

namespace tyrerig {

inline void InitTables() {
  BuildGripCurveTables();
  InitGripTable();
}

// The tyre shape with the values of the car set-up.
inline void MakeShape(TyreShape& s, uint32_t tyreType, uint32_t suspensionType = 0, bool oneSegment = false) {
  s.treadWidth = 0.2f;
  s.aspectRatio = 0.5f;
  s.rimRadius = 0.2f;
  s.rimWidth = 0.2f;
  s.suspensionType = suspensionType;
  s.tyreType = tyreType;
  WheelMeshData none;
  s.Build(0.0f, 0, none, kRimPlain, false, false);
  const float twoPi = 6.2831855f;
  const float r = s.radius;
  const float n = oneSegment ? 1.0f : 16.0f;
  s.rimVolume = 0.02f * r * s.rimWidth * s.rimRadius * twoPi;
  s.airVolume = (r * r - s.rimRadius * s.rimRadius) * 3.1415927f * s.innerWidth;
  s.zoneArea = s.innerWidth / 3.0f * twoPi * r / n;
  s.carcassArea = twoPi * r / n * (r - s.rimRadius);
}

// A wheel of side +1 on the rear axle with the set-up's values.
inline void MakeWheel(CarWheel& w, const TyreShape& s, bool oneSegment = false) {
  w.side = 1.0f;
  w.axle = 0;
  w.mass = 15.0f;
  w.inertia = 0.5f * w.mass * s.radius * s.radius;
  w.coldPressure = 200000.0f;
  w.airMass = (kAtmosphericPressure + w.coldPressure) / kAtmosphericPressure * s.airVolume * 1.205f;
  w.suspensionType = s.suspensionType;
  w.spinAxis = {1.0f, 0.0f, 0.0f};
  w.steeringAxis = {0.0f, 0.0f, 1.0f};
  w.contactOffset = {0.0f, 0.0f, -s.radius};
  w.travelDirection = {0.0f, 0.0f, 1.0f};
  w.verticalLoadLimit = 1e9f;
  w.lateralLoadLimit = 1e9f;
  w.FitNewTyres(s, oneSegment);
  w.pressure = w.coldPressure;
}

struct Rig {
  TyreShape shape;
  CarWheel wheel;
  RigidBody car;
  Mat3 R = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  float dt = 0.0005f;
  float gravity = -9.81f;
  float load = 3000.0f;     // N carried by hub and wheel
  float speed = 20.0f;      // m/s
  float slipAngle = 0.0f;   // rad, between the hub's motion and the wheel's heading
  float hubZ = 0.0f;        // m above the ground
  float hubVz = 0.0f;
  float damperRate = 15000.0f;  // the rig's own vertical damper, N s/m
  bool lowDetail = false;
  bool oneSegment = false;
  float brake = 0.1f;       // N m
  float steer = 0.0f;       // the steer-axis accumulator
  uint32_t surface = 0;
  int substep = 0;
  // The car's way: the tyre's step values taken once every 20 sub-steps.
  bool keepStepValues = false;
  Vec3 lastE0 = {};

  explicit Rig(uint32_t tyreType = 3, bool oneSeg = false) : oneSegment(oneSeg) {
    InitTables();
    MakeShape(shape, tyreType, 0, oneSeg);
    MakeWheel(wheel, shape, oneSeg);
    car.stiffness = 200000.0f;
    car.damping = 2000.0f;
    car.frictionFactor = 0.8f;
    hubZ = shape.radius - 0.01f;
    SetSurface(0);
  }

  void SetSurface(uint32_t kind) {
    surface = kind;
    wheel.surfaceKind = kind;
    const float g = GripOf(shape.tyreType, kind);
    wheel.previousGrip = wheel.currentGrip = wheel.subGrip = g;
  }

  float HubMass() const { return load / -gravity - wheel.mass; }

  // The ground speed along the wheel's rolling direction per sub-step (m).
  float RollDistance() const { return -speed * std::cos(slipAngle) * dt; }
  // The wheel turning with ground (slip 0) or with the given slip ratio.
  void HoldSlip(float ratio) {
    wheel.rotation = RollDistance() * (1.0f + ratio) / shape.radius;
    wheel.angularVelocity = wheel.rotation / dt;
  }

  // One sub-step: the frame moves with the hub, the contact is written, the
  // force model runs, the hub's vertical motion follows the wheel force.
  void Substep(bool touching = true) {
    const Vec3 move = {speed * std::sin(slipAngle) * dt, speed * std::cos(slipAngle) * dt, 0.0f};
    auto shift = [&](Vec3& v) {
      v.x -= move.x;
      v.y -= move.y;
    };
    shift(wheel.previousLowestPoint);
    shift(wheel.contactPoint);
    shift(wheel.softAnchor);
    shift(wheel.rimAnchor);
    wheel.groundContact = touching ? 1 : 0;
    wheel.groundPoint = wheel.previousGroundPoint = {0.0f, 0.0f, 0.0f};
    wheel.groundNormal = wheel.previousGroundNormal = {0.0f, 0.0f, 1.0f};
    wheel.wheelTorque = 0.0f;
    Vec3 E = {};
    const Vec3 H = {0.0f, 0.0f, hubZ};
    const float invDt = 1.0f / dt;
    lastE0 = {0.0f, 0.0f, gravity * wheel.mass};
    if (keepStepValues) {
      if (substep % 20 == 0) wheel.PrepareTyreStep(shape, !lowDetail, oneSegment, dt, invDt, gravity);
      wheel.TyreSubStepForce(R, H, brake, lowDetail ? nullptr : &steer, car, E);
    } else {
      wheel.TyreForceModel(shape, R, H, brake, lowDetail ? nullptr : &steer, dt, invDt, gravity, car, E, oneSegment);
    }
    const float M = HubMass();
    const float az = (wheel.force.z + M * gravity - damperRate * hubVz) / (M + wheel.mass);
    hubVz += az * dt;
    hubZ += hubVz * dt;
    if (++substep % 20 == 0) wheel.UpdateTemperatures(shape, 0.01f, 1.0f, oneSegment);
  }

  // Runs n sub-steps holding the slip ratio (or the wheel free when hold is
  // false) and gives the mean ground force along and across the wheel over
  // the last quarter.
  void Run(int n, bool hold, float ratio, float* along = nullptr, float* across = nullptr) {
    double sy = 0.0, sx = 0.0;
    int counted = 0;
    for (int i = 0; i < n; ++i) {
      if (hold) HoldSlip(ratio);
      Substep();
      if (i >= n - n / 4) {
        sy += wheel.force.y;
        sx += wheel.force.x;
        ++counted;
      }
    }
    if (along) *along = static_cast<float>(sy / counted);
    if (across) *across = static_cast<float>(sx / counted);
  }

  // The CRC of the wheel's state: every float and byte the model keeps.
  uint32_t StateCrc() const {
    uint32_t reg = 0;
    auto addF = [&](float v) {
      uint32_t bits;
      std::memcpy(&bits, &v, 4);
      reg = CrcAddU32(reg, bits);
    };
    auto addV = [&](const Vec3& v) {
      addF(v.x);
      addF(v.y);
      addF(v.z);
    };
    for (const TreadSegment& s : wheel.tread) {
      for (const TreadZone& z : s.zones) {
        addF(z.depth);
        addF(z.heat);
        addF(z.surfaceHeat);
      }
      addF(s.carcassHeat[0]);
      addF(s.carcassHeat[1]);
      addF(s.dirt);
    }
    addF(wheel.rimHeat);
    addF(wheel.airHeat);
    addF(wheel.pressure);
    addF(wheel.rotationAngle);
    addF(wheel.angularVelocity);
    addV(wheel.force);
    addV(wheel.treadDeflection);
    addV(wheel.contactPoint);
    addF(wheel.radialDeflection);
    addF(wheel.normalForce);
    addF(wheel.friction);
    addF(wheel.curveValue);
    addF(hubZ);
    addF(hubVz);
    reg = CrcAddBytes(reg, wheel.display, sizeof wheel.display);
    reg = CrcAddU8(reg, wheel.tyreDestroyed);
    return reg;
  }
};

// A scripted 10 s run: rolling, braking to a lock, accelerating with
// wheelspin, a slip angle, then free rolling; the state CRC at the end.
inline uint32_t ScriptedRunCrc() {
  Rig rig;
  for (int step = 0; step < 1000; ++step) {
    const float t = static_cast<float>(step) * 0.01f;
    rig.brake = 0.1f;
    rig.slipAngle = 0.0f;
    for (int k = 0; k < 20; ++k) {
      if (t < 2.0f) {
        rig.HoldSlip(0.0f);
      } else if (t < 4.0f) {
        rig.brake = 2000.0f;
      } else if (t < 6.0f) {
        rig.HoldSlip(0.3f);
      } else if (t < 8.0f) {
        rig.slipAngle = 0.12f;
      }
      rig.Substep();
    }
  }
  return rig.StateCrc();
}

}  // namespace tyrerig
