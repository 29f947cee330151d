// The same race with and without a sound device: the device hears the cars
// and changes nothing they do.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "audio/mixer.h"
#include "audio/provider.h"
#include "audio/soundengine.h"
#include "headless_race.h"
#include "services/sound.h"

namespace {

constexpr int32_t kFrames = 2000;
constexpr int32_t kEvery = 50;

struct RaceTrace {
  std::vector<uint32_t> checksums;  // every kEvery frames
  bool shiftSoundsPending = false;  // some car had a gear-shift sound waiting
  bool starterHeard = false;        // some car's starter sound was set
};

class SoundDeviceRace : public headless::SampleRaceTest {
 protected:
  // The kit's five kinds of car from the grid for kFrames frames; with
  // `device` the program's sound on SDL's dummy driver, its car-sound stream
  // on and the listener beside the first car, so the mixer reads and writes
  // the cars' sound while they race.
  RaceTrace Run(bool device) {
    RaceTrace trace;
    std::vector<int> cars(std::begin(headless::kKitArchetypes), std::end(headless::kKitArchetypes));
    EXPECT_TRUE(race_->Start(cars, 4, 1)) << race_->error;
    if (device) {
      Provider<SoundProvider>::Install(&ProgramSound());
      Sound().CreateSoundDevice();
      EXPECT_TRUE(Sound().SoundDeviceExists()) << "no device on the dummy driver";
      ResetSoundChannels();
    }
    for (int32_t f = 0; f < kFrames; ++f) {
      if (device) {
        gSoundListener.position = race_->CarOf(0)->position;
        gSoundListener.position.x += 5 << 16;
        gSoundListener.valid = 1;
      }
      race_->Frame();
      for (int32_t i = 0; i < race_->Count(); ++i) {
        const Car& car = *race_->CarOf(i);
        trace.shiftSoundsPending = trace.shiftSoundsPending || car.gearShiftSounds != 0;
        trace.starterHeard = trace.starterHeard || car.starterRunning != 0;
      }
      if (f % kEvery == 0) trace.checksums.push_back(race_->Checksum());
    }
    if (device) {
      EXPECT_EQ(gCarSoundStreamOn, 1) << "the car-sound stream never ran";
      Sound().ReleaseSoundDevice();
      SetSoundListener();
      Provider<SoundProvider>::Install(nullptr);
    }
    return trace;
  }
};

TEST_F(SoundDeviceRace, GivesTheSameChecksumsWithAndWithoutADevice) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  const RaceTrace without = Run(false);
  EXPECT_FALSE(without.shiftSoundsPending) << "no device: no shift sound waits";
  EXPECT_FALSE(without.starterHeard);
  // The same race again from its start.
  TearDown();
  SetUp();
  const RaceTrace with = Run(true);
  EXPECT_TRUE(with.shiftSoundsPending) << "the device heard no gear shift";
  ASSERT_EQ(with.checksums.size(), without.checksums.size());
  for (size_t i = 0; i < with.checksums.size(); ++i)
    ASSERT_EQ(with.checksums[i], without.checksums[i]) << "frame " << i * kEvery;
}

}  // namespace
