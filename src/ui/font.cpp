/*
 * Loads a font of outline glyphs, turns it into textures and draws text with them as quads.
 * LoadFrom reads and checks the glyph records and code-page tables, PrepareGlyph derives widths
 * and stroke curves, and BuildFontTextures then rasterises the glyphs onto canvases and stores
 * each one's texture coordinates. Text passes through NextChar, which consumes the '^' codes and
 * yields characters that the current table maps to glyphs. That current table is shared state
 * which codes in a text can change, so the text functions select their page before they start.
 * Load first, build the textures next and draw last: a glyph without a texture is skipped.
 */
#include "ui/font.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "base/config.h"
#include "base/datafile.h"
#include "base/debuglog.h"
#include "base/keyedtext.h"
#include "base/texts.h"
#include "gfx/batch.h"
#include "gfx/colour.h"
#include "gfx/device.h"
#include "gfx/display.h"
#include "gfx/frame.h"
#include "gfx/material.h"
#include "gfx/raster.h"
#include "gfx/states.h"
#include "gfx/texture.h"
#include "gfx/transform.h"
#include "ui/frame.h"
#include "ui/msglines.h"

FontGlyph gFontGlyphs[kFontGlyphCount];
// Pieces each stroke is cut into when rasterised; BuildFontTextures raises it to 7.
int32_t gGlyphStrokeSteps = 1;
std::vector<CodePageTable> gCodePageTables;
int32_t gCodePageTableCount = 0;
int32_t gUsableCodePageTables = 0;
// Points into gCodePageTables, so it must be reset whenever that vector is cleared or resized.
const CodePageTable* gCurrentCodePageTable = nullptr;
int32_t gCodePageIndex = 0;
int32_t gKeyboardCodePageIndex = 0;
int32_t gNounFirst = 0;
// Added to the x of a glyph's two top corners only, which leans the quad without moving its foot.
float gItalicSlant = 0.0f;

namespace {

// Space after each glyph in glyph units, where 7 units make one text size.
constexpr float kGap = 0.65f;
constexpr float kMaxCoordinate = 100.0f;  // glyph units; anything beyond marks a damaged file

// One material per canvas, null when it could not be made. The drawing functions test for null
// before they bind.
Material* gFontMaterials[3] = {nullptr, nullptr, nullptr};
// The font texture the queued glyphs use; -1 forces the next glyph to bind again.
int gBatchTexture = -1;
int gBatchGlyphs = 0;

// The empty table used while no font is loaded.
const CodePageTable kEmptyTable{};

const CodePageTable& Table() { return gCurrentCodePageTable ? *gCurrentCodePageTable : kEmptyTable; }

float Len(float x, float y) { return std::sqrt(x * x + y * y); }

}  // namespace

// ---------------------------------------------------------------------------
// Glyph records

FontGlyph::~FontGlyph() { Free(); }

// Also serves to reset a record before it is read again. The nulled pointers make a second call
// harmless, and texture -1 keeps the glyph from being drawn.
void FontGlyph::Free() {
  delete[] edges;
  delete[] triangles;
  delete[] strokes;
  edges = nullptr;
  triangles = nullptr;
  strokes = nullptr;
  edgeCount = triangleCount = strokeCount = 0;
  FloatPairTable::Free();
  count = 0;
  bitmapWidth = 0;
  advance = 0.0f;
  texture = -1;
  uLeft = uRight = vTop = vBottom = 0.0f;
  std::memset(bitmap, 0, sizeof bitmap);
}

namespace {

struct EdgeEnds {
  FloatPair minus, plus;  // A- and A+ along the turned direction
  uint32_t minusIndex, plusIndex;
  float ex, ey, half;
};

// Rebuilds the edge's ends from its midpoint, half length and direction, turned round unless dir
// is 1. For points (0,0) and (4,0), dir 1 gives minus (0,0) and plus (4,0); dir 0 swaps them, and
// the indices with them.
EdgeEnds Ends(const FontGlyph& g, uint32_t edge, uint32_t dir) {
  const GlyphEdge& e = g.edges[edge];
  EdgeEnds r{};
  const FloatPair a = g.pairs[e.a], b = g.pairs[e.b];
  r.ex = std::cos(e.angle);
  r.ey = std::sin(e.angle);
  if (dir != 1) {
    r.ex = -r.ex;
    r.ey = -r.ey;
  }
  r.half = Len(b.x - a.x, b.y - a.y) * 0.5f;
  const float mx = (a.x + b.x) * 0.5f, my = (a.y + b.y) * 0.5f;
  r.minus = {mx - r.half * r.ex, my - r.half * r.ey};
  r.plus = {mx + r.half * r.ex, my + r.half * r.ey};
  // Along the direction of the edge (dir 1) A- is its first point.
  r.minusIndex = dir == 1 ? e.a : e.b;
  r.plusIndex = dir == 1 ? e.b : e.a;
  return r;
}

// Side 0 starts at edge A's first point (its second when direction A is 0)
// and ends at edge B's second point (its first when direction B is 0).
void SideEndpoints(const FontGlyph& g, const GlyphStroke& s, uint32_t start[2], uint32_t end[2]) {
  const GlyphEdge& a = g.edges[s.edgeA];
  const GlyphEdge& b = g.edges[s.edgeB];
  start[0] = s.dirA == 0 ? a.b : a.a;
  start[1] = s.dirA == 0 ? a.a : a.b;
  end[0] = s.dirB == 0 ? b.a : b.b;
  end[1] = s.dirB == 0 ? b.b : b.a;
}

}  // namespace

