/*
 * Checks DataFile over real files in a temporary folder and over memory images: the header
 * decision, typed reads, seeks, field writing and the replacement of an old file on Close. Byte
 * sequences are built with Header and Concat, and the typed-read tests run once per mode over the
 * same bytes. The fixture installs a report provider that records message boxes, so a test can
 * compare what would be shown as well as what was decided. The recorded lines are static and
 * outlive a test, so SetUp clears them, and tests that look at boxes step by step clear them again
 * in between.
 */
#include "base/datafile.h"
#include "base/report.h"
#include "base/texts.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The version goes in high byte first, so 0x0102 becomes 01 02, while the fields behind the header
// are little-endian. Six characters are copied without looking for a terminator, so magic must
// have at least that many.
Bytes Header(const char* magic, uint16_t version) {
  Bytes b(magic, magic + 6);
  b.push_back(static_cast<uint8_t>(version >> 8));
  b.push_back(static_cast<uint8_t>(version));
  return b;
}

// Takes a by value: the copy is extended and returned, and the caller's bytes stay as they were.
Bytes Concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The string is built from a range, so zero bytes inside, such as the high byte of a small
// version, do not cut the file short.
void WriteBytesFile(const std::string& path, const Bytes& b) {
  testsupport::WriteFileText(path, std::string(b.begin(), b.end()));
}

// True for folders as well as files; a failing stat of whatever kind counts as absent.
bool PathExists(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0;
}

// Records the boxes a DataFile shows.
struct BoxLog final : NullReports {
  // Static, so tests read it through the class name without holding the installed object.
  static std::vector<std::string> lines;
  void ShowMessageBox(ScreenBase*, const char* text) override { lines.push_back(text); }
  // Joins the parts with one space, so text and path can be compared as a single line.
  void ShowMessageBoxJoined(ScreenBase*, const char* a, const char* b) override {
    lines.push_back(std::string(a) + " " + b);
  }
};
std::vector<std::string> BoxLog::lines;
BoxLog gBoxLog;

int gScreenObject;
// Only the address matters: it gives a non-null screen, which is the condition for showing a
// refusal. BoxLog never reads through it.
ScreenBase* const kScreen = reinterpret_cast<ScreenBase*>(&gScreenObject);

// Puts the box recorder in place before each test and takes it out afterwards, so a box shown by
// one test cannot be counted in another.
class DataFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    BoxLog::lines.clear();
    Provider<ReportProvider>::Install(&gBoxLog);
  }
  // The texts are reset here because a test may have overwritten slots in gTextSlots; the next one
  // would then compare against translated refusals.
  void TearDown() override {
    Provider<ReportProvider>::Install(nullptr);
    ResetTexts();
  }

  // googletest builds a new fixture object for each test, so tests do not share this folder
  // object.
  testsupport::TempDir dir_;
};

// ---------------------------------------------------------------------------
// Header check and refusals

struct HeaderCase {
  const char* name;
  Bytes file;           // empty with missing = true: no file at all
  bool missing;
  const char* magic;    // the reader's magic
  // Inclusive: a version 7 file opens with 7 here and is refused with 6.
  int32_t maxVersion;
  const char* refusal;  // null: opens
  // A negative value means that the out version is not compared.
  int32_t version;      // expected out version when it is set
};

// The English texts, in force as long as a test leaves gTextSlots alone. The path follows each of
// them after one space.
const char* kOpen = "Could not open file :";
const char* kHeader = "File failed header check :";
const char* kLater = "File was created by a later version :";

