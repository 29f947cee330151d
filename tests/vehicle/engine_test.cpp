/*
 * Checks the engine model from its description to its running behaviour. A test calls Init, fills
 * in fields such as displacement, cylinders and maxSpeed, and then calls Build, which clamps them
 * to a vehicle class and derives the torque curve, friction, inertia and clutch values. Step then
 * advances the engine freely, and StepLocked does so in its locked form. Speeds are in radians per
 * second throughout, so rpm figures are converted with 2 pi / 60. Text tests depend on the shared
 * text slots, which are reset before each test.
 */
#include "vehicle/engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "base/simmath.h"
#include "base/texts.h"
#include "support/recording_reports.h"
#include "vehicle/vehicleclass.h"

namespace {

using sim::kPi;

class EngineModel : public ::testing::Test {
 protected:
  void SetUp() override { ResetTexts(); }
};

// A 2-litre four of class 1 with the scales at 1 and a 7000 rpm limit.
Engine BuiltFour(uint32_t flags = 0) {
  Engine e;
  e.Init();
  e.flags = flags;
  e.displacement = 2000.0f;
  e.cylinders = 4;
  e.maxSpeed = 7000.0f * 2.0f * kPi / 60.0f;
  // EXPECT is used because the ASSERT macros return without a value, which a function returning an
  // Engine cannot do.
  EXPECT_EQ(e.Build(gVehicleClasses[1], 1), 1);
  return e;
}

TEST_F(EngineModel, BuildDerivesTheKnownValues) {
  // The second pass shows which results scale: at 0.6 the peak speed falls to about 562.9 and the
  // curve width to 516 * 1.2 = 619.2, while peak torque, friction and inertia stay the same.
  for (float factor : {1.0f, 0.6f}) {
    Engine e;
    e.Init();
    e.displacement = 2000.0f;
    e.cylinders = 4;
    e.maxSpeed = 700.0f;
    e.peakTorqueSpeedFactor = factor;
    e.curveWidthFactor = factor * 2.0f;
    ASSERT_EQ(e.Build(gVehicleClasses[1], 1), 1);
    EXPECT_NEAR(e.peakTorque, 286.0f, 1e-3f);
    EXPECT_NEAR(e.peakTorqueSpeed, 938.19f * factor, 0.01f);
    EXPECT_NEAR(e.curveWidth, 516.0f * factor * 2.0f, 0.05f);
    EXPECT_NEAR(e.friction, 1.417e-4f, 1e-8f);
    EXPECT_FLOAT_EQ(e.idleSpeed, 104.71f);
    // Inertia: c^2 x class factor x D, c the cube root of 500 cm^3.
    EXPECT_NEAR(e.inertia, 63.0f * 1.2e-6f * 2000.0f, 1e-4f);
    // The scan found a peak below the limit; the clutch follows it.
    EXPECT_GT(e.maxTorque, 0.0f);
    // In the first pass the curve's own peak, 938 rad/s, lies above the limit of 700, so
    // maxTorqueSpeed cannot simply be a copy of peakTorqueSpeed.
    EXPECT_LT(e.maxTorqueSpeed, 700.0f);
    EXPECT_FLOAT_EQ(e.clutchStiffness, 4.0f * e.maxTorque);
    // The inertia here is about 0.151, which makes the second term about 423; the torque term
    // would pass it only with a maxTorque above 302.
    EXPECT_FLOAT_EQ(e.clutchCapacity, std::max(1.4f * e.maxTorque, 2800.0f * e.inertia));
  }
}

TEST_F(EngineModel, BuildClampsToTheClass) {
  Engine e;
  e.Init();
  e.cylinders = 2;
  e.displacement = 125.0f;
  e.maxBoost = 5.0f;
  e.maxSpeed = 1500.0f;
  ASSERT_EQ(e.Build(gVehicleClasses[7], 1), 1);  // 100 cm^3 kart
  // Values outside the class are not an error: Build still returns 1 and writes the limited values
  // back into the description.
  EXPECT_EQ(e.cylinders, 1);
  EXPECT_EQ(e.displacement, 100.0f);
  EXPECT_EQ(e.maxBoost, 3.0f);
  EXPECT_FLOAT_EQ(e.idleSpeed, 157.065f);
}

TEST_F(EngineModel, BuildRefusesDescriptionsWithoutAWorkingEngine) {
  testsupport::RecordingReports reports;
  // NaN compares false with every number, so a check of the form "value <= 0" would let it
  // through; it needs a case of its own.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    float Engine::*field;
    float value;
  } cases[] = {
      {"NaN displacement", &Engine::displacement, nan},  {"zero torque scale", &Engine::torqueScale, 0.0f},
      {"negative curve width", &Engine::curveWidthFactor, -1.0f}, {"zero rev limit", &Engine::maxSpeed, 0.0f},
      {"infinite factor", &Engine::peakTorqueSpeedFactor, std::numeric_limits<float>::infinity()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Engine e = BuiltFour();
    // The member access binds tighter than the pointer to member, so this reads as e.*(c.field):
    // one field of a working engine is spoiled in each case.
    e.*c.field = c.value;
    // The engine was built before, so a refused Build can be seen to leave the earlier peak torque
    // in place.
    const float peak = e.peakTorque;
    // Cleared for each case, so that the count below covers this one Build alone.
    reports.messages.clear();
    EXPECT_EQ(e.Build(gVehicleClasses[1], 1), 0);
    EXPECT_EQ(e.peakTorque, peak);
    ASSERT_EQ(reports.messages.size(), 1u);
    EXPECT_EQ(reports.messages[0], "Could not read engine");
  }
}

TEST_F(EngineModel, FiringOrders) {
  struct Case {
    int cylinders, layout;
    uint32_t flags;
    std::vector<uint8_t> order;
  } cases[] = {
      {4, 0, 0, {1, 3, 4, 2}},
      {4, 1, 0, {1, 3, 2, 4}},
      {6, 2, 0, {1, 5, 3, 6, 2, 4}},
      {6, 1, 0, {1, 6, 3, 2, 5, 4}},
      {8, 2, kEngineSecondV8Order, {1, 8, 4, 3, 6, 5, 7, 2}},
      {8, 2, 0, {1, 8, 5, 4, 7, 2, 3, 6}},
      {8, 0, 0, {1, 6, 2, 5, 8, 3, 7, 4}},
      {12, 2, 0, {1, 7, 5, 11, 3, 9, 6, 12, 2, 8, 4, 10}},
      {5, 0, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cylinders * 10 + c.layout);
    Engine e;
    e.Init();
    e.displacement = 3000.0f;
    e.cylinders = c.cylinders;
    e.layout = c.layout;
    e.flags = c.flags;
    e.maxSpeed = 800.0f;
    ASSERT_EQ(e.Build(gVehicleClasses[1], 1), 1);
    // Only as many entries as the case lists are compared. The five-cylinder case has no order of
    // its own and lists all twelve, still counting up from 0, whereas the real orders number
    // cylinders from 1.
    EXPECT_EQ(std::vector<uint8_t>(e.firingOrder, e.firingOrder + c.order.size()), c.order);
    // The sound's references: flat and V engines fire over two banks.
    EXPECT_EQ(e.twoBanks, c.layout != 0 ? 1 : 0);
    EXPECT_EQ(e.speedReference, e.maxSpeed);
    EXPECT_EQ(e.torqueReference, e.peakTorque);
  }
}

TEST_F(EngineModel, TorqueAndFrictionCurves) {
  const Engine e = BuiltFour();
  const float w = 1.5f * e.idleSpeed;
  // The plain bell curve without low-speed shaping. Half a curve width away from the peak speed it
  // gives 1 / (1 + 0.25), or 80 % of the peak torque.
  const float full = e.peakTorque / (1.0f + std::pow((w - e.peakTorqueSpeed) / e.curveWidth, 2.0f));
  // Continuous where the low-speed shaping ends: x = 1.0005 there.
  EXPECT_NEAR(e.Torque(w * 0.99999f) / full, 1.0f, 0.001f);
  EXPECT_FLOAT_EQ(e.Torque(w), full);
  EXPECT_EQ(e.Torque(0.0f), 0.0f);
  EXPECT_EQ(e.Torque(-5.0f), 0.0f);
  EXPECT_NEAR(e.Torque(e.peakTorqueSpeed), e.peakTorque, 1e-3f);

  // Standstill is a case of its own: the constant part of the friction, 0.015 of the peak torque,
  // does not fade out as the speed nears zero.
  EXPECT_EQ(e.Friction(0.0f), 0.0f);
  // Friction is a torque against the rotation, hence negative at positive speed and mirrored
  // below. With a friction of 1.417e-4 and a peak torque of 286 this is -12.75 - 4.29, about -17.
  EXPECT_FLOAT_EQ(e.Friction(300.0f), -(e.friction * 90000.0f) - 0.015f * e.peakTorque);
  EXPECT_FLOAT_EQ(e.Friction(-300.0f), -e.Friction(300.0f));
}

TEST_F(EngineModel, RevLimiterBand) {
  struct Case {
    float share;
    // The limiter fades the combustion out in a straight line over the last percent below
    // maxSpeed: at 0.995 the factor is (1 - 0.995) / 0.01 = 0.5, and from 1.0 upwards it stays 0.
    float factor;
  } cases[] = {{0.98f, 1.0f}, {0.99f, 1.0f}, {0.995f, 0.5f}, {1.0f, 0.0f}, {1.05f, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.share);
    Engine e = BuiltFour();
    e.running = 1;
    e.throttle = 1.0f;
    e.speed = c.share * e.maxSpeed;
    float power = 0, factor = 1.0f;
    const float net = e.Step(0.01f, &power, &factor);
    EXPECT_NEAR(factor, c.factor, 1e-3f);
    // The combustion torque is what the factor leaves of the full torque.
    const float w = c.share * e.maxSpeed;
    // Step returns combustion plus friction, and friction is negative, so subtracting it leaves
    // the combustion alone. Both are taken at w, the speed before the step, because Step may have
    // moved e.speed since.
    const float combustion = net - e.Friction(w);
    EXPECT_NEAR(combustion, c.factor * e.Torque(w), 0.05f);
  }
  // Not running: no combustion, factor 0.
  Engine e = BuiltFour();
  e.speed = 300.0f;
  float factor = 1.0f;
  // Both output pointers may be null. The factor starts at 1 to show that Step writes the 0
  // itself.
  EXPECT_FLOAT_EQ(e.Step(0.01f, nullptr, &factor), e.Friction(300.0f));
  EXPECT_EQ(factor, 0.0f);
}

TEST_F(EngineModel, OverRevvingWearsTheEngine) {
  Engine e = BuiltFour();
  e.running = 1;
  // Driven from the clutch side at 110 % of the limit: the drive balances
  // the friction, so the speed holds for the whole second.
  e.speed = 1.1f * e.maxSpeed;
  // At 110 % the limiter has cut combustion to nothing, so friction is the only torque of the
  // engine's own that the clutch side has to match.
  e.clutchTorque = e.Friction(e.speed);
  for (int i = 0; i < 100; ++i) e.Step(0.01f, nullptr, nullptr);
  EXPECT_FLOAT_EQ(e.speed, 1.1f * e.maxSpeed);
  // A hundred steps of 0.01 s make one second, which costs 1 % of the condition at this speed.
  EXPECT_NEAR(e.condition, 0.99f, 2e-4f);
  e.Repair();
  EXPECT_EQ(e.condition, 1.0f);
}

TEST_F(EngineModel, StallsBelowOneRadianASecond) {
  Engine e = BuiltFour();
  // Friction alone would take off only about 0.3 rad/s in one step, so the exact zeros below come
  // from the stall rule and not from slowing down.
  e.speed = 0.9f;
  e.smoothedSpeed = 0.9f;
  e.Step(0.01f, nullptr, nullptr);
  EXPECT_EQ(e.speed, 0.0f);
  EXPECT_EQ(e.smoothedSpeed, 0.0f);
}

TEST_F(EngineModel, CrankWrapKeepsTheClutchTwist) {
  Engine e = BuiltFour();
  e.crankAngle = 32.0f * kPi + 0.1f;
  e.clutchSideAngle = e.crankAngle - 0.05f;
  e.speed = 0.0f;  // no crank motion in the step
  e.Step(0.01f, nullptr, nullptr);
  // The wrap takes off 64 pi, a whole 32 turns, so the crank keeps its position within the turn.
  // The clutch side must move by the same amount, or the twist between the two would jump.
  EXPECT_NEAR(e.crankAngle, -32.0f * kPi + 0.1f, 1e-4f);
  EXPECT_NEAR(e.crankAngle - e.clutchSideAngle, 0.05f, 1e-4f);

  e.crankAngle = -32.0f * kPi - 0.2f;
  e.clutchSideAngle = e.crankAngle;
  // The locked step wraps as well, here in the other direction.
  e.StepLocked(0.01f, nullptr, nullptr);
  EXPECT_NEAR(e.crankAngle, 32.0f * kPi - 0.2f, 1e-4f);
}

TEST_F(EngineModel, TurboSpoolsUpAndTheWastegateHoldsTheBoost) {
  Engine e = BuiltFour(kEngineTurbo);
  e.running = 1;
  e.throttle = 1.0f;
  for (int i = 0; i < 3000; ++i) {
    // The speed is put back before each step so that full throttle does not run the engine into
    // the limiter. The loop covers 30 seconds, time enough for the boost to settle just around
    // maxBoost.
    e.speed = 500.0f;
    e.Step(0.01f, nullptr, nullptr);
  }
  EXPECT_GT(e.boost, 0.9f * e.maxBoost);
  EXPECT_LT(e.boost, 1.01f * e.maxBoost);

  // Without a turbo the free step leaves the turbo at rest.
  Engine plain = BuiltFour();
  plain.maxBoost = 0.0f;  // as the car definitions give it
  plain.running = 1;
  plain.throttle = 1.0f;
  plain.speed = 500.0f;
  plain.Step(0.01f, nullptr, nullptr);
  EXPECT_EQ(plain.boost, 0.0f);
  EXPECT_EQ(plain.turboSpeed, 0.0f);
  EXPECT_FLOAT_EQ(plain.intakePressure, 0.0f);

  // The locked step: the turbo follows the throttle at once, with or without
  // a turbo.
  const float reference = 150000.0f * 2.0f * kPi / 60.0f;
  for (Engine* engine : {&e, &plain}) {
    SCOPED_TRACE(engine->flags);
    engine->throttle = 0.5f;
    engine->StepLocked(0.01f, nullptr, nullptr);
    // The free step above needed many steps to build up speed; here a single one gives half
    // throttle half the reference, about 7854 rad/s.
    EXPECT_FLOAT_EQ(engine->turboSpeed, 0.5f * reference);
    EXPECT_FLOAT_EQ(engine->boost, 0.5f * engine->maxBoost);
    // The throttle scales the absolute pressure, boost plus one atmosphere, and the result is
    // given relative to the atmosphere. With no boost and half throttle that is (0 + 1) * 0.5 - 1
    // = -0.5.
    EXPECT_FLOAT_EQ(engine->intakePressure, (engine->boost + 1.0f) * 0.5f - 1.0f);
    EXPECT_EQ(engine->smoothedSpeed, engine->speed);
  }
}

TEST_F(EngineModel, StartStopAndReset) {
  Engine e = BuiltFour();
  EXPECT_EQ(e.Start(), 1);
  EXPECT_FLOAT_EQ(e.speed, 0.25f * e.idleSpeed);
  EXPECT_EQ(e.running, 1u);
  // Starting a running engine is refused with 0.
  EXPECT_EQ(e.Start(), 0);
  e.Stop();
  EXPECT_EQ(e.running, 0u);
  // Unlike Start, this sets a stopped engine running at its full idle speed at once.
  e.ResetIdle();
  EXPECT_EQ(e.running, 1u);
  EXPECT_EQ(e.speed, e.idleSpeed);
  e.ResetRunState();
  EXPECT_EQ(e.speed, 0.0f);
  EXPECT_EQ(e.running, 0u);
  EXPECT_FLOAT_EQ(e.throttle, 0.05f);
}

TEST_F(EngineModel, SoundDefaults) {
  Engine e;
  std::strcpy(e.sound.name, "kept");
  e.sound.SetDefaults();
  // SetDefaults fills the numbers but must leave the name alone.
  EXPECT_STREQ(e.sound.name, "kept");
  EXPECT_EQ(e.sound.words[8], 40.0f);
  EXPECT_EQ(e.sound.words[15], 0.0f);
  EXPECT_EQ(e.sound.words[16], 150000.0f);
  EXPECT_EQ(e.sound.words[21], 6000.0f);
  EXPECT_EQ(e.sound.words[26], 0.3f);
  EXPECT_EQ(e.sound.words[34], 0.02f);
  EXPECT_EQ(e.sound.words[36], 1.0f);
  EXPECT_EQ(e.sound.tuning[0], 6);
  EXPECT_EQ(e.sound.tuning[1], 12);
  EXPECT_EQ(e.sound.tuning[2], 0);
}

TEST_F(EngineModel, DescriptionLines) {
  // The size is given in cc below 1000 and in litres with one decimal from there on, so 1998 reads
  // 2.0. A cylinder count without a word becomes "?", and an unknown layout loses its layout word
  // too.
  struct Case {
    float displacement;
    int cylinders, layout;
    uint32_t flags;
    const char* line1;
  } cases[] = {
      {999.0f, 3, 0, 0, "Engine : 999 cc inline triple"},
      {1000.0f, 4, 0, 0, "Engine : 1.0 litre inline 4"},
      {1998.0f, 4, 1, kEngineTurbo, "Engine : 2.0 litre turbocharged flat 4"},
      {125.0f, 1, 0, 0, "Engine : 125 cc single"},
      {3000.0f, 7, 2, 0, "Engine : 3.0 litre V ?"},
      {3000.0f, 13, 3, 0, "Engine : 3.0 litre ?"},
  };
  for (const Case& c : cases) {
    Engine e;
    e.Init();
    e.displacement = c.displacement;
    e.cylinders = c.cylinders;
    e.layout = c.layout;
    e.flags = c.flags;
    char l1[64], l2[64], l3[64];
    e.DescribeText(l1, l2, l3, sizeof l1);
    EXPECT_STREQ(l1, c.line1);
  }
  Engine e = BuiltFour();
  // The built results are replaced with round figures so that the conversions can be checked: 200
  // Nm is 147.5 lbft, printed as 148, and 100000 W is 134.1 bhp.
  e.maxTorque = 200.0f;
  e.maxTorqueSpeed = 5000.0f * 2.0f * kPi / 60.0f;
  e.maxPower = 100000.0f;
  e.maxPowerSpeed = 6000.0f * 2.0f * kPi / 60.0f;
  char l1[64], l2[64], l3[64];
  e.DescribeText(l1, l2, l3, sizeof l1);
  EXPECT_STREQ(l2, "Torque : 200 Nm (148 lbft) @ 5000 rpm");
  EXPECT_STREQ(l3, "Power : 100 kW (134 bhp) @ 6000 rpm");
}

TEST_F(EngineModel, TranslatedFormatWithOtherConversionsFallsBackToEnglish) {
  const char* saved = gTextSlots[TX_3a_trqnmlbr];
  // The line is formatted from floating-point numbers, and reading one through %s is undefined
  // behaviour, so a text with other conversions has to be rejected before it is used.
  gTextSlots[TX_3a_trqnmlbr] = "Couple : %s Nm";
  Engine e = BuiltFour();
  char l1[64], l2[64], l3[64];
  e.DescribeText(l1, l2, l3, sizeof l1);
  EXPECT_EQ(std::string(l2).rfind("Torque : ", 0), 0u);
  // The same three conversions in the same order are accepted, whatever the words around them.
  gTextSlots[TX_3a_trqnmlbr] = "Couple %.0f Nm (%.0f lbft) a %.0f t/min";
  e.DescribeText(l1, l2, l3, sizeof l1);
  EXPECT_EQ(std::string(l2).rfind("Couple ", 0), 0u);
  // The slots are global, so the earlier text is put back for whatever runs next.
  gTextSlots[TX_3a_trqnmlbr] = saved;
}

TEST_F(EngineModel, RevCounterBlockAndMass) {
  struct Case {
    float rpm;
    int32_t top, step, marks;
  } cases[] = {{7000.0f, 8, 1, 14}, {7400.0f, 8, 1, 14}, {19800.0f, 22, 2, 19}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rpm);
    Engine e;
    e.maxSpeed = c.rpm * 2.0f * kPi / 60.0f;
    int32_t out[3];
    // The first two results are in thousands of rpm. The third fits one mark per half step,
    // rounded down: 7400 / 500 gives 14, and 19800 / 1000 gives 19.
    e.GetRevCounterScale(out);
    EXPECT_EQ(out[0], c.top);
    EXPECT_EQ(out[1], c.step);
    EXPECT_EQ(out[2], c.marks);
  }
  Engine e;
  e.displacement = 1000.0f;
  e.layout = kEngineV;
  float b[3];
  // Size and mass come straight from the description, so neither Init nor Build has to run first.
  e.BlockSize(b, false);
  EXPECT_NEAR(b[0], 0.24f, 1e-5f);
  EXPECT_NEAR(b[1], 0.26f, 1e-5f);
  EXPECT_NEAR(b[2], 0.16f, 1e-5f);
  e.BlockSize(b, true);
  EXPECT_NEAR(b[0], 0.26f, 1e-5f);
  EXPECT_FLOAT_EQ(e.Mass(), 50.0f);
}

}  // namespace