// Describes the stroke as a ribbon between two edges. A point on it is S + t(E - S) + u(VA + t(VB
// - VA)), with t running along the stroke and u across it. Each side is then just a cubic u(t),
// whose end values and end slopes are worked out here. The edge angles must be set already, since
// Ends uses them.
void GlyphStroke::Prepare(const FontGlyph& g) {
  const EdgeEnds A = Ends(g, edgeA, dirA), B = Ends(g, edgeB, dirB);
  // A's plus end belongs with B's minus end, and A's minus end with B's plus end. The closer pair
  // becomes the line u = 0, and the other pair lies at u = -1 or u = 1.
  const float d1 = Len(B.minus.x - A.plus.x, B.minus.y - A.plus.y);
  const float d2 = Len(B.plus.x - A.minus.x, B.plus.y - A.minus.y);
  const bool plusStart = d1 <= d2;
  S = plusStart ? A.plus : A.minus;
  E = plusStart ? B.minus : B.plus;
  VA = {A.plus.x - A.minus.x, A.plus.y - A.minus.y};
  VB = {B.minus.x - B.plus.x, B.minus.y - B.plus.y};
  uint32_t start[2], end[2];
  SideEndpoints(g, *this, start, end);
  for (int r = 0; r < 2; ++r) {
    // A side that starts on the reference line gets 0. Otherwise it is at the far end of the edge:
    // S - VA is A.minus when S is A.plus, and S + VA is A.plus when S is A.minus.
    float u0, u1;
    if (!plusStart)
      u0 = start[r] == A.minusIndex ? 0.0f : 1.0f;
    else
      u0 = start[r] == A.plusIndex ? 0.0f : -1.0f;
    if (!plusStart)
      u1 = end[r] == B.plusIndex ? 0.0f : 1.0f;
    else
      u1 = end[r] == B.minusIndex ? 0.0f : -1.0f;
    // c0 and c1 are the directions of travel at the two ends with u held still; the slope of u
    // adds a part along the edge.
    const float ESx = E.x - S.x, ESy = E.y - S.y;
    const float dVx = VB.x - VA.x, dVy = VB.y - VA.y;
    const float c0x = ESx + u0 * dVx, c0y = ESy + u0 * dVy;
    const float c1x = ESx + u1 * dVx, c1y = ESy + u1 * dVy;
    // Solves for the slope that makes the side leave the edge at its stored angle, where 0 means a
    // right angle. With direction (1,0), half 2, c0 = (1,5) and angle 0, gA is 1 and t0 is -0.25;
    // the movement along the edge is then 1 - 0.25 * 4 = 0.
    const float gA = A.ex * c0x + A.ey * c0y + std::tan(side[r].angleA) * Len(c0x, c0y);
    const float gB = B.ex * c1x + B.ey * c1y - std::tan(side[r].angleB) * Len(c1x, c1y);
    // An edge of zero length has no usable slope and takes 0; the isfinite tests below do the same
    // for results that overflow.
    const float t0 = A.half > 0.0f ? -gA / (2.0f * A.half) : 0.0f;
    const float t1 = B.half > 0.0f ? gB / (2.0f * B.half) : 0.0f;
    CubicSegmentF::SetHermite(side[r].curve, u0, u1, std::isfinite(t0) ? t0 : 0.0f, std::isfinite(t1) ? t1 : 0.0f);
  }
}

// Gives both side points at step k of n. The two ends come straight from the stored points instead
// of the curve, so a stroke meets its neighbours exactly. Steps in between need Prepare to have
// run.
void GlyphStroke::SidePoints(const FontGlyph& g, int k, int n, FloatPair out[2]) const {
  uint32_t start[2], end[2];
  SideEndpoints(g, *this, start, end);
  if (k <= 0 || n <= 0) {
    out[0] = g.pairs[start[0]];
    out[1] = g.pairs[start[1]];
    return;
  }
  if (k >= n) {
    out[0] = g.pairs[end[0]];
    out[1] = g.pairs[end[1]];
    return;
  }
  const float t = static_cast<float>(k) / static_cast<float>(n);
  const float cx = S.x + t * (E.x - S.x), cy = S.y + t * (E.y - S.y);
  const float dx = VA.x + t * (VB.x - VA.x), dy = VA.y + t * (VB.y - VA.y);
  for (int r = 0; r < 2; ++r) {
    const float u = CubicSegmentF::Evaluate(side[r].curve, t);
    out[r] = {cx + u * dx, cy + u * dy};
  }
}

// ---------------------------------------------------------------------------
// Reading