// The rows start from one valid version 7 header. The row with 0x0102 must yield 1 x 256 + 2 =
// 258; read low byte first it would be 513. A reader magic of five or seven characters is refused
// even though the file itself is valid.
std::vector<HeaderCase> HeaderCases() {
  Bytes good = Header("VTLCVW", 7);
  Bytes wrongFirst = good;
  // The two ends of the magic are damaged separately, so a comparison that skips the first or the
  // last byte fails a row.
  wrongFirst[0] = 'X';
  Bytes wrongLast = good;
  // Lower case for upper case: the magic has to match exactly, case included.
  wrongLast[5] = 'w';
  return {
      {"version equal to maximum", good, false, "VTLCVW", 7, nullptr, 7},
      {"version below maximum", good, false, "VTLCVW", 300, nullptr, 7},
      {"version above maximum", good, false, "VTLCVW", 6, kLater, 7},
      {"version high byte first", Header("VTLCVW", 0x0102), false, "VTLCVW", 0xFFFF, nullptr, 258},
      {"largest version", Header("VTLCVW", 0xFFFF), false, "VTLCVW", 0xFFFF, nullptr, 65535},
      {"first magic byte wrong", wrongFirst, false, "VTLCVW", 7, kHeader, -1},
      {"last magic byte wrong", wrongLast, false, "VTLCVW", 7, kHeader, -1},
      {"shorter than the magic", Bytes{'V', 'T', 'L', 'C', 'V'}, false, "VTLCVW", 7, kHeader, -1},
      {"empty file", Bytes{}, false, "VTLCVW", 7, kHeader, -1},
      {"magic without version", Bytes(good.begin(), good.begin() + 6), false, "VTLCVW", 7, kHeader, -1},
      {"cut inside the version bytes", Bytes(good.begin(), good.begin() + 7), false, "VTLCVW", 7, kHeader, -1},
      {"reader magic too short", good, false, "VTLCV", 7, kHeader, -1},
      {"reader magic too long", Concat(good, Bytes{'X'}), false, "VTLCVWX", 7, kHeader, -1},
      {"missing file", Bytes{}, true, "VTLCVW", 7, kOpen, -1},
  };
}

// Each row is opened five times: once by OpenCheck, then by OpenRead in both modes, with and
// without a screen. The decision has to agree in all five.
TEST_F(DataFileTest, HeaderCheckTable) {
  for (const HeaderCase& c : HeaderCases()) {
    SCOPED_TRACE(c.name);
    std::string path = dir_ / "case.bin";
    // The rows share one path, so a file left by the row before would let the missing-file row
    // open.
    std::remove(path.c_str());
    if (!c.missing) WriteBytesFile(path, c.file);

    DataFile f;
    int32_t version = -1;
    const char* refusal = f.OpenCheck(kScreen, path, c.magic, version, c.maxVersion);
    if (c.refusal) {
      ASSERT_NE(refusal, nullptr);
      EXPECT_STREQ(refusal, c.refusal);
      EXPECT_FALSE(f.IsOpen());
    } else {
      EXPECT_EQ(refusal, nullptr);
      EXPECT_TRUE(f.IsOpen());
      // OpenCheck leaves the file streaming; Loaded mode comes from OpenRead with stream false.
      EXPECT_EQ(f.GetMode(), DataFile::Mode::Stream);
    }
    // The later-version row takes this branch too: the file is refused, yet its version 7 is still
    // delivered, so a caller can tell what it met.
    if (c.version >= 0) {
      EXPECT_EQ(version, c.version);
    }
    EXPECT_TRUE(BoxLog::lines.empty()) << "OpenCheck shows nothing";
    // Also runs after a refusal, when nothing is open; Close accepts that.
    f.Close();

    // OpenRead: in both modes the same decision; a refusal is shown as
    // "<text> <path>" over the screen, and not at all without one.
    for (bool stream : {false, true}) {
      BoxLog::lines.clear();
      DataFile r;
      r.OpenRead(kScreen, path, c.magic, version, c.maxVersion, stream);
      EXPECT_EQ(r.IsOpen(), c.refusal == nullptr);
      if (c.refusal) {
        // The size is asserted before the element is used, since lines[0] of an empty vector is
        // undefined behaviour.
        ASSERT_EQ(BoxLog::lines.size(), 1u);
        EXPECT_EQ(BoxLog::lines[0], std::string(c.refusal) + " " + path);
      } else {
        EXPECT_TRUE(BoxLog::lines.empty());
        EXPECT_EQ(r.GetMode(), stream ? DataFile::Mode::Stream : DataFile::Mode::Loaded);
      }
      r.Close();

      BoxLog::lines.clear();
      DataFile s;
      s.OpenRead(nullptr, path, c.magic, version, c.maxVersion, stream);
      EXPECT_EQ(s.IsOpen(), c.refusal == nullptr);
      EXPECT_TRUE(BoxLog::lines.empty());
    }
  }
}

