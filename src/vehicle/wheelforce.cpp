// The tyre force model: one sub-step of one wheel. Contact and radial
// deflection, friction coefficient, slip and tread deflection, the friction
// force, rim and wall contact, the suspension force and its damage, soft
// ground, the steering moment and the wheel's spin; with the rolling and
// sliding heat, wear and dirt of the tread.
#include <bit>
#include <cmath>

#include "base/simmath.h"
#include "vehicle/bodyeffects.h"
#include "vehicle/bodymath.h"
#include "vehicle/rigidbody.h"
#include "vehicle/wheel.h"

using namespace bodymath;

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kThird = 1.0f / 3.0f;
constexpr float kSixth = 1.0f / 6.0f;
using sim::kPi;

Vec3 Unit(const Vec3& v) {
  const float len = std::sqrt(Dot(v, v));
  if (!(len > 0.0f)) return v;
  return {v.x / len, v.y / len, v.z / len};
}

// The limit must not be negative. A NaN fails both comparisons and passes through unchanged.
float Clamp(float v, float limit) { return v > limit ? limit : (v < -limit ? -limit : v); }

float Square(float v) { return v * v; }


// Tests values carried from one sub-step into the next, where a single NaN would otherwise
// persist. Reset gives each of them a finite value.
bool StateIsFinite(const CarWheel& w) {
  return IsFinite(w.rotationAngle) && IsFinite(w.travel) && IsFinite(w.travelVelocity) &&
         IsFinite(w.radialDeflection) && IsFinite(w.lateralDeflection) && IsFinite(w.longitudinalDeflection) &&
         IsFinite(w.treadDeflection) && IsFinite(w.angularVelocity) && IsFinite(w.rotation);
}

}  // namespace

// The argument is the force on the wheel, so the other body gets the opposite impulse: 1000 N over
// 0.001 s becomes -1 N s.
void CarWheel::PushBody(RigidBody& body, const FixedVec3& at, const Vec3& wheelForce, float dt) const {
  AddWheelPush(bodyEffects, body, Scale(wheelForce, -dt), at);
}

// The values the steps of one tyre sub-step hand on to each other, after
// those of its step. A step writes each value before a later step reads it;
// StartTyreSubStep clears the sums that start at zero (no initialisers: the
// model runs 80 times in each car step).
struct TyreSubStep : TyreStepValues {
  // The wheel frame, the outside force with the wheel's weight, the lowest
  // point and the leaned spin axis.
  Mat3 M;
  // E0 is kept apart from externalForce because ApplyFrictionForce adds the contact force to the
  // latter; TyreSubStepForce adds E0 to the wheel's force once, after the suspension.
  Vec3 E0, L, a;
  // The roll of the sub-step and the tread segment on the ground.
  float rho;
  int j;
  TreadSegment* seg;
  float D;
  // The contact frame (normal, rolling and lateral direction) and the normal load.
  Vec3 n, f, l;
  float N;

  // The contact patch: friction coefficients, the zones' penetrations and
  // the rolling heat.
  float mu0, mu;
  // Stays zero when RollingHeat is skipped, and then no rolling loss is taken from the wheel
  // torque.
  float heatAdded;
  float e1, e2, e3;
  // The ground's motion under the tyre, the sidewall's force limit, the load.
  Vec3 dL;
  // Ne is the load that friction is reckoned from. In full detail it leaves out the damping and
  // bottoming parts that N contains.
  float Ne, Fmax, lambda;
  float m, am, omega;
  // The tread deflection before and after, the friction force and the slide.
  Vec3 delta0;
  // The old deflection split along the new rolling and lateral directions, so that it stays right
  // when the contact frame turns.
  float a0, b0;
  float longD, latD, F, slide, kappa;

  // The rim's contact normal.
  Vec3 rn;
};

// Collects what stays constant over the sub-steps, mostly to replace divisions by products. The
// wheel's mass and inertia, the pressure and the shape's measures must be non-zero, since their
// reciprocals are taken unchecked.
void CarWheel::PrepareTyreStep(const TyreShape& shape, bool full, bool oneSegment, float dt, float invDt,
                               float gravity) {
  TyreStepValues& v = tyreStep;
  v.shape = &shape;
  v.full = full;
  v.oneSegment = oneSegment;
  // The resimulation flag is sampled here, so changing it takes effect at the next preparation.
  v.tyreWork = full && !gResimulatingRemoteCar;
  v.dt = dt;
  v.invDt = invDt;
  v.gravity = gravity;
  v.r = shape.radius;
  v.w = shape.treadWidth;
  v.hw = v.w / 2.0f;
  v.sidewall = v.r - shape.rimRadius;
  v.d0 = shape.NewTreadDepth();
  v.bottoming = v.sidewall - 0.02f;
  v.minDepth = shape.MinTreadDepth();
  v.type = &TyreTypeOf(shape.tyreType);
  v.surface = &SurfaceOf(surfaceKind);
  v.loose = v.surface->loose != 0;
  // The curve tables are ordered longitudinal firm, longitudinal loose, lateral firm, lateral
  // loose.
  v.longCurve = &gGripCurveTables[v.loose ? 1 : 0];
  v.latCurve = &gGripCurveTables[v.loose ? 3 : 2];
  v.optimumKelvin = v.type->optimumCelsius + 273.15f;
  // Must come before p, K, Fc and their reciprocals, which all follow from the pressure it
  // computes.
  UpdatePressure();
  v.p = pressure;
  v.K = shape.stiffnessPerPressure * v.p * 1.8f / 2.0f;
  // A force F bends the tyre sideways by F / K, so this cap keeps the lateral deflection just
  // under the sidewall height.
  v.Fc = v.sidewall * v.K * 0.999f;
  v.dirtWipe = 0.00000006f / shape.zoneArea;
  v.dirtScrub = 0.000001f / shape.zoneArea;
  v.dirtGain = 0.000004f / shape.zoneArea;
  v.dtOverInertia = dt / inertia;
  v.invR = 1.0f / v.r;
  v.invTwoR = 1.0f / (2.0f * v.r);
  v.invDtR = 1.0f / (dt * v.r);
  v.invW = 1.0f / v.w;
  v.invK = 1.0f / v.K;
  v.invTwoRK = 1.0f / (2.0f * v.r * v.K);
  v.invMass = 1.0f / mass;
  v.longInvStep = 1.0f / v.longCurve->step;
  v.latInvStep = 1.0f / v.latCurve->step;
  // Grip falls with pressure: the factor is about 1 at 260,000 Pa and 1.07 at 200,000 Pa.
  // ContactLoad uses the same formula in full detail, but with the patch's effective pressure.
  v.pressureGrip = 960000.06f / (v.p + 700000.0f);
  v.surfaceKind = surfaceKind;
  v.tyreDestroyed = tyreDestroyed;
}

