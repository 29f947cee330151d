/*
 * Plays Ogg Vorbis music through a looping ring buffer and picks tracks from a playlist of
 * weighted channels. MusicTick chooses or ends a track and tops up the read buffer from the file;
 * MusicStreamUpdate follows the play cursor and decodes from that read buffer into the part of the
 * ring already played. Both work on the one gMusic state and have to be called regularly, or the
 * ring repeats old sound. MusicStart serves direct requests as well as the chooser, and the manual
 * flag tells the two apart. The same decoder also turns an Ogg image in memory into samples.
 */
#include "audio/music.h"

#include <ogg/ogg.h>
#include <vorbis/codec.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "audio/mixer.h"
#include "audio/soundengine.h"
#include "base/config.h"
#include "base/datafile.h"
#include "base/debuglog.h"
#include "base/fixedmath.h"
#include "base/report.h"
#include "base/runstate.h"
#include "base/texts.h"
#include "base/textsafe.h"
#include "gfx/colour.h"
#include "platform/files.h"
#include "services/hud.h"
#include "services/session.h"
#include "ui/modal.h"
#include "ui/msglines.h"

Playlist gPlaylist;

namespace {

constexpr size_t kChunk = 4096;
// Refilling becomes possible above this mark, and decoding pauses above the next one until a
// refill has moved pos back. That keeps the decoder from emptying the buffer in mid-file and
// taking it for the end of the stream.
constexpr size_t kRefillAt = 122880;
constexpr size_t kDecodeStopAt = 130048;

// The bytes the decoder is fed from: a buffer of `fill` bytes of which
// those before `pos` have been handed over.
struct MemorySource {
  // Not owned: it points to the music read buffer or to DecodeOggImage's local copy, so dropping a
  // MemorySource frees nothing.
  uint8_t* data = nullptr;
  size_t fill = 0;
  size_t pos = 0;
  uint64_t used = 0;
};

struct OggDecoder {
  ogg_sync_state oy;
  ogg_stream_state os;
  ogg_page og;
  ogg_packet op;
  vorbis_info vi;
  vorbis_comment vc;
  vorbis_dsp_state vd;
  vorbis_block vb;
  // Each flag marks a library object that has been set up. Opening can fail after several of these
  // steps, and Free then clears just those that exist.
  bool syncOn = false, streamOn = false, infoOn = false, dspOn = false, blockOn = false;
  int32_t channels = 0;
  int32_t conversionSize = 0;
  // 0 fetches a page, 1 takes a packet from it, 2 hands out the decoded samples.
  int32_t phase = 0;
  int32_t endOfStream = 0;
  float gain = 1.0f;
  int32_t ok = 0;
  MemorySource* source = nullptr;

