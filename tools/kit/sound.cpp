/*
 * Computes waveforms as doubles, scales and clips them to 16 bits, and stores them as wave files
 * or, for the music, as Ogg Vorbis. WriteSoundContent drives the work: directories first, then
 * interface sounds, car loops, engine waves, tunes and the playlist. It stops at the first failure
 * and leaves the files already written in place. Loops are built from noise and tones that fit
 * their length exactly, so a length and its cycle counts must change together. The noise seeds are
 * fixed and no state outlives a call, so a repeated run computes the same samples.
 */
#include "kit/sound.h"

#include <vorbis/vorbisenc.h>

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "audio/music.h"
#include "audio/wavefile.h"

namespace kit {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kRate = 44100;

// Makes one level only, so a parent has to be created before its children. An existing path counts
// as success, which lets the kit be written again over an earlier run.
bool MakeDir(const std::string& path, std::string* err) {
  if (::mkdir(path.c_str(), 0777) == 0 || errno == EEXIST) return true;
  if (err) *err = "cannot create " + path + ": " + std::strerror(errno);
  return false;
}

// A small deterministic noise source.
struct Noise {
  uint32_t state;
  // The multiplication spreads neighbouring seeds such as 1 and 2 far apart; unsigned overflow
  // simply wraps.
  explicit Noise(uint32_t seed) : state(seed * 2654435761u + 1u) {}
  double Next() {
    state = state * 1664525u + 1013904223u;
    // Uses the upper 24 bits, 0 to 16777215, which gives a value from -1 up to but not including
    // 1.
    return static_cast<double>(state >> 8) / 8388608.0 - 1.0;
  }
};

// The limits are tested before rounding, so the value that reaches the cast fits 16 bits.
int16_t Clip(double v) {
  if (v > 32767.0) return 32767;
  if (v < -32768.0) return -32768;
  return static_cast<int16_t>(std::lround(v));
}

// Noise that repeats seamlessly: white noise smoothed around the loop.
std::vector<double> LoopNoise(int frames, uint32_t seed, int smoothing) {
  Noise n(seed);
  std::vector<double> white(frames), out(frames, 0.0);
  for (double& v : white) v = n.Next();
  // A window of one sample or less leaves the noise white; wider windows make it duller.
  const int w = smoothing < 1 ? 1 : smoothing;
  for (int i = 0; i < frames; ++i) {
    double sum = 0.0;
    // The window wraps past the end: with 22050 frames and a window of 24, the last output sums
    // sample 22049 and samples 0 to 22, so the seam is as smooth as the rest.
    for (int k = 0; k < w; ++k) sum += white[(i + k) % frames];
    // Dividing by the root of the window, not the window, keeps the average loudness about the
    // same for any smoothing. Single peaks can pass 1 (up to 4 for a window of 16), and Clip
    // catches those after scaling.
    out[i] = sum / std::sqrt(static_cast<double>(w));
  }
  return out;
}

// A tone of whole cycles over the loop, so it too repeats seamlessly.
double LoopTone(int i, int frames, int cycles) { return std::sin(2.0 * kPi * cycles * i / frames); }

bool WriteMono(const std::string& path, const std::vector<double>& v, double scale, std::string* err) {
  std::vector<int16_t> s(v.size());
  for (size_t i = 0; i < v.size(); ++i) s[i] = Clip(v[i] * scale);
  if (WaveFile::Write(nullptr, path, static_cast<uint32_t>(s.size()), 1, s.data())) return true;
  if (err) *err = "cannot write " + path;
  return false;
}

// A 22,050 Hz mono file: the header's rate fields patched after writing.
bool WriteMono22k(const std::string& path, const std::vector<double>& v, double scale, std::string* err) {
  if (!WriteMono(path, v, scale, err)) return false;
  // Opened for update, since "wb" would empty the file just written.
  FILE* f = std::fopen(path.c_str(), "r+b");
  if (!f) return false;
  const uint8_t rate[8] = {0x22, 0x56, 0, 0, 0x44, 0xAC, 0, 0};  // 22050, 44100 bytes a second
  // In the plain 44-byte wave header the sample rate is at byte 24 and the byte rate at 28, both
  // little-endian. Mono 16-bit frames take 2 bytes, hence twice the rate.
  std::fseek(f, 24, SEEK_SET);
  const bool ok = std::fwrite(rate, 1, sizeof rate, f) == sizeof rate;
  return std::fclose(f) == 0 && ok;
}

bool WriteStereo(const std::string& path, const std::vector<double>& l, const std::vector<double>& r, double scale,
                 std::string* err) {
  // The left channel sets the length, so the right one must have at least as many samples. The
  // frame count handed to the writer is per channel, half of the interleaved size.
  std::vector<int16_t> s(2 * l.size());
  for (size_t i = 0; i < l.size(); ++i) {
    s[2 * i] = Clip(l[i] * scale);
    s[2 * i + 1] = Clip(r[i] * scale);
  }
  if (WaveFile::Write(nullptr, path, static_cast<uint32_t>(l.size()), 2, s.data())) return true;
  if (err) *err = "cannot write " + path;
  return false;
}

// A short stereo interface sound: tones with a decay, panned a little.
bool WriteChime(const std::string& path, const std::vector<double>& notes, double noteSeconds, double decay,
                std::string* err) {
  const int perNote = static_cast<int>(noteSeconds * kRate);
  std::vector<double> l, r;
  for (size_t k = 0; k < notes.size(); ++k) {
    for (int i = 0; i < perNote; ++i) {
      const double t = static_cast<double>(i) / kRate;
      // The 40-sample rise, about 1 ms, keeps each note from starting with a click. Decay is per
      // second: 25 over a note of 0.08 s ends at exp(-2), about 0.14 of the peak.
      const double env = std::exp(-t * decay) * std::min(1.0, i / 40.0);
      const double v = env * (std::sin(2 * kPi * notes[k] * t) + 0.3 * std::sin(4 * kPi * notes[k] * t));
      // Pan runs from 0 at the first note to 1 at the last, moving the gains from 1.0 left and 0.6
      // right to the reverse. A single note takes 0.5, 0.8 on both sides, which also avoids
      // dividing by zero.
      const double pan = notes.size() > 1 ? static_cast<double>(k) / (notes.size() - 1) : 0.5;
      l.push_back(v * (1.0 - 0.4 * pan));
      r.push_back(v * (0.6 + 0.4 * pan));
    }
  }
  return WriteStereo(path, l, r, 12000.0, err);
}

}  // namespace