inline void CarWheel::StartTyreSubStep(TyreSubStep& step) {
  // These two values select the rows and the pressure, so a mismatch means the prepared values are
  // stale. Apart from the shape the arguments are copies, so tyreStep can be overwritten during
  // the call.
  if (tyreStep.surfaceKind != surfaceKind || tyreStep.tyreDestroyed != tyreDestroyed) {
    PrepareTyreStep(*tyreStep.shape, tyreStep.full, tyreStep.oneSegment, tyreStep.dt, tyreStep.invDt,
                    tyreStep.gravity);
  }
  static_cast<TyreStepValues&>(step) = tyreStep;
  // Reset may have just put the atmospheric default into pressure without changing the surface
  // kind; this restores the step's value.
  pressure = step.p;
  step.f = {};
  step.l = {};
  step.N = 0.0f;
  step.heatAdded = 0.0f;
  step.e1 = step.e2 = step.e3 = 0.0f;
}

inline void CarWheel::WheelFrame(TyreSubStep& step, const Mat3& bodyOrientation, Vec3& externalForce) {
  // Bit patterns rather than float values are compared, so a repeated NaN still counts as
  // unchanged, and the rotation is rebuilt only when the angle or axis really changes.
  const uint32_t key[4] = {std::bit_cast<uint32_t>(steeringAngle), std::bit_cast<uint32_t>(steeringAxis.x),
                           std::bit_cast<uint32_t>(steeringAxis.y), std::bit_cast<uint32_t>(steeringAxis.z)};
  if (!steerRotationSet || key[0] != steerRotationKey[0] || key[1] != steerRotationKey[1] ||
      key[2] != steerRotationKey[2] || key[3] != steerRotationKey[3]) {
    float steerSin, steerCos;
    steerTrig.Get(steeringAngle, steerSin, steerCos);
    Mat3::AxisAngle(steerRotation, steeringAxis, steerSin, steerCos);
    for (int i = 0; i < 4; ++i) steerRotationKey[i] = key[i];
    steerRotationSet = 1;
  }
  Mat3::Multiply(bodyOrientation, steerRotation, step.M);
  // Gravity comes in negative along z: -9.8 and a 20 kg wheel add -196 N. GroundContact subtracts
  // the same product to add the weight to the load.
  externalForce.z += step.gravity * mass;
  step.E0 = externalForce;
}

inline void CarWheel::LowestPointAndSpinAxis(TyreSubStep& step, const Vec3& hubPosition) {
  step.L = Add(hubPosition, Mul(step.M, contactOffset));
  // The sideways deflection left by the previous sub-step leans the spin axis: 0.03 m on a 0.3 m
  // radius gives a sine of 0.05. The force cap Fc keeps it below one half, so the root below stays
  // real.
  const float ls = lateralDeflection * step.invTwoR;
  const float lc = std::sqrt(1.0f - ls * ls);
  step.a = Mul(step.M, Vec3{lc * spinAxis.x - ls * spinAxis.z, 0.0f, ls * spinAxis.x + lc * spinAxis.z});
}

inline void CarWheel::ClearContactAndPickSegment(TyreSubStep& step) {
  step.rho = step.r * rotation;
  normalForce = 0.0f;
  displayedSlip = 0.0f;
  // Zero means no contact. GroundContact sets a width only when the tyre touches, and
  // TyreSubStepForce branches on it.
  contactWidth = 0.0f;
  // Sixteen segments to a turn: an angle of pi rounds to segment 8. The mask also wraps negative
  // angles, -1 becoming 15, which needs a power-of-two segment count.
  step.j = step.oneSegment ? 0 : (RoundToInt(rotationAngle * 16.0f / kTwoPi) & (kTyreSegments - 1));
  step.seg = &tread[step.j];
  // Dirt costs grip on firm ground only. With the 0.16 cap from SlidingHeatWearAndDirt the factor
  // does not fall below 0.84.
  step.D = step.loose ? 1.0f : 1.0f - step.seg->dirt;
}