  void Free() {
    // The block and the DSP state go before the info, because libvorbis keeps a pointer to the
    // info in the DSP state.
    if (blockOn) vorbis_block_clear(&vb);
    if (dspOn) vorbis_dsp_clear(&vd);
    if (streamOn) ogg_stream_clear(&os);
    if (infoOn) {
      vorbis_comment_clear(&vc);
      vorbis_info_clear(&vi);
    }
    if (syncOn) ogg_sync_clear(&oy);
    syncOn = streamOn = infoOn = dspOn = blockOn = false;
    ok = 0;
  }
};

// Hands the next bytes (at most 4096) to the sync layer; 0 at the end.
size_t OggReadMemory(OggDecoder& d) {
  MemorySource& s = *d.source;
  const size_t n = std::min(kChunk, s.fill > s.pos ? s.fill - s.pos : 0);
  if (n == 0) return 0;
  char* buffer = ogg_sync_buffer(&d.oy, static_cast<long>(n));
  if (!buffer) return 0;
  std::memcpy(buffer, s.data + s.pos, n);
  ogg_sync_wrote(&d.oy, static_cast<long>(n));
  s.pos += n;
  s.used += n;
  return n;
}

// Leaves the library objects standing; the next OggOpenStream, or the owner through Free, clears
// them.
bool Fail(OggDecoder& d, const char* text, bool report) {
  if (report) ShowMessageError(text);
  d.ok = 0;
  return false;
}

// Needs d.source to be set. Finds the stream's first page, reads the three Vorbis headers and sets
// up the synthesis; d.ok stays 1 only when all of it succeeded.
bool OggOpenStream(OggDecoder& d, bool report) {
  d.Free();
  ogg_sync_init(&d.oy);
  d.syncOn = true;
  d.ok = 1;
  d.endOfStream = 0;
  const size_t first = OggReadMemory(d);
  if (ogg_sync_pageout(&d.oy, &d.og) != 1)
    return Fail(d, first == kChunk ? "OGG: Input does not appear to be an Ogg bitstream" : "OGG: Run out of data",
                report);
  ogg_stream_init(&d.os, ogg_page_serialno(&d.og));
  d.streamOn = true;
  vorbis_info_init(&d.vi);
  vorbis_comment_init(&d.vc);
  d.infoOn = true;
  if (ogg_stream_pagein(&d.os, &d.og) < 0) return Fail(d, "OGG: Error reading first page of Ogg bitstream data", report);
  if (ogg_stream_packetout(&d.os, &d.op) != 1) return Fail(d, "OGG: Error reading initial header packet", report);
  if (vorbis_synthesis_headerin(&d.vi, &d.vc, &d.op) < 0)
    return Fail(d, "OGG: This Ogg bitstream does not contain Vorbis audio data", report);
  int headers = 0;
  // The two remaining headers may share a page or spread over several, so waiting packets are
  // taken first, then waiting pages, and only then are more bytes read.
  while (headers < 2) {
    while (headers < 2) {
      const int result = ogg_sync_pageout(&d.oy, &d.og);
      if (result == 0) break;
      if (result == 1) {
        ogg_stream_pagein(&d.os, &d.og);
        while (headers < 2) {
          const int r = ogg_stream_packetout(&d.os, &d.op);
          if (r == 0) break;
          if (r < 0 || vorbis_synthesis_headerin(&d.vi, &d.vc, &d.op) < 0)
            return Fail(d, "OGG: Corrupt secondary header", report);
          ++headers;
        }
      }
    }
    if (headers < 2 && OggReadMemory(d) == 0)
      return Fail(d, "OGG: End of file before finding all Vorbis headers", report);
  }
  if (report) {
    for (int i = 0; i < d.vc.comments; ++i) {
      char t[256];
      std::snprintf(t, sizeof t, "OGG: %.*s", std::min(d.vc.comment_lengths[i], 200), d.vc.user_comments[i]);
      ShowMessageSystem(t);
    }
  }
  // Only 44,100 Hz with one or two channels fits the ring.
  if (d.vi.rate != 44100 || d.vi.channels < 1 || d.vi.channels > 2) {
    d.ok = 0;
    return false;
  }
  d.channels = d.vi.channels;
  d.conversionSize = static_cast<int32_t>(kChunk) / d.channels;
  if (vorbis_synthesis_init(&d.vd, &d.vi) != 0) {
    d.ok = 0;
    return false;
  }
  d.dspOn = true;
  vorbis_block_init(&d.vd, &d.vb);
  d.blockOn = true;
  d.phase = 0;
  return true;
}

// The frames of the ring being written: one or two regions of a locked span.
struct RingSpan {
  int16_t* first = nullptr;
  uint32_t firstFrames = 0;
  int16_t* second = nullptr;
  uint32_t secondFrames = 0;
  uint32_t written = 0;

