// The sound device's mixing on the manual device: rates, interpolation,
// cursors, static and looping buffers, locked spans.
#include <gtest/gtest.h>

#include <vector>

#include "platform/sounddevice.h"

namespace {

using plat::SoundDevice;

// Fills a buffer with a ramp on the left channel (4 per frame) and its
// negative on the right.
void FillRamp(SoundDevice& dev, int32_t id, uint32_t frames) {
  void *p1, *p2;
  uint32_t n1, n2;
  ASSERT_EQ(dev.Lock(id, 0, frames * 4, &p1, &n1, &p2, &n2), 0);
  auto* s = static_cast<int16_t*>(p1);
  for (uint32_t f = 0; f < frames; ++f) {
    s[2 * f] = static_cast<int16_t>(4 * f);
    s[2 * f + 1] = static_cast<int16_t>(-4 * static_cast<int32_t>(f));
  }
  ASSERT_EQ(dev.Unlock(id), 0);
}

TEST(SoundDevice, EachRateStepsTheRingByItsShareAndInterpolatesExactly) {
  struct Case {
    int32_t rate;
    uint32_t cursorFrames;  // ring frames passed in 1024 device frames
  } cases[] = {{11025, 256}, {22050, 512}, {44100, 1024}};
  for (const Case& c : cases) {
    SoundDevice dev;
    dev.OpenManual();
    const int32_t id = dev.CreateBuffer(4096 * 4, c.rate);
    ASSERT_GT(id, 0);
    FillRamp(dev, id, 4096);
    ASSERT_EQ(dev.Play(id, true), 0);
    std::vector<int16_t> out(2048);
    ASSERT_TRUE(dev.Pull(out.data(), 1024));
    uint32_t cursor = 0;
    ASSERT_EQ(dev.GetCurrentPosition(id, &cursor), 0);
    EXPECT_EQ(cursor / 4, c.cursorFrames) << c.rate;
    const int32_t perFrame = static_cast<int32_t>(4 * c.cursorFrames / 1024);  // the ramp's rise per device frame
    for (int f = 0; f < 1024; ++f) {
      EXPECT_EQ(out[2 * f], perFrame * f) << c.rate << " frame " << f;
      EXPECT_EQ(out[2 * f + 1], -perFrame * f) << c.rate << " frame " << f;
    }
  }
  SoundDevice dev;
  dev.OpenManual();
  EXPECT_LT(dev.CreateBuffer(4096, 48000), 0);
}

TEST(SoundDevice, SumsSaturateAndStaticBuffersStopAtTheirEnd) {
  SoundDevice dev;
  dev.OpenManual();
  const int32_t a = dev.CreateBuffer(16, 44100), b = dev.CreateBuffer(16, 44100);  // 4 frames each
  for (int32_t id : {a, b}) {
    void *p1, *p2;
    uint32_t n1, n2;
    ASSERT_EQ(dev.Lock(id, 0, 16, &p1, &n1, &p2, &n2), 0);
    for (int i = 0; i < 8; ++i) static_cast<int16_t*>(p1)[i] = 30000;
    dev.Unlock(id);
  }
  dev.Play(a, false);
  dev.Play(b, false);
  int16_t out[16];
  ASSERT_TRUE(dev.Pull(out, 6));
  EXPECT_EQ(out[0], 32767);
  EXPECT_EQ(out[2 * 5], 0);  // both ended after 4 frames
  EXPECT_FALSE(dev.IsPlaying(a));
  // Played again after its end it starts from the beginning.
  dev.Play(a, false);
  uint32_t cursor = 99;
  dev.GetCurrentPosition(a, &cursor);
  EXPECT_EQ(cursor, 0u);
  ASSERT_TRUE(dev.Pull(out, 2));
  EXPECT_EQ(out[0], 30000);
  // Played while it plays it goes on.
  dev.Play(a, false);
  dev.GetCurrentPosition(a, &cursor);
  EXPECT_EQ(cursor, 8u);
}

TEST(SoundDevice, ASpanPastTheEndComesInTwoRegionsAndBadSpansAreRefused) {
  SoundDevice dev;
  dev.OpenManual();
  const int32_t id = dev.CreateBuffer(400, 44100);
  void *p1, *p2;
  uint32_t n1, n2;
  ASSERT_EQ(dev.Lock(id, 360, 80, &p1, &n1, &p2, &n2), 0);
  EXPECT_EQ(n1, 40u);
  EXPECT_EQ(n2, 40u);
  EXPECT_NE(p2, nullptr);
  EXPECT_LT(dev.Lock(id, 0, 4, &p1, &n1, &p2, &n2), 0);  // one span at a time
  dev.Unlock(id);
  EXPECT_LT(dev.Lock(id, 400, 4, &p1, &n1, &p2, &n2), 0);
  EXPECT_LT(dev.Lock(id, 0, 404, &p1, &n1, &p2, &n2), 0);
  EXPECT_LT(dev.Lock(id + 7, 0, 4, &p1, &n1, &p2, &n2), 0);
  EXPECT_LT(dev.SetCurrentPosition(id, 400), 0);
  dev.ReleaseBuffer(id);
  EXPECT_LT(dev.Play(id, true), 0);
}

TEST(SoundDevice, TheSdlDeviceOpensOnTheDummyDriverOrStaysShutSilently) {
  SoundDevice dev;
  if (dev.OpenSdl()) {
    EXPECT_TRUE(dev.IsOpen());
    int16_t out[4];
    EXPECT_FALSE(dev.Pull(out, 2));  // only a manual device is pulled
    const int32_t id = dev.CreateBuffer(4096, 22050);
    EXPECT_GT(id, 0);
    EXPECT_EQ(dev.Play(id, true), 0);
  } else {
    EXPECT_FALSE(dev.IsOpen());
  }
  dev.Close();
  EXPECT_FALSE(dev.IsOpen());
}

}  // namespace