inline void CarWheel::GroundContact(TyreSubStep& step) {
  const TyreShape& shape = *step.shape;
  const TreadSegment& seg = *step.seg;
  const float w = step.w, hw = step.hw, d0 = step.d0, bottoming = step.bottoming;
  const float invDt = step.invDt, gravity = step.gravity;
  const bool full = step.full;
  const Vec3& a = step.a;
  const Vec3& L = step.L;
  Vec3& n = step.n;
  Vec3& f = step.f;
  Vec3& l = step.l;
  float& N = step.N;
  n = groundNormal;
  if (groundContact) {
    f = Unit(Cross(a, n));
    // This is the part of the spin axis that lies in the ground plane, scaled to length 1.
    l = Cross(n, f);
    const float an = Dot(a, n);
    camberSine = an;
    const float q = std::fabs(an);
    const float q2 = 1.0f - q * q;
    const float qq = std::sqrt(q2 > 0.0f ? q2 : 0.0f);
    // Moves from the tread centre to the real touching point of a leaning tyre: up the wheel's
    // plane to the centre of the round tread profile, then back down the ground normal by the same
    // radius. An upright wheel gives zero.
    Vec3 v = Scale(Sub(Add(Scale(l, -an), Scale(n, qq)), n), shape.profileRadius);
    const float lv = std::fabs(Dot(l, v));
    // Shortens the shift so that the touching point does not leave the tread's edge.
    if (lv > hw) v = Scale(v, hw / lv);
    // Beyond 60 degrees of lean the shift fades out. The factor is 1 at q = 0.866 and 0 at q = 1,
    // so there is no jump where it sets in.
    if (q > 0.866f) v = Scale(v, (1.0f - q) * 7.4626865f);
    const Vec3 P = Add(L, v);
    const float meanDepth = (seg.zones[0].depth + seg.zones[1].depth + seg.zones[2].depth) * kThird;
    // Worn tread lowers the penetration by the depth lost: 2 mm gone on average makes e 0.002
    // smaller.
    float e = Dot(Sub(groundPoint, P), n) + meanDepth - d0;
    if (!full) {
      if (tyreDestroyed) e -= bottoming;
      // Low detail has no radial tyre spring, so the whole penetration goes into travel. A
      // negative e lets the wheel drop, and once travel is no longer positive the width stays 0
      // and NoContact takes over.
      travel += e;
      if (travel > 0.0f) {
        // A first touch gets no velocity, because the gap closed in that sub-step is not a
        // suspension speed.
        travelVelocity = hadContact ? 0.333f * Clamp(e * invDt, 16.0f) : 0.0f;
        // Travel has just changed, so the hub and travelDirection must be brought up to date
        // before SuspensionForce uses them.
        UpdateGeometry(shape);
        contactWidth = w;
        contactPoint = Add(P, Scale(n, e));
        N = springRate * travel - gravity * mass;
        radialDeflection = 0.0f;
      }
    } else if (e > 0.0f) {
      // A radialDeflection of 0 marks the first touch, where there is no earlier value to take a
      // rate from. Damping there would turn the landing depth into a load spike.
      if (radialDeflection != 0.0f) N = (e - radialDeflection) * shape.treadDamping * invDt;
      radialDeflection = e;
      contactWidth = w;
      contactPoint = Add(P, Scale(n, radialDeflection));
    }
  }
}

inline void CarWheel::NoContact(TyreSubStep& step) {
  if (!step.full) {
    travel = 0.0f;
    travelVelocity = 0.0f;
    UpdateGeometry(*step.shape);
  }
  // Clearing the deflections makes the next touch start with an unstretched tread and no radial
  // damping.
  lateralDeflection = 0.0f;
  radialDeflection = 0.0f;
  force = {};
  rollingDirection = {};
  treadDeflection = {};
  friction = 0.0f;
  frictionLimit = 0.0f;
  curveValue = 0.0f;
  contactPoint = step.L;
  // Tracking the point in the air keeps the first dL after landing to a single sub-step of motion.
  previousLowestPoint = step.L;
  hadContact = 0;
}

