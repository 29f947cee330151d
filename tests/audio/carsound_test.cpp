// The per-car sound and the engine synthesis: placement, the voices' known
// answers, the five full-sound cars, and the engines that stay silent.
#include <gtest/gtest.h>

#include "audio/carsound.h"
#include "audio_fixture.h"

namespace {

using audiotest::MakeSoundCar;
using audiotest::SoundTest;

// Registers cars and sets the listener's fields by hand, so a test can call PlaceCarSound() alone
// or run whole blocks with Block(). The session stores bare pointers, so a car has to stay alive
// for as long as blocks are mixed with it.
class CarSound : public SoundTest {
 protected:
  // The car takes the next participant slot; calling this twice adds a second car and does not
  // replace the first.
  void Listen(Car* car, int32_t kind = 1, int32_t inside = 0) {
    session.cars.push_back(car);
    gSoundListener.valid = 1;
    gSoundListener.viewKind = kind;
    gSoundListener.inside = inside;
  }
};

TEST_F(CarSound, PlacementGivesDistanceDopplerAndPan) {
  Car car;
  MakeSoundCar(car, 22, 0, 3000);
  SoundPlacement p = PlaceCarSound(car, 0, 1, 0);
  EXPECT_NEAR(p.nearFactor, 0.1f, 1e-6f);
  EXPECT_NEAR(p.pan, 1.0f, 1e-6f);  // on the listener's right
  EXPECT_FLOAT_EQ(p.doppler, 1.0f);
  // Same car and same place: only the third argument changes, and the near factor rises from 0.1
  // to 12 / 22, about 0.545. With the fourth argument at 1 it is 0.
  p = PlaceCarSound(car, 0, 2, 0);
  EXPECT_NEAR(p.nearFactor, 12.0f / 22.0f, 1e-6f);
  EXPECT_EQ(PlaceCarSound(car, 0, 1, 1).nearFactor, 0.0f);
  // The speed of 250 is cut to 200 towards the listener, so the factor is 330 / (330 - 200), about
  // 2.54. Moving away it is 330 / (330 + 200), about 0.62.
  car.velocity = {-250, 0, 0};  // approaching faster than the clamp
  EXPECT_FLOAT_EQ(PlaceCarSound(car, 0, 1, 0).doppler, 330.0f / 130.0f);
  car.velocity = {250, 0, 0};
  EXPECT_FLOAT_EQ(PlaceCarSound(car, 0, 1, 0).doppler, 330.0f / 530.0f);
  // The heading axis pointing away from the listener.
  EXPECT_NEAR(PlaceCarSound(car, 0, 1, 0).emphasis, 0.333f, 1e-6f);
  // At the listener: centred, no Doppler, full level.
  Car near;
  MakeSoundCar(near, 0.05f, 0, 3000);
  // At 0.05 from the listener this speed must leave the pitch alone; further out, 100 would give a
  // factor different from 1.
  near.velocity = {100, 0, 0};
  p = PlaceCarSound(near, 0, 1, 0);
  EXPECT_EQ(p.nearFactor, 1.0f);
  EXPECT_EQ(p.pan, 0.0f);
  EXPECT_EQ(p.doppler, 1.0f);
}

TEST_F(CarSound, TheSixthCarFadesOutAndPausedCarsAreReduced) {
  std::vector<std::unique_ptr<Car>> cars;
  for (int i = 0; i < 6; ++i) {
    cars.push_back(std::make_unique<Car>());
    // The cars stand at x = 3 to 8, so slot order is also order of distance and the sixth car is
    // the farthest.
    MakeSoundCar(*cars.back(), 3.0f + static_cast<float>(i), 0, 4000);
    // Without a gain left from an earlier block, the zero expected for the sixth car would not
    // show that the mixer faded it.
    cars.back()->soundState.engine.gainL = 0.5f;  // every car sounded in the last block
    session.cars.push_back(cars.back().get());
  }
  gSoundListener.valid = 1;
  Block();
  // The sixth car stays in the listener list; it loses its engine voice, not its place.
  ASSERT_EQ(gSoundListenerCount, 6);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(gSoundListenerList[i].car, cars[static_cast<size_t>(i)].get());
  for (int i = 0; i < 5; ++i) EXPECT_GT(cars[static_cast<size_t>(i)]->soundState.engine.gainL, 0.0f) << i;
  EXPECT_EQ(cars[5]->soundState.engine.gainL, 0.0f);
  // The first five cars still have a gain above zero here, so the paused block has something to
  // bring down.
  session.paused = true;
  Block();
  for (auto& c : cars) EXPECT_EQ(c->soundState.engine.gainL, 0.0f);
}

TEST_F(CarSound, HeavyLoadAtRatioOneSoundsPreAndMinorSkidAtEqualWeight) {
  Car car;
  // At 0 rpm the engine adds nothing, which leaves the tyres as the subject of the test.
  MakeSoundCar(car, 0, 0, 0);
  car.wheelCount = 1;
  SoundWheel& w = car.soundWheels[0];
  // Slip over its reference gives the ratio 1 / 1 = 1, the point where voices 1 and 2 must weigh
  // the same.
  w.slip = 1.0f;
  w.slipReference = 1.0f;
  // The load is 9.81 * 1200 = 11772, against a quarter weight of 2943.
  w.load = 9.81f * car.mass;  // above a quarter of the weight
  w.surface = 0;
  Listen(&car, 1, 1);
  gSoundListener.car = &car;
  Block();
  const CarSoundState& st = car.soundState;
  EXPECT_GT(st.tyres[2][0].gainL, 0.0f);
  EXPECT_FLOAT_EQ(st.tyres[2][0].gainL, st.tyres[1][0].gainL);
  for (int k : {0, 3, 4, 5, 6, 7}) EXPECT_EQ(st.tyres[k][0].gainL, 0.0f) << k;
}

TEST_F(CarSound, ANewHornStartsFromItsFirstSampleWhileTheOldOneFades) {
  Car car;
  MakeSoundCar(car, 1, 0, 0);
  Listen(&car);
  // The control word counts horns from 1 and selectedHorn from 0: 2 selects horn 1, 3 selects horn
  // 2, and 0 gives 255, no horn.
  car.controls[ControlWord::kHorn] = 2;
  Block();
  EXPECT_EQ(car.selectedHorn, 1);
  EXPECT_GT(car.soundState.horns[1].gainL, 0.0f);
  car.controls[ControlWord::kHorn] = 3;
  Block();
  EXPECT_EQ(car.selectedHorn, 2);
  EXPECT_EQ(car.soundState.horns[1].gainL, 0.0f);
  // The new voice began at 0 and moved one sample per output frame, wrapping at its loop's length,
  // so it did not take over the old horn's position.
  EXPECT_EQ(car.soundState.horns[2].position, kBlockFrames % gSoundBank[kSampleHorn1 + 2].count);
  car.controls[ControlWord::kHorn] = 0;
  Block();
  EXPECT_EQ(car.selectedHorn, 255);
}

TEST_F(CarSound, OneShotCountersEndWithoutTheirWaves) {
  Car car;
  MakeSoundCar(car, 1, 0, 3000);
  Listen(&car);
  // No shift or starter wave is loaded, so one block must clear both requests; otherwise they
  // would stay pending with nothing to play to an end.
  car.gearShiftSounds = 2;
  car.starterRunning = 1;
  Block();
  EXPECT_EQ(car.gearShiftSounds, 0);
  EXPECT_EQ(car.starterRunning, 0);
  // With a shift wave each shift plays to its end before the next.
  car.engine.waves[6].samples.assign(600, 1000.0f);
  car.gearShiftSounds = 2;
  Block();
  // The wave outlasts the first block, so the count is still 2. It ends within the second block,
  // and only then is one shift taken off.
  EXPECT_EQ(car.gearShiftSounds, 2);
  Block();
  EXPECT_EQ(car.gearShiftSounds, 1);
}

TEST_F(CarSound, EnginesOutsideTheLimitsAreSilentAndAStoppedEngineFades) {
  struct Case {
    int32_t cylinders;
    bool twoBanks;
    uint8_t badEntry;  // a firing-order entry beyond the cylinders (0: none)
    bool plainOrder;   // the engine set-up's order 0, 1, 2, ... of the uncommon counts
    bool sounds;
  } cases[] = {{4, false, 0, false, true},  {0, false, 0, false, false}, {13, false, 0, false, false},
               {9, false, 0, false, false}, {12, true, 0, false, true},  {4, false, 7, false, false},
               {3, false, 0, true, true},   {5, true, 0, true, true},    {3, false, 3, true, false}};
  for (const Case& c : cases) {
    Car car;
    MakeSoundCar(car, 1, 0, 5000, c.cylinders, c.twoBanks);
    if (c.plainOrder)
      for (int i = 0; i < 12; ++i) car.engine.firingOrder[i] = static_cast<uint8_t>(i);
    // Replaces the second entry, giving 1, 7, 4, 2 for four cylinders and 0, 3, 2 for three.
    // Orders counted from 0 or from 1 are both accepted, but these two fit neither.
    if (c.badEntry) car.engine.firingOrder[1] = c.badEntry;
    car.engine.firingIndex = 200;  // out of range: starts again at 0
    // Assigning instead of appending drops the pointer to the previous round's car, which no
    // longer exists.
    session.cars = {&car};
    gSoundListener.valid = 1;
    Block();
    float energy = 0.0f;
    // Energy is summed over the three blocks after the first; absolute values keep the two halves
    // of a wave from cancelling.
    for (int i = 0; i < 3; ++i)
      for (int16_t v : Block()) energy += std::fabs(static_cast<float>(v));
    EXPECT_EQ(energy > 0.0f, c.sounds) << c.cylinders;
    if (c.sounds) {
      EXPECT_LT(car.engine.firingIndex, c.cylinders);
    }
  }
  // An engine that stops fades over one block, then returns at once.
  Car car;
  MakeSoundCar(car, 1, 0, 5000);
  session.cars = {&car};
  Block();
  car.engine.speed = 0;
  Block();
  EXPECT_EQ(car.soundState.engine.gainL, 0.0f);
  // The gain is already 0 after the fading block; this further block is the one after which the
  // firing phase must be back at 0.
  const std::vector<int16_t> quiet = Block();
  EXPECT_EQ(car.soundState.engine.firingPhase, 0.0f);
}

TEST_F(CarSound, WithoutAPulseWaveNoPulseDrivesTheResonators) {
  Car car;
  MakeSoundCar(car, 1, 0, 5000);
  car.engine.waves[0].samples.clear();
  session.cars = {&car};
  gSoundListener.valid = 1;
  for (int i = 0; i < 5; ++i) Block();
  for (const SynthBank& b : car.soundState.engine.banks) {
    // The comparison is exact, because even a small pulse would leave a remainder in the
    // resonators.
    EXPECT_EQ(b.tailDisplacement, 0.0f);
    for (const CylinderPulse& p : b.cylinders) EXPECT_EQ(p.drive, 0.0f);
  }
}

TEST_F(CarSound, VoicesBelowTheThresholdAreCulledAndTheScaleFollowsTheLoudCount) {
  float l = 1.0f, r = 1.0f;
  // Both values are globals that mixed blocks change, so they are set before CullVoice() is called
  // directly.
  gCullingScale = 1.0f;
  gLoudVoiceCount = 0;
  CullVoice(0.019f, 1, &l, &r);
  EXPECT_EQ(l, 0.0f);
  l = r = 1.0f;
  CullVoice(0.5f, 3, &l, &r);
  EXPECT_EQ(l, 1.0f);
  // Only the second call counted, with its weight of 3; the culled voice of weight 1 added
  // nothing.
  EXPECT_EQ(gLoudVoiceCount, 3);
  // Many loud cars raise the threshold.
  std::vector<std::unique_ptr<Car>> cars;
  for (int i = 0; i < 5; ++i) {
    cars.push_back(std::make_unique<Car>());
    MakeSoundCar(*cars.back(), 1.0f + static_cast<float>(i), 0, 6000);
    cars.back()->controls[ControlWord::kHorn] = 1;
    session.cars.push_back(cars.back().get());
  }
  gSoundListener.valid = 1;
  Block();
  EXPECT_LT(gCullingScale, 1.0f);
}

TEST_F(CarSound, WavetableVoicesInterpolateJoinTheirLoopAndEndOnce) {
  const float table[4] = {0, 100, 200, 300};
  WavetableVoice loop;
  // Start and target gains are equal, so no gain ramp distorts the expected values.
  loop.gainL = loop.gainR = 1.0f;
  StereoFrame out[10] = {};
  ASSERT_EQ(MixWavetableVoice(out, 10, loop, 0.0f, 4, table, 0.5f, 1.0f, 1.0f, 1.0f, false), 0);
  // At 0.5 entries a frame, frame 7 reads position 3.5, halfway between 300 and the loop's first
  // entry 0, hence 150. Frame 8 is back at the start.
  const float expected[10] = {0, 50, 100, 150, 200, 250, 300, 150, 0, 50};
  for (int i = 0; i < 10; ++i) EXPECT_FLOAT_EQ(out[i].l, expected[i]) << i;
  // A one-shot voice ends at its last sample and starts again from 0.
  WavetableVoice once;
  once.gainL = once.gainR = 1.0f;
  StereoFrame shot[10] = {};
  EXPECT_EQ(MixWavetableVoice(shot, 10, once, 0.0f, 4, table, 0.5f, 1.0f, 1.0f, 1.0f, true), 1);
  EXPECT_FLOAT_EQ(shot[5].l, 250.0f);
  // Frame 6 would reach position 3, the last entry. A one-shot stops there, as it has no next
  // entry to interpolate with, and the 300 is not heard.
  EXPECT_EQ(shot[6].l, 0.0f);
  EXPECT_EQ(once.position, 0.0f);
  // Faster than the table, or without one: finished at once.
  EXPECT_EQ(MixWavetableVoice(shot, 10, once, 0.0f, 4, table, 5.0f, 1.0f, 1.0f, 1.0f, false), 1);
  EXPECT_EQ(MixWavetableVoice(shot, 10, once, 0.0f, 0, nullptr, 1.0f, 1.0f, 1.0f, 1.0f, false), 1);
  // Sample voices turn at their ends in ping-pong and restart when looping.
  SoundSample s;
  int16_t data[3] = {10, 20, 30};
  s.data = data;
  s.count = 3;
  SampleVoice v;
  v.sample = &s;
  v.gainL = v.gainR = 1.0f;
  StereoFrame pp[8] = {};
  MixSampleVoice(pp, 8, v, true, 1.0f, 1.0f, 1.0f);
  // Both end samples sound twice, 30, 30 and 10, 10, because the direction turns after the end has
  // been played.
  const float pingPong[8] = {10, 20, 30, 30, 20, 10, 10, 20};
  for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(pp[i].l, pingPong[i]) << i;
}

}  // namespace