std::vector<EngineWave> MakeEngineWaves() {
  std::vector<EngineWave> waves;
  {
    // One exhaust pulse: a sharp rise and a ringing decay (within 4096).
    std::vector<int16_t> s(1200);
    for (int i = 0; i < 1200; ++i) {
      const double t = i / 1200.0;
      // The 3.5 cycles end on a zero crossing, where the decay has already fallen to about 0.0025,
      // so the pulse stops without a step.
      s[i] = Clip(30000.0 * std::exp(-t * 6.0) * std::sin(2 * kPi * 3.5 * t) * std::min(1.0, i / 12.0));
    }
    waves.push_back({"pulse", s});
  }
  // Hands the generator the index and the loop length, so that LoopTone can fit whole cycles into
  // it.
  auto loop = [](int frames, auto value) {
    std::vector<int16_t> s(frames);
    for (int i = 0; i < frames; ++i) s[i] = Clip(value(i, frames));
    return s;
  };
  // 8820 frames last 0.2 s, so 800 cycles sound at 4000 Hz and 1600 at 8000 Hz.
  waves.push_back({"turbo", loop(8820, [](int i, int n) {
                     return 9000.0 * LoopTone(i, n, 800) + 3000.0 * LoopTone(i, n, 1600);
                   })});
  waves.push_back({"whine", loop(8820, [](int i, int n) {
                     return 8000.0 * LoopTone(i, n, 200) + 2500.0 * LoopTone(i, n, 400);
                   })});
  {
    // The noise must be as long as the loop that indexes it. Smoothing 6 here against 2 for the
    // next wave makes this one the duller of the two.
    const std::vector<double> hiss = LoopNoise(11025, 21, 6);
    waves.push_back({"intake", loop(11025, [&](int i, int) { return 7000.0 * hiss[i]; })});
    const std::vector<double> puff = LoopNoise(11025, 22, 2);
    waves.push_back({"dump", loop(11025, [&](int i, int) { return 9000.0 * puff[i]; })});
  }
  {
    // A gear change: a short clunk (within 8192).
    std::vector<int16_t> s(4000);
    Noise n(7);
    for (int i = 0; i < 4000; ++i) {
      const double t = i / 4000.0;
      s[i] = Clip(14000.0 * std::exp(-t * 9.0) * (0.6 * n.Next() + 0.4 * std::sin(2 * kPi * 90.0 * i / kRate)));
    }
    waves.push_back({"shift", s});
  }
  {
    // The starter motor: a whirr that speeds up (within 32768).
    std::vector<int16_t> s(26000);
    double phase = 0.0;
    for (int i = 0; i < 26000; ++i) {
      const double t = static_cast<double>(i) / 26000.0;
      // The phase is summed step by step because the frequency changes; multiplying the current
      // frequency by the time would sweep too far. It climbs from 14 to 24 Hz, and the eighth
      // multiple heard below from 112 to 192 Hz.
      phase += 2 * kPi * (14.0 + 10.0 * t) / kRate;
      const double env = std::min(1.0, i / 500.0) * std::min(1.0, (26000 - i) / 2000.0);
      s[i] = Clip(12000.0 * env * (std::sin(phase * 8.0) * (0.6 + 0.4 * std::sin(phase))));
    }
    waves.push_back({"starter", s});
  }
  return waves;
}

