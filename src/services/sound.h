// Sound as the rest of the program asks for it: the interface sounds, the
// sound device, the car-sound stream fed after each physics step, and music.
// The null object has no device: nothing is ever playing.
#pragma once

#include <cstdint>

#include "base/provider.h"

// The interface sounds, numbered as the first samples of the sound bank;
// the two finish sounds of the standings only play as software voices.
enum class UiSound : int32_t {
  kClick = 0,
  kMessage = 1,
  kSystemMessage = 2,
  kInvalidKey = 3,
  kError = 4,
  kWinRace = 5,
  kFinishRace = 6,
};

class SoundProvider {
 public:
  virtual ~SoundProvider() = default;
  // The click, message, system message, invalid key and error sounds.
  virtual void PlayUiSound(UiSound sound) = 0;
  virtual bool SoundDeviceExists() = 0;
  virtual void CreateSoundDevice() = 0;
  virtual void ReleaseSoundDevice() = 0;
  // Shift+N in the menus: sound on or off.
  virtual void ToggleSound() = 0;
  // Called once after every physics step with the block it asks for
  // (lastStep: 0 more steps follow in this frame, 1 the last of several, 2
  // the only one). While the
  // car sound stream runs it writes the next 10 ms block (441 samples at
  // 44100 Hz) of the mixed car sound.
  virtual void SoundStreamWrite(int32_t lastStep) = 0;
  virtual bool MusicIsPlaying() = 0;
  virtual void MusicStreamUpdate() = 0;  // refills the music stream once a frame
  virtual void MusicPause() = 0;
  virtual void MusicResume() = 0;
  // Shut-down: the sound engine stops and frees everything.
  virtual void Shutdown() = 0;
  // An interface sound mixed into the car-sound stream as a software voice
  // (also the finish sounds of the standings); nothing while the stream is
  // off. Null: nothing.
  virtual void QueueSoftwareUiSound(UiSound /*sound*/) {}
  // Shift+W in the menus: the device and its buffers made again, the sample
  // bank reloaded, "Reinitialised Sound" shown. Null: nothing.
  virtual void SoundReinitialise() {}
};

// The null object, for providers and test fakes that build on it.
class NullSound : public SoundProvider {
 public:
  void PlayUiSound(UiSound) override {}
  bool SoundDeviceExists() override { return false; }
  void CreateSoundDevice() override {}
  void ReleaseSoundDevice() override {}
  void ToggleSound() override {}
  void SoundStreamWrite(int32_t) override {}
  bool MusicIsPlaying() override { return false; }
  void MusicStreamUpdate() override {}
  void MusicPause() override {}
  void MusicResume() override {}
  void Shutdown() override {}
};

template <>
SoundProvider& Provider<SoundProvider>::Null();
inline SoundProvider& Sound() { return Provider<SoundProvider>::Get(); }
