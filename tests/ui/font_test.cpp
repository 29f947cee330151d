// The font file reader, the code-page tables, the caret markup and measuring,
// on the font the content kit writes from DejaVu Sans.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/datafile.h"
#include "base/keyedtext.h"
#include "base/texts.h"
#include "gfx/colour.h"
#include "kit/font.h"
#include "platform/files.h"
#include "support/test_support.h"
#include "ui/font.h"
#include "ui/interface_fakes.h"
#include "ui/msglines.h"

namespace {

// The suite writes the font once and keeps its bytes in image_. SetUp loads those bytes anew
// before each test, because some tests end with a damaged, tiny or refused font and would
// otherwise leave it to the next one.
class FontFileTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new testsupport::TempDir();
    std::string err;
    ASSERT_TRUE(kit::WriteFontFile(*dir_ / "vtl.abc", &err)) << err;
    ASSERT_TRUE(plat::ReadWholeFile(*dir_ / "vtl.abc", image_));
  }
  static void TearDownTestSuite() {
    FreeFont();
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override {
    testsupport::SetInterfaceScale(1.0f);
    ASSERT_EQ(LoadFontImage(image_.data(), image_.size()), 1u);
  }
  static uint32_t Load(const std::vector<uint8_t>& bytes) { return LoadFontImage(bytes.data(), bytes.size()); }

  static testsupport::TempDir* dir_;
  static std::vector<uint8_t> image_;
};
testsupport::TempDir* FontFileTest::dir_ = nullptr;
std::vector<uint8_t> FontFileTest::image_;

bool HasInk(int glyph) { return gFontGlyphs[glyph].triangleCount > 0; }

TEST_F(FontFileTest, GeneratedFontReadsBackWithTheGlyphsTheCodeUses) {
  ASSERT_EQ(LoadFontFile((*dir_ / "vtl.abc").c_str()), 1u);
  // The order of the tables matters as much as their number, since other tests address them by
  // position: 1251 at position 5 is the one ^C selects. The eighth table, position 7, holds only
  // digit glyphs and so is not counted as usable.
  ASSERT_EQ(gCodePageTableCount, 8);
  EXPECT_EQ(gUsableCodePageTables, 7);
  const uint32_t pages[7] = {1252, 1250, 1254, 1257, 932, 1251, 1253};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(gCodePageTables[i].codePage, pages[i]) << i;
  // Latin 1 maps c to glyph c - 32 (the glyph numbers the code draws directly).
  for (int c : {int{'A'}, int{'z'}, int{'0'}, int{'9'}, int{'|'}, 0x95, 0xE9, 0xC4})
    EXPECT_EQ(gCodePageTables[0].entries[c - 32].glyph, c - 32) << c;
  for (int g : {kFontCaretGlyph, kFontMissingGlyph, 0x95 - 32, 0x8D - 32, 0x91 - 32, 0x8B - 32, 0x9B - 32,
                0x8F - 32, 0x90 - 32})
    EXPECT_TRUE(HasInk(g)) << "glyph " << g;
  for (int c = '!'; c <= '~'; ++c) EXPECT_TRUE(HasInk(c - 32)) << static_cast<char>(c);
  // Letters of the other tables have their own shapes, not the box.
  struct Case {
    // The position of a table and a byte in its code page: {5, 0xC6} looks at entry 198 - 32 = 166
    // of code page 1251.
    int table, byte;
  } cases[] = {{1, 0x8A}, {1, 0xE8}, {2, 0xF0}, {3, 0xE0}, {5, 0xC6}, {5, 0xFF}, {6, 0xD9}, {6, 0xE1}};
  for (const Case& k : cases) {
    const int g = gCodePageTables[k.table].entries[k.byte - 32].glyph;
    EXPECT_NE(g, kFontMissingGlyph) << k.table << " " << k.byte;
    EXPECT_TRUE(HasInk(g)) << k.table << " " << k.byte;
  }
  // The status bitmaps: a capital has pixels bright enough to be drawn.
  int bright = 0;
  const FontGlyph& h = gFontGlyphs['H' - 32];
  ASSERT_GT(h.bitmapWidth, 3);
  // The bitmap is 11 rows of bitmapWidth bytes with no padding between rows.
  for (int i = 0; i < 11 * h.bitmapWidth; ++i) bright += h.bitmap[i] >= 128;
  EXPECT_GT(bright, 10);
  // Spacing: a wide letter advances further than a narrow one.
  EXPECT_GT(gFontGlyphs['M' - 32].advance, gFontGlyphs['i' - 32].advance + 2.0f);
}

