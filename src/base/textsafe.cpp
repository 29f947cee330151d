#include "base/textsafe.h"

#include <cstring>

int IsPlainFileName(const char* name, int maxLength) {
  if (!name || !name[0]) return 0;
  const size_t n = std::strlen(name);
  if (maxLength < 1 || n > static_cast<size_t>(maxLength)) return 0;
  for (size_t i = 0; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (c < 32 || c == 127 || std::strchr("\\/:*?\"<>|", c)) return 0;
    if (c == '.' && i + 1 < n && name[i + 1] == '.') return 0;
  }
  if (name[n - 1] == ' ' || name[n - 1] == '.') return 0;
  return 1;
}

void FormatTranslated(char* out, size_t size, const char* format, std::initializer_list<const char*> args,
                      const char* conversions, bool missingAsText) {
  if (!out || size == 0) return;
  size_t n = 0;
  auto next = args.begin();
  const auto put = [&](char c) {
    if (n + 1 < size) out[n++] = c;
  };
  for (const char* p = format ? format : ""; *p; ++p) {
    const bool conversion = p[0] == '%' && p[1] != 0 && std::strchr(conversions, p[1]) != nullptr;
    if (conversion && (next != args.end() || !missingAsText)) {
      const char* a = "";
      if (next != args.end()) a = *next++ ? *(next - 1) : "";
      for (; *a; ++a) put(*a);
      ++p;
    } else if (p[0] == '%' && p[1] == '%') {
      put('%');
      ++p;
    } else {
      put(*p);
    }
  }
  out[n] = 0;
}

namespace {

// The kinds of the conversions of a printf format in order, "%%" left out:
// for each, its '*' (each reads an argument of its own), its length letters
// and its conversion letter; flags, widths and precisions are no part of the
// kind. An unfinished conversion at the end counts as a kind of its own.
std::string ConversionKinds(const char* format) {
  std::string out;
  for (const char* p = format; *p; ++p) {
    if (*p != '%') continue;
    if (p[1] == '%') {
      ++p;
      continue;
    }
    const char* q = p + 1;
    for (; *q && std::strchr("-+ #0123456789.*hlLqjzt", *q); ++q)
      if (std::strchr("*hlLqjzt", *q)) out.push_back(*q);
    if (!*q) {
      out += "%end|";
      break;
    }
    out.push_back(*q);
    out.push_back('|');
    p = q;
  }
  return out;
}

}  // namespace

bool SameConversions(const char* translated, const char* english) {
  return ConversionKinds(translated ? translated : "") == ConversionKinds(english ? english : "");
}

const char* MatchingFormat(const char* translated, const char* english) {
  if (!english) english = "";
  if (!translated || !SameConversions(translated, english)) return english;
  return translated;
}

std::string WithoutLineBreaks(const char* text) {
  std::string s = text ? text : "";
  for (char& c : s)
    if (c == '\r' || c == '\n') c = ' ';
  return s;
}
