/*
 * Converts colours between packed 16-bit pixels, four-byte colour words and data files, holds the
 * interface palette, and compares, saves and loads car colour sets. Save and Load wrap Write and
 * Read in a versioned file, and these pass the colours on to WriteRgba and ReadRgba byte by byte,
 * so both sides must keep the same field order. Read also limits what it takes in, so a set can
 * come back different from the one written.
 */
#include "base/colours.h"

#include <algorithm>
#include <cstring>

// Each channel ends up in the top five bits of its byte with the low three zero. The mask drops
// green's sixth bit, so 0xFFFF unpacks to 248, 248, 248 rather than 255.
void Unpack565(uint32_t p, uint8_t* r, uint8_t* g, uint8_t* b) {
  *r = static_cast<uint8_t>((p >> 8) & 0xF8);
  *g = static_cast<uint8_t>((p >> 3) & 0xF8);
  *b = static_cast<uint8_t>((p & 31) * 8);
}

void Unpack555(uint32_t p, uint8_t* r, uint8_t* g, uint8_t* b) {
  *r = static_cast<uint8_t>((p >> 7) & 0xF8);
  *g = static_cast<uint8_t>((p >> 2) & 0xF8);
  *b = static_cast<uint8_t>((p & 31) * 8);
}

void SetRgb(uint8_t* c, uint8_t r, uint8_t g, uint8_t b) {
  c[0] = r;
  c[1] = g;
  c[2] = b;
  c[3] = 0;
}

void SetRgb(uint32_t* c, uint8_t r, uint8_t g, uint8_t b) { *c = MakeColourWord(r, g, b); }

void ReadRgba(uint8_t* c, DataFile& file) {
  for (int i = 0; i < 4; ++i) c[i] = static_cast<uint8_t>(file.ReadU8());
}

void WriteRgba(const uint8_t* c, DataFile& file) {
  for (int i = 0; i < 4; ++i) file.WriteU8(c[i]);
}

// ---------------------------------------------------------------------------


uint32_t (*gMakeColour)(uint32_t) = RgbToArgb;

namespace {
constexpr UiPalette kPalette = {
    MakeColourWord(0, 0, 0),       MakeColourWord(255, 0, 0),     MakeColourWord(0, 255, 0),
    MakeColourWord(255, 255, 0),   MakeColourWord(0, 0, 255),     MakeColourWord(255, 0, 255),
    MakeColourWord(0, 255, 255),   MakeColourWord(255, 255, 255), MakeColourWord(148, 148, 148),
    MakeColourWord(250, 140, 120), MakeColourWord(160, 255, 160), MakeColourWord(255, 255, 160),
    MakeColourWord(160, 160, 255), MakeColourWord(250, 160, 250), MakeColourWord(160, 250, 250),
    MakeColourWord(255, 160, 60),  MakeColourWord(255, 210, 160), MakeColourWord(255, 200, 80),
    MakeColourWord(200, 200, 200), MakeColourWord(32, 32, 32),    MakeColourWord(230, 110, 90),
    MakeColourWord(100, 220, 60),  MakeColourWord(120, 150, 220),
};
}  // namespace

UiPalette gUiPalette = kPalette;

void InitUiPalette() { gUiPalette = kPalette; }

uint32_t UiPaletteFailureColour() { return gUiPalette.lightRed; }

// ---------------------------------------------------------------------------

int CarColours::Differs(const CarColours& a, const CarColours& b) {
  // Compares whole 16-byte fields, so name bytes after a terminator and the flag byte of each
  // colour count as differences too.
  return std::memcmp(a.name, b.name, 16) != 0 || std::memcmp(a.body, b.body, 16) != 0 ||
                 std::memcmp(a.wheel, b.wheel, 16) != 0
             ? 1
             : 0;
}

void CarColours::Write(const CarColours& c, DataFile& file) {
  file.WriteBytes(c.name, 16);
  for (const auto& w : c.body) WriteRgba(w, file);
  for (const auto& w : c.wheel) WriteRgba(w, file);
}

void CarColours::Read(CarColours* c, DataFile& file) {
  for (char& ch : c->name) {
    const int v = file.ReadU8();
    // A dot in the file stands for a zero byte. A name that fills the 16 bytes has no terminator.
    ch = v == '.' ? 0 : static_cast<char>(v);
  }
  auto readWord = [&](uint8_t* w) {
    ReadRgba(w, file);
    // Keeps red, green and blue within 10..160 (0 becomes 10, 255 becomes 160); the fourth byte
    // passes unchanged.
    for (int k = 0; k < 3; ++k) w[k] = static_cast<uint8_t>(std::clamp<int>(w[k], 10, 160));
  };
  for (auto& w : c->body) readWord(w);
  for (auto& w : c->wheel) readWord(w);
}

int CarColours::Save(const CarColours& c, const char* path) {
  DataFile f;
  f.OpenWrite(nullptr, path ? path : "", "VTLCFG", kCarColourFileVersion);
  if (!f.IsOpen()) return 0;
  Write(c, f);
  return f.Close() ? 1 : 0;
}

int CarColours::Load(CarColours* c, const char* path) {
  DataFile f;
  int32_t version = 0;
  f.OpenRead(nullptr, path ? path : "", "VTLCFG", version, kCarColourFileVersion, false);
  if (!f.IsOpen()) return 0;
  Read(c, f);
  f.Close();
  return 1;
}
