/*
 * Converts between WAV files and 16-bit sample values at 44,100 Hz. Read checks the file's size
 * before loading it and hands the bytes to Parse, which validates them, mixes to mono on request
 * and doubles 22,050 Hz data; a non-empty text returned by Parse becomes the message shown. Write
 * puts the header from MakeHeader in front of the values. ImportWav and ExportWav carry a wave
 * slot's samples through these two as mono.
 */
#include "audio/wavefile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/fixedmath.h"
#include "base/report.h"
#include "base/texts.h"
#include "platform/bytes.h"
#include "platform/files.h"
#include "ui/modal.h"
#include "ui/msglines.h"
#include "vehicle/waveslot.h"

namespace WaveFile {

namespace {

// Files larger than this are refused before they are read.
constexpr int64_t kMaxFileBytes = 64ll << 20;

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Letter case is ignored, so "riff" passes as "RIFF".
bool SameTag(const uint8_t* p, const char* tag) {
  for (int i = 0; i < 4; ++i) {
    const int a = p[i] >= 'a' && p[i] <= 'z' ? p[i] - 32 : p[i];
    const int b = tag[i] >= 'a' && tag[i] <= 'z' ? tag[i] - 32 : tag[i];
    if (a != b) return false;
  }
  return true;
}


void Report(ScreenBase* screen, const char* text, const std::string& path) {
  LogReadFailure(text, path);
  if (screen) ShowMessageBoxTwoLines(screen, text, path.c_str());
  else ShowMessageWithName(text, path.c_str(), kColourFailure);
}

}  // namespace

void MakeHeader(uint8_t out[kHeaderBytes], uint32_t frames, uint32_t channels) {
  const uint32_t data = frames * channels * 2;
  std::memcpy(out, "RIFF", 4);
  // The RIFF size leaves out the first 8 bytes of the file, hence 44 - 8 = 36 plus the data: 100
  // mono frames give 200 and 236.
  plat::StoreLe32(out + 4, data + 36);
  std::memcpy(out + 8, "WAVEfmt ", 8);
  plat::StoreLe32(out + 16, 16);
  plat::StoreLe16(out + 20, 1);
  plat::StoreLe16(out + 22, channels);
  plat::StoreLe32(out + 24, 44100);
  plat::StoreLe32(out + 28, channels * 2 * 44100);
  plat::StoreLe16(out + 32, channels * 2);
  plat::StoreLe16(out + 34, 16);
  std::memcpy(out + 36, "data", 4);
  plat::StoreLe32(out + 40, data);
}

const char* Parse(const uint8_t* bytes, size_t size, bool mixToMono, uint32_t maxValues, bool loop, Result* out) {
  // Guarantees that the fixed-offset reads below stay inside the image.
  if (size < 44) return Tx(TX_3g_filetoos);
  if (!SameTag(bytes, "RIFF") || !SameTag(bytes + 8, "WAVE") || !SameTag(bytes + 12, "fmt "))
    return Tx(TX_3a_filenohc);
  // The stated size must match exactly, so extra bytes at the end are refused as well as missing
  // ones. Widening to 64 bits keeps the addition from wrapping.
  if (static_cast<uint64_t>(plat::LoadLe32(bytes + 4)) + 8 != size) return Tx(TX_3g_filecorr);
  const uint32_t fmtSize = plat::LoadLe32(bytes + 16);
  if (U16(bytes + 20) != 1 || fmtSize < 16) return Tx(TX_3g_notpcmwv);
  const uint32_t channels = U16(bytes + 22);
  if (channels == 0 || channels > 2) return Tx(TX_3g_wv_mo_st);
  const uint32_t rate = plat::LoadLe32(bytes + 24);
  if (rate != 22050 && rate != 44100) return Tx(TX_3g_srnotsup);
  if (U16(bytes + 34) != 16) return Tx(TX_3g_wavemb16);
  if (U16(bytes + 32) != channels * 2) return Tx(TX_3g_filecorr);

  // The chunks after the format chunk, each skipped by its size, up to "data".
  uint64_t pos = 20 + static_cast<uint64_t>(fmtSize);
  uint64_t dataSize = 0;
  for (;;) {
    // Each pass moves on by at least 8 bytes and this test ends the loop, so a file without a data
    // chunk is refused instead of being read past its end.
    if (pos + 8 > size) return Tx(TX_3g_err_read);
    const uint32_t chunk = plat::LoadLe32(bytes + pos + 4);
    if (SameTag(bytes + pos, "data")) {
      dataSize = chunk;
      pos += 8;
      break;
    }
    pos += 8 + static_cast<uint64_t>(chunk);
  }

  const uint64_t fileValues = dataSize / 2;
  const uint32_t outChannels = mixToMono ? 1 : channels;
  uint64_t frames = fileValues / channels;
  // Doubling the rate puts one value between neighbours: 3 frames become 5, or 6 when looping,
  // where the last also leads back to the first. Zero is kept apart because 2 x 0 - 1 would wrap.
  if (rate == 22050) frames = frames == 0 ? 0 : 2 * frames - (loop ? 0 : 1);
  const uint64_t outValues = frames * outChannels;
  // The limit counts values after conversion, so stereo output reaches it at half as many frames.
  if (outValues > maxValues) return Tx(TX_3g_wavetool);
  if (outValues == 0) return "";
  const uint64_t readFrames = fileValues / channels;
  if (pos + readFrames * channels * 2 > size) return Tx(TX_3g_err_read);

  // The file's frames, mixed to mono when asked.
  std::vector<int16_t> in(static_cast<size_t>(readFrames * outChannels));
  for (uint64_t f = 0; f < readFrames; ++f) {
    const uint8_t* p = bytes + pos + f * channels * 2;
    if (channels == 2 && mixToMono) {
      const int32_t sum = static_cast<int16_t>(U16(p)) + static_cast<int16_t>(U16(p + 2));
      // The sum is formed in 32 bits because two loud values can exceed 16; 30000 and 20000 give
      // 25000.
      in[f] = static_cast<int16_t>(sum >> 1);
    } else {
      for (uint32_t c = 0; c < outChannels; ++c) in[f * outChannels + c] = static_cast<int16_t>(U16(p + 2 * c));
    }
  }

  // All refusals lie above, so a failed call leaves the caller's result as it was.
  out->values.clear();
  if (rate == 44100) {
    out->values = std::move(in);
  } else {
    // Every frame, then its average with the next (the first again when
    // looping; nothing after the last frame otherwise).
    out->values.reserve(static_cast<size_t>(outValues));
    // Mono 0, 100, 50 becomes 0, 50, 100, 75, 50, and looping adds 25, the average of 50 and 0.
    for (uint64_t f = 0; f < readFrames; ++f) {
      for (uint32_t c = 0; c < outChannels; ++c) out->values.push_back(in[f * outChannels + c]);
      const bool last = f + 1 == readFrames;
      if (last && !loop) break;
      const uint64_t g = last ? 0 : f + 1;
      for (uint32_t c = 0; c < outChannels; ++c)
        out->values.push_back(
            static_cast<int16_t>((static_cast<int32_t>(in[f * outChannels + c]) + in[g * outChannels + c]) >> 1));
    }
  }
  out->count = static_cast<uint32_t>(out->values.size());
  out->stereo = (channels == 2 && !mixToMono) ? 1 : 0;
  return nullptr;
}

int32_t Read(ScreenBase* screen, const std::string& path, bool mixToMono, uint32_t maxValues, bool loop,
             Result* out) {
  const int64_t size = plat::FileSize(path);
  std::vector<uint8_t> bytes;
  if (size < 0 || !plat::FileExists(path)) {
    Report(screen, Tx(TX_3a_cnocolon), path);
    return 0;
  }
  if (size > kMaxFileBytes) {
    Report(screen, Tx(TX_3g_wavetool), path);
    return 0;
  }
  if (!plat::ReadWholeFile(path, bytes)) {
    Report(screen, Tx(TX_3a_cnocolon), path);
    return 0;
  }
  const char* why = Parse(bytes.data(), bytes.size(), mixToMono, maxValues, loop, out);
  if (why) {
    if (why[0]) Report(screen, why, path);
    return 0;
  }
  return 1;
}

int32_t Write(ScreenBase* screen, const std::string& path, uint32_t frames, uint32_t channels,
              const int16_t* values) {
  FILE* f = plat::OpenFile(path, "wb");
  if (!f) {
    Report(screen, Tx(TX_3a_nocrtfil), path);
    return 0;
  }
  uint8_t header[kHeaderBytes];
  MakeHeader(header, frames, channels);
  bool ok = std::fwrite(header, 1, sizeof header, f) == sizeof header;
  std::vector<uint8_t> data(static_cast<size_t>(frames) * channels * 2);
  for (size_t i = 0; i < static_cast<size_t>(frames) * channels; ++i) plat::StoreLe16(&data[2 * i], static_cast<uint16_t>(values[i]));
  if (!data.empty()) ok = ok && std::fwrite(data.data(), 1, data.size(), f) == data.size();
  // fclose stands first so that the file is closed even after a failed write, and its own result
  // counts, since buffered data may fail only then.
  ok = (std::fclose(f) == 0) && ok;
  if (!ok) {
    Report(screen, Tx(TX_3a_nocrtfil), path);
    return 0;
  }
  return 1;
}

}  // namespace WaveFile

int32_t ImportWav(WaveSlot& slot, ScreenBase* screen, const std::string& path, uint32_t limit, bool loop) {
  WaveFile::Result r;
  if (!WaveFile::Read(screen, path, true, limit, loop, &r)) return 0;
  // Reached only after a successful read, so a refused file leaves the slot's samples unchanged.
  slot.samples.assign(r.values.begin(), r.values.end());
  return 1;
}

int32_t ExportWav(const WaveSlot& slot, ScreenBase* screen, const std::string& path) {
  if (slot.samples.empty()) return 0;
  std::vector<int16_t> values(slot.samples.size());
  for (size_t i = 0; i < values.size(); ++i) {
    const float s = slot.samples[i];
    // NaN and infinities become 0, since clamp would pass a NaN on to the rounding; finite values
    // are limited, 40000 to 32767.
    const int32_t v = std::isfinite(s) ? RoundToInt(std::clamp(s, -32768.0f, 32767.0f)) : 0;
    values[i] = static_cast<int16_t>(v);
  }
  return WaveFile::Write(screen, path, static_cast<uint32_t>(values.size()), 1, values.data());
}