inline void CarWheel::ContactGrip(TyreSubStep& step) {
  const TyreShape& shape = *step.shape;
  const int j = step.j;
  const float w = step.w, hw = step.hw, D = step.D;
  float& mu0 = step.mu0;
  float& mu = step.mu;
  float& e1 = step.e1;
  float& e2 = step.e2;
  float& e3 = step.e3;
  const float To = step.optimumKelvin;
  const float grip = subGrip;
  auto zoneFactor = [&](int z) {
    const float dT = (TreadTemperature(shape, j, z) - To) * 0.016666668f;
    // Grip is full at the optimum temperature, three quarters at 60 K either side of it, and never
    // less than half.
    return (0.5f + 0.5f / (1.0f + dT * dT)) * grip;
  };
  if (!step.full) {
    mu0 = (zoneFactor(0) + zoneFactor(1) + zoneFactor(2)) * D * 0.333f;
    mu = mu0 * step.pressureGrip;
    // A non-zero length lets RollOnContact choose SlipForce; zero sends a destroyed tyre to
    // TreadSpring at any speed.
    contactLength = tyreDestroyed ? 0.0f : w;
  } else {
    const float defl = radialDeflection;
    const float c2 = 0.02f * w;
    e2 = defl;
    // Camber presses one shoulder in and lifts the other. With w = 0.2, defl = 0.014 and no camber
    // both shoulders get 0.016; a camber sine of 0.05 makes that 0.021 and 0.011.
    e1 = hw * camberSine + (defl - c2) * 1.6f;
    if (e1 < 0.0f) e1 = 0.0f;
    e3 = (defl - c2) * 1.6f - hw * camberSine;
    if (e3 < 0.0f) e3 = 0.0f;
    zoneDepths[0] = e1;
    zoneDepths[1] = e2;
    zoneDepths[2] = e3;
    // Runs before the zone factors are taken, so this sub-step's heat already counts in the grip.
    if (step.tyreWork && !tyreDestroyed) RollingHeat(step);
    const float sum = e1 + e2 + e3;
    const float mean = sum * kThird;
    const float spread = std::sqrt((Square(e1 - mean) + Square(e2 - mean) + Square(e3 - mean)) * kSixth);
    // Zones weigh by their penetration, and uneven loading costs grip: depths of 0.02, 0.01 and 0
    // give spread / mean = 0.577 and a factor of 0.856. The sum is above zero because e2 is the
    // positive deflection.
    mu0 = (zoneFactor(0) * e1 + zoneFactor(1) * e2 + zoneFactor(2) * e3) / sum * (1.0f - spread / mean * 0.25f) * D;
    mu = mu0;
  }
}

inline void CarWheel::RollingHeat(TyreSubStep& step) {
  const TyreTypeRow& type = *step.type;
  TreadSegment& seg = *step.seg;
  const float r = step.r, w = step.w, rho = step.rho;
  const float e1 = step.e1, e2 = step.e2, e3 = step.e3;
  float& heatAdded = step.heatAdded;
  // Uses the tread deflections of the previous sub-step, as the new ones are not known until the
  // friction force has been found.
  const float sl = 0.4f * (std::fabs(lateralDeflection) + std::fabs(longitudinalDeflection));
  const float dist = std::fabs(rho);
  const float ez[3] = {e1, e2, e3};
  for (int z = 0; z < 3; ++z) {
    const float qz = (ez[z] + sl) * seg.zones[z].depth * type.heatFactor * w * dist * 260.0f;
    seg.zones[z].heat += qz;
    heatAdded += qz;
  }
  const float k = dist * type.heatFactor * 280.0f;
  const float g = 0.015f * r;
  const float c1 = (sl + e1) * g * k, c3 = (sl + e3) * g * k;
  seg.carcassHeat[0] += c1;
  seg.carcassHeat[1] += c3;
  // RollOnContact divides this total by the rotation to get the braking torque: 0.2 J over 0.01
  // rad costs 20 N m. The signed rotation makes the torque oppose either direction.
  heatAdded += c1 + c3;
}

inline void CarWheel::LowestPointMotion(TyreSubStep& step) {
  step.dL = Sub(step.L, previousLowestPoint);
  previousLowestPoint = step.L;
}

inline void CarWheel::ContactLoad(TyreSubStep& step) {
  const TyreShape& shape = *step.shape;
  const float r = step.r, p = step.p, bottoming = step.bottoming;
  const bool loose = step.loose;
  const Vec3& n = step.n;
  float& N = step.N;
  float& Ne = step.Ne;
  float& mu = step.mu;
  const float mu0 = step.mu0;
  if (step.full) {
    const float defl = radialDeflection;
    const float A = shape.contactFactor * defl;
    // A lightly pressed tyre carries less than its full pressure: with profileRadius 0.5 and r
    // 0.2, a deflection of 0.01 halves it. GroundContact guarantees that defl is above zero.
    const float pe = p / (1.0f + 0.001f * shape.profileRadius * r / (defl * defl));
    Ne = pe * A;
    // Added, not assigned, because N already holds the radial damping from GroundContact.
    N += Ne;
    if (defl <= bottoming) {
      contactLength = A * step.invW;
      mu = mu0 * 960000.06f / (pe + 700000.0f);
    } else {
      // Past the sidewall's travel the rim takes the load on a very stiff spring: 1 mm too far
      // with a 20 kg wheel adds 1000 N. The zero contact length then selects TreadSpring.
      N += (defl - bottoming) * mass * 50000.0f;
      contactLength = 0.0f;
      mu = 0.25f;
    }
  } else {
    Ne = N;
  }
  normalForce = N;
  friction = mu;
  force = Scale(n, N);
  const float Fmax = Ne * mu;
  step.Fmax = Fmax;
  frictionLimit = Fmax;
  const float ratio = Fmax * step.invTwoRK;
  float lambda = std::sqrt(ratio > 0.0f ? ratio : 0.0f) * step.longCurve->riseScale * 0.35f;
  // The negated test also catches a NaN. SlipForce divides by lambda, so it must stay above zero.
  if (!(lambda >= 0.001f)) lambda = 0.001f;
  step.lambda = lambda;
  slipLimit = lambda;
  displayedSlipLimit = loose ? 2.0f * lambda : lambda;
}

inline void CarWheel::GroundMotionAlongRolling(TyreSubStep& step) {
  step.m = Dot(step.dL, step.f);
  step.am = std::fabs(step.m);
  // Taken from the ground's motion and not from the wheel's spin, so a wheel spinning on the spot
  // still counts as slow.
  step.omega = step.am * step.invDtR;
  step.delta0 = treadDeflection;
  step.a0 = Dot(step.f, step.delta0);
  step.b0 = Dot(step.l, step.delta0);
}

