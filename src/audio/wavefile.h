// WAV files: the reader behind the sample bank and the wave import of the
// engine-sound editor, and the writer of mono and stereo 16-bit files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ScreenBase;
struct WaveSlot;

namespace WaveFile {

inline constexpr int32_t kHeaderBytes = 44;

struct Result {
  std::vector<int16_t> values;
  uint32_t count = 0;
  uint32_t stereo = 0;
};

// The 44-byte header of a 44,100 Hz file of `frames` frames.
void MakeHeader(uint8_t out[kHeaderBytes], uint32_t frames, uint32_t channels);

// The checks and conversion on a file image. Returns null on success, the
// refusal text otherwise ("" for an empty wave, which fails silently).
const char* Parse(const uint8_t* bytes, size_t size, bool mixToMono, uint32_t maxValues, bool loop, Result* out);

// Reads a WAV; refusals go to a message box over the screen, or to the
// message line without one, as the text followed by the path. 1 on success.
int32_t Read(ScreenBase* screen, const std::string& path, bool mixToMono, uint32_t maxValues, bool loop,
             Result* out);
// Writes the header and the values; "Could not create file :" when it
// cannot. 1 on success.
int32_t Write(ScreenBase* screen, const std::string& path, uint32_t frames, uint32_t channels,
              const int16_t* values);

}  // namespace WaveFile

// The editor's wave import and export of an engine's wave slot.
// Reads the file mixed to mono; on success the slot's samples are replaced.
int32_t ImportWav(WaveSlot& slot, ScreenBase* screen, const std::string& path, uint32_t limit, bool loop);
// Writes the slot's samples, rounded, as a mono file; nothing without samples.
int32_t ExportWav(const WaveSlot& slot, ScreenBase* screen, const std::string& path);