namespace {

// The isfinite test also turns away NaN.
bool FiniteSmall(float v) { return std::isfinite(v) && std::fabs(v) <= kMaxCoordinate; }

// One glyph record; false when it is damaged (counts beyond the file, indices
// beyond their arrays, coordinates that are not plain numbers).
bool ReadGlyph(DataFile& f, FontGlyph& g) {
  // Each count is set only after its array exists, so a record that fails halfway can still be
  // freed. The caller does that by dropping the whole font.
  g.Free();
  if (!g.Read(f, 0)) return false;
  for (uint32_t i = 0; i < g.count; ++i)
    if (!FiniteSmall(g.pairs[i].x) || !FiniteSmall(g.pairs[i].y)) return false;

  // Only the low 16 bits count. Checking the bytes left before allocating keeps a damaged count
  // from reserving memory for records that are not there.
  const uint32_t e = f.ReadU32() & 0xFFFF;
  if (!f.HasBytes(e, 8)) return false;
  g.edges = new GlyphEdge[e ? e : 1];
  g.edgeCount = static_cast<uint16_t>(e);
  for (uint32_t i = 0; i < e; ++i) {
    GlyphEdge& ed = g.edges[i];
    ed.a = f.ReadU32();
    ed.b = f.ReadU32();
    // Checked once here, because the drawing and Prepare index pairs without a test.
    if (ed.a >= g.count || ed.b >= g.count) return false;
    ed.angle = std::atan2(g.pairs[ed.b].y - g.pairs[ed.a].y, g.pairs[ed.b].x - g.pairs[ed.a].x);
  }

  const uint32_t r = f.ReadU32() & 0xFFFF;
  if (!f.HasBytes(r, 12)) return false;
  g.triangles = new GlyphTriangle[r ? r : 1];
  g.triangleCount = static_cast<uint16_t>(r);
  for (uint32_t i = 0; i < r; ++i)
    for (uint32_t& p : g.triangles[i].p) {
      p = f.ReadU32();
      if (p >= g.count) return false;
    }

  const uint32_t s = f.ReadU32() & 0xFFFF;
  // 40 bytes a stroke: four words for edges and directions, then two sides of three words each.
  if (!f.HasBytes(s, 40)) return false;
  g.strokes = new GlyphStroke[s ? s : 1]();
  g.strokeCount = static_cast<uint16_t>(s);
  for (uint32_t i = 0; i < s; ++i) {
    GlyphStroke& st = g.strokes[i];
    st.edgeA = f.ReadU32();
    st.edgeB = f.ReadU32();
    st.dirA = f.ReadU32();
    st.dirB = f.ReadU32();
    for (GlyphStrokeSide& side : st.side) {
      side.unused = f.ReadU32();
      side.angleA = f.ReadF32();
      side.angleB = f.ReadF32();
      if (!std::isfinite(side.angleA) || !std::isfinite(side.angleB)) return false;
    }
    if (st.edgeA >= e || st.edgeB >= e) return false;
  }
  if (!f.HasBytes(100)) return false;
  f.ReadBlock(g.bitmap, 100);
  return true;
}

// The advance is the largest x of the outline, at least 1. An empty glyph beyond the missing-glyph
// box borrows that box's advance, so glyphs must be prepared in index order. The bitmap width
// scales 7 units to 9 pixels: advance 5 gives 6.43, rounded to 6, and wide glyphs stop at 9.
void PrepareGlyph(FontGlyph& g, int index) {
  float adv = 1.0f;
  for (uint32_t i = 0; i < g.count; ++i) adv = std::max(adv, g.pairs[i].x);
  if (g.count == 0 && index > kFontMissingGlyph) adv = gFontGlyphs[kFontMissingGlyph].advance;
  g.advance = adv;
  g.bitmapWidth = std::min(9, static_cast<int>(std::lround(9.0f * adv / 7.0f)));
  for (uint32_t i = 0; i < g.strokeCount; ++i) g.strokes[i].Prepare(g);
}

// The glyph index is checked because lookups use it directly. An accent is a single byte and
// cannot reach past the 448 glyphs.
bool ReadTable(DataFile& f, CodePageTable& t) {
  t.codePage = f.ReadU32();
  for (CodePageEntry& en : t.entries) {
    en.glyph = static_cast<uint16_t>(f.ReadI16() & 0xFFFF);
    en.accent = static_cast<uint8_t>(f.ReadU8());
    en.placement = static_cast<uint8_t>(f.ReadU8());
    if (en.glyph >= kFontGlyphCount) return false;
  }
  return true;
}

// Entry 0 stands for character 32, so 'A' (65) takes glyph 33. Characters from 192 up get glyph
// 95, the missing-glyph box.
CodePageTable DefaultTable() {
  CodePageTable t;
  t.codePage = 1252;
  for (int c = 32; c < 256; ++c) t.entries[c - 32].glyph = static_cast<uint16_t>(c < 192 ? c - 32 : 95);
  return t;
}

// The old font goes first, so a failed load leaves no font at all. Returns 1 on success and 0
// otherwise.
uint32_t LoadFrom(DataFile& f, int32_t version) {
  FreeFont();
  if (version < kFontVersionMin) return 0;
  // Version 248 stores its glyph count; 247 has a fixed 416 and older ones 224.
  uint32_t glyphs = version == 248 ? f.ReadU32() : version == 247 ? 416 : 224;
  if (version == 248 && !f.HasBytes(glyphs, 116)) return 0;  // the smallest glyph record
  bool ok = true;
  // The records have no fixed length, so each must be read in turn to find the next, including
  // those that are thrown away.
  for (uint32_t i = 0; ok && i < glyphs; ++i) {
    if (i < kFontGlyphCount) {
      ok = ReadGlyph(f, gFontGlyphs[i]);
    } else {
      FontGlyph scratch;  // records beyond the 448 are read past
      ok = ReadGlyph(f, scratch);
    }
  }
  if (ok) {
    // Prepared in a second pass, after all records are in. Glyphs the file did not hold are
    // emptied first and so receive the advance of the missing-glyph box.
    for (int i = 0; i < kFontGlyphCount; ++i) {
      if (static_cast<uint32_t>(i) >= glyphs) gFontGlyphs[i].Free();
      PrepareGlyph(gFontGlyphs[i], i);
    }
    if (version >= 247) {
      const uint32_t tables = f.ReadU32();
      if (!f.HasBytes(tables, kCodePageTableBytes)) {
        ok = false;
      } else {
        gCodePageTables.resize(tables);
        for (uint32_t i = 0; ok && i < tables; ++i) ok = ReadTable(f, gCodePageTables[i]);
      }
    } else {
      gCodePageTables.assign(1, DefaultTable());
    }
  }
  if (!ok || gCodePageTables.empty()) {
    FreeFont();
    return 0;
  }
  gCodePageTableCount = static_cast<int32_t>(gCodePageTables.size());
  gUsableCodePageTables = std::min<int32_t>(gCodePageTableCount, kFontMaxUsableTables);
  // Taken after the vector has its final size, because resizing could move the tables.
  gCurrentCodePageTable = &gCodePageTables[0];
  gCodePageIndex = 0;
  if (version < 248) ShowMessage("Warning : using obsolete font file", UiPaletteFailureColour());
  if (version == 246) ShowMessage("Warning : created default codepage", UiPaletteFailureColour());
  return 1;
}

}  // namespace

uint32_t LoadFontFile(const char* path) {
  DataFile f;
  int32_t version = 0;
  f.OpenRead(nullptr, path ? path : "", "QMCHAR", version, kFontVersionMax, false);
  if (!f.IsOpen()) return 0;
  const uint32_t r = LoadFrom(f, version);
  f.Close();
  return r;
}

uint32_t LoadFontImage(const uint8_t* image, size_t length) {
  // The length test comes first so that the comparison stays inside the image.
  if (!image || length < 8 || std::memcmp(image, "QMCHAR", 6) != 0) return 0;
  DataFile f;
  int32_t version = 0;
  f.OpenMemory(image, length, version);
  // OpenMemory is not given the highest version, so it is checked here.
  if (!f.IsOpen() || version > kFontVersionMax) return 0;
  const uint32_t r = LoadFrom(f, version);
  f.Close();
  return r;
}

// The current table pointer is dropped together with the vector it points into; Table() then falls
// back to the empty table.
void FreeFont() {
  for (FontGlyph& g : gFontGlyphs) g.Free();
  gCodePageTables.clear();
  gCodePageTableCount = 0;
  gUsableCodePageTables = 0;
  gCurrentCodePageTable = nullptr;
}

// ---------------------------------------------------------------------------
// Code pages

void SelectCodePage(int n) {
  if (gCodePageTables.empty()) {
    gCurrentCodePageTable = nullptr;
    return;
  }
  // An index out of range selects table 0.
  gCurrentCodePageTable = &gCodePageTables[(n >= 0 && n < gCodePageTableCount) ? n : 0];
}