inline void CarWheel::TreadSpring(TyreSubStep& step) {
  const float r = step.r, rho = step.rho, K = step.K, Fmax = step.Fmax, Fc = step.Fc, lambda = step.lambda;
  const float a0 = step.a0, b0 = step.b0;
  const Vec3& f = step.f;
  const Vec3& l = step.l;
  const Vec3& dL = step.dL;
  float& longD = step.longD;
  float& latD = step.latD;
  float& F = step.F;
  float& slide = step.slide;
  float& kappa = step.kappa;
  const float rs = rho >= 0.0f ? r : -r;
  const float invRs = rho >= 0.0f ? step.invR : -step.invR;
  // The tread stretches by the difference between roll and ground motion, while the share of the
  // patch that rolls out takes its old deflection with it: a rotation of 0.01 rad releases 1% of
  // it.
  const Vec3 d = Sub(Add(Scale(l, -(rho * invRs) * b0), Scale(f, (rs - a0) * rho * invRs)), dL);
  longD = Dot(d, f) + a0;
  latD = Dot(d, l) + b0;
  const float Ff = 2.0f * K * longD, Fl = K * latD;
  kappa = step.loose ? 1.0f : 0.95f;
  float fmax = kappa * Fmax;
  if (fmax > Fc) fmax = Fc;
  const float mag2 = Ff * Ff + Fl * Fl;
  combinedSlip = 0.0f;
  // Up to the limit the tread holds like a spring, which lets a standing car rest without
  // creeping. Above it both deflections are scaled back and the excess becomes sliding: 5000 N
  // against a 4000 N limit with K = 200,000 slides 5 mm.
  if (fmax * fmax < mag2) {
    displayedSlip = 2.0f * lambda;
    F = fmax;
    const float mag = std::sqrt(mag2);
    const float q = fmax / mag;
    slide = (1.0f - q) * mag * step.invK;
    longD *= q;
    latD *= q;
  } else {
    F = std::sqrt(mag2);
    slide = 0.0f;
  }
}

inline void CarWheel::SlipForce(TyreSubStep& step) {
  const GripCurveTable& longCurve = *step.longCurve;
  const GripCurveTable& latCurve = *step.latCurve;
  const float rho = step.rho, m = step.m, am = step.am;
  const float Fmax = step.Fmax, Fc = step.Fc, lambda = step.lambda;
  const float a0 = step.a0, b0 = step.b0;
  const Vec3& l = step.l;
  const Vec3& dL = step.dL;
  float& longD = step.longD;
  float& latD = step.latD;
  float& F = step.F;
  float& slide = step.slide;
  float& kappa = step.kappa;
  const float sd = rho - m;
  const float invAm = 1.0f / am;
  const float invLambda = 1.0f / lambda;
  // Doubled because the tread is twice as stiff along the rolling direction, 2K against K; the
  // factor 0.5 in longD takes this back.
  float sL = 2.0f * sd * invAm;
  // Camber acts like a small extra sideways slip, so a leaning tyre pushes sideways even when it
  // rolls straight.
  const float sT = -0.1f * camberSine - Dot(l, dL) * invAm;
  float sigma = std::sqrt(sL * sL + sT * sT);
  if (!step.loose && sigma > lambda) {
    const float s1 = sd * invAm;
    const float ex = sigma - lambda;
    if (ex < 3.0f * lambda) {
      const float t = ex * invLambda * kThird;
      // Beyond the slip limit the doubling fades out smoothly over three lambda. With lambda = 0.1
      // and sigma = 0.25, t is 0.5 and sL becomes 1.5 times s1.
      sL = sL + (s1 - sL) * (3.0f - 2.0f * t) * t * t;
    } else {
      sL = s1;
    }
    sigma = std::sqrt(sL * sL + sT * sT);
  }
  combinedSlip = sigma;
  slide = am * sigma;
  displayedSlip = sigma < 2.0f * lambda ? sigma : 2.0f * lambda;
  // Scales the slip so that sigma = lambda reads the curve at peakX.
  const float x = longCurve.peakX * sigma * invLambda;
  const float B = GripCurveInSteps(longCurve, x * step.longInvStep);
  const float Aval = GripCurveInSteps(latCurve, x * step.latInvStep);
  const float beta = step.full ? 0.05f : 0.2f;
  // Guards the division by sigma. Without slip there is no force, and the old deflection just
  // decays.
  if (sigma >= 0.0001f) {
    const float invSigma = 1.0f / sigma;
    const float st = sT * invSigma;
    // Blends the two curves by the squared sideways share of the slip: purely lateral slip takes
    // Aval, equal shares take the mean of both.
    kappa = B + (Aval - B) * (st * st);
    const float y = x * longCurve.samples[0] * step.longInvStep;
    // Counts only the slip that the tread's stretch does not account for: y = 2 with kappa = 1
    // halves the sliding distance and so the heat and wear.
    if (y > 0.001f) slide *= (y - kappa) / y;
    F = kappa * Fmax;
    if (F > Fc) F = Fc;
    const float perStiffness = F * invSigma * step.invK;
    // The deflection moves only a fraction beta towards the value that matches F, 5% a sub-step in
    // full detail, so the force builds up over distance instead of jumping.
    longD = (perStiffness * sL * 0.5f - a0) * beta + a0;
    latD = (perStiffness * sT - b0) * beta + b0;
  } else {
    kappa = B;
    F = 0.0f;
    slide = 0.0f;
    longD = a0 * (1.0f - beta);
    latD = b0 * (1.0f - beta);
  }
}

