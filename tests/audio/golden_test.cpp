// Recorded blocks of a scripted engine run, the same in a second process,
// and a physics run that ends the same whether sound runs or not.
#include <gtest/gtest.h>


#include <cstdio>
#include <string>

#include "audio/provider.h"
#include "audio_fixture.h"
#include "base/checksum.h"
#include "services/sound.h"
#include "support/test_support.h"
#include "vehicle/body_fixtures.h"
#include "vehicle/stepoutputs.h"


namespace {

using audiotest::MakeSoundCar;
using namespace bodyfix;

// Cars around the listener with engines sweeping their speed, a horn, skids
// and a turbo; the checksum of every block.
uint32_t ScriptedRunCrc(int carCount, bool cockpit = false, int32_t* peak = nullptr, int32_t* clippedBlocks = nullptr) {
  audiotest::FakeSession session;
  // The provider refers to a local session, so it must be uninstalled before this function
  // returns.
  Provider<SessionProvider>::Install(&session);
  audiotest::FillTestBank();
  // The seed and the globals below are set again on each call, because whatever an earlier run
  // left in them would reach the checksum.
  gSoundRandom = 4321;
  gConfig.echoB = gConfig.windB = gConfig.skidB = 0.5f;
  gViewMode = ViewMode::kHeli;
  gUiVoiceCount = 0;
  std::memset(gMixMain, 0, sizeof gMixMain);
  std::memset(gMixDry, 0, sizeof gMixDry);
  std::memset(gMixEcho, 0, sizeof gMixEcho);
  SetCarSoundVolume(15.0f);
  ResetSoundChannels();
  SetSoundListener();
  ResetSoundChannels();
  gSoundListener.valid = 1;
  std::vector<std::unique_ptr<Car>> cars;
  for (int i = 0; i < carCount; ++i) {
    cars.push_back(std::make_unique<Car>());
    Car& c = *cars.back();
    // Cars stand at x = 2, 5, 8 and so on, alternating between y = -4 and y = 4. The first is a V8
    // with two banks and the others have four cylinders, so both firing orders are covered.
    MakeSoundCar(c, 2.0f + 3.0f * static_cast<float>(i), static_cast<float>(i % 2 ? 4 : -4), 1500.0f,
                 i == 0 ? 8 : 4, i == 0);
    c.engine.flags = 1;
    c.engine.turboSpeed = 60000.0f;
    c.engine.waves[1].samples = audiotest::PulseWave(2000);
    c.engine.waves[4].samples = audiotest::PulseWave(1500);
    c.wheelCount = 2;
    c.soundWheels[0] = {1.3f, 1.0f, 4000.0f, 0.0f, -0.8f, 0, 1.0f, 1.0f, 0, 0, 0.0f, {}};
    c.soundWheels[1] = {0.9f, 1.0f, 4000.0f, 1.0f, 0.8f, 3, 1.0f, 1.0f, 0, 0, 0.0f, {}};
    c.velocity = {5.0f * static_cast<float>(i), -3.0f, 0.0f};
    c.pathRecord.leftEdge = -6;
    c.pathRecord.rightEdge = 6;
    // Gives each cell 10 * r + b, from 0 to 85, so that the reflections vary along the path.
    for (int r = 0; r < 8; ++r)
      for (int b = 0; b < 16; ++b) c.pathRecord.reflections[r][b] = static_cast<uint8_t>(10 * r + b);
    session.cars.push_back(&c);
  }
  if (cockpit) {
    // The listener sits in the first car: muffled, with the close placement.
    gSoundListener.car = cars[0].get();
    gSoundListener.viewKind = 0;
    gSoundListener.inside = 1;
    cars[0]->mirroredLayout = 1;
  }
  uint32_t crc = 0xFFFFFFFFu;
  std::vector<int16_t> block(2 * kBlockFrames);
  for (int b = 0; b < 300; ++b) {
    for (auto& c : cars) {
      // The speed climbs by 20 rpm a block, from 1500 to 7480, and passes the 7000 rpm reference
      // after block 275. It must be set before the power, which is computed from it.
      c->engine.speed = (1500.0f + 20.0f * static_cast<float>(b)) * 6.2831853f / 60.0f;
      // Sixty blocks under load are followed by forty nearly off it, three times over the run.
      c->powerOutput = (b % 100 < 60 ? 0.8f : 0.1f) * c->engine.torqueReference * c->engine.speed;
      // The horn sounds in blocks 101 to 149, so its start and its fade are both part of the
      // checksum.
      c->controls[ControlWord::kHorn] = static_cast<uint16_t>(b > 100 && b < 150 ? 2 : 0);
    }
    SoundMixerTick(reinterpret_cast<uint8_t*>(block.data()));
    // The length is in bytes, two for each 16-bit sample. The checksum is carried from block to
    // block, so the order of the blocks counts too.
    crc = CrcAddBytes(crc, block.data(), static_cast<int64_t>(block.size() * 2));
    for (int16_t v : block)
      if (peak) *peak = std::max<int32_t>(*peak, std::abs(v));
    if (clippedBlocks) *clippedBlocks += gMixerClipping;
  }
  // Frees the samples that FillTestBank() allocated for this run.
  SoundEngine::FreeSampleBank();
  SetSoundListener();
  Provider<SessionProvider>::Install(nullptr);
  return crc;
}

// These values depend on the script, the seeds and the order of the mixing. After an intended
// change of sound, the child test below prints the new ones in this same order: one car, five
// cars, cockpit.
constexpr uint32_t kOneCarCrc = 0xeee6155cu;
constexpr uint32_t kFiveCarsCrc = 0x86ebe590u;
constexpr uint32_t kCockpitCrc = 0xc67f0d51u;

TEST(SoundGoldenChild, DISABLED_PrintBlocksCrc) {
  // C++ leaves the order in which these arguments are evaluated open, so no run may depend on what
  // another leaves behind.
  std::printf("BLOCKS_CRC=%08x %08x %08x\n", ScriptedRunCrc(1), ScriptedRunCrc(5), ScriptedRunCrc(2, true));
  std::fflush(stdout);
}

TEST(SoundGolden, AScriptedEngineRunGivesTheRecordedBlocks) {
  int32_t peak = 0, clipped = 0;
  EXPECT_EQ(ScriptedRunCrc(1, false, &peak, &clipped), kOneCarCrc);
  // The run is audible and mostly below the clipper's limit.
  EXPECT_GT(peak, 1000);
  // That is fewer than half of the 300 blocks.
  EXPECT_LT(clipped, 150);
  EXPECT_EQ(ScriptedRunCrc(5), kFiveCarsCrc);
  EXPECT_EQ(ScriptedRunCrc(2, true), kCockpitCrc);
}

TEST(SoundGolden, TheBlocksAreTheSameInASecondProcess) {
  // The child test is disabled, so a normal run skips it and it is started here by its full name.
  const std::string output = testsupport::RunTestInChildProcess("SoundGoldenChild.DISABLED_PrintBlocksCrc");
  const size_t at = output.find("BLOCKS_CRC=");
  ASSERT_NE(at, std::string::npos) << output;
  char expected[32];
  std::snprintf(expected, sizeof expected, "%08x %08x %08x", ScriptedRunCrc(1), ScriptedRunCrc(5),
                ScriptedRunCrc(2, true));
  // The label is 11 characters long, and three checksums of 8 digits with two spaces make 26.
  EXPECT_EQ(output.substr(at + 11, 26), expected);
}

// A small scene of thrown crates, stepped with the physics world step; the
// simulation draws from gRandom every step as its users do.
struct SceneResult {
  // The simulation's own generator after the last step; one extra draw by the sound would change
  // it.
  uint32_t random;
  uint32_t crc;
  uint32_t soundRandom;
};

SceneResult RunScene(bool withSound) {
  Sim sim;
  BoxParams crate;
  crate.mass = 40.0f;
  crate.friction = 0.6f;
  crate.damping = 150.0f;
  sim.AddBox(crate, FxV(-2, 0, 1.5f), Identity(), {4.5f, 0.4f, 1.0f});
  sim.AddBox(crate, FxV(2, 1, 2.5f), Identity(), {-1.0f, 0.3f, 0.0f});
  std::vector<std::unique_ptr<Car>> cars;
  for (int i = 0; i < 5; ++i) {
    cars.push_back(std::make_unique<Car>());
    MakeSoundCar(*cars.back(), static_cast<float>(3 + i), 1, 4000.0f);
  }
  // The cars are not bodies of the simulation; the sound reaches them through these two callbacks.
  gTestRace.participantCount = [] { return 5; };
  gTestRace.participantCar = [&cars](int32_t s) -> RigidBody* { return cars[static_cast<size_t>(s)].get(); };
  audiotest::FillTestBank();
  // Both generators start from the same seeds in both runs, so a difference at the end comes from
  // the sound.
  gRandom = 77;
  gSoundRandom = 99;
  gGameClock.gameSpeed = 1.0f;
  gConfig.soundDelay = 0.1f;
  if (withSound) {
    gSoundManualDevice = true;
    Provider<SoundProvider>::Install(&ProgramSound());
    CreateSoundDevice();
    ResetSoundChannels();
    gSoundListener.valid = 1;
  }
  std::vector<int16_t> out(2 * 441);
  for (int step = 0; step < 600; ++step) {
    StepRandom();
    sim.Run(1);
    // The block the step asks for, handed to the sound as the race's physics
    // frame hands it on.
    if (gStepOutputs.soundBlock != StepOutputs::kNoSoundBlock) Sound().SoundStreamWrite(gStepOutputs.soundBlock);
    gStepOutputs.Clear();
    // Pulling frames is what moves the manual device on, so the stream goes on needing new blocks
    // through the 600 steps.
    if (withSound) SoundOutput().Pull(out.data(), 441);
  }
  // The generators are read before the sound is shut down, so the clean-up cannot influence the
  // result.
  SceneResult r{gRandom, 0xFFFFFFFFu, gSoundRandom};
  for (const auto& b : sim.bodies) r.crc = BodyStateCrc(r.crc, *b);
  ReleaseSoundDevice();
  SetSoundListener();
  Provider<SoundProvider>::Install(nullptr);
  gSoundManualDevice = false;
  SoundEngine::FreeSampleBank();
  return r;
}

TEST(SoundDeterminism, APhysicsRunEndsTheSameWithSoundAndWithout) {
  const SceneResult quiet = RunScene(false);
  const SceneResult loud = RunScene(true);
  EXPECT_EQ(quiet.random, loud.random);
  EXPECT_EQ(quiet.crc, loud.crc);
  // Still at its seed: without sound nothing drew from this generator. The check after it shows
  // that the loud run really made sound, without which the equal results would prove little.
  EXPECT_EQ(quiet.soundRandom, 99u);
  EXPECT_NE(loud.soundRandom, 99u);  // the engines did fire
}

}  // namespace
