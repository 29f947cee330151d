/*
 * Owns the sound device and turns the sample bank into audible sound. Init loads the bank before
 * it creates the device, because the interface buffers are filled from the bank at that moment. An
 * interface sound takes one of two paths: a device buffer while the car-sound stream is off, or a
 * software voice added to the main mix while it runs. gSoundState gates both paths, and
 * SoundFailure sets it back to 0 by releasing the device.
 */
#include "audio/soundengine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "audio/mixer.h"
#include "audio/music.h"
#include "audio/wavefile.h"
#include "base/config.h"
#include "base/debuglog.h"
#include "base/fixedmath.h"
#include "base/frame.h"
#include "base/texts.h"
#include "base/textsafe.h"
#include "gfx/colour.h"
#include "platform/clock.h"
#include "ui/msglines.h"

int32_t gSoundState = 0;
float gUiGain = 0.0f, gCarGain = 0.0f, gMusicGain = 0.0f;
int32_t gMusicBuffer = 0, gCarBuffer = 0;
int32_t gUiBuffers[5] = {};
float gCarBufferSpeed = 1.0f;
bool gSoundManualDevice = false;
UiSoundVoice gUiVoices[kMaxUiVoices];
int32_t gUiVoiceCount = 0;

namespace {

plat::SoundDevice gDevice;
std::unique_ptr<uint8_t[]> gReadBuffer;

constexpr uint32_t kUiLeadFrames = 2205;  // 50 ms of silence before each interface sound

void Report(const char* what, const char* call, int32_t code, uint32_t colour) {
  char detail[64];
  std::snprintf(detail, sizeof detail, "(%s %d)", call, static_cast<int>(code));
  ShowMessageWithName(what, detail, colour);
}

}  // namespace

plat::SoundDevice& SoundOutput() { return gDevice; }

uint8_t* MusicReadBuffer() { return gReadBuffer.get(); }

float VolumeGain(float v) { return static_cast<float>(std::pow(1.15, static_cast<double>(v)) * 0.0610985495); }
void SetUiSoundVolume(float v) { gUiGain = VolumeGain(v); }
void SetCarSoundVolume(float v) { gCarGain = VolumeGain(v); }
void SetMusicVolume(float v) {
  gMusicGain = VolumeGain(v);
  MusicDecoderGain(gMusicGain);
}

// The message comes first; ReleaseSoundDevice then clears the buffer ids and the state, so later
// failures return at the first test instead of reporting again. Callers must return at once, since
// their buffer no longer exists.
void SoundFailure(const char* call, int32_t code) {
  if (gSoundState == 0) return;
  Report("No sound", call, code, UiPaletteFailureColour());
  ReleaseSoundDevice();
}

void SoundError(const char* call, int32_t code) {
  if (gSoundState == 0) return;
  Report("Sound error", call, code, UiPaletteFailureColour());
}