inline void CarWheel::SlidingHeatWearAndDirt(TyreSubStep& step) {
  const TyreTypeRow& type = *step.type;
  const SurfaceRow& surface = *step.surface;
  TreadSegment& seg = *step.seg;
  const float Fmax = step.Fmax, F = step.F, slide = step.slide;
  const float e1 = step.e1, e2 = step.e2, e3 = step.e3;
  const float dist = std::fabs(step.rho);
  if (!step.loose) {
    if (seg.dirt != 0.0f) {
      seg.dirt -= step.dirtWipe * Fmax * seg.dirt * dist;
      // The wiping is proportional to the dirt left and would never reach zero by itself, so the
      // last hundredth is dropped.
      if (seg.dirt < 0.01f) seg.dirt = 0.0f;
    }
    if (!tyreDestroyed) {
      const float ez[3] = {e1, e2, e3};
      // The sliding work is shared out by penetration: 4000 N over 0.5 mm is 2 J, and depths of
      // 0.01, 0.02 and 0.01 get 0.5, 1 and 0.5 J. Reached only in full detail, where e2 is above
      // zero.
      const float perSum = F * slide / (e1 + e2 + e3);
      const float dmin = step.minDepth;
      for (int z = 0; z < 3; ++z) {
        const float pz = ez[z] * perSum;
        seg.zones[z].surfaceHeat += pz * type.heatFactor * 0.00032f;
        if (seg.dirt != 0.0f) {
          seg.dirt -= step.dirtScrub * seg.dirt * pz;
          if (seg.dirt < 0.01f) seg.dirt = 0.0f;
        }
        if (!step.oneSegment) {
          seg.zones[z].depth -= pz * type.wearRate;
          if (seg.zones[z].depth < dmin) {
            seg.zones[z].depth = dmin;
            // Takes effect in this sub-step only where the flag itself is read; StartTyreSubStep
            // sees the change next time and prepares pressure and stiffness anew.
            tyreDestroyed = 1;
          }
        }
      }
    }
  } else {
    const float fr = static_cast<float>(surface.dirtPercent) * 0.01f;
    if (seg.dirt < fr) {
      const float dirt = seg.dirt + step.dirtGain * Fmax * fr * dist;
      seg.dirt = dirt < 0.16f ? dirt : 0.16f;
    }
  }
}

inline void CarWheel::ApplyFrictionForce(TyreSubStep& step, Vec3& externalForce) {
  const float r = step.r, K = step.K, longD = step.longD, latD = step.latD, omega = step.omega, dt = step.dt;
  const Vec3& f = step.f;
  const Vec3& l = step.l;
  const Vec3 delta = Add(Scale(l, latD), Scale(f, longD));
  Vec3 Ft = Add(Scale(f, 2.0f * K * longD), Scale(l, K * latD));
  // Damps changes of the tread's stretch, using the copy of the old deflection taken before it is
  // overwritten below.
  if (step.full) Ft = Add(Ft, Scale(Sub(delta, step.delta0), step.invDt * step.shape->treadDamping));
  treadDeflection = delta;
  force = Add(force, Ft);
  // SuspensionForce projects this sum on the travel direction, so the contact force has to be in
  // it by then.
  externalForce = Add(externalForce, force);
  // The reaction on the wheel.
  wheelTorque -= Dot(Ft, f) * r;
  // Low detail fades the whole wheel torque, drive included, below one turn a second of ground
  // speed; half a turn a second leaves half.
  if (!step.full && omega < kTwoPi) wheelTorque *= omega / kTwoPi;
  // A body under the tyre.
  if (groundBody && IsFinite(force)) PushBody(*groundBody, groundPosition, force, dt);
  // Shifting the point with the tread gives the lateral force its lever in the steering moment.
  contactPoint = Add(contactPoint, delta);
  hadContact = 1;
}

// Always inlined: the tyre model runs 80 times in each car step.
[[gnu::always_inline]] inline void CarWheel::RollOnContact(TyreSubStep& step, Vec3& externalForce) {
  rollingDirection = step.f;
  ContactGrip(step);
  // The rolling loss.
  if (std::fabs(step.rho) > 0.000001f) wheelTorque -= step.heatAdded / rotation;
  LowestPointMotion(step);
  ContactLoad(step);
  GroundMotionAlongRolling(step);
  // SlipForce divides by the distance moved, so slow rolling goes to TreadSpring instead. The
  // limit is one turn a second, about 1.9 m/s for a 0.3 m radius.
  if (step.omega < kTwoPi || contactLength == 0.0f) {
    TreadSpring(step);
  } else {
    SlipForce(step);
  }
  curveValue = step.kappa;
  longitudinalDeflection = step.longD;
  // Stored only now because RollingHeat needed the old value; the next sub-step leans the spin
  // axis with it.
  lateralDeflection = step.latD;
  if (step.tyreWork) SlidingHeatWearAndDirt(step);
  ApplyFrictionForce(step, externalForce);
}

