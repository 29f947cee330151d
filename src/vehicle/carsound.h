// The car's sound records: the sample bank the sound loads (the car's voices
// point into it), the voice records, the engine synthesis state and the
// car's sound state. Only the sound writes them; none of them is part of the
// simulation's state or of any checksum of it.
#pragma once

#include <cstdint>

struct Engine;

// One sample of the bank: 44,100 Hz 16-bit values, both channels counted for
// a stereo sample. Empty (count 0, no data) when its file is missing.
struct SoundSample {
  uint32_t stereo = 0;
  uint32_t count = 0;
  int16_t* data = nullptr;  // owned by the bank
};

// The bank, in its fixed order.
enum SoundBankIndex : int32_t {
  kSampleButtonClick = 0,
  kSampleMessage,
  kSampleSysMessage,
  kSampleInvalidKey,
  kSampleError,
  kSampleWinRace,
  kSampleFinishRace,
  kSampleRoad,
  kSampleSkidRoadLight,
  kSampleSkidRoadHeavyPre,
  kSampleSkidRoadHeavyMinor,
  kSampleSkidRoadHeavyMajor,
  kSampleSkidGrass,
  kSampleSkidDirt,
  kSampleSkidSand,
  kSampleScrapeHard,
  kSampleScrapeSoft,
  kSampleWindExternal,
  kSampleHorn1,
  kSoundBankSize = kSampleHorn1 + 5,
};
extern SoundSample gSoundBank[kSoundBankSize];
extern const char* const kSoundBankNames[kSoundBankSize];

// Set while the car-sound stream runs; the car counts gear-shift and starter
// sounds only then.
extern int32_t gCarSoundStreamOn;

// A bank sample played by a car or the interface.
struct SampleVoice {
  uint32_t backwards = 0;
  float gainL = 0.0f, gainR = 0.0f;
  uint32_t position = 0;
  const SoundSample* sample = nullptr;
};

// A voice that plays one of the engine's wave slots at a variable speed.
struct WavetableVoice {
  float gainL = 0.0f, gainR = 0.0f;
  float filter = 0.0f;
  float position = 0.0f;
};

struct CylinderPulse {
  float amplitude, amplitudeStep, readSpeed, readPosition, drive;
  float headerVelocity, headerDisplacement, headerForce;
};

struct SynthBank {
  CylinderPulse cylinders[8];
  float collectorVelocity, collectorDisplacement, collectorForce;
  float tailVelocity, tailDisplacement, tailForce;
};

struct DelayRing {
  uint32_t index;
  float samples[16];
};

// The exhaust system of one car: pulses into header pipes, collectors and
// tail pipes.
struct EngineSynthState {
  float firingPhase;
  float gainL, gainR;
  SynthBank banks[2];
  DelayRing ringA, ringB;

  // One block of n samples into the mixer's main buffer (audio/enginesynth.cpp).
  void SynthesizeEngineSound(uint32_t n, uint32_t inside, uint32_t mirrored, float firingRate, float level,
                             float targetL, float targetR, Engine& engine, float halfPulseShare, float doppler);
};

enum CarWavetableVoice : int32_t {
  kVoiceTurbo = 0,
  kVoiceGearWhine,
  kVoiceAirIntake,
  kVoiceDumpValve,
  kVoiceGearShift,
  kVoiceStarter,
};

struct CarSoundState {
  EngineSynthState engine;
  SampleVoice tyres[8][2];
  SampleVoice softScrape[2];
  SampleVoice hardScrape[2];
  SampleVoice wind;
  SampleVoice horns[5];
  WavetableVoice wavetable[6];

  // Clears the record and points every sample voice at its bank sample.
  void Init();
};