namespace SoundEngine {

void Init() {
  gSoundRandom = plat::TimeMs() & 0xFFFFu;  // music choices vary from run to run
  if (!gReadBuffer) gReadBuffer = std::make_unique<uint8_t[]>(kMusicReadBufferBytes);
  LoadSampleBank();
  CreateSoundDevice();
}

void Shutdown() {
  ReleaseSoundDevice();
  FreeSampleBank();
  gReadBuffer.reset();
}

void LoadSampleBank() {
  FreeSampleBank();
  for (int i = 0; i < kSoundBankSize; ++i) {
    // Interface and results sounds as stored; car sounds as mono loops.
    const bool carSound = i >= kSampleRoad;
    char path[64];
    std::snprintf(path, sizeof path, "data\\sound\\%s.wav", kSoundBankNames[i]);
    WaveFile::Result r;
    // A file that cannot be read leaves its slot empty; CreateUiBuffers and MixUiVoices test for
    // that, so one missing sound does not stop the rest.
    if (!WaveFile::Read(nullptr, path, carSound, kMaxSampleValues, carSound, &r)) continue;
    SoundSample& s = gSoundBank[i];
    s.data = new int16_t[r.count];
    std::copy(r.values.begin(), r.values.end(), s.data);
    s.count = r.count;
    s.stereo = r.stereo;
  }
}

void FreeSampleBank() {
  for (SoundSample& s : gSoundBank) {
    delete[] s.data;
    s = SoundSample{};
  }
  // The voices hold pointers into the bank, so they must go when its samples are freed.
  gUiVoiceCount = 0;
}

void CreateUiBuffers() {
  if (gSoundState == 0) return;
  for (int i = 0; i < 5; ++i) {
    const SoundSample& s = gSoundBank[i];
    // Buffers that already exist are kept. Since the gain is written into the samples, a changed
    // gUiGain is heard here only once the buffers are released and created again.
    if (gUiBuffers[i] != 0 || s.count == 0 || !s.data) continue;
    const uint32_t frames = s.stereo ? s.count / 2 : s.count;
    const uint32_t bytes = kUiLeadFrames * 4 + frames * 4;
    const int32_t id = gDevice.CreateBuffer(bytes, 44100);
    if (id < 0) {
      SoundError("CreateSoundBuffer:S", id);
      continue;
    }
    void* p1 = nullptr;
    void* p2 = nullptr;
    uint32_t n1 = 0, n2 = 0;
    int32_t r = gDevice.Lock(id, 0, gDevice.BufferBytes(id), &p1, &n1, &p2, &n2);
    if (r != 0) {
      // This id is not in gUiBuffers yet, so ReleaseUiBuffers could not find it and it is released
      // here.
      gDevice.ReleaseBuffer(id);
      SoundFailure("Lock:S", r);
      return;
    }
    int16_t* out = static_cast<int16_t*>(p1);
    std::fill(out, out + kUiLeadFrames * 2, int16_t{0});
    out += kUiLeadFrames * 2;
    for (uint32_t f = 0; f < frames; ++f) {
      for (int c = 0; c < 2; ++c) {
        const int16_t v = s.stereo ? s.data[2 * f + c] : s.data[f];
        const int32_t g = RoundToInt(static_cast<float>(v) * gUiGain);
        out[2 * f + c] = static_cast<int16_t>(std::clamp(g, -32768, 32767));
      }
    }
    r = gDevice.Unlock(id);
    // Stored before the result is tested, so that the release inside SoundFailure also frees this
    // buffer.
    gUiBuffers[i] = id;
    if (r != 0) {
      SoundFailure("Unlock:S", r);
      return;
    }
  }
}

void ReleaseUiBuffers() {
  for (int32_t& id : gUiBuffers) {
    if (id != 0) gDevice.ReleaseBuffer(id);
    id = 0;
  }
}

bool CreateMusicBuffer() {
  if (gMusicBuffer != 0) return true;
  const int32_t id = gDevice.CreateBuffer(kMusicBufferBytes, 44100);
  if (id < 0) {
    SoundFailure("CreateSoundBuffer:M", id);
    return false;
  }
  gMusicBuffer = id;
  return true;
}

void ReleaseMusicBuffer() {
  if (gMusicBuffer != 0) gDevice.ReleaseBuffer(gMusicBuffer);
  gMusicBuffer = 0;
}

bool CreateCarBuffer() {
  ReleaseCarBuffer();
  const float speed = gGameClock.gameSpeed;
  gCarBufferSpeed = speed;
  // Written as a negated range test so that a NaN speed is refused too. Refusal reports nothing
  // and leaves the device running without a car buffer.
  if (!(speed >= 0.24f && speed <= 1.01f)) return false;
  // A lower rate plays the same frames more slowly: speed 0.5 gives 22050 Hz, so the 28,224 frames
  // last 1.28 s instead of the 0.64 s at full speed.
  const int32_t rate = speed < 0.26f ? 11025 : speed < 0.51f ? 22050 : 44100;
  const int32_t id = gDevice.CreateBuffer(kCarBufferBytes, rate);
  if (id < 0) {
    SoundFailure("CreateSoundBuffer:C", id);
    return false;
  }
  gCarBuffer = id;
  return true;
}

void ReleaseCarBuffer() {
  if (gCarBuffer != 0) gDevice.ReleaseBuffer(gCarBuffer);
  gCarBuffer = 0;
}

}  // namespace SoundEngine

void CreateSoundDevice() {
  if (gSoundState != 0) return;
  if (gSoundManualDevice) gDevice.OpenManual();
  else if (!gDevice.OpenSdl()) return;  // the sound stays off, silently
  // Set before the buffers are made, because SoundFailure and CreateUiBuffers do nothing at state
  // 0.
  gSoundState = 1;
  if (!SoundEngine::CreateMusicBuffer()) return;
  SoundEngine::CreateCarBuffer();
  // The state is tested rather than the return value: an unsuitable game speed also returns false,
  // yet the interface buffers are still wanted then.
  if (gSoundState == 0) return;
  SoundEngine::CreateUiBuffers();
}

void ReleaseSoundDevice() {
  if (gSoundState == 0) return;
  // The streams are stopped while their buffer ids are still valid; StopCarSoundStream needs
  // gCarBuffer, which is zeroed further down.
  MusicStop(1);
  StopCarSoundStream();
  SoundEngine::ReleaseUiBuffers();
  gSoundState = 0;
  SoundEngine::ReleaseMusicBuffer();
  SoundEngine::ReleaseCarBuffer();
  gDevice.Close();
}

