// The car-sound stream and its mixer: the stream is written from inside the
// physics step, one 441-frame block (10 ms) at a time, a fixed latency ahead
// of the play cursor. Each block sorts the cars by distance from the
// listener, lets up to five of them sound at full detail, runs eight echo
// lines, adds the software interface voices and converts the sum to 16 bits
// with a soft clipper. The two voice mixers and the culling rule every voice
// goes through are here too.
#pragma once

#include <cstdint>

#include "base/fixedmath.h"
#include "vehicle/carsound.h"

class Car;

inline constexpr uint32_t kBlockFrames = 441;
inline constexpr uint32_t kBlockBytes = 1764;
inline constexpr uint32_t kRingFrames = 28224;
inline constexpr int32_t kMaxListedCars = 32;
inline constexpr int32_t kEchoLines = 8;
inline constexpr int32_t kEchoFrames = 44100;

struct StereoFrame {
  float l, r;
};
// The main buffer (echoed, muffled in the cockpit), the dry buffer and the
// echo return; cleared after every block.
extern StereoFrame gMixMain[kBlockFrames];
extern StereoFrame gMixDry[kBlockFrames];
extern StereoFrame gMixEcho[kBlockFrames];

struct SoundListener {
  FixedVec3 position;
  Vec3 velocity;
  FixedMat3 orientation;  // the first row is the listener's right-hand axis
  Car* car;
  int32_t viewKind;       // 0 cockpit, 1 ordinary, 2 outside camera
  int32_t inside;
  int32_t valid;
};
extern SoundListener gSoundListener;

struct SoundListEntry {
  Car* car;
  float distance2;
};
// The cars of the last block, nearest first (the listener's own car first
// when the listener sits in it).
extern SoundListEntry gSoundListenerList[kMaxListedCars];
extern int32_t gSoundListenerCount;

extern int32_t gLoudVoiceCount;
extern float gCullingScale;
extern int32_t gMixerClipping;
extern int32_t gCarStreamEnabled;
extern uint32_t gCarStreamWritePos;  // frames, a multiple of 441

struct SoundChannel {
  float gainL, gainR, stepL, stepR;
  int32_t position, length;
  StereoFrame frames[kEchoFrames];
};
extern SoundChannel gSoundChannels[kEchoLines];
extern const int32_t kEchoLengths[kEchoLines];

// The sound's own pseudo-random word, x <- (5x + 1) mod 65536, seeded from
// the clock when the sound starts. The simulation's gRandom is never used.
extern uint32_t gSoundRandom;
uint32_t StepSoundRandom();

void SetSoundListener();
void ResetSoundChannels();
void SoundStreamWrite(int32_t mode);
void SoundMixerTick(uint8_t* dest);

// The culling rule: a level above 0.02 adds `units` to the block's loud
// count; one below 0.02 / culling scale zeroes both targets.
void CullVoice(float level, int32_t units, float* targetL, float* targetR);
void MixSampleVoice(StereoFrame* buffer, uint32_t n, SampleVoice& voice, bool pingPong, float level, float targetL,
                    float targetR);
int32_t MixWavetableVoice(StereoFrame* buffer, uint32_t n, WavetableVoice& voice, float muffler, uint32_t count,
                          const float* table, float speed, float level, float targetL, float targetR, bool oneShot);
