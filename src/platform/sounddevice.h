// The sound output: one 44,100 Hz stereo 16-bit device and any number of
// buffers of 16-bit stereo frames at their own rates (11,025, 22,050 or
// 44,100 Hz), static (played once) or looping. The device sums the buffers
// that play, each stepped at its own rate with linear interpolation between
// neighbouring frames, saturates the sum to 16 bits and moves each buffer's
// play cursor.
//
// Two kinds of device run the same mixing: the SDL device, whose callback
// pulls frames in real time, and the manual device, which mixes only when
// `Pull` asks (tests count frames with it). Buffer state is shared with the
// SDL callback only under the device lock; a span locked for writing keeps
// the lock until it is unlocked, so the callback never reads half-written
// frames.
//
// Results: 0 success, a negative code otherwise (kSoundBadBuffer for an id
// that is not a buffer, kSoundBadSpan for a span outside it).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace plat {

inline constexpr int32_t kSoundDeviceRate = 44100;
inline constexpr uint32_t kSoundDeviceFrames = 1024;  // frames the SDL callback asks for at a time
inline constexpr int32_t kSoundBadBuffer = -1;
inline constexpr int32_t kSoundBadSpan = -2;
inline constexpr int32_t kSoundNoDevice = -3;

class SoundDevice {
 public:
  SoundDevice();
  ~SoundDevice();
  SoundDevice(const SoundDevice&) = delete;
  SoundDevice& operator=(const SoundDevice&) = delete;

  // Opens the SDL audio device; false (and nothing open) when it will not.
  bool OpenSdl();
  // Opens a device that mixes only in `Pull`.
  void OpenManual();
  // Stops the device and drops every buffer.
  void Close();
  bool IsOpen() const { return open_; }
  bool IsManual() const { return manual_; }

  // A buffer of `bytes` (rounded down to whole frames, at least one frame)
  // at `rate` frames a second, filled with silence: its id (1 or more), or
  // a negative code for a rate other than 11,025, 22,050 or 44,100 Hz or
  // without a device.
  int32_t CreateBuffer(uint32_t bytes, int32_t rate);
  void ReleaseBuffer(int32_t id);

  // The span of `bytes` at byte offset `offset` (frames): one region, or two
  // when it wraps past the end. Holds the device lock until Unlock.
  int32_t Lock(int32_t id, uint32_t offset, uint32_t bytes, void** first, uint32_t* firstBytes, void** second,
               uint32_t* secondBytes);
  int32_t Unlock(int32_t id);
  // Plays the buffer, once or looping. A static buffer that still plays goes
  // on; one that has played to its end starts again from its beginning.
  int32_t Play(int32_t id, bool looping);
  int32_t Stop(int32_t id);
  int32_t SetCurrentPosition(int32_t id, uint32_t byteOffset);
  // The play cursor in bytes (whole frames).
  int32_t GetCurrentPosition(int32_t id, uint32_t* playBytes);
  bool IsPlaying(int32_t id);
  uint32_t BufferBytes(int32_t id);

  // Manual device: mixes `frames` device frames into out (stereo, left
  // first). An SDL device refuses (nothing written, false).
  bool Pull(int16_t* out, uint32_t frames);

 private:
  struct Buffer;
  Buffer* Find(int32_t id);
  void LockState();
  void UnlockState();
  void Mix(int16_t* out, uint32_t frames);
  static void Callback(void* user, uint8_t* stream, int len);

  bool open_ = false;
  bool manual_ = false;
  uint32_t sdlDevice_ = 0;
  int32_t nextId_ = 1;
  int32_t lockedId_ = 0;
  std::vector<std::unique_ptr<Buffer>> buffers_;
  std::vector<int32_t> mixScratch_;
};

}  // namespace plat
