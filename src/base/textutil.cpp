/*
 * Copies, cleans, parses and formats short texts, and reads a file into the fixed lines of a
 * TextBlock. Lengths are counted with BoundedLength where a text may lack a terminator within its
 * limit, and characters go through Byte before any ctype call. A caret starts a two-character
 * code, so the loops that interpret carets take the pair as one unit. The only static state is the
 * pair of buffers that ToDisplayName returns into.
 */
#include "base/textutil.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/clock.h"

namespace {

// A plain char may be signed, and isspace and isdigit are undefined for negative values other than
// EOF; the cast also makes comparisons with 128 work.
inline unsigned char Byte(char c) { return static_cast<unsigned char>(c); }

inline bool IsColourDigit(char c) { return (c >= '0' && c <= '7') || c == '9'; }

// Needs table 0 to be drawn right: a backslash or a character above 127.
inline bool NeedsTableZero(char c) { return c == '\\' || Byte(c) >= 128; }

size_t BoundedLength(const char* text, size_t limit) {
  size_t n = 0;
  while (n < limit && text[n]) ++n;
  return n;
}

}  // namespace

// ---------------------------------------------------------------------------
// Fixed fields and copies

void CopyToField(char* field, const char* text, int n) {
  if (n < 1) return;
  if (!text) text = "";
  // One byte is held back, so the field ends in at least one zero: with n = 8 a ten-letter text
  // keeps 7 letters.
  size_t len = BoundedLength(text, static_cast<size_t>(n - 1));
  std::memcpy(field, text, len);
  std::memset(field + len, 0, static_cast<size_t>(n) - len);
}

// n limits the characters read, not those kept, and the zero comes on top, so out needs up to n +
// 1 bytes. With n = 4, a"b"c gives ab and returns 2.
int CopyWithoutQuotes(char* out, const char* text, int n) {
  int written = 0;
  if (text)
    for (int i = 0; i < n && text[i]; ++i)
      if (text[i] != '"') out[written++] = text[i];
  out[written] = 0;
  return written;
}

void StripFileNameChars(char* text) {
  if (!text) return;
  char* to = text;
  for (const char* from = text; *from; ++from)
    if (!EscapeFileNameChar(*from)) *to++ = *from;
  *to = 0;
}

char EscapeFileNameChar(char c) {
  // strchr would find the terminator for a zero and give an index past the listed characters.
  if (c == 0) return 0;
  const char* at = std::strchr(kFileNameChars, c);
  return at ? kFileNameEscapeLetters[at - kFileNameChars] : 0;
}

