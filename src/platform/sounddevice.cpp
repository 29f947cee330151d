/*
 * Mixes the playing buffers into stereo 16-bit output, either on SDL's audio thread through
 * Callback or on demand through Pull. Both routes end in Mix, which moves a 32.32 fixed-point
 * cursor through a buffer, adds interpolated samples to 32-bit sums and clamps them. The public
 * methods look a buffer up by id and touch its state between LockState and UnlockState, which do
 * nothing on a manual device. Lock is the exception: on success it returns with the device lock
 * held, until Unlock, ReleaseBuffer or Close gives it back.
 */
#include "platform/sounddevice.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

namespace plat {

// The vector frames holds frameCount * 2 samples. Between mixes position stays below frameCount <<
// 32, which lets Mix wrap it with a single subtraction.
struct SoundDevice::Buffer {
  int32_t id = 0;
  std::vector<int16_t> frames;  // stereo, left first
  uint32_t frameCount = 0;
  uint64_t step = 0;            // 32.32 buffer frames per device frame
  uint64_t position = 0;        // 32.32 frames
  bool playing = false;
  bool looping = false;
};

SoundDevice::SoundDevice() = default;

SoundDevice::~SoundDevice() { Close(); }

bool SoundDevice::OpenSdl() {
  Close();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  SDL_AudioSpec want{};
  want.freq = kSoundDeviceRate;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = kSoundDeviceFrames;
  want.callback = &SoundDevice::Callback;
  want.userdata = this;
  SDL_AudioSpec have{};
  // The last 0 allows no change of format, so SDL converts if it must and Callback can count on 4
  // bytes a frame.
  const SDL_AudioDeviceID dev = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (dev == 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  // Sized before the device is unpaused, because Callback does not allocate. With 1024 samples
  // this makes 4096 entries, enough for 2048 stereo frames.
  mixScratch_.assign(static_cast<size_t>(have.samples) * 2 + 2 * kSoundDeviceFrames, 0);
  sdlDevice_ = dev;
  open_ = true;
  manual_ = false;
  // SDL opens the device paused; the callback starts to run from here.
  SDL_PauseAudioDevice(dev, 0);
  return true;
}

void SoundDevice::OpenManual() {
  Close();
  open_ = true;
  manual_ = true;
}

void SoundDevice::Close() {
  if (!open_) return;
  if (sdlDevice_ != 0) {
    // A span still locked would keep the audio thread waiting, and closing the device waits for
    // that thread, so the lock goes first.
    if (lockedId_ != 0) SDL_UnlockAudioDevice(sdlDevice_);
    SDL_CloseAudioDevice(sdlDevice_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    sdlDevice_ = 0;
  }
  lockedId_ = 0;
  // Safe to drop without the lock, as the callback no longer runs. nextId_ is not reset, so ids
  // from before cannot match later buffers.
  buffers_.clear();
  open_ = false;
  manual_ = false;
}

void SoundDevice::LockState() {
  if (sdlDevice_ != 0) SDL_LockAudioDevice(sdlDevice_);
}

void SoundDevice::UnlockState() {
  if (sdlDevice_ != 0) SDL_UnlockAudioDevice(sdlDevice_);
}

// The caller holds the state lock. Gives null for an unknown id.
SoundDevice::Buffer* SoundDevice::Find(int32_t id) {
  for (auto& b : buffers_)
    if (b->id == id) return b.get();
  return nullptr;
}

int32_t SoundDevice::CreateBuffer(uint32_t bytes, int32_t rate) {
  if (!open_) return kSoundNoDevice;
  uint64_t step;
  switch (rate) {
    // The step is rate / 44100 in 32.32 fixed point: 11025 is a quarter frame, 2^32 / 4 = 2^30.
    case 11025: step = 1ull << 30; break;
    case 22050: step = 1ull << 31; break;
    case 44100: step = 1ull << 32; break;
    default: return kSoundBadSpan;
  }
  auto b = std::make_unique<Buffer>();
  // A stereo frame takes 4 bytes: 10 bytes make 2 frames, and 3 bytes still make 1.
  b->frameCount = std::max<uint32_t>(bytes / 4, 1);
  b->frames.assign(static_cast<size_t>(b->frameCount) * 2, 0);
  b->step = step;
  LockState();
  b->id = nextId_++;
  const int32_t id = b->id;
  // The vector holds pointers, so growing it moves no Buffer and a span handed out by Lock stays
  // valid.
  buffers_.push_back(std::move(b));
  UnlockState();
  return id;
}

void SoundDevice::ReleaseBuffer(int32_t id) {
  // Gives back the device lock taken by Lock; otherwise it would stay held with no buffer left to
  // unlock, and the callback would wait.
  if (lockedId_ == id) Unlock(id);
  LockState();
  buffers_.erase(std::remove_if(buffers_.begin(), buffers_.end(), [id](const auto& b) { return b->id == id; }),
                 buffers_.end());
  UnlockState();
}

int32_t SoundDevice::Lock(int32_t id, uint32_t offset, uint32_t bytes, void** first, uint32_t* firstBytes,
                          void** second, uint32_t* secondBytes) {
  if (lockedId_ != 0) return kSoundBadSpan;  // one span at a time
  LockState();
  Buffer* b = Find(id);
  const uint64_t total = b ? static_cast<uint64_t>(b->frameCount) * 4 : 0;
  // Offset and length must be whole frames, and the length may not exceed the buffer, so a span
  // wraps at most once.
  if (!b || (offset & 3) || (bytes & 3) || offset >= total || bytes > total || bytes == 0) {
    UnlockState();
    return b ? kSoundBadSpan : kSoundBadBuffer;
  }
  uint8_t* base = reinterpret_cast<uint8_t*>(b->frames.data());
  // Example: in a 100-byte buffer, offset 80 with 40 bytes gives 20 bytes at the end and 20 from
  // the start.
  const uint32_t head = static_cast<uint32_t>(std::min<uint64_t>(bytes, total - offset));
  *first = base + offset;
  *firstBytes = head;
  if (second) *second = head < bytes ? base : nullptr;
  if (secondBytes) *secondBytes = bytes - head;
  // A wrapping span needs the second pointer. Without it the call fails and releases the lock,
  // though first and firstBytes have been written.
  if (head < bytes && !second) {
    UnlockState();
    return kSoundBadSpan;
  }
  // Returns without UnlockState on purpose; lockedId_ records who has to release it.
  lockedId_ = id;
  return 0;
}

int32_t SoundDevice::Unlock(int32_t id) {
  // A wrong id leaves the span and the device lock as they are.
  if (lockedId_ == 0 || lockedId_ != id) return kSoundBadBuffer;
  lockedId_ = 0;
  UnlockState();
  return 0;
}

int32_t SoundDevice::Play(int32_t id, bool looping) {
  LockState();
  Buffer* b = Find(id);
  if (b) {
    b->looping = looping;
    // The position is not touched, so a buffer halted by Stop resumes where it was.
    b->playing = true;
  }
  UnlockState();
  return b ? 0 : kSoundBadBuffer;
}

int32_t SoundDevice::Stop(int32_t id) {
  LockState();
  Buffer* b = Find(id);
  if (b) b->playing = false;
  UnlockState();
  return b ? 0 : kSoundBadBuffer;
}

int32_t SoundDevice::SetCurrentPosition(int32_t id, uint32_t byteOffset) {
  LockState();
  Buffer* b = Find(id);
  int32_t r = kSoundBadBuffer;
  if (b) {
    r = 0;
    // Byte 10 falls in frame 2. The fraction is cleared, so playing starts exactly on a frame.
    if (byteOffset / 4 >= b->frameCount) r = kSoundBadSpan;
    else b->position = static_cast<uint64_t>(byteOffset / 4) << 32;
  }
  UnlockState();
  return r;
}

int32_t SoundDevice::GetCurrentPosition(int32_t id, uint32_t* playBytes) {
  LockState();
  Buffer* b = Find(id);
  if (b && playBytes) *playBytes = static_cast<uint32_t>(b->position >> 32) * 4;
  UnlockState();
  return b ? 0 : kSoundBadBuffer;
}

bool SoundDevice::IsPlaying(int32_t id) {
  LockState();
  Buffer* b = Find(id);
  const bool playing = b && b->playing;
  UnlockState();
  return playing;
}

uint32_t SoundDevice::BufferBytes(int32_t id) {
  LockState();
  Buffer* b = Find(id);
  const uint32_t n = b ? b->frameCount * 4 : 0;
  UnlockState();
  return n;
}

bool SoundDevice::Pull(int16_t* out, uint32_t frames) {
  if (!open_ || !manual_ || !out) return false;
  // No lock is needed here: a manual device has no audio thread.
  if (mixScratch_.size() < static_cast<size_t>(frames) * 2) mixScratch_.assign(static_cast<size_t>(frames) * 2, 0);
  Mix(out, frames);
  return true;
}

void SoundDevice::Callback(void* user, uint8_t* stream, int len) {
  auto* self = static_cast<SoundDevice*>(user);
  const uint32_t frames = static_cast<uint32_t>(len) / 4;
  if (self->mixScratch_.size() < static_cast<size_t>(frames) * 2) {
    // The block is silent and the cursors stand still, so the sound is delayed and not skipped.
    std::memset(stream, 0, static_cast<size_t>(len));  // no allocation here
    return;
  }
  self->Mix(reinterpret_cast<int16_t*>(stream), frames);
}

// Runs with the state lock held (SDL holds it around the callback).
void SoundDevice::Mix(int16_t* out, uint32_t frames) {
  // 32-bit sums leave room for 65,536 full-scale buffers before the clamp.
  int32_t* acc = mixScratch_.data();
  std::fill(acc, acc + static_cast<size_t>(frames) * 2, 0);
  for (auto& bp : buffers_) {
    Buffer& b = *bp;
    if (!b.playing || b.frameCount == 0) continue;
    const int16_t* data = b.frames.data();
    for (uint32_t f = 0; f < frames; ++f) {
      uint32_t i = static_cast<uint32_t>(b.position >> 32);
      // One subtraction is enough, since a step is at most one frame.
      if (i >= b.frameCount) {
        if (!b.looping) {
          b.playing = false;
          b.position = 0;
          break;
        }
        b.position -= static_cast<uint64_t>(b.frameCount) << 32;
        i = static_cast<uint32_t>(b.position >> 32);
      }
      uint32_t j = i + 1;
      // The last frame blends into the first when looping; otherwise it blends with itself, so
      // nothing past the end is read.
      if (j >= b.frameCount) j = b.looping ? 0 : i;
      const int64_t frac = static_cast<int64_t>(b.position & 0xFFFFFFFFu);
      for (int c = 0; c < 2; ++c) {
        const int64_t a = data[2 * i + c];
        const int64_t d = data[2 * j + c] - a;
        // Example: from 100 to 200 at a quarter frame, frac is 2^30 and the result is 125.
        acc[2 * f + c] += static_cast<int32_t>(a + ((d * frac) >> 32));
      }
      b.position += b.step;
    }
    // Settles a cursor that reached the end on this block's last frame. Without it IsPlaying would
    // stay true, and the cursor would lie outside the buffer, until the next mix.
    if (b.playing) {
      const uint64_t end = static_cast<uint64_t>(b.frameCount) << 32;
      if (b.position >= end) {
        if (b.looping) b.position -= end;
        else { b.playing = false; b.position = 0; }
      }
    }
  }
  // Example: 30000 + 10000 comes out as 32767 and does not wrap to a negative sample.
  for (uint32_t k = 0; k < frames * 2; ++k) out[k] = static_cast<int16_t>(std::clamp(acc[k], -32768, 32767));
}

}  // namespace plat