TEST_F(FontFileTest, MeasureIgnoresCodesAndFollowsTheMarkup) {
  const float s = 0.07f;
  EXPECT_FLOAT_EQ(MeasureText("^1ab^8cd", s, 0), MeasureText("abcd", s, 0));
  // An empty text measures slightly below zero: at s = 0.07 it is -0.65 * 0.07 / 7 = -0.0065.
  EXPECT_FLOAT_EQ(MeasureText("", s, 0), -0.65f * s / 7.0f);
  EXPECT_FLOAT_EQ(MeasureText("^^", s, 0), MeasureText("^", s, 0));
  // A lone caret at the end of the text counts as a drawn caret, just as a doubled one does.
  EXPECT_FLOAT_EQ(MeasureText("ab^", s, 0), MeasureText("ab^^", s, 0));
  // ^d is the escape for a backslash, so both texts are two glyphs wide. Control bytes below 32
  // add no width.
  EXPECT_FLOAT_EQ(MeasureText("a^d", s, 0), MeasureText("a\\", s, 0));
  EXPECT_FLOAT_EQ(MeasureText("a\x01\x1f", s, 0), MeasureText("a", s, 0));
  // A table switch moves the lookup; ^8 returns to the caller's table.
  EXPECT_EQ(MeasureText("^C\xC6", s, 0), MeasureText("\xC6", s, 5));
  // The width is dropped here; the call is made for its side effect. Measuring leaves the table
  // that the markup chose last as the current one, so a text that ends without ^8 changes
  // gCurrentCodePageTable.
  MeasureText("x^Cy", s, 0);
  EXPECT_EQ(gCurrentCodePageTable, &gCodePageTables[5]);
  MeasureText("x^Cy^8", s, 0);
  EXPECT_EQ(gCurrentCodePageTable, &gCodePageTables[0]);
  SelectCodePage(99);
  EXPECT_EQ(gCurrentCodePageTable, &gCodePageTables[0]);
  // Digit glyphs: a clock raised by 112 in table 7 draws the digits and the colon.
  std::string clock = "12:05", raised;
  // '1' is 49 and becomes byte 161, whose entry 161 - 32 = 129 gives glyph 49 - 32 = 17, the
  // ordinary '1'. The loop below also finds the digits a second time, raised by 96.
  for (char ch : clock) raised += static_cast<char>(ch + 112);
  EXPECT_FLOAT_EQ(MeasureText(raised.c_str(), s, kDigitGlyphTable), MeasureText("12:05", s, 0));
  for (int d = 0; d < 10; ++d) {
    EXPECT_EQ(gCodePageTables[kDigitGlyphTable].entries['0' + d + 112 - 32].glyph, '0' + d - 32);
    EXPECT_EQ(gCodePageTables[kDigitGlyphTable].entries['0' + d + 96 - 32].glyph, '0' + d - 32);
  }
  const float normal = MeasureText("abc", s, 0);
  // Half the scale at twice the size gives the same width, so only the product of the two counts.
  // SetUp puts the scale back to 1 for the next test.
  testsupport::SetInterfaceScale(0.5f);
  EXPECT_FLOAT_EQ(MeasureText("abc", 2 * s, 0), normal);
}

TEST_F(FontFileTest, BitmapTextAppliesColourCodes) {
  std::vector<uint32_t> px(200 * 12, 0);
  StatusBitmap bm{200, 12, px.data()};
  DrawTextToBitmap(&bm, "^1H^8H^6H", 0, 0, MakeColourWord(0, 0, 255), 0);
  // Each glyph takes its bitmap's width and one column of gap, so the three letters start at 0,
  // step and 2 * step; the colour codes between them take no room.
  const int step = gFontGlyphs['H' - 32].bitmapWidth + 1;
  // Gives the first pixel that is not black in a letter's cell, row by row, or 0 when nothing was
  // drawn, which then fails the brightness checks. That pixel may be a dimmed edge of the letter,
  // so the checks ask for more than 127 and not for 255.
  auto colourIn = [&](int x0) {
    for (int y = 0; y < 11; ++y)
      for (int x = x0; x < x0 + step; ++x)
        if (px[y * 200 + x]) return px[y * 200 + x];
    return 0u;
  };
  const uint32_t red = colourIn(0), caller = colourIn(step), cyan = colourIn(2 * step);
  EXPECT_EQ(red & 0x00FFFF, 0u);
  EXPECT_GT(red >> 16, 127u);
  EXPECT_EQ(caller & 0xFFFF00, 0u);
  EXPECT_GT(caller & 0xFF, 127u);
  EXPECT_EQ(cyan >> 16, 0u);
  EXPECT_GT(cyan & 0xFF, 127u);
  EXPECT_GT((cyan >> 8) & 0xFF, 127u);
  // Drawing off the picture's edges writes nothing outside it.
  DrawTextToBitmap(&bm, "HHHHHHHHHHHHHHHHHHHHHHHHH", 190, 8, MakeColourWord(255, 255, 255), 0);
  // The first text runs over the right and bottom edges, this one starts left of and above the
  // picture. Neither has an EXPECT: px is exactly 200 * 12 pixels, so that a sanitizer can report
  // a write outside it.
  DrawTextToBitmap(&bm, "H", -5, -5, MakeColourWord(255, 255, 255), 0);
}