  uint32_t Space() const { return firstFrames + secondFrames - written; }
  int16_t* Frame(uint32_t k) { return k < firstFrames ? first + 2 * k : second + 2 * (k - firstFrames); }
};

// One step of the decoder by its phase; returns the frames written.
uint32_t OggDecodeStep(OggDecoder& d, RingSpan& ring) {
  switch (d.phase) {
    case 2: {
      float** pcm = nullptr;
      const int samples = vorbis_synthesis_pcmout(&d.vd, &pcm);
      if (samples <= 0) {
        d.phase = 1;
        return 0;
      }
      // Samples that do not fit stay in the decoder, since vorbis_synthesis_read below reports
      // only those taken; the next step fetches the rest.
      const uint32_t frames = std::min({static_cast<uint32_t>(samples), static_cast<uint32_t>(d.conversionSize),
                                        ring.Space()});
      for (uint32_t f = 0; f < frames; ++f) {
        int16_t* out = ring.Frame(ring.written + f);
        for (int c = 0; c < 2; ++c) {
          const float v = pcm[d.channels == 2 ? c : 0][f] * d.gain * 32767.0f;
          // The inner clamp keeps the value within the range of the integer conversion; a value
          // that is not finite becomes silence.
          const int32_t i = std::isfinite(v) ? std::clamp(RoundToInt(std::clamp(v, -40000.0f, 40000.0f)), -32767, 32767)
                                              : 0;
          out[c] = static_cast<int16_t>(i);
        }
      }
      ring.written += frames;
      vorbis_synthesis_read(&d.vd, static_cast<int>(frames));
      return frames;
    }
    case 1: {
      const int r = ogg_stream_packetout(&d.os, &d.op);
      // The page holds no further complete packet: the stream ends if it was the last page,
      // otherwise the next one is fetched. A negative result, a gap in the data, leaves the phase
      // at 1, so the next step tries again.
      if (r == 0) {
        if (ogg_page_eos(&d.og)) {
          d.endOfStream = 1;
          d.ok = 0;
        } else {
          d.phase = 0;
        }
      } else if (r > 0) {
        // A packet that cannot be decoded is skipped: phase 2 then finds no samples and returns to
        // phase 1.
        if (vorbis_synthesis(&d.vb, &d.op) == 0) vorbis_synthesis_blockin(&d.vd, &d.vb);
        d.phase = 2;
      }
      return 0;
    }
    default:
      while (ogg_sync_pageout(&d.oy, &d.og) != 1) {
        if (OggReadMemory(d) == 0) {
          d.endOfStream = 1;
          d.ok = 0;
          return 0;
        }
      }
      ogg_stream_pagein(&d.os, &d.og);
      d.phase = 1;
      return 0;
  }
}

// The stream.
struct MusicStream {
  FILE* file = nullptr;
  int64_t fileSize = 0;
  int64_t fileRead = 0;  // bytes read from the file so far
  MemorySource source;
  OggDecoder decoder;
  uint32_t writePos = 0;
  uint32_t lastPlay = 0;
  bool running = false;
  // Set for a track started by direct request, which the chooser leaves playing; the chooser
  // clears it for its own picks.
  int32_t manual = 0;
  // Acted on at the next MusicChooseNext, or dropped there if a manual track is playing or the
  // choice is suspended.
  int32_t stopRequest = 0;
  int32_t inGame = 0;
  float gain = 0.0f;