// On Linux a folder can be opened for reading and fails only when it is read. Without a check of
// its own it would be refused with the header text instead of the open text.
TEST_F(DataFileTest, FolderIsRefusedAsNotOpening) {
  DataFile f;
  int32_t version = 0;
  EXPECT_STREQ(f.OpenCheck(nullptr, dir_.path(), "VTLCVW", version, 7), kOpen);
  EXPECT_FALSE(f.IsOpen());
}

TEST_F(DataFileTest, RefusalTextsComeFromTheCurrentLanguage) {
  ResetTexts();  // a language that translates two of the texts; the rest stays English
  gTextSlots[TX_3a_filenohc] = "Kopfzeile falsch :";
  gTextSlots[TX_3a_nocrtfil] = "Kann nicht anlegen :";
  std::string path = dir_ / "bad.bin";
  WriteBytesFile(path, Header("XXXXXX", 1));
  // One object takes three refusals in a row, two as a reader and one as a writer, so a refusal
  // has to leave it ready for another open.
  DataFile f;
  int32_t version = 0;
  f.OpenRead(kScreen, path, "VTLCVW", version, 1, false);
  f.OpenRead(kScreen, dir_ / "missing.bin", "VTLCVW", version, 1, false);
  // The parent folder does not exist, so creating the file fails. The box must name this path as
  // the caller gave it.
  std::string bad = dir_ / "no_folder/x.bin";
  f.OpenWrite(kScreen, bad, "VTLCVW", 1);
  ASSERT_EQ(BoxLog::lines.size(), 3u);
  EXPECT_EQ(BoxLog::lines[0], "Kopfzeile falsch : " + path);
  // This slot was not translated, so the English text has to appear between the two translated
  // ones.
  EXPECT_EQ(BoxLog::lines[1], "Could not open file : " + (dir_ / "missing.bin"));
  EXPECT_EQ(BoxLog::lines[2], "Kann nicht anlegen : " + bad);
}

// ---------------------------------------------------------------------------
// Typed reads, the same in every mode

class DataFileModeTest : public DataFileTest, public ::testing::WithParamInterface<DataFile::Mode> {
 protected:
  // Opens a reader of the given mode over header + body.
  void OpenOver(DataFile& f, const Bytes& body, int32_t& version) {
    // Held by the fixture, so the bytes handed to OpenMemory by pointer stay alive until the test
    // ends.
    image_ = Concat(Header("VTLTST", 5), body);
    if (GetParam() == DataFile::Mode::MemoryImage) {
      f.OpenMemory(image_.data(), image_.size(), version);
    } else {
      std::string path = dir_ / "body.bin";
      WriteBytesFile(path, image_);
      f.OpenRead(nullptr, path, "VTLTST", version, 5, GetParam() == DataFile::Mode::Stream);
    }
    // A failed ASSERT leaves only this helper, not the calling test, which then goes on with a
    // reader that is not open.
    ASSERT_TRUE(f.IsOpen());
    ASSERT_EQ(f.GetMode(), GetParam());
    ASSERT_EQ(version, 5);
  }
  Bytes image_;
};

// The sign depends on the type: 38 FF is 0xFF38 = 65336, which as a signed 16-bit value is 65336 -
// 65536 = -200, while the single byte C8 stays 200.
TEST_P(DataFileModeTest, TypedReadsAreLittleEndian) {
  Bytes body = {0x38, 0xFF,                          // I16 -200
                0xFE, 0x7F,                          // I16 32766
                0x78, 0x56, 0x34, 0x12,              // U32 0x12345678
                0x00, 0x00, 0x80, 0x3F,              // F32 1.0
                0xC8};                               // U8 200
  DataFile f;
  int32_t version = 0;
  OpenOver(f, body, version);
  // The 13 body bytes; the header has already been consumed by the open.
  EXPECT_EQ(f.BytesLeft(), body.size());
  EXPECT_EQ(f.ReadI16(), -200);
  EXPECT_EQ(f.ReadI16(), 32766);
  EXPECT_EQ(f.ReadU32(), 0x12345678u);
  EXPECT_EQ(f.ReadF32(), 1.0f);
  EXPECT_EQ(f.ReadU8(), 200);
  EXPECT_EQ(f.BytesLeft(), 0u);
  EXPECT_TRUE(f.Close());
  EXPECT_FALSE(f.IsOpen());
}

