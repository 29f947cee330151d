/*
 * Turns the frame's element list into pixels in two passes: boxes, knobs and strips go first into
 * the 2-D quad batch, then texts and glyphs into the glyph batch, so no box can cover a text.
 * DrawInterface runs both passes, and each picks its drawing from the element's style, which also
 * decides how the four parameter words are read. The box helpers share the bound texture and a
 * quad count, and Bind must run before vertices are made because it may flush the batch.
 * FlushQuadBatch forgets the binding, so the next box begins a batch again. The functions at the
 * top are a thin layer over the font and its code page tables.
 */
#include "ui/elements_draw.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/mainwindow.h"
#include "base/texts.h"
#include "base/textutil.h"
#include "gfx/batch.h"
#include "gfx/display.h"
#include "gfx/frame.h"
#include "gfx/material.h"
#include "gfx/states.h"
#include "ui/font.h"
#include "ui/frame.h"
#include "ui/look.h"

// ---------------------------------------------------------------------------
// Text services: the element drawing reaches the font through these calls.

namespace {
// Guards the table lookups below. The negative test matters because the index is cast to size_t
// afterwards.
bool ValidTable(int t) { return t >= 0 && t < static_cast<int>(gCodePageTables.size()); }
}  // namespace

int UiCodePageIndex() { return gCodePageIndex; }
int UiKeyboardCodePageIndex() { return gKeyboardCodePageIndex; }
// An index out of range selects table 0. While no tables are counted, 0 is also the one index
// accepted.
void UiSetKeyboardCodePage(int index) {
  const int usable = gCodePageTableCount > 0 ? gCodePageTableCount : 1;
  gKeyboardCodePageIndex = index >= 0 && index < usable ? index : 0;
}
const char* UiCodePageName(int index) {
  static const TextId kNames[7] = {TX_3h_cp_latin, TX_3h_cp_cente, TX_3h_cp_turki, TX_3h_cp_balti,
                                   TX_3h_cp_japan, TX_3h_cp_cyril, TX_3h_cp_greek};
  return index >= 0 && index < 7 ? Tx(kNames[index]) : "?";
}
// The width a single glyph takes. It applies the same textScale as UiDrawGlyph, so a caller can
// centre a glyph with it. An index outside the font has width 0.
float UiGlyphAdvance(int glyph, float size) {
  if (glyph < 0 || glyph >= kFontGlyphCount) return 0.0f;
  return gFontGlyphs[glyph].advance * InterfaceScale().textScale * size / 7.0f;
}
float UiMeasureText(const char* text, float size, int codePage) { return MeasureText(text, size, codePage); }
void UiDrawText(const char* text, float x, float y, float size, float height, uint32_t argb, int caret,
                int codePage, int italic) {
  // The slant is a global that DrawText works with, so it is set for this one call and zeroed
  // afterwards, or later texts would lean too. DrawLabel adds the same 0.125 of the height to its
  // measured width.
  if (italic) gItalicSlant = 0.125f * height;
  DrawText(text, x, y, size, height, argb, caret, codePage);
  gItalicSlant = 0.0f;
}
void UiDrawGlyph(int glyph, float x, float y, float size, float height, uint32_t argb) {
  if (glyph < 0 || glyph >= kFontGlyphCount) return;
  FontGlyph::Draw(gFontGlyphs[glyph], x, y, InterfaceScale().textScale * size, height, argb);
}
// Tells whether a byte looks the same in two tables, by comparing glyph, accent and placement.
// Control codes below 32 have no entry and count as equal, and so does a table compared with
// itself, even before its index is checked.
int UiCodePageEntriesEqual(uint8_t c, int tableA, int tableB) {
  if (tableA == tableB || c < 32) return 1;
  if (!ValidTable(tableA) || !ValidTable(tableB)) return 0;
  const CodePageEntry& a = gCodePageTables[static_cast<size_t>(tableA)].entries[c - 32];
  const CodePageEntry& b = gCodePageTables[static_cast<size_t>(tableB)].entries[c - 32];
  return a.glyph == b.glyph && a.accent == b.accent && a.placement == b.placement ? 1 : 0;
}
// Entries start at character 32, hence c - 32. The result is -1 for glyph 0, an index beyond the
// font, or a glyph with nothing to draw, so callers need only one test.
int UiGlyphOf(uint8_t c, int table) {
  if (c < 32 || !ValidTable(table)) return -1;
  const int g = gCodePageTables[static_cast<size_t>(table)].entries[c - 32].glyph;
  if (g <= 0 || g >= kFontGlyphCount) return -1;
  const FontGlyph& glyph = gFontGlyphs[g];
  if (glyph.count == 0 && glyph.triangleCount == 0 && glyph.edgeCount == 0) return -1;  // no outline
  return g;
}
int UiAccentOf(uint8_t c, int table, int* atTop) {
  // Written before the early returns, so the caller's variable is defined even when the result is
  // -1.
  if (atTop) *atTop = 0;
  if (c < 32 || !ValidTable(table)) return -1;
  const CodePageEntry& e = gCodePageTables[static_cast<size_t>(table)].entries[c - 32];
  if (e.accent == 0) return -1;
  if (atTop) *atTop = e.placement ? 1 : 0;
  return e.accent;
}
void UiFlushGlyphs() { FlushGlyphBatch(); }