// Looks for the code page number written in the translation among the usable tables, falling back
// to table 0 with a warning. It also leaves that table selected.
void SelectTranslationCodePage() {
  const long cp = std::strtol(Tx(TX_tx_codepage), nullptr, 10);
  int found = -1;
  for (int i = 0; i < gUsableCodePageTables; ++i)
    if (static_cast<long>(gCodePageTables[i].codePage) == cp) found = i;
  if (found < 0) {
    found = 0;
    ShowMessage("Warning : translation uses an unknown codepage", UiPaletteFailureColour());
  }
  gCodePageIndex = found;
  SelectCodePage(found);
  const char* na = Tx(TX_tx_noun_adj);
  // Set only when the text is exactly "na", in upper or lower case.
  gNounFirst = (na && (na[0] == 'n' || na[0] == 'N') && (na[1] == 'a' || na[1] == 'A') && na[2] == 0) ? 1 : 0;
}

namespace {
// The ANSI code page of the keyboard's locale: this platform types code page
// 1252 (the window layer delivers characters in it).
uint32_t KeyboardAnsiCodePage() { return 1252; }

const char* TableName(int i) {
  static const TextId kNames[7] = {TX_3h_cp_latin, TX_3h_cp_cente, TX_3h_cp_turki, TX_3h_cp_balti,
                                   TX_3h_cp_japan, TX_3h_cp_cyril, TX_3h_cp_greek};
  return i >= 0 && i < 7 ? Tx(kNames[i]) : "?";
}
}  // namespace

void SelectKeyboardCodePage(int show) {
  const uint32_t cp = KeyboardAnsiCodePage();
  int found = -1;
  for (int i = 0; i < gUsableCodePageTables; ++i)
    if (gCodePageTables[i].codePage == cp) found = i;
  // An unknown page uses table 0, but found stays -1 so that the message still reports it as
  // unknown.
  gKeyboardCodePageIndex = found < 0 ? 0 : found;
  const char* label = show ? Tx(TX_3a_heyb_hdr) : "kb";
  const char* name = found >= 0 ? TableName(found) : (show ? Tx(TX_3a_unkntype) : "?");
  char line[128];
  std::snprintf(line, sizeof line, "%s : %s", label, name);
  if (show)
    ShowMessage(line, gUiPalette.grey);
  else
    DebugLog(line);
}

// The nine letters stand for the characters Windows does not allow in file names, so "^s" reads as
// '/'. Other characters come back unchanged, which makes "^^" a plain '^'.
char DecodeTextEscape(char c) {
  switch (c) {
    case 'a': return '*';
    case 'c': return ':';
    case 'd': return '\\';
    case 'l': return '<';
    case 'q': return '?';
    case 'r': return '>';
    case 's': return '/';
    case 't': return '"';
    case 'v': return '|';
    default: return c;
  }
}

// ---------------------------------------------------------------------------
// Markup

namespace {

// What a colour code does: Argb converts it for the device, KeepAlpha does so but keeps the
// caller's alpha, Ignore skips it, and Word leaves an unconverted colour word.
enum class ColourMode { Argb, KeepAlpha, Ignore, Word };

// The caller's page and colour are kept beside the running colour so that codes can go back to
// them.
struct Markup {
  int callerPage;
  uint32_t callerColour;
  uint32_t colour;
  ColourMode mode;
};

// The digit's bits switch red (1), green (2) and blue (4): 3 gives yellow, 0 black and 7 white.
uint32_t PureColour(int digit, const Markup& m) {
  const int r = digit & 1 ? 255 : 0, g = digit & 2 ? 255 : 0, b = digit & 4 ? 255 : 0;
  switch (m.mode) {
    case ColourMode::KeepAlpha: return (m.callerColour & 0xFF000000u) | (gMakeColour(MakeColourWord(r, g, b)) & 0xFFFFFFu);
    case ColourMode::Word: return MakeColourWord(r, g, b);
    default: return gMakeColour(MakeColourWord(r, g, b));
  }
}

// The next drawn character (32..255) from text[i], applying codes on the
// way; -1 for a code or a character below 32. i moves past what was used.
int NextChar(const unsigned char* t, size_t& i, Markup& m) {
  const unsigned char c = t[i];
  if (c == '^') {
    // Reading one byte ahead is within the text, since t[i] is not the terminator. A '^' at the
    // very end is drawn as itself.
    const unsigned char d = t[i + 1];
    if (d == 0) {
      ++i;
      return '^';
    }
    i += 2;
    if (d >= '0' && d <= '7') {
      if (m.mode != ColourMode::Ignore) m.colour = PureColour(d - '0', m);
      return -1;
    }
    switch (d) {
      // '8' restores colour and page, '9' only the colour, and ':' restores the colour but selects
      // table 0.
      case '8':
        if (m.mode != ColourMode::Ignore) m.colour = m.callerColour;
        SelectCodePage(m.callerPage);
        return -1;
      case '9':
        if (m.mode != ColourMode::Ignore) m.colour = m.callerColour;
        return -1;
      case ':':
        if (m.mode != ColourMode::Ignore) m.colour = m.callerColour;
        SelectCodePage(0);
        return -1;
      default: break;
    }
    // strchr would also match a zero byte, but that case has returned above. The letter's position
    // is the table index: 'T' selects table 2, or table 0 when fewer are usable.
    if (const char* p = std::strchr("LETBJCG", d)) {
      const int n = static_cast<int>(p - "LETBJCG");
      SelectCodePage(n < gUsableCodePageTables ? n : 0);
      return -1;
    }
    const unsigned char e = static_cast<unsigned char>(DecodeTextEscape(static_cast<char>(d)));
    return e < 32 ? -1 : e;
  }
  ++i;
  return c < 32 ? -1 : c;
}

// The character must be 32 or above; callers skip the -1 of NextChar first.
const FontGlyph& GlyphOf(int character) {
  const CodePageEntry& e = Table().entries[character - 32];
  return gFontGlyphs[e.glyph < kFontGlyphCount ? e.glyph : 0];
}

float GlyphAdvance(int character) { return GlyphOf(character).advance; }

// Quads already queued belong to the old material and must go out before the new one begins. The
// texture must be 0 to 2 with a material present.
void BindFontTexture(int texture) {
  GfxFlush2D();
  gBatchTexture = texture;
  gBatchGlyphs = 0;
  GfxBegin2D(gFontMaterials[texture]);
}

}  // namespace

void FlushGlyphBatch() {
  GfxFlush2D();
  gBatchTexture = -1;
  gBatchGlyphs = 0;
}

