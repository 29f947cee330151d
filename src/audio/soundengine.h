// The sound engine: the one connection to the sound device, its buffers
// (five interface sounds, the music ring and the car-sound ring), the bank
// of 23 samples, the interface sounds with their software voices while the
// car-sound stream runs, the three volume gains and the failure reports.
#pragma once

#include <cstdint>

#include "platform/sounddevice.h"
#include "vehicle/carsound.h"

inline constexpr uint32_t kMusicBufferBytes = 262144;  // 65,536 frames
inline constexpr uint32_t kCarBufferBytes = 112896;    // 28,224 frames
inline constexpr uint32_t kMusicReadBufferBytes = 131072;
inline constexpr uint32_t kMaxSampleValues = 1048576;
inline constexpr int32_t kMaxUiVoices = 8;

// 0 no device, 1 device created, 2 device created and the music buffer
// started at least once.
extern int32_t gSoundState;
extern float gUiGain, gCarGain, gMusicGain;
extern int32_t gMusicBuffer, gCarBuffer;  // device buffer ids, 0 none
extern int32_t gUiBuffers[5];
extern float gCarBufferSpeed;             // the game-speed factor the car buffer was made with
// Set by tests before the device is made: the device mixes only when pulled.
extern bool gSoundManualDevice;
plat::SoundDevice& SoundOutput();

// A software interface voice, mixed like a sample voice.
struct UiSoundVoice {
  uint32_t position;
  float gainL, gainR;
  const SoundSample* sample;
  uint32_t count;
};
extern UiSoundVoice gUiVoices[kMaxUiVoices];
extern int32_t gUiVoiceCount;

namespace SoundEngine {
void Init();
void Shutdown();
void LoadSampleBank();
void FreeSampleBank();
void CreateUiBuffers();
void ReleaseUiBuffers();
bool CreateMusicBuffer();
void ReleaseMusicBuffer();
bool CreateCarBuffer();
void ReleaseCarBuffer();
}  // namespace SoundEngine

// The read buffer of the music decoder, made by SoundEngine::Init.
uint8_t* MusicReadBuffer();

void CreateSoundDevice();
void ReleaseSoundDevice();
void RecreateSoundDevice();
// Optionally clears the first frames x 4 bytes and rewinds, then optionally
// plays looping; 1 on success.
int32_t StartStreamBuffer(int32_t buffer, uint32_t frames, bool clear, bool play);
void StopCarSoundStream();

void PlayUiSound(int32_t index);
void QueueSoftwareUiSound(int32_t index);
void MixUiVoices();

// 1.15^v x 0.0610985495: 20 gives about 1.0.
float VolumeGain(float v);
void SetUiSoundVolume(float v);
void SetCarSoundVolume(float v);
void SetMusicVolume(float v);

// "No sound" (then the device is released) and "Sound error" (the device is
// kept), each with the call name and the code; nothing without a device.
void SoundFailure(const char* call, int32_t code);
void SoundError(const char* call, int32_t code);

// Shift+N: the device released or made, and the notice.
void ToggleSoundDevice();
// Shift+W: the device made again with its buffers, the sample bank
// reloaded, and the notice.
void SoundReinitialise();
