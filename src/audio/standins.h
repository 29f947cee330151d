// Sound services the spine calls before the sound engine exists. Stand-ins:
// there is no sound device yet, so nothing is ever playing.
#pragma once

bool SoundDeviceExists();
void CreateSoundDevice();
void ReleaseSoundDevice();
bool MusicIsPlaying();
void MusicStreamUpdate();  // refills the music stream once a frame

struct SoundEngine {
  static void Shutdown();
};
