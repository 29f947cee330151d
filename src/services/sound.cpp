#include "services/sound.h"

namespace {

class NullSound final : public SoundProvider {
 public:
  void PlayUiSound(int32_t) override {}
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

}  // namespace

template <>
SoundProvider& Provider<SoundProvider>::Null() {
  static NullSound null;
  return null;
}