// Adds up the same steps DrawText takes, so both must change together. Codes take no width, but
// page codes still switch tables because glyph widths depend on them.
float MeasureText(const char* text, float size, int codePage) {
  SelectCodePage(codePage);
  const float s = InterfaceScale().textScale * size;
  float width = 0.0f;
  if (text) {
    Markup m{codePage, 0, 0, ColourMode::Ignore};
    const auto* t = reinterpret_cast<const unsigned char*>(text);
    for (size_t i = 0; t[i];) {
      const int c = NextChar(t, i, m);
      if (c >= 32) width += (GlyphAdvance(c) + kGap) * s / 7.0f;
    }
  }
  // Removes the gap after the last glyph: two glyphs of advance 5 at s = 7 measure 5.65 + 5.65 -
  // 0.65 = 10.65. Null or empty text therefore gives a value slightly below 0.
  return width - kGap * s / 7.0f;
}

// ---------------------------------------------------------------------------
// Drawing

void FontGlyph::Draw(const FontGlyph& g, float x, float y, float size, float height, uint32_t colour) {
  if (g.texture < 0 || g.texture > 2 || !gFontMaterials[g.texture]) return;
  // Binds again when the texture differs, after 256 glyphs, or when other drawing has changed the
  // material or batch meanwhile.
  if (g.texture != gBatchTexture || gBatchGlyphs >= 256 || gCurrentMaterial != gFontMaterials[g.texture] ||
      gCurrentBatch != &gBatch2D)
    BindFontTexture(g.texture);
  const float right = x + size * g.advance / 7.0f;
  const uint16_t a = GfxVertex2D(x + gItalicSlant, y, g.uLeft, g.vTop, colour);
  const uint16_t b = GfxVertex2D(right + gItalicSlant, y, g.uRight, g.vTop, colour);
  const uint16_t c = GfxVertex2D(right, y + height, g.uRight, g.vBottom, colour);
  const uint16_t d = GfxVertex2D(x, y + height, g.uLeft, g.vBottom, colour);
  GfxQuad(a, b, c, d);
  ++gBatchGlyphs;
}

// A caret of 0 or more is a byte position in the text. Negative values are modes: -1 no caret, -2
// ignores the colour codes, and -3 uses the full height with no strip for accents.
void DrawText(const char* text, float x, float y, float size, float height, uint32_t colour, int caret,
              int codePage) {
  SelectCodePage(codePage);
  if (!text) return;
  const float s = InterfaceScale().textScale * size;
  // Makes the caret blink: shown for about the first half of each second of game time.
  if (caret >= 0 && InterfaceTimes().gameTimeMs % 1000 > 500) caret = -1;
  float top = y, glyphHeight = height;
  // Leaves the top 3/23 of the line to accents and gives the glyph the other 20/23, so its foot
  // stays at y + height. A height of 0.23 splits into 0.03 and 0.20.
  if (caret != -3) {
    top = y + height * 0.1304348f;
    glyphHeight = height * 0.86956525f;
  }
  Markup m{codePage, colour, colour, caret == -2 ? ColourMode::Ignore : ColourMode::Argb};
  const auto* t = reinterpret_cast<const unsigned char*>(text);
  const uint32_t white = gMakeColour(gUiPalette.white);
  size_t i = 0;
  for (; t[i];) {
    const size_t at = i;
    const int c = NextChar(t, i, m);
    // The position is tested against the whole range just read, because a code covers two bytes.
    // It comes before the skip below so that a caret on a code still shows.
    if (caret >= 0 && static_cast<size_t>(caret) >= at && static_cast<size_t>(caret) < i)
      FontGlyph::Draw(gFontGlyphs[kFontCaretGlyph], x, y, s, height, white);
    if (c < 32) continue;
    const CodePageEntry& e = Table().entries[c - 32];
    // Glyph 0 is not drawn yet still advances x, like the space the default table maps to it.
    // Accents share the glyph's x and add no width.
    if (e.glyph != 0) FontGlyph::Draw(gFontGlyphs[e.glyph], x, top, s, glyphHeight, m.colour);
    if (e.accent != 0) FontGlyph::Draw(gFontGlyphs[e.accent], x, e.placement ? y : top, s, glyphHeight, m.colour);
    x += (kGap + gFontGlyphs[e.glyph].advance) * s / 7.0f;
  }
  // Covers a caret behind the last character, which the loop never reaches.
  if (caret >= 0 && static_cast<size_t>(caret) == i)
    FontGlyph::Draw(gFontGlyphs[kFontCaretGlyph], x, y, s, height, white);
}

namespace {
bool DropShadows() { return (gConfig.screenFlags & 0x4000) != 0; }
}  // namespace

// The shadow goes first so the text covers it, with caret -2 so that colour codes cannot tint it.
void DrawTextShadowed(const char* text, float x, float y, float size, float height, uint32_t colour, int codePage) {
  if (DropShadows()) DrawText(text, x + 0.0025f, y + 0.005f, size, height, 0xFF000000u, -2, codePage);
  DrawText(text, x, y, size, height, colour, -1, codePage);
}

// Quads are drawn at the flush, with the blend mode then in force. The batch is therefore emptied
// before blending goes on and again before it goes off.
void DrawTextShadowedBlended(const char* text, float x, float y, float size, float height, uint32_t colour,
                             int codePage) {
  FlushGlyphBatch();
  GfxSetBlendMode(1, 0, 1, 1);
  DrawTextShadowed(text, x, y, size, height, colour, codePage);
  FlushGlyphBatch();
  GfxSetBlendMode(0, 1, 1, 1);
}

void DrawTextBlended(const char* text, float x, float y, float size, float height, uint32_t colour, int caret,
                     int codePage) {
  FlushGlyphBatch();
  GfxSetBlendMode(1, 0, 1, 1);
  DrawText(text, x, y, size, height, colour, caret, codePage);
  FlushGlyphBatch();
  GfxSetBlendMode(0, 1, 1, 1);
}

void DrawTextRightAligned(const char* text, float rightX, float y, float size, float height, uint32_t colour,
                          int codePage) {
  DrawText(text, rightX - MeasureText(text, size, codePage), y, size, height, colour, -1, codePage);
}

namespace {
// x = 0 is taken as the middle of the line, so the text starts half its width to the left.
void Centred(const char* text, float size, float height, uint32_t colour, float middle) {
  const float w = MeasureText(text, size, gCodePageIndex);
  DrawTextShadowed(text, -w * 0.5f, middle - height * 0.5f, size, height, colour, gCodePageIndex);
}
}  // namespace

void DrawCentredText(const char* text, float size, float height, uint32_t colour) {
  Centred(text, size, height, colour, gViewportMode == 0 ? -0.55f : -0.5f);
}

void DrawCentredTextLower(const char* text, float size, float height, uint32_t colour) {
  Centred(text, size, height, colour, -0.4f);
}

