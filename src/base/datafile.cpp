/*
 * Reads and writes binary files that start with a six-character id and a two-byte version. Reading
 * has three sources behind the same calls: an open stream, a body loaded into an owned buffer, or
 * a caller's memory image; the last two share a cursor and an end pointer. Reads funnel through
 * TakeBytes, which stops at the end of the data, and writes through WriteBytes, which remembers a
 * failure. Output goes to a temporary file that Close renames into place, so a written file exists
 * under its real name only after Close succeeds.
 */
#include "base/datafile.h"

#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include "base/report.h"
#include "base/texts.h"
#include "platform/files.h"

namespace {

// Six id bytes plus two version bytes; Position and Seek count these in, so offsets are file
// offsets.
constexpr size_t kHeaderSize = 8;

// The refusal texts: translated once the texts are loaded, English before.
const char* Text(TextId id, const char* english) {
  const char* t = Tx(id);
  return *t ? t : english;
}

const char* TextCouldNotOpen() { return Text(TX_3a_cnocolon, "Could not open file :"); }
const char* TextHeaderCheck() { return Text(TX_3a_filenohc, "File failed header check :"); }
const char* TextLaterVersion() { return Text(TX_3a_latervfl, "File was created by a later version :"); }
const char* TextCouldNotCreate() { return Text(TX_3a_nocrtfil, "Could not create file :"); }

void ShowBox(ScreenBase* screen, const char* text) {
  // A null screen suppresses the box, which lets callers open files silently.
  if (screen) Reports().ShowMessageBox(screen, text);
}

void ShowBoxJoined(ScreenBase* screen, const char* a, const std::string& b) {
  if (screen) Reports().ShowMessageBoxJoined(screen, a, b.c_str());
}

}  // namespace

const char* CorruptFileText() { return Text(TX_3g_filecorr, "File is corrupted :"); }

// The result of Close is dropped here, so a writer that must know whether the file was put in
// place has to call Close itself.
DataFile::~DataFile() { Close(); }

// ---------------------------------------------------------------------------
// Opening for reading