  bool FullyUsed() const { return fileRead >= fileSize && source.pos >= source.fill; }
  void Close() {
    if (file) std::fclose(file);
    file = nullptr;
    decoder.Free();
    source = MemorySource{};
  }
};
MusicStream gMusic;

void MusicRefillReadBuffer() {
  MusicStream& m = gMusic;
  if (!m.file || m.FullyUsed() || m.source.pos <= kRefillAt || !m.source.data) return;
  // Whole groups of four bytes are dropped and the unread rest moves to the front: pos 122885
  // gives offset 122884, and pos becomes 1.
  const size_t offset = m.source.pos & ~size_t{3};
  std::memmove(m.source.data, m.source.data + offset, m.source.fill - offset);
  m.source.fill -= offset;
  m.source.pos -= offset;
  const size_t want = std::min<int64_t>(static_cast<int64_t>(offset), m.fileSize - m.fileRead);
  const size_t got = want ? std::fread(m.source.data + m.source.fill, 1, want, m.file) : 0;
  m.source.fill += got;
  m.fileRead += static_cast<int64_t>(got);
  if (got < want) m.fileSize = m.fileRead;  // a file cut short ends where it ends
}

void MusicDecode(uint32_t p, RingSpan& ring) {
  MusicStream& m = gMusic;
  if (!m.file || !m.decoder.ok) return;
  const bool fullyRead = m.fileRead >= m.fileSize;
  if (m.source.pos > kDecodeStopAt && !fullyRead) return;
  uint32_t missing = (p > m.writePos) ? p - m.writePos : p + kMusicRingFrames - m.writePos;
  missing = std::min(missing, ring.Space());
  // A rest below 1024 frames is left for the next update; writePos records exactly how far the
  // sound got.
  while (missing >= 1024) {
    const uint32_t frames = OggDecodeStep(m.decoder, ring);
    m.writePos = (m.writePos + frames) % kMusicRingFrames;
    missing -= std::min(missing, frames);
    if (!m.decoder.ok) break;
    if (m.fileRead < m.fileSize && m.source.pos > kDecodeStopAt) break;
    if (ring.Space() == 0) break;
  }
}

// Outside a game the channel is 0 and a single switch decides; in a game the live and replay
// switches are asked separately and the configured channel is used.
bool MusicAllowedHere(int32_t* channel) {
  if (!gMusic.inGame) {
    *channel = 0;
    return gConfig.musicSetup != 0;
  }
  const bool live = gConfig.musicGame && gGameMode == GameMode::kLive;
  const bool replay = gConfig.musicReplay && (gMprPlaying || gGameMode == GameMode::kReplay);
  *channel = gConfig.musicChannel;
  return live || replay;
}

}  // namespace

// Refuses separators, a drive colon and the two dot names, so that the path built from the name
// stays inside the track folder.
bool IsPlainTrackName(const char* name) {
  if (!name || !name[0]) return false;
  if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
  for (const char* c = name; *c; ++c)
    if (*c == '/' || *c == '\\' || *c == ':') return false;
  return true;
}

std::string MusicTrackPath(const char* name) {
  return std::string(gConfig.musicPath) + "data\\ogg\\" + (name ? name : "") + ".ogg";
}

void MusicDecoderGain(float gain) {
  // Kept twice: the decoder's copy changes the track now playing, this one is copied into the
  // decoder at the next MusicStart.
  gMusic.gain = gain;
  gMusic.decoder.gain = gain;
}

bool MusicFileOpen() { return gMusic.file != nullptr; }
bool MusicBufferRunning() { return gMusic.running; }
bool MusicManualTrack() { return gMusic.manual != 0; }
uint32_t MusicRingWritePosition() { return gMusic.writePos; }
void MusicClearManualFlag() { gMusic.manual = 0; }
void SetMusicContext(int32_t inGame) { gMusic.inGame = inGame; }
void SetMusicChannel(int32_t channel) { gConfig.musicChannel = channel; }
void MusicChannelOff() {
  gConfig.musicChannel = -1;
  gMusic.stopRequest = 1;
}

bool MusicStart(const char* name) {
  MusicStream& m = gMusic;
  if (gSoundState == 0 || !MusicReadBuffer()) return false;
  const std::string path = MusicTrackPath(name);
  // The file is opened before MusicStop is called, so a name that is refused or missing leaves the
  // current track playing.
  FILE* f = IsPlainTrackName(name) ? plat::OpenFile(path, "rb") : nullptr;
  if (!f) {
    LogReadFailure((std::string(ReasonText(51)) + " :").c_str(), path);
    ShowMessageLoadError(name);
    return false;
  }
  MusicStop(0);
  if (!m.running) {
    // In state 1 the ring starts from position 0. After a pause state 2 is still set, so writePos
    // and lastPlay are kept.
    const bool clear = gSoundState == 1;
    if (clear) {
      m.writePos = 0;
      m.lastPlay = 0;
      gSoundState = 2;
    }
    if (!StartStreamBuffer(gMusicBuffer, kMusicRingFrames, clear, true)) {
      std::fclose(f);
      return false;
    }
    m.running = true;
  }
  m.file = f;
  std::fseek(f, 0, SEEK_END);
  m.fileSize = std::max<long>(std::ftell(f), 0);
  std::fseek(f, 0, SEEK_SET);
  m.source = MemorySource{};
  m.source.data = MusicReadBuffer();
  const size_t want = static_cast<size_t>(std::min<int64_t>(m.fileSize, kMusicReadBufferBytes));
  m.source.fill = std::fread(m.source.data, 1, want, f);
  m.fileRead = static_cast<int64_t>(m.source.fill);
  if (m.source.fill < want) m.fileSize = m.fileRead;
  m.decoder.source = &m.source;
  m.decoder.gain = m.gain;
  OggOpenStream(m.decoder, true);
  if (!m.decoder.ok) {
    LogReadFailure("Error initialising :", path);
    ShowMessageWithName("Error initialising :", path.c_str(), UiPaletteFailureColour());
    m.Close();
    SoundOutput().Stop(gMusicBuffer);
    m.running = false;
    return false;
  }
  m.manual = 1;
  return true;
}

