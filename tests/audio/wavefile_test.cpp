// WAV files: the reader's checks and texts, the conversions, the writer, and
// the editor's import and export of a wave slot.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "audio/wavefile.h"
#include "base/debuglog.h"
#include "base/texts.h"
#include "platform/files.h"
#include "support/test_support.h"
#include "ui/msglines.h"
#include "vehicle/waveslot.h"

namespace {

using testsupport::FileImage;
using testsupport::TempDir;

// A WAV image field by field; `extra` goes between the format and data chunks.
FileImage Wav(int channels, int rate, int bits, const std::vector<int16_t>& values, int fmtTag = 1,
              int blockAlign = -1, const std::string& extra = "", bool withData = true, int fmtSize = 16) {
  // The body is built first because the RIFF size field counts everything after the first eight
  // bytes, which is known only once the chunks are complete.
  FileImage body;
  body.b.insert(body.b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  body.U32(static_cast<uint32_t>(fmtSize)).U16(fmtTag).U16(channels).U32(static_cast<uint32_t>(rate));
  // A negative blockAlign means the consistent value, two bytes per channel. The byte rate also
  // assumes 16-bit values, whatever bits says, so a test can spoil one field and leave the others
  // alone.
  body.U32(static_cast<uint32_t>(rate * channels * 2)).U16(blockAlign < 0 ? channels * 2 : blockAlign).U16(bits);
  // A format size above 16 is padded with zeros. A smaller one, such as 14, changes only the
  // declared size; the sixteen bytes are still written.
  if (fmtSize > 16) body.Fill(0, static_cast<size_t>(fmtSize - 16));
  body.b.insert(body.b.end(), extra.begin(), extra.end());
  if (withData) {
    body.b.insert(body.b.end(), {'d', 'a', 't', 'a'});
    body.U32(static_cast<uint32_t>(values.size() * 2));
    for (int16_t v : values) body.U16(static_cast<uint16_t>(v));
  } else {
    // A LIST chunk of four bytes takes the place of the data chunk, so the file is well formed but
    // a reader looking for samples reaches its end without finding them.
    body.b.insert(body.b.end(), {'L', 'I', 'S', 'T'});
    body.U32(4).U32(0);
  }
  FileImage f;
  f.b.insert(f.b.end(), {'R', 'I', 'F', 'F'});
  f.U32(static_cast<uint32_t>(body.b.size()));
  f.b.insert(f.b.end(), body.b.begin(), body.b.end());
  return f;
}

class Wave : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetTexts();
    ClearMessageLines();
  }
  // Each call writes to the same w.wav, so an image has to be read before the next Put replaces
  // it.
  std::string Put(const FileImage& image) {
    const std::string path = dir / "w.wav";
    image.Write(path);
    return path;
  }
  // Gives an empty string when nothing was shown, so a comparison fails plainly and back() is not
  // called on an empty list.
  std::string LastMessage() { return ShownMessages().empty() ? "" : ShownMessages().back(); }
  TempDir dir;
};

