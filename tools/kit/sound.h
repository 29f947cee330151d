// The content kit's sound: the 23 samples of the sound bank, the engine
// wave set for the engine-sound editor, four Ogg Vorbis music tracks and the
// music playlist. Everything is synthesised.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Playlist;

namespace kit {

// Writes data/sound, the waves of data/engine, data/ogg under root.
bool WriteSoundContent(const std::string& root, std::string* err);

// The engine waves of data/engine: file base name and the samples.
struct EngineWave {
  const char* name;
  std::vector<int16_t> samples;
};
std::vector<EngineWave> MakeEngineWaves();

// A 44,100 Hz Ogg Vorbis file of the interleaved 16-bit frames with one
// comment ("TITLE=<title>"); channels 1 or 2, or another rate for tests of
// the refusals.
bool WriteOggFile(const std::string& hostPath, const std::vector<int16_t>& frames, int channels, int rate,
                  const char* title);
// A short tune of `seconds`, stereo, from a seed (each track differs).
std::vector<int16_t> MakeTune(int seed, float seconds);

// The sample playlist of the kit: the setup channel and three more.
void MakeSamplePlaylist(Playlist* out);

}  // namespace kit
