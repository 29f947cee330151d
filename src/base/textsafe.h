// Checks and fills for texts that come from outside the program's own code:
// names that become part of a path, formats that come from language files,
// and texts written into line-based files.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>

// 1 when name can stand as one file name inside a program folder: not
// empty, at most maxLength characters, no path separator or other character
// a file name cannot hold (\ / : * ? " < > |), no control character, no "..",
// and not ending in a blank or a dot.
int IsPlainFileName(const char* name, int maxLength);

// Fills a format that may come from a language file: each '%' followed by one
// of the letters of `conversions` ("%s" or "%d" by default) takes the next
// text of args in turn, "%%" is one '%', and every other '%' is copied as it
// stands, so a translation can never make the formatting read arguments that
// are not there. Once args run out, a further conversion reads as empty, or
// with missingAsText is copied as it stands. Writes at most size - 1
// characters and always a terminator (for size >= 1).
void FormatTranslated(char* out, size_t size, const char* format, std::initializer_list<const char*> args,
                      const char* conversions = "sd", bool missingAsText = false);

// True when the two texts have the same printf conversions in the same order
// and of the same kinds: the same conversion letter, the same length letters
// and the same '*' (flags, widths and precisions may differ; "%%" is no
// conversion). A translation is only taken in place of its English text when
// this holds, so a language file can never make printf read an argument of
// another type or one that is not there.
bool SameConversions(const char* translated, const char* english);

// The format to hand to printf for a translated text: the translation when
// SameConversions holds for it, else the English text.
const char* MatchingFormat(const char* translated, const char* english);

// The text with every CR and LF replaced by a blank (texts of other players
// written into status files cannot start a line of their own).
std::string WithoutLineBreaks(const char* text);