// Draws the part of each glyph below topFraction or above bottomFraction; only one cut applies,
// and a nonzero topFraction takes precedence. Colour codes are consumed but have no effect, as the
// two given colours make the gradient.
void DrawTextClipped(const char* text, float x, float y, float size, float height, float topFraction,
                     float bottomFraction, uint32_t topColour, uint32_t bottomColour, int codePage) {
  SelectCodePage(codePage);
  if (!text) return;
  const float s = InterfaceScale().textScale * size;
  const float top = y + height * 0.1304348f, gh = height * 0.86956525f;
  Markup m{codePage, topColour, topColour, ColourMode::Ignore};
  auto quad = [&](const FontGlyph& g, float gy) {
    if (g.texture < 0 || g.texture > 2 || !gFontMaterials[g.texture]) return;
    if (g.texture != gBatchTexture || gBatchGlyphs >= 256 || gCurrentMaterial != gFontMaterials[g.texture] ||
        gCurrentBatch != &gBatch2D)
      BindFontTexture(g.texture);
    float y0 = gy, y1 = gy + gh, v0 = g.vTop, v1 = g.vBottom;
    // The texture coordinate moves by the same share as the corner, so the glyph is cut and not
    // squeezed: 0.25 of a 0.2 high glyph lowers its top by 0.05 and skips a quarter of the image.
    if (topFraction != 0.0f) {
      y0 = gy + gh * topFraction;
      v0 = g.vTop + (g.vBottom - g.vTop) * topFraction;
    } else if (bottomFraction != 1.0f) {
      y1 = gy + gh * bottomFraction;
      v1 = g.vTop + (g.vBottom - g.vTop) * bottomFraction;
    }
    const float right = x + s * g.advance / 7.0f;
    const uint16_t a = GfxVertex2D(x, y0, g.uLeft, v0, topColour);
    const uint16_t b = GfxVertex2D(right, y0, g.uRight, v0, topColour);
    const uint16_t c = GfxVertex2D(right, y1, g.uRight, v1, bottomColour);
    const uint16_t d = GfxVertex2D(x, y1, g.uLeft, v1, bottomColour);
    GfxQuad(a, b, c, d);
    ++gBatchGlyphs;
  };
  const auto* t = reinterpret_cast<const unsigned char*>(text);
  for (size_t i = 0; t[i];) {
    const int c = NextChar(t, i, m);
    if (c < 32) continue;
    const CodePageEntry& e = Table().entries[c - 32];
    if (e.glyph != 0) quad(gFontGlyphs[e.glyph], top);
    if (e.accent != 0) quad(gFontGlyphs[e.accent], e.placement ? y : top);
    x += (kGap + gFontGlyphs[e.glyph].advance) * s / 7.0f;
  }
}

// Here y points up, so a glyph reaches from gy down to gy - height. Mirrored text runs towards
// smaller x. The size is used as given, without the interface text scale.
void DrawWorldText(const char* text, float x, float y, float z, float size, float height, uint32_t colour,
                   int mirrored, int codePage) {
  SelectCodePage(codePage);
  if (!text) return;
  FlushGlyphBatch();
  GfxSetBlendMode(1, 0, 1, 1);
  // The text runs in camera space; the scene's view is put back at the end.
  plat::Matrix savedView = plat::Matrix::Identity();
  const bool haveView = gD3DDevice && gD3DDevice->GetTransform(plat::kTsView, &savedView) == plat::kOk;
  GfxSetViewMatrix(nullptr);
  // Colour codes keep the caller's alpha, so text that is fading keeps fading through a code.
  Markup m{codePage, colour, colour, ColourMode::KeepAlpha};
  int bound = -1;
  auto quad = [&](const FontGlyph& g, float gy) {
    if (g.texture < 0 || g.texture > 2 || !gFontMaterials[g.texture]) return;
    if (g.texture != bound || gCurrentBatch != &gBatch3D) {
      GfxFlush3D();
      bound = g.texture;
      GfxBegin3D(gFontMaterials[g.texture]);
    }
    const float w = size * g.advance / 7.0f;
    const float x1 = mirrored ? x - w : x + w;
    const uint16_t a = GfxVertex3D(x, gy, z, g.uLeft, g.vTop, m.colour);
    const uint16_t b = GfxVertex3D(x1, gy, z, g.uRight, g.vTop, m.colour);
    const uint16_t c = GfxVertex3D(x1, gy - height, z, g.uRight, g.vBottom, m.colour);
    const uint16_t d = GfxVertex3D(x, gy - height, z, g.uLeft, g.vBottom, m.colour);
    // Mirroring swaps left and right, which would turn the quad's winding round; the reversed
    // order restores it.
    if (mirrored)
      GfxQuad(d, c, b, a);
    else
      GfxQuad(a, b, c, d);
  };
  const auto* t = reinterpret_cast<const unsigned char*>(text);
  for (size_t i = 0; t[i];) {
    const int c = NextChar(t, i, m);
    if (c < 32) continue;
    const CodePageEntry& e = Table().entries[c - 32];
    if (e.glyph != 0) quad(gFontGlyphs[e.glyph], y);
    if (e.accent != 0) quad(gFontGlyphs[e.accent], e.placement ? y + height * 0.15f : y);
    const float step = (kGap + gFontGlyphs[e.glyph].advance) * size / 7.0f;
    x += mirrored ? -step : step;
  }
  // Must come before the blend mode and view are put back, since the queued quads still rely on
  // both.
  GfxFlush3D();
  GfxSetBlendMode(0, 1, 1, 1);
  if (haveView) GfxSetViewMatrix(&savedView);
}

// Writes straight into the pixels from the small glyph bitmaps, with no texture or device. Accents
// are left out.
void DrawTextToBitmap(StatusBitmap* target, const char* text, int x, int y, uint32_t colour, int codePage) {
  SelectCodePage(codePage);
  if (!text || !target || !target->pixels) return;
  Markup m{codePage, colour, colour, ColourMode::Word};
  const auto* t = reinterpret_cast<const unsigned char*>(text);
  for (size_t i = 0; t[i];) {
    const int c = NextChar(t, i, m);
    if (c < 32) continue;
    const FontGlyph& g = GlyphOf(c);
    // The colour word holds red in its low byte, whereas the pixel takes red in bits 16 to 23,
    // hence the crossed shifts below.
    const uint32_t R = m.colour & 0xFF, G = (m.colour >> 8) & 0xFF, B = (m.colour >> 16) & 0xFF;
    for (int row = 0; row < kFontBitmapRows; ++row)
      for (int col = 0; col < g.bitmapWidth; ++col) {
        // Rows are packed at the glyph's own bitmapWidth, not at a fixed 9.
        const uint32_t v = g.bitmap[row * g.bitmapWidth + col];
        const int px = x + col, py = y + row;
        // Weak coverage leaves the background as it is, and pixels outside the target are skipped,
        // so text may start off the edge.
        if (v < 128 || px < 0 || py < 0 || px >= target->width || py >= target->height) continue;
        target->pixels[static_cast<size_t>(py) * target->width + px] = (R * v / 256) << 16 | (G * v / 256) << 8 | (B * v / 256);
      }
    x += g.bitmapWidth + 1;
  }
}