TEST_F(FontFileTest, TranslationChoosesItsTableAndWordOrder) {
  ResetTexts();
  // The text slots are shared by the whole program, so the old pointers are kept and put back
  // before the test ends, and the choice is then made again from them.
  const char* savedPage = gTextSlots[TX_tx_codepage];
  const char* savedOrder = gTextSlots[TX_tx_noun_adj];
  gTextSlots[TX_tx_codepage] = "1251";
  SelectTranslationCodePage();
  EXPECT_EQ(gCodePageIndex, 5);
  EXPECT_EQ(gCurrentCodePageTable, &gCodePageTables[5]);
  struct Case {
    const char* text;
    // Only the two letters "na", in either case, put the noun first; a longer text that begins
    // with "na" does not.
    int nounFirst;
  } cases[] = {{"na", 1}, {"NA", 1}, {"nA", 1}, {"an", 0}, {"nab", 0}, {"", 0}};
  for (const Case& c : cases) {
    gTextSlots[TX_tx_noun_adj] = c.text;
    SelectTranslationCodePage();
    EXPECT_EQ(gNounFirst, c.nounFirst) << c.text;
  }
  // No table has code page 437, so the choice falls back to table 0 with a warning.
  gTextSlots[TX_tx_codepage] = "437";
  SelectTranslationCodePage();
  EXPECT_EQ(gCodePageIndex, 0);
  EXPECT_EQ(ShownMessages().back(), "Warning : translation uses an unknown codepage");
  gTextSlots[TX_tx_codepage] = savedPage;
  gTextSlots[TX_tx_noun_adj] = savedOrder;
  SelectTranslationCodePage();
  EXPECT_EQ(gCodePageIndex, 0);
  EXPECT_EQ(gNounFirst, 0);
  SelectKeyboardCodePage(1);
  EXPECT_EQ(gKeyboardCodePageIndex, 0);
  EXPECT_EQ(ShownMessages().back(), "Keyboard : Latin 1");
}

TEST_F(FontFileTest, EscapesDecode) {
  const char* letters = "acdlqrstv";
  const char* chars = "*:\\<?>/\"|";
  // The two strings run in parallel: 'd' at index 2 stands for the backslash at index 2. A
  // character with no meaning of its own comes back unchanged, as the last two checks show.
  for (int i = 0; i < 9; ++i) EXPECT_EQ(DecodeTextEscape(letters[i]), chars[i]);
  EXPECT_EQ(DecodeTextEscape('^'), '^');
  EXPECT_EQ(DecodeTextEscape('x'), 'x');
}

// --- Damaged and old files --------------------------------------------------

std::vector<uint8_t> Header(int version) {
  // The version is big-endian, so 248 is stored as 0, 248 and byte 7 is its low byte, the one the
  // tests below patch.
  std::vector<uint8_t> v = {'Q', 'M', 'C', 'H', 'A', 'R', static_cast<uint8_t>(version >> 8),
                            static_cast<uint8_t>(version & 0xFF)};
  return v;
}
void U32(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}
void F32(std::vector<uint8_t>& v, float f) {
  uint32_t x;
  std::memcpy(&x, &f, 4);
  U32(v, x);
}
// One glyph: a triangle (indices given), an optional edge and stroke.
void Glyph(std::vector<uint8_t>& v, uint32_t i0, uint32_t i1, uint32_t i2, uint32_t strokeEdge = 0,
           bool stroke = false, float x = 1.0f) {
  // A glyph record is counted lists in a fixed order: three points, one edge, one triangle, then
  // the strokes. With the 100 closing bytes it takes 160 bytes, or 200 with a stroke.
  U32(v, 3);
  F32(v, 0), F32(v, 0), F32(v, x), F32(v, 0), F32(v, 0), F32(v, 5);
  U32(v, 1), U32(v, 0), U32(v, 1);  // one edge
  U32(v, 1), U32(v, i0), U32(v, i1), U32(v, i2);
  U32(v, stroke ? 1 : 0);
  if (stroke) {
    U32(v, strokeEdge), U32(v, 0), U32(v, 1), U32(v, 1);
    for (int s = 0; s < 2; ++s) U32(v, 0), F32(v, 0.1f), F32(v, -0.1f);
  }
  v.insert(v.end(), 100, 0);
}
void Table(std::vector<uint8_t>& v, uint32_t page, uint16_t glyphForA = 33) {
  U32(v, page);
  // 224 entries of 4 bytes, a little-endian glyph number and two zero bytes, make 900 bytes with
  // the page number. Only the entry for 'A' can be changed, to plant a bad glyph number.
  for (int c = 32; c < 256; ++c) {
    const uint16_t g = c == 'A' ? glyphForA : static_cast<uint16_t>(c < 128 ? c - 32 : 95);
    v.push_back(static_cast<uint8_t>(g)), v.push_back(static_cast<uint8_t>(g >> 8));
    v.push_back(0), v.push_back(0);
  }
}
std::vector<uint8_t> SmallFont(uint32_t tri2 = 2, uint32_t strokeEdge = 0, uint16_t glyphForA = 33, float x = 1.0f) {
  // The defaults make a valid file of 1276 bytes; each argument spoils one field of it. The table
  // names glyphs up to 95 though the file holds two, which the reader accepts.
  std::vector<uint8_t> v = Header(248);
  U32(v, 2);
  Glyph(v, 0, 1, 2);
  Glyph(v, 0, 1, tri2, strokeEdge, true, x);
  U32(v, 1);
  Table(v, 1252, glyphForA);
  return v;
}

