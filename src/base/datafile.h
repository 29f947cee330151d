// The tagged binary data file: the one reader and writer behind every binary
// format of the program.
//
// File layout:
//   0  6  magic, six characters, no terminator ("VTLCVW", "QMAINM", ...)
//   6  1  version, high byte
//   7  1  version, low byte
//   8  -  body: the format's fields
// Body values are little-endian (the version is the only big-endian value),
// floats IEEE-754 single precision, texts fixed fields of n bytes holding at
// most n - 1 characters followed by zero bytes. There is no length, checksum
// or end marker: a reader knows the layout from the magic and the version.
//
// Reading:
//   DataFile f;
//   int32_t version;
//   f.OpenRead(screen, "data\\views\\x.cvw", "VTLCVW", version, kMaxVersion, false);
//   if (!f.IsOpen()) return;                 // refused; a box was shown over `screen`
//   if (!f.HasBytes(count, 4)) ...           // check every count against what is left
//   a = f.ReadU32(); ...
//   f.Close();
// Reads past the end of the body never fail and never leave the data: every
// missing byte reads as 0xFF in every mode (`ReadU8` gives -1, `ReadI16` -1,
// `ReadU32` 0xFFFFFFFF, `ReadF32` a not-a-number), and `ReadBlock` leaves the
// destination bytes beyond the end unchanged.
//
// Writing (always streamed): OpenWrite, test IsOpen, typed writes, Close. The
// bytes go to "<path>.tmp", which `Close` renames over the file only when
// every write succeeded, so a full disk or a failed write never leaves a
// half-written file in place of the old one.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

struct ScreenBase;  // the interface framework's screen record

// Refusals are shown as message boxes over the given screen through the
// report provider (base/report.h), in the current language once the texts
// are loaded, in English before.

// "File is corrupted :", for a reader that refuses a file's body (with
// ReadFailureText, base/report.h).
const char* CorruptFileText();

struct DataFile {
  enum class Mode : uint8_t {
    Stream,       // reads and writes go one by one to the open file
    MemoryImage,  // reads walk an image that lies in memory (not copied, not owned)
    Loaded,       // the whole body was read into a heap buffer at open time
  };

  DataFile() = default;
  ~DataFile();  // closes a reader or writer that is still open
  DataFile(const DataFile&) = delete;
  DataFile& operator=(const DataFile&) = delete;

  // --- Opening for reading --------------------------------------------------

  // Opens `path` in Stream mode and checks the header. Returns null on success
  // (the file positioned at the body, `version` 0..65535 stored), otherwise the
  // refusal text in the current language, with the reader closed:
  //   "Could not open file :"                 missing, unreadable or not a file
  //   "File failed header check :"            wrong magic, or fewer than 8 bytes
  //   "File was created by a later version :" version > maxVersion (`version` holds it)
  // No minimum is applied: each caller refuses versions older than it reads.
  // Nothing is shown; `screen` is not used.
  const char* OpenCheck(ScreenBase* screen, const std::string& path, const char* magic, int32_t& version,
                        int32_t maxVersion);

  // `OpenCheck`, then on success loads the whole body into memory (Loaded
  // mode) unless `stream` is set. On a refusal with a screen given, the
  // refusal text and the path joined by one blank are shown in a modal box
  // over that screen; without a screen the refusal is silent. The caller tests
  // `IsOpen`.
  // A refused file that exists (one that cannot be opened, fails its header
  // or is of a later version) is also named with its refusal in deb.log.
  void OpenRead(ScreenBase* screen, const std::string& path, const char* magic, int32_t& version,
                int32_t maxVersion, bool stream);
  // The refusal text of the last OpenRead, null after a successful one.
  const char* Refusal() const { return refusal_; }

  // Reads an image of a whole file (header and body) of `length` bytes that
  // lies in memory: cursor at image + 8, version = image[6] x 256 + image[7].
  // The magic is not checked and no maximum applies. An image shorter than the
  // 8-byte header leaves the reader closed (and `version` 0). The image must
  // outlive the reader.
  void OpenMemory(const uint8_t* image, size_t length, int32_t& version);

  // --- State ----------------------------------------------------------------