// Without stopBuffer the ring runs on, so that a following track can join at writePos. With it the
// ring stops and state 2 falls back to 1, which makes the next MusicStart begin at position 0.
void MusicStop(int32_t stopBuffer) {
  MusicStream& m = gMusic;
  gPlaylist.current = -1;
  m.Close();
  m.manual = 0;
  if (stopBuffer) {
    if (gMusicBuffer != 0) {
      SoundOutput().Stop(gMusicBuffer);
      SoundOutput().SetCurrentPosition(gMusicBuffer, 0);
    }
    m.running = false;
    if (gSoundState == 2) gSoundState = 1;
  }
}

void MusicTick(int32_t noChoice) {
  const bool wasOpen = gMusic.file != nullptr;
  MusicChooseNext(noChoice);
  // With the file closed nothing new reaches the ring, so it has to stop or its last content would
  // repeat.
  if (wasOpen && !gMusic.file) MusicStop(1);
}

// One pass of the track choice: end or refill the open track, honour a stop request, then start a
// new track if none is open. A request raised late in one call is carried out by the next, which
// can then pick a new track at once.
void MusicChooseNext(int32_t noChoice) {
  MusicStream& m = gMusic;
  Playlist& pl = gPlaylist;
  if (gSoundState == 0 || gExitState != ExitState::kRunning) return;
  if (m.file) {
    if (!m.decoder.ok) MusicStop(0);
    else MusicRefillReadBuffer();
  }
  if (noChoice || (m.file && m.manual)) {
    m.stopRequest = 0;
    return;
  }
  if (m.stopRequest) {
    MusicStop(0);
    m.stopRequest = 0;
  }
  int32_t channel = 0;
  if (!MusicAllowedHere(&channel)) {
    if (m.file && (m.inGame || pl.current >= 0)) m.stopRequest = 1;
    return;
  }
  if (m.inGame) {
    if (channel >= pl.channelCount) {
      channel = pl.channelCount - 1;
      gConfig.musicChannel = channel;
    }
  }
  if (channel < 0 || channel >= kMaxChannels) return;

  if (!m.file) {
    std::vector<int32_t> tickets;
    // Recently played tracks are left out. If no ticket remains, the oldest of them is forgotten
    // and the tickets are built again, so a channel with a single track can still repeat it.
    for (int attempt = 0; attempt < 2 * kMaxTracks + 1; ++attempt) {
      tickets.clear();
      for (int32_t t = 0; t < pl.trackCount; ++t) {
        if (std::find(pl.recent, pl.recent + pl.recentCount, t) != pl.recent + pl.recentCount) continue;
        const int32_t w = pl.tracks[t].weights[channel];
        if (w <= 0 || !IsPlainTrackName(pl.tracks[t].name) || !plat::FileExists(MusicTrackPath(pl.tracks[t].name)))
          continue;
        // A track gets as many tickets as its weight, so weight 3 is three times as likely to be
        // drawn as weight 1.
        for (int32_t k = 0; k < w; ++k) tickets.push_back(t);
      }
      if (!tickets.empty()) break;
      if (pl.recentCount == 0) {
        gConfig.musicChannel = -1;
        return;
      }
      std::memmove(pl.recent, pl.recent + 1, sizeof(int32_t) * static_cast<size_t>(pl.recentCount - 1));
      --pl.recentCount;
    }
    if (tickets.empty()) return;
    std::vector<uint8_t> struck(tickets.size(), 0);
    size_t left = tickets.size();
    while (left > 0) {
      // A track that fails to open has all its tickets struck below, so it is tried only once in
      // this call and the loop comes to an end.
      const size_t pick = StepSoundRandom() % tickets.size();
      if (struck[pick]) continue;
      const int32_t t = tickets[pick];
      char text[128];
      const bool opened = MusicStart(pl.tracks[t].name);
      // MusicStart marks its track manual; without this line the chooser would treat its own pick
      // as a direct request.
      m.manual = 0;
      if (opened) {
        if (m.inGame) {
          FormatTranslated(text, sizeof text, Tx(TX_3a_play_num), {pl.tracks[t].name});
          Hud().SetMessageLine(text, kColourDefault);
        }
        if (pl.recentCount == kMaxTracks) {
          std::memmove(pl.recent, pl.recent + 1, sizeof(int32_t) * (kMaxTracks - 1));
          --pl.recentCount;
        }
        pl.recent[pl.recentCount++] = t;
        // Set after MusicStart, because the MusicStop inside it resets current to -1.
        pl.current = t;
        return;
      }
      FormatTranslated(text, sizeof text, Tx(TX_3a_fail_num), {pl.tracks[t].name});
      Hud().SetMessageLine(text, kColourDefault);
      for (size_t k = 0; k < tickets.size(); ++k)
        if (tickets[k] == t && !struck[k]) {
          struck[k] = 1;
          --left;
        }
    }
    gConfig.musicChannel = -1;
    return;
  }
  if (pl.current < 0 || pl.current >= pl.trackCount) {
    if (m.inGame && !m.manual) m.stopRequest = 1;
  } else if (pl.tracks[pl.current].weights[channel] == 0) {
    m.stopRequest = 1;
  }
}

