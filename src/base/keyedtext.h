// The settings text form shared by "cfg.txt", "card_cfg.txt",
// "interface_cfg.txt" and "update_cfg.txt": each key is a fixed text ending in
// exactly one blank, followed directly by its value. Writers put one pair per
// line in table order; the reader does not care about lines or order: it
// recognises a key wherever its text stands (exact case), reads the value that
// follows and skips any other text. A key missing from the file keeps its
// default; a key that stands twice takes the later value.
//
// A file declares its keys as a table of KeyedTextKey (built with the
// *Key helpers below) pointing at the globals that hold the values; the table
// order is the written order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

// The longest key text the reader can recognise (the window of recent
// characters).
constexpr int kKeyWindowSize = 64;

enum class KeyForm : uint8_t {
  Int,       // "%d" clamped to [lo, hi], into an int32_t
  Byte,      // as Int, into a uint8_t
  Masked,    // "%d", then only the bits of the mask (hi) are kept
  PlainInt,  // "%d", no clamp
  Float,     // "%f" clamped to [flo, fhi]; written with `decimals` decimals
  Text,      // up to the end of the line, into a char field of hi bytes
  FileName,  // as Text, without the characters a file name cannot hold
  Secret,    // as Text, but written protected for the current user
  Colour,    // "%d%d%d" into the red, green and blue bytes of a colour word
  FourInts,  // "%d%d%d%d" into four int32_t, no clamp
};

// Colour words hold red in the lowest byte, then green, blue and a fourth
// byte (memory order r, g, b, x): r | g << 8 | b << 16 | x << 24.
constexpr uint32_t MakeColourWord(int r, int g, int b) {
  return static_cast<uint32_t>(r & 255) | static_cast<uint32_t>(g & 255) << 8 |
         static_cast<uint32_t>(b & 255) << 16;
}

struct KeyedTextKey {
  const char* key = nullptr;  // ends in one blank
  KeyForm form = KeyForm::Int;
  void* target = nullptr;
  int32_t lo = 0, hi = 0;  // Int/Byte: clamp; Masked: hi is the mask; texts: hi is the field size
  float flo = 0, fhi = 0;  // Float clamp
  int decimals = 2;        // Float written form "%.<decimals>f"
  int32_t idef[4] = {0, 0, 0, 0};  // Int/Byte/Masked/PlainInt default; Colour r g b; FourInts
  float fdef = 0;
  const char* sdef = "";
  // When set, a value read is stored only while this returns true (the text
  // is consumed either way).
  bool (*acceptRead)() = nullptr;
  // When set, it gives the written value text in place of the target's.
  void (*writeValue)(std::string& out) = nullptr;
};

constexpr KeyedTextKey IntKey(const char* key, int32_t* t, int32_t lo, int32_t hi, int32_t def) {
  KeyedTextKey k;
  k.key = key, k.form = KeyForm::Int, k.target = t, k.lo = lo, k.hi = hi, k.idef[0] = def;
  return k;
}
constexpr KeyedTextKey ByteKey(const char* key, uint8_t* t, int32_t lo, int32_t hi, int32_t def) {
  KeyedTextKey k;
  k.key = key, k.form = KeyForm::Byte, k.target = t, k.lo = lo, k.hi = hi, k.idef[0] = def;
  return k;
}
constexpr KeyedTextKey MaskedKey(const char* key, int32_t* t, int32_t mask, int32_t def) {
  KeyedTextKey k;
  k.key = key, k.form = KeyForm::Masked, k.target = t, k.hi = mask, k.idef[0] = def;
  return k;
}
constexpr KeyedTextKey PlainIntKey(const char* key, int32_t* t, int32_t def) {
  KeyedTextKey k;
  k.key = key, k.form = KeyForm::PlainInt, k.target = t, k.idef[0] = def;
  return k;
}
constexpr KeyedTextKey FloatKey(const char* key, float* t, float lo, float hi, float def, int decimals) {
  KeyedTextKey k;
  k.key = key, k.form = KeyForm::Float, k.target = t, k.flo = lo, k.fhi = hi, k.fdef = def;
  k.decimals = decimals;
  return k;
}
template <size_t N>
constexpr KeyedTextKey TextKey(const char* key, char (&t)[N], const char* def) {
  KeyedTextKey k;
  k.key = key, k.form = KeyForm::Text, k.target = t, k.hi = static_cast<int32_t>(N), k.sdef = def;
  return k;
}
template <size_t N>
constexpr KeyedTextKey FileNameKey(const char* key, char (&t)[N], const char* def) {
  KeyedTextKey k = TextKey(key, t, def);
  k.form = KeyForm::FileName;
  return k;
}
template <size_t N>
constexpr KeyedTextKey SecretKey(const char* key, char (&t)[N]) {
  KeyedTextKey k = TextKey(key, t, "");
  k.form = KeyForm::Secret;
  return k;
}
constexpr KeyedTextKey ColourKey(const char* key, uint32_t* t, int r, int g, int b) {
  KeyedTextKey k;
  k.key = key, k.form = KeyForm::Colour, k.target = t;
  k.idef[0] = r, k.idef[1] = g, k.idef[2] = b;
  return k;
}
constexpr KeyedTextKey FourIntsKey(const char* key, int32_t (&t)[4], int32_t a, int32_t b, int32_t c,
                                   int32_t d) {
  KeyedTextKey k;
  k.key = key, k.form = KeyForm::FourInts, k.target = t;
  k.idef[0] = a, k.idef[1] = b, k.idef[2] = c, k.idef[3] = d;
  return k;
}
constexpr KeyedTextKey WithAcceptRead(KeyedTextKey k, bool (*accept)()) {
  k.acceptRead = accept;
  return k;
}
constexpr KeyedTextKey WithWriteValue(KeyedTextKey k, void (*write)(std::string&)) {
  k.writeValue = write;
  return k;
}