TEST_P(DataFileModeTest, ClampedFloatReads) {
  struct Case {
    float stored, min, max, expected;
  };
  const float nan = std::nanf("");
  // NaN fails every ordered comparison, so a clamp made of two plain tests could let it through.
  // The reader has to return the minimum for it, and infinities go to the nearer bound.
  const Case cases[] = {
      {2.0f, 0.0f, 1.0f, 1.0f},   {nan, 0.0f, 1.0f, 0.0f},   {-0.5f, 0.0f, 1.0f, 0.0f},
      {0.25f, 0.0f, 1.0f, 0.25f}, {0.0f, 0.0f, 1.0f, 0.0f},  {1.0f, 0.0f, 1.0f, 1.0f},
      {-INFINITY, -5.0f, 5.0f, -5.0f}, {INFINITY, -5.0f, 5.0f, 5.0f},
  };
  Bytes body;
  for (const Case& c : cases) {
    // The bits are copied out with memcpy and pushed low byte first, so the body is the same
    // whatever the byte order of the host.
    uint32_t bits;
    std::memcpy(&bits, &c.stored, 4);
    for (int k = 0; k < 4; ++k) body.push_back(static_cast<uint8_t>(bits >> (8 * k)));
  }
  DataFile f;
  int32_t version = 0;
  OpenOver(f, body, version);
  // Reads in the order in which the loop above stored the values.
  for (const Case& c : cases) EXPECT_EQ(f.ReadF32Clamped(c.min, c.max), c.expected) << c.stored;
}

TEST_P(DataFileModeTest, ReadsPastTheEndYieldFFBytes) {
  DataFile f;
  int32_t version = 0;
  OpenOver(f, Bytes{0x11, 0x22, 0x33}, version);
  EXPECT_EQ(f.ReadI16(), 0x2211);
  EXPECT_EQ(f.ReadU32(), 0xFFFFFF33u) << "the one byte left, then 0xFF for each missing byte";
  EXPECT_EQ(f.BytesLeft(), 0u);
  // -1 marks the end for a single byte. A stored 0xFF reads as 255, so the two can be told apart
  // here, which the wider reads cannot offer.
  EXPECT_EQ(f.ReadU8(), -1);
  EXPECT_EQ(f.ReadI16(), -1);
  EXPECT_EQ(f.ReadU32(), 0xFFFFFFFFu);
  // All bits set is a NaN pattern, and NaN equals nothing, so it needs isnan rather than a
  // comparison.
  EXPECT_TRUE(std::isnan(f.ReadF32()));
  uint8_t bytes[3] = {1, 2, 3};
  // ReadBytes overwrites the missing bytes with 0xFF, so none of the old 1, 2, 3 may remain.
  f.ReadBytes(bytes, 3);
  EXPECT_EQ(bytes[0], 0xFF);
  EXPECT_EQ(bytes[2], 0xFF);
  uint8_t block[3] = {1, 2, 3};
  f.ReadBlock(block, 3);
  EXPECT_EQ(Bytes(block, block + 3), (Bytes{1, 2, 3})) << "ReadBlock leaves the bytes beyond the end";
  EXPECT_EQ(f.BytesLeft(), 0u);
}

TEST_P(DataFileModeTest, BlockReadStopsAtTheEnd) {
  DataFile f;
  int32_t version = 0;
  OpenOver(f, Bytes{0xA1, 0xA2, 0xA3, 0xA4, 0xA5}, version);
  uint8_t head[2];
  f.ReadBlock(head, 2);
  EXPECT_EQ(Bytes(head, head + 2), (Bytes{0xA1, 0xA2}));
  // Preset to zero, so the tail that ReadBlock does not fill is visible: six bytes are asked for
  // and three are left.
  uint8_t rest[6] = {0, 0, 0, 0, 0, 0};
  f.ReadBlock(rest, 6);
  EXPECT_EQ(Bytes(rest, rest + 6), (Bytes{0xA3, 0xA4, 0xA5, 0, 0, 0}));
  // Zero and negative counts must do nothing. Converted to an unsigned size, -4 would become a
  // huge length.
  f.ReadBlock(rest, 0);
  f.ReadBlock(rest, -4);
  f.ReadBytes(rest, -1);
  EXPECT_EQ(f.ReadU8(), -1);
}

