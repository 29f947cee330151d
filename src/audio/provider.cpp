/*
 * Forwards the AudioSound calls to the sound engine, mixer and music functions, and hands them the
 * configured volumes. Two queries report state instead: SoundDeviceExists looks at gSoundState and
 * MusicIsPlaying asks whether the music buffer runs. The checks at the top stop the build if a
 * listed UiSound number drifts from its sample number.
 */
#include "audio/provider.h"

#include "audio/mixer.h"
#include "vehicle/car.h"
#include "audio/music.h"
#include "audio/soundengine.h"
#include "base/config.h"

// The interface sounds are the first samples of the bank.
static_assert(static_cast<int32_t>(UiSound::kClick) == kSampleButtonClick);
static_assert(static_cast<int32_t>(UiSound::kMessage) == kSampleMessage);
static_assert(static_cast<int32_t>(UiSound::kSystemMessage) == kSampleSysMessage);
static_assert(static_cast<int32_t>(UiSound::kInvalidKey) == kSampleInvalidKey);
static_assert(static_cast<int32_t>(UiSound::kError) == kSampleError);
static_assert(static_cast<int32_t>(UiSound::kWinRace) == kSampleWinRace);
static_assert(static_cast<int32_t>(UiSound::kFinishRace) == kSampleFinishRace);

// The enum value is passed on unchanged as the sample number, which is why the asserts above must
// hold.
void AudioSound::PlayUiSound(UiSound sound) { ::PlayUiSound(static_cast<int32_t>(sound)); }
void AudioSound::QueueSoftwareUiSound(UiSound sound) { ::QueueSoftwareUiSound(static_cast<int32_t>(sound)); }
bool AudioSound::SoundDeviceExists() { return gSoundState != 0; }
// Without the :: the name would find this member, which would then call itself without end.
void AudioSound::CreateSoundDevice() { ::CreateSoundDevice(); }
void AudioSound::ReleaseSoundDevice() { ::ReleaseSoundDevice(); }
void AudioSound::ToggleSound() { ToggleSoundDevice(); }
void AudioSound::SoundReinitialise() { ::SoundReinitialise(); }
void AudioSound::SoundStreamWrite(int32_t lastStep) { ::SoundStreamWrite(lastStep); }
bool AudioSound::MusicIsPlaying() { return MusicBufferRunning(); }
void AudioSound::MusicStreamUpdate() { ::MusicStreamUpdate(); }
void AudioSound::MusicPause() { ::MusicPause(); }
void AudioSound::MusicResume() { ::MusicResume(); }
void AudioSound::Shutdown() { SoundEngine::Shutdown(); }

AudioSound& ProgramSound() {
  static AudioSound sound;
  return sound;
}

void ApplySoundVolumes() {
  SetUiSoundVolume(gConfig.beeps);
  SetCarSoundVolume(gConfig.carV);
  SetMusicVolume(gConfig.music);
}
