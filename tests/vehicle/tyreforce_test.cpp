// The tyre force model and the tyre's heat, pressure and wear on the
// single-wheel rig.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "tyre_rig.h"
#include "vehicle/bodymath.h"

namespace {

using tyrerig::Rig;

constexpr float kTwoPi = 6.2831855f;

// True while the values that feed the next sub-step are finite. One zone of one segment stands for
// the heat of the whole tread.
bool Finite(const CarWheel& w) {
  using bodymath::IsFinite;
  return IsFinite(w.force) && IsFinite(w.angularVelocity) && IsFinite(w.rotationAngle) &&
         IsFinite(w.treadDeflection) && IsFinite(w.normalForce) && IsFinite(w.friction) &&
         IsFinite(w.lateralDeflection) && IsFinite(w.longitudinalDeflection) && IsFinite(w.pressure) &&
         IsFinite(w.contactPoint) && IsFinite(w.tread[0].zones[0].heat) && IsFinite(w.airHeat);
}

// Settled at the rig's load, rolling with the ground.
void Settle(Rig& rig) { rig.Run(1000, true, 0.0f); }

TEST(TyreForce, RollingStraightWithTheGroundPassesAlmostNoForce) {
  Rig rig;
  float along, across;
  // Straight rolling leaves only small remainders: both mean forces must stay below one per cent
  // of the load, while the normal force has to carry the load to within two per cent.
  rig.Run(2000, true, 0.0f, &along, &across);
  EXPECT_NEAR(rig.wheel.normalForce, rig.load, 0.02f * rig.load);
  EXPECT_LT(std::fabs(along), 0.01f * rig.load);
  EXPECT_LT(std::fabs(across), 0.01f * rig.load);
  EXPECT_TRUE(Finite(rig.wheel));
}

// Mean force magnitude along (slip ratio) or across (slip angle) at 20 m/s.
float ForceAtSlipRatio(float ratio, float load = 3000.0f) {
  // Each point of a sweep gets a new rig, so heat, wear and deflection from one slip value cannot
  // colour the next. The load is set before settling, or the run would begin with the hub still
  // sinking.
  Rig rig;
  rig.load = load;
  Settle(rig);
  float along;
  rig.Run(600, true, ratio, &along);
  return std::fabs(along);
}
float ForceAtSlipAngle(float angle) {
  Rig rig;
  Settle(rig);
  // The angle is set after settling, so the tyre starts from a state without side force.
  rig.slipAngle = angle;
  float across;
  rig.Run(600, true, 0.0f, nullptr, &across);
  return std::fabs(across);
}

TEST(TyreForce, SlipSweepsRiseFromZeroToAPeakAndSettleOnTheCurveEnd) {
  struct Sweep {
    const char* what;
    float (*at)(float);
    float endOverPeak;  // the curve's end value over its peak: firm longitudinal 0.95 / 1.15, lateral 0.95 / 0.95
  };
  // The lambda is needed for the slip ratio: its function has a second parameter with a default,
  // which a pointer to a function of one float cannot carry.
  const Sweep sweeps[] = {{"slip ratio", [](float s) { return ForceAtSlipRatio(s); }, 0.95f / 1.15f},
                          {"slip angle", ForceAtSlipAngle, 1.0f}};
  for (const Sweep& s : sweeps) {
    std::vector<float> f;
    for (int i = 0; i <= 40; ++i) f.push_back(s.at(0.01f * static_cast<float>(i)));
    EXPECT_LT(f[0], 0.01f * 3000.0f) << s.what;
    size_t peak = 0;
    // A later point has to be 0.1 per cent higher to become the peak. The lateral curve ends as
    // high as it peaks, and without this margin noise on the flat part would move the peak far to
    // the right.
    for (size_t i = 0; i < f.size(); ++i)
      if (f[i] > f[peak] * 1.001f) peak = i;
    EXPECT_GT(peak, 2u) << s.what;
    EXPECT_LT(peak, 30u) << s.what;
    for (size_t i = 1; i <= peak; ++i) EXPECT_GT(f[i], f[i - 1]) << s.what << " rising at " << i;
    // Slip 0.9 is well past the peak, on the constant end of the curve. The ratio expected is 0.95
    // / 1.15 = 0.826 lengthwise and 1 sideways.
    const float far = s.at(0.9f);
    EXPECT_NEAR(far / f[peak], s.endOverPeak, 0.02f) << s.what;
  }
}

TEST(TyreForce, PeakForceGrowsWithLoadWhileItsRatioToTheLoadFalls) {
  // The start values let the first load pass both comparisons, so the checks really begin with the
  // second one.
  float lastPeak = 0.0f, lastRatio = 1e9f;
  for (float load : {1500.0f, 3000.0f, 6000.0f}) {
    float peak = 0.0f;
    for (int i = 1; i <= 40; ++i) {
      const float f = ForceAtSlipRatio(0.01f * static_cast<float>(i), load);
      if (f > peak) peak = f;
    }
    EXPECT_GT(peak, lastPeak) << load;
    // Doubling the load must give less than double the peak force; this falling ratio is what
    // makes load transfer cost grip.
    EXPECT_LT(peak / load, lastRatio) << load;
    lastPeak = peak;
    lastRatio = peak / load;
  }
}

TEST(TyreForce, InTheAirThereIsNoFriction) {
  Rig rig;
  Settle(rig);
  rig.hubZ = 1.0f;  // lifted clear, ground still reported below
  rig.hubVz = 0.0f;
  rig.Substep();
  const CarWheel& w = rig.wheel;
  EXPECT_EQ(w.friction, 0.0f);
  EXPECT_EQ(w.frictionLimit, 0.0f);
  // The deflections drop to zero within the one sub-step, so nothing of the old contact is carried
  // into the next landing.
  EXPECT_EQ(w.lateralDeflection, 0.0f);
  EXPECT_EQ(w.radialDeflection, 0.0f);
  EXPECT_EQ(w.hadContact, 0);
  // Without deflection the contact point is the lowest point of the tyre, one full radius below
  // the hub.
  EXPECT_NEAR(w.contactPoint.z, 1.0f - rig.shape.radius, 1e-6f);
  EXPECT_EQ(w.force.z, rig.gravity * w.mass);  // its weight alone
  EXPECT_EQ(w.force.y, 0.0f);
}

TEST(TyreForce, ABrakeStrongerThanTheSpinStopsTheWheelExactly) {
  Rig rig;
  Settle(rig);
  rig.wheel.angularVelocity = -5.0f;
  // Taken in full over one sub-step, this torque would spin the wheel backwards. The brake may
  // take away no more than the spin there is, so the result is exactly 0 and not a small remainder
  // of either sign.
  rig.brake = 1e6f;
  rig.Substep();
  EXPECT_EQ(rig.wheel.angularVelocity, 0.0f);
  EXPECT_EQ(rig.wheel.rotation, 0.0f);
  // A weak brake slows but never reverses.
  Rig air;
  air.hubZ = 2.0f;
  air.wheel.angularVelocity = 10.0f;
  air.brake = 50.0f;
  for (int i = 0; i < 5000; ++i) {
    air.Substep();
    ASSERT_GE(air.wheel.angularVelocity, 0.0f);
  }
  EXPECT_EQ(air.wheel.angularVelocity, 0.0f);
}

// The curve value tells the modes apart: 0.95 in the tread-spring mode on a
// firm surface, the curve's value near 0 at tiny slip in the slip mode.
TEST(TyreForce, TheSlipModeStartsAtTwoPiGroundSpeed) {
  // The limit, 2 * pi * radius, is the ground speed of one wheel turn per second, or about 1.885
  // m/s for a radius of 0.3. The factors test two per cent to either side of it.
  for (float factor : {0.98f, 1.02f}) {
    Rig rig;
    rig.speed = 1.0f;
    Settle(rig);
    rig.speed = kTwoPi * rig.shape.radius * factor;
    // Four sub-steps are enough, since the mode follows from the present speed and needs no
    // run-up.
    rig.Run(4, true, 0.0f);
    if (factor < 1.0f) {
      EXPECT_EQ(rig.wheel.curveValue, 0.95f);
    } else {
      EXPECT_LT(rig.wheel.curveValue, 0.1f);
    }
  }
}

TEST(TyreForce, BottomingOutTakesFrictionCoefficientQuarter) {
  Rig rig;
  Settle(rig);
  rig.load = 60000.0f;
  rig.Run(2000, true, 0.0f);
  // The tyre has been pressed through nearly its whole side wall, the distance between radius and
  // rim. From there the friction is a fixed 0.25, and there is no patch length left.
  EXPECT_GT(rig.wheel.radialDeflection, rig.shape.radius - rig.shape.rimRadius - 0.02f);
  EXPECT_EQ(rig.wheel.friction, 0.25f);
  EXPECT_EQ(rig.wheel.contactLength, 0.0f);
}

TEST(TyreForce, ABodyUnderTheTyreTakesTheGroundForce) {
  Rig rig;
  Settle(rig);
  RigidBody below;
  below.position = {FloatToFixed(1.0f), FloatToFixed(-2.0f), 0};
  rig.wheel.groundBody = &below;
  rig.wheel.groundPosition = {FloatToFixed(1.5f), FloatToFixed(-2.0f), FloatToFixed(0.5f)};
  // Slip both across and along, so that the ground force has parts in all three directions.
  rig.slipAngle = 0.05f;
  rig.HoldSlip(0.05f);
  rig.Substep();
  // Taking away the part of the force that was there before the ground acted leaves the ground
  // force alone. The body gets its opposite, multiplied by the time step, as an impulse.
  const Vec3 ground = bodymath::Sub(rig.wheel.force, rig.lastE0);
  const Vec3 expected = bodymath::Scale(ground, -rig.dt);
  EXPECT_NEAR(below.force.x, expected.x, 1e-4f);
  EXPECT_NEAR(below.force.y, expected.y, 1e-4f);
  EXPECT_NEAR(below.force.z, expected.z, 1e-4f);
  // The contact lies 0.5 to the side and 0.5 above the body's position, so both torques checked
  // come from the force along y: -0.5 * y about x and 0.5 * y about z. Without slip along the road
  // both would be 0.
  const Vec3 torque = bodymath::Cross({0.5f, 0.0f, 0.5f}, expected);
  EXPECT_NEAR(below.torque.x, torque.x, 1e-4f);
  EXPECT_NEAR(below.torque.z, torque.z, 1e-4f);
  // The comparisons above would also hold if no force had been passed on at all; this one rules
  // that out.
  EXPECT_GT(std::fabs(below.force.z), 0.5f);
}

// The values a car's step takes once for its 20 sub-steps give the bits of
// the model that takes them in every sub-step, also when the tyre is
// destroyed (its pressure falls) or the ground's kind changes within a step.
TEST(TyreForce, StepValuesTakenOnceFollowADestroyedTyreAndANewGround) {
  for (bool low : {false, true}) {
    Rig each, kept;
    for (Rig* r : {&each, &kept}) {
      r->lowDetail = low;
      r->slipAngle = 0.1f;
    }
    kept.keepStepValues = true;
    for (int i = 0; i < 100; ++i) {
      // Neither 25 nor 47 is a multiple of 20, so both changes come in the middle of a step, after
      // the values for it have been taken.
      if (i == 25) each.wheel.tyreDestroyed = kept.wheel.tyreDestroyed = 1;
      if (i == 47) {
        each.SetSurface(2);
        kept.SetSurface(2);
      }
      for (Rig* r : {&each, &kept}) {
        r->HoldSlip(-0.2f);
        r->Substep();
      }
      // Checked after each sub-step, so a failure names the first one at which the two rigs part,
      // not the end of a long drift.
      ASSERT_EQ(kept.StateCrc(), each.StateCrc()) << "sub-step " << i << (low ? " low detail" : "");
      ASSERT_EQ(kept.wheel.pressure, each.wheel.pressure) << "sub-step " << i;
    }
  }
}

TEST(TyreForce, TheRotationAngleStaysWithinThirtyTwoPi) {
  Rig rig;
  rig.hubZ = 2.0f;  // spinning freely in the air
  rig.dt = 0.01f;
  rig.brake = 0.0f;
  const double turns = 1e6;
  const int calls = 1000000;
  // One full turn per call: 2 * pi / 0.01 = 628.3 radians per second.
  rig.wheel.angularVelocity = static_cast<float>(turns * 2.0 * 3.141592653589793 / (calls * 0.01));
  float lo = 0.0f, hi = 0.0f;
  for (int i = 0; i < calls; ++i) {
    rig.Substep();
    lo = std::min(lo, rig.wheel.rotationAngle);
    hi = std::max(hi, rig.wheel.rotationAngle);
  }
  // 32 pi are 16 whole turns, so wrapping does not change where the wheel stands. Left to grow,
  // the angle after a million turns would be about 6.3 million, where neighbouring floats are 0.5
  // apart and small rotations vanish.
  EXPECT_LE(hi, 32.0f * 3.1415927f);
  EXPECT_GE(lo, -32.0f * 3.1415927f);
  // The angle does run up close to the limit; it is not brought back after each turn.
  EXPECT_GT(hi, 30.0f * 3.1415927f);
  // A locked axle's wheels are turned by the wheel step, not here.
  rig.shape.lockedAxle = 1;
  const float angle = rig.wheel.rotationAngle;
  rig.Substep();
  EXPECT_EQ(rig.wheel.rotationAngle, angle);
}

TEST(TyreForce, ABrokenStateResetsTheWheel) {
  Rig rig;
  Settle(rig);
  RigidBody below;
  rig.wheel.groundBody = &below;
  rig.wheel.travel = std::nanf("");
  rig.wheel.rotationAngle = INFINITY;
  rig.Substep();
  EXPECT_TRUE(Finite(rig.wheel));
  // The body under the tyre takes the reaction in the same sub-step, so a broken wheel must not
  // hand its NaN on to it.
  EXPECT_TRUE(bodymath::IsFinite(below.force));
  EXPECT_EQ(rig.wheel.travel, 0.0f);
}

TEST(TyreForce, NoNaNAtRestAtZeroLoadOrInLowDetail) {
  struct Case {
    const char* what;
    float speed, load, hubZ;
    bool low;
  };
  Rig probe;
  const float r = probe.shape.radius;
  // The heights are taken from the tyre's radius: 0.01 of deflection when standing, next to none
  // when just touching, and clear of the ground when lifted.
  const Case cases[] = {
      {"standing", 0.0f, 3000.0f, r - 0.01f, false},
      {"standing low detail", 0.0f, 3000.0f, r - 0.01f, true},
      {"just touching", 10.0f, 0.001f, r - 1e-6f, false},
      {"lifted clear", 10.0f, 3000.0f, r + 0.5f, false},
      {"rolling low detail", 20.0f, 3000.0f, r - 0.01f, true},
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.speed = c.speed;
    rig.load = c.load;
    rig.hubZ = c.hubZ;
    rig.lowDetail = c.low;
    rig.wheel.angularVelocity = 0.0f;
    for (int i = 0; i < 10000; ++i) {
      // At almost no load the hub would be pushed off the ground, so it is put back each time to
      // keep the tyre at the edge of contact, where load and patch are nearly 0.
      if (c.load < 1.0f) {
        rig.hubZ = c.hubZ;
        rig.hubVz = 0.0f;
      }
      rig.Substep();
      if (!Finite(rig.wheel)) {
        // One report per case is enough, and the remaining cases still run.
        ADD_FAILURE() << c.what << " at sub-step " << i;
        break;
      }
    }
  }
}

// --- Heat, pressure and wear ---------------------------------------------------

// The tread segment under the contact patch.
int Segment(const Rig& rig) {
  // Half a turn, an angle of pi, gives 8. The mask also brings negative angles into range: -1 & 15
  // is 15. With one segment, everything is kept in segment 0.
  return rig.oneSegment ? 0 : (RoundToInt(rig.wheel.rotationAngle * 16.0f / kTwoPi) & 15);
}
// Sums the body of the tread only; the surface heat of the zones is held separately and is not
// included.
float TreadHeat(const Rig& rig) {
  float h = 0.0f;
  for (const TreadSegment& s : rig.wheel.tread) h += s.zones[0].heat + s.zones[1].heat + s.zones[2].heat;
  return h;
}
float CarcassHeat(const Rig& rig) {
  float h = 0.0f;
  for (const TreadSegment& s : rig.wheel.tread) h += s.carcassHeat[0] + s.carcassHeat[1];
  return h;
}

TEST(TyreHeat, RollingHeatsTreadAndCarcassWithLoadAndDistance) {
  // Without the heat exchange, to see the rolling heat alone.
  auto gained = [](float load, int substeps, float* carcass) {
    Rig rig(7);
    rig.load = load;
    rig.substep = 1;  // no heat exchange in these runs
    const float tread0 = TreadHeat(rig), carcass0 = CarcassHeat(rig);
    for (int i = 0; i < substeps; ++i) {
      rig.HoldSlip(0.0f);
      // Set again before each call, so that none of them is the sub-step that exchanges heat.
      rig.substep = 1;
      rig.Substep();
    }
    *carcass = CarcassHeat(rig) - carcass0;
    return TreadHeat(rig) - tread0;
  };
  float c1, c2, c3;
  const float light = gained(1500.0f, 2000, &c1);
  const float heavy = gained(4500.0f, 2000, &c2);
  const float far = gained(1500.0f, 4000, &c3);
  EXPECT_GT(light, 0.0f);
  EXPECT_GT(c1, 0.0f);
  // Three times the load has to give more than one and a half times the heat, and below twice the
  // distance at least 1.8 times; the exact laws are left open.
  EXPECT_GT(heavy, 1.5f * light);
  EXPECT_GT(c2, 1.5f * c1);
  EXPECT_GT(far, 1.8f * light);
  EXPECT_GT(c3, 1.8f * c1);
}

TEST(TyreHeat, ALockedSlidingTyreHeatsItsSurfaceAndWears) {
  for (bool one : {false, true}) {
    Rig rig(3, one);
    Settle(rig);
    rig.wheel.rotationAngle = 0.0f;  // held on segment 0
    const int j = Segment(rig);
    // Five segments further round, well away from the contact patch.
    const int other = (j + 5) & 15;
    const float depth0 = rig.wheel.tread[j].zones[1].depth;
    const float surface0 = rig.wheel.tread[j].zones[1].surfaceHeat;
    std::vector<float> wear;
    for (int phase = 0; phase < 2; ++phase) {
      const float before = rig.wheel.tread[j].zones[1].depth;
      for (int i = 0; i < 400; ++i) {
        rig.HoldSlip(-1.0f);  // locked
        // The angle is put back as well as the slip, since even a small rotation could in time
        // bring another segment under the patch.
        rig.wheel.rotationAngle = 0.0f;
        rig.substep = 1;      // heat exchange off: the surface keeps its heat
        rig.Substep();
      }
      wear.push_back(before - rig.wheel.tread[j].zones[1].depth);
    }
    // A locked wheel slides on one segment.
    EXPECT_EQ(Segment(rig), j);
    EXPECT_GT(rig.wheel.tread[j].zones[1].surfaceHeat, surface0 * 1.01f);
    if (one) {
      // With a single segment the tread keeps its depth exactly: sliding heats it but does not
      // wear it.
      EXPECT_EQ(rig.wheel.tread[j].zones[1].depth, depth0);
    } else {
      EXPECT_GT(wear[0], 0.0f);
      EXPECT_NEAR(wear[1] / wear[0], 1.0f, 0.1f);  // the same sliding distance wears the same
      EXPECT_EQ(rig.wheel.tread[other].zones[1].depth, depth0);
    }
  }
}

TEST(TyreHeat, AStandingTyreCoolsToTheSurroundingsWithoutOvershoot) {
  Rig rig(3);
  float last = rig.wheel.TreadTemperature(rig.shape, 0, 1);
  for (int i = 0; i < 400000; ++i) {  // 40000 s in steps of 0.1 s
    rig.wheel.UpdateTemperatures(rig.shape, 0.1f, 1.0f, false);
    const float t = rig.wheel.TreadTemperature(rig.shape, 0, 1);
    // The temperature may only fall. The margin of 1e-3 is for float rounding, as neighbouring
    // floats near 368 are 3e-5 apart.
    ASSERT_LE(t, last + 1e-3f) << i;
    // A step that moved more heat than the difference in temperature allows would swing below the
    // surroundings. Steps of 0.1 s must be short enough to avoid that.
    ASSERT_GE(t, kReferenceTemperature - 1e-3f) << i;
    last = t;
  }
  EXPECT_NEAR(last, kReferenceTemperature, 0.5f);
  EXPECT_NEAR(rig.wheel.AirTemperature(), kReferenceTemperature, 0.5f);
  EXPECT_NEAR(rig.wheel.RimTemperature(rig.shape), kReferenceTemperature, 0.5f);
  EXPECT_EQ(rig.wheel.display[kDisplayZone0 + 1], 0);
}

TEST(TyreHeat, OverheatingDestroysTheTyre) {
  Rig rig(3);
  // Temperature is proportional to the stored heat, so this factor takes the zone from its 368.15
  // K to 480 K. One zone too hot is enough to destroy the tyre.
  for (TreadSegment& s : rig.wheel.tread) s.zones[2].heat *= 480.0f / 368.15f;
  rig.wheel.UpdateTemperatures(rig.shape, 0.01f, 1.0f, false);
  EXPECT_EQ(rig.wheel.tyreDestroyed, 1);
  rig.Substep();
  // The temperature update only marks the tyre as destroyed; the pressure falls in the force
  // sub-step after it, to a tenth of the cold pressure.
  EXPECT_EQ(rig.wheel.pressure, 0.1f * rig.wheel.coldPressure);
  EXPECT_EQ(rig.wheel.NeedsNewTyres(100), 1);
  // A temperature code beyond the byte wraps.
  EXPECT_EQ(TemperatureCode(293.15f + 180.0f * 300.0f / 63.0f), static_cast<uint8_t>(300));
}

TEST(TyreHeat, DirtStaysBelowItsLimitAndIsWipedOff) {
  Rig rig;
  Settle(rig);
  rig.SetSurface(4);  // loose, 16 % dirt
  for (int i = 0; i < 40000; ++i) {
    rig.HoldSlip(0.0f);
    rig.Substep();
    for (const TreadSegment& s : rig.wheel.tread) ASSERT_LE(s.dirt, 0.16f);
  }
  EXPECT_GT(rig.wheel.tread[3].dirt, 0.1f);
  rig.SetSurface(0);
  bool wiped = false;
  for (int i = 0; i < 200000 && !wiped; ++i) {
    rig.HoldSlip(0.02f);
    rig.Substep();
    wiped = true;
    for (const TreadSegment& s : rig.wheel.tread) {
      // A remainder below 0.01 is set to 0. Wiping that only ever took a share of the dirt would
      // never reach 0 and the loop would not end early.
      ASSERT_TRUE(s.dirt == 0.0f || s.dirt >= 0.01f);
      wiped = wiped && s.dirt == 0.0f;
    }
  }
  EXPECT_TRUE(wiped);
}

TEST(TyreHeat, RemoteResimulationSkipsHeatAndWear) {
  Rig rig;
  Settle(rig);
  const float heat = TreadHeat(rig), depth = rig.wheel.tread[0].zones[1].depth;
  gResimulatingRemoteCar = 1;
  for (int i = 0; i < 200; ++i) {
    // A locked wheel would heat and wear the tread strongly, so unchanged bits show that both are
    // skipped.
    rig.HoldSlip(-1.0f);
    rig.substep = 1;
    rig.Substep();
  }
  // The flag is global, and left at 1 it would switch off heat and wear for the tests that run
  // after this one in the process.
  gResimulatingRemoteCar = 0;
  EXPECT_EQ(TreadHeat(rig), heat);
  EXPECT_EQ(rig.wheel.tread[0].zones[1].depth, depth);
}

// --- Reproducibility ----------------------------------------------------------

TEST(TyreRigChild, DISABLED_PrintScriptedRunChecksum) {
  // Disabled, so a normal run passes over it; the test below starts it by name in a child process
  // and reads this line from its output.
  std::printf("TYRE_CRC=%08x\n", tyrerig::ScriptedRunCrc());
  std::fflush(stdout);
}

TEST(TyreRig, TheScriptedRunGivesTheSameBitsInASecondProcess) {
  const uint32_t here = tyrerig::ScriptedRunCrc();
  // The second run in the same process finds state left over in globals. The child process then
  // finds what depends on addresses or on the order of earlier tests.
  EXPECT_EQ(here, tyrerig::ScriptedRunCrc());
  const std::string output = testsupport::RunTestInChildProcess("TyreRigChild.DISABLED_PrintScriptedRunChecksum");
  const size_t at = output.find("TYRE_CRC=");
  ASSERT_NE(at, std::string::npos) << output;
  // The prefix is nine characters long, and %08x always prints eight digits for a 32-bit value, so
  // the cut is exact.
  EXPECT_EQ(static_cast<uint32_t>(std::stoul(output.substr(at + 9, 8), nullptr, 16)), here);
}

// --- Force display -------------------------------------------------------------

TEST(TyreForceDisplay, Colours) {
  CarWheel w;
  uint32_t first, second;
  w.slipLimit = 0.2f;
  w.displayedSlip = 0.05f;
  w.maxTravel = 0.1f;
  w.travel = 0.05f;
  w.ForceVectorColours(first, second);
  // The slip is a quarter of its limit: 0.25 * 255 rounds to 64 for green and 0.75 * 255 to 191
  // for blue, so the colour moves from blue to green as the limit comes nearer.
  EXPECT_EQ(first, (64u << 8) | (191u << 16));
  EXPECT_EQ(second, 255u | 180u << 8 | 60u << 16);
  w.displayedSlip = 0.3f;
  w.travel = 0.1f;
  w.ForceVectorColours(first, second);
  // Slip beyond its limit and travel at its maximum replace both mixed colours by the warning
  // colour.
  EXPECT_EQ(first, gWarningColour);
  EXPECT_EQ(second, gWarningColour);
}

}  // namespace