// The seed picks table entries by remainder, so it must not be negative. The result holds two
// values a frame, left first.
std::vector<int16_t> MakeTune(int seed, float seconds) {
  static const double kScale[] = {261.63, 293.66, 329.63, 392.00, 440.00, 523.25, 587.33, 659.25};
  const int frames = static_cast<int>(seconds * kRate);
  std::vector<int16_t> out(2 * frames);
  const int beat = kRate / 4;
  Noise n(static_cast<uint32_t>(seed) + 100u);
  double note = kScale[seed % 8], bass = kScale[(seed + 3) % 8] / 2.0;
  for (int i = 0; i < frames; ++i) {
    // The factor 3.99 keeps the index within 0 to 7: a noise value of 0.5 gives 1.5 * 3.99 =
    // 5.985, entry 5. Where a new bass note falls on the same beat, the lead draws first, so
    // swapping these lines changes the tunes.
    if (i % beat == 0) note = kScale[static_cast<int>((n.Next() + 1.0) * 3.99) % 8];
    if (i % (beat * 4) == 0) bass = kScale[static_cast<int>((n.Next() + 1.0) * 3.99) % 8] / 2.0;
    const double t = static_cast<double>(i) / kRate;
    const double local = static_cast<double>(i % beat) / kRate;
    // The decay restarts each quarter-second beat and falls to about 0.22 by its end, which makes
    // the lead sound plucked over the steady bass.
    const double lead = std::sin(2 * kPi * note * t) * std::exp(-local * 6.0);
    const double low = std::sin(2 * kPi * bass * t);
    // Fades both ends over 2000 frames, about 45 ms.
    const double fade = std::min(1.0, std::min(i, frames - i) / 2000.0);
    out[2 * i] = Clip(fade * (7000.0 * lead + 4000.0 * low));
    out[2 * i + 1] = Clip(fade * (5000.0 * lead + 5000.0 * low));
  }
  return out;
}

