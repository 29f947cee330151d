// Placing a car back onto the track, the race-state reset, the hand-over
// between local and remote driving, the driver aids and the small state
// operations; the car's hull from its body model and the repairs.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/simmath.h"
#include "vehicle/bodyworld.h"
#include "vehicle/car.h"
#include "vehicle/hull.h"
#include "vehicle/pitstop.h"

namespace {

constexpr int32_t kMetre = 65536;

Vec3 Cross(const Vec3& a, const Vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// A zero vector comes back unchanged, which avoids a division by zero.
Vec3 Unit(const Vec3& v) {
  const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return l > 0.0f ? Vec3{v.x / l, v.y / l, v.z / l} : v;
}

// Keeps the low 32 bits, so a position sum past the int32 range wraps round instead of overflowing
// a signed type.
int32_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

}  // namespace

void Car::ClearStatusTexts() {
  std::memset(statusText, 0, sizeof statusText);
  std::memset(displayMessage, 0, sizeof displayMessage);
}

// Anything above 100 percent fills the tank and no more.
void Car::SetFuelPercent(uint8_t percent) { fuel = std::min(1.0f, percent * 0.01f) * fuelTankCapacity; }

void Car::ClearTakeOverMarks() { race.takeOver[0] = race.takeOver[1] = 255; }

void Car::SetAnimationSet(int32_t index) { animationSet = index; }

// Only marks the reset and stops the motion; place and orientation stay as they are.
void Car::FlagReset() {
  race.pendingReset = 1;
  speed = 0.0f;
  velocity = {};
  angularMomentum = {};
}

bool Car::CanRequestReset() const { return race.pitPhase == 0 && speed < 2.0f; }

void Car::ClearWrongWay() {
  race.wrongWayCounter = 0;
  std::memset(race.wrongWayDisplay, 0, sizeof race.wrongWayDisplay);
}

void Car::ClearAeroSums() { totalDrag = totalLift = totalDragArea = totalLiftArea = 0.0f; }

// Rebuilds the shift and clutch aids from the player's flags and the gearbox kind. With automatic
// gears asked for, kind 1 gets both shift aids, kinds 2 and 3 the upshift aid, and kind 4 just the
// clutch. Other kinds get all three whatever the flags say.
void Car::ApplyPlayerFlags(uint16_t flags) {
  upshiftAid = downshiftAid = 0;
  autoGearRequest = (flags & 8) ? 1 : 0;
  autoClutch = (flags & 0x200) ? 1 : 0;
  brakeHelp = (flags & 64) ? 1 : 0;
  switch (gearboxKind) {
    case 1:
      if (autoGearRequest) upshiftAid = downshiftAid = autoClutch = 1;
      break;
    case 2:
    case 3:
      if (autoGearRequest) upshiftAid = autoClutch = 1;
      break;
    case 4:
      if (autoGearRequest) autoClutch = 1;
      break;
    default:
      upshiftAid = downshiftAid = autoClutch = 1;
      break;
  }
  UpdateMassScaledValues();
}

// Starts from a record of default values and copies back what must survive, so a field added to
// CarRaceState is cleared here unless it is listed too.
void Car::ResetRaceState() {
  CarRaceState r;
  const CarRaceState& o = race;
  // Kept through the reset.
  r.stopped = o.stopped;
  r.pitPhase = o.pitPhase;
  r.startCounter = o.startCounter;
  r.rubber = o.rubber;
  r.skin[0] = o.skin[0], r.skin[1] = o.skin[1];
  r.openRoof = o.openRoof;
  r.pendingReset = o.pendingReset;
  r.drawnByte = o.drawnByte;
  r.restCounter = o.restCounter;
  std::memcpy(r.resetPosition, o.resetPosition, sizeof r.resetPosition);
  r.pitWorkMask = o.pitWorkMask;
  r.wrongWayCounter = o.wrongWayCounter;
  std::memcpy(r.wrongWayDisplay, o.wrongWayDisplay, sizeof r.wrongWayDisplay);
  // Off only when the car has the equipment and the setup is absent or does not ask for it.
  r.tractionControlOff = (driverAidEquipment && !(setup && (setup->flags & SETUP_TRACTION_CONTROL))) ? 1 : 0;
  r.raceWord = parked ? 0 : 2;
  race = r;
  remoteStateStatus = parked ? -1 : 0;
  nextCheckpoint = 1;
  finished = 0;
  lapTimeWord = 0;
  lapDataState = 0;
  // The -1 leaves out the tyre change by kind; the 1 repairs the engine too.
  RepairMeshes(-1, 1);
  // The tank ends up empty, so fuel set before this call is lost.
  fuel = 0.0f;
}

// The early return matters: a second call would multiply the tyre areas by 16 again.
// AttachToDriver has the matching guard and undoes the scaling with 1/16, so the two must change
// together.
void Car::Park() {
  if (parked) return;
  parked = 1;
  for (TyreShape& t : tyreShapes) {
    t.zoneArea *= 16.0f;
    t.carcassArea *= 16.0f;
  }
  for (int i = 0; i < wheelCount; ++i) wheels[i].LumpTread();
  race.pitPhase = 0;
  race.pitLaneState = kPitLaneDone;
  race.speedLimiter = 0;
  race.tractionControlOff = (driverAidEquipment && !(setup && (setup->flags & SETUP_TRACTION_CONTROL))) ? 1 : 0;
  race.remoteHeld = 1;
}

void Car::AttachToDriver() {
  if (!parked) return;
  parked = 0;
  enabled = 1;
  lowDetail = 0;
  for (TyreShape& t : tyreShapes) {
    t.zoneArea *= 0.0625f;
    t.carcassArea *= 0.0625f;
  }
  for (int i = 0; i < wheelCount; ++i) wheels[i].SpreadTread();
  // A car that is still stopped re-enters pit phase 1, which Park had cleared.
  if (race.stopped) {
    race.pitPhase = 1;
    race.pitLaneState = kPitLaneDone;
  }
  // Without a body world the limiter gets 255.
  if (definitionFlags & kDefTrackSpeedLimit) race.speedLimiter = gBodyWorld ? gBodyWorld->SpeedLimit() : 255;
  race.tractionControlOff = (driverAidEquipment && !(setup && (setup->flags & SETUP_TRACTION_CONTROL))) ? 1 : 0;
  race.remoteHeld = 0;
  if (pathFollower && gBodyWorld) gBodyWorld->RelocateFollower(pathFollower, position.x, position.y);
}

// With no setup, or an index past the configurations, all bits are set.
uint32_t Car::ConfigurationValue() const {
  if (setup && setup->configuration < configurationCount) return configurations[setup->configuration].value;
  return 0xFFFFFFFFu;
}

// Builds the hull from the model and then saves its contact points as the undamaged shape that
// ApplyDents goes back to. The save must follow the hull build. A null model leaves the saved list
// empty and the contacts untouched.
void Car::ApplySkin(const QmeObject* model) {
  savedContacts.clear();
  bodyObject = model;
  if (!model) return;
  (void)BuildCollisionHull(*model, *this, 1.0f, ConfigurationValue());
  ComputeBounds();
  savedContacts.resize(static_cast<size_t>(std::max(contactCount, 0)));
  for (int i = 0; i < contactCount; ++i) savedContacts[static_cast<size_t>(i)] = contacts[i].local;
}

Vec3 CarDent::Direction() const {
  auto field = [&](int shift) {
    int v = (direction >> shift) & 31;
    // Sign-extends the 5-bit field: 31 becomes -1 and gives about -0.067, while 15 gives 1.0.
    if (v >= 16) v -= 32;
    return static_cast<float>(v) / 15.0f;
  };
  return {field(11), field(6), field(1)};
}

// Works out the dented shape afresh from the undamaged places, so calling it again does not add
// the same dents twice. Dents apply in list order, each one acting on what the earlier ones left.
void Car::ApplyDents() {
  // Undamaged positions.
  for (int i = 0; i < wheelCount; ++i) wheels[i].position = wheels[i].definedPosition;
  for (int i = 0; i < contactCount && static_cast<size_t>(i) < savedContacts.size(); ++i)
    contacts[i].local = savedContacts[static_cast<size_t>(i)];
  // The drawn meshes follow when the car is next drawn.
  meshDentsPending = 1;
  // Each dent pushes what lies near its contact point along its direction.
  const float h = 0.5f * wheelbase;
  // Written this way round so that NaN stops here as well as zero; the shape then stays undamaged.
  if (!(h > 0.0f)) return;
  const float r2 = h * h, depth = 0.333f * h;
  for (int k = 0; k < dentCount && k < kCarMaxDents; ++k) {
    const CarDent& dent = dents[k];
    // A dent may name a contact the present hull does not have.
    if (dent.contact >= contactCount) continue;
    Vec3& p = contacts[dent.contact].local;
    const Vec3 d = dent.Direction();
    // Full strength moves the contact by half the wheelbase: with h = 1.25 m, strength 51 gives
    // 0.25 m.
    const float a = dent.strength * h / 255.0f;
    for (int i = 0; i < wheelCount; ++i) {
      Vec3& w = wheels[i].position;
      const Vec3 e = {w.x - p.x, w.y - p.y, w.z - p.z};
      const float u = e.x * d.x + e.y * d.y + e.z * d.z;
      const float q = e.x * e.x + e.y * e.y + e.z * e.z;
      if (!(u < depth) || !(q < r2)) continue;
      // Wheels level with the contact or behind it, seen along the push, take the full share;
      // ahead of it the share falls to nothing at depth. The next line also fades it with squared
      // distance: u = 0 and q = r2 / 2 move the wheel by half of a.
      const float f = u >= 0.0f ? 1.0f - u / depth : 1.0f;
      const float m = (1.0f - q / r2) * f * a;
      w.x += d.x * m, w.y += d.y * m, w.z += d.z * m;
    }
    // Moved after the wheels, because p is a reference and their distances are measured from the
    // contact's place before this dent.
    p.x += d.x * a, p.y += d.y * a, p.z += d.z * a;
  }
}

// Clears the dents, then repairs the wheels and, if asked, the engine. A negative wheelKind skips
// the check for new tyres. Spring and damper rates return to the setup's values, where there is a
// setup.
void Car::RepairMeshes(int32_t wheelKind, int32_t repairEngine) {
  dentsChanged = 0;
  dentCount = 0;
  // With the dent count already zero this just restores the undamaged places.
  ApplyDents();
  if (repairEngine) engine.Repair();
  for (int i = 0; i < wheelCount; ++i) {
    CarWheel& w = wheels[i];
    w.Repair();
    w.position = w.definedPosition;
    if (wheelKind >= 0 && w.NeedsNewTyres(wheelKind)) w.FitNewTyres(tyreShapes[w.axle & 1], parked != 0);
    // Setup value 9 is straight ahead and each step is a tenth of a degree: 14 gives 0.5 degrees,
    // about 0.0087 rad.
    if (setup) w.toe = (static_cast<int>(setup->axles[w.axle & 1].toe) - 9) * 3.14159265f / 1800.0f;
  }
  if (!setup) return;
  for (int i = 0; i < wheelCount; ++i) {
    CarWheel& w = wheels[i];
    // Wheels of suspension type 0 keep the rates they have.
    if (w.suspensionType == 0) continue;
    const AxleSetup& A = setup->axles[w.axle & 1];
    const bool broken = w.damage[kDamageSpring] == 3;
    w.springRate = broken ? 0.0f : A.springStiffness;
    w.bumpRate = broken ? 0.0f : A.bumpDamping;
    w.reboundRate = broken ? 0.0f : A.reboundDamping;
  }
}

// Puts the car at rest near its present position, turned to the heading. It clears the running
// state, finds a free place on the ground, and then starts the predictions, controls and wheels
// from there. A careful reset tests three footprints and keeps the tyres; otherwise one footprint
// is tested and new tyres are fitted.
void Car::ResetState(float heading, int32_t careful, int32_t probeMode) {
  // The step's and the race's running state.
  turningRadius = 0.0f;
  turnDirection = 0;
  enabled = 1;
  smoothedForce = smoothedAngularVelocity = windVector = {};
  coolingAirspeed = 0.0f;
  race.stopped = 1;
  race.pitPhase = race.startCounter = race.recentlyReset = race.pendingReset = 0;
  awake = 1;
  race.drawnByte = race.restCounter = 0;
  // The place as asked for, recorded before the search below can move the car.
  race.resetPosition[0] = position.x, race.resetPosition[1] = position.y, race.resetPosition[2] = position.z;
  race.pitWorkMask = 0;
  race.wordAfterStop = race.phaseEndStep = race.restStartStep = 0;
  tractionControlFactor = 1.0f;
  ClearWrongWay();
  race.lapTimeHold = race.storedActivity = 0;
  for (float& c : countdowns) c = 0.0f;
  shiftUpLatch = shiftDownLatch = shiftTimer = upshiftThrottleCut = 0;
  bodyAngularVelocity = smoothedAcceleration = localAcceleration = {};
  gearIndex = 1;
  targetGear = 1;
  simulatedTime = steppedTime = 0;
  speed = speedometerSpeed = 0.0f;
  // Upright on the heading, at rest, the engine idle and the sounds cleared.
  const float ch = static_cast<float>(sim::Cos(heading)), sh = static_cast<float>(sim::Sin(heading));
  // The columns are the car's axes in the world frame, the second one pointing along the heading.
  Mat3 R = {{{ch, -sh, 0.0f}, {sh, ch, 0.0f}, {0.0f, 0.0f, 1.0f}}};
  orientation = R;
  ResetMotion();
  engine.ResetRunState();
  engine.ResetIdle();
  lastGear = 1;
  gearShiftSounds = 0;
  soundCues = {};
  wheelEngineSpeed = propshaftSpeed = previousRollRate = 0.0f;
  soundState.Init();
  // The height of the centre above the ground: the lowest tyre plus 5 cm.
  float c = -1000.0f;
  // Measures how far the lowest tyre reaches below the car's origin: radius 0.3 with a reduction
  // of -0.1 gives 0.4.
  for (int i = 0; i < wheelCount; ++i)
    c = std::max(c, tyreShapes[wheels[i].axle & 1].radius - wheels[i].rideHeightReduction);
  c += 0.05f;
  // Height of the centre of mass in 16.16; the ground probe and the corner tests start from that
  // level, not from the car's origin.
  const int32_t k = RoundToInt(centreOfMass.z * 65536.0f);
  // Placed on what lies below, tilted to it, and pushed off what the corners
  // touch (a careful placement tries smaller footprints too).
  const float kScales[3] = {1.0f, 0.75f, 0.5f};
  const int scaleCount = careful ? 3 : 1;
  int attempts = 0;
  int scale = 0;
  BodyWorld* world = gBodyWorld;
  for (;;) {
    ++attempts;
    const float s = kScales[scale];
    // With no world the ground is taken to be at height 0.
    const int32_t h = world ? world->ProbeObjectsBelow(position.x, position.y, Wrap(int64_t{position.z} + k), probeMode)
                            : 0;
    position.z = Wrap(int64_t{h} + RoundToInt(c * 65536.0f));
    if (world) {
      ContactHit hit;
      hit.Clear();
      // A hit with t = 0 counts as none, here and in the corner test.
      if (world->CollideObjectsAt({position.x, position.y, Wrap(int64_t{position.z} - 2 * kMetre)},
                                  {0, 0, -4 * kMetre}, hit) &&
          hit.t != 0) {
        const Vec3 n = Unit(hit.normal);
        const Vec3 yAxis = {R.m[0][1], R.m[1][1], R.m[2][1]};
        // Builds the tilted axes from the old forward axis and the ground normal, so the heading
        // is kept as far as the slope allows. On level ground the result equals the old matrix.
        const Vec3 x = Unit(Cross(yAxis, n));
        const Vec3 y = Cross(n, x);
        R = {{{x.x, y.x, n.x}, {x.y, y.y, n.y}, {x.z, y.z, n.z}}};
        orientation = R;
      }
    }
    int64_t corrX = 0, corrY = 0;
    bool anyHit = false;
    if (world) {
      // The four corners of the car's bounds, shrunk by the current scale.
      const float cx[4] = {bounds[kBoundMinX], bounds[kBoundMaxX], bounds[kBoundMinX], bounds[kBoundMaxX]};
      const float cy[4] = {bounds[kBoundMinY], bounds[kBoundMinY], bounds[kBoundMaxY], bounds[kBoundMaxY]};
      for (int q = 0; q < 4; ++q) {
        const float px = cx[q] * s, py = cy[q] * s;
        const FixedVec3 o = {RoundToInt((R.m[0][0] * px + R.m[0][1] * py) * 65536.0f),
                             RoundToInt((R.m[1][0] * px + R.m[1][1] * py) * 65536.0f),
                             RoundToInt((R.m[2][0] * px + R.m[2][1] * py) * 65536.0f)};
        ContactHit hit;
        hit.Clear();
        const FixedVec3 start = {Wrap(int64_t{position.x} + o.x), Wrap(int64_t{position.y} + o.y),
                                 Wrap(int64_t{position.z} + o.z + k)};
        if (world->CollideObjectsAt(start, o, hit) && hit.t != 0) {
          anyHit = true;
          // The push is a sixteenth more than the hit fraction, so the corner ends up a little
          // clear: t = 16384 becomes 17408, about 0.27 of the corner's offset.
          int64_t f = int64_t{hit.t} + (hit.t >> 4);
          // A shrunk corner falls short of the full one by a third of its own offset at scale
          // 0.75, and by the whole of it at 0.5. Adding 21845 or 65536 makes up for this, so the
          // push suits the full footprint.
          if (scale == 1) f += 21845;
          if (scale == 2) f += 65536;
          corrX -= (int64_t{o.x} * f) >> 16;
          corrY -= (int64_t{o.y} * f) >> 16;
        }
      }
    }
    // The pushes of all corners are summed first, so equal hits on opposite corners cancel out.
    position.x = Wrap(int64_t{position.x} + corrX);
    position.y = Wrap(int64_t{position.y} + corrY);
    // After a push the ground height and tilt may differ, so the search starts again at full size.
    // Every pass counts towards the limit of 12, including the smaller footprints; at the limit
    // the last push is kept.
    if (anyHit) {
      if (attempts >= kCarMaxPlacementAttempts) break;
      scale = 0;
      continue;
    }
    // A pass without hits moves on to the next smaller footprint, so a careful placement needs
    // three such passes in a row.
    if (scale + 1 >= scaleCount) break;
    ++scale;
  }
  lastPlacementAttempts = attempts;
  // The predicted and smoothed places start here.
  predictedOrientation = orientation;
  predictedPosition = position;
  // The smoothing restarts with no rate, or the smoothed place would glide over from the old spot.
  // Its height is that of the centre of mass, hence the added offset.
  smoothedPosition[0].Reset(position.x / 65536.0f, 0.0f);
  smoothedPosition[1].Reset(position.y / 65536.0f, 0.0f);
  smoothedPosition[2].Reset(position.z / 65536.0f + centreOfMass.z, 0.0f);
  // Steering, brakes and controls released.
  steerAngle = steeringTarget = steeringSpeed = steeringRate = 0.0f;
  steerAxisTorque = steeringTorqueSum = 0.0f;
  powerOutput = 0.0f;
  wake = CarWake{};
  smoothedBrake = handbrake = 0.0f;
  controls = CarControls{};
  // These two values must follow the clearing of the whole record, which would overwrite them.
  controls[ControlWord::kSteer] = 32768;
  controls[ControlWord::kShifterGear] = 255;
  for (int i = 0; i < wheelCount; ++i) {
    CarWheel& w = wheels[i];
    const TyreShape& t = tyreShapes[w.axle & 1];
    w.Reset();
    w.UpdateGeometry(t);
    // A careful reset leaves the fitted tyres on.
    if (!careful) w.FitNewTyres(t, parked != 0);
  }
  for (CarAeroSetup& a : aeroRecords) a.ClearStep();
  pathNode = -1;
  lowDetail = parked;
  lateralOffset = 0.0f;
  lane = 0;
  remoteStateStep = 0;
  // Status -1, as ResetRaceState sets it for a parked car, switches the car off again despite the
  // enabling above.
  if (remoteStateStatus == -1)
    enabled = 0;
  else
    remoteStateStatus = 0;
  CarSteps().CarClearNearObjects(this);
  race.stopStep = stepCounter;
  // Comes last, when position and orientation are final.
  PoseContacts();
}
