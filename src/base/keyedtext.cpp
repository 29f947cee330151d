/*
 * Loads and saves settings as lines of a key followed by its value, driven by a table that gives
 * each key its form, target, limits and default. Loading sets the defaults, then slides a window
 * over the text; when the window ends in a key, the reader for its form takes the value from the
 * same stream. Saving walks the table in order and turns the targets back into text. Secret fields
 * also share a map of their protected forms, keyed by field address, which loading fills and
 * saving consults, so both must work on the same fields.
 */
#include "base/keyedtext.h"

#include <locale.h>
#include <stdlib.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "base/debuglog.h"
#include "base/secret.h"
#include "platform/files.h"

namespace {

// The protected form each password field was read from, and whether it
// opened with this user's key: written back when a value cannot be sealed.
struct StoredSecret {
  std::string form;
  bool opened = false;
};
std::map<const void*, StoredSecret>& StoredSecrets() {
  static std::map<const void*, StoredSecret> stored;
  return stored;
}

bool IsSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool IsDigit(int c) { return c >= '0' && c <= '9'; }

void SkipSpace(KeyedTextStream& f) {
  while (IsSpace(f.Peek())) ++f.pos;
}

// "%d": optional sign and decimal digits after white space. Values beyond
// the 32-bit range saturate. On failure the position is left after the white
// space.
bool ScanInt(KeyedTextStream& f, int32_t* out) {
  SkipSpace(f);
  size_t start = f.pos;
  bool neg = false;
  if (f.Peek() == '+' || f.Peek() == '-') neg = f.Get() == '-';
  if (!IsDigit(f.Peek())) {
    // Gives back a sign that no digit follows, so the caller sees the text as it stood.
    f.pos = start;
    return false;
  }
  int64_t v = 0;
  while (IsDigit(f.Peek())) {
    v = v * 10 + (f.Get() - '0');
    // Capping at 2147483648 after each digit keeps the 64-bit value from overflowing however long
    // the number is. The cap is one above INT32_MAX so that -2147483648 can still be formed; a
    // positive value loses the extra one below.
    if (v > int64_t{INT32_MAX} + 1) v = int64_t{INT32_MAX} + 1;
  }
  if (neg) v = -v;
  if (v > INT32_MAX) v = INT32_MAX;
  *out = static_cast<int32_t>(v);
  return true;
}

locale_t CLocale() {
  static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return loc;
}

// "%f": the number is taken with the C library's conversion in the "C"
// locale (decimal, exponent, hexadecimal, "inf", "nan"), so it reads what the
// formatted-input conversion reads whatever locale the process runs in.
bool ScanFloat(KeyedTextStream& f, float* out) {
  SkipSpace(f);
  // The number can only be made of these characters; copy such a run (up to
  // a sane length) so the conversion sees a terminated text.
  constexpr size_t kMaxNumber = 512;
  char buf[kMaxNumber + 1];
  size_t n = 0;
  while (n < kMaxNumber && f.pos + n < f.size) {
    char ch = f.data[f.pos + n];
    // Letters, brackets and underscore are let in for exponents, hexadecimal, "inf" and
    // "nan(...)". Taking too much does no harm, because the position moves only past what the
    // conversion used: "1.5x" advances by 3.
    bool ok = IsDigit(static_cast<unsigned char>(ch)) || ch == '.' || ch == '+' || ch == '-' ||
              ch == '(' || ch == ')' || ch == '_' || (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
    if (!ok) break;
    buf[n++] = ch;
  }
  buf[n] = 0;
  char* end = buf;
  locale_t loc = CLocale();
  float v = loc ? strtof_l(buf, &end, loc) : strtof(buf, &end);
  if (end == buf) return false;
  f.pos += static_cast<size_t>(end - buf);
  *out = v;
  return true;
}

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

float ClampFloat(float v, float lo, float hi) {
  // A NaN fails both comparisons and would pass through unchanged, so it is sent to the lower
  // limit explicitly.
  if (std::isnan(v) || v < lo) return lo;
  return v > hi ? hi : v;
}

size_t FieldLength(const char* field, size_t size) { return strnlen(field, size); }

bool IsFileNameBreaker(int c) {
  return c == '\\' || c == '/' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' || c == '|';
}

// The text readers: copy up to a NUL, CR, LF or the end (consumed), at most
// size - 1 characters kept.
void ReadLineField(KeyedTextStream& f, char* field, size_t size, bool fileName) {
  if (size == 0) return;
  std::memset(field, 0, size);
  size_t n = 0;
  // One byte is kept for the terminator. When the field fills up, the rest of the line stays in
  // the stream, and Parse goes on looking for keys in it.
  while (n + 1 < size) {
    int c = f.Peek();
    if (c < 0) break;
    ++f.pos;
    if (c == 0 || c == '\r' || c == '\n') break;
    // Characters not allowed in file names are dropped and take no room in the field.
    if (fileName && IsFileNameBreaker(c)) continue;
    field[n++] = static_cast<char>(c);
  }
}

// For the text forms hi is the size of the field in bytes, terminator included, and not a value
// limit. A wrong hi would make the readers and SetDefaults write outside the target.
size_t TargetBytes(const KeyedTextKey& k) {
  switch (k.form) {
    case KeyForm::Byte: return 1;
    case KeyForm::FourInts: return 4 * sizeof(int32_t);
    case KeyForm::Text:
    case KeyForm::FileName:
    case KeyForm::Secret: return k.hi > 0 ? static_cast<size_t>(k.hi) : 0;
    default: return 4;
  }
}

void ReadValue(KeyedTextStream& f, const KeyedTextKey& k, void* target) {
  switch (k.form) {
    case KeyForm::Int: ReadConfigInt(f, static_cast<int32_t*>(target), k.lo, k.hi); break;
    case KeyForm::Byte: {
      uint8_t* b = static_cast<uint8_t*>(target);
      // Starts from the current byte, so a failed scan keeps the old value, brought within the
      // limits.
      int32_t v = *b;
      ReadConfigInt(f, &v, k.lo, k.hi);
      *b = static_cast<uint8_t>(v);
      break;
    }
    case KeyForm::Masked: ReadConfigIntMasked(f, static_cast<int32_t*>(target), k.hi); break;
    case KeyForm::PlainInt: ReadConfigPlainInt(f, static_cast<int32_t*>(target)); break;
    case KeyForm::Float: ReadConfigFloat(f, static_cast<float*>(target), k.flo, k.fhi); break;
    case KeyForm::Text: ReadConfigString(f, static_cast<char*>(target), TargetBytes(k)); break;
    case KeyForm::FileName: ReadConfigFileName(f, static_cast<char*>(target), TargetBytes(k)); break;
    case KeyForm::Secret: ReadConfigSecret(f, static_cast<char*>(target), TargetBytes(k)); break;
    case KeyForm::Colour: ReadConfigColour(f, static_cast<uint32_t*>(target)); break;
    case KeyForm::FourInts: ReadConfigInts(f, static_cast<int32_t*>(target), 4); break;
  }
}

void ReadKey(KeyedTextStream& f, const KeyedTextKey& k) {
  if (!k.target) return;
  if (!k.acceptRead) {
    ReadValue(f, k, k.target);
    return;
  }
  // Read into a copy so the text is consumed either way.
  size_t n = TargetBytes(k);
  std::vector<unsigned char> scratch(n);
  // The copy begins as the current value because a reader may leave its target partly or wholly
  // unchanged, for instance when a colour has only two numbers.
  std::memcpy(scratch.data(), k.target, n);
  ReadValue(f, k, scratch.data());
  if (k.acceptRead()) std::memcpy(k.target, scratch.data(), n);
}

void AppendInt(std::string& out, long long v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

void AppendFloat(std::string& out, float v, int decimals) {
  char buf[64];
  // Conversion does not depend on the locale, so the decimal separator is a point, which ScanFloat
  // expects. A result too long for the buffer appends nothing.
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  if (r.ec == std::errc()) out.append(buf, r.ptr);
}

void AppendValue(std::string& out, const KeyedTextKey& k) {
  const void* t = k.target;
  switch (k.form) {
    case KeyForm::Int:
    case KeyForm::Masked:
    case KeyForm::PlainInt: AppendInt(out, *static_cast<const int32_t*>(t)); break;
    case KeyForm::Byte: AppendInt(out, *static_cast<const uint8_t*>(t)); break;
    case KeyForm::Float: AppendFloat(out, *static_cast<const float*>(t), k.decimals); break;
    case KeyForm::Text:
    case KeyForm::FileName: out.append(static_cast<const char*>(t), FieldLength(static_cast<const char*>(t), TargetBytes(k))); break;
    case KeyForm::Secret: {
      const char* field = static_cast<const char*>(t);
      std::string plain(field, FieldLength(field, TargetBytes(k)));
      // Never in clear text. When the value cannot be protected (or the
      // stored one could not be opened), the protected form read from the
      // file is written back, so the password is not lost.
      const auto it = StoredSecrets().find(field);
      const StoredSecret* stored = it != StoredSecrets().end() ? &it->second : nullptr;
      std::string sealed;
      // An empty field has two meanings. If the stored form had been opened, the password was
      // cleared and nothing is written; if it could not be opened, the field is empty for that
      // reason and the stored form must survive the save.
      if (plain.empty()) {
        if (stored && !stored->opened) {
          out += stored->form;
          DebugLogf("%scould not be opened: the stored value is kept", k.key);
        }
      } else if (ProtectText(plain, TargetBytes(k), sealed)) {
        out += sealed;
      } else if (stored) {
        out += stored->form;
        DebugLogf("%scould not be protected: the stored value is kept", k.key);
      } else {
        DebugLogf("%scould not be protected: not saved", k.key);
      }
      std::fill(plain.begin(), plain.end(), '\0');
      break;
    }
    case KeyForm::Colour: {
      uint32_t w = *static_cast<const uint32_t*>(t);
      // The lowest byte is written first, the order ReadConfigColour reads: 0x00FF8040 becomes "64
      // 128 255".
      AppendInt(out, w & 255);
      out += ' ';
      AppendInt(out, (w >> 8) & 255);
      out += ' ';
      AppendInt(out, (w >> 16) & 255);
      break;
    }
    case KeyForm::FourInts: {
      const int32_t* v = static_cast<const int32_t*>(t);
      for (int i = 0; i < 4; ++i) {
        if (i) out += ' ';
        AppendInt(out, v[i]);
      }
      break;
    }
  }
}

}  // namespace

// The window holds the newest character first, so a key is compared from its last character
// backwards: "Ab " is found as ' ', 'b', 'A'. Keys must end in a space and fit the window, or they
// are skipped. The first match in table order wins, so a key that is the ending of another, as
// "Volume " is of "Music Volume ", must come after the longer one. Returning count means no match.
int MatchConfigKey(const char* window, const KeyedTextKey* keys, int count) {
  if (window[0] != ' ') return count;
  for (int i = 0; i < count; ++i) {
    const char* key = keys[i].key;
    size_t n = key ? std::strlen(key) : 0;
    if (n == 0 || n > static_cast<size_t>(kKeyWindowSize) || key[n - 1] != ' ') continue;
    size_t j = 1;
    while (j < n && window[j] == key[n - 1 - j]) ++j;
    if (j == n) return i;
  }
  return count;
}

// When no number is found the target keeps its value, but is still clamped, so it ends within the
// limits either way.
bool ReadConfigInt(KeyedTextStream& f, int32_t* target, int32_t min, int32_t max) {
  bool ok = ScanInt(f, target);
  *target = Clamp(*target, min, max);
  return ok;
}

bool ReadConfigIntMasked(KeyedTextStream& f, int32_t* target, int32_t mask) {
  int32_t v;
  // Scans into a local, so a failure leaves the target untouched.
  if (!ScanInt(f, &v)) return false;
  *target = v & mask;
  return true;
}

bool ReadConfigPlainInt(KeyedTextStream& f, int32_t* target) { return ScanInt(f, target); }

bool ReadConfigFloat(KeyedTextStream& f, float* target, float min, float max) {
  bool ok = ScanFloat(f, target);
  *target = ClampFloat(*target, min, max);
  return ok;
}

void ReadConfigString(KeyedTextStream& f, char* field, size_t size) { ReadLineField(f, field, size, false); }

void ReadConfigFileName(KeyedTextStream& f, char* field, size_t size) { ReadLineField(f, field, size, true); }

void ReadConfigSecret(KeyedTextStream& f, char* field, size_t size) {
  constexpr size_t kPrefix = sizeof kProtectedPrefix - 1;
  if (size == 0) return;
  if (f.size - f.pos < kPrefix || std::memcmp(f.data + f.pos, kProtectedPrefix, kPrefix) != 0) {
    // Forgets any form held from an earlier load, which a later save could otherwise write back
    // over this value.
    StoredSecrets().erase(field);
    ReadConfigString(f, field, size);  // a plain value of an older file
    return;
  }
  // The protected form runs to the end of the line; anything far longer than
  // a sealed field is no protected form.
  constexpr size_t kMaxForm = 4096;
  std::string form;
  while (form.size() < kMaxForm) {
    int c = f.Peek();
    if (c < 0) break;
    ++f.pos;
    if (c == 0 || c == '\r' || c == '\n') break;
    form += static_cast<char>(c);
  }
  std::memset(field, 0, size);
  std::string plain;
  if (UnprotectText(form, plain)) {
    // Longer text is cut to size - 1 bytes; the field was zeroed above, so it stays terminated.
    std::memcpy(field, plain.data(), std::min(plain.size(), size - 1));
    std::fill(plain.begin(), plain.end(), '\0');
    // The form is kept even after success, as the fallback when AppendValue cannot seal the value
    // again.
    StoredSecrets()[field] = StoredSecret{form, true};
  } else if (form.size() < size) {
    std::memcpy(field, form.data(), form.size());  // a short plain value that begins like the form
    StoredSecrets().erase(field);
  } else {
    // The field stays empty here, and the false flag makes AppendValue write the form back
    // unchanged.
    StoredSecrets()[field] = StoredSecret{form, false};
  }
}

int ReadConfigColour(KeyedTextStream& f, uint32_t* colour) {
  uint32_t w = *colour & 0x00FFFFFF;  // the fourth byte becomes 0
  int read = 0;
  for (; read < 3; ++read) {
    int32_t v;
    if (!ScanInt(f, &v)) break;
    // Replaces one byte per number, lowest first. Only the low 8 bits count, so 300 is stored as
    // 44, and components not reached keep their old value.
    w = (w & ~(0xFFu << (8 * read))) | (static_cast<uint32_t>(v) & 0xFFu) << (8 * read);
  }
  *colour = w;
  return read;
}

// Stops at the first number that fails; the remaining targets are left as they were.
int ReadConfigInts(KeyedTextStream& f, int32_t* targets, int n) {
  int read = 0;
  while (read < n && ScanInt(f, &targets[read])) ++read;
  return read;
}

void KeyedTextFile::SetDefaults(std::span<const KeyedTextKey> keys) {
  for (const KeyedTextKey& k : keys) {
    void* t = k.target;
    if (!t) continue;
    switch (k.form) {
      case KeyForm::Int:
      case KeyForm::Masked:
      case KeyForm::PlainInt: *static_cast<int32_t*>(t) = k.idef[0]; break;
      case KeyForm::Byte: *static_cast<uint8_t*>(t) = static_cast<uint8_t>(k.idef[0]); break;
      case KeyForm::Float: *static_cast<float*>(t) = k.fdef; break;
      case KeyForm::Text:
      case KeyForm::FileName:
      case KeyForm::Secret: {
        size_t size = TargetBytes(k);
        if (size == 0) break;
        char* field = static_cast<char*>(t);
        // The default replaces the password, so a form remembered from an earlier load must not be
        // written back in its place.
        if (k.form == KeyForm::Secret) StoredSecrets().erase(field);
        std::memset(field, 0, size);
        if (k.sdef) std::memcpy(field, k.sdef, std::min(std::strlen(k.sdef), size - 1));
        break;
      }
      case KeyForm::Colour: *static_cast<uint32_t*>(t) = MakeColourWord(k.idef[0], k.idef[1], k.idef[2]); break;
      case KeyForm::FourInts: std::memcpy(t, k.idef, sizeof k.idef); break;
    }
  }
}

void KeyedTextFile::Parse(const void* data, size_t size, std::span<const KeyedTextKey> keys) {
  // Text mode: CR LF reads as LF.
  const char* in = static_cast<const char*>(data);
  std::string text;
  text.reserve(size);
  for (size_t i = 0; i < size; ++i) {
    // Only a CR directly before an LF is dropped; a lone CR stays and still ends a text value.
    if (in[i] == '\r' && i + 1 < size && in[i + 1] == '\n') continue;
    text += in[i];
  }
  KeyedTextStream f{text.data(), text.size(), 0};
  char window[kKeyWindowSize] = {};
  const int count = static_cast<int>(keys.size());
  while (!f.AtEnd()) {
    // Shifts the window by one so that index 0 is free for the newest character.
    std::memmove(window + 1, window, kKeyWindowSize - 1);
    window[0] = static_cast<char>(f.Get());
    int i = MatchConfigKey(window, keys.data(), count);
    // The value is consumed straight from the stream and never enters the window, so words inside
    // a text value are not taken for keys unless the field was too short for them.
    if (i < count) ReadKey(f, keys[i]);
  }
}

bool KeyedTextFile::Read(const std::string& programPath, std::span<const KeyedTextKey> keys) {
  // Defaults go in before the file is opened, so a file that cannot be read, or lacks some keys,
  // still leaves defined settings.
  SetDefaults(keys);
  std::vector<uint8_t> data;
  if (!plat::ReadWholeFile(programPath, data)) return false;
  Parse(data.data(), data.size(), keys);
  return true;
}

std::string KeyedTextFile::Format(std::span<const KeyedTextKey> keys) {
  std::string out;
  for (const KeyedTextKey& k : keys) {
    out += k.key;
    // A writeValue callback takes precedence over the target. A key with neither is still written,
    // with an empty value.
    if (k.writeValue) {
      std::string v;
      k.writeValue(v);
      out += v;
    } else if (k.target) {
      AppendValue(out, k);
    }
    out += "\r\n";
  }
  return out;
}

bool KeyedTextFile::Write(const std::string& programPath, std::span<const KeyedTextKey> keys) {
  // A settings file the user made read-only stays as it is.
  if (plat::IsReadOnlyFile(programPath)) {
    DebugLogf("%s is read-only: not saved", programPath.c_str());
    // Counts as success, so callers cannot tell this case from a real save by the result.
    return true;
  }
  std::string text = Format(keys);
  bool ok = plat::WriteWholeFile(programPath, text.data(), text.size());
  std::fill(text.begin(), text.end(), '\0');
  return ok;
}