TEST_F(FontFileTest, DamagedFilesAreRefusedWithoutReadingPastTheirEnd) {
  const std::vector<uint8_t> good = SmallFont();
  // The intact file has to load first, or the refusals below would prove nothing about the damage.
  ASSERT_EQ(Load(good), 1u);
  EXPECT_EQ(gCodePageTableCount, 1);
  EXPECT_EQ(gFontGlyphs[1].strokeCount, 1);
  EXPECT_EQ(gFontGlyphs[300].count, 0u);
  // Every shorter file is refused (each length is a fresh copy, so the
  // sanitizers see any read past it).
  for (size_t n = 0; n < good.size(); n += (n < 200 ? 1 : 37)) {
    std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<long>(n));
    EXPECT_EQ(Load(cut), 0u) << n;
  }
  EXPECT_EQ(Load(SmallFont(3)), 0u) << "triangle index beyond the points";
  EXPECT_EQ(Load(SmallFont(2, 1)), 0u) << "stroke edge beyond the edges";
  EXPECT_EQ(Load(SmallFont(2, 0, 448)), 0u) << "glyph number beyond 447";
  EXPECT_EQ(Load(SmallFont(2, 0, 33, std::nanf(""))), 0u) << "a point that is not a number";
  EXPECT_EQ(Load(SmallFont(2, 0, 33, 1e30f)), 0u) << "a point far outside the cell";
  std::vector<uint8_t> huge = Header(248);
  // The count promises 4294967295 glyphs and the file ends right after it.
  U32(huge, 0xFFFFFFFFu);
  EXPECT_EQ(Load(huge), 0u);
  std::vector<uint8_t> old = good;
  // 245 and 249 lie just outside the versions the reader takes; 246 and 248 both load in these
  // tests.
  old[7] = 245;
  EXPECT_EQ(Load(old), 0u);
  std::vector<uint8_t> later = good;
  later[7] = 249;
  EXPECT_EQ(Load(later), 0u);
  EXPECT_EQ(LoadFontFile((*dir_ / "missing.abc").c_str()), 0u);
  // A refused load leaves no font behind.
  EXPECT_EQ(gCodePageTableCount, 0);
  EXPECT_EQ(gFontGlyphs[0].count, 0u);
}

TEST_F(FontFileTest, OldVersionsWarnAndVersion246BuildsTheDefaultTable) {
  std::vector<uint8_t> v = Header(246);
  // A version 246 file has neither a glyph count nor tables: its 224 glyphs follow the header
  // directly.
  for (int i = 0; i < 224; ++i) Glyph(v, 0, 1, 2);
  const size_t before = ShownMessages().size();
  ASSERT_EQ(Load(v), 1u);
  // The list may already be full at 20 messages, so growth by two is asked for only up to that
  // size: with 19 before, 20 is enough. The texts are therefore looked up from the end.
  ASSERT_GE(ShownMessages().size(), std::min<size_t>(20, before + 2));
  EXPECT_EQ(ShownMessages()[ShownMessages().size() - 2], "Warning : using obsolete font file");
  EXPECT_EQ(ShownMessages().back(), "Warning : created default codepage");
  ASSERT_EQ(gCodePageTableCount, 1);
  EXPECT_EQ(gCodePageTables[0].codePage, 1252u);
  EXPECT_EQ(gCodePageTables[0].entries[191 - 32].glyph, 159);
  // From byte 192 on the default table gives glyph 95, even though the file does hold a glyph 160.
  EXPECT_EQ(gCodePageTables[0].entries[192 - 32].glyph, 95);
  EXPECT_EQ(gFontGlyphs[224].count, 0u);
  // Empty glyphs above 95 take glyph 95's advance.
  EXPECT_EQ(gFontGlyphs[300].advance, gFontGlyphs[95].advance);
}

}  // namespace