bool WriteOggFile(const std::string& hostPath, const std::vector<int16_t>& frames, int channels, int rate,
                  const char* title) {
  vorbis_info vi;
  vorbis_info_init(&vi);
  // Unsupported channel counts or rates are refused here, before the file is created, so only the
  // info structure needs clearing.
  if (vorbis_encode_init_vbr(&vi, channels, rate, 0.3f) != 0) {
    vorbis_info_clear(&vi);
    return false;
  }
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_comment_add_tag(&vc, "TITLE", title);
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  // The stream's serial number comes from the input length instead of a random source, so the same
  // input gives the same number.
  ogg_stream_init(&os, 0x5654 + static_cast<int>(frames.size() % 1000));
  FILE* f = std::fopen(hostPath.c_str(), "wb");
  // If the file can't be opened, the encoder still runs with its pages dropped, and the common
  // cleanup below serves both cases.
  bool ok = f != nullptr;
  ogg_page og;
  ogg_packet op;
  auto writePage = [&](const ogg_page& page) {
    if (!f) return;
    // Once a write fails, ok stays false and later writes are skipped.
    ok = ok && std::fwrite(page.header, 1, page.header_len, f) == static_cast<size_t>(page.header_len);
    ok = ok && std::fwrite(page.body, 1, page.body_len, f) == static_cast<size_t>(page.body_len);
  };
  {
    // The three header packets must come first. Flushing them, rather than waiting for full pages
    // as the audio does, makes the audio start on a page of its own.
    ogg_packet h, hc, hcode;
    vorbis_analysis_headerout(&vd, &vc, &h, &hc, &hcode);
    ogg_stream_packetin(&os, &h);
    ogg_stream_packetin(&os, &hc);
    ogg_stream_packetin(&os, &hcode);
    while (ogg_stream_flush(&os, &og) != 0) writePage(og);
  }
  const size_t total = frames.size() / static_cast<size_t>(channels);
  size_t done = 0;
  bool eos = false;
  // Only the page marked as the stream's last ends the loop. A 5 s tune of 220500 frames takes 215
  // blocks of 1024 and one of 340, then a round with n = 0 that tells the encoder to finish; empty
  // input goes straight to that round.
  while (!eos) {
    const size_t n = std::min<size_t>(1024, total - done);
    if (n == 0) {
      vorbis_analysis_wrote(&vd, 0);
    } else {
      float** buffer = vorbis_analysis_buffer(&vd, static_cast<int>(n));
      for (size_t i = 0; i < n; ++i)
        for (int c = 0; c < channels; ++c)
          buffer[c][i] = frames[(done + i) * channels + c] / 32768.0f;
      vorbis_analysis_wrote(&vd, static_cast<int>(n));
      done += n;
    }
    // One round may yield no block or several, as the encoder gathers input until a block is full.
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      while (vorbis_bitrate_flushpacket(&vd, &op)) {
        ogg_stream_packetin(&os, &op);
        while (ogg_stream_pageout(&os, &og) != 0) {
          writePage(og);
          if (ogg_page_eos(&og)) eos = true;
        }
      }
    }
  }
  // Closing writes out buffered data, so its failure counts as a failed write.
  if (f) ok = std::fclose(f) == 0 && ok;
  // The block goes before the encoder state it belongs to, and the info structure last, because
  // the state refers to it.
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return ok;
}

void MakeSamplePlaylist(Playlist* p) {
  p->Clear();
  static const char* const kChannels[] = {"Setup", "Calm", "Lively", "Music Channel 3"};
  p->channelCount = 4;
  for (int c = 0; c < 4; ++c) std::snprintf(p->channels[c], sizeof p->channels[c], "%s", kChannels[c]);
  static const char* const kTracks[] = {"entry", "cruise", "sprint", "finale"};
  // One row a track, one column a channel: "sprint" has weight 0 in "Setup" and 3 in "Lively".
  static const uint8_t kWeights[4][4] = {{3, 1, 0, 1}, {1, 3, 0, 2}, {0, 1, 3, 2}, {1, 0, 2, 3}};
  p->trackCount = 4;
  for (int t = 0; t < 4; ++t) {
    std::snprintf(p->tracks[t].name, sizeof p->tracks[t].name, "%s", kTracks[t]);
    for (int c = 0; c < 4; ++c) p->tracks[t].weights[c] = kWeights[t][c];
  }
}

