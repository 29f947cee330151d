// The sound as the rest of the program reaches it through the sound
// provider; installed at start-up.
#pragma once

#include "services/sound.h"

class AudioSound final : public SoundProvider {
 public:
  void PlayUiSound(UiSound sound) override;
  bool SoundDeviceExists() override;
  void CreateSoundDevice() override;
  void ReleaseSoundDevice() override;
  void ToggleSound() override;
  void SoundStreamWrite(int32_t lastStep) override;
  bool MusicIsPlaying() override;
  void MusicStreamUpdate() override;
  void MusicPause() override;
  void MusicResume() override;
  void Shutdown() override;
  void QueueSoftwareUiSound(UiSound sound) override;
  void SoundReinitialise() override;
};

AudioSound& ProgramSound();
// The three gains from the settings "BEEPS", "CAR_V" and "MUSIC".
void ApplySoundVolumes();