  // True between a successful open and `Close` (also in Loaded mode, where the
  // file itself is already closed).
  bool IsOpen() const { return open_; }
  Mode GetMode() const { return mode_; }
  // Bytes of the body not read yet (0 when closed or at the end).
  uint64_t BytesLeft() const;
  // True when at least count x itemSize bytes are left: readers check every
  // count and length they read from the file before they allocate or loop.
  bool HasBytes(uint64_t count, uint64_t itemSize = 1) const;
  // MemoryImage mode: the length of the whole image, header included.
  size_t ImageLength() const { return mode_ == Mode::MemoryImage && open_ ? imageLength_ : 0; }

  // The absolute position in the file (header included) of a reader in any
  // mode or of a writer; -1 when closed or unknown.
  int64_t Position() const;
  // Moves a reader or writer to an absolute offset (header included): a
  // reader only within its file, a writer anywhere from 0 on (a gap left
  // behind reads as zero bytes). False, with nothing moved, otherwise.
  bool Seek(int64_t offset);
  // --- Typed reads (every mode) ---------------------------------------------

  int32_t ReadU8();   // 0..255; -1 past the end
  int32_t ReadI16();  // 2 bytes, low first, sign-extended
  uint32_t ReadU32();  // 4 bytes, low first (signed and unsigned fields alike)
  float ReadF32();     // the float with these 4 bytes' bits
  // Raised to `min` when below it or not a number, lowered to `max` when above
  // it; a value equal to a bound is kept.
  float ReadF32Clamped(float min, float max);
  // n bytes, one at a time (missing bytes become 0xFF); n < 1 reads nothing.
  void ReadBytes(void* dest, int64_t n);
  // n bytes in one block read or copy; bytes beyond the end are left as they
  // were in `dest`; n < 1 reads nothing.
  void ReadBlock(void* dest, int64_t n);
  // A fixed text field of n bytes (the counterpart of `WriteString`): reads n
  // bytes like `ReadBytes` and makes dest[n - 1] a terminator, so the text
  // always ends inside the field whatever the file holds.
  void ReadString(char* dest, int64_t n);

  // --- Writing (always Stream mode) -------------------------------------------

  // Refuses a magic that is not exactly 6 characters long ("Id length not 6",
  // untranslated) and a file that cannot be created ("Could not create file :"
  // and the path); with a screen the refusal is shown in a modal box over it,
  // without one it is silent, and the writer stays closed either way. On
  // success writes the magic, the version's high byte and its low byte.
  void OpenWrite(ScreenBase* screen, const std::string& path, const char* magic, uint32_t version);

  void WriteU8(uint32_t v);   // the low 8 bits
  void WriteU16(uint32_t v);  // the low 16 bits, low byte first
  void WriteU32(uint32_t v);  // low byte first
  void WriteF32(float v);     // the 32-bit pattern through `WriteU32`
  void WriteBytes(const void* src, int64_t n);
  // A field of exactly n bytes: the text's first n - 1 characters (fewer when
  // it is shorter), zero bytes up to n - 1, then one final zero. n = 1 writes a
  // single zero byte; a null text writes as an empty one.
  void WriteString(const char* text, int64_t n);
  // n / 4 zero 32-bit words (n a byte count, the quotient truncated).
  void WriteZeroWords(int64_t n);

  // --- Closing ----------------------------------------------------------------

  // Reader: closes the file (Stream), frees the buffer (Loaded) or lets go of
  // the image (MemoryImage). Writer: finishes the file and puts it in place.
  // Returns false only for a writer whose bytes could not all be written (the
  // old file, if any, is then left as it was). Closing a closed DataFile does
  // nothing and returns true.
  bool Close();

 private:
  // Copies up to n body bytes to dest and advances; returns how many were there.
  size_t TakeBytes(uint8_t* dest, size_t n);
  // n bytes with every missing byte 0xFF.
  void TakeFilled(uint8_t* dest, size_t n);
  bool LoadBody();

  Mode mode_ = Mode::Stream;
  bool open_ = false;
  bool writing_ = false;
  bool writeFailed_ = false;
  FILE* file_ = nullptr;  // the open file (Stream mode reader or writer)
  const uint8_t* cursor_ = nullptr;
  const uint8_t* end_ = nullptr;
  std::unique_ptr<uint8_t[]> buffer_;  // Loaded mode: the body
  size_t imageLength_ = 0;
  const char* refusal_ = nullptr;  // the last OpenRead's refusal text
  std::string writePath_;  // writer: the final path; the bytes go to writePath_ + ".tmp"
};