// ---------------------------------------------------------------------------

namespace {

// Unknown means that no batch of this module is running. It differs from None, which is a running
// batch without a texture, and it makes the next Bind start one.
enum class Bound { Unknown, None, Small, Big };
Bound gBound = Bound::Unknown;
int gQuadCount = 0;

// Flushes the 2-D batch and begins it again with the frame texture wanted.
void Rebind(Bound want) {
  GfxFlush2D();
  gQuadCount = 0;
  Material* m = nullptr;
  if (want == Bound::Small) m = GfxGetMaterial("SMLBALPHA", 0, 0, 1, 0, nullptr);
  else if (want == Bound::Big) m = GfxGetMaterial("BUTTALPHA", 0, 0, 1, 0, nullptr);
  GfxBegin2D(m);
  gBound = want;
}

// Flushes only on a change of texture, so runs of boxes of the same size class share a batch.
void Bind(Bound want) {
  if (gBound != want) Rebind(want);
}

// A flush empties the batch and leaves no batch selected, so the texture
// bound is begun again: the quads that follow go into the fresh batch.
void CountQuad() {
  if (++gQuadCount >= 128) Rebind(gBound);
}

// The alpha argument is already in the top byte. Clamping lets callers subtract a shade freely: 10
// - 24 gives -14, which becomes 0 instead of spilling into the other channels.
uint32_t Argb(int r, int g, int b, uint32_t alpha) {
  return alpha | static_cast<uint32_t>(std::clamp(r, 0, 255)) << 16 |
         static_cast<uint32_t>(std::clamp(g, 0, 255)) << 8 | static_cast<uint32_t>(std::clamp(b, 0, 255));
}

const UiColour kWhite = {255, 255, 255, 0};

// A pressed element's text is 24 darker per channel, the same step DrawButtonBox uses, so box and
// text darken together. White 255 becomes 231.
uint32_t TextColour(const UiColour* look, bool pressed) {
  const UiColour& c = look ? *look : kWhite;
  const int d = pressed ? 24 : 0;
  return Argb(c.r - d, c.g - d, c.b - d, 0xFF000000u);
}

// The codes form two pairs, -6 with -5 and -4 with -3, whose members differ only in the lowest
// bit. The bit strip relies on this to alternate shades. Zero means that no bar is drawn.
uint32_t BarColour(int32_t p) {
  switch (p) {
    case -6: return Argb(80, 64, 64, 0xFF000000u);
    case -5: return Argb(112, 80, 80, 0xFF000000u);
    case -4: return Argb(64, 64, 80, 0xFF000000u);
    case -3: return Argb(80, 80, 112, 0xFF000000u);
    default: return 0;
  }
}

// Compares addresses, not colours: an element gets the big box colour only if its look points at
// gInterfaceColours.bigText itself, not at a copy.
const UiColour* StandardBoxColour(const Button& b) {
  return b.look == &gInterfaceColours.bigText ? &gInterfaceColours.bigCol : &gInterfaceColours.buttonCol;
}

void Knob(const Button& b, float value, float lo, float hi) {
  const float range = hi - lo;
  // Maps the value linearly onto the width: 25 in 0..100 on a slider from 0 to 0.5 gives 0.125. An
  // empty range would divide by zero, so the knob then goes to the left end.
  float k = range != 0.0f ? b.x0 + (b.x1 - b.x0) * (value - lo) / range : b.x0;
  // The centre stays 0.01 inside the ends, which keeps the 0.01 wide knob within the box even for
  // a value outside its range.
  k = std::max(b.x0 + 0.01f, std::min(k, b.x1 - 0.01f));
  DrawButtonBox(&gInterfaceColours.bigText, 0, k - 0.005f, b.y0 + 0.01f, k + 0.005f, b.y1 - 0.01f, 2, 0);
}

// Finds the text of a centred element. The result is either the owner's string or the caller's
// buf, so it is valid only as long as both are. Null means there is nothing to draw.
const char* CentredText(const Button& b, char* buf, size_t size) {
  switch (b.style) {
    case kStyleTextField: case kStyleCentred: case kStyleButton: case kStyleSwatch: case kStyleStrong:
    case kStylePage: case kStyleLeftButton:
      return WordPtr<const char>(b.text);
    case kStylePasswordField: case kStyleMasked: {
      const char* t = WordPtr<const char>(b.text);
      // One mark per byte of the text, cut to leave room for the terminator: at most 159 with the
      // 160-byte buffer of DrawCentred. A null text gives an empty string.
      size_t n = t ? std::min(std::strlen(t), size - 1) : 0;
      std::memset(buf, 0x95, n);
      buf[n] = '\0';
      return buf;
    }
    case kStyleCycle: {
      // The list holds addresses of string pointers, not strings, so the current string is fetched
      // on each draw. A value outside 0..count-1 or a null slot shows no text.
      auto list = WordPtr<const char* const* const>(b.text);
      const int32_t* v = WordPtr<const int32_t>(b.target);
      const int32_t count = WordI32(b.param1);
      if (!list || !v || *v < 0 || *v >= count || !list[*v]) return nullptr;
      return *list[*v];
    }
    case kStyleFlag: {
      auto list = WordPtr<const char* const* const>(b.text);
      const uint32_t* v = WordPtr<const uint32_t>(b.target);
      if (!list || !v) return nullptr;
      // Slot 1 is used when at least one masked bit is set: value 6 with mask 4 gives 1, value 3
      // with mask 4 gives 0.
      const char* const* slot = list[(*v & static_cast<uint32_t>(b.param1)) != 0 ? 1 : 0];
      return slot ? *slot : nullptr;
    }
    case kStyleChoice: {
      auto slot = WordPtr<const char* const>(b.text);
      return slot ? *slot : nullptr;
    }
    case kStyleHelp: return "?";
    case kStyleByteUp: case kStyleWordUp: case kStyleFloatUp: return "\x9B";
    case kStyleByteDown: case kStyleWordDown: case kStyleFloatDown: return "\x8B";
    case kStyleScrollUp: return "\x8F";
    case kStyleScrollDown: return "\x90";
    case kStyleIntButton: {
      const char* f = WordPtr<const char>(b.text);
      if (!f) return nullptr;
      // Here target holds the number itself, not a pointer to it. The format must take exactly one
      // int, and a long result is cut to the buffer.
      std::snprintf(buf, size, f, WordI32(b.target));
      return buf;
    }
    case kStyleFloatButton: {
      const char* f = WordPtr<const char>(b.text);
      if (!f) return nullptr;
      std::snprintf(buf, size, f, static_cast<double>(WordFloat(b.target)));
      return buf;
    }
    case kStyleTimeButton:
      FormatRaceTime(buf, size, WordPtr<const char>(b.text), 0, WordI32(b.target), 0);
      return buf;
    default: return nullptr;
  }
}

void DrawCentred(const Button& b, bool boxedLabels) {
  (void)boxedLabels;
  char buf[160];
  const char* text = CentredText(b, buf, sizeof buf);
  if (!text || !*text) return;
  const bool pressed = IsButtonPressed(&b) != 0;
  const uint32_t colour = b.style == kStyleStrong ? Argb(pressed ? 0 : 0, 0, 0, 0xFF000000u) : TextColour(b.look, pressed);
  const float hgt = b.y1 - b.y0;
  // Share of the element's height given to the text. Elements lower than 0.099 use more of it, so
  // their text stays legible.
  const float f = b.style == kStyleStrong ? 0.55f : (hgt < 0.099f ? 0.85f : 0.7f);
  const float h = hgt * f;
  float s = h * 0.5f;
  float w = UiMeasureText(text, s, b.codePage);
  // A left button keeps 0.15 free at its right end, which moves the centre of its text 0.075 to
  // the left.
  float right = b.style == kStyleLeftButton ? b.x1 - 0.15f : b.x1;
  const float a = std::max(right - b.x0 - 0.02f, 0.0f);
  // Text that is too wide is shrunk in both directions, not cut. In a button 0.3 wide the room is
  // 0.28, so a text measuring 0.35 is drawn at 0.8 of its size.
  if (w > a && w > 0.0f) {
    s *= a / w;
    w = a;
  }
  const float x = (b.x0 + right) * 0.5f - w * 0.5f;
  // s is half the text height, and it is used after shrinking, so a shrunk text is still centred
  // vertically.
  const float y = (b.y0 + b.y1) * 0.5f - s;
  int caret = -1;
  // For the centred style param1 has two uses: from 0 up it is the caret position, while -6 to -3
  // select the bar that DrawBoxPass puts behind the text.
  if ((b.style == kStyleCentred || b.style == kStyleMasked) && WordI32(b.param1) >= 0) caret = WordI32(b.param1);
  UiDrawText(text, x, y, s, s * 2.0f, colour, caret, b.codePage, 0);
}

void DrawLabel(const Button& b, bool boxedLabels) {
  char buf[160];
  const char* text = WordPtr<const char>(b.text);
  const char* fmt = text;
  switch (b.style) {
    case kStyleNumberRight: case kStyleNumberLeft:
      if (!fmt) return;
      // A param2 of 2 means the format takes two floats, the second from param1. Otherwise it must
      // take one.
      if (WordI32(b.param2) == 2)
        std::snprintf(buf, sizeof buf, fmt, static_cast<double>(WordFloat(b.target)),
                      static_cast<double>(WordFloat(b.param1)));
      else
        std::snprintf(buf, sizeof buf, fmt, static_cast<double>(WordFloat(b.target)));
      text = buf;
      break;
    case kStyleNumberMilli:
      if (!fmt) return;
      // The number is shown in thousands: 1500 prints as 1.5.
      std::snprintf(buf, sizeof buf, fmt, static_cast<double>(WordFloat(b.target) * 0.001f));
      text = buf;
      break;
    case kStyleNumberAngle:
      if (!fmt) return;
      // Radians are shown as degrees: 1.5708 prints as about 90.
      std::snprintf(buf, sizeof buf, fmt, static_cast<double>(WordFloat(b.target) * 180.0f / 3.14159265f));
      text = buf;
      break;
    case kStyleIntLabel:
      if (!fmt) return;
      std::snprintf(buf, sizeof buf, fmt, WordI32(b.target));
      text = buf;
      break;
    case kStyleTimeLabel:
      FormatRaceTime(buf, sizeof buf, fmt, 0, WordI32(b.target), 0);
      text = buf;
      break;
    default: break;
  }
  if (!text || !*text) return;
  const UiColour* look = b.look;
  // Over a boxed background the label takes the colour that goes with the big box. A param2 of 1,
  // a zero-width label or the titleGrey look keeps its own colour.
  if (boxedLabels && WordI32(b.param2) != 1 && b.x0 != b.x1 && look != &gInterfaceColours.titleGrey)
    look = &gInterfaceColours.bigText;
  const bool italic = b.style == kStyleTitle;
  const float f = italic ? 0.6f : 0.85f;
  const float h = (b.y1 - b.y0) * f;
  float s = h * 0.5f;
  float slant = italic ? 0.125f * h : 0.0f;
  float w = UiMeasureText(text, s, b.codePage) + slant;
  // Equal x0 and x1 mark a label that has only an anchor: it keeps its natural size and gets no
  // box. Otherwise the slant must shrink with the text, or the width would no longer match what is
  // drawn.
  if (b.x0 != b.x1) {
    const float a = std::max(b.x1 - b.x0 - 0.01f, 0.0f);
    if (w > a && w > 0.0f) {
      const float k = a / w;
      s *= k, slant *= k, w = a;
    }
  }
  const float x = (b.style == kStyleRightLabel || b.style == kStyleNumberRight) ? b.x1 - 0.005f - w : b.x0 + 0.005f;
  const float y = (b.y0 + b.y1) * 0.5f - s;
  const int caret = b.style == kStyleLiveText ? WordI32(b.param1) : -1;
  UiDrawText(text, x, y, s, s * 2.0f, TextColour(look, false), caret, b.codePage, italic ? 1 : 0);
}

void DrawBoxedLabelText(const Button& b) {
  const char* text = WordPtr<const char>(b.text);
  if (!text || !*text) return;
  const bool pressed = IsButtonPressed(&b) != 0;
  const float hgt = b.y1 - b.y0;
  float s = hgt * (hgt < 0.099f ? 0.85f : 0.7f) * 0.5f;
  float w = UiMeasureText(text, s, b.codePage);
  const float a = std::max(b.x1 - b.x0 - 0.02f, 0.0f);
  if (w > a && w > 0.0f) s *= a / w, w = a;
  float x = b.x0 + 0.01f;
  if (b.style == kStyleLabelCentre) x = (b.x0 + b.x1) * 0.5f - w * 0.5f;
  if (b.style == kStyleLabelRight) x = b.x1 - 0.01f - w;
  UiDrawText(text, x, (b.y0 + b.y1) * 0.5f - s, s, s * 2.0f, TextColour(b.look, pressed), -1, b.codePage, 0);
}

// Draws the black strip behind a title, from the screen's corner to just past the text. Its size
// and slant repeat those of DrawLabel for titles (0.6 / 2 = 0.3 and 0.125 * 0.6 = 0.075 of the
// height), so a change in one must be made in both.
void DrawTitleStrip(const Button& b) {
  const float h = b.y1 - b.y0;
  if (h <= 0.0f) return;
  const float s = 0.3f * h;
  float t = 0.075f * h;
  float W = UiMeasureText(WordPtr<const char>(b.text), s, b.codePage) + t;
  const float avail = b.x1 - b.x0;
  if (W > avail && W > 0.0f) {
    t *= avail / W;
    W = avail;
  }
  // The text leans by t over 0.6 of the height, so over the full height the strip's end leans by t
  // / 0.6, which is parallel to the letters.
  const float bev = t * 1.6666666f;
  // The strip covers the corner and ends right of the title's text, which
  // starts at the element's left edge.
  const float R = b.x0 + W + 0.01f;
  float e = gDisplayHeight > 0 ? 0.006f * static_cast<float>(gDisplayWidth) / static_cast<float>(gDisplayHeight)
                               : 0.006f;
  if (gTripleScreen) e *= 0.33333334f;
  // One pixel beyond the screen's corner, so the strip leaves no gap there. For the same reason
  // the quads below have an edge only at the bottom and on the right.
  const float L = -1.0f - InterfaceScale().pixelSizeX, T = -1.0f - InterfaceScale().pixelSizeY;
  const float y1 = b.y1;
  Bind(Bound::Small);
  const uint32_t c = 0xFF000000u;
  const uint16_t v1 = GfxVertex2D(L, T, 0.49f, 0.49f, c);
  const uint16_t v2 = GfxVertex2D(L, y1 - e, 0.49f, 0.51f, c);
  const uint16_t v3 = GfxVertex2D(R + bev - e, T, 0.51f, 0.49f, c);
  // The x of the slanting end at height y1 - e: moving up by e shifts it right by e * bev / h. The
  // outer edge in v9 uses the same term, so both lines run parallel.
  const uint16_t v4 = GfxVertex2D(R - e + e * bev / h, y1 - e, 0.51f, 0.51f, c);
  const uint16_t v5 = GfxVertex2D(R, y1, 1.0f, 1.0f, c);
  const uint16_t v6 = GfxVertex2D(L, y1, 0.49f, 1.0f, c);
  const uint16_t v7 = GfxVertex2D(R - e, y1, 0.51f, 1.0f, c);
  const uint16_t v8 = GfxVertex2D(R + bev, T, 1.0f, 0.49f, c);
  const uint16_t v9 = GfxVertex2D(R + e * bev / h, y1 - e, 1.0f, 0.51f, c);
  GfxQuad(v1, v3, v4, v2);
  GfxQuad(v2, v4, v7, v6);
  GfxQuad(v3, v8, v9, v4);
  GfxQuad(v4, v9, v5, v7);
  CountQuad();
}

// Draws what lies under the text. Styles missing from the switch have no box of their own. In the
// DrawButtonBox calls, mode 2 means opaque and the last argument picks the big opacity instead of
// the button one.
void DrawBoxPass(const Button& b, bool boxedLabels) {
  const bool pressed = IsButtonPressed(&b) != 0;
  const bool bigLook = b.look == &gInterfaceColours.bigText;
  switch (b.style) {
    case kStyleButton: case kStylePage: case kStyleLeftButton: case kStyleTextField: case kStyleByteUp:
    case kStyleByteDown: case kStyleWordUp: case kStyleWordDown: case kStyleFloatUp: case kStyleFloatDown:
    case kStyleTimeButton:
      DrawButtonBox(StandardBoxColour(b), pressed, b.x0, b.y0, b.x1, b.y1, 0, bigLook ? 1 : 0);
      break;
    case kStylePasswordField: case kStyleCycle: case kStyleFlag: case kStyleChoice: case kStyleHelp:
    case kStyleScrollUp: case kStyleScrollDown: case kStyleIntButton: case kStyleFloatButton: case kStyleGlyph:
      DrawButtonBox(StandardBoxColour(b), pressed, b.x0, b.y0, b.x1, b.y1, 0, 0);
      break;
    case kStyleSwatch: case kStyleColourSwatch:
      DrawButtonBox(b.look ? b.look : &kWhite, pressed, b.x0, b.y0, b.x1, b.y1, 2, 0);
      break;
    case kStyleStrong: DrawButtonBox(StandardBoxColour(b), pressed, b.x0, b.y0, b.x1, b.y1, 2, 0); break;
    case kStyleTitle: DrawTitleStrip(b); break;
    case kStyleLiveText: case kStyleLabel: case kStyleRightLabel: case kStyleNumberRight: case kStyleNumberLeft:
    case kStyleNumberMilli: case kStyleNumberAngle: case kStyleIntLabel: case kStyleTimeLabel:
      if (boxedLabels && b.x0 != b.x1) DrawButtonBox(&gInterfaceColours.bigCol, 0, b.x0, b.y0, b.x1, b.y1, 0, 1);
      break;
    case kStyleCentred:
      if (const uint32_t c = BarColour(WordI32(b.param1))) DrawSolidRect(b.x0, b.y0, b.x1, b.y1, c);
      break;
    case kStyleLabelLeft: case kStyleLabelCentre: case kStyleLabelRight: {
      // Here param2 selects the box: 1 gives a button box that reacts to a press, 2 or more a big
      // box that does not, and the rest none.
      const int32_t mode = WordI32(b.param2);
      if (mode == 1) DrawButtonBox(&gInterfaceColours.buttonCol, pressed, b.x0, b.y0, b.x1, b.y1, 0, 0);
      else if (mode >= 2) DrawButtonBox(&gInterfaceColours.bigCol, 0, b.x0, b.y0, b.x1, b.y1, 0, 1);
      break;
    }
    case kStyleFloatSlider: case kStyleMilliSlider: case kStyleAngleSlider: {
      DrawButtonBox(StandardBoxColour(b), pressed, b.x0, b.y0, b.x1, b.y1, 0, 0);
      // The target points at the owner's float, while the range ends are float bits in text and
      // param1. The channel slider below keeps its ends there as plain integers.
      if (const float* v = WordPtr<const float>(b.target)) Knob(b, *v, WordFloat(b.text), WordFloat(b.param1));
      break;
    }
    case kStyleChannelSlider: {
      const UiColour& c = b.look ? *b.look : kWhite;
      DrawButtonBox(&c, 0, b.x0, b.y0, b.x1, b.y1, 0, 0);  // alpha set below
      if (const uint8_t* v = WordPtr<const uint8_t>(b.target))
        Knob(b, *v, static_cast<float>(WordI32(b.text)), static_cast<float>(WordI32(b.param1)));
      break;
    }
    case kStyleByteSlider:
      DrawButtonBox(StandardBoxColour(b), pressed, b.x0, b.y0, b.x1, b.y1, 0, 0);
      // The knob follows the stored byte range, not a displayed one, so its ends are minByte and
      // maxByte.
      if (const uint8_t* v = WordPtr<const uint8_t>(b.target)) Knob(b, *v, b.minByte, b.maxByte);
      break;
    case kStyleWordSlider: {
      DrawButtonBox(StandardBoxColour(b), pressed, b.x0, b.y0, b.x1, b.y1, 0, 0);
      // With extra set the stored word is a fraction of the range, so 32767 of 65534 puts the knob
      // in the middle. Otherwise the ends are the rounded float limits, matching a whole-number
      // value.
      float lo = 0, hi = 65534;
      if (!b.extra) lo = std::round(WordFloat(b.text)), hi = std::round(WordFloat(b.param1));
      if (const uint16_t* v = WordPtr<const uint16_t>(b.target)) Knob(b, *v, lo, hi);
      break;
    }
    case kStyleScrollTrack: {
      DrawButtonBox(StandardBoxColour(b), pressed, b.x0, b.y0, b.x1, b.y1, 0, 0);
      const int32_t total = WordI32(b.param2);
      if (total <= 0) break;
      const float hgt = b.y1 - b.y0;
      auto keep = [&](float y) { return std::max(b.y0 + 0.01f, std::min(y, b.y1 - 0.01f)); };
      // The thumb runs from text / total to param1 / total of the track: 10 and 20 of 40 cover the
      // second quarter. The clamp keeps it inside the frame, and a total of zero has already left
      // the case.
      const float ta = keep(b.y0 + hgt * static_cast<float>(WordI32(b.text)) / total);
      const float tb = keep(b.y0 + hgt * static_cast<float>(WordI32(b.param1)) / total);
      DrawButtonBox(&gInterfaceColours.textUnselected, 0, b.x0 + 0.01f, ta, b.x1 - 0.01f, tb, 2, 0);
      break;
    }
    case kStyleSolid: DrawSolidRect(b.x0, b.y0, b.x1, b.y1, static_cast<uint32_t>(b.target)); break;
    case kStyleBitStrip: {
      const float cw = (b.x1 - b.x0) * 0.05f;
      int32_t p = WordI32(b.param1);
      for (int i = 0; i < 20; ++i) {
        // Flipping the lowest bit alternates the two shades of a pair. It happens before drawing,
        // so a param1 of -6 starts with the shade of -5.
        p ^= 1;
        if (const uint32_t c = BarColour(p)) DrawSolidRect(b.x0 + cw * i, b.y0, b.x0 + cw * (i + 1), b.y1, c);
      }
      break;
    }
    default: break;
  }
}

void DrawTextPass(const Button& b, bool boxedLabels) {
  switch (b.style) {
    case kStyleButton: case kStyleStrong: case kStylePage: case kStyleLeftButton: case kStyleTextField:
    case kStylePasswordField: case kStyleCentred: case kStyleMasked: case kStyleCycle: case kStyleFlag:
    case kStyleChoice: case kStyleHelp: case kStyleByteUp: case kStyleByteDown: case kStyleWordUp:
    case kStyleWordDown: case kStyleFloatUp: case kStyleFloatDown: case kStyleScrollUp: case kStyleScrollDown:
    case kStyleIntButton: case kStyleFloatButton: case kStyleTimeButton:
      DrawCentred(b, boxedLabels);
      break;
    case kStyleSwatch: case kStyleColourSwatch:
      // For swatches text is a flag, not a string: a value other than zero puts a glyph on the
      // colour.
      if (b.text) {
        const float s = (b.y1 - b.y0) * 0.5f;
        const float w = UiGlyphAdvance(117, s);
        UiDrawGlyph(117, (b.x0 + b.x1) * 0.5f - w * 0.5f, (b.y0 + b.y1) * 0.5f - s, s, s * 2.0f, 0xFFFFFFFFu);
      }
      break;
    case kStyleTitle: case kStyleLiveText: case kStylePlainLabel: case kStyleLabel: case kStyleRightLabel:
    case kStyleNumberRight: case kStyleNumberLeft: case kStyleNumberMilli: case kStyleNumberAngle:
    case kStyleIntLabel: case kStyleTimeLabel:
      DrawLabel(b, boxedLabels);
      break;
    case kStyleLabelLeft: case kStyleLabelCentre: case kStyleLabelRight: DrawBoxedLabelText(b); break;
    case kStyleVertical: {
      const char* t = WordPtr<const char>(b.text);
      if (!t) break;
      const float s = (b.y1 - b.y0) * 0.25f;
      // Up to three characters are stacked at steps of s, starting 1.5 steps above the middle. A
      // shorter text still begins at the same height.
      float y = (b.y0 + b.y1) * 0.5f - 1.5f * s;
      for (int i = 0; i < 3 && t[i]; ++i, y += s) {
        // The code page table is not used here: the glyph index is the byte minus 32. UiDrawGlyph
        // ignores the negative index that a control code gives.
        const int g = static_cast<uint8_t>(t[i]) - 32;
        const float w = UiGlyphAdvance(g, s);
        UiDrawGlyph(g, (b.x0 + b.x1) * 0.5f - w * 0.5f, y, s, s * 2.0f, TextColour(b.look, false));
      }
      break;
    }
    case kStyleBitStrip: {
      // The bit of the text word that each cell shows, in display order. Every bit from 0 to 19
      // occurs once, so a word of 0x100 marks only the first cell.
      static const int kBits[20] = {8, 0, 1, 5, 6, 3, 4, 2, 9, 10, 13, 12, 15, 16, 17, 7, 19, 11, 14, 18};
      const float cw = (b.x1 - b.x0) * 0.05f;
      const float hgt = (b.y1 - b.y0) * 0.75f;
      for (int i = 0; i < 20; ++i) {
        if (!((b.text >> kBits[i]) & 1)) continue;
        const float s = hgt * 0.5f;
        const float w = UiGlyphAdvance(117, s);
        UiDrawGlyph(117, b.x0 + cw * (i + 0.5f) - w * 0.5f, (b.y0 + b.y1) * 0.5f - s, s, hgt,
                    TextColour(b.look, false));
      }
      break;
    }
    case kStyleGlyph: {
      const int32_t g = WordI32(b.text), g2 = WordI32(b.param1);
      const float hgt = b.y1 - b.y0;
      const float s = hgt * 0.5f;
      // The offset and the glyph height add up to 1 (0.1304 + 0.8696), so the glyph ends exactly
      // at the element's lower edge.
      const float y = b.y0 + hgt * 0.1304f;
      // Without a valid first glyph the second is not drawn either.
      if (g < 0 || g > 447) break;
      const float w = UiGlyphAdvance(g, s);
      const float x = (b.x0 + b.x1) * 0.5f - w * 0.5f;
      UiDrawGlyph(g, x, y, s, hgt * 0.8696f, TextColour(b.look, false));
      // The second glyph shares the first one's x, so it lies over it. A param2 other than zero
      // lifts it to the element's upper edge.
      if (g2 >= 0 && g2 <= 447) UiDrawGlyph(g2, x, b.param2 ? b.y0 : y, s, hgt * 0.8696f, TextColour(b.look, false));
      break;
    }
    default: break;
  }
}

}  // namespace

