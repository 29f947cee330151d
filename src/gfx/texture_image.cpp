/*
 * Converts pictures between RGBA, the texture formats' byte layouts and whole mipmap chains,
 * without touching the device. File bytes enter through TexFromFileImage, which tells DDS from
 * JPEG by the leading bytes: DDS levels go through TexConvert, which reuses what the file holds,
 * and a JPEG is decoded and built into a chain by TexBuildFromImage. Both rest on the same level
 * encoder, decoder and 2 x 2 halving. A size of 0 or an empty level means failure throughout, and
 * the chain builders assign their result only once it is complete.
 */
#include "gfx/texture_image.h"

#include "gfx/dds.h"

#include <squish.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cstring>

namespace {

// Stores the low byte first whatever the host's byte order, as Get16 reads it.
inline void Put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline uint32_t Get16(const uint8_t* p) { return p[0] | (static_cast<uint32_t>(p[1]) << 8); }

// n-bit value to 8 bits by repeating its top bits.
inline uint8_t Expand(uint32_t v, int bits) {
  // The mask lets callers pass a shifted pixel with higher fields still attached.
  v &= (1u << bits) - 1;
  uint32_t r = v << (8 - bits);
  // For 5 bits, 22 gives 176, then 176 >> 5 = 5 fills the low bits: 181. The full value 31 gives
  // 248 | 7 = 255, so white stays white.
  for (int have = bits; have < 8; have += bits) r |= (v << (8 - bits)) >> have;
  return static_cast<uint8_t>(r);
}

// Returns 0 for block-compressed formats as well as unknown ones; TexFormatKnown therefore asks
// about compression separately.
int BytesPerPixel(TexFormat f) {
  switch (f) {
    case TEXFMT_R8G8B8: return 3;
    case TEXFMT_A8R8G8B8:
    case TEXFMT_X8R8G8B8: return 4;
    case TEXFMT_R5G6B5:
    case TEXFMT_X1R5G5B5:
    case TEXFMT_A1R5G5B5:
    case TEXFMT_A4R4G4B4: return 2;
    case TEXFMT_L8: return 1;
    default: return 0;
  }
}

// Anything but DXT1 is taken as DXT3, so callers test TexFormatCompressed first.
int SquishFlags(TexFormat f) {
  // Range fit: the fast compressor, close to the cluster fit on pictures and
  // an order of magnitude quicker, which matters for skins loaded in a frame.
  return (f == TEXFMT_DXT1 ? squish::kDxt1 : squish::kDxt3) | squish::kColourRangeFit;
}

}  // namespace

bool TexFormatKnown(TexFormat f) { return BytesPerPixel(f) != 0 || TexFormatCompressed(f); }
bool TexFormatCompressed(TexFormat f) { return f == TEXFMT_DXT1 || f == TEXFMT_DXT3; }
// DXT1 counts because its blocks can mark pixels as fully transparent.
bool TexFormatHasAlpha(TexFormat f) {
  return f == TEXFMT_A8R8G8B8 || f == TEXFMT_A1R5G5B5 || f == TEXFMT_A4R4G4B4 || f == TEXFMT_DXT1 ||
         f == TEXFMT_DXT3;
}

size_t TexRowPitch(TexFormat f, int w) {
  if (w < 1 || w > kTexMaxSide) return 0;
  // Partial blocks are rounded up: width 5 needs 2 blocks, 16 bytes in DXT1 and 32 in DXT3.
  if (TexFormatCompressed(f)) return static_cast<size_t>((w + 3) / 4) * (f == TEXFMT_DXT1 ? 8 : 16);
  return static_cast<size_t>(w) * BytesPerPixel(f);
}

// Returns 0 for an unknown format or a side outside 1 .. kTexMaxSide, which the callers use as
// their validity test. A 10 x 6 DXT1 level takes 3 x 2 blocks, 48 bytes.
size_t TexLevelBytes(TexFormat f, int w, int h) {
  if (h < 1 || h > kTexMaxSide) return 0;
  size_t pitch = TexRowPitch(f, w);
  if (TexFormatCompressed(f)) return pitch * static_cast<size_t>((h + 3) / 4);
  return pitch * static_cast<size_t>(h);
}

// Counts down to 1 x 1, the shorter side waiting at 1: 8 x 2, 4 x 1, 2 x 1, 1 x 1 makes 4 levels.
int TexFullChainLevels(int w, int h) {
  int n = 1;
  while (w > 1 || h > 1) {
    w = std::max(1, w / 2);
    h = std::max(1, h / 2);
    ++n;
  }
  return n;
}