TEST_F(Wave, EachRefusalShowsItsTextWithThePath) {
  struct LogOn {  // the program's log is kept from its start on
    LogOn() { gLogEnabled = 1; }
    // Runs even when an ASSERT leaves the test early, so logging does not stay on for later tests.
    ~LogOn() { gLogEnabled = 0; }
  } logOn;
  testsupport::ScopedCwd cwd(dir.path());  // for deb.log
  std::vector<int16_t> v(100, 7);
  FileImage shortFile;
  // Thirty bytes cannot hold even the 44-byte header.
  shortFile.b.assign(30, 0);
  FileImage badRiff = Wav(1, 44100, 16, v);
  badRiff.b[0] = 'X';
  FileImage badSize = Wav(1, 44100, 16, v);
  // Flipping the lowest bit turns the declared size of 236 into 237, one more than the file holds.
  badSize.b[4] ^= 1;
  FileImage cut = Wav(1, 44100, 16, v);
  cut.b.resize(cut.b.size() - 10);
  // 100 samples give a RIFF size of 236, which fits in this one byte, so subtracting 10 needs no
  // borrow. The data chunk still declares 200 bytes while 190 are left.
  cut.b[4] -= 10;  // RIFF size still matches: the data chunk is longer than the file
  struct Case {
    const char* name;
    FileImage image;
    const char* text;
  } cases[] = {
      {"short", shortFile, "File is too short :"},
      {"header", badRiff, "File failed header check :"},
      {"riff size", badSize, "File is corrupted :"},
      {"not pcm", Wav(1, 44100, 16, v, 3), "Wave does not appear to be PCM :"},
      {"fmt size", Wav(1, 44100, 16, v, 1, -1, "", true, 14), "Wave does not appear to be PCM :"},
      {"channels", Wav(3, 44100, 16, v), "Wave is neither mono nor stereo :"},
      {"rate", Wav(1, 48000, 16, v), "Sample rate is not supported :"},
      {"bits", Wav(1, 44100, 8, v), "Wave is not 16-bit :"},
      {"align", Wav(2, 44100, 16, v, 1, 2), "File is corrupted :"},
      {"no data", Wav(1, 44100, 16, v, 1, -1, "", false), "Error reading file :"},
      {"cut data", cut, "Error reading file :"},
  };
  for (const Case& c : cases) {
    const std::string path = Put(c.image);
    WaveFile::Result r;
    // The limit is far above 100 samples, so none of these cases can fail for its length.
    EXPECT_EQ(WaveFile::Read(nullptr, path, false, 1u << 20, false, &r), 0) << c.name;
    EXPECT_EQ(LastMessage(), std::string(c.text) + " ^L" + path) << c.name;
    // deb.log names the file and the reason too.
    const std::vector<std::string> log = plat::SplitLines(testsupport::ReadFileText("deb.log"));
    ASSERT_FALSE(log.empty()) << c.name;
    // The log has a plain space where the message has ^L, and its line is cut at 127 characters,
    // which a long temporary path can exceed.
    EXPECT_EQ(log.back(), (std::string(c.text) + " " + path).substr(0, 127)) << c.name;
  }
  WaveFile::Result r;
  EXPECT_EQ(WaveFile::Read(nullptr, dir / "missing.wav", false, 100, false, &r), 0);
  EXPECT_EQ(LastMessage(), "Could not open file : ^L" + dir / "missing.wav");
  // An empty wave fails without a word.
  ClearMessageLines();
  EXPECT_EQ(WaveFile::Read(nullptr, Put(Wav(1, 44100, 16, {})), false, 100, false, &r), 0);
  EXPECT_TRUE(ShownMessages().empty());
}

TEST_F(Wave, OtherChunksAndLongerFormatChunksAreSkipped) {
  // The size bytes contain zeros, so the string is built with an explicit length of 4; without it
  // the text would end at the first zero. They declare six bytes, the length of abcdef.
  const std::string list = std::string("LIST") + std::string("\x06\0\0\0", 4) + "abcdef";
  WaveFile::Result r;
  ASSERT_EQ(WaveFile::Read(nullptr, Put(Wav(1, 44100, 16, {1, 2, 3}, 1, -1, list, true, 18)), false, 100, false, &r),
            1);
  EXPECT_EQ(r.values, (std::vector<int16_t>{1, 2, 3}));
  EXPECT_EQ(r.stereo, 0u);
}

TEST_F(Wave, HalfRateFilesDoubleAndStereoMixesDownRoundingDown) {
  // 22,050 Hz mono: each value followed by the average with the next.
  WaveFile::Result r;
  const std::string half = Put(Wav(1, 22050, 16, {0, 10, -5}));
  // With the loop flag the last value is averaged with the first: (-5 + 0) / 2 is -2.5 and rounds
  // down to -3. Likewise (10 - 5) / 2 becomes 2.
  ASSERT_EQ(WaveFile::Read(nullptr, half, false, 100, true, &r), 1);
  EXPECT_EQ(r.values, (std::vector<int16_t>{0, 5, 10, 2, -5, -3}));  // 2n, the last with the first
  // Without the loop flag the last value has no successor, so no average follows it and three
  // values become five.
  ASSERT_EQ(WaveFile::Read(nullptr, half, false, 100, false, &r), 1);
  EXPECT_EQ(r.values, (std::vector<int16_t>{0, 5, 10, 2, -5}));  // 2n - 1
  // Stereo mixed to mono: (left + right) >> 1.
  std::vector<int16_t> st;
  // Left plus right is 3i - 500, which is negative up to i = 166 and takes odd values too, so
  // rounding toward zero would fail the check.
  for (int i = 0; i < 1000; ++i) {
    st.push_back(static_cast<int16_t>(i - 500));
    st.push_back(static_cast<int16_t>(2 * i));
  }
  ASSERT_EQ(WaveFile::Read(nullptr, Put(Wav(2, 44100, 16, st)), true, 5000, false, &r), 1);
  ASSERT_EQ(r.count, 1000u);
  EXPECT_EQ(r.values[1], -249);  // (-499 + 2) / 2 rounded down
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(r.values[static_cast<size_t>(i)], (3 * i - 500) >> 1) << i;
  EXPECT_EQ(r.stereo, 0u);
  ASSERT_EQ(WaveFile::Read(nullptr, Put(Wav(2, 44100, 16, st)), false, 5000, false, &r), 1);
  // The count covers the values of both channels, so 1000 stereo frames give 2000.
  EXPECT_EQ(r.count, 2000u);
  EXPECT_EQ(r.stereo, 1u);
}