void RecreateSoundDevice() {
  ReleaseSoundDevice();
  CreateSoundDevice();
}

int32_t StartStreamBuffer(int32_t buffer, uint32_t frames, bool clear, bool play) {
  if (buffer == 0) return 0;
  if (clear) {
    void* p1 = nullptr;
    void* p2 = nullptr;
    uint32_t n1 = 0, n2 = 0;
    int32_t r = gDevice.Lock(buffer, 0, frames * 4, &p1, &n1, &p2, &n2);
    if (r != 0) {
      SoundFailure("Lock:Z", r);
      return 0;
    }
    std::memset(p1, 0, n1);
    if (p2) std::memset(p2, 0, n2);
    r = gDevice.Unlock(buffer);
    if (r != 0) {
      SoundFailure("Unlock:Z", r);
      return 0;
    }
    r = gDevice.SetCurrentPosition(buffer, 0);
    if (r != 0) {
      SoundFailure("SetCurrentPosition:Z", r);
      return 0;
    }
  }
  if (play) {
    const int32_t r = gDevice.Play(buffer, true);
    if (r != 0) {
      SoundFailure("Play:Z", r);
      return 0;
    }
  }
  return 1;
}

void StopCarSoundStream() {
  if (!gCarSoundStreamOn) return;
  if (gCarBuffer != 0) gDevice.Stop(gCarBuffer);
  gCarSoundStreamOn = 0;
  gUiVoiceCount = 0;
}

namespace {
bool SystemSoundBlocked(int32_t index) { return index == 2 && gMessageBlock == MessageBlock::kAll; }
}  // namespace

void PlayUiSound(int32_t index) {
  if (gSoundState == 0 || index < 0 || index > 4) return;
  if (SystemSoundBlocked(index)) return;
  if (gCarSoundStreamOn) {
    QueueSoftwareUiSound(index);
    return;
  }
  if (gUiBuffers[index] == 0) return;
  const int32_t r = gDevice.Play(gUiBuffers[index], false);
  if (r != 0) SoundError("Play:B", r);
}

void QueueSoftwareUiSound(int32_t index) {
  if (gSoundState == 0 || !gCarSoundStreamOn || gUiVoiceCount >= kMaxUiVoices) return;
  if (index < 0 || index >= kSoundBankSize || SystemSoundBlocked(index)) return;
  UiSoundVoice& v = gUiVoices[gUiVoiceCount++];
  v.position = 0;
  v.gainL = v.gainR = gUiGain * 0.667f;
  v.sample = &gSoundBank[index];
  // An odd stereo count is rounded down, for example 7 to 6, so that reading position + 1 for the
  // right channel stays inside the sample.
  v.count = v.sample->stereo ? v.sample->count & ~1u : v.sample->count;
}

void MixUiVoices() {
  StereoFrame* mix = gMixMain;
  // The index advances only past voices that are still playing: when A of A, B, C ends, C moves
  // into its place and is mixed next, then B.
  for (int32_t i = 0; i < gUiVoiceCount;) {
    UiSoundVoice& v = gUiVoices[i];
    const SoundSample* s = v.sample;
    const uint32_t stride = s->stereo ? 2 : 1;
    bool finished = !s->data || v.position >= v.count;
    for (uint32_t f = 0; f < kBlockFrames && !finished; ++f) {
      const float l = s->data[v.position];
      const float r = s->stereo ? s->data[v.position + 1] : l;
      mix[f].l += l * v.gainL;
      mix[f].r += r * v.gainR;
      v.position += stride;
      if (v.position >= v.count) finished = true;
    }
    if (finished) {
      v = gUiVoices[--gUiVoiceCount];  // the moved voice is mixed in this pass
    } else {
      ++i;
    }
  }
}

void ToggleSoundDevice() {
  if (gSoundState != 0) ReleaseSoundDevice();
  else CreateSoundDevice();
  char t[128];
  // The text follows the state after the attempt, so a device that fails to open is announced as
  // off.
  FormatTranslated(t, sizeof t, Tx(TX_3a_shnsound), {Tx(gSoundState != 0 ? TX_3a_on_buttn : TX_3a_off_butt)});
  ShowMessage(t, gUiPalette.green);
}

void SoundReinitialise() {
  ReleaseSoundDevice();
  SoundEngine::LoadSampleBank();  // frees the bank first
  CreateSoundDevice();
  ShowMessage(Tx(TX_3a_reinisnd), gUiPalette.green);
}