// The file being read: the text after text-mode translation and the read
// position. The value readers read on from the position.
struct KeyedTextStream {
  const char* data = nullptr;
  size_t size = 0;
  size_t pos = 0;
  bool AtEnd() const { return pos >= size; }
  int Peek() const { return pos < size ? static_cast<unsigned char>(data[pos]) : -1; }
  int Get() { return pos < size ? static_cast<unsigned char>(data[pos++]) : -1; }
};

// Index of the first key of the table that the window ends with, or `count`
// when none does. The window holds the most recent kKeyWindowSize characters
// read, the newest first; a match needs the newest to be a blank, and the
// key's characters read backwards from its trailing blank must equal the
// window's from the newest on.
int MatchConfigKey(const char* window, const KeyedTextKey* keys, int count);

// The value readers. Each reads on from the stream position; the numeric ones
// skip white space first, like the "%d" and "%f" conversions of formatted
// input. They return false when no value could be read (the target then keeps
// its old value, clamped where the form clamps).
bool ReadConfigInt(KeyedTextStream& f, int32_t* target, int32_t min, int32_t max);
bool ReadConfigIntMasked(KeyedTextStream& f, int32_t* target, int32_t mask);
bool ReadConfigPlainInt(KeyedTextStream& f, int32_t* target);
bool ReadConfigFloat(KeyedTextStream& f, float* target, float min, float max);
// Zero-fills the field, then copies the characters up to a NUL, CR, LF or the
// end (that character is consumed), at most size - 1 of them; the rest of a
// longer value stays in the stream.
void ReadConfigString(KeyedTextStream& f, char* field, size_t size);
// As ReadConfigString, but \ / : * ? " < > | are dropped (and do not count).
void ReadConfigFileName(KeyedTextStream& f, char* field, size_t size);
// Accepts the protected form and a plain value.
void ReadConfigSecret(KeyedTextStream& f, char* field, size_t size);
// "%d%d%d": stores each number read as a byte; the fourth byte becomes 0.
// Returns the count of numbers read (bytes not read keep their value).
int ReadConfigColour(KeyedTextStream& f, uint32_t* colour);
// n times "%d", stopping at the first that fails; returns the count read.
int ReadConfigInts(KeyedTextStream& f, int32_t* targets, int n);

class KeyedTextFile {
 public:
  // Every key of the table gets its default.
  static void SetDefaults(std::span<const KeyedTextKey> keys);
  // Scans a file image (as stored on disk; CR LF is read as LF, as text mode
  // does) and reads the value of every key found.
  static void Parse(const void* data, size_t size, std::span<const KeyedTextKey> keys);
  // Sets the defaults, then reads the file. True when the file was read;
  // a missing or unreadable file leaves the defaults.
  static bool Read(const std::string& programPath, std::span<const KeyedTextKey> keys);
  // The written form: every key in table order, key text, value and CR LF.
  static std::string Format(std::span<const KeyedTextKey> keys);
  // Writes Format's text to a temporary file and renames it into place.
  // False when the file could not be written (the old file is then kept).
  static bool Write(const std::string& programPath, std::span<const KeyedTextKey> keys);
};