const char* DataFile::OpenCheck(ScreenBase* /*screen*/, const std::string& path, const char* magic,
                                int32_t& version, int32_t maxVersion) {
  // Releases whatever was open before, so one object can be used for several files in turn.
  Close();
  mode_ = Mode::Stream;
  FILE* f = plat::OpenFile(path, "rb");
  if (!f) return TextCouldNotOpen();
  struct stat st;
  if (::fstat(::fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {  // a folder opens on Linux, too
    std::fclose(f);
    return TextCouldNotOpen();
  }
  file_ = f;
  open_ = true;

  // All six bytes are read even after a mismatch; a short file reads as
  // end-of-file bytes, which match no character.
  size_t magicLen = magic ? strnlen(magic, 7) : 0;
  bool match = magicLen == 6;
  for (size_t i = 0; i < 6; ++i) {
    int c = std::fgetc(f);
    // match is tested before magic is indexed, so an id that is null or not six characters long is
    // never read here.
    if (!match || c == EOF || static_cast<uint8_t>(c) != static_cast<uint8_t>(magic[i])) match = false;
  }
  int hi = std::fgetc(f);
  int lo = std::fgetc(f);
  // A file that ends inside the version bytes has no complete header.
  if (!match || hi == EOF || lo == EOF) {
    Close();
    return TextHeaderCheck();
  }
  // The version is stored high byte first, unlike the other numbers: bytes 00 E4 give 228. It is
  // set before the limit check, so the caller also learns the version of a refused file.
  version = hi * 256 + lo;
  if (version > maxVersion) {
    Close();
    return TextLaterVersion();
  }
  return nullptr;
}

void DataFile::OpenRead(ScreenBase* screen, const std::string& path, const char* magic, int32_t& version,
                        int32_t maxVersion, bool stream) {
  const char* refusal = OpenCheck(screen, path, magic, version, maxVersion);
  // In stream mode the file stays open, positioned just after the header; otherwise the body is
  // loaded now.
  if (!refusal && !stream && !LoadBody()) refusal = TextCouldNotOpen();
  refusal_ = refusal;
  if (!refusal) return;
  // A file that is there but cannot be read is logged; a missing one is for
  // the caller to report (many files are optional).
  if (plat::FileExists(path)) LogReadFailure(refusal, path);
  ShowBoxJoined(screen, refusal, path);
}

bool DataFile::LoadBody() {
  FILE* f = file_;
  mode_ = Mode::Loaded;
  // From here the local f owns the handle and is closed on each path, so Close must not find it
  // again.
  file_ = nullptr;
  size_t bodySize = 0;
  if (fseeko(f, 0, SEEK_END) == 0) {
    off_t size = ftello(f);
    // A file with nothing after its header still loads: the buffer stays null and the first read
    // is at the end.
    if (size > static_cast<off_t>(kHeaderSize)) bodySize = static_cast<size_t>(size) - kHeaderSize;
  }
  size_t got = 0;
  if (bodySize > 0) {
    // The non-throwing form turns a failed allocation into an ordinary refusal.
    buffer_.reset(new (std::nothrow) uint8_t[bodySize]);
    if (!buffer_ || fseeko(f, static_cast<off_t>(kHeaderSize), SEEK_SET) != 0) {
      std::fclose(f);
      buffer_.reset();
      open_ = false;
      return false;
    }
    got = std::fread(buffer_.get(), 1, bodySize, f);  // fewer when the file shrank meanwhile
  }
  std::fclose(f);
  cursor_ = buffer_.get();
  // The end follows the bytes actually read, not the size measured earlier.
  end_ = cursor_ + got;
  return true;
}

void DataFile::OpenMemory(const uint8_t* image, size_t length, int32_t& version) {
  Close();
  mode_ = Mode::MemoryImage;
  version = 0;
  // Too short an image leaves the object closed with version 0, and later reads then behave as at
  // the end of a file.
  if (!image || length < kHeaderSize) return;
  version = image[6] * 256 + image[7];
  // The image is not copied, so the caller must keep it alive and unchanged while reading.
  cursor_ = image + kHeaderSize;
  end_ = image + length;
  imageLength_ = length;
  open_ = true;
}

// ---------------------------------------------------------------------------
// State

uint64_t DataFile::BytesLeft() const {
  // A closed or writing file has nothing to read, so HasBytes refuses a nonzero count of nonempty
  // items.
  if (!open_ || writing_) return 0;
  if (mode_ != Mode::Stream) return static_cast<uint64_t>(end_ - cursor_);
  struct stat st;
  off_t pos = ftello(file_);
  if (pos < 0 || ::fstat(::fileno(file_), &st) != 0 || st.st_size <= pos) return 0;
  return static_cast<uint64_t>(st.st_size - pos);
}

int64_t DataFile::Position() const {
  if (!open_) return -1;
  if (mode_ == Mode::Stream) {
    const off_t pos = ftello(file_);
    return pos < 0 ? -1 : static_cast<int64_t>(pos);
  }
  // Counts back from the end: a freshly opened 100-byte image has 92 bytes left, giving position
  // 8.
  if (mode_ == Mode::MemoryImage) return static_cast<int64_t>(imageLength_) - static_cast<int64_t>(end_ - cursor_);
  return static_cast<int64_t>(kHeaderSize) + (buffer_ ? static_cast<int64_t>(cursor_ - buffer_.get()) : 0);
}

bool DataFile::Seek(int64_t offset) {
  if (!open_ || offset < 0) return false;
  if (mode_ == Mode::Stream) {
    // Only reading is limited to the present size; the size of a file being written is still
    // growing.
    if (!writing_) {
      struct stat st;
      if (::fstat(::fileno(file_), &st) != 0 || offset > static_cast<int64_t>(st.st_size)) return false;
    }
    return fseeko(file_, static_cast<off_t>(offset), SEEK_SET) == 0;
  }
  if (mode_ == Mode::MemoryImage) {
    const uint8_t* start = end_ - imageLength_;
    // An offset equal to the length is allowed and means the end. Offsets inside the header are
    // refused here and for a loaded body, but a stream accepts them.
    if (offset < static_cast<int64_t>(kHeaderSize) || offset > end_ - start) return false;
    cursor_ = start + offset;
    return true;
  }
  const uint8_t* body = buffer_.get();
  const int64_t bodyOffset = offset - static_cast<int64_t>(kHeaderSize);
  if (!body || bodyOffset < 0 || bodyOffset > end_ - body) return false;
  cursor_ = body + bodyOffset;
  return true;
}

bool DataFile::HasBytes(uint64_t count, uint64_t itemSize) const {
  uint64_t left = BytesLeft();
  if (itemSize == 0) return true;
  // Dividing avoids the overflow that count * itemSize could suffer. With 10 bytes left and 4-byte
  // items, 2 fit and 3 are refused.
  return count <= left / itemSize;
}

// ---------------------------------------------------------------------------
// Reads

size_t DataFile::TakeBytes(uint8_t* dest, size_t n) {
  if (!open_ || writing_ || n == 0) return 0;
  if (mode_ == Mode::Stream) return std::fread(dest, 1, n, file_);
  size_t have = std::min(n, static_cast<size_t>(end_ - cursor_));
  if (have) std::memcpy(dest, cursor_, have);
  cursor_ += have;
  return have;
}

void DataFile::TakeFilled(uint8_t* dest, size_t n) {
  size_t got = TakeBytes(dest, n);
  // Missing bytes read as 0xFF, so past the end ReadI16 gives -1 and ReadU32 gives 0xFFFFFFFF. A
  // count read there is therefore huge and fails a HasBytes check.
  if (got < n) std::memset(dest + got, 0xFF, n - got);
}

int32_t DataFile::ReadU8() {
  uint8_t b;
  // Uses TakeBytes directly so that a real byte 255 stays distinct from the end, which gives -1.
  return TakeBytes(&b, 1) == 1 ? b : -1;
}

int32_t DataFile::ReadI16() {
  uint8_t b[2];
  TakeFilled(b, 2);
  return static_cast<int16_t>(static_cast<uint16_t>(b[0] | (b[1] << 8)));
}

uint32_t DataFile::ReadU32() {
  uint8_t b[4];
  TakeFilled(b, 4);
  return uint32_t{b[0]} | (uint32_t{b[1]} << 8) | (uint32_t{b[2]} << 16) | (uint32_t{b[3]} << 24);
}

// Past the end the bits are all ones, a not-a-number, which ReadF32Clamped turns into its minimum.
float DataFile::ReadF32() { return std::bit_cast<float>(ReadU32()); }

float DataFile::ReadF32Clamped(float min, float max) {
  float v = ReadF32();
  if (!(v >= min)) return min;  // also catches a not-a-number
  if (v > max) return max;
  return v;
}

void DataFile::ReadBytes(void* dest, int64_t n) {
  if (n < 1 || !dest) return;
  TakeFilled(static_cast<uint8_t*>(dest), static_cast<size_t>(n));
}

// Unlike ReadBytes, a short read leaves the rest of dest as it was.
void DataFile::ReadBlock(void* dest, int64_t n) {
  if (n < 1 || !dest) return;
  TakeBytes(static_cast<uint8_t*>(dest), static_cast<size_t>(n));
}

void DataFile::ReadString(char* dest, int64_t n) {
  if (n < 1 || !dest) return;
  ReadBytes(dest, n);
  // All n bytes are consumed, but the last is overwritten, so an 8-byte field yields at most 7
  // characters.
  dest[n - 1] = 0;
}

// ---------------------------------------------------------------------------
// Writing

void DataFile::OpenWrite(ScreenBase* screen, const std::string& path, const char* magic, uint32_t version) {
  Close();
  mode_ = Mode::Stream;
  if (!magic || strnlen(magic, 7) != 6) {
    ShowBox(screen, "Id length not 6");
    return;
  }
  // An existing file at path stays untouched until Close has a complete replacement.
  std::string tmp = path + ".tmp";
  FILE* f = plat::OpenFile(tmp, "wb");
  if (!f) {
    ShowBoxJoined(screen, TextCouldNotCreate(), path);
    return;
  }
  file_ = f;
  open_ = true;
  writing_ = true;
  writeFailed_ = false;
  writePath_ = path;
  WriteBytes(magic, 6);
  WriteU8(version >> 8);
  WriteU8(version);
}

void DataFile::WriteBytes(const void* src, int64_t n) {
  if (!open_ || !writing_ || n < 1 || !src) return;
  // The flag stays set until the file is closed, so callers can write a whole sequence and check
  // once, at Close.
  if (std::fwrite(src, 1, static_cast<size_t>(n), file_) != static_cast<size_t>(n)) writeFailed_ = true;
}

void DataFile::WriteU8(uint32_t v) {
  uint8_t b = static_cast<uint8_t>(v);
  WriteBytes(&b, 1);
}

void DataFile::WriteU16(uint32_t v) {
  uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
  WriteBytes(b, 2);
}

void DataFile::WriteU32(uint32_t v) {
  uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                  static_cast<uint8_t>(v >> 24)};
  WriteBytes(b, 4);
}

void DataFile::WriteF32(float v) { WriteU32(std::bit_cast<uint32_t>(v)); }

void DataFile::WriteString(const char* text, int64_t n) {
  if (n < 1) return;
  // At most n - 1 characters are taken, so the field always ends in a zero. For "abc" and n = 300,
  // 3 characters are followed by zero runs of 256 and 41 bytes.
  size_t chars = text ? strnlen(text, static_cast<size_t>(n - 1)) : 0;
  WriteBytes(text, static_cast<int64_t>(chars));
  static const uint8_t kZeros[256] = {};
  for (int64_t left = n - static_cast<int64_t>(chars); left > 0;) {
    int64_t step = std::min<int64_t>(left, sizeof kZeros);
    WriteBytes(kZeros, step);
    left -= step;
  }
}

void DataFile::WriteZeroWords(int64_t n) {
  // n is a length in bytes; a remainder below 4 is not written.
  for (int64_t i = 0; i < n / 4; ++i) WriteU32(0);
}

// ---------------------------------------------------------------------------
// Closing

bool DataFile::Close() {
  bool ok = true;
  if (open_) {
    if (writing_) {
      ok = !writeFailed_ && std::fflush(file_) == 0 && !std::ferror(file_);
      // fclose comes first in the condition so that it runs even after an earlier failure, and its
      // own error, such as a late write failure, also counts.
      ok = std::fclose(file_) == 0 && ok;
      std::string tmp = writePath_ + ".tmp";
      // The rename waits until the data is flushed and the handle closed; after any failure the
      // temporary file is removed instead.
      if (ok) ok = plat::RenameFile(tmp, writePath_);
      if (!ok) plat::RemoveFile(tmp);
    } else if (file_) {
      std::fclose(file_);
    }
  }
  open_ = false;
  writing_ = false;
  writeFailed_ = false;
  file_ = nullptr;
  // The cursors may point into buffer_, so they are cleared together with it.
  cursor_ = end_ = nullptr;
  buffer_.reset();
  imageLength_ = 0;
  writePath_.clear();
  return ok;
}