TEST_P(DataFileModeTest, CountChecksAgainstWhatIsLeft) {
  DataFile f;
  int32_t version = 0;
  OpenOver(f, Bytes(20, 0), version);
  // Moves the position first, so the checks below are seen to count from it and not from the start
  // of the body: 20 - 4 = 16.
  f.ReadU32();
  EXPECT_EQ(f.BytesLeft(), 16u);
  EXPECT_TRUE(f.HasBytes(16));
  EXPECT_TRUE(f.HasBytes(4, 4));
  EXPECT_TRUE(f.HasBytes(2, 8));
  EXPECT_FALSE(f.HasBytes(17));
  EXPECT_FALSE(f.HasBytes(3, 8));
  EXPECT_FALSE(f.HasBytes(0xFFFFFFFFu, 0xFFFFFFFFu)) << "no overflow in count x size";
  // The product is 2^64 + 4, which wraps to 4 in 64 bits and would seem to fit into the 16 bytes
  // left.
  EXPECT_FALSE(f.HasBytes(0x4000000000000001ull, 4));
}

TEST_P(DataFileModeTest, FixedTextFieldAlwaysEndsInside) {
  DataFile f;
  int32_t version = 0;
  OpenOver(f, Bytes{'a', 'b', 0, 'z', 'w', 'x', 'y', 'z', 'q'}, version);
  char first[4];
  // Consumes all four bytes, the 'z' behind the terminator included; otherwise the next field
  // would begin with that 'z'.
  f.ReadString(first, 4);
  EXPECT_STREQ(first, "ab");
  char unterminated[5];
  // Filled beforehand, so a terminator that was not written would show up in the comparison. The
  // last byte of the field, 'q', is read but gives way to the terminator.
  std::memset(unterminated, '#', sizeof unterminated);
  f.ReadString(unterminated, 5);  // "wxyzq" in the file: no terminator
  EXPECT_STREQ(unterminated, "wxyz");
  EXPECT_EQ(f.BytesLeft(), 0u);
}

TEST_P(DataFileModeTest, SeekStaysInsideTheFileAndPositionsCountTheHeader) {
  DataFile f;
  int32_t version = 0;
  OpenOver(f, Bytes{1, 2, 3, 4}, version);
  // Positions count from the start of the file, so the body begins at 8 and these four bytes end
  // at 12.
  EXPECT_EQ(f.Position(), 8);
  EXPECT_EQ(f.ReadU8(), 1);
  EXPECT_EQ(f.Position(), 9);
  // Position 11 is body index 11 - 8 = 3, which holds the value 4.
  ASSERT_TRUE(f.Seek(11));
  EXPECT_EQ(f.ReadU8(), 4);
  EXPECT_TRUE(f.Seek(12)) << "the end itself";
  EXPECT_FALSE(f.Seek(13));
  EXPECT_FALSE(f.Seek(-1));
  EXPECT_EQ(f.Position(), 12) << "a refused seek moves nothing";
  // A stream is backed by the whole file, header included, so nothing is demanded of it here.
  if (GetParam() != DataFile::Mode::Stream) {
    EXPECT_FALSE(f.Seek(7)) << "inside the header, which is not in memory";
  }
  ASSERT_TRUE(f.Seek(10));
  EXPECT_EQ(f.ReadU8(), 3);
}