inline void CarWheel::RimAndWallContact(TyreSubStep& step, const Vec3& hubPosition, const RigidBody& car) {
  const TyreShape& shape = *step.shape;
  const float hw = step.hw, dt = step.dt;
  step.rn = subRimNormal;
  const Vec3 rn = step.rn;
  // The point tested is on the wheel's outer face, half a tread width plus the hub offset out from
  // the hub.
  Vec3 Q = Add(hubPosition, Scale(step.a, side * (hw + shape.hubOffset)));
  const float er = rimContact ? Dot(Sub(subRimPoint, Q), rn) : 0.0f;
  if (rimContact && er > 0.0f) {
    Q = Add(Q, Scale(rn, er));
    float kr = car.stiffness, cr = car.damping;
    if (rimBody) {
      // The softer stiffness and the weaker damping of the two bodies decide the contact.
      if (rimBody->stiffness < kr) kr = rimBody->stiffness;
      if (rimBody->damping < cr) cr = rimBody->damping;
    }
    Vec3 T = Scale(Sub(rimAnchor, Q), kr);
    const float speed = Clamp((er - previousRimPenetration) * step.invDt, 4.0f);
    previousRimPenetration = er;
    const float Fn = kr * er + speed * cr;
    const float cap = rimFriction * car.frictionFactor * Fn;
    if (cap * cap >= 0.0001f) {
      const float t2 = Dot(T, T);
      if (t2 > cap * cap) {
        T = Scale(T, cap / std::sqrt(t2));
        // While sliding, the anchor is dragged along so that its spring gives just the friction
        // limit: 500 N at 100,000 N/m leaves it 5 mm behind.
        rimAnchor = Add(Q, Scale(T, 1.0f / kr));
      }
    } else {
      T = {};
      rimAnchor = Q;
    }
    const Vec3 Fr = Add(Scale(rn, Fn), T);
    if (rimBody && IsFinite(Fr)) PushBody(*rimBody, rimPosition, Fr, dt);
    force = Add(force, Fr);
    rimActive = 1;
  } else {
    // The anchor follows the free wheel, so a new contact begins without a sideways pull or a
    // false penetration speed.
    rimAnchor = Q;
    previousRimPenetration = 0.0f;
    rimActive = 0;
  }
}

inline void CarWheel::SuspensionForce(TyreSubStep& step, const Mat3& bodyOrientation, const Vec3& externalForce) {
  const float dt = step.dt;
  const Vec3 u = Mul(bodyOrientation, travelDirection);
  const float cd = travelVelocity > 0.0f ? bumpRate : reboundRate;
  // The net force that moves the wheel along its travel: everything from outside, less spring and
  // damper, plus the anti-roll force.
  float Fs = Dot(u, externalForce) - (cd * travelVelocity + springRate * travel - antiRollForce);
  // At either end stop a force pushing further is dropped, so the wheel is not accelerated past
  // the stop and the body receives the whole outside force.
  if ((Fs <= 0.0f && travel <= 0.0f) || (Fs > 0.0f && travel >= maxTravel)) Fs = 0.0f;
  // Removes the share that accelerates the wheel itself. Once E0 is added, what the body feels
  // along the travel from the outside force is the spring, damper and anti-roll force.
  force = Sub(force, Scale(u, Fs));
  if (step.full) {
    travelVelocity = Clamp(travelVelocity + Fs * step.invMass * dt, 16.0f);
    if (damage[kDamageSpring] != kDamageAtLimit && verticalLoadLimit > 0.0f) SpringDamage(step, u);
    if (side != 0.0f && lateralLoadLimit > 0.0f) LateralDamage(step, bodyOrientation);
  }
}

inline void CarWheel::SpringDamage(TyreSubStep& step, const Vec3& travelAxis) {
  const float r = step.r, dt = step.dt;
  const float Lv = Dot(travelAxis, force);
  if (Lv > verticalLoadLimit) {
    // Damage grows with the square of the overload: one and a half times the limit gives 0.25 x
    // rate x radius each second. The set is capped at 3% of the radius, where the spring breaks.
    springSet += Square(Lv / verticalLoadLimit - 1.0f) * verticalDamageRate * r * dt;
    if (springSet > 0.03f * r) {
      springSet = 0.03f * r;
      BreakSuspension();
    } else {
      damage[kDamageSpring] = kDamageHere;
    }
  }
}

inline void CarWheel::LateralDamage(TyreSubStep& step, const Mat3& bodyOrientation) {
  const TyreShape& shape = *step.shape;
  const float dt = step.dt;
  const Vec3& rn = step.rn;
  const Mat3& R = bodyOrientation;
  // Positive when the load presses the wheel inwards, towards the car; an outward pull does no
  // damage.
  const float Ll = -(side * Dot(step.a, force));
  if (Ll > lateralLoadLimit) {
    const float q = Square(Ll / lateralLoadLimit - 1.0f);
    float s1 = 1.0f, s2 = 0.0f;
    if (rimActive) {
      if (damage[kDamageToe] != kDamageAtLimit) {
        const Vec3 forward = {R.m[0][1], R.m[1][1], R.m[2][1]};
        // Only the part of the wall's normal along the car's forward axis turns the toe, so a
        // purely sideways hit leaves it alone.
        toe -= Dot(rn, forward) * 1.0471976f * q * dt;
        if (std::fabs(toe) > kPi / 8.0f) {
          toe = toe > 0.0f ? kPi / 8.0f : -kPi / 8.0f;
          damage[kDamageToe] = kDamageAtLimit;
        } else {
          damage[kDamageToe] = kDamageHere;
        }
      }
      if (suspensionType == 4) {
        const Vec3 up = {R.m[0][2], R.m[1][2], R.m[2][2]};
        // Shares the bending between the arms by the normal's tilt: a vertical wall gives each
        // half, and a normal pointing straight down puts it all on arm 2.
        s2 = (1.0f - Dot(rn, up)) * 0.5f;
        s1 = 1.0f - s2;
      }
    }
    auto bend = [&](float& amount, uint8_t& state, float share, float length) {
      if (share == 0.0f || state == kDamageAtLimit) return;
      amount += q * lateralDamageRate * share * dt * length;
      // Bending stops at a third of the arm's length, so UpdateGeometry, which subtracts it, still
      // divides by at least two thirds.
      if (amount > 0.333f * length) {
        amount = 0.333f * length;
        state = kDamageAtLimit;
      } else {
        state = kDamageHere;
      }
    };
    if (suspensionType == 3 || suspensionType == 4) bend(arm1Bend, damage[kDamageArm1], s1, shape.arm1Length);
    if (suspensionType == 4) bend(arm2Bend, damage[kDamageArm2], s2, shape.arm2Length);
  }
}

