// Music: Ogg Vorbis tracks from "data\ogg" decoded with libogg and libvorbis
// from a memory buffer into the looping music ring just behind its play
// cursor, and the playlist ("data\ogg\radio.rad") from which the next track
// is drawn, weighted and without repeats.
#pragma once

#include <cstdint>
#include <string>

struct ScreenBase;
struct DataFile;

inline constexpr int32_t kMaxChannels = 8;
inline constexpr int32_t kMaxTracks = 64;
inline constexpr int32_t kMusicRingFrames = 65536;
inline constexpr int32_t kPlaylistVersion = 246;

struct PlaylistTrack {
  char name[40];
  uint8_t weights[kMaxChannels];
};

struct Playlist {
  int32_t channelCount = 0;
  char channels[kMaxChannels][32] = {};
  int32_t trackCount = 0;
  PlaylistTrack tracks[kMaxTracks] = {};
  int32_t recent[kMaxTracks] = {};
  int32_t recentCount = 0;
  int32_t current = -1;

  // The music path is put in front of the file name. A missing or refused
  // file leaves the playlist empty.
  void Load(const char* fileName);
  // Refusals are reported over the screen; true when written.
  bool Save(const char* fileName, ScreenBase* screen);
  void Clear();
};
extern Playlist gPlaylist;

// A playlist image: the file's body after the header read from `file`;
// false (and the playlist left empty) when it is refused.
bool ReadPlaylist(DataFile& file, int32_t version, Playlist* out);

// True for a name that is a plain file name (no folder parts).
bool IsPlainTrackName(const char* name);

// The track's path: "%sdata\ogg\%s.ogg" with the music path.
std::string MusicTrackPath(const char* name);

bool MusicStart(const char* name);
void MusicStop(int32_t stopBuffer);
void MusicTick(int32_t noChoice);
void MusicChooseNext(int32_t noChoice);
void MusicStreamUpdate();
void SetMusicContext(int32_t inGame);
void SetMusicChannel(int32_t channel);
void MusicChannelOff();
bool MusicPause();
void MusicResume();
void MusicDecoderGain(float gain);
void MusicClearManualFlag();

// What tests and the options read of the stream.
bool MusicFileOpen();
bool MusicBufferRunning();
bool MusicManualTrack();
uint32_t MusicRingWritePosition();

// The decoding front-end on an image in memory, for tests and the fuzz
// target: opens the stream and decodes it all into stereo frames. Returns
// false when the stream does not open; the frames decoded so far are kept.
bool DecodeOggImage(const uint8_t* bytes, size_t size, float gain, std::string* refusal, int16_t* out,
                    uint32_t maxFrames, uint32_t* frames);