uint32_t UiColourArgb(const UiColour* c, uint32_t alpha) {
  const UiColour& k = c ? *c : kWhite;
  return Argb(k.r, k.g, k.b, alpha);
}

uint32_t MakeUiColour(int r, int g, int b, int translucent) {
  return Argb(r, g, b, translucent ? gButtonAlpha : 0xFF000000u);
}

// Must be called before other drawing or a change of blend state, since quads wait in the batch
// until then.
void FlushQuadBatch() {
  GfxFlush2D();
  gQuadCount = 0;
  gBound = Bound::Unknown;
}

void DrawSolidRect(float x0, float y0, float x1, float y1, uint32_t argb) {
  Bind(Bound::None);
  // Only an edge exactly at the screen limit is pushed out by a pixel, so a full-screen rectangle
  // leaves no uncovered line at the border. The test is exact, so an edge at -0.999 stays where it
  // is.
  if (x0 == -1.0f) x0 -= InterfaceScale().pixelSizeX;
  if (y0 == -1.0f) y0 -= InterfaceScale().pixelSizeY;
  if (x1 == 1.0f) x1 += InterfaceScale().pixelSizeX;
  if (y1 == 1.0f) y1 += InterfaceScale().pixelSizeY;
  const uint16_t a = GfxVertex2D(x0, y0, 0, 0, argb), b = GfxVertex2D(x1, y0, 0, 0, argb);
  const uint16_t c = GfxVertex2D(x1, y1, 0, 0, argb), d = GfxVertex2D(x0, y1, 0, 0, argb);
  GfxQuad(a, b, c, d);
  CountQuad();
}

