// Drawing of the interface element list over the scene, in two passes
// (boxes, then texts and glyphs), and the framed-box, rectangle and colour
// operations that go with it (also used by the in-race displays).
#pragma once

#include <cstdint>

#include "ui/buttons.h"

// The whole element list (called by DrawMessagesAndInterface).
void DrawInterface();
// One nine-slice framed box: "SMLBALPHA" for small boxes, "BUTTALPHA" for
// the others; mode 2 and 3 are opaque.
void DrawButtonBox(const UiColour* colour, int pressed, float x0, float y0, float x1, float y1, int mode,
                   int bigOpacity);
// The same with alpha blending around it and the batch flushed.
void DrawButtonBoxBlended(const UiColour* colour, int pressed, float x0, float y0, float x1, float y1, int mode,
                          int bigOpacity);
void DrawSolidRect(float x0, float y0, float x1, float y1, uint32_t argb);
void FlushQuadBatch();
// 0xAARRGGBB; alpha from the button opacity word when translucent, else 0xFF.
uint32_t MakeUiColour(int r, int g, int b, int translucent);
// A colour record as an opaque ARGB word.
uint32_t UiColourArgb(const UiColour* c, uint32_t alpha);

// The text services of the font, reached through these few calls.
int UiCodePageIndex();          // code page of the current translation
int UiKeyboardCodePageIndex();  // code page of the keyboard
void UiSetKeyboardCodePage(int index);
const char* UiCodePageName(int index);  // the 7 table names
float UiMeasureText(const char* text, float size, int codePage);
// size: glyph size (half the text height); height: the line height.
void UiDrawText(const char* text, float x, float y, float size, float height, uint32_t argb, int caret,
                int codePage, int italic);
void UiDrawGlyph(int glyph, float x, float y, float size, float height, uint32_t argb);
float UiGlyphAdvance(int glyph, float size);
// 1 when a character reads the same glyph in both code-page tables.
int UiCodePageEntriesEqual(uint8_t c, int tableA, int tableB);
// The glyph of a character in a table (95 marks a missing glyph), -1 none.
int UiGlyphOf(uint8_t c, int table);
// The accent glyph drawn over a character (-1 none) and whether it sits at
// the top of the line.
int UiAccentOf(uint8_t c, int table, int* atTop);
void UiFlushGlyphs();