TEST_F(Wave, ImportIntoSlotsFollowsTheirLimitsAndFormsAndExportRounds) {
  std::vector<int16_t> v(1000);
  for (int i = 0; i < 1000; ++i) v[static_cast<size_t>(i)] = static_cast<int16_t>(i * 3);
  const std::string half = Put(Wav(1, 22050, 16, v));
  WaveSlot loop, once;
  // The last argument tells a looping slot from a one-shot one: 1000 half-rate samples become 2000
  // in the first and 1999 in the second.
  ASSERT_EQ(ImportWav(loop, nullptr, half, 32 * 1024, true), 1);
  ASSERT_EQ(ImportWav(once, nullptr, half, 4 * 1024, false), 1);
  EXPECT_EQ(loop.Count(), 2000u);
  EXPECT_EQ(once.Count(), 1999u);
  // A pulse of 5000 samples is too long for the exhaust slot; the old wave stays.
  const std::string longWave = Put(Wav(1, 44100, 16, std::vector<int16_t>(5000, 1)));
  EXPECT_EQ(ImportWav(once, nullptr, longWave, 4 * 1024, false), 0);
  EXPECT_EQ(LastMessage(), "Wave is too long : ^L" + longWave);
  EXPECT_EQ(once.Count(), 1999u);

  WaveSlot slot;
  EXPECT_EQ(ExportWav(slot, nullptr, dir / "none.wav"), 0);  // nothing without samples
  // One value for each rule of the export: 1.4 rounds to 1, -2.5 goes to -2, 40000 is clamped to
  // 32767, and a value that is not a number becomes 0.
  slot.samples = {1.4f, -2.5f, 40000.0f, NAN};
  ASSERT_EQ(ExportWav(slot, nullptr, dir / "out.wav"), 1);
  WaveFile::Result r;
  ASSERT_EQ(WaveFile::Read(nullptr, dir / "out.wav", false, 100, false, &r), 1);
  EXPECT_EQ(r.values, (std::vector<int16_t>{1, -2, 32767, 0}));
}

TEST_F(Wave, TheWriterMakesTheFortyFourByteHeader) {
  const int16_t values[4] = {1, -1, 300, -300};
  // Two frames of two channels are four values, or 8 bytes, which with the header makes 52.
  ASSERT_EQ(WaveFile::Write(nullptr, dir / "s.wav", 2, 2, values), 1);
  const std::vector<uint8_t> b = testsupport::ReadFileBytes(dir / "s.wav");
  ASSERT_EQ(b.size(), 52u);
  uint8_t header[44];
  WaveFile::MakeHeader(header, 2, 2);
  EXPECT_EQ(std::memcmp(b.data(), header, 44), 0);
  // The RIFF size leaves out its own first eight bytes: 52 - 8 = 44.
  EXPECT_EQ(b[4], 8 + 36);
  EXPECT_EQ(b[22], 2);
  // The byte rate is 44100 frames of 4 bytes each, stored low byte first; three bytes are enough
  // to hold 176400.
  EXPECT_EQ(b[28] | b[29] << 8 | b[30] << 16, 176400);
  EXPECT_EQ(b[40], 8);
  // The writer does not create missing folders; it returns 0 and names the path in its message.
  EXPECT_EQ(WaveFile::Write(nullptr, dir / "no/such/folder.wav", 2, 2, values), 0);
  EXPECT_EQ(LastMessage(), "Could not create file : ^L" + dir / "no/such/folder.wav");
}

}  // namespace