namespace {
// The alpha of the next DrawButtonBox when set (style 28 draws at half opacity).
uint32_t gAlphaOverride = 0;
}  // namespace

// Draws a box as a grid of up to nine textured quads: the corners keep their size, the sides
// stretch along one axis and the middle along both. A null colour is white.
void DrawButtonBox(const UiColour* colour, int pressed, float x0, float y0, float x1, float y1, int mode,
                   int bigOpacity) {
  const bool small = x1 - x0 < 0.099f || y1 - y0 < 0.099f;
  Bind(small ? Bound::Small : Bound::Big);
  const UiColour& k = colour ? *colour : kWhite;
  const int d = pressed ? 24 : 0;
  uint32_t alpha = bigOpacity ? gBigAlpha : gButtonAlpha;
  // Modes 2 and 3 are opaque. The override reaches only modes below 2, so a channel slider's box
  // becomes translucent while its knob, drawn in mode 2, stays solid.
  if (mode == 2 || mode == 3) alpha = 0xFF000000u;
  if (gAlphaOverride && mode < 2) alpha = gAlphaOverride;
  const uint32_t argb = Argb(k.r - d, k.g - d, k.b - d, alpha);
  const float ch = small ? 0.008f : 0.016f;
  // Both axes run from -1 to 1, so the corner width is scaled to give square corners: at 800x600,
  // 0.016 high and 0.012 wide are both 4.8 pixels.
  float aspect = gDisplayWidth > 0 ? static_cast<float>(gDisplayHeight) / static_cast<float>(gDisplayWidth) : 0.75f;
  if (gTripleScreen) aspect *= 3.0f;
  const float cw = ch * aspect;
  float cl = cw, cr = cw, ct = ch, cb = ch;
  // A side lying on the screen limit is pushed out by a pixel and loses its border, so the box
  // seems to run on beyond the screen.
  if (x0 == -1.0f) x0 -= InterfaceScale().pixelSizeX, cl = 0;
  if (x1 == 1.0f) x1 += InterfaceScale().pixelSizeX, cr = 0;
  if (y0 == -1.0f) y0 -= InterfaceScale().pixelSizeY, ct = 0;
  if (y1 == 1.0f) y1 += InterfaceScale().pixelSizeY, cb = 0;
  // Too small for two borders and a middle: the borders are dropped and just the middle cell is
  // drawn.
  if (x1 - x0 < 2 * cw + 0.001f || y1 - y0 < 2 * ch + 0.001f) cl = cr = ct = cb = 0;
  const float xs[4] = {x0, x0 + cl, x1 - cr, x1};
  const float ys[4] = {y0, y0 + ct, y1 - cb, y1};
  static const float kUv[4] = {0.0f, 0.49f, 0.51f, 1.0f};
  for (int r = 0; r < 3; ++r) {
    // Dropped borders leave rows or columns of zero size, which are skipped. The texture
    // coordinates stay tied to the cell index, so the remaining cells still use their own part of
    // the texture.
    if (ys[r + 1] <= ys[r]) continue;
    for (int c = 0; c < 3; ++c) {
      if (xs[c + 1] <= xs[c]) continue;
      const uint16_t a = GfxVertex2D(xs[c], ys[r], kUv[c], kUv[r], argb);
      const uint16_t b = GfxVertex2D(xs[c + 1], ys[r], kUv[c + 1], kUv[r], argb);
      const uint16_t e = GfxVertex2D(xs[c + 1], ys[r + 1], kUv[c + 1], kUv[r + 1], argb);
      const uint16_t f = GfxVertex2D(xs[c], ys[r + 1], kUv[c], kUv[r + 1], argb);
      GfxQuad(a, b, e, f);
      // May flush and restart the batch between two cells. That is possible because each cell
      // makes its own four vertices and shares none with its neighbours.
      CountQuad();
    }
  }
}

