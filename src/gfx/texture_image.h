// Texture pictures on the processor side: the pixel formats of the layer,
// RGBA working images, level chains in a device format, and the conversions
// between them (block compression through libsquish, JPEG decoding through
// TurboJPEG). Nothing here touches the graphics device.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Pixel formats, numbered as the layer's format codes.
using TexFormat = uint32_t;
inline constexpr TexFormat TEXFMT_UNKNOWN = 0;
inline constexpr TexFormat TEXFMT_R8G8B8 = 20;
inline constexpr TexFormat TEXFMT_A8R8G8B8 = 21;
inline constexpr TexFormat TEXFMT_X8R8G8B8 = 22;
inline constexpr TexFormat TEXFMT_R5G6B5 = 23;
inline constexpr TexFormat TEXFMT_X1R5G5B5 = 24;
inline constexpr TexFormat TEXFMT_A1R5G5B5 = 25;
inline constexpr TexFormat TEXFMT_A4R4G4B4 = 26;
inline constexpr TexFormat TEXFMT_L8 = 50;
inline constexpr TexFormat TEXFMT_DXT1 = 0x31545844;  // "DXT1"
inline constexpr TexFormat TEXFMT_DXT3 = 0x33545844;  // "DXT3"

// Largest side of any texture the layer makes.
inline constexpr int kTexMaxSide = 4096;

bool TexFormatKnown(TexFormat f);
bool TexFormatCompressed(TexFormat f);
bool TexFormatHasAlpha(TexFormat f);
// Bytes of one level of w x h pixels (whole 4 x 4 blocks for DXT); 0 for an
// unknown format or a size outside 1..kTexMaxSide.
size_t TexLevelBytes(TexFormat f, int w, int h);
// Bytes of one row (one row of blocks for DXT).
size_t TexRowPitch(TexFormat f, int w);
// Levels of a full chain down to 1 x 1.
int TexFullChainLevels(int w, int h);

// A working picture: 4 bytes a pixel (red, green, blue, alpha), rows top to
// bottom.
struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;

  void Resize(int w, int h) {
    width = w;
    height = h;
    rgba.assign(static_cast<size_t>(w) * h * 4, 0);
  }
  uint8_t* At(int x, int y) { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
  const uint8_t* At(int x, int y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
};

// One texture's pixels in a device format: level 0 first, each level half the
// size of the one before (at least 1).
struct TexData {
  TexFormat format = TEXFMT_UNKNOWN;
  int width = 0;
  int height = 0;
  std::vector<std::vector<uint8_t>> levels;

  int LevelCount() const { return static_cast<int>(levels.size()); }
  int LevelWidth(int level) const;
  int LevelHeight(int level) const;
};

// Box filter to half size (each side at least 1).
RgbaImage TexHalveImage(const RgbaImage& src);

// Encodes an RGBA picture into one level of a format (colours cut to their top
// bits, greyscale from the usual luminance weights). Empty for a bad format.
std::vector<uint8_t> TexEncodeLevel(const RgbaImage& img, TexFormat f);
// Decodes one level back to RGBA (alpha 255 for formats without alpha).
// False when the bytes are too short for the size.
bool TexDecodeLevel(const uint8_t* data, size_t size, TexFormat f, int w, int h, RgbaImage* out);

// Builds a texture of `levels` levels (0 = full chain) from a picture, each
// further level the box-filtered half of the one before. False for a bad
// format or size.
bool TexBuildFromImage(const RgbaImage& img, TexFormat f, int levels, TexData* out);

// Converts a texture into another format and level count (0 = full chain),
// optionally at half size. Levels that already have the wanted format are
// kept as they are; missing ones are made from the level before.
bool TexConvert(const TexData& src, TexFormat f, int levels, bool halfSize, TexData* out);

// JPEG decoding. False with a reason for anything TurboJPEG refuses or a
// picture larger than kTexMaxSide on a side.
bool TexDecodeJpeg(const uint8_t* data, size_t size, RgbaImage* out, std::string* err);

// Creates texture pixels from a file image in memory (DDS or JPEG) in the
// format given, with `levels` levels (0 a full chain, kTexLevelsFromFile the
// file's own count), at half size when asked. False with a reason.
inline constexpr int kTexLevelsFromFile = -1;
bool TexFromFileImage(const uint8_t* data, size_t size, TexFormat format, int levels, bool halfSize, TexData* out,
                      std::string* err);
