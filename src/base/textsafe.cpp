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

// The conversions of a printf format in order, "%%" left out. An unfinished
// conversion at the end makes the format unusable (null).
bool ListConversions(const char* format, std::string& out) {
  out.clear();
  for (const char* p = format; *p; ++p) {
    if (*p != '%') continue;
    if (p[1] == '%') {
      ++p;
      continue;
    }
    const char* q = p + 1;
    while (*q && std::strchr("-+ #0123456789.hlLqjzt", *q)) ++q;
    if (!*q) return false;
    out.append(p, q + 1);
    out.push_back('|');
    p = q;
  }
  return true;
}

}  // namespace

const char* MatchingFormat(const char* translated, const char* english) {
  if (!english) english = "";
  if (!translated) return english;
  std::string a, b;
  if (!ListConversions(translated, a) || !ListConversions(english, b) || a != b) return english;
  return translated;
}

std::string WithoutLineBreaks(const char* text) {
  std::string s = text ? text : "";
  for (char& c : s)
    if (c == '\r' || c == '\n') c = ' ';
  return s;
}
