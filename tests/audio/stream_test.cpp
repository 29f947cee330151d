// The car-sound stream on the manual device, the conversion and the gains,
// and the interface sounds.
#include <gtest/gtest.h>

#include "audio_fixture.h"
#include "ui/msglines.h"

namespace {

using audiotest::SoundTest;

class Stream : public SoundTest {
 protected:
  // Marks the block at a ring frame so a later write shows.
  void Mark(uint32_t frame) {
    void *p1, *p2;
    uint32_t n1, n2;
    ASSERT_EQ(SoundOutput().Lock(gCarBuffer, frame * 4, 4, &p1, &n1, &p2, &n2), 0);
    static_cast<int16_t*>(p1)[0] = 1234;
    SoundOutput().Unlock(gCarBuffer);
  }
  int16_t At(uint32_t frame) {
    void *p1, *p2;
    uint32_t n1, n2;
    EXPECT_EQ(SoundOutput().Lock(gCarBuffer, frame * 4, 4, &p1, &n1, &p2, &n2), 0);
    const int16_t v = static_cast<int16_t*>(p1)[0];
    SoundOutput().Unlock(gCarBuffer);
    return v;
  }
};

TEST_F(Stream, TheFirstWriteStartsElevenBlocksAheadAndEqualPositionsWaitForTheLastStep) {
  StartStream();
  SoundStreamWrite(2);
  EXPECT_EQ(gCarSoundStreamOn, 1);
  EXPECT_EQ(gCarStreamWritePos, 4851u);
  SoundStreamWrite(2);  // at target: nothing due
  EXPECT_EQ(gCarStreamWritePos, 4851u);
  SoundStreamWrite(1);  // the last of several steps writes one block
  EXPECT_EQ(gCarStreamWritePos, 5292u);
}

TEST_F(Stream, AOneBlockLeadStaysAndALongerOneJumpsBackUnwritten) {
  StartStream();
  SoundStreamWrite(2);
  gCarStreamWritePos = 5292;  // one block beyond target
  Mark(5292);
  SoundStreamWrite(1);
  EXPECT_EQ(gCarStreamWritePos, 5292u);
  gCarStreamWritePos = 5733;  // two blocks beyond
  Mark(5733);
  SoundStreamWrite(1);
  EXPECT_EQ(gCarStreamWritePos, 4851u);
  EXPECT_EQ(At(5292), 1234);
  EXPECT_EQ(At(5733), 1234);
}

TEST_F(Stream, AStalledFrameJumpsToTargetAndAThreeStepFrameWritesOneOneRest) {
  StartStream();
  SoundStreamWrite(2);
  Pull(6000);  // the cursor passed the write position
  SoundStreamWrite(2);
  EXPECT_EQ(gCarStreamWritePos, 10584u);

  Pull(28224 - 6000 + 2205);  // round the ring to 2205: five blocks due
  gCarStreamWritePos = 4851;
  Mark(4851);
  SoundStreamWrite(0);
  EXPECT_EQ(gCarStreamWritePos, 5292u);
  EXPECT_EQ(At(4851), 0);  // written (silence)
  SoundStreamWrite(0);
  EXPECT_EQ(gCarStreamWritePos, 5733u);
  SoundStreamWrite(1);
  EXPECT_EQ(gCarStreamWritePos, 7056u);
}

TEST_F(Stream, NothingIsWrittenWithoutAValidListenerAnEnabledStreamOrInRange) {
  StartStream();
  gSoundListener.valid = 0;
  SoundStreamWrite(2);
  EXPECT_EQ(gCarSoundStreamOn, 0);
  gSoundListener.valid = 1;
  gGameClock.gameSpeed = 2.0f;
  SoundStreamWrite(2);
  EXPECT_EQ(gCarSoundStreamOn, 0);
  gGameClock.gameSpeed = 1.0f;
  SetSoundListener();
  SoundStreamWrite(2);
  EXPECT_EQ(gCarSoundStreamOn, 0);
}

TEST_F(Stream, TheCarBufferRateFollowsTheGameSpeed) {
  struct Case {
    float speed;
    uint32_t cursorFrames;  // ring frames in 1024 device frames; 0: no buffer
  } cases[] = {{0.25f, 256}, {0.5f, 512}, {1.0f, 1024}, {2.0f, 0}};
  CreateSoundDevice();
  for (const Case& c : cases) {
    gGameClock.gameSpeed = c.speed;
    SoundEngine::CreateCarBuffer();
    if (c.cursorFrames == 0) {
      EXPECT_EQ(gCarBuffer, 0);
      continue;
    }
    ASSERT_NE(gCarBuffer, 0) << c.speed;
    ASSERT_EQ(StartStreamBuffer(gCarBuffer, kRingFrames, true, true), 1);
    Pull(1024);
    uint32_t cursor = 0;
    SoundOutput().GetCurrentPosition(gCarBuffer, &cursor);
    EXPECT_EQ(cursor / 4, c.cursorFrames) << c.speed;
  }
}

TEST_F(Stream, TheSoftClipperAndTheGains) {
  EXPECT_NEAR(VolumeGain(20.0f), 1.0f, 0.001f);
  EXPECT_NEAR(VolumeGain(10.0f), 0.247f, 0.001f);
  EXPECT_NEAR(VolumeGain(0.0f), 0.0611f, 0.0001f);
  const float g = gCarGain;
  gMixMain[0] = {32767.0f, 16383.5f};
  gMixDry[1] = {-32767.0f * 3.0f, 0.0f};
  std::vector<int16_t> b = Block();
  EXPECT_EQ(b[0], RoundToInt(g * 32767.0f));
  EXPECT_EQ(b[1], RoundToInt(g * 32767.0f * 0.6875f));
  EXPECT_EQ(b[2], -RoundToInt(g * 32767.0f));
  EXPECT_EQ(gMixerClipping, 1);
  b = Block();  // the buffers were cleared
  EXPECT_EQ(b[0], 0);
  EXPECT_EQ(gMixerClipping, 0);
  // A value that is not a number becomes silence.
  gMixMain[0] = {NAN, INFINITY};
  b = Block();
  EXPECT_EQ(b[0], 0);
  EXPECT_EQ(b[1], 0);
}

TEST_F(Stream, EchoLinesDelayByTheirLengthAndStartAtAFifth) {
  ResetSoundChannels();
  for (int c = 0; c < kEchoLines; ++c) {
    EXPECT_EQ(gSoundChannels[c].length, kEchoLengths[c]);
    EXPECT_FLOAT_EQ(gSoundChannels[c].gainL, 0.2f);
  }
  EXPECT_EQ(gCarStreamEnabled, 1);
  EXPECT_EQ(gSoundListener.valid, 0);
  // A listener in a car whose path reflects on line 1 only, on the left.
  Car car;
  audiotest::MakeSoundCar(car, 0, 0, 0);
  car.pathRecord.leftEdge = -5;
  car.pathRecord.rightEdge = 5;
  for (auto& row : car.pathRecord.reflections) row[0] = 200;
  session.cars = {&car};
  gSoundListener.valid = 1;
  gSoundListener.car = &car;
  gSoundListener.inside = 1;
  gMixMain[10] = {30000.0f, 0.0f};
  std::vector<int16_t> first = Block();
  // Line 1 (486 frames) returns the impulse in the block that holds frame 496.
  std::vector<int16_t> second = Block();
  int nonzero = -1;
  for (uint32_t f = 0; f < kBlockFrames; ++f)
    if (second[2 * f] != 0) {
      nonzero = static_cast<int>(f);
      break;
    }
  EXPECT_EQ(nonzero, 486 + 10 - 441);
}

TEST_F(Stream, InterfaceBuffersLeadWithSilenceAndHoldTheGain) {
  CreateSoundDevice();
  ASSERT_NE(gUiBuffers[1], 0);
  const SoundSample& s = gSoundBank[1];  // mono
  ASSERT_EQ(s.stereo, 0u);
  void *p1, *p2;
  uint32_t n1, n2;
  ASSERT_EQ(SoundOutput().Lock(gUiBuffers[1], 0, 8820 + s.count * 4, &p1, &n1, &p2, &n2), 0);
  const int16_t* v = static_cast<int16_t*>(p1);
  for (int i = 0; i < 2205 * 2; ++i) ASSERT_EQ(v[i], 0);
  for (uint32_t f = 0; f < s.count; f += 97) {
    EXPECT_EQ(v[2 * (2205 + f)], RoundToInt(s.data[f] * gUiGain));
    EXPECT_EQ(v[2 * (2205 + f) + 1], RoundToInt(s.data[f] * gUiGain));
  }
  SoundOutput().Unlock(gUiBuffers[1]);
  PlayUiSound(1);
  EXPECT_TRUE(SoundOutput().IsPlaying(gUiBuffers[1]));
}

TEST_F(Stream, WhileTheStreamRunsInterfaceSoundsAreVoicesOfTheMixer) {
  StartStream();
  SoundStreamWrite(2);
  ASSERT_EQ(gCarSoundStreamOn, 1);
  for (int i = 0; i < 9; ++i) PlayUiSound(0);
  EXPECT_EQ(gUiVoiceCount, 8);  // the ninth is dropped
  gUiVoiceCount = 0;
  gMessageBlock = MessageBlock::kAll;
  PlayUiSound(2);
  EXPECT_EQ(gUiVoiceCount, 0);
  gMessageBlock = MessageBlock::kNone;
  QueueSoftwareUiSound(kSampleWinRace);
  ASSERT_EQ(gUiVoiceCount, 1);
  const SoundSample& s = gSoundBank[kSampleWinRace];
  ASSERT_EQ(s.stereo, 0u);
  gUiVoices[0].position = s.count - 3;  // three frames left
  MixUiVoices();
  EXPECT_FLOAT_EQ(gMixMain[0].l, s.data[s.count - 3] * gUiGain * 0.667f);
  EXPECT_FLOAT_EQ(gMixMain[3].l, 0.0f);
  EXPECT_EQ(gUiVoiceCount, 0);
  std::memset(gMixMain, 0, sizeof gMixMain);
  StopCarSoundStream();
  EXPECT_EQ(gCarSoundStreamOn, 0);
}

TEST_F(Stream, AFailingCallReportsNoSoundAndReleasesTheDevice) {
  CreateSoundDevice();
  ClearMessageLines();
  SoundFailure("Lock:P", -2);
  EXPECT_EQ(gSoundState, 0);
  ASSERT_FALSE(ShownMessages().empty());
  EXPECT_EQ(ShownMessages().back(), "No sound ^L(Lock:P -2)");
  SoundFailure("Lock:P", -2);  // nothing without a device
  EXPECT_EQ(ShownMessages().size(), 1u);
  ToggleSoundDevice();
  EXPECT_NE(gSoundState, 0);
  EXPECT_EQ(ShownMessages().back(), "SHIFT + N : Sound - On");
  EXPECT_NE(gUiBuffers[0], 0);
  ToggleSoundDevice();
  EXPECT_EQ(gSoundState, 0);
  EXPECT_EQ(gUiBuffers[0], 0);
  EXPECT_EQ(ShownMessages().back(), "SHIFT + N : Sound - Off");
  // Shift+W makes the device again from either state and reads the bank
  // from its files again (there are none here: the bank made in memory
  // goes).
  ToggleSoundDevice();
  ASSERT_NE(gUiBuffers[0], 0);
  SoundReinitialise();
  EXPECT_NE(gSoundState, 0);
  EXPECT_EQ(gSoundBank[0].count, 0u);
  EXPECT_EQ(gUiBuffers[0], 0);
  EXPECT_EQ(ShownMessages().back(), "Reinitialised Sound");
  ReleaseSoundDevice();
  SoundReinitialise();
  EXPECT_NE(gSoundState, 0);
}

}  // namespace
