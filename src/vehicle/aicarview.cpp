// Filling the computer drivers' view of a car (the mapping is in the header).
#include "vehicle/aicarview.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "vehicle/bodymath.h"
#include "vehicle/car.h"
#include "vehicle/pitstop.h"

namespace {

Vec3 Column(const Mat3& m, int c) { return {m.m[0][c], m.m[1][c], m.m[2][c]}; }

// Sums dirt, depth and heat over the tread segments and divides by their number, so the drivers
// see one mean value per wheel or zone.
void ReadWheel(const Car& car, const CarWheel& w, AiWheelView& out) {
  const TyreShape& shape = car.tyreShapes[w.axle & 1];
  out.axle = static_cast<int32_t>(w.axle & 1);
  out.side = w.side;
  out.load = w.pressure;
  out.staticLoad = w.coldPressure;
  out.inertia = w.inertia;
  out.groundContact = w.groundContact;
  out.surfaceKind = w.surfaceKind;
  out.angularVelocity = w.angularVelocity;
  out.slip = w.displayedSlip;
  out.peakSlip = w.displayedSlipLimit;
  // Slip exactly at the limit does not count as sliding yet.
  out.sliding = w.displayedSlip > w.displayedSlipLimit ? 1 : 0;
  float dirt = 0.0f;
  float depth[3] = {}, heat[3] = {};
  for (const TreadSegment& s : w.tread) {
    dirt += s.dirt;
    for (int z = 0; z < 3; ++z) {
      depth[z] += s.zones[z].depth;
      heat[z] += s.zones[z].heat;
    }
  }
  const float n = static_cast<float>(kTyreSegments);
  out.treadWear = dirt / n;
  const float d0 = shape.NewTreadDepth();
  for (int z = 0; z < 3; ++z) {
    // A mean depth of 0.004 on a tread that was 0.008 when new gives 0.5. A shape without tread
    // depth gives 0 instead of a division by zero.
    out.zoneShare[z] = d0 > 0.0f ? depth[z] / n / d0 : 0.0f;
    out.zoneHeat[z] = heat[z] / n;
  }
}

}  // namespace

