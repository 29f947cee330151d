// The music playlist reader (QMRDIO) over arbitrary bytes: a refused file
// leaves the playlist empty, an accepted one keeps to the limits.
#include <cstddef>
#include <cstdint>

#include "audio/music.h"
#include "base/datafile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  DataFile f;
  int32_t version = 0;
  f.OpenMemory(data, size, version);
  if (!f.IsOpen()) return 0;
  static Playlist p;
  const bool ok = ReadPlaylist(f, version, &p);
  if (!ok && (p.trackCount != 0 || p.channelCount != 0)) __builtin_trap();
  if (p.trackCount > kMaxTracks || p.channelCount > kMaxChannels) __builtin_trap();
  for (int32_t t = 0; t < p.trackCount; ++t)
    for (uint8_t w : p.tracks[t].weights)
      if (w > 3) __builtin_trap();
  f.Close();
  return 0;
}
