/*
 * Tests a reader and writer of text settings driven by a table of keys, each tying a name to a
 * field, a value form and a default. The table points into one global sample, so parsing,
 * formatting and file access all work on that object, and tests compare it with copies taken
 * earlier. Tests set the defaults first because the sample keeps its values from one test to the
 * next.
 */
#include "base/keyedtext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "support/test_support.h"

namespace {

// A small settings file of every form, declared the way the other settings
// files declare theirs.
struct Sample {
  int32_t i;
  uint8_t b;
  int32_t m;
  int32_t p;
  float f;
  float f0;
  char t[8];
  char n[8];
  uint32_t col;
  int32_t four[4];
  char gated[8];
};
Sample s;
// Starts closed, so the gated key refuses its value unless a test opens it. A test that opens it
// must close it again, or the refusal case in the parse table would fail.
bool gGateOpen = false;
bool GateOpen() { return gGateOpen; }
void WriteFixed(std::string& out) { out = "fixed"; }

// Names include their trailing space, which is why "Int" alone matches nothing. The order counts
// too: Format writes the lines in table order. The last FloatKey argument is the number of
// decimals written.
const KeyedTextKey kKeys[] = {
    IntKey("Int ", &s.i, -5, 5, 1),
    ByteKey("Byte ", &s.b, 1, 100, 50),
    MaskedKey("Mask ", &s.m, 0xF0, 0x10),
    PlainIntKey("Plain ", &s.p, 7),
    FloatKey("Float ", &s.f, -1.0f, 1.0f, 0.5f, 2),
    FloatKey("Whole ", &s.f0, 0.0f, 200.0f, 90.0f, 0),
    TextKey("Text ", s.t, "def"),
    FileNameKey("Name ", s.n, ""),
    ColourKey("Colour ", &s.col, 1, 2, 3),
    FourIntsKey("Four ", s.four, 1, 2, 3, 4),
    WithAcceptRead(TextKey("Gated ", s.gated, "keep"), GateOpen),
};

// Resets the global sample and returns a copy of it. The caller can edit the copy as the expected
// result while the global one stays at its defaults, ready for Parse.
Sample Defaults() {
  KeyedTextFile::SetDefaults(kKeys);
  return s;
}

// Text fields are compared over their whole size, not just up to the terminator, so bytes left
// over from a longer earlier value also count as a difference.
void ExpectSame(const Sample& want, const Sample& got, const std::string& input) {
  SCOPED_TRACE("input: " + input);
  EXPECT_EQ(want.i, got.i);
  EXPECT_EQ(want.b, got.b);
  EXPECT_EQ(want.m, got.m);
  EXPECT_EQ(want.p, got.p);
  EXPECT_FLOAT_EQ(want.f, got.f);
  EXPECT_FLOAT_EQ(want.f0, got.f0);
  EXPECT_EQ(0, std::memcmp(want.t, got.t, sizeof want.t)) << "'" << got.t << "'";
  EXPECT_EQ(0, std::memcmp(want.n, got.n, sizeof want.n)) << "'" << got.n << "'";
  EXPECT_EQ(want.col, got.col);
  EXPECT_EQ(0, std::memcmp(want.four, got.four, sizeof want.four));
  EXPECT_EQ(0, std::memcmp(want.gated, got.gated, sizeof want.gated)) << "'" << got.gated << "'";
}

// Zero-fills before copying, because ExpectSame compares the bytes behind the text as well. At
// most size - 1 bytes are copied, so " two words" in an 8 byte field becomes " two wo".
void SetText(char* field, size_t size, const char* text) {
  std::memset(field, 0, size);
  std::memcpy(field, text, std::min(std::strlen(text), size - 1));
}

struct ParseCase {
  std::string input;
  std::function<void(Sample&)> change;  // from the defaults
};

// Some results follow from arithmetic: with mask 0xF0, 255 gives 0xF0 and 15 gives 0, while colour
// parts keep their low byte, so 300 becomes 44 and -1 becomes 255. The input with an embedded zero
// byte is built with an explicit length of 12, since the string would otherwise end at that byte.
TEST(KeyedTextReader, ReadsEachFormWithClampsMasksAndCuts) {
  const ParseCase cases[] = {
      {"", [](Sample&) {}},
      // Keys stand anywhere, exact case, the later one wins; no value keeps the default.
      {"Int 3", [](Sample& w) { w.i = 3; }},
      {"xyzInt 2", [](Sample& w) { w.i = 2; }},
      {"int 2 INT 3", [](Sample&) {}},
      {"Int 2\nInt 4", [](Sample& w) { w.i = 4; }},
      {"Int ", [](Sample&) {}},
      {"Int", [](Sample&) {}},
      // "%d": white space (line ends too) skipped, sign, clamp; no number clamps the old value.
      {"Int   \n -4", [](Sample& w) { w.i = -4; }},
      {"Int +4", [](Sample& w) { w.i = 4; }},
      {"Int 9", [](Sample& w) { w.i = 5; }},
      {"Int -9", [](Sample& w) { w.i = -5; }},
      {"Int 99999999999999999999", [](Sample& w) { w.i = 5; }},
      {"Int abc", [](Sample&) {}},
      {"Int -Plain 3", [](Sample& w) { w.p = 3; }},
      {"Byte 0", [](Sample& w) { w.b = 1; }},
      {"Byte 300", [](Sample& w) { w.b = 100; }},
      {"Mask 255", [](Sample& w) { w.m = 0xF0; }},
      {"Mask -1", [](Sample& w) { w.m = 0xF0; }},
      {"Mask 15", [](Sample& w) { w.m = 0; }},
      {"Mask x", [](Sample&) {}},
      {"Plain -123456789", [](Sample& w) { w.p = -123456789; }},
      // "%f": clamp; not a number becomes the minimum.
      {"Float 0.25", [](Sample& w) { w.f = 0.25f; }},
      {"Float -.5e0", [](Sample& w) { w.f = -0.5f; }},
      {"Float 7", [](Sample& w) { w.f = 1.0f; }},
      {"Float -7", [](Sample& w) { w.f = -1.0f; }},
      {"Float nan", [](Sample& w) { w.f = -1.0f; }},
      {"Float inf", [](Sample& w) { w.f = 1.0f; }},
      {"Float 1e999", [](Sample& w) { w.f = 1.0f; }},
      {"Float x", [](Sample&) {}},
      // Text: to the line end (consumed), at most size - 1; the rest is read as text.
      {"Text hello", [](Sample& w) { SetText(w.t, 8, "hello"); }},
      {"Text  two words\nInt 2", [](Sample& w) { SetText(w.t, 8, " two wo"), w.i = 2; }},
      {"Text abcdefgInt 3", [](Sample& w) { SetText(w.t, 8, "abcdefg"), w.i = 3; }},
      {"Text \r\nInt 3", [](Sample& w) { SetText(w.t, 8, ""), w.i = 3; }},
      {std::string("Text a\0Int 3", 12), [](Sample& w) { SetText(w.t, 8, "a"), w.i = 3; }},
      {"Text x\rInt 3", [](Sample& w) { SetText(w.t, 8, "x"), w.i = 3; }},
      {"Name a/b:c*d", [](Sample& w) { SetText(w.n, 8, "abcd"); }},
      {"Name x\\y?z\"<>|", [](Sample& w) { SetText(w.n, 8, "xyz"); }},
      {"Name ab/cdefghij", [](Sample& w) { SetText(w.n, 8, "abcdefg"); }},
      // Colours are bytes; four ints stop at the first that fails.
      {"Colour 10 20 30", [](Sample& w) { w.col = MakeColourWord(10, 20, 30); }},
      {"Colour 300 -1 5", [](Sample& w) { w.col = MakeColourWord(44, 255, 5); }},
      {"Colour 9 x", [](Sample& w) { w.col = MakeColourWord(9, 2, 3); }},
      {"Four 5 6 7 8", [](Sample& w) { w.four[0] = 5, w.four[1] = 6, w.four[2] = 7, w.four[3] = 8; }},
      {"Four 5 x", [](Sample& w) { w.four[0] = 5; }},
      // A refused value is still consumed.
      {"Gated Int 3", [](Sample&) {}},
  };
  for (const ParseCase& c : cases) {
    // Must come before Parse: it clears what the previous case left in the global sample, so a key
    // absent from the input is expected to hold its default.
    Sample want = Defaults();
    c.change(want);
    KeyedTextFile::Parse(c.input.data(), c.input.size(), kKeys);
    ExpectSame(want, s, c.input);
  }
}

TEST(KeyedTextReader, GatedKeyTakesItsValueWhenAccepted) {
  Defaults();
  gGateOpen = true;
  const std::string text = "Gated open";
  KeyedTextFile::Parse(text.data(), text.size(), kKeys);
  gGateOpen = false;
  EXPECT_STREQ("open", s.gated);
}

TEST(KeyedTextReader, FirstKeyOfTheTableWins) {
  const KeyedTextKey keys[] = {
      PlainIntKey("Editor Options ", &s.i, 0),
      PlainIntKey("Options ", &s.p, 0),
  };
  // The wanted number is an index into the table, and 2, the key count, means no match. "Editor
  // Options " ends with both names, so the earlier entry decides. With the two entries swapped,
  // the shorter name would win and the longer could never match.
  struct Case {
    std::string window;  // oldest first, as it stands in the file
    int want;
  } cases[] = {{"Editor Options ", 0}, {"My Options ", 1}, {"Options ", 1}, {"Editor Options", 2}, {"options ", 2}};
  for (const Case& c : cases) {
    char window[kKeyWindowSize] = {};
    // The window holds the newest character first, so the text goes in reversed: for "Options "
    // the space lands in window[0] and the O in window[7]. Unused places stay zero.
    for (size_t i = 0; i < c.window.size(); ++i) window[i] = c.window[c.window.size() - 1 - i];
    EXPECT_EQ(c.want, MatchConfigKey(window, keys, 2)) << c.window;
  }
}

TEST(KeyedTextWriter, WritesEveryKeyInOrderAndReadsBack) {
  Defaults();
  s.i = -3, s.b = 77, s.m = 0x30, s.p = -9, s.f = 0.2094395f, s.f0 = 45.6f;
  SetText(s.t, 8, "a b");
  SetText(s.n, 8, "nm");
  s.col = MakeColourWord(0, 128, 255);
  s.four[0] = 1, s.four[1] = -2, s.four[2] = 3, s.four[3] = 4;
  // Fields are printed from their stored values: 0x30 appears as 48, 0.2094395 with two decimals
  // as 0.21, and 45.6 with none as 46.
  const std::string text = KeyedTextFile::Format(kKeys);
  EXPECT_EQ(
      "Int -3\r\nByte 77\r\nMask 48\r\nPlain -9\r\nFloat 0.21\r\nWhole 46\r\nText a b\r\nName nm\r\n"
      "Colour 0 128 255\r\nFour 1 -2 3 4\r\nGated keep\r\n",
      text);
  // The copy is taken before the defaults overwrite the sample, so the values compared below can
  // only have come back from the text.
  Sample written = s;
  Defaults();
  KeyedTextFile::Parse(text.data(), text.size(), kKeys);
  written.f = 0.21f;  // two decimals in the file
  written.f0 = 46.0f;
  ExpectSame(written, s, text);
}

TEST(KeyedTextWriter, ValueOverrideReplacesTheField) {
  const KeyedTextKey keys[] = {WithWriteValue(TextKey("Text ", s.t, ""), WriteFixed)};
  SetText(s.t, 8, "own");
  EXPECT_EQ("Text fixed\r\n", KeyedTextFile::Format(keys));
}

TEST(KeyedTextFileTest, ReadsAndWritesThroughTheFileLayer) {
  testsupport::TempDir dir;
  const std::string path = dir / "sample_cfg.txt";
  Defaults();
  s.i = 4;
  ASSERT_TRUE(KeyedTextFile::Write(path, kKeys));
  // Neither the written 4 nor the default 1, so the check after Read proves the value came from
  // the file.
  s.i = 0;
  EXPECT_TRUE(KeyedTextFile::Read(path, kKeys));
  EXPECT_EQ(4, s.i);

  s.i = 0;
  EXPECT_FALSE(KeyedTextFile::Read(dir / "missing.txt", kKeys));
  // The 1 is the default of "Int ", so Read fills in defaults even when it returns false.
  EXPECT_EQ(1, s.i) << "a missing file leaves the defaults";
}

TEST(KeyedTextFileTest, FailedWriteIsReportedAndKeepsTheOldFile) {
  testsupport::TempDir dir;
  testsupport::WriteFileText(dir / "folder_not_file", "");
  std::filesystem::create_directory(dir / "a_folder");
  // Three ways to fail: the parent folder does not exist, the parent is a regular file, and the
  // target itself is a folder.
  const std::string cases[] = {dir / "no_such_folder/x.txt", dir / "folder_not_file/x.txt", dir / "a_folder"};
  Defaults();
  for (const std::string& path : cases) EXPECT_FALSE(KeyedTextFile::Write(path, kKeys)) << path;
  EXPECT_TRUE(std::filesystem::is_directory(dir / "a_folder"));
  // A failed write must not leave its temporary file beside the target.
  EXPECT_FALSE(std::filesystem::exists(dir / "a_folder.tmp"));
}

}  // namespace