// ---------------------------------------------------------------------------
// Rasterising and the font textures

void FontGlyph::Rasterise(const FontGlyph& g, float x, float y, float ws, float hs, uint16_t colour) {
  // Positions run from -1 to 1 and become quarter pixels. On a 1024 canvas, ws = 0.15625 makes sx
  // 320 units, or 80 pixels for 7 glyph units, and hs = 0.234375 gives 120 pixels for 9 units of
  // height.
  const float W = static_cast<float>(gSoftwareTarget.width), H = static_cast<float>(gSoftwareTarget.height);
  const float sx = std::round(2.0f * W * ws), ox = std::round((x + 1.0f) * 2.0f * W);
  const float sy = std::round(2.0f * H * hs), oy = std::round((y + 1.0f) * 2.0f * H);
  auto vertex = [&](const FloatPair& p, RasterVertex& v) {
    // Glyph y points up and canvas y down, hence 1 - p.y / 9.
    const float vx = std::round(sx * p.x / 7.0f + ox), vy = std::round((1.0f - p.y / 9.0f) * sy + oy);
    // Clamped before the conversion, because a float beyond the integer range has no defined
    // result.
    v.x = static_cast<int32_t>(std::clamp(std::isfinite(vx) ? vx : 0.0f, -1048576.0f, 1048576.0f));
    v.y = static_cast<int32_t>(std::clamp(std::isfinite(vy) ? vy : 0.0f, -1048576.0f, 1048576.0f));
  };
  for (uint32_t i = 0; i < g.triangleCount; ++i) {
    for (int k = 0; k < 3; ++k) vertex(g.pairs[g.triangles[i].p[k]], gRasterTriangle[k]);
    TriangleRasterizer(colour);
  }
  // Each stroke becomes a strip of n quads, two triangles apiece: 7 steps make 14. The last pair
  // of points starts the next quad, so no gap opens between them.
  const int n = std::max(1, gGlyphStrokeSteps);
  for (uint32_t i = 0; i < g.strokeCount; ++i) {
    FloatPair prev[2], cur[2];
    g.strokes[i].SidePoints(g, 0, n, prev);
    for (int k = 1; k <= n; ++k) {
      g.strokes[i].SidePoints(g, k, n, cur);
      vertex(prev[0], gRasterTriangle[0]);
      vertex(prev[1], gRasterTriangle[1]);
      vertex(cur[1], gRasterTriangle[2]);
      TriangleRasterizer(colour);
      vertex(prev[0], gRasterTriangle[0]);
      vertex(cur[1], gRasterTriangle[1]);
      vertex(cur[0], gRasterTriangle[2]);
      TriangleRasterizer(colour);
      prev[0] = cur[0];
      prev[1] = cur[1];
    }
  }
}

// Only forgets the materials. Glyphs keep their texture numbers, but with a null material they are
// not drawn.
void ClearFontTextures() {
  for (Material*& m : gFontMaterials) m = nullptr;
  gBatchTexture = -1;
  gBatchGlyphs = 0;
}

namespace {

void MakeFontTexture(int canvas, std::vector<uint8_t>& rgba) {
  const int n = 1024;
  const uint8_t* px = gSoftwareTarget.pixels;
  for (int i = 0; i < n * n; ++i) {
    // A canvas pixel is two bytes, and any nonzero value counts as ink. The texture is white with
    // the shape in its alpha, so the vertex colour sets the text colour.
    const bool on = px[2 * i] != 0 || px[2 * i + 1] != 0;
    rgba[4 * i] = rgba[4 * i + 1] = rgba[4 * i + 2] = 255;
    rgba[4 * i + 3] = on ? 255 : 0;
  }
  char name[16];
  std::snprintf(name, sizeof name, "FONT%dALPHA", canvas);
  // The image is passed through these globals for this one call and withdrawn afterwards, as the
  // buffer is filled again for the next canvas.
  gRawImageInMemory = rgba.data();
  gRawImageInMemorySize = n;
  // The size limit is lowered to 512 for the font alone and then put back.
  const int32_t savedMax = gMaxTextureSize;
  if (gMaxTextureSize > 512) gMaxTextureSize = 512;
  Material* m = GfxGetMaterial(name, 0, 0, 1, 0, nullptr);
  gMaxTextureSize = savedMax;
  gRawImageInMemory = nullptr;
  gRawImageInMemorySize = 0;
  if (!m || !m->texture || !m->texture->texture) {
    char line[64];
    std::snprintf(line, sizeof line, "Can't create : %s", name);
    ShowMessage(line, UiPaletteFailureColour());
    m = nullptr;
  }
  gFontMaterials[canvas] = m;
}

void StartCanvas() {
  ClearCanvas(0);
  // Rows lie 128 lines apart but only 120 may be drawn on, which leaves 8 clear lines between
  // them.
  gSoftwareTarget.clipTop = 0;
  gSoftwareTarget.clipBottom = 120;
}

}  // namespace