void DrawButtonBoxBlended(const UiColour* colour, int pressed, float x0, float y0, float x1, float y1, int mode,
                          int bigOpacity) {
  GfxSetBlendMode(1, 0, 0, 1);
  DrawButtonBox(colour, pressed, x0, y0, x1, y1, mode, bigOpacity);
  // The box is only queued until here, so it has to be flushed before the blend mode is put back.
  FlushQuadBatch();
  GfxSetBlendMode(0, 1, 1, 1);
}

void DrawInterface() {
  // The index is clamped to the table. For background modes other than 0 and 1, labels with a
  // width get boxes and matching text colours.
  const int32_t top = gBackgroundModes[std::clamp(gBackgroundTop, 0, kBackgroundModeSlots - 1)];
  const bool boxedLabels = top != 0 && top != 1;
  GfxSetBlendMode(1, 0, 0, 1);
  // Other drawing may have run since the last frame, so the remembered binding is dropped and the
  // first box begins a new batch.
  gBound = Bound::Unknown;
  gQuadCount = 0;
  for (int32_t i = 0; i < gButtonCount; ++i) {
    const Button& b = gButtons[i];
    // Set for a single element and cleared straight after it, so the half opacity does not carry
    // over to the next one.
    if (b.style == kStyleChannelSlider) gAlphaOverride = 0x80000000u;
    DrawBoxPass(b, boxedLabels);
    gAlphaOverride = 0;
  }
  // Sends the boxes out before the first text is drawn, which keeps the texts on top. The glyphs
  // are likewise flushed before blending is reset.
  FlushQuadBatch();
  for (int32_t i = 0; i < gButtonCount; ++i) DrawTextPass(gButtons[i], boxedLabels);
  UiFlushGlyphs();
  GfxSetBlendMode(0, 1, 1, 1);
}