inline void CarWheel::SoftGround(TyreSubStep& step) {
  const SurfaceRow& surface = *step.surface;
  const float K = step.K;
  const Vec3& L = step.L;
  if (hadContact && surface.softGround != 0.0f) {
    // The ground holds the wheel at the anchor like a spring, limited by softGround times the
    // load. Once the limit is passed the anchor trails behind and the pull acts as drag.
    Vec3 d = Scale(Sub(softAnchor, L), K);
    const float cap = surface.softGround * normalForce;
    if (cap * cap >= 0.0001f) {
      const float d2 = Dot(d, d);
      if (d2 > cap * cap) {
        d = Scale(d, cap / std::sqrt(d2));
        softAnchor = Add(L, Scale(d, step.invK));
      }
      force = Add(force, d);
    } else {
      softAnchor = L;
    }
  } else {
    // On firm ground or in the air the anchor stays with the wheel, so no stored pull is released
    // on entering soft ground.
    softAnchor = L;
  }
}

inline void CarWheel::SpinWheel(const TyreStepValues& v, float brakeTorque) {
  const float dt = v.dt;
  angularVelocity += v.dtOverInertia * wheelTorque;
  const float fb = v.dtOverInertia * brakeTorque;
  // The brake can stop the wheel but not reverse it: with fb = 2, a speed of 10 rad/s drops to 8
  // and one of 1.5 to 0.
  if (std::fabs(angularVelocity) > fb) {
    angularVelocity = angularVelocity > 0.0f ? angularVelocity - fb : angularVelocity + fb;
  } else {
    angularVelocity = 0.0f;
  }
  rotation = angularVelocity * dt;
  if (!v.shape->lockedAxle) {
    rotationAngle += rotation;
    // An infinite angle would never leave the loops below. They shift it by 32 whole turns, which
    // leaves the tread segment unchanged.
    if (IsFinite(rotationAngle)) {
      while (rotationAngle > 32.0f * kPi) rotationAngle -= 64.0f * kPi;
      while (rotationAngle < -32.0f * kPi) rotationAngle += 64.0f * kPi;
    }
  }
}

void CarWheel::TyreForceModel(const TyreShape& shape, const Mat3& bodyOrientation, const Vec3& hubPosition,
                              float brakeTorque, float* steerAccumulator, float dt, float invDt, float gravity,
                              const RigidBody& car, Vec3& externalForce, bool oneSegment) {
  // A non-null accumulator selects full detail here, and the same pointer is needed below for a
  // front wheel's steering moment.
  PrepareTyreStep(shape, steerAccumulator != nullptr, oneSegment, dt, invDt, gravity);
  TyreSubStepForce(bodyOrientation, hubPosition, brakeTorque, steerAccumulator, car, externalForce);
}

// PrepareTyreStep must have run for this step. The order is fixed: contact before friction, both
// before the suspension, and the spin last.
void CarWheel::TyreSubStepForce(const Mat3& bodyOrientation, const Vec3& hubPosition, float brakeTorque,
                                float* steerAccumulator, const RigidBody& car, Vec3& externalForce) {
  // A broken state never becomes a segment index or a force on another body.
  if (!StateIsFinite(*this)) Reset();

  TyreSubStep step;
  StartTyreSubStep(step);
  WheelFrame(step, bodyOrientation, externalForce);
  LowestPointAndSpinAxis(step, hubPosition);
  ClearContactAndPickSegment(step);
  GroundContact(step);
  if (contactWidth == 0.0f) {
    NoContact(step);
  } else {
    RollOnContact(step, externalForce);
  }
  RimAndWallContact(step, hubPosition, car);
  if (suspensionType != 0) SuspensionForce(step, bodyOrientation, externalForce);
  force = Add(force, step.E0);
  // Comes after the suspension, so the soft ground's pull reaches the body and the steering moment
  // but not the wheel's travel.
  SoftGround(step);
  if (step.full && axle == 1) {
    // The steering moment about the steering axis.
    *steerAccumulator += Dot(Cross(Sub(contactPoint, hubPosition), force), Mul(bodyOrientation, steeringAxis));
  }
  // Replaces rotation, which the earlier steps used for this sub-step's roll, and needs the
  // wheelTorque they have reduced.
  SpinWheel(step, brakeTorque);
}
