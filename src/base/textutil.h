// Small text operations shared by the whole program: fixed text fields,
// removal of the caret markup where a text leaves the screen, the
// file-name-safe escapes, number parsing, race times, the wall clock and the
// 20-line text block of help, welcome and lesson files.
//
// Conventions used throughout:
// - A fixed text field of n bytes holds at most n - 1 characters followed by
//   zero bytes. Every name in the program's records and files is one.
// - Sizes are byte counts of the destination unless a comment says
//   otherwise; nothing here writes past the size it is given.
// - Flags and answers are ints: 1 yes, 0 no.
// - Null text pointers read as empty texts.
//
// Caret markup (drawn by the text drawing code): ^0..^7 colours, ^8 and ^:
// resets, ^9 the caller's colour, ^L ^E ^T ^B ^J ^C ^G code-page tables 0..6,
// ^d ^s ^c ^a ^q ^t ^l ^r ^v the nine characters a file name cannot hold,
// ^^ one caret.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "base/datafile.h"

// ---------------------------------------------------------------------------
// Tables

// The characters a file name may not hold and, at the same index, the letter
// of their caret escape: '\\' is ^d, '/' ^s, ':' ^c, '*' ^a, '?' ^q, '"' ^t,
// '<' ^l, '>' ^r, '|' ^v.
inline constexpr char kFileNameChars[] = "\\/:*?\"<>|";
inline constexpr char kFileNameEscapeLetters[] = "dscaqtlrv";
// Escape letters of the font's code-page tables 0..6.
inline constexpr char kCodePageLetters[] = "LETBJCG";

// ---------------------------------------------------------------------------
// Fixed fields and copies

// Copies at most n - 1 characters of text into field and zero-fills the rest
// of its n bytes. Nothing happens for n < 1.
void CopyToField(char* field, const char* text, int n);

// Writes text as a fixed field of n bytes, byte by byte with
// DataFile::WriteU8: the same bytes as DataFile::WriteString.
void WriteFixedString(DataFile& writer, const char* text, int n);

// Copies the first n characters of text (fewer when it ends earlier),
// leaving out every double quote, and zero-terminates the result. n counts
// characters of the text, so out must hold n + 1 bytes. Returns the number
// of characters written. Used on paths given on the command line.
int CopyWithoutQuotes(char* out, const char* text, int n);

// Removes, in place, every character of kFileNameChars.
void StripFileNameChars(char* text);

// The escape letter of c ('?' gives 'q'), 0 when c may stand in a file name.
char EscapeFileNameChar(char c);

// Byte offset and size of the number-plate field of a 64-byte PlayerInfo
// record (after the 24-byte name).
inline constexpr int kPlayerInfoPlateOffset = 24;
inline constexpr int kPlayerInfoPlateSize = 8;
// Compares the 8-character fields at byte 24 of two PlayerInfo records:
// 0 when they are equal up to 8 characters or up to a common terminating
// zero, else 1.
int NameField8Differs(const void* recordA, const void* recordB);

// ---------------------------------------------------------------------------
// Markup-aware copies

// Writes exactly n bytes to out: the text with its colour codes removed,
// then zeros. ^0..^7 and ^9 are dropped, ^8 and ^: become ^L (code-page
// table 0, so the characters keep their meaning), ^^ and every other caret
// pair are copied. At most n - 1 characters are written, so the field is
// always zero-terminated; a caret pair that does not fit whole is left out
// together with everything after it.
// Returns the position in out of the character at index cursor of the text:
// a cursor at the end of the text maps to the end of the cleaned text; a
// cursor on the second character of a dropped or rewritten escape, a
// negative cursor or one past the end of the text gives 0.
// The debug log writes its lines through it with n = 128.
int CopyWithoutColourCodes(char* out, const char* text, int n, int cursor = -1);

// The same rewriting, written as a fixed field of n bytes with
// DataFile::WriteU8 (player names in replays and for remote clients).
void WritePlainNameField(DataFile& writer, const char* text, int n);

// A copy of a name (cut to 23 characters) for showing inside another text:
// ^8 becomes ^: (both are resets), other caret pairs stay, a lone caret at
// the end is dropped; when the name holds a backslash or a character of 128
// or more and codePageIndex is not 0, "^L" is put in front so the name is
// drawn with code-page table 0. Callers pass gCodePageIndex (the code-page
// table of the current translation).
// The result lives in the next of two static 32-byte buffers used in turn,
// so two results can be used together in one statement; main thread only.
const char* ToDisplayName(const char* name, int codePageIndex);

// 1 when codePageIndex is not 0 and the text holds a backslash or a
// character of 128 or more; else 0.
int NeedsCodePageEscape(const char* text, int codePageIndex);