bool WriteSoundContent(const std::string& root, std::string* err) {
  const std::string data = root + "/data";
  const std::string snd = data + "/sound/", eng = data + "/engine/", ogg = data + "/ogg/";
  // The order matters: data has to exist before its subdirectories.
  for (const std::string& d : {data, data + "/sound", data + "/engine", data + "/ogg"})
    if (!MakeDir(d, err)) return false;

  // Interface and results sounds, stereo.
  if (!WriteChime(snd + "ButtonClick.wav", {1800.0}, 0.03, 120.0, err) ||
      !WriteChime(snd + "Message.wav", {880.0, 1320.0}, 0.08, 25.0, err) ||
      !WriteChime(snd + "SysMessage.wav", {660.0, 990.0}, 0.1, 20.0, err) ||
      !WriteChime(snd + "InvalidKey.wav", {220.0}, 0.12, 18.0, err) ||
      !WriteChime(snd + "Error.wav", {440.0, 330.0, 247.0}, 0.1, 15.0, err) ||
      !WriteChime(snd + "WinRace.wav", {523.25, 659.25, 783.99, 1046.5}, 0.2, 6.0, err) ||
      !WriteChime(snd + "FinishRace.wav", {392.0, 523.25}, 0.25, 6.0, err))
    return false;

  // Car sounds: seamless mono loops.
  const int n = 22050;
  auto tonedNoise = [&](uint32_t seed, int smoothing, int cycles, double toneShare) {
    std::vector<double> v = LoopNoise(n, seed, smoothing);
    for (int i = 0; i < n; ++i) v[i] = (1.0 - toneShare) * v[i] + toneShare * LoopTone(i, n, cycles);
    return v;
  };
  // Each loop has its own seed, so no two share the same noise. From light to heavy, the road
  // skids rise in pitch and level.
  if (!WriteMono(snd + "Road.wav", LoopNoise(n, 1, 24), 6000.0, err) ||
      !WriteMono(snd + "SkidRoadLight.wav", tonedNoise(2, 4, 900, 0.3), 7000.0, err) ||
      !WriteMono(snd + "SkidRoadHeavyPre.wav", tonedNoise(3, 3, 1100, 0.4), 8000.0, err) ||
      !WriteMono(snd + "SkidRoadHeavyMinor.wav", tonedNoise(4, 3, 1300, 0.5), 9000.0, err) ||
      !WriteMono(snd + "SkidRoadHeavyMajor.wav", tonedNoise(5, 2, 1500, 0.5), 10000.0, err) ||
      !WriteMono(snd + "SkidDirt.wav", LoopNoise(n, 7, 8), 8000.0, err) ||
      !WriteMono(snd + "SkidSand.wav", LoopNoise(n, 8, 12), 7000.0, err) ||
      !WriteMono(snd + "ScrapeHard.wav", tonedNoise(9, 2, 2100, 0.3), 9000.0, err) ||
      !WriteMono(snd + "ScrapeSoft.wav", LoopNoise(n, 10, 16), 8000.0, err))
    return false;
  // One loop at 22,050 Hz: it is doubled as a loop when read.
  if (!WriteMono22k(snd + "SkidGrass.wav", LoopNoise(n / 2, 6, 10), 7000.0, err)) return false;
  // One stereo loop: averaged to mono when read.
  {
    const std::vector<double> l = LoopNoise(n, 11, 40), r = LoopNoise(n, 12, 40);
    if (!WriteStereo(snd + "WindExternal.wav", l, r, 6000.0, err)) return false;
  }
  // Two notes a horn, in cycles per loop: 200 and 250 give 400 and 500 Hz. The entries must stay
  // whole numbers, or the loop clicks at its seam.
  static const int kHornCycles[5][2] = {{200, 250}, {150, 190}, {300, 378}, {110, 165}, {400, 500}};
  for (int h = 0; h < 5; ++h) {
    std::vector<double> v(n);
    for (int i = 0; i < n; ++i)
      v[i] = 0.6 * LoopTone(i, n, kHornCycles[h][0]) + 0.4 * LoopTone(i, n, kHornCycles[h][1]) +
             0.15 * LoopTone(i, n, 3 * kHornCycles[h][0]);
    if (!WriteMono(snd + "Horn" + std::to_string(h + 1) + ".wav", v, 12000.0, err)) return false;
  }

  for (const EngineWave& w : MakeEngineWaves()) {
    const std::string path = eng + w.name + ".wav";
    if (!WaveFile::Write(nullptr, path, static_cast<uint32_t>(w.samples.size()), 1, w.samples.data())) {
      if (err) *err = "cannot write " + path;
      return false;
    }
  }

  static const char* const kTitles[] = {"Entry", "Cruise", "Sprint", "Finale"};
  // These base names match the playlist's track names in MakeSamplePlaylist, and the titles above
  // follow the same order; change them together.
  static const char* const kFiles[] = {"entry", "cruise", "sprint", "finale"};
  for (int t = 0; t < 4; ++t) {
    const std::string path = ogg + kFiles[t] + ".ogg";
    if (!WriteOggFile(path, MakeTune(t, t == 0 ? 8.0f : 5.0f), 2, kRate, kTitles[t])) {
      if (err) *err = "cannot write " + path;
      return false;
    }
  }
  Playlist playlist;
  MakeSamplePlaylist(&playlist);
  if (!playlist.Save((ogg + "radio.rad").c_str(), nullptr)) {
    if (err) *err = "cannot write " + ogg + "radio.rad";
    return false;
  }
  return true;
}

}  // namespace kit
