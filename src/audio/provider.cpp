#include "audio/provider.h"

#include "audio/mixer.h"
#include "vehicle/car.h"
#include "audio/music.h"
#include "audio/soundengine.h"
#include "base/config.h"

void AudioSound::PlayUiSound(int32_t sound) { ::PlayUiSound(sound); }
void AudioSound::QueueSoftwareUiSound(int32_t sound) { ::QueueSoftwareUiSound(sound); }
bool AudioSound::SoundDeviceExists() { return gSoundState != 0; }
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