// The shift rounds down like the repeated halving in TexFullChainLevels and TexHalveImage, so
// sizes computed either way agree.
int TexData::LevelWidth(int level) const { return std::max(1, width >> level); }
int TexData::LevelHeight(int level) const { return std::max(1, height >> level); }

// Averages 2 x 2 pixels, each channel on its own, alpha included. An odd side above 1 loses its
// last row or column: width 5 becomes 2 and column 4 is not read.
RgbaImage TexHalveImage(const RgbaImage& src) {
  RgbaImage dst;
  int w = std::max(1, src.width / 2);
  int h = std::max(1, src.height / 2);
  dst.Resize(w, h);
  for (int y = 0; y < h; ++y) {
    int y0 = std::min(src.height - 1, y * 2);
    // The clamp matters when a side is already 1: the same row is then read twice and the average
    // stays right.
    int y1 = std::min(src.height - 1, y * 2 + 1);
    for (int x = 0; x < w; ++x) {
      int x0 = std::min(src.width - 1, x * 2);
      int x1 = std::min(src.width - 1, x * 2 + 1);
      const uint8_t* a = src.At(x0, y0);
      const uint8_t* b = src.At(x1, y0);
      const uint8_t* c = src.At(x0, y1);
      const uint8_t* d = src.At(x1, y1);
      uint8_t* o = dst.At(x, y);
      // Adding 2 rounds to nearest: a sum of 7 gives 2 rather than 1.
      for (int k = 0; k < 4; ++k) o[k] = static_cast<uint8_t>((a[k] + b[k] + c[k] + d[k] + 2) / 4);
    }
  }
  return dst;
}