// Runs each TEST_P above once per mode. The lambda supplies the suffix of the test name, and
// googletest requires these suffixes to be unique.
INSTANTIATE_TEST_SUITE_P(AllModes, DataFileModeTest,
                         ::testing::Values(DataFile::Mode::Stream, DataFile::Mode::Loaded,
                                           DataFile::Mode::MemoryImage),
                         [](const ::testing::TestParamInfo<DataFile::Mode>& i) {
                           switch (i.param) {
                             case DataFile::Mode::Stream: return std::string("Stream");
                             case DataFile::Mode::Loaded: return std::string("Loaded");
                             default: return std::string("MemoryImage");
                           }
                         });

TEST_F(DataFileTest, WriterSeeksBackAndOverAGapThatReadsAsZero) {
  const std::string path = dir_ / "seek.bin";
  {
    DataFile w;
    w.OpenWrite(nullptr, path, "VTLTST", 1);
    w.WriteU32(0x11111111);
    ASSERT_EQ(w.Position(), 12);
    // Skips positions 12 to 19, which were never written and must read back as eight zero bytes.
    ASSERT_TRUE(w.Seek(20));
    w.WriteU8(0xAB);
    // Goes back to the first body byte, so only the low byte of the 0x11111111 written there is
    // replaced.
    ASSERT_TRUE(w.Seek(8));
    w.WriteU8(0x22);
    EXPECT_EQ(w.Position(), 9);
    // Closes with the position at 9. The file still has to keep its 21 bytes and must not be cut
    // at the position.
    ASSERT_TRUE(w.Close());
  }
  const Bytes b = testsupport::ReadFileBytes(path);
  EXPECT_EQ(b, Concat(Header("VTLTST", 1), Bytes{0x22, 0x11, 0x11, 0x11, 0, 0, 0, 0, 0, 0, 0, 0, 0xAB}));
}

// A bare header is a valid file. Loading a body of zero bytes must not be taken for a failed read,
// and reads then behave as at the end.
TEST_F(DataFileTest, EightByteFileLoadsAnEmptyBody) {
  std::string path = dir_ / "empty.bin";
  WriteBytesFile(path, Header("VTLPLY", 3));
  DataFile f;
  int32_t version = 0;
  f.OpenRead(kScreen, path, "VTLPLY", version, 3, false);
  ASSERT_TRUE(f.IsOpen());
  EXPECT_EQ(f.GetMode(), DataFile::Mode::Loaded);
  EXPECT_EQ(f.BytesLeft(), 0u);
  EXPECT_EQ(f.ReadU8(), -1);
  EXPECT_EQ(f.ReadU32(), 0xFFFFFFFFu);
  EXPECT_TRUE(f.Close());
  EXPECT_TRUE(BoxLog::lines.empty());
}

TEST_F(DataFileTest, MemoryImageKnowsItsLength) {
  // The magic is not checked and no maximum applies.
  Bytes image = Concat(Header("ANYTHG", 0xFFFE), Bytes{1, 2, 3});
  DataFile f;
  int32_t version = 0;
  f.OpenMemory(image.data(), image.size(), version);
  ASSERT_TRUE(f.IsOpen());
  EXPECT_EQ(version, 0xFFFE);
  // Counts the header too: 8 + 3 = 11, whereas BytesLeft counts only the body.
  EXPECT_EQ(f.ImageLength(), 11u);
  EXPECT_EQ(f.BytesLeft(), 3u);
  EXPECT_TRUE(f.Close());
  EXPECT_EQ(image, Concat(Header("ANYTHG", 0xFFFE), Bytes{1, 2, 3})) << "the image is not touched";

  for (size_t len : {size_t{0}, size_t{6}, size_t{7}}) {
    DataFile shortImage;
    // Preset to a value the image does not hold, so it is visible that a refused image sets the
    // version to 0.
    version = 99;
    shortImage.OpenMemory(image.data(), len, version);
    EXPECT_FALSE(shortImage.IsOpen()) << len;
    EXPECT_EQ(version, 0);
    EXPECT_EQ(shortImage.ReadU8(), -1);
  }
  DataFile headerOnly;
  // Passes a length of 8 although the vector holds 11 bytes: the given length is the limit, not
  // the memory behind it.
  headerOnly.OpenMemory(image.data(), 8, version);
  EXPECT_TRUE(headerOnly.IsOpen());
  EXPECT_EQ(headerOnly.ReadU8(), -1) << "the byte after the 8-byte image is not read";
}