void MusicStreamUpdate() {
  MusicStream& m = gMusic;
  if (gMusicBuffer == 0) return;
  plat::SoundDevice& dev = SoundOutput();
  uint32_t playBytes = 0;
  const int32_t r = dev.GetCurrentPosition(gMusicBuffer, &playBytes);
  if (r != 0) {
    SoundFailure("GetCurrentPosition:U", r);
    return;
  }
  // Four bytes a frame, rounded down to steps of 4096 frames: byte 40000 gives frame 8192. Until
  // the cursor enters a new step, about every 93 ms, nothing is done.
  const uint32_t p = playBytes / 16384 * 4096;
  if (p == m.lastPlay) return;
  m.lastPlay = p;
  if (!m.file || !m.decoder.ok) return;
  // Reaches from the write position up to the rounded cursor, so sound still to be played is not
  // overwritten.
  const uint32_t span = p > m.writePos ? p - m.writePos : p + kMusicRingFrames - m.writePos;
  void* p1 = nullptr;
  void* p2 = nullptr;
  uint32_t n1 = 0, n2 = 0;
  const int32_t lr = dev.Lock(gMusicBuffer, m.writePos * 4, span * 4, &p1, &n1, &p2, &n2);
  if (lr != 0) {
    SoundFailure("Lock:U", lr);
    return;
  }
  RingSpan ring{static_cast<int16_t*>(p1), n1 / 4, static_cast<int16_t*>(p2), n2 / 4, 0};
  MusicDecode(p, ring);
  dev.Unlock(gMusicBuffer);
}

// Keeps the file and the positions, so MusicResume can go on with the same track. Returns true
// only if the ring was running.
bool MusicPause() {
  if (gSoundState == 0 || !gMusic.running) return false;
  gMusic.running = false;
  SoundOutput().Stop(gMusicBuffer);
  return true;
}

void MusicResume() {
  if (gSoundState == 0 || gMusicBuffer == 0) return;
  const int32_t r = SoundOutput().Play(gMusicBuffer, true);
  if (r != 0) {
    gMusic.running = false;
    char detail[64];
    std::snprintf(detail, sizeof detail, "Play:S %d", static_cast<int>(r));
    DebugLog(detail);
    return;
  }
  gMusic.running = true;
}