// Puts the code-page escape in front of a text the user has entered, called
// with gCodePageIndex before the text is stored: nothing for a text that
// begins with "/" (a command) or for which NeedsCodePageEscape is 0;
// otherwise the text moves two places right within its buffer of size bytes
// (the end is cut so the buffer stays zero-terminated) and "^" with the
// letter of the table (kCodePageLetters[1..6], "L" for any other index) is
// put in front. Nothing happens for size < 3.
void PrefixCodepageEscape(char* text, int size, int codePageIndex);

// ---------------------------------------------------------------------------
// Numbers and words

// The decimal integer at the start of the text as "%d" reads it (leading
// white space, an optional sign); 0 when there is none. Values beyond the
// 32-bit range are held at its limits.
int ParseInt(const char* text);

// The first 15 characters of the text with every comma read as a full stop,
// read as a decimal "%f" number (leading white space, sign, digits, point,
// exponent); 0 when there is no number. Words such as "nan" or "inf" and
// hexadecimal forms are not numbers here.
float ParseFloat(const char* text);

// 1 when text begins with prefix, letters A-Z compared without regard to
// case; an empty prefix always matches.
int StartsWithNoCase(const char* text, const char* prefix);

// "" for a count of 1, else "s".
const char* PluralSuffix(int count);

// ---------------------------------------------------------------------------
// Times

// Race times are integers in hundredths of a second. Writes
// "<prefix>[ ]m:ss.hh" below an hour and "<prefix>[ ]h:mm:ss.hh" from one
// hour on (8345 gives "1:23.45", 360000 "1:00:00.00"); the blank follows the
// prefix when blank is not 0; negative times count as 0. With a digit style
// other than 0 every character of the result is raised by 16 * (style + 5)
// modulo 256, moving it into the font's alternative digit glyphs (style 2
// adds 112). The text is cut to outSize - 1 characters.
void FormatRaceTime(char* out, size_t outSize, const char* prefix, int blank, int32_t time,
                    int digitStyle);
template <size_t N>
inline void FormatRaceTime(char (&out)[N], const char* prefix, int blank, int32_t time,
                           int digitStyle) {
  FormatRaceTime(out, N, prefix, blank, time, digitStyle);
}

// Size of the two clock texts written by FormatClockTime (each 8 bytes).
inline constexpr int kClockTextSize = 8;
// The in-race clock display: writes two 8-byte texts, out and out + 8 (out
// holds 16 bytes). The first is the local clock, "%d:%.2d" with the hour
// modulo 12 (0 shown as 12) when bit 0x80 of "Editor Options " is set, else
// "%.2d:%.2d"; the second the UTC clock "%.2d:%.2d". Every character is
// raised by 112 (digit glyphs of style 2). Reads the wall clocks
// (gWallClocks, kept by the main loop) and the setting.
void FormatClockTime(char* out);
// The same from given clock values; twelveHour is bit 0x80 of
// "Editor Options ".
void FormatClockTime(char* out, int32_t localHour, int32_t localMinute, int32_t utcHour,
                     int32_t utcMinute, int twelveHour);

// The wall clock (the platform clock, which tests replace): hour (0..23) and
// minute of the local clock, or of UTC when utc is not 0 (UpdateWallClocks
// stores them in gWallClocks).
void ReadWallClock(int utc, int32_t* hour, int32_t* minute);

// ---------------------------------------------------------------------------
// Text block

inline constexpr int kTextBlockLines = 20;
inline constexpr int kTextBlockLineSize = 128;  // 127 characters and a zero

// 20 lines of text read from help, welcome and lesson files; each line is
// zero-terminated within its 128 bytes.
struct UiColour;

struct TextBlock {
  char lines[kTextBlockLines][kTextBlockLineSize];

  // All 20 lines empty.
  void Clear();
  // Empties the lines from `line` to the last; nothing for 20 or more.
  void ClearFrom(int line);
  // 1 + the index of the last non-empty line; 0 when all are empty.
  int CountLines() const;
  // Reads one page from a file open for reading (a CR LF pair reads as one
  // line end, as in text mode): skips the line ends at the current position;
  // a given firstLine fills line 0 (cut to 127 characters) and reading goes
  // on at line 1. Each line holds at most maxLength - 1 characters
  // (maxLength is held to 2..128); a line that is full when another
  // character comes is wrapped at its last blank (the characters after it
  // start the next line), or broken before the new character when it has no
  // blank. A CR or LF ends a line; a backslash or the end of the file ends
  // the line and the page. Returns 1 when the page ended at a backslash or
  // the end of the file, 0 when the 20 lines were filled first (a character
  // that no longer fits is left unread). Lines not reached keep their
  // contents; callers clear the block first.
  int ReadFromFile(FILE* file, const char* firstLine, int maxLength);
  // Adds each non-empty line of the first CountLines() lines to the
  // interface's element list as a plain text element from x0 to x1 and y to
  // y + lineHeight in the given look; y grows by lineHeight for every line,
  // empty or not. Defined by the interface framework (ui/buttons.cpp), which
  // owns the element list.
  void Draw(float x0, float x1, float y, float lineHeight, const UiColour* look) const;
};
