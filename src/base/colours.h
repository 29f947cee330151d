// The colour values every layer shares: packing red, green and blue into the
// pixel and vertex formats, the fixed interface palette and the car colour
// sets with their colour files.
//
// A colour word is four bytes red, green, blue and a flag byte in that order,
// held in a uint32_t with red in the low byte (MakeColourWord).
#pragma once

#include <cstdint>

#include "base/datafile.h"
#include "base/keyedtext.h"

// ---------------------------------------------------------------------------
// Packers

inline constexpr uint32_t RgbToArgb(uint32_t r, uint32_t g, uint32_t b) {
  return 0xFF000000u + (r & 0xFF) * 65536u + (g & 0xFF) * 256u + (b & 0xFF);
}
inline constexpr uint32_t RgbToXrgb(uint32_t r, uint32_t g, uint32_t b) {
  return (r & 0xFF) * 65536u + (g & 0xFF) * 256u + (b & 0xFF);
}
inline constexpr uint16_t RgbTo565(uint32_t r, uint32_t g, uint32_t b) {
  return static_cast<uint16_t>(((r & 0xF8) << 8) | ((g & 0xFC) << 3) | ((b & 0xFF) >> 3));
}
inline constexpr uint16_t RgbTo555(uint32_t r, uint32_t g, uint32_t b) {
  return static_cast<uint16_t>(((r & 0xF8) << 7) | ((g & 0xF8) << 2) | ((b & 0xFF) >> 3));
}
// A colour word as opaque 0xFFRRGGBB.
inline constexpr uint32_t RgbToArgb(uint32_t colourWord) {
  return 0xFF000000u | (colourWord & 0xFFu) << 16 | (colourWord & 0xFF00u) | ((colourWord >> 16) & 0xFFu);
}
// The packer through which the interface turns colour words into ARGB
// words; it always holds RgbToArgb.
extern uint32_t (*gMakeColour)(uint32_t colourWord);

void Unpack565(uint32_t p, uint8_t* r, uint8_t* g, uint8_t* b);
void Unpack555(uint32_t p, uint8_t* r, uint8_t* g, uint8_t* b);

// Writes r, g, b and a zero fourth byte.
void SetRgb(uint8_t* colourWord, uint8_t r, uint8_t g, uint8_t b);
void SetRgb(uint32_t* colourWord, uint8_t r, uint8_t g, uint8_t b);
// The four bytes in order.
void ReadRgba(uint8_t* colourWord, DataFile& file);
void WriteRgba(const uint8_t* colourWord, DataFile& file);

// ---------------------------------------------------------------------------
// Interface palette (colour words, fourth byte 0)

struct UiPalette {
  uint32_t black, red, green, yellow, blue, magenta, cyan, white, grey, lightRed, lightGreen, lightYellow, lightBlue,
      lightMagenta, lightCyan, orange, lightOrange, gold, lightGrey, darkGrey, brick, lime, steelBlue;
};
inline constexpr int kUiPaletteSize = 23;
extern UiPalette gUiPalette;  // holds the fixed colours from program start
void InitUiPalette();
// Light red, the failure colour of message lines.
uint32_t UiPaletteFailureColour();

// ---------------------------------------------------------------------------
// Car colour sets

inline constexpr int kCarColourFileVersion = 251;

struct CarColours {
  char name[16] = {};
  uint8_t body[4][4] = {};   // M1..M4
  uint8_t wheel[4][4] = {};  // M1..M4

  static int Differs(const CarColours& a, const CarColours& b);
  static int Save(const CarColours& colours, const char* path);
  static int Load(CarColours* colours, const char* path);
  static void Write(const CarColours& colours, DataFile& file);
  static void Read(CarColours* colours, DataFile& file);
};