// --- Playlist ----------------------------------------------------------------

void Playlist::Clear() {
  channelCount = 0;
  trackCount = 0;
  recentCount = 0;
  current = -1;
  std::memset(channels, 0, sizeof channels);
  std::memset(tracks, 0, sizeof tracks);
}

bool ReadPlaylist(DataFile& f, int32_t version, Playlist* out) {
  out->Clear();
  const uint32_t n = f.ReadU32();
  if (n > kMaxChannels || !f.HasBytes(n, 32)) return false;
  // Filled as a local copy, so a track count that is refused leaves the caller's playlist empty
  // rather than half filled.
  Playlist p;
  p.channelCount = static_cast<int32_t>(n);
  for (uint32_t c = 0; c < n; ++c) f.ReadString(p.channels[c], 32);
  const uint32_t m = f.ReadU32();
  // Names took 24 bytes before version 232 and 40 since, which is also what Save writes.
  const int64_t nameBytes = version < 232 ? 24 : 40;
  if (m > kMaxTracks || !f.HasBytes(m, static_cast<uint64_t>(nameBytes) + 8)) return false;
  p.trackCount = static_cast<int32_t>(m);
  for (uint32_t t = 0; t < m; ++t) {
    f.ReadString(p.tracks[t].name, nameBytes);
    f.ReadBytes(p.tracks[t].weights, kMaxChannels);
    // Caps a track at three tickets per channel in the choice.
    for (uint8_t& w : p.tracks[t].weights) w = std::min<uint8_t>(w, 3);
  }
  *out = p;
  return true;
}

void Playlist::Load(const char* fileName) {
  Clear();
  const std::string path = std::string(gConfig.musicPath) + (fileName ? fileName : "");
  DataFile f;
  int32_t version = 0;
  f.OpenRead(nullptr, path, "QMRDIO", version, kPlaylistVersion, false);
  if (!f.IsOpen()) return;
  ReadPlaylist(f, version, this);
  f.Close();
}

bool Playlist::Save(const char* fileName, ScreenBase* screen) {
  const std::string path = std::string(gConfig.musicPath) + (fileName ? fileName : "");
  DataFile f;
  f.OpenWrite(screen, path, "QMRDIO", kPlaylistVersion);
  if (!f.IsOpen()) return false;
  f.WriteU32(static_cast<uint32_t>(channelCount));
  for (int32_t c = 0; c < channelCount; ++c) f.WriteString(channels[c], 32);
  f.WriteU32(static_cast<uint32_t>(trackCount));
  for (int32_t t = 0; t < trackCount; ++t) {
    f.WriteString(tracks[t].name, 40);
    f.WriteBytes(tracks[t].weights, kMaxChannels);
  }
  if (!f.Close()) {
    if (screen) ShowMessageBoxTwoLines(screen, Tx(TX_3e_kbnosave), path.c_str());
    return false;
  }
  return true;
}

// Decodes an Ogg image in one go. The output needs room for 2 * maxFrames values, as mono is
// written to both sides; longer sound is cut at maxFrames.
bool DecodeOggImage(const uint8_t* bytes, size_t size, float gain, std::string* refusal, int16_t* out,
                    uint32_t maxFrames, uint32_t* frames) {
  std::vector<uint8_t> copy(bytes, bytes + size);
  MemorySource source;
  source.data = copy.data();
  source.fill = copy.size();
  OggDecoder d;
  d.source = &source;
  d.gain = gain;
  *frames = 0;
  const bool opened = OggOpenStream(d, false);
  if (!opened) {
    if (refusal) *refusal = "Error initialising :";
    // The decoder has no destructor, so each way out has to call Free.
    d.Free();
    return false;
  }
  RingSpan ring{out, maxFrames, nullptr, 0, 0};
  for (int guard = 0; d.ok && ring.Space() > 0 && guard < (1 << 24); ++guard) OggDecodeStep(d, ring);
  *frames = ring.written;
  d.Free();
  return true;
}
