// What the sound tests share: a session that lists the test's cars, cars
// with a running engine, a synthetic sample bank, and a sound engine on the
// manual device.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "audio/mixer.h"
#include "audio/music.h"
#include "audio/soundengine.h"
#include "audio/soundparams.h"
#include "base/config.h"
#include "base/frame.h"
#include "base/texts.h"
#include "services/session.h"
#include "vehicle/car.h"

namespace audiotest {

struct FakeSession : NullSession {
  std::vector<Car*> cars;
  bool paused = false;
  bool freeView = false;
  int32_t pendingCountdown = 0;
  bool pending = false;
  InRacePanel panelMode = InRacePanel::kNone;

  int32_t ParticipantCount() override { return static_cast<int32_t>(cars.size()); }
  RigidBody* ParticipantCar(int32_t slot) override {
    return slot >= 0 && slot < static_cast<int32_t>(cars.size()) ? cars[static_cast<size_t>(slot)] : nullptr;
  }
  bool GamePaused() override { return paused; }
  bool FreeViewActive() override { return freeView; }
  bool PendingSessionAction(int32_t* countdown) override {
    *countdown = pendingCountdown;
    return pending;
  }
  InRacePanel PanelMode() override { return panelMode; }
  void SetPanelMode(InRacePanel mode) override { panelMode = mode; }
};

// The parameter block's defaults.
inline void SetSoundDefaults(EngineSoundParams& p) {
  static const float kDefaults[29] = {40,  0.5f, 0.2f, 0.05f, 2.0f, 0.1f, 0.1f, 0,    150000, 1.0f,
                                      0.8f, 0.6f, 0.8f, 6000, 1.0f, 0.8f, 0.6f, 0.6f, 0.3f,   0.6f,
                                      1.0f, 0.6f, 0.9f, 0.9f, 0.9f, 0.9f, 0.02f, 0.08f, 1.0f};
  for (int i = 0; i < 29; ++i) p.words[8 + i] = kDefaults[i];
  p.tuning[0] = 6;
  p.tuning[1] = 12;
  p.tuning[2] = 0;
}

// A pulse wave of one damped cycle.
inline std::vector<float> PulseWave(int n) {
  std::vector<float> w(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const float t = static_cast<float>(i) / static_cast<float>(n);
    w[static_cast<size_t>(i)] = 20000.0f * std::exp(-5.0f * t) * std::sin(6.2831853f * 3.0f * t);
  }
  return w;
}

// A car at a place whose engine turns at `rpm`: a 4-cylinder by default.
inline void MakeSoundCar(Car& car, float x, float y, float rpm, int32_t cylinders = 4, bool twoBanks = false) {
  car.mass = 1200.0f;
  car.position = {static_cast<int32_t>(x * 65536.0f), static_cast<int32_t>(y * 65536.0f), 0};
  car.orientation = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  car.awake = 1;
  car.active = 1;
  Engine& e = car.engine;
  e.cylinders = cylinders;
  e.twoBanks = twoBanks ? 1 : 0;
  static const uint8_t kOrder[12] = {1, 3, 4, 2, 5, 7, 8, 6, 9, 11, 12, 10};
  static const uint8_t kV8[8] = {1, 8, 4, 3, 6, 5, 7, 2};
  for (int i = 0; i < 12; ++i) e.firingOrder[i] = cylinders == 8 ? (i < 8 ? kV8[i] : 0) : kOrder[i];
  e.speed = rpm * 6.2831853f / 60.0f;
  e.speedReference = 7000.0f * 6.2831853f / 60.0f;
  e.torqueReference = 200.0f;
  e.torque = 150.0f;
  car.powerOutput = 0.6f * e.torqueReference * e.speed;
  SetSoundDefaults(e.sound);
  const std::vector<float> pulse = PulseWave(900);
  e.waves[0].samples = pulse;
  car.soundState.Init();
}

// A deterministic bank: every sample a short loop of its own tone.
inline void FillTestBank() {
  for (int i = 0; i < kSoundBankSize; ++i) {
    SoundSample& s = gSoundBank[i];
    delete[] s.data;
    const uint32_t n = 2000 + 37u * static_cast<uint32_t>(i);
    s.data = new int16_t[n];
    s.count = n;
    s.stereo = i <= kSampleFinishRace && (i % 2 == 0) ? 1 : 0;
    for (uint32_t k = 0; k < n; ++k)
      s.data[k] = static_cast<int16_t>(8000.0 * std::sin(6.2831853 * (i + 3) * static_cast<double>(k) / n));
  }
}

// The sound engine on the manual device with the test's session.
class SoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetTexts();
    gConfig.soundDelay = 0.1f;
    gConfig.echoB = 0.5f;
    gConfig.windB = 0.5f;
    gConfig.skidB = 0.5f;
    gGameClock.gameSpeed = 1.0f;
    gSoundManualDevice = true;
    gSoundRandom = 1234;
    SetCarSoundVolume(15.0f);
    SetUiSoundVolume(10.0f);
    Provider<SessionProvider>::Install(&session);
    FillTestBank();
  }
  void TearDown() override {
    ReleaseSoundDevice();
    SoundEngine::FreeSampleBank();
    SetSoundListener();
    gSoundListenerCount = 0;
    Provider<SessionProvider>::Install(nullptr);
    gSoundManualDevice = false;
  }
  // The device, the stream enabled and the listener placed at the origin.
  void StartStream() {
    CreateSoundDevice();
    ASSERT_NE(gSoundState, 0);
    ResetSoundChannels();
    gSoundListener.valid = 1;
  }
  // Plays n device frames.
  void Pull(uint32_t n) {
    std::vector<int16_t> out(2 * n);
    ASSERT_TRUE(SoundOutput().Pull(out.data(), n));
  }
  std::vector<int16_t> Block() {
    std::vector<int16_t> b(2 * kBlockFrames);
    SoundMixerTick(reinterpret_cast<uint8_t*>(b.data()));
    return b;
  }

  FakeSession session;
};

}  // namespace audiotest
