// The program's one vector font: 448 glyphs read from "data\abc\vtl.abc"
// (QMCHAR, versions 246 to 248), the code-page tables that map characters to
// glyphs, the caret markup, measuring and drawing text (screen, clipped,
// world-space and status-bitmap forms), the font textures the glyphs are
// rasterised into, and a few glyph-based drawing operations.
#pragma once

#include <cstdint>
#include <vector>

#include "base/containers.h"
#include "base/cubic.h"

inline constexpr int kFontGlyphCount = 448;
inline constexpr int kFontMaxUsableTables = 7;
inline constexpr int kFontCaretGlyph = 92;   // '|'
inline constexpr int kFontMissingGlyph = 95;  // the box of characters without a glyph
inline constexpr int kFontBitmapRows = 11;
inline constexpr int kFontVersionMin = 246, kFontVersionMax = 248;

struct GlyphEdge {
  uint32_t a, b;  // point indices
  float angle;    // atan2 of b - a
};

struct GlyphTriangle {
  uint32_t p[3];
};

struct FontGlyph;

struct GlyphStrokeSide {
  uint32_t unused;
  float angleA, angleB;  // radians: the side's bend at edge A and at edge B
  CubicSegmentF curve;   // position u(t) on the cross vector
};

struct GlyphStroke {
  uint32_t edgeA, edgeB, dirA, dirB;
  FloatPair S, E, VA, VB;  // the stroke frame
  GlyphStrokeSide side[2];

  // Frame and side curves from the glyph's points and edges (indices checked).
  void Prepare(const FontGlyph& glyph);
  // The two side points (0 and 1) at step k of n.
  void SidePoints(const FontGlyph& glyph, int k, int n, FloatPair out[2]) const;
};

struct FontGlyph : FloatPairTable {
  uint16_t edgeCount = 0, triangleCount = 0, strokeCount = 0;
  GlyphEdge* edges = nullptr;
  GlyphTriangle* triangles = nullptr;
  GlyphStroke* strokes = nullptr;
  int32_t bitmapWidth = 0;
  float advance = 0.0f;  // 7 units = the nominal glyph size
  int32_t texture = -1;  // font texture 0..2, -1 none
  float uLeft = 0, uRight = 0, vTop = 0, vBottom = 0;
  uint8_t bitmap[100] = {};  // 11 rows of bitmapWidth intensity bytes

  FontGlyph() = default;
  ~FontGlyph() override;
  // Frees the edge, triangle and stroke arrays and the points; clears the glyph.
  void Free() override;

  // Fills the glyph's outline into the software target (canvas units -1..1,
  // y downwards; x, y the cell's left edge and top).
  static void Rasterise(const FontGlyph& glyph, float x, float y, float widthScale, float heightScale,
                        uint16_t colour);
  // One glyph quad into the glyph batch.
  static void Draw(const FontGlyph& glyph, float x, float y, float size, float height, uint32_t colour);
};

extern FontGlyph gFontGlyphs[kFontGlyphCount];
extern int32_t gGlyphStrokeSteps;

struct CodePageEntry {
  uint16_t glyph;      // 0: nothing drawn (glyph 0's advance is used)
  uint8_t accent;      // 0: none
  uint8_t placement;   // 0: with the base glyph; else at the top of the line
};
struct CodePageTable {
  uint32_t codePage = 0;
  CodePageEntry entries[224] = {};  // characters 32..255
};
inline constexpr int kCodePageTableBytes = 900;

extern std::vector<CodePageTable> gCodePageTables;
extern int32_t gCodePageTableCount;  // tables in the file (table 7: the digit glyphs)
extern int32_t gUsableCodePageTables;  // min(count, 7): those the code-page searches and escapes use
inline constexpr int kDigitGlyphTable = 7;  // texts raised by 112 (and gauge digits by 96) are drawn with it
extern const CodePageTable* gCurrentCodePageTable;
extern int32_t gCodePageIndex;
extern int32_t gKeyboardCodePageIndex;
extern int32_t gNounFirst;
extern float gItalicSlant;

// ---------------------------------------------------------------------------
// Loading and selecting

// 1 loaded, 0 refused (missing, damaged or too old; nothing is kept).
uint32_t LoadFontFile(const char* path);
// The same from a whole file image in memory (header included).
uint32_t LoadFontImage(const uint8_t* image, size_t length);
void FreeFont();
void BuildFontTextures();
void ClearFontTextures();
void SelectTranslationCodePage();
// The keyboard's code page: the locale's ANSI code page on this platform is
// taken from plat (1252 unless the locale says otherwise).
void SelectKeyboardCodePage(int show);
void SelectCodePage(int n);
// The character a caret escape letter stands for.
char DecodeTextEscape(char c);

// ---------------------------------------------------------------------------
// Measuring and drawing (screen units)

float MeasureText(const char* text, float size, int codePage);
void DrawText(const char* text, float x, float y, float size, float height, uint32_t colour, int caret,
              int codePage);
void DrawTextShadowed(const char* text, float x, float y, float size, float height, uint32_t colour, int codePage);
void DrawTextShadowedBlended(const char* text, float x, float y, float size, float height, uint32_t colour,
                             int codePage);
void DrawTextBlended(const char* text, float x, float y, float size, float height, uint32_t colour, int caret,
                     int codePage);
void DrawTextRightAligned(const char* text, float rightX, float y, float size, float height, uint32_t colour,
                          int codePage);
void DrawCentredText(const char* text, float size, float height, uint32_t colour);
void DrawCentredTextLower(const char* text, float size, float height, uint32_t colour);
void DrawTextClipped(const char* text, float x, float y, float size, float height, float topFraction,
                     float bottomFraction, uint32_t topColour, uint32_t bottomColour, int codePage);
void DrawWorldText(const char* text, float x, float y, float z, float size, float height, uint32_t colour,
                   int mirrored, int codePage);

// The plain status window's picture: 0x00RRGGBB pixels, row by row.
struct StatusBitmap {
  int32_t width = 0, height = 0;
  uint32_t* pixels = nullptr;
};
// colour: a colour word (red in the low byte) used for ^8, ^9, ^: and at the start.
void DrawTextToBitmap(StatusBitmap* target, const char* text, int x, int y, uint32_t colour, int codePage);

// Flushes the glyph batch (the batch forgets its texture).
void FlushGlyphBatch();

// ---------------------------------------------------------------------------
// Glyph drawing operations

void BindGlyphTexture(int character, int blend);
void EndGlyphDrawing(int blendOff);
void DrawRotatedGlyph(int character, float cx, float cy, float size, uint32_t colour, float angle, int aspect);
void DrawFilledCircle(int segments, float cx, float cy, float radius, uint32_t colour, int aspect);
void DrawTexturedSquare(float cx, float cy, float halfSize, uint32_t colour, int aspect);
