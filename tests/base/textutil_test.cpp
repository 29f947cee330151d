/*
 * Checks the text helpers: copies into fixed fields, colour codes, display names, code page
 * escapes, numbers, times and pages of text. Most tests run through a table of cases and compare
 * the whole result. Functions that write into a field of given size get a Guarded buffer, so that
 * a byte written outside it is noticed. Some results depend on earlier calls: display names share
 * two buffers, the wall clock follows the TZ variable and the clock in force, and a page read goes
 * on from the position in its file.
 */
#include "base/textutil.h"
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "base/datafile.h"
#include "support/test_support.h"

namespace {

// A buffer with guard bytes on both sides, to catch writes past a field.
struct Guarded {
  // Eight guard bytes stand on each side of the field: for n = 6 the buffer has 22 bytes, the
  // field is bytes 8 to 13 and the guards are 0 to 7 and 14 to 21.
  explicit Guarded(size_t n) : bytes(n + 16, '\x5A'), size(n) {}
  char* data() { return bytes.data() + 8; }
  // Returns all bytes of the field, zeros included, so the filling after the text is compared too.
  // A byte that was never written still shows as 0x5A.
  std::string field() const { return bytes.substr(8, size); }
  bool guardsIntact() const {
    for (size_t i = 0; i < 8; ++i)
      if (bytes[i] != '\x5A' || bytes[8 + size + i] != '\x5A') return false;
    return true;
  }
  std::string bytes;
  size_t size;
};

// Gives the expected form of raised digits by adding a number to each byte, modulo 256. The cast
// to unsigned char keeps bytes from 0x80 up from counting as negative: '1' is 49, and raised by
// 112 it becomes 161.
std::string Raised(const std::string& text, int by) {
  std::string out = text;
  for (char& c : out) c = static_cast<char>((static_cast<unsigned char>(c) + by) & 0xFF);
  return out;
}

// ---------------------------------------------------------------------------

TEST(TextUtilFields, CopyToFieldCutsAtNMinusOneAndZeroFills) {
  // The expected values are built with an explicit length, because a string made from the literal
  // alone would end at its first zero.
  struct Case {
    const char* text;
    int n;
    std::string expected;
  } cases[] = {
      {"abc", 6, std::string("abc\0\0\0", 6)},
      {"abcdefgh", 4, std::string("abc\0", 4)},
      {"abc", 4, std::string("abc\0", 4)},
      {"", 3, std::string(3, '\0')},
      {nullptr, 2, std::string(2, '\0')},
      {"x", 1, std::string(1, '\0')},
  };
  for (const Case& c : cases) {
    Guarded buf(static_cast<size_t>(c.n));
    CopyToField(buf.data(), c.text, c.n);
    EXPECT_EQ(buf.field(), c.expected) << (c.text ? c.text : "(null)") << " n=" << c.n;
    EXPECT_TRUE(buf.guardsIntact());
  }
  Guarded none(0);
  // With a size of 0 not even a terminating zero may be written.
  CopyToField(none.data(), "abc", 0);
  EXPECT_TRUE(none.guardsIntact());
}

TEST(TextUtilFields, CopyWithoutQuotes) {
  // 33 bytes for n = 32: n limits the characters read, and the zero needs a byte of its own.
  Guarded buf(33);
  EXPECT_EQ(CopyWithoutQuotes(buf.data(), "\"C:\\replays\\race one.mpr\"", 32), 23);
  EXPECT_STREQ(buf.data(), "C:\\replays\\race one.mpr");
  // n counts characters of the text, quotes included; the zero follows them.
  EXPECT_EQ(CopyWithoutQuotes(buf.data(), "\"abcdef\"", 4), 3);
  EXPECT_STREQ(buf.data(), "abc");
  Guarded exact(5);
  // Without quotes all four characters are copied and the zero goes into the fifth byte, so a
  // buffer of n bytes would be too small.
  EXPECT_EQ(CopyWithoutQuotes(exact.data(), "abcdefgh", 4), 4);
  EXPECT_STREQ(exact.data(), "abcd");
  EXPECT_TRUE(exact.guardsIntact());
}

TEST(TextUtilFields, FileNameEscapes) {
  const char chars[] = "\\/:*?\"<>|";
  const char letters[] = "dscaqtlrv";
  // The two strings pair up by position: a backslash gives 'd', a slash 's', and so on to '|' with
  // 'v'.
  for (int i = 0; i < 9; ++i) EXPECT_EQ(EscapeFileNameChar(chars[i]), letters[i]) << chars[i];
  EXPECT_EQ(EscapeFileNameChar('a'), 0);
  EXPECT_EQ(EscapeFileNameChar('^'), 0);
  // The terminating zero must not be taken for one of the characters, as a search with strchr
  // would do.
  EXPECT_EQ(EscapeFileNameChar('\0'), 0);
  EXPECT_EQ(EscapeFileNameChar('\xE9'), 0);

  char text[] = "a/b:c";
  StripFileNameChars(text);
  EXPECT_STREQ(text, "abc");
  char all[] = "x\\/:*?\"<>|y z";
  // Works in place, so it needs a writable array. Blanks stay in the text.
  StripFileNameChars(all);
  EXPECT_STREQ(all, "xy z");
}

TEST(TextUtilFields, NameField8Differs) {
  // Builds a 64-byte record with the name field at bytes 24 to 31 and chosen bytes right before
  // and after it. The compared function takes the start of the record, not of the field.
  auto record = [](const char* plate, size_t plateBytes, char name23, char after) {
    std::vector<unsigned char> r(64, 0);
    r[23] = static_cast<unsigned char>(name23);
    // Copies by length, so that bytes after a zero inside the name get into the record as well.
    std::memcpy(r.data() + 24, plate, plateBytes);
    r[32] = static_cast<unsigned char>(after);
    return r;
  };
  // The same 8 characters, then different bytes: equal.
  EXPECT_EQ(NameField8Differs(record("ABCDEFGH", 8, 'x', 1).data(), record("ABCDEFGH", 8, 'y', 2).data()), 0);
  // Equal up to a common terminating zero, different garbage after it.
  EXPECT_EQ(NameField8Differs(record("AB\0xxxxx", 8, 0, 0).data(), record("AB\0yyyyy", 8, 0, 0).data()), 0);
  // The eighth character still counts, although no zero follows it.
  EXPECT_EQ(NameField8Differs(record("ABCDEFGH", 8, 0, 0).data(), record("ABCDEFGX", 8, 0, 0).data()), 1);
  EXPECT_EQ(NameField8Differs(record("AB", 2, 0, 0).data(), record("ABC", 3, 0, 0).data()), 1);
}

// ---------------------------------------------------------------------------

TEST(TextUtilColourCodes, RewritesEscapes) {
  // Codes with the digits 0 to 7 or 9 are dropped, "^8" and "^:" become "^L", and letter escapes
  // stay. The output is filled with zeros up to n.
  struct Case {
    const char* text;
    int n;
    std::string expected;
  } cases[] = {
      {"^1Ab^8c^^", 10, std::string("Ab^Lc^^\0\0\0", 10)},
      {"^0a^7b^9c", 8, std::string("abc\0\0\0\0\0", 8)},
      {"^:x", 4, std::string("^Lx\0", 4)},
      {"^Ex^d^L", 8, std::string("^Ex^d^L\0", 8)},
      {"^^1", 5, std::string("^^1\0\0", 5)},  // an escaped caret does not start a colour code
      {"a^", 4, std::string("a^\0\0", 4)},    // a lone caret at the end stays
      {"abcdef", 4, std::string("abc\0", 4)},
      {"ab^8", 4, std::string("ab\0\0", 4)},  // a pair that does not fit whole is left out
      {"ab^8c", 5, std::string("ab^L\0", 5)},
      {"a^Ebc", 3, std::string("a\0\0", 3)},  // ... and so is everything after it
      {"text", 1, std::string(1, '\0')},
      {nullptr, 3, std::string(3, '\0')},
  };
  for (const Case& c : cases) {
    Guarded buf(static_cast<size_t>(c.n));
    CopyWithoutColourCodes(buf.data(), c.text, c.n);
    EXPECT_EQ(buf.field(), c.expected) << (c.text ? c.text : "(null)") << " n=" << c.n;
    EXPECT_TRUE(buf.guardsIntact());
  }
}

TEST(TextUtilColourCodes, CursorMapping) {
  // With these nine characters a cursor in the text has to be moved by what was dropped before it:
  // at 4 two characters are gone, so it becomes 2.
  const char* text = "^1Ab^8c^^";  // cleaned: A b ^ L c ^ ^
  struct Case {
    int cursor, expected;
  } cases[] = {
      {0, 0},   // the caret of a dropped code
      {1, 0},   // inside a dropped code: never reached
      {2, 0},   // A
      {3, 1},   // b
      {4, 2},   // the caret of ^8
      {5, 0},   // inside a rewritten code
      {6, 4},   // c
      {7, 5},   // first caret of ^^
      {8, 6},   // second caret of ^^
      {9, 7},   // the end of the text
      {10, 0},  // past the end
      {-1, 0},
  };
  for (const Case& c : cases) {
    char out[16];
    EXPECT_EQ(CopyWithoutColourCodes(out, text, 16, c.cursor), c.expected) << "cursor " << c.cursor;
  }
  // A cursor beyond what fits maps to the end of the cut text.
  char small[4];
  // Three characters and the zero fill the small buffer, so the cursor at 5 lands on 3.
  EXPECT_EQ(CopyWithoutColourCodes(small, "abcdef", 4, 5), 3);
}

// Writes the same fields once through the helpers and once through DataFile directly; the two
// files must agree byte for byte.
TEST(TextUtilColourCodes, FieldWritersMatchDataFileStrings) {
  testsupport::TempDir dir;
  const std::string viaUtil = dir / "util.bin";
  const std::string viaFile = dir / "file.bin";
  {
    DataFile w;
    w.OpenWrite(nullptr, viaUtil, "VTLTST", 1);
    ASSERT_TRUE(w.IsOpen());
    WriteFixedString(w, "abc", 6);
    WriteFixedString(w, "abcdefgh", 4);
    WriteFixedString(w, "x", 1);
    WritePlainNameField(w, "^1Ab^8c^^", 10);
    // The colour codes are removed before the cut: "DriverName" leaves seven characters and a zero
    // in the eight bytes.
    WritePlainNameField(w, "^3Driver^7Name^8", 8);
    ASSERT_TRUE(w.Close());
  }
  {
    DataFile w;
    w.OpenWrite(nullptr, viaFile, "VTLTST", 1);
    ASSERT_TRUE(w.IsOpen());
    w.WriteString("abc", 6);
    w.WriteString("abcdefgh", 4);
    w.WriteString("x", 1);
    // The length is given so that the filling zeros are written too.
    w.WriteBytes("Ab^Lc^^\0\0\0", 10);
    w.WriteBytes("DriverN\0", 8);
    ASSERT_TRUE(w.Close());
  }
  std::string a = testsupport::ReadFileText(viaUtil), b = testsupport::ReadFileText(viaFile);
  // 8 bytes stand before the fields, and the fields add 29, which makes 37.
  EXPECT_EQ(a.size(), 8u + 6 + 4 + 1 + 10 + 8);
  EXPECT_EQ(a, b);
}

// ---------------------------------------------------------------------------

TEST(TextUtilDisplayName, RewritesResetsAndDropsLoneCaret) {
  // Unlike CopyWithoutColourCodes, this keeps the colours, turns "^8" into "^:" and drops a lone
  // caret at the end. "^L" goes in front only for a code page other than 0 and a text that needs
  // it.
  struct Case {
    const char* name;
    int codePage;
    const char* expected;
  } cases[] = {
      {"ab^8c", 0, "ab^:c"},
      {"^1Red^8", 3, "^1Red^:"},
      {"abc^", 0, "abc"},
      {"^^8", 0, "^^8"},
      {"Ren\xE9", 0, "Ren\xE9"},
      {"Ren\xE9", 1, "^LRen\xE9"},
      {"a\\b", 5, "^La\\b"},
      {"x^\\", 2, "^Lx^\\"},  // an escape letter counts too
      {"plain", 4, "plain"},
      {nullptr, 1, ""},
  };
  for (const Case& c : cases)
    EXPECT_STREQ(ToDisplayName(c.name, c.codePage), c.expected) << (c.name ? c.name : "(null)");
}

TEST(TextUtilDisplayName, CutsLongNamesAndAlternatesBuffers) {
  const std::string longName = std::string("\xE9") + std::string(29, 'n');
  const char* a = ToDisplayName(longName.c_str(), 1);
  // 23 characters of the name are taken, and the escape comes on top, so the result has 25.
  EXPECT_EQ(std::string(a), "^L" + longName.substr(0, 23));
  // Cutting a pair in two drops its lone caret.
  EXPECT_STREQ(ToDisplayName((std::string(22, 'a') + "^1").c_str(), 0), std::string(22, 'a').c_str());

  const char* first = ToDisplayName("first", 0);
  const char* second = ToDisplayName("second", 0);
  // Two buffers take turns, so two names can be used in one expression. The third call overwrites
  // the first result, and a caller who needs more than two names must copy them.
  EXPECT_NE(first, second);
  EXPECT_STREQ(first, "first");
  EXPECT_STREQ(second, "second");
  const char* third = ToDisplayName("third", 0);
  EXPECT_EQ(third, first);
  EXPECT_STREQ(second, "second");
}

TEST(TextUtilCodePage, NeedsCodePageEscape) {
  EXPECT_EQ(NeedsCodePageEscape("plain text", 1), 0);
  EXPECT_EQ(NeedsCodePageEscape("caf\xE9", 0), 0);
  EXPECT_EQ(NeedsCodePageEscape("caf\xE9", 1), 1);
  EXPECT_EQ(NeedsCodePageEscape("a\\b", 6), 1);
  EXPECT_EQ(NeedsCodePageEscape("\x80", 7), 1);
  // 0x7F is the last byte that needs no escape and 0x80 the first that does; a backslash needs one
  // as well.
  EXPECT_EQ(NeedsCodePageEscape("\x7F", 7), 0);
}

TEST(TextUtilCodePage, PrefixCodepageEscape) {
  // Plain letters are unchanged in every code page; a command is never touched.
  for (int cp = 0; cp <= 7; ++cp) {
    char plain[16] = "Driver 12";
    PrefixCodepageEscape(plain, sizeof plain, cp);
    EXPECT_STREQ(plain, "Driver 12") << cp;
    // A leading slash marks a command, which has to stay first in the text, so no escape is put
    // before it.
    char command[16] = "/msg \xE9t\xE9";
    PrefixCodepageEscape(command, sizeof command, cp);
    EXPECT_STREQ(command, "/msg \xE9t\xE9") << cp;
  }
  struct Case {
    int codePage;
    const char* expected;
  } cases[] = {
      {0, "\xE9t\xE9"}, {1, "^E\xE9t\xE9"}, {2, "^T\xE9t\xE9"}, {3, "^B\xE9t\xE9"},
      {4, "^J\xE9t\xE9"}, {5, "^C\xE9t\xE9"}, {6, "^G\xE9t\xE9"}, {7, "^L\xE9t\xE9"},
      {-1, "^L\xE9t\xE9"},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case, since the escape is inserted in place.
    char text[16] = "\xE9t\xE9";
    PrefixCodepageEscape(text, sizeof text, c.codePage);
    EXPECT_STREQ(text, c.expected) << c.codePage;
  }
  // A full buffer: the end is cut and the text stays terminated inside it.
  Guarded full(8);
  // The literal is split because a hex escape would go on through the letters a to f. It gives 8
  // bytes with its zero, so the buffer is full.
  std::memcpy(full.data(), "\xE9" "abcdef", 8);
  PrefixCodepageEscape(full.data(), 8, 1);
  // The two characters of the escape push "ef" out: 2 + 1 + 4 characters and the zero make 8.
  EXPECT_EQ(full.field(), std::string("^E\xE9" "abcd\0", 8));
  EXPECT_TRUE(full.guardsIntact());
  // An unterminated buffer is read only within its size.
  Guarded unterminated(4);
  std::memcpy(unterminated.data(), "\xE9\xE9\xE9\xE9", 4);
  PrefixCodepageEscape(unterminated.data(), 4, 2);
  EXPECT_EQ(unterminated.field(), std::string("^T\xE9\0", 4));
  EXPECT_TRUE(unterminated.guardsIntact());
  Guarded tiny(2);
  std::memcpy(tiny.data(), "\xE9", 2);
  PrefixCodepageEscape(tiny.data(), 2, 1);
  // An escape, at least one character and the zero need more than two bytes, so the text is left
  // as it was.
  EXPECT_EQ(tiny.field(), std::string("\xE9", 2));
}

// ---------------------------------------------------------------------------

TEST(TextUtilNumbers, ParseInt) {
  // Leading blanks and one sign are accepted, then digits up to the first other character. A text
  // that begins otherwise gives 0, and a value out of range stops at INT_MAX or INT_MIN instead of
  // wrapping.
  struct Case {
    const char* text;
    int expected;
  } cases[] = {
      {"42", 42},       {"  -17x", -17},          {"+5", 5},
      {"\t7 8", 7},     {"abc", 0},                {"", 0},
      {"-", 0},         {"x12", 0},                {"2147483647", INT_MAX},
      {"-2147483648", INT_MIN}, {"99999999999999999999", INT_MAX}, {"-99999999999", INT_MIN},
      {nullptr, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseInt(c.text), c.expected) << (c.text ? c.text : "(null)");
}

TEST(TextUtilNumbers, ParseFloat) {
  // Comma and point both separate the decimals, so the result does not hang on how a user writes
  // numbers. Words such as "nan" and "inf" give 0, "0x10" stops after its 0, and an exponent
  // without digits is ignored.
  struct Case {
    const char* text;
    float expected;
  } cases[] = {
      {"3,5", 3.5f},     {"3.5", 3.5f},      {"  -2.25 m", -2.25f}, {"1e3", 1000.0f},
      {"1,5e2", 150.0f}, {".5", 0.5f},       {"5.", 5.0f},          {"7e", 7.0f},
      {"abc", 0.0f},     {"", 0.0f},         {"-.", 0.0f},          {"nan", 0.0f},
      {"inf", 0.0f},     {"0x10", 0.0f},     {nullptr, 0.0f},
      // Only the first 15 characters count.
      {"1234567890123456789", 123456789012345.0f},
      {"               12", 0.0f},  // 15 blanks
      {"    1,25e1xyz", 12.5f},
      {"0.1234567890123999", 0.1234567890123f},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseFloat(c.text), c.expected) << (c.text ? c.text : "(null)");
}

TEST(TextUtilNumbers, StartsWithNoCaseAndPlural) {
  // Only the letters A to Z are compared without case. '@' and '`' differ by the same bit as a
  // capital and its small letter, yet must not match, and neither do accented letters in different
  // cases.
  struct Case {
    const char* text;
    const char* prefix;
    int expected;
  } cases[] = {
      {"Hello", "he", 1},  {"HELLO world", "hello W", 1}, {"Hello", "", 1}, {"", "", 1},
      {"He", "Hello", 0},  {"abc", "abd", 0},            {"\xC9t\xE9", "\xE9", 0},
      {"\xE9t\xE9", "\xE9t", 1}, {"[a]", "[A]", 1},     {"@", "`", 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(StartsWithNoCase(c.text, c.prefix), c.expected) << c.text << " / " << c.prefix;
  EXPECT_STREQ(PluralSuffix(1), "");
  // Only 1 is singular; 0 and negative numbers take the "s".
  EXPECT_STREQ(PluralSuffix(0), "s");
  EXPECT_STREQ(PluralSuffix(2), "s");
  EXPECT_STREQ(PluralSuffix(-1), "s");
}

// ---------------------------------------------------------------------------

TEST(TextUtilTimes, FormatRaceTime) {
  // Times are in hundredths of a second: 8345 is 83.45 seconds, so "1:23.45". Hours appear from
  // 360000 on, and negative times are shown as zero. The blank is controlled by its flag alone,
  // even when the prefix is empty.
  struct Case {
    const char* prefix;
    int blank;
    int32_t time;
    const char* expected;
  } cases[] = {
      {"", 0, 0, "0:00.00"},
      {"", 0, 5999, "0:59.99"},
      {"", 0, 6000, "1:00.00"},
      {"", 0, 8345, "1:23.45"},
      {"", 0, 359999, "59:59.99"},
      {"", 0, 360000, "1:00:00.00"},
      {"", 0, 366101, "1:01:01.01"},
      {"", 0, 3600000, "10:00:00.00"},
      {"", 0, INT_MAX, "5965:13:56.47"},
      {"", 0, -5, "0:00.00"},
      {"", 0, INT_MIN, "0:00.00"},
      {"lap time", 1, 8345, "lap time 1:23.45"},
      {"lap time", 0, 8345, "lap time1:23.45"},
      {"", 1, 7, " 0:00.07"},
      {nullptr, 0, 100, "0:01.00"},
  };
  for (const Case& c : cases) {
    char out[32];
    FormatRaceTime(out, c.prefix, c.blank, c.time, 0);
    EXPECT_STREQ(out, c.expected) << c.time;
  }
}

TEST(TextUtilTimes, FormatRaceTimeDigitStylesAndCut) {
  char out[32];
  FormatRaceTime(out, "", 0, 8345, 2);
  // The styles used here raise the characters by 16 x (style + 5): 2 gives 112, 3 gives 128. Style
  // 0, used in the test above, leaves the text plain.
  EXPECT_EQ(std::string(out), Raised("1:23.45", 112));
  // The prefix and the blank are raised with the digits.
  FormatRaceTime(out, "T", 1, 360000, 3);
  EXPECT_EQ(std::string(out), Raised("T 1:00:00.00", 128));
  FormatRaceTime(out, "", 0, 8345, -5);  // 16 x 0: unchanged
  EXPECT_STREQ(out, "1:23.45");

  Guarded small(6);
  FormatRaceTime(small.data(), 6, "", 0, 8345, 2);
  // Six bytes hold five characters and the zero, so the hundredths are cut off.
  EXPECT_EQ(std::string(small.data()), Raised("1:23.", 112));
  EXPECT_TRUE(small.guardsIntact());
}

TEST(TextUtilTimes, FormatClockTime) {
  struct Case {
    int32_t localHour, localMinute, utcHour, utcMinute;
    int twelveHour;
    const char* local;
    const char* utc;
  } cases[] = {
      {0, 5, 23, 59, 1, "12:05", "23:59"},
      {0, 5, 23, 59, 0, "00:05", "23:59"},
      {12, 0, 0, 0, 1, "12:00", "00:00"},
      {13, 7, 11, 30, 1, "1:07", "11:30"},
      {13, 7, 11, 30, 0, "13:07", "11:30"},
      {9, 9, 9, 9, 0, "09:09", "09:09"},
  };
  for (const Case& c : cases) {
    char out[2 * kClockTextSize + 8];
    // The filler makes a write past the second text visible.
    std::memset(out, 'Z', sizeof out);
    FormatClockTime(out, c.localHour, c.localMinute, c.utcHour, c.utcMinute, c.twelveHour);
    // The local time comes first and may use twelve hours, where hour 0 becomes 12 and 13 becomes
    // 1 without a leading zero. The UTC text starts kClockTextSize bytes later and keeps 24 hours.
    EXPECT_EQ(std::string(out), Raised(c.local, 112)) << c.localHour << ":" << c.localMinute;
    EXPECT_EQ(std::string(out + kClockTextSize), Raised(c.utc, 112));
    EXPECT_EQ(out[7], 0);
    EXPECT_EQ(out[15], 0);
    EXPECT_EQ(out[16], 'Z');  // nothing past the two texts
  }
}

TEST(TextUtilTimes, ReadWallClockFromInjectedTime) {
  const char* oldTz = std::getenv("TZ");
  // Copied into a string because setenv may invalidate the pointer that getenv returned.
  const std::string savedTz = oldTz ? oldTz : "";
  setenv("TZ", "XYZ-2", 1);  // two hours east of UTC, no zone files needed
  // Makes the C library take over the changed TZ before local times are computed.
  tzset();
  int32_t hour = -1, minute = -1;
  {
  plat::FakeClock clock(0, 1700000000);  // 2023-11-14 22:13:20 UTC
  ReadWallClock(1, &hour, &minute);
  EXPECT_EQ(hour, 22);
  EXPECT_EQ(minute, 13);
  ReadWallClock(0, &hour, &minute);
  // Two hours after 22:13 is past midnight, so the local hour wraps to 0.
  EXPECT_EQ(hour, 0);
  EXPECT_EQ(minute, 13);
  }

  // The fake clock ended with its block, so the time is no longer known and only the ranges can be
  // checked.
  ReadWallClock(1, &hour, &minute);
  EXPECT_GE(hour, 0);
  EXPECT_LT(hour, 24);
  EXPECT_GE(minute, 0);
  EXPECT_LT(minute, 60);
  // A variable that was not set before is removed again, since an empty TZ is not the same as
  // none.
  if (oldTz)
    setenv("TZ", savedTz.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

// ---------------------------------------------------------------------------

class TextBlockTest : public ::testing::Test {
 protected:
  // A file open for reading that holds `content`.
  FILE* Open(const std::string& content) {
    FILE* f = std::tmpfile();
    EXPECT_NE(f, nullptr);
    std::fwrite(content.data(), 1, content.size(), f);
    // Besides going back to the start, this is the positioning call that C requires between
    // writing and reading the same stream.
    std::rewind(f);
    files_.push_back(f);
    return f;
  }
  void TearDown() override {
    // Closing a tmpfile also deletes it, so the files stay open until the test ends.
    for (FILE* f : files_) std::fclose(f);
  }
  // Goes up to the last line with text, so empty lines in between appear as "" and those after it
  // are left out.
  std::vector<std::string> Lines(const TextBlock& b) {
    std::vector<std::string> out;
    for (int i = 0; i < b.CountLines(); ++i) out.emplace_back(b.lines[i]);
    return out;
  }
  std::vector<FILE*> files_;
};

TEST_F(TextBlockTest, ClearClearFromAndCount) {
  TextBlock b;
  b.Clear();
  EXPECT_EQ(b.CountLines(), 0);
  std::strcpy(b.lines[0], "a");
  std::strcpy(b.lines[7], "b");
  EXPECT_EQ(b.CountLines(), 8);
  std::strcpy(b.lines[19], "c");
  EXPECT_EQ(b.CountLines(), 20);
  // A start behind the last of the 20 lines clears nothing; a negative one, as below, clears the
  // whole block.
  b.ClearFrom(20);
  EXPECT_EQ(b.CountLines(), 20);
  b.ClearFrom(7);
  EXPECT_EQ(b.CountLines(), 1);
  EXPECT_STREQ(b.lines[0], "a");
  b.ClearFrom(-3);
  EXPECT_EQ(b.CountLines(), 0);
}

TEST_F(TextBlockTest, ReadsLinesUntilBackslashOrEnd) {
  TextBlock b;
  b.Clear();
  // Shows that reading does not clear the block: lines behind the page keep their old text, so
  // callers clear it first.
  std::strcpy(b.lines[5], "kept");
  FILE* f = Open("\r\n\nfirst\r\nsecond\n\nfourth\\ignored\nnext page\r\n");
  EXPECT_EQ(b.ReadFromFile(f, nullptr, 128), 1);
  // Empty lines before the first text are skipped, while the one between "second" and "fourth" is
  // kept.
  EXPECT_EQ(Lines(b), (std::vector<std::string>{"first", "second", "", "fourth", "", "kept"}));

  // The next page starts after the backslash.
  b.Clear();
  EXPECT_EQ(b.ReadFromFile(f, "Title", 128), 1);
  EXPECT_EQ(Lines(b), (std::vector<std::string>{"Title", "ignored", "next page"}));

  // A backslash alone on a line ends the page.
  b.Clear();
  FILE* g = Open("a\nb\n\\\nc");
  EXPECT_EQ(b.ReadFromFile(g, nullptr, 64), 1);
  EXPECT_EQ(Lines(b), (std::vector<std::string>{"a", "b"}));
  b.Clear();
  EXPECT_EQ(b.ReadFromFile(g, nullptr, 64), 1);
  EXPECT_EQ(Lines(b), (std::vector<std::string>{"c"}));

  // A long first line is cut to fit its line.
  b.Clear();
  EXPECT_EQ(b.ReadFromFile(Open(""), std::string(200, 't').c_str(), 64), 1);
  // The title is cut to the 127 characters a line can hold; the length of 64 applies to the text
  // from the file only.
  EXPECT_EQ(std::string(b.lines[0]), std::string(127, 't'));
}

TEST_F(TextBlockTest, WrapsAtTheLastBlank) {
  std::string words;
  for (int i = 0; words.size() < 100; ++i) words += "word" + std::to_string(i) + " ";
  words.resize(100);
  TextBlock b;
  b.Clear();
  EXPECT_EQ(b.ReadFromFile(Open(words + "\nend"), nullptr, 64), 1);
  std::vector<std::string> lines = Lines(b);
  ASSERT_EQ(lines.size(), 3u);
  // A length of 64 leaves 63 characters, at 0 to 62, so this is the last blank that fits. It stays
  // at the end of its line and the next word starts the following one.
  const size_t lastBlank = words.rfind(' ', 62);
  EXPECT_EQ(lines[0], words.substr(0, lastBlank + 1));
  EXPECT_EQ(lines[1], words.substr(lastBlank + 1));
  EXPECT_EQ(lines[2], "end");
  EXPECT_LE(lines[0].size(), 63u);

  // A word longer than a line is broken where the line is full.
  b.Clear();
  EXPECT_EQ(b.ReadFromFile(Open("abcdefghijklmnopqrstu vw"), nullptr, 10), 1);
  EXPECT_EQ(Lines(b), (std::vector<std::string>{"abcdefghi", "jklmnopqr", "stu vw"}));

  // Lengths above 128 count as 128.
  b.Clear();
  EXPECT_EQ(b.ReadFromFile(Open(std::string(130, 'x')), nullptr, 1000), 1);
  EXPECT_EQ(Lines(b), (std::vector<std::string>{std::string(127, 'x'), "xxx"}));
}

TEST_F(TextBlockTest, StopsWhenTwentyLinesAreFilled) {
  std::string text;
  for (int i = 0; i < 25; ++i) text += "line " + std::to_string(i) + "\n";
  FILE* f = Open(text);
  TextBlock b;
  b.Clear();
  EXPECT_EQ(b.ReadFromFile(f, "title", 128), 0);
  std::vector<std::string> lines = Lines(b);
  ASSERT_EQ(lines.size(), 20u);
  EXPECT_EQ(lines[0], "title");
  EXPECT_EQ(lines[19], "line 18");
  b.Clear();
  EXPECT_EQ(b.ReadFromFile(f, nullptr, 128), 1);
  EXPECT_EQ(Lines(b).front(), "line 19");

  // A wrap on the last line leaves the rest unread instead of a 21st line.
  std::string wrapLast;
  for (int i = 0; i < 19; ++i) wrapLast += "x\n";
  wrapLast += "aaaa bbbb cccc";
  FILE* g = Open(wrapLast);
  b.Clear();
  EXPECT_EQ(b.ReadFromFile(g, nullptr, 8), 0);
  // A length of 8 allows 7 characters. On an earlier line "bb" would move down to the next one,
  // but here there is none, so the line stays full and the next read begins in the middle of the
  // word.
  EXPECT_STREQ(b.lines[19], "aaaa bb");
  b.Clear();
  EXPECT_EQ(b.ReadFromFile(g, nullptr, 8), 1);
  EXPECT_STREQ(b.lines[0], "bb cccc");
}

}  // namespace