std::vector<uint8_t> TexEncodeLevel(const RgbaImage& img, TexFormat f) {
  std::vector<uint8_t> out;
  size_t bytes = TexLevelBytes(f, img.width, img.height);
  // The buffer must match the picture's size exactly, since the loops below trust width and height
  // alone.
  if (bytes == 0 || img.rgba.size() != static_cast<size_t>(img.width) * img.height * 4) return out;
  out.resize(bytes);
  if (TexFormatCompressed(f)) {
    squish::CompressImage(img.rgba.data(), img.width, img.height, out.data(), SquishFlags(f));
    return out;
  }
  const size_t n = static_cast<size_t>(img.width) * img.height;
  const uint8_t* s = img.rgba.data();
  uint8_t* d = out.data();
  for (size_t i = 0; i < n; ++i, s += 4) {
    uint32_t r = s[0], g = s[1], b = s[2], a = s[3];
    switch (f) {
      case TEXFMT_R8G8B8:
        // The 24 and 32 bit formats lie in memory as blue, green, red, the reverse of the RGBA
        // source.
        d[0] = static_cast<uint8_t>(b);
        d[1] = static_cast<uint8_t>(g);
        d[2] = static_cast<uint8_t>(r);
        d += 3;
        break;
      case TEXFMT_A8R8G8B8:
      case TEXFMT_X8R8G8B8:
        d[0] = static_cast<uint8_t>(b);
        d[1] = static_cast<uint8_t>(g);
        d[2] = static_cast<uint8_t>(r);
        d[3] = static_cast<uint8_t>(f == TEXFMT_A8R8G8B8 ? a : 0xFF);
        d += 4;
        break;
      case TEXFMT_R5G6B5:
        // Red 255, green 128, blue 0 packs to 0xF800 | 0x0400 = 0xFC00, stored as 00 FC.
        Put16(d, ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
        d += 2;
        break;
      case TEXFMT_X1R5G5B5:
      case TEXFMT_A1R5G5B5:
        // One-bit alpha is set from 128 upwards; the format without alpha gets its spare bit set.
        Put16(d, ((f == TEXFMT_A1R5G5B5 ? a >> 7 : 1u) << 15) | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
        d += 2;
        break;
      case TEXFMT_A4R4G4B4:
        Put16(d, ((a >> 4) << 12) | ((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4));
        d += 2;
        break;
      case TEXFMT_L8:
        *d++ = static_cast<uint8_t>((54 * r + 183 * g + 19 * b + 128) >> 8);
        break;
      default:
        out.clear();
        return out;
    }
  }
  return out;
}

bool TexDecodeLevel(const uint8_t* data, size_t size, TexFormat f, int w, int h, RgbaImage* out) {
  // Unknown formats also yield 0 bytes, so they are refused here before *out is resized.
  size_t bytes = TexLevelBytes(f, w, h);
  if (bytes == 0 || !data || size < bytes) return false;
  out->Resize(w, h);
  if (TexFormatCompressed(f)) {
    squish::DecompressImage(out->rgba.data(), w, h, data, f == TEXFMT_DXT1 ? squish::kDxt1 : squish::kDxt3);
    return true;
  }
  const size_t n = static_cast<size_t>(w) * h;
  const uint8_t* s = data;
  uint8_t* d = out->rgba.data();
  for (size_t i = 0; i < n; ++i, d += 4) {
    uint32_t v;
    switch (f) {
      case TEXFMT_R8G8B8:
        d[0] = s[2], d[1] = s[1], d[2] = s[0], d[3] = 255;
        s += 3;
        break;
      case TEXFMT_A8R8G8B8:
      case TEXFMT_X8R8G8B8:
        d[0] = s[2], d[1] = s[1], d[2] = s[0], d[3] = f == TEXFMT_A8R8G8B8 ? s[3] : 255;
        s += 4;
        break;
      case TEXFMT_R5G6B5:
        v = Get16(s);
        d[0] = Expand(v >> 11, 5), d[1] = Expand(v >> 5, 6), d[2] = Expand(v, 5), d[3] = 255;
        s += 2;
        break;
      case TEXFMT_X1R5G5B5:
      case TEXFMT_A1R5G5B5:
        v = Get16(s);
        d[0] = Expand(v >> 10, 5), d[1] = Expand(v >> 5, 5), d[2] = Expand(v, 5);
        // The single alpha bit becomes 0 or 255, so intermediate alpha does not survive an encode
        // and decode.
        d[3] = f == TEXFMT_A1R5G5B5 ? ((v & 0x8000) ? 255 : 0) : 255;
        s += 2;
        break;
      case TEXFMT_A4R4G4B4:
        v = Get16(s);
        d[0] = Expand(v >> 8, 4), d[1] = Expand(v >> 4, 4), d[2] = Expand(v, 4), d[3] = Expand(v >> 12, 4);
        s += 2;
        break;
      case TEXFMT_L8:
        d[0] = d[1] = d[2] = *s++;
        d[3] = 255;
        break;
      default:
        return false;
    }
  }
  return true;
}

bool TexBuildFromImage(const RgbaImage& img, TexFormat f, int levels, TexData* out) {
  if (!TexFormatKnown(f) || TexLevelBytes(f, img.width, img.height) == 0) return false;
  int full = TexFullChainLevels(img.width, img.height);
  if (levels <= 0 || levels > full) levels = full;
  TexData t;
  t.format = f;
  t.width = img.width;
  t.height = img.height;
  t.levels.reserve(levels);
  RgbaImage cur = img;
  for (int i = 0; i < levels; ++i) {
    // Each level is halved from the unencoded picture before it, so losses from packing or
    // compression do not add up down the chain.
    if (i > 0) cur = TexHalveImage(cur);
    t.levels.push_back(TexEncodeLevel(cur, f));
    if (t.levels.back().empty()) return false;
  }
  *out = std::move(t);
  return true;
}

// Fills each output level from the cheapest exact source: copied bytes when format and size match,
// else the decoded source level, else a halving of the level before.
bool TexConvert(const TexData& src, TexFormat f, int levels, bool halfSize, TexData* out) {
  if (src.levels.empty() || !TexFormatKnown(f)) return false;
  const int first = halfSize ? 1 : 0;
  const int w = halfSize ? std::max(1, src.width / 2) : src.width;
  const int h = halfSize ? std::max(1, src.height / 2) : src.height;
  int full = TexFullChainLevels(w, h);
  if (levels <= 0 || levels > full) levels = full;
  TexData t;
  t.format = f;
  t.width = w;
  t.height = h;
  RgbaImage cur;  // the picture of the level made last, when decoded
  bool haveCur = false;
  for (int i = 0; i < levels; ++i) {
    const int lw = std::max(1, w >> i), lh = std::max(1, h >> i);
    // Half size shifts the chain by one: a 256 x 256 source with 3 levels gives 128 and 64 from
    // its levels 1 and 2, and the smaller ones are generated.
    const int si = first + i;
    const bool inSource = si < src.LevelCount() && src.LevelWidth(si) == lw && src.LevelHeight(si) == lh;
    if (inSource && src.format == f && src.levels[si].size() >= TexLevelBytes(f, lw, lh)) {
      // Same format and size: the bytes are kept exactly.
      t.levels.emplace_back(src.levels[si].begin(), src.levels[si].begin() + TexLevelBytes(f, lw, lh));
      // cur does not hold the level just copied, so a following generated level must decode that
      // one first.
      haveCur = false;
      continue;
    }
    if (inSource) {
      if (!TexDecodeLevel(src.levels[si].data(), src.levels[si].size(), src.format, lw, lh, &cur)) return false;
    } else if (haveCur) {
      cur = TexHalveImage(cur);
    } else if (i > 0) {
      // The previous level was copied as bytes, so it is unpacked from the output, in format f, to
      // be halved.
      if (!TexDecodeLevel(t.levels[i - 1].data(), t.levels[i - 1].size(), f, std::max(1, w >> (i - 1)),
                          std::max(1, h >> (i - 1)), &cur))
        return false;
      cur = TexHalveImage(cur);
    } else {
      // Level 0 below the source's chain: halve the source's last level.
      const int last = src.LevelCount() - 1;
      // Happens for half size with a one-level source: a lone 64 x 64 level is decoded and halved
      // once to 32 x 32.
      if (!TexDecodeLevel(src.levels[last].data(), src.levels[last].size(), src.format, src.LevelWidth(last),
                          src.LevelHeight(last), &cur))
        return false;
      while (cur.width > lw || cur.height > lh) cur = TexHalveImage(cur);
      if (cur.width != lw || cur.height != lh) return false;
    }
    haveCur = true;
    t.levels.push_back(TexEncodeLevel(cur, f));
    if (t.levels.back().empty()) return false;
  }
  *out = std::move(t);
  return true;
}

bool TexDecodeJpeg(const uint8_t* data, size_t size, RgbaImage* out, std::string* err) {
  auto fail = [&](const char* why) {
    if (err) *err = why;
    return false;
  };
  if (!data || size < 4 || data[0] != 0xFF || data[1] != 0xD8) return fail("not a JPEG file");
  // Keeps the size within a 32-bit unsigned long, so the casts below lose nothing.
  if (size > 0x7FFFFFFFu) return fail("JPEG file too large");
  tjhandle h = tjInitDecompress();
  if (!h) return fail("JPEG decoder not available");
  int w = 0, ht = 0, sub = 0, space = 0;
  if (tjDecompressHeader3(h, data, static_cast<unsigned long>(size), &w, &ht, &sub, &space) != 0) {
    tjDestroy(h);
    return fail("bad JPEG header");
  }
  // Checked from the header alone, before memory for the pixels is allocated.
  if (w < 1 || ht < 1 || w > kTexMaxSide || ht > kTexMaxSide) {
    tjDestroy(h);
    return fail("JPEG picture size out of range");
  }
  RgbaImage img;
  img.Resize(w, ht);
  // A damaged or cut-off stream decodes what it can and reports an error;
  // the picture is refused then rather than shown half grey.
  int rc = tjDecompress2(h, data, static_cast<unsigned long>(size), img.rgba.data(), w, 0, ht, TJPF_RGBA,
                         TJFLAG_ACCURATEDCT | TJFLAG_STOPONWARNING);
  // Destroyed before the result is tested, so both outcomes free the decoder.
  tjDestroy(h);
  if (rc != 0) return fail("bad JPEG data");
  *out = std::move(img);
  return true;
}

bool TexFromFileImage(const uint8_t* data, size_t size, TexFormat format, int levels, bool halfSize, TexData* out,
                      std::string* err) {
  if (!TexFormatKnown(format)) {
    if (err) *err = "unknown texture format";
    return false;
  }
  if (data && size >= 4 && data[0] == 'D' && data[1] == 'D' && data[2] == 'S' && data[3] == ' ') {
    TexData file;
    if (!DdsRead(data, size, &file, err)) return false;
    // TexConvert still clamps this count: a full 9-level 256 x 256 file loaded at half size ends
    // with 8 levels.
    if (levels == kTexLevelsFromFile) levels = file.LevelCount();
    if (!TexConvert(file, format, levels, halfSize, out)) {
      if (err) *err = "DDS conversion failed";
      return false;
    }
    return true;
  }
  RgbaImage img;
  if (!TexDecodeJpeg(data, size, &img, err)) return false;
  if (halfSize) img = TexHalveImage(img);
  // A JPEG holds a single picture, so its own level count is 1; mipmaps are made only when the
  // caller asks for them.
  if (levels == kTexLevelsFromFile) levels = 1;
  if (!TexBuildFromImage(img, format, levels, out)) {
    if (err) *err = "texture conversion failed";
    return false;
  }
  return true;
}