// Without an open file, reads act as at the end, a write is dropped, and Close returns true even
// when repeated.
TEST_F(DataFileTest, ClosedReaderIsHarmless) {
  DataFile f;
  EXPECT_EQ(f.ReadU8(), -1);
  EXPECT_EQ(f.ReadU32(), 0xFFFFFFFFu);
  EXPECT_EQ(f.BytesLeft(), 0u);
  f.WriteU32(1);
  EXPECT_TRUE(f.Close());
  EXPECT_TRUE(f.Close());
}

// ---------------------------------------------------------------------------
// Writing

TEST_F(DataFileTest, WriteStringFields) {
  struct Case {
    const char* text;
    // Width of the field in bytes, terminator included; exactly this many bytes are written.
    int n;
    Bytes bytes;
  };
  // At most n - 1 characters are kept, so a zero ends the field: "abcdef" in six bytes keeps
  // "abcde". Shorter text is padded with zeros, null counts as empty text, and a width of 0 writes
  // nothing.
  const Case cases[] = {
      {"abc", 6, {0x61, 0x62, 0x63, 0, 0, 0}},
      {"abcdefgh", 4, {0x61, 0x62, 0x63, 0}},
      {"abcde", 6, {0x61, 0x62, 0x63, 0x64, 0x65, 0}},
      {"abcdef", 6, {0x61, 0x62, 0x63, 0x64, 0x65, 0}},
      {"abc", 1, {0}},
      {"", 3, {0, 0, 0}},
      {nullptr, 2, {0, 0}},
      {"abc", 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "(null)");
    std::string path = dir_ / "s.bin";
    DataFile w;
    w.OpenWrite(nullptr, path, "VTLTST", 1);
    ASSERT_TRUE(w.IsOpen());
    w.WriteString(c.text, c.n);
    ASSERT_TRUE(w.Close());
    EXPECT_EQ(testsupport::ReadFileBytes(path), Concat(Header("VTLTST", 1), c.bytes));
  }
}

TEST_F(DataFileTest, WrittenFieldsAreLittleEndianAfterABigEndianVersion) {
  std::string path = dir_ / "w.bin";
  DataFile w;
  w.OpenWrite(kScreen, path, "VTLCVW", 7);
  ASSERT_TRUE(w.IsOpen());
  w.WriteU16(0x1234);
  // Values wider than the field keep their low bits: 0x1FF is stored as FF, and 0xFFFF0102 further
  // down as 02 01.
  w.WriteU8(0x1FF);
  w.WriteU32(0xA1B2C3D4);
  w.WriteF32(1.0f);
  w.WriteU16(0xFFFF0102);
  // The argument is a byte count, of which only whole four-byte words are written: 7 / 4 gives one
  // word, 3 / 4 gives none.
  w.WriteZeroWords(7);  // one word
  w.WriteZeroWords(3);  // none
  const uint8_t raw[2] = {0xEE, 0xDD};
  w.WriteBytes(raw, 2);
  ASSERT_TRUE(w.Close());
  Bytes expected = {'V', 'T', 'L', 'C', 'V', 'W', 0x00, 0x07, 0x34, 0x12, 0xFF, 0xD4, 0xC3,
                    0xB2, 0xA1, 0x00, 0x00, 0x80, 0x3F, 0x02, 0x01, 0,    0,    0,    0,    0xEE, 0xDD};
  EXPECT_EQ(testsupport::ReadFileBytes(path), expected);
  EXPECT_TRUE(BoxLog::lines.empty());
  // The temporary name must be gone once Close has succeeded.
  EXPECT_FALSE(PathExists(path + ".tmp"));

  // And back through a reader.
  DataFile r;
  int32_t version = 0;
  r.OpenRead(kScreen, path, "VTLCVW", version, 7, false);
  ASSERT_TRUE(r.IsOpen());
  EXPECT_EQ(r.ReadI16(), 0x1234);
  EXPECT_EQ(r.ReadU8(), 0xFF);
  EXPECT_EQ(r.ReadU32(), 0xA1B2C3D4u);
  EXPECT_EQ(r.ReadF32(), 1.0f);
  EXPECT_EQ(r.ReadI16(), 0x0102);
}