// The order matters: the wheels are read before the axles, which look up their wheels by the axle
// and side stored in the view, and track width needs the pair found just before it.
void ReadAiCarView(const Car& car, AiCarView* view) {
  AiCarView& v = *view;
  // Clears what an earlier call left. The axle wheel indices must start at -1 for the present test
  // below, and surfaceDrag is not set here, so it keeps its default of 1.0.
  v = AiCarView{};
  v.position = car.position;
  v.right = Column(car.orientation, 0);
  v.forward = Column(car.orientation, 1);
  v.up = Column(car.orientation, 2);
  v.velocity = car.velocity;
  v.angularVelocity = car.AngularVelocity();
  v.rotation = v.angularVelocity;
  v.speed = car.speed;
  v.frontExtent = car.bounds[0];
  v.rearExtent = car.bounds[1];
  // bounds[3] is the extent on the negative side, hence the sign: 0.8 and -0.9 give 0.9.
  v.halfWidth = std::max(car.bounds[2], -car.bounds[3]);
  v.bodyHalfWidth = car.halfWidth;
  v.mass = car.mass;
  v.emptyMass = car.baseMass;
  v.cgY = car.centreOfMass.y;
  v.cgHeight = car.centreOfMassHeight;
  v.axleY[0] = car.axleY[0];
  v.axleY[1] = car.axleY[1];
  v.wheelbase = car.wheelbase;
  car.SplitDownforce(&v.downforce[0], &v.downforce[1]);
  v.dragFactor = car.totalDrag;
  v.longAccelG = car.localAcceleration.y;

  v.steerLockDegrees = car.maxSteerAngle;
  v.gearboxType = car.gearboxKind;
  v.gear = car.gearIndex;
  v.selectedGear = car.targetGear;
  v.gearCount = car.gearPositions;
  v.shiftUpHeld = car.controls[ControlWord::kShiftUp] != 0;
  v.shiftDownHeld = car.controls[ControlWord::kShiftDown] != 0;
  v.engineRunning = car.engine.running != 0;
  v.engineSpeed = car.engine.speed;
  v.launchSpeed = car.engine.maxPowerSpeed;
  // Capped so that the pre-launch speed never exceeds launchSpeed, even when the torque peak lies
  // above the power peak.
  v.preLaunchSpeed = std::min(car.engine.maxTorqueSpeed, car.engine.maxPowerSpeed);
  v.maxPower = car.engine.maxPower;
  v.maxPowerSpeed = car.engine.maxPowerSpeed;
  v.frictionAtMaxPower = car.engine.Friction(car.engine.maxPowerSpeed);
  v.boost = car.engine.boost;
  v.drivetrainFactor = car.drivetrainEfficiency;
  v.driveMask = car.driveType;
  v.topSpeed = car.topSpeedEstimate;
  v.fuel = car.fuel;
  v.tankCapacity = car.fuelTankCapacity;

  // The view has room for kAiViewMaxWheels wheels; further ones are left out, and a negative count
  // becomes 0.
  v.wheelCount = std::clamp(car.wheelCount, 0, kAiViewMaxWheels);
  for (int i = 0; i < v.wheelCount; ++i) ReadWheel(car, car.wheels[i], v.wheels[i]);
  const CarSetup& setup = car.Setup();
  for (int a = 0; a < 2; ++a) {
    const TyreShape& t = car.tyreShapes[a];
    AiAxleView& x = v.axles[a];
    for (int i = 0; i < v.wheelCount; ++i) {
      if (v.wheels[i].axle != a) continue;
      // A centre wheel with side 0 goes into slot 0. If two wheels share a side, the later index
      // stays.
      x.wheels[v.wheels[i].side > 0.0f ? 1 : 0] = i;
    }
    // An axle with a single wheel has one index still at -1 and counts as not present.
    x.present = x.wheels[0] >= 0 && x.wheels[1] >= 0 ? 1 : 0;
    x.radius = t.radius;
    x.width = t.treadWidth;
    x.tyreType = t.tyreType;
    x.brakeTorque = t.brakeTorque;
    x.treadVolume = t.zoneArea * t.NewTreadDepth();
    x.contact = t.stiffnessPerPressure;
    x.sidewall = t.contactFactor;
    const AxleSetup& s = setup.axles[a];
    x.staticLoad[0] = s.pressureLeft;
    x.staticLoad[1] = s.pressureRight;
    x.diffType = s.diffType;
    x.lockPercent = s.lockingPower;
    // Measured between the two wheels when both exist; otherwise the tyre shape's figure stands
    // in, as there is no pair to index.
    v.trackWidth[a] = x.present ? std::fabs(car.wheels[x.wheels[1]].position.x - car.wheels[x.wheels[0]].position.x)
                                : t.trackWidth;
  }

  const CarRaceState& r = car.race;
  v.resetPending = r.pendingReset;
  v.pitLaneState = r.pitLaneState;
  v.pitStopInProgress = r.pitPhase != 0 ? 1 : 0;
  // The work mask of a stop stays set after it: work is pending only while
  // the stop's work runs.
  v.pitWorkPending = r.pitWorkMask != 0 && r.pitLaneState == kPitLaneWorking ? 1 : 0;
  v.stepCounter = car.stepCounter;
  v.pitStopStartStep = r.stopStep;
  v.speedLimiter = r.speedLimiter;
  v.finished = car.finished;
  v.penalty = r.penalty;
  // Set after the first stop and stays set while the count is above zero; the number of stops is
  // not passed on.
  v.pitStopDone = r.pitStops != 0 ? 1 : 0;
  v.lapsCompleted = r.lapsCompleted;
  v.lapsCounted = r.lapsDone;
  v.lateralPosition = car.lateralOffset;
  v.pathNode = car.pathNode;
  v.driving = car.parked ? 0 : 1;
  std::memcpy(v.code, car.code, sizeof v.code);
  // The copy takes all four bytes, so the last one is overwritten to end the text after at most
  // three characters.
  v.code[3] = 0;
}
