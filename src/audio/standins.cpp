/*
 * Fixed answers: no device and no music; the other calls do nothing.
 */
#include "audio/standins.h"

bool SoundDeviceExists() { return false; }
void CreateSoundDevice() {}
void ReleaseSoundDevice() {}
bool MusicIsPlaying() { return false; }
void MusicStreamUpdate() {}
void SoundEngine::Shutdown() {}