// Packs the glyphs left to right into rows, eight rows to a canvas and at most three canvases. If
// the canvas cannot be started, the materials stay null and no text appears.
void BuildFontTextures() {
  ClearFontTextures();
  gGlyphStrokeSteps = 7;
  if (!BeginSoftwareCanvas(1024)) return;
  std::vector<uint8_t> rgba(static_cast<size_t>(1024) * 1024 * 4);
  int canvas = 0, row = 0;
  bool pending = true;  // the current canvas has not become a texture yet
  float x = -0.984375f, top = -0.9921875f;
  StartCanvas();
  for (int i = 0; i < kFontGlyphCount; ++i) {
    FontGlyph& g = gFontGlyphs[i];
    // Empty glyphs share the image of the missing-glyph box, which is already placed because its
    // index is lower.
    if (g.count == 0 && i > kFontMissingGlyph) {
      const FontGlyph& box = gFontGlyphs[kFontMissingGlyph];
      g.texture = box.texture;
      g.uLeft = box.uLeft, g.uRight = box.uRight, g.vTop = box.vTop, g.vBottom = box.vBottom;
      continue;
    }
    // An advance of 7 takes 0.15625 of the canvas's -1 to 1 range, or 80 pixels; 8 more separate
    // neighbours.
    const float w = g.advance * 0.15625f / 7.0f;
    // The second test stops a glyph too wide for a row from starting an empty one.
    if (x + w > 0.984375f && x > -0.984375f) {
      x = -0.984375f;
      top += 0.25f;
      ++row;
      gSoftwareTarget.clipTop += 128;
      gSoftwareTarget.clipBottom += 128;
      // The eighth row starts at 0.7578; the next step gives 1.0078, so the canvas is full.
      if (top > 0.99f) {
        MakeFontTexture(canvas, rgba);
        pending = false;
        if (++canvas >= 3) break;  // the rest stay without an image
        row = 0;
        top = -0.9921875f;
        StartCanvas();
        pending = true;
      }
    }
    FontGlyph::Rasterise(g, x, top, 0.15625f, 0.234375f, 255);
    // Texture rows begin on the 128-line grid, 4 lines above the drawn cell. vBottom lies 0.115 of
    // the canvas below vTop, about 118 lines.
    const float rowTop = -1.0f + 0.25f * static_cast<float>(row);
    g.texture = canvas;
    g.uLeft = (x + 1.0f) / 2.0f;
    g.uRight = (x + w + 1.0f) / 2.0f;
    g.vTop = (rowTop + 1.0f) / 2.0f;
    g.vBottom = rowTop * 0.5f + 0.615f;
    x += w + 0.015625f;
  }
  // Turns the last, partly filled canvas into a texture; pending is false when the third one was
  // already finished in the loop.
  if (pending) MakeFontTexture(canvas, rgba);
  EndSoftwareCanvas();
}

// ---------------------------------------------------------------------------
// Glyph drawing operations

namespace {
// Scales heights so that shapes look square: 1920 by 1080 gives 1.78, and 5760 by 1080 on three
// screens gives the same after the division by 3.
float AspectFactor(int aspect) {
  if (!aspect || gDisplayHeight <= 0) return 1.0f;
  const float f = static_cast<float>(gDisplayWidth) / static_cast<float>(gDisplayHeight);
  return gTripleScreen ? f / 3.0f : f;
}
}  // namespace

// The character indexes the glyphs directly as character - 32, with no code-page table. When blend
// was set here, EndGlyphDrawing needs blendOff to undo it.
void BindGlyphTexture(int character, int blend) {
  const int gi = character - 32;
  if (gi < 0 || gi >= kFontGlyphCount) return;
  const FontGlyph& g = gFontGlyphs[gi];
  if (blend) {
    FlushGlyphBatch();
    GfxSetBlendMode(1, 0, 1, 1);
  }
  if (g.texture >= 0 && g.texture <= 2 && gFontMaterials[g.texture] &&
      (g.texture != gBatchTexture || gCurrentMaterial != gFontMaterials[g.texture]))
    BindFontTexture(g.texture);
}

void EndGlyphDrawing(int blendOff) {
  FlushGlyphBatch();
  if (blendOff) GfxSetBlendMode(0, 1, 1, 1);
}

void DrawRotatedGlyph(int character, float cx, float cy, float size, uint32_t colour, float angle, int aspect) {
  const int gi = character - 32;
  if (gi < 0 || gi >= kFontGlyphCount) return;
  const FontGlyph& g = gFontGlyphs[gi];
  if (g.texture < 0 || g.texture > 2 || !gFontMaterials[g.texture]) return;
  if (g.texture != gBatchTexture || gBatchGlyphs >= 256 || gCurrentMaterial != gFontMaterials[g.texture] ||
      gCurrentBatch != &gBatch2D)
    BindFontTexture(g.texture);
  // The size is the distance from centre to corner. Taking off 45 degrees makes the sides parallel
  // to the screen axes at angle 0.
  const float a = angle - 0.78539816f, s = size, sv = size * AspectFactor(aspect);
  const float sa = std::sin(a), ca = std::cos(a);
  const uint16_t v0 = GfxVertex2D(cx - s * sa, cy - sv * ca, g.uLeft, g.vTop, colour);
  const uint16_t v1 = GfxVertex2D(cx + s * ca, cy - sv * sa, g.uLeft, g.vBottom, colour);
  const uint16_t v2 = GfxVertex2D(cx + s * sa, cy + sv * ca, g.uRight, g.vBottom, colour);
  const uint16_t v3 = GfxVertex2D(cx - s * ca, cy + sv * sa, g.uRight, g.vTop, colour);
  GfxQuad(v0, v1, v2, v3);
  ++gBatchGlyphs;
}

// Builds a fan around the centre vertex. It binds nothing, so the caller's batch and material
// apply. Fewer than 3 segments draw nothing, and more than 1024 are cut to that number.
void DrawFilledCircle(int segments, float cx, float cy, float radius, uint32_t colour, int aspect) {
  if (segments < 3) return;
  segments = std::min(segments, 1024);
  const float rv = radius * AspectFactor(aspect);
  const uint16_t centre = GfxVertex2D(cx, cy, 0, 0, colour);
  uint16_t prev = GfxVertex2D(cx + radius, cy, 0, 0, colour);
  for (int i = 1; i <= segments; ++i) {
    const float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(segments);
    const uint16_t cur = GfxVertex2D(cx + radius * std::cos(a), cy + rv * std::sin(a), 0, 0, colour);
    GfxTriangle(centre, prev, cur);
    prev = cur;
  }
}

// Spreads the whole texture over the square; like the circle, it relies on the material the caller
// has bound.
void DrawTexturedSquare(float cx, float cy, float halfSize, uint32_t colour, int aspect) {
  const float hv = halfSize * AspectFactor(aspect);
  const uint16_t a = GfxVertex2D(cx - halfSize, cy - hv, 0, 0, colour);
  const uint16_t b = GfxVertex2D(cx + halfSize, cy - hv, 1, 0, colour);
  const uint16_t c = GfxVertex2D(cx + halfSize, cy + hv, 1, 1, colour);
  const uint16_t d = GfxVertex2D(cx - halfSize, cy + hv, 0, 1, colour);
  GfxQuad(a, b, c, d);
}
