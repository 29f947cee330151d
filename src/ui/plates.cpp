/*
 * Draws a plate text of eight bytes into the software canvas, centred and shrunk to fit.
 * PrintPlate measures the whole text first, then walks it byte by byte, where caret codes change
 * colour or code page and the other characters are rasterised as glyph outlines. It borrows the
 * font's global stroke steps and code page table and puts both back at the end.
 */
#include "ui/plates.h"

#include <cstring>

#include "gfx/raster.h"
#include "ui/font.h"
#include "ui/frame.h"

namespace {

// Code-page letters after a caret, tables 0 to 6.
int CodePageLetter(char c) {
  // The position is the table number: L gives 0 and G gives 6. A zero byte is kept out because
  // strchr would find the string's own end and give 7.
  static const char kLetters[] = "LETBJCG";
  const char* p = c ? std::strchr(kLetters, c) : nullptr;
  return p ? static_cast<int>(p - kLetters) : -1;
}

uint16_t Pixel(int r, int g, int b) {
  return gSoftwareTarget.colourMaker ? gSoftwareTarget.colourMaker(static_cast<uint32_t>(r), static_cast<uint32_t>(g),
                                                                  static_cast<uint32_t>(b))
                                     : 0;
}

}  // namespace

void FontPlateText::PrintPlate(const char text[8], float top) {
  // Plate texts come from other players: exactly eight bytes.
  char t[9];
  // The eight bytes need not hold a zero, so one is added for the measuring.
  std::memcpy(t, text, 8);
  t[8] = 0;
  const float canvasHalf = static_cast<float>(gSoftwareTarget.width) / 2.0f;
  if (canvasHalf <= 0) return;
  float size = 116.0f / canvasHalf;
  const float height = 116.0f / (static_cast<float>(gSoftwareTarget.height) / 2.0f);
  const int32_t savedSteps = gGlyphStrokeSteps;
  const CodePageTable* savedTable = gCurrentCodePageTable;
  gGlyphStrokeSteps = 7;
  // The measure follows the interface's text scale; the plate is drawn at 1.0.
  const float textScale = InterfaceScale().textScale > 0 ? InterfaceScale().textScale : 1.0f;
  float width = MeasureText(t, size, 0) / textScale;
  float heightUsed = height;
  // Size and height shrink by the same factor, which keeps the letters' shape: a width of 2.375
  // scales both by 0.8, and the text then starts at x -0.95.
  if (width > 1.9f) {
    size *= 1.9f / width;
    heightUsed *= 1.9f / width;
    width = 1.9f;
  }
  SelectCodePage(0);
  float x = -width / 2.0f;
  uint16_t colour = Pixel(0, 0, 0);
  for (int i = 0; i < 8 && t[i]; ++i) {
    unsigned char c = static_cast<unsigned char>(t[i]);
    // A caret with nothing behind it is drawn as a character.
    if (c == '^' && i + 1 < 8 && t[i + 1]) {
      const char e = t[++i];
      if (e >= '0' && e <= '7') {
        const int d = e - '0';
        // The digit's bits are red, green and blue from the lowest up, so 3 gives yellow and 6
        // cyan.
        colour = Pixel(d & 1 ? 255 : 0, d & 2 ? 255 : 0, d & 4 ? 255 : 0);
        continue;
      }
      if (e == '8' || e == ':') {
        colour = Pixel(0, 0, 0);
        SelectCodePage(0);
        continue;
      }
      if (e == '9') {
        colour = Pixel(0, 0, 0);
        continue;
      }
      if (const int page = CodePageLetter(e); page >= 0) {
        SelectCodePage(page);
        continue;
      }
      c = static_cast<unsigned char>(DecodeTextEscape(e));
    }
    if (c < 32 || !gCurrentCodePageTable) continue;
    const CodePageEntry& entry = gCurrentCodePageTable->entries[c - 32];
    const FontGlyph& g = gFontGlyphs[entry.glyph < kFontGlyphCount ? entry.glyph : 0];
    FontGlyph::Rasterise(g, x, top, size, heightUsed, colour);
    if (entry.accent && entry.accent < kFontGlyphCount)
      FontGlyph::Rasterise(gFontGlyphs[entry.accent], x, top - (entry.placement ? 0.15f * heightUsed : 0.0f),
                           size, heightUsed, colour);
    // The accent does not move the pen. An advance of 4.35 at size 0.7 moves it by 5 * 0.7 / 7 =
    // 0.5.
    x += (g.advance + 0.65f) * size / 7.0f;
  }
  gGlyphStrokeSteps = savedSteps;
  gCurrentCodePageTable = savedTable;
}

FontPlateText& ProgramPlateText() {
  static FontPlateText printer;
  return printer;
}

void FontPlateText::DrawWorldText(const char* text, float x, float y, float z, float size, float height,
                                  uint32_t colour, bool mirrored) {
  ::DrawWorldText(text, x, y, z, size, height, colour, mirrored ? 1 : 0, 0);
}