int NameField8Differs(const void* recordA, const void* recordB) {
  const char* a = static_cast<const char*>(recordA) + kPlayerInfoPlateOffset;
  const char* b = static_cast<const char*>(recordB) + kPlayerInfoPlateOffset;
  return std::strncmp(a, b, kPlayerInfoPlateSize) != 0 ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Colour-code removal

namespace {

// Runs the colour-code removal over text and hands the field's n bytes to
// put(byte) in order. Returns the cursor mapping of CopyWithoutColourCodes.
template <class Put>
int CleanColourCodes(const char* text, int n, int cursor, Put put) {
  if (n < 1) return 0;
  if (!text) text = "";
  const int limit = n - 1;  // the last byte always stays zero
  int out = 0;
  bool full = false;
  int mapped = 0;
  // Writes all of its characters or none, so a pair is not split at the field's end. Once
  // something does not fit, everything later is dropped too: with n = 4, ab^^c gives ab, although
  // c alone would still fit.
  auto emit = [&](char a, char b, int count) {
    if (full || out + count > limit) {
      full = true;
      return false;
    }
    put(a);
    if (count == 2) put(b);
    out += count;
    return true;
  };
  int i = 0;
  while (text[i]) {
    if (i == cursor) mapped = out;
    char c = text[i];
    char d = text[i + 1];
    if (c == '^' && d != 0) {
      if (IsColourDigit(d)) {
        i += 2;  // colour change: dropped
        continue;
      }
      if (d == '8' || d == ':') {
        emit('^', 'L', 2);  // resets keep table 0
        i += 2;
        continue;
      }
      // ^^ and code-page or file-name escapes stay as they are.
      bool wrote = emit('^', d, 2);
      // A cursor between the two characters stays between them, or goes to the end when the pair
      // did not fit.
      if (i + 1 == cursor) mapped = wrote ? out - 1 : out;
      i += 2;
      continue;
    }
    emit(c, 0, 1);
    ++i;
  }
  if (i == cursor) mapped = out;
  // out is at most n - 1, so this adds at least one zero and brings the calls of put to exactly n.
  for (int k = out; k < n; ++k) put(0);
  return mapped;
}

}  // namespace

int CopyWithoutColourCodes(char* out, const char* text, int n, int cursor) {
  char* to = out;
  return CleanColourCodes(text, n, cursor, [&to](char b) { *to++ = b; });
}

// ---------------------------------------------------------------------------
// Display names and code-page escapes

const char* ToDisplayName(const char* name, int codePageIndex) {
  // Results alternate between two buffers, so two can be in use at once; a third call overwrites
  // the first. Each has room for ^L, 23 characters and a zero.
  static char buffers[2][32];
  static int current = 0;
  current ^= 1;
  char* out = buffers[current];
  if (!name) name = "";
  const size_t len = BoundedLength(name, 23);
  size_t o = 0;
  bool needsTableZero = false;
  for (size_t i = 0; i < len;) {
    char c = name[i];
    if (c == '^') {
      if (i + 1 >= len) break;  // a lone caret at the end is dropped
      char d = name[i + 1];
      out[o++] = '^';
      out[o++] = d == '8' ? ':' : d;
      needsTableZero = needsTableZero || NeedsTableZero(d);
      i += 2;
    } else {
      out[o++] = c;
      needsTableZero = needsTableZero || NeedsTableZero(c);
      ++i;
    }
  }
  out[o] = 0;
  if (needsTableZero && codePageIndex != 0) {
    std::memmove(out + 2, out, o + 1);  // at most 24 bytes move, within 32
    out[0] = '^';
    out[1] = 'L';
  }
  return out;
}

int NeedsCodePageEscape(const char* text, int codePageIndex) {
  if (codePageIndex == 0 || !text) return 0;
  for (; *text; ++text)
    if (NeedsTableZero(*text)) return 1;
  return 0;
}

void PrefixCodepageEscape(char* text, int size, int codePageIndex) {
  if (!text || size < 3) return;
  // A leading slash has to stay the first character, so such a text gets no prefix.
  if (text[0] == '/') return;
  const size_t len = BoundedLength(text, static_cast<size_t>(size));
  bool needs = false;
  for (size_t i = 0; i < len; ++i) needs = needs || NeedsTableZero(text[i]);
  if (codePageIndex == 0 || !needs) return;
  // At size 64 with 63 characters, 61 move and the last two are lost to make room for the escape.
  const size_t move = std::min(len + 1, static_cast<size_t>(size - 3));
  std::memmove(text + 2, text, move);
  text[size - 1] = 0;
  text[0] = '^';
  text[1] = codePageIndex >= 1 && codePageIndex <= 6 ? kCodePageLetters[codePageIndex] : 'L';
}

// ---------------------------------------------------------------------------
// Numbers and words

int ParseInt(const char* text) {
  if (!text) return 0;
  while (std::isspace(Byte(*text))) ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  if (!std::isdigit(Byte(*text))) return 0;
  long long value = 0;
  for (; std::isdigit(Byte(*text)); ++text) {
    value = value * 10 + (*text - '0');
    // The cap keeps value from overflowing on long digit strings. It is one above INT_MAX so that
    // -2147483648 still comes out exactly.
    if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) value = -value;
  return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

float ParseFloat(const char* text) {
  if (!text) return 0.0f;
  char buf[16];
  // Only the first 15 characters count, leading blanks included. A comma is taken as the decimal
  // point, so 1,5kg gives 1.5.
  size_t len = BoundedLength(text, 15);
  for (size_t i = 0; i < len; ++i) buf[i] = text[i] == ',' ? '.' : text[i];
  buf[len] = 0;
  // Take the longest decimal number at the start and nothing else, so that
  // the reading never depends on words or hexadecimal forms.
  const char* p = buf;
  while (std::isspace(Byte(*p))) ++p;
  const char* start = p;
  if (*p == '+' || *p == '-') ++p;
  int digits = 0;
  while (std::isdigit(Byte(*p))) ++p, ++digits;
  if (*p == '.') {
    ++p;
    while (std::isdigit(Byte(*p))) ++p, ++digits;
  }
  if (digits == 0) return 0.0f;
  // The exponent is taken only when a digit follows, so 2e+ reads as 2.
  if (*p == 'e' || *p == 'E') {
    const char* q = p + 1;
    if (*q == '+' || *q == '-') ++q;
    if (std::isdigit(Byte(*q))) {
      while (std::isdigit(Byte(*q))) ++q;
      p = q;
    }
  }
  char number[16];
  size_t n = static_cast<size_t>(p - start);
  std::memcpy(number, start, n);
  number[n] = 0;
  return std::strtof(number, nullptr);
}

int StartsWithNoCase(const char* text, const char* prefix) {
  if (!prefix) return 1;
  if (!text) text = "";
  for (; *prefix; ++prefix, ++text) {
    unsigned char a = Byte(*text), b = Byte(*prefix);
    // Folds A to Z only, whatever the locale; other bytes must match exactly.
    if (a >= 'A' && a <= 'Z') a = static_cast<unsigned char>(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = static_cast<unsigned char>(b - 'A' + 'a');
    if (a != b) return 0;  // also at the end of the text
  }
  return 1;
}

const char* PluralSuffix(int count) { return count == 1 ? "" : "s"; }

// ---------------------------------------------------------------------------
// Race times

void FormatRaceTime(char* out, size_t outSize, const char* prefix, int blank, int32_t time,
                    int digitStyle) {
  if (!out || outSize == 0) return;
  if (!prefix) prefix = "";
  if (time < 0) time = 0;
  // time is in hundredths: 754321 gives 2:05:43.21. Under an hour the hours are left out, so 6543
  // gives 1:05.43.
  const int32_t hours = time / 360000;
  const int32_t minutes = (time % 360000) / 6000;
  const int32_t seconds = (time % 6000) / 100;
  const int32_t hundredths = time % 100;
  const char* second = blank ? " " : "";
  if (hours == 0)
    std::snprintf(out, outSize, "%s%s%d:%02d.%02d", prefix, second, minutes, seconds, hundredths);
  else
    std::snprintf(out, outSize, "%s%s%d:%02d:%02d.%02d", prefix, second, hours, minutes, seconds,
                  hundredths);
  if (digitStyle != 0) {
    // Style 1 adds 96 to each byte and style 2 adds 112; the prefix and the blank are shifted as
    // well.
    const unsigned raise = (16u * (static_cast<unsigned>(digitStyle) + 5u)) & 0xFFu;
    for (char* c = out; *c; ++c) *c = static_cast<char>((Byte(*c) + raise) & 0xFFu);
  }
}

void FormatClockTime(char* out, int32_t localHour, int32_t localMinute, int32_t utcHour,
                     int32_t utcMinute, int twelveHour) {
  // out holds two fields of kClockTextSize, local time first and UTC second; twelveHour alters
  // only the local one.
  std::memset(out, 0, 2 * kClockTextSize);
  if (twelveHour) {
    int32_t hour = localHour % 12;
    if (hour == 0) hour = 12;
    std::snprintf(out, kClockTextSize, "%d:%.2d", hour, localMinute);
  } else {
    std::snprintf(out, kClockTextSize, "%.2d:%.2d", localHour, localMinute);
  }
  std::snprintf(out + kClockTextSize, kClockTextSize, "%.2d:%.2d", utcHour, utcMinute);
  // The same shift as digit style 2 of FormatRaceTime, up to each field's own terminator.
  for (int text = 0; text < 2; ++text)
    for (char* c = out + text * kClockTextSize; *c; ++c) *c = static_cast<char>((Byte(*c) + 112u) & 0xFFu);
}

// ---------------------------------------------------------------------------
// Wall clock

void ReadWallClock(int utc, int32_t* hour, int32_t* minute) {
  const plat::CivilTime t = utc ? plat::UtcTime() : plat::LocalTime();
  if (hour) *hour = t.hour % 24;
  if (minute) *minute = t.minute;
}

// ---------------------------------------------------------------------------
// Text block

void TextBlock::Clear() { std::memset(lines, 0, sizeof lines); }

void TextBlock::ClearFrom(int line) {
  for (int i = std::max(line, 0); i < kTextBlockLines; ++i) std::memset(lines[i], 0, kTextBlockLineSize);
}

int TextBlock::CountLines() const {
  for (int i = kTextBlockLines - 1; i >= 0; --i)
    if (lines[i][0]) return i + 1;
  return 0;
}

namespace {

// getc with the text-mode reading of a CR LF pair as one LF.
int GetTextChar(FILE* file) {
  int c = std::fgetc(file);
  if (c == '\r') {
    int next = std::fgetc(file);
    if (next == '\n') return '\n';
    if (next != EOF) std::ungetc(next, file);
  }
  return c;
}

}  // namespace

// Returns 1 when the text ended, at end of file or a backslash, and 0 when the block filled first.
// A line is cleared only when reading reaches it, so those beyond keep their old text.
int TextBlock::ReadFromFile(FILE* file, const char* firstLine, int maxLength) {
  if (!file) return 1;
  maxLength = std::clamp(maxLength, 2, kTextBlockLineSize);
  const int lineChars = maxLength - 1;

  int c = GetTextChar(file);
  while (c == '\r' || c == '\n') c = GetTextChar(file);
  if (c != EOF) std::ungetc(c, file);

  int line = 0;
  if (firstLine) {
    CopyToField(lines[0], firstLine, kTextBlockLineSize);
    line = 1;
  }
  int length = 0;  // characters of the line being filled
  bool lineStarted = false;
  while (line < kTextBlockLines) {
    if (!lineStarted) {
      std::memset(lines[line], 0, kTextBlockLineSize);
      length = 0;
      lineStarted = true;
      do c = GetTextChar(file);
      while (c == '\r');
    } else {
      c = GetTextChar(file);
    }
    if (c == EOF || c == '\\') return 1;
    if (c == '\n' || c == '\r') {
      ++line;
      lineStarted = false;
      continue;
    }
    // Only a further character wraps; a full line followed by a break does not. With maxLength 11,
    // "hello worlds" leaves "hello " on the first line and carries "worl" over before the d is
    // added.
    if (length == lineChars) {
      // Wrap: the characters after the last blank start the next line.
      if (line + 1 >= kTextBlockLines) {
        // The character goes back so that another call on the same file can continue from it.
        std::ungetc(c, file);
        return 0;
      }
      char* full = lines[line];
      int blank = length - 1;
      while (blank >= 0 && full[blank] != ' ') --blank;
      char* next = lines[line + 1];
      std::memset(next, 0, kTextBlockLineSize);
      int carried = 0;
      // Without a blank nothing is carried, and the word is cut at the line's end.
      if (blank >= 0) {
        carried = length - (blank + 1);
        std::memcpy(next, full + blank + 1, static_cast<size_t>(carried));
        std::memset(full + blank + 1, 0, static_cast<size_t>(carried));
      }
      // lineStarted stays true, because the start-of-line branch would clear the characters just
      // carried over.
      ++line;
      length = carried;
    }
    lines[line][length++] = static_cast<char>(c);
  }
  return 0;
}
