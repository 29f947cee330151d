/*
 * Converts between DDS file images and TexData. Reading checks the header, finds the pixel format
 * by FourCC or by bit count and masks, and then cuts the remaining bytes into mip levels. Writing
 * validates the texture first and then appends 32 header words and the levels in the same order.
 * Both directions share kLayouts, so a plain format added there can be read and written alike.
 */
#include "gfx/dds.h"

#include <algorithm>

namespace {

// Surface description flags.
constexpr uint32_t DDSD_CAPS = 0x1;
constexpr uint32_t DDSD_HEIGHT = 0x2;
constexpr uint32_t DDSD_WIDTH = 0x4;
constexpr uint32_t DDSD_PITCH = 0x8;
constexpr uint32_t DDSD_PIXELFORMAT = 0x1000;
constexpr uint32_t DDSD_MIPMAPCOUNT = 0x20000;
constexpr uint32_t DDSD_LINEARSIZE = 0x80000;
constexpr uint32_t DDSD_DEPTH = 0x800000;
// Pixel format flags.
constexpr uint32_t DDPF_ALPHAPIXELS = 0x1;
constexpr uint32_t DDPF_FOURCC = 0x4;
constexpr uint32_t DDPF_RGB = 0x40;
constexpr uint32_t DDPF_LUMINANCE = 0x20000;
// Capabilities.
constexpr uint32_t DDSCAPS_COMPLEX = 0x8;
constexpr uint32_t DDSCAPS_TEXTURE = 0x1000;
constexpr uint32_t DDSCAPS_MIPMAP = 0x400000;
constexpr uint32_t DDSCAPS2_CUBEMAP = 0x200;
constexpr uint32_t DDSCAPS2_VOLUME = 0x200000;

// One uncompressed format: its pixel-format flags, bits per pixel and channel masks. For luminance
// the red mask holds the grey channel.
struct PixelLayout {
  TexFormat format;
  uint32_t flags, bits, r, g, b, a;
};
// The plain layouts, as written; reading matches bit count and masks.
constexpr PixelLayout kLayouts[] = {
    {TEXFMT_A8R8G8B8, DDPF_RGB | DDPF_ALPHAPIXELS, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000},
    {TEXFMT_X8R8G8B8, DDPF_RGB, 32, 0xFF0000, 0xFF00, 0xFF, 0},
    {TEXFMT_R8G8B8, DDPF_RGB, 24, 0xFF0000, 0xFF00, 0xFF, 0},
    {TEXFMT_R5G6B5, DDPF_RGB, 16, 0xF800, 0x07E0, 0x001F, 0},
    {TEXFMT_A1R5G5B5, DDPF_RGB | DDPF_ALPHAPIXELS, 16, 0x7C00, 0x03E0, 0x001F, 0x8000},
    {TEXFMT_X1R5G5B5, DDPF_RGB, 16, 0x7C00, 0x03E0, 0x001F, 0},
    {TEXFMT_A4R4G4B4, DDPF_RGB | DDPF_ALPHAPIXELS, 16, 0x0F00, 0x00F0, 0x000F, 0xF000},
    {TEXFMT_L8, DDPF_LUMINANCE, 8, 0xFF, 0, 0, 0},
};

// Assembles the little-endian word byte by byte, so neither alignment nor the host's byte order
// matters. The top byte is cast because shifting it as an int could reach the sign bit.
uint32_t Word(const uint8_t* p, size_t index) {
  p += index * 4;
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

void PutWord(std::vector<uint8_t>* out, uint32_t v) {
  out->push_back(static_cast<uint8_t>(v));
  out->push_back(static_cast<uint8_t>(v >> 8));
  out->push_back(static_cast<uint8_t>(v >> 16));
  out->push_back(static_cast<uint8_t>(v >> 24));
}

// Returns false so that a check can report and leave in one statement; err may be null.
bool Fail(std::string* err, const char* why) {
  if (err) *err = why;
  return false;
}

}  // namespace

// Works on a local TexData and hands it over only at the end, so *out is untouched when any check
// fails.
bool DdsRead(const uint8_t* data, size_t size, TexData* out, std::string* err) {
  if (!data || size < kDdsFileHeaderBytes) return Fail(err, "DDS file too short");
  // Word indexes in the file: 0 magic, 1 size, 2 flags, 3 height, 4 width,
  // 5 pitch or linear size, 6 depth, 7 mip count, 8-18 reserved, 19-26 pixel
  // format, 27-30 caps, 31 reserved.
  if (Word(data, 0) != kDdsMagic) return Fail(err, "not a DDS file");
  if (Word(data, 1) != kDdsHeaderSize || Word(data, 19) != 32) return Fail(err, "bad DDS header size");
  const uint32_t flags = Word(data, 2);
  const uint32_t height = Word(data, 3), width = Word(data, 4);
  // Limits both sides before they are cast to int and used in size calculations.
  if (width < 1 || height < 1 || width > static_cast<uint32_t>(kTexMaxSide) ||
      height > static_cast<uint32_t>(kTexMaxSide))
    return Fail(err, "DDS size out of range");
  // A depth of 1 is still a plain 2-D picture and passes.
  if ((flags & DDSD_DEPTH) && Word(data, 6) > 1) return Fail(err, "DDS volume textures are not supported");
  if (Word(data, 28) & (DDSCAPS2_CUBEMAP | DDSCAPS2_VOLUME)) return Fail(err, "DDS cube and volume textures are not supported");
  uint32_t mips = Word(data, 7);
  // Without the flag the count word means nothing, and some images store 0; both mean the top
  // level alone.
  if (!(flags & DDSD_MIPMAPCOUNT) || mips == 0) mips = 1;
  const int w = static_cast<int>(width), h = static_cast<int>(height);
  // Keeps level sizes meaningful: a 256 x 256 texture has at most 9 levels, down to 1 x 1.
  if (mips > static_cast<uint32_t>(TexFullChainLevels(w, h))) return Fail(err, "DDS mip count too large for its size");

  const uint32_t pfFlags = Word(data, 20);
  TexFormat format = TEXFMT_UNKNOWN;
  if (pfFlags & DDPF_FOURCC) {
    uint32_t cc = Word(data, 21);
    // The TEXFMT values of the compressed formats are the FourCC codes themselves, so the word is
    // stored unchanged.
    if (cc == TEXFMT_DXT1 || cc == TEXFMT_DXT3) format = cc;
  } else {
    const uint32_t bits = Word(data, 22), r = Word(data, 23), g = Word(data, 24), b = Word(data, 25);
    // The alpha mask counts only when its flag is set; otherwise stray bits there would keep an
    // X8R8G8B8 image from matching.
    const uint32_t a = (pfFlags & DDPF_ALPHAPIXELS) ? Word(data, 26) : 0;
    for (const PixelLayout& l : kLayouts) {
      bool kindMatches = (l.flags & DDPF_LUMINANCE) ? (pfFlags & DDPF_LUMINANCE) != 0 : (pfFlags & DDPF_RGB) != 0;
      if (kindMatches && l.bits == bits && l.r == r && l.g == g && l.b == b && l.a == a) {
        format = l.format;
        break;
      }
    }
  }
  if (format == TEXFMT_UNKNOWN) return Fail(err, "DDS pixel format not supported");

  TexData t;
  t.format = format;
  t.width = w;
  t.height = h;
  size_t pos = kDdsFileHeaderBytes;
  for (uint32_t i = 0; i < mips; ++i) {
    size_t bytes = TexLevelBytes(format, t.LevelWidth(static_cast<int>(i)), t.LevelHeight(static_cast<int>(i)));
    // Comparing with size - pos avoids an overflowing sum; pos starts at 128, within the checked
    // size, and never passes the end. Bytes left after the last level are ignored.
    if (bytes == 0 || bytes > size - pos) return Fail(err, "DDS file shorter than its levels");
    t.levels.emplace_back(data + pos, data + pos + bytes);
    pos += bytes;
  }
  *out = std::move(t);
  return true;
}

// The checks all come before the first PutWord, so a false return leaves *out as it was.
bool DdsWrite(const TexData& tex, std::vector<uint8_t>* out) {
  if (tex.levels.empty() || tex.LevelCount() > TexFullChainLevels(tex.width, tex.height)) return false;
  for (int i = 0; i < tex.LevelCount(); ++i) {
    size_t bytes = TexLevelBytes(tex.format, tex.LevelWidth(i), tex.LevelHeight(i));
    // The reader works out level sizes from the header, so a level of another length would shift
    // those after it.
    if (bytes == 0 || tex.levels[i].size() != bytes) return false;
  }
  const PixelLayout* layout = nullptr;
  for (const PixelLayout& l : kLayouts)
    if (l.format == tex.format) layout = &l;
  const bool compressed = TexFormatCompressed(tex.format);
  if (!compressed && !layout) return false;

  const bool chain = tex.LevelCount() > 1;
  uint32_t flags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
  // The word after the width is the byte size of the top level for compressed formats and the row
  // pitch for plain ones; this flag tells which.
  flags |= compressed ? DDSD_LINEARSIZE : DDSD_PITCH;
  if (chain) flags |= DDSD_MIPMAPCOUNT;
  PutWord(out, kDdsMagic);
  PutWord(out, kDdsHeaderSize);
  PutWord(out, flags);
  PutWord(out, static_cast<uint32_t>(tex.height));
  PutWord(out, static_cast<uint32_t>(tex.width));
  PutWord(out, static_cast<uint32_t>(compressed ? tex.levels[0].size() : TexRowPitch(tex.format, tex.width)));
  PutWord(out, 0);  // depth
  // 0 together with the missing flag reads back as one level.
  PutWord(out, chain ? static_cast<uint32_t>(tex.LevelCount()) : 0);
  for (int i = 0; i < 11; ++i) PutWord(out, 0);
  PutWord(out, 32);  // pixel format size
  // Both branches write seven words, which keeps the caps at word 27.
  if (compressed) {
    PutWord(out, DDPF_FOURCC);
    PutWord(out, tex.format);
    for (int i = 0; i < 5; ++i) PutWord(out, 0);
  } else {
    PutWord(out, layout->flags);
    PutWord(out, 0);
    PutWord(out, layout->bits);
    PutWord(out, layout->r);
    PutWord(out, layout->g);
    PutWord(out, layout->b);
    PutWord(out, layout->a);
  }
  PutWord(out, DDSCAPS_TEXTURE | (chain ? DDSCAPS_COMPLEX | DDSCAPS_MIPMAP : 0));
  // These four bring the header to 32 words, 128 bytes, where the levels start.
  for (int i = 0; i < 4; ++i) PutWord(out, 0);  // caps 2-4, reserved
  for (const std::vector<uint8_t>& level : tex.levels) out->insert(out->end(), level.begin(), level.end());
  return true;
}