TEST_F(DataFileTest, WriterRefusals) {
  for (const char* magic : {"VTLCV", "VTLCVWX", ""}) {
    SCOPED_TRACE(magic);
    BoxLog::lines.clear();
    std::string path = dir_ / "m.bin";
    DataFile w;
    w.OpenWrite(kScreen, path, magic, 1);
    EXPECT_FALSE(w.IsOpen());
    EXPECT_EQ(BoxLog::lines, std::vector<std::string>{"Id length not 6"});
    // The magic is checked before a file is created, so a refusal leaves neither the file nor its
    // temporary behind.
    EXPECT_FALSE(PathExists(path));
    EXPECT_FALSE(PathExists(path + ".tmp"));
    BoxLog::lines.clear();
    w.OpenWrite(nullptr, path, magic, 1);
    EXPECT_FALSE(w.IsOpen());
    EXPECT_TRUE(BoxLog::lines.empty());
  }

  BoxLog::lines.clear();
  std::string bad = dir_ / "no_folder/x.bin";
  DataFile w;
  w.OpenWrite(kScreen, bad, "VTLCVW", 1);
  EXPECT_FALSE(w.IsOpen());
  // The box names the path that was asked for, without the temporary suffix.
  EXPECT_EQ(BoxLog::lines, std::vector<std::string>{"Could not create file : " + bad});
  BoxLog::lines.clear();
  w.OpenWrite(nullptr, bad, "VTLCVW", 1);
  EXPECT_FALSE(w.IsOpen());
  EXPECT_TRUE(BoxLog::lines.empty());
}

TEST_F(DataFileTest, OldFileStaysUntilTheNewOneIsComplete) {
  std::string path = dir_ / "keep.bin";
  WriteBytesFile(path, Header("VTLOLD", 1));
  {
    DataFile w;
    w.OpenWrite(nullptr, path, "VTLNEW", 2);
    ASSERT_TRUE(w.IsOpen());
    w.WriteU32(5);
    // Reads the path while the writer is still open: up to the finish it must show the old content
    // in full.
    EXPECT_EQ(testsupport::ReadFileBytes(path), Header("VTLOLD", 1)) << "nothing replaced while writing";
  }  // the destructor finishes an open writer
  EXPECT_EQ(testsupport::ReadFileBytes(path), Concat(Header("VTLNEW", 2), Bytes{5, 0, 0, 0}));
  EXPECT_FALSE(PathExists(path + ".tmp"));
}

TEST_F(DataFileTest, FailedWriteIsReportedAndKeepsTheOldFile) {
  std::string path = dir_ / "full.bin";
  Bytes old = Concat(Header("VTLOLD", 1), Bytes{9, 9, 9});
  WriteBytesFile(path, old);

  // A file-size limit stands in for a full disk: writes beyond it fail.
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct sigaction ignore = {}, previous = {};
  // The default action of SIGXFSZ ends the process. Ignored, it lets the write beyond the limit
  // fail with an error that the writer can report.
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &previous);
  struct rlimit small = saved;
  // Only the soft limit is lowered, so it can be raised again afterwards. The writer tries 8 + 100
  // x 4 = 408 bytes, well beyond 64.
  small.rlim_cur = 64;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);

  DataFile w;
  w.OpenWrite(nullptr, path, "VTLNEW", 2);
  // Kept in variables and asserted later: an ASSERT failing here would leave the test with the
  // limit and the signal handling still changed.
  bool opened = w.IsOpen();
  for (int i = 0; i < 100; ++i) w.WriteU32(0x01020304);
  // The writes return nothing, so Close is where the caller learns that one of them failed,
  // possibly long before.
  bool closed = w.Close();

  setrlimit(RLIMIT_FSIZE, &saved);
  sigaction(SIGXFSZ, &previous, nullptr);

  ASSERT_TRUE(opened);
  EXPECT_FALSE(closed);
  EXPECT_EQ(testsupport::ReadFileBytes(path), old);
  EXPECT_FALSE(PathExists(path + ".tmp"));
}

}  // namespace
