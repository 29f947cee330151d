/*
 * Checks how engine records are written to and read from disk, and how a car picks its engine
 * sound. A record has two halves, a 36-byte description and the sound (waves, then float words),
 * and a read can send them to two different engines. Current records are saved by the code under
 * test and read back, while older layouts are built byte by byte in a FileImage. The checks
 * compare the result with a copy taken before the read, so fields that must stay untouched are
 * tested as well as those that must change.
 */
#include "vehicle/enginefile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/texts.h"
#include "support/recording_reports.h"
#include "support/test_support.h"
#include "vehicle/car.h"
#include "vehicle/engine.h"
#include "vehicle/vehicle_fixtures.h"

namespace {

using testsupport::FileImage;
using testsupport::TempDir;
using vehfix::ImageReader;

// A data folder with data/engine as the working folder.
class EngineFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetTexts();
    ::mkdir((dir_ / "data").c_str(), 0777);
    ::mkdir((dir_ / "data/engine").c_str(), 0777);
  }
  // Gives the file that SaveEngineFile and LoadEngineFile reach from the bare name, so a test can
  // look at its bytes or open it directly.
  std::string EnginePath(const char* name) const { return dir_ / (std::string("data/engine/") + name + ".eng"); }

  TempDir dir_;
  // Built from dir_, so it must stay declared after it; members are constructed in declaration
  // order and destroyed in reverse.
  testsupport::ScopedCwd cwd_{dir_.path()};
  testsupport::RecordingReports reports_;
};

// An engine whose every stored field differs from the defaults, with a wave
// in every slot.
Engine SampleEngine(uint32_t flags) {
  Engine e;
  e.Init();
  e.flags = flags;
  e.displacement = 1998.0f;
  e.cylinders = 4;
  e.layout = 2;
  e.maxBoost = 0.8f;
  e.torqueScale = 1.1f;
  e.curveWidthFactor = 0.9f;
  e.maxSpeed = 733.0f;
  e.peakTorqueSpeedFactor = 0.6f;
  // Multiples of a quarter are exact in a float, so equality checks on them hold; word 20 is 5.0.
  for (int i = EngineSoundParams::kFirstWord; i <= EngineSoundParams::kLastWord; ++i)
    e.sound.words[i] = 0.25f * static_cast<float>(i);
  // Slot s gets 3 + s samples starting at 100 * s, so slot 2 holds 200 to 204. No two slots match,
  // and no tag is 0, which lets a test tell an emptied slot from a filled one.
  for (int s = 0; s < kWaveSlotCount; ++s) {
    e.waves[s].tag = static_cast<uint8_t>(s + 1);
    for (int k = 0; k < 3 + s; ++k) e.waves[s].samples.push_back(static_cast<float>(100 * s + k));
  }
  return e;
}

// The stored description; the record marks aside (a read adds them).
bool SameDescription(const Engine& a, const Engine& b) {
  // Both marks are set on both sides before comparing, so an engine that was never saved still
  // equals its loaded copy while a difference in the other flags shows.
  constexpr uint32_t kMarks = kEngineSpeedFields | kEngineInnerVersion;
  return (a.flags | kMarks) == (b.flags | kMarks) && a.displacement == b.displacement && a.cylinders == b.cylinders &&
         a.layout == b.layout && a.maxBoost == b.maxBoost && a.torqueScale == b.torqueScale &&
         a.curveWidthFactor == b.curveWidthFactor && a.maxSpeed == b.maxSpeed &&
         a.peakTorqueSpeedFactor == b.peakTorqueSpeedFactor;
}

bool SameSound(const Engine& a, const Engine& b) {
  // Compares the raw bytes of the whole sound block, its name included, so a cleared name alone
  // makes two sounds differ.
  if (std::memcmp(&a.sound, &b.sound, sizeof a.sound) != 0) return false;
  for (int s = 0; s < kWaveSlotCount; ++s)
    if (a.waves[s].tag != b.waves[s].tag || a.waves[s].samples != b.waves[s].samples ||
        std::memcmp(a.waves[s].head, b.waves[s].head, 3) != 0)
      return false;
  return true;
}

// The 36-byte record header of an inner version with both record marks.
FileImage& MarkedHeader(FileImage& f, uint32_t flags, int iv) {
  // 12 is both marks, 4 and 8, so the version byte and the speed fields must follow. The sizes add
  // up as 8 bytes to the end of the padding, 8 more to the U16, then five floats: 36.
  f.U32(flags | 12u).U8(iv).Fill(0, 3);
  f.F32(1600.0f).U8(6).U8(1).U16(0);
  return f.F32(0.5f).F32(1.2f).F32(0.8f).F32(650.0f).F32(0.7f);
}

FileImage& Wave(FileImage& f, int tag, std::vector<float> samples, int form = 3) {
  // The head is four bytes with the form third and the tag last. Only form 3 carries a count and
  // samples, so two samples make 4 + 4 + 8 = 16 bytes.
  f.U8(0).U8(0).U8(form).U8(tag);
  if (form == 3) {
    f.U32(static_cast<uint32_t>(samples.size()));
    for (float s : samples) f.F32(s);
  }
  return f;
}

// Sound words as an old record lists them: a word index, or -1 for a value
// that is read and dropped.
FileImage& Words(FileImage& f, const std::vector<int>& list) {
  // A kept word w is stored as 1000 + w, so one that lands in the wrong place is noticed, and a
  // -999 showing up means a dropped value was kept.
  for (int w : list) f.F32(w < 0 ? -999.0f : 1000.0f + static_cast<float>(w));
  return f;
}

TEST_F(EngineFiles, CurrentRecordRoundTripsBitForBit) {
  // The turbo flag is needed here: without it the save empties slots 1 and 5 and the sizes below
  // no longer add up.
  Engine e = SampleEngine(kEngineTurbo | kEngineSecondV8Order);
  ASSERT_EQ(SaveEngineFile(e, "first", nullptr), 1);
  const std::vector<uint8_t> first = testsupport::ReadFileBytes(EnginePath("first"));
  size_t waves = 0;
  // Each wave takes a 4-byte head, a 4-byte count and its samples. The eight slots hold 3 to 10
  // samples, 52 in all, giving 272 bytes and a file of 8 + 36 + 272 + 116 = 432.
  for (const WaveSlot& w : e.waves) waves += 8 + 4 * w.Count();
  ASSERT_EQ(first.size(), 8 + 36 + waves + 29 * 4);
  EXPECT_EQ(std::string(first.begin(), first.begin() + 6), "VTLENG");
  // The file version is stored high byte first, right after the six letters.
  EXPECT_EQ(first[6] << 8 | first[7], 251);
  EXPECT_EQ(first[8], 0x0F);   // flags with both marks
  EXPECT_EQ(first[12], 12);    // inner version
  EXPECT_EQ(first[44 + 2], 3);  // first wave: form 3
  EXPECT_EQ(first[44 + 3], 1);  // and its tag

  Engine back;
  back.Init();
  ASSERT_EQ(LoadEngineFile(back, "first", nullptr, &back), 1);
  EXPECT_TRUE(SameDescription(back, e));
  EXPECT_EQ(std::memcmp(back.sound.words + 8, e.sound.words + 8, 29 * sizeof(float)), 0);
  // Saving the loaded engine again must give the same bytes, which also covers stored values that
  // the comparisons above leave out.
  ASSERT_EQ(SaveEngineFile(back, "second", nullptr), 1);
  EXPECT_EQ(testsupport::ReadFileBytes(EnginePath("second")), first);
}

TEST_F(EngineFiles, WritingWithoutTurboEmptiesSlotsOneAndFive) {
  Engine e = SampleEngine(0);
  ASSERT_EQ(SaveEngineFile(e, "na", nullptr), 1);
  // The save changes the engine passed to it, not just the file: the slots are emptied in memory
  // too. Slot 2 keeps its 3 + 2 = 5 samples.
  EXPECT_EQ(e.waves[1].Count(), 0u);
  EXPECT_EQ(e.waves[5].Count(), 0u);
  EXPECT_EQ(e.waves[1].tag, 0);
  EXPECT_EQ(e.waves[2].Count(), 5u);
  Engine back;
  back.Init();
  ASSERT_EQ(LoadEngineFile(back, "na", nullptr, &back), 1);
  EXPECT_EQ(back.flags, kEngineSpeedFields | kEngineInnerVersion);  // marks written though never read
  EXPECT_EQ(back.waves[1].Count(), 0u);
  EXPECT_EQ(back.waves[5].Count(), 0u);
  EXPECT_EQ(back.waves[6].samples, e.waves[6].samples);
}

TEST_F(EngineFiles, LaterInnerVersionIsRefused) {
  FileImage f;
  f.Header("VTLENG", 251);
  // Version 13 is one past the 12 that a save writes. The image ends after the header, so reading
  // on would fail at the first wave and report the wave text instead of the engine text expected
  // below.
  MarkedHeader(f, 0, 13);
  ImageReader r(f);
  Engine e = SampleEngine(0);
  const Engine before = e;
  EXPECT_EQ(ReadEngine(e, r.file, &e, 0), 0);
  EXPECT_TRUE(SameDescription(e, before));
  EXPECT_TRUE(SameSound(e, before));
  ASSERT_EQ(reports_.messages.size(), 1u);
  EXPECT_EQ(reports_.messages[0], "Could not read engine");
}

TEST_F(EngineFiles, InnerVersion5HasFourWavesAndNoWord9) {
  FileImage f;
  f.Header("VTLENG", 251);
  MarkedHeader(f, 0, 5);
  for (int s = 0; s < 4; ++s) Wave(f, 10 + s, {1.0f, 2.0f});
  // Nineteen stored values, of which five are dropped. Word 9 has no place in the list, and the
  // value between words 14 and 16 is thrown away, so word 15 is not filled either.
  Words(f, {8, 10, 11, 12, 13, 14, -1, 16, 17, 18, -1, -1, -1, 21, 22, 23, 24, -1, 30});
  ImageReader r(f);
  Engine e = SampleEngine(0);
  const Engine before = e;
  // Set after the copy was taken, so that the read has a name to clear.
  std::strcpy(e.sound.name, "old");
  ASSERT_EQ(ReadEngine(e, r.file, &e, 0), 1);
  EXPECT_EQ(r.file.BytesLeft(), 0u);
  EXPECT_EQ(e.sound.name[0], 0);
  for (int w : {8, 10, 14, 16, 17, 18, 21, 22, 24, 30}) EXPECT_EQ(e.sound.words[w], 1000.0f + w) << w;
  // Words the record doesn't supply keep what the target had; word 9 stays 2.25.
  for (int w : {9, 15, 19, 20, 25, 29, 31, 36}) EXPECT_EQ(e.sound.words[w], before.sound.words[w]) << w;
  for (int s = 0; s < 4; ++s) EXPECT_EQ(e.waves[s].tag, 10 + s);
  for (int s = 4; s < 8; ++s) EXPECT_EQ(e.waves[s].samples, before.waves[s].samples);
  EXPECT_EQ(e.displacement, 1600.0f);
  EXPECT_EQ(e.cylinders, 6);
  EXPECT_EQ(e.maxSpeed, 650.0f);
}

TEST_F(EngineFiles, OlderInnerVersionsReadTheirWavesAndWords) {
  struct Case {
    int iv;
    int waves;
    std::vector<int> words;
    // A word that the version's list lacks, which must keep the target's value; for version 2,
    // word 22 stays 5.5.
    int absentWord;
  } cases[] = {
      {2, 4, {8, 10, 11, 12, 13, 14, -1, 17, 18, -1, 30}, 22},
      {8, 8, {8, 10, 11, 12, 13, 14, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, -1, 30, 32, 33}, 31},
      {11, 8, {8, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33,
               34, 35, 36}, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.iv);
    FileImage f;
    f.Header("VTLENG", 251);
    MarkedHeader(f, 0, c.iv);
    for (int s = 0; s < c.waves; ++s) Wave(f, 30 + s, {7.0f});
    Words(f, c.words);
    ImageReader r(f);
    Engine e = SampleEngine(0);
    const Engine before = e;
    ASSERT_EQ(ReadEngine(e, r.file, &e, 0), 1);
    EXPECT_EQ(r.file.BytesLeft(), 0u);
    EXPECT_EQ(e.waves[c.waves - 1].tag, 30 + c.waves - 1);
    // Applies to version 2 only: its file tags run from 30 to 33, and slot 4 must still have its
    // own tag 5.
    if (c.waves < kWaveSlotCount) {
      EXPECT_EQ(e.waves[c.waves].tag, before.waves[c.waves].tag);
    }
    // Word 30 sits at a different position in each list, so a value too many or too few before it
    // would shift it.
    EXPECT_EQ(e.sound.words[30], 1030.0f);
    EXPECT_EQ(e.sound.words[c.absentWord], before.sound.words[c.absentWord]);
  }
}

TEST_F(EngineFiles, RecordWithoutMarksIsInnerVersion0) {
  FileImage f;
  f.Header("VTLENG", 251);
  f.U32(kEngineTurbo);                                // neither mark: no version byte, no speed fields
  // Curve width and speed limit are not stored here, so the peak torque factor follows the torque
  // scale directly.
  f.F32(1300.0f).U8(4).U8(0).U16(0).F32(0.6f).F32(0.95f).F32(0.65f);
  f.U32(77);                                          // dropped (before inner version 2)
  f.F32(5.0f);                                        // dropped before the waves
  // Slot s uses form s. Forms 0 to 2 are a bare head and form 3 adds a count of zero, 20 bytes in
  // total.
  for (int s = 0; s < 4; ++s) Wave(f, s, {}, s);      // the old wave forms
  Words(f, {8, 10, 11, 12, 13, 14, -1, 17, 18, -1, 30});
  ImageReader r(f);
  Engine e = SampleEngine(0);
  // Taken before the read, because an unmarked record must leave these two at the engine's own
  // values.
  const float width = e.curveWidthFactor, limit = e.maxSpeed;
  ASSERT_EQ(ReadEngine(e, r.file, &e, 0), 1);
  EXPECT_EQ(r.file.BytesLeft(), 0u);
  EXPECT_EQ(e.flags, kEngineTurbo | kEngineSpeedFields | kEngineInnerVersion);
  EXPECT_EQ(e.curveWidthFactor, width);
  EXPECT_EQ(e.maxSpeed, limit);
  EXPECT_EQ(e.displacement, 1300.0f);
  EXPECT_EQ(e.peakTorqueSpeedFactor, 0.65f);
  EXPECT_EQ(e.sound.words[30], 1030.0f);
  for (int s = 0; s < 4; ++s) {
    EXPECT_EQ(e.waves[s].head[2], s);
    EXPECT_TRUE(e.waves[s].samples.empty());
  }
}

TEST_F(EngineFiles, HeaderOnlyReadsTheSoundOnlyOfOldRecords) {
  // Current record: the description only, the sound untouched.
  Engine source = SampleEngine(kEngineTurbo);
  ASSERT_EQ(SaveEngineFile(source, "full", nullptr), 1);
  {
    DataFile f;
    int32_t version = 0;
    f.OpenRead(nullptr, EnginePath("full"), "VTLENG", version, 251, false);
    ASSERT_TRUE(f.IsOpen());
    // Measured once the file is open, so the difference below counts only what ReadEngine
    // consumed.
    const uint64_t size = f.BytesLeft();
    Engine e;
    e.Init();
    const Engine before = e;
    ASSERT_EQ(ReadEngine(e, f, &e, 1), 1);
    EXPECT_EQ(size - f.BytesLeft(), 36u);
    EXPECT_TRUE(SameDescription(e, source));
    EXPECT_TRUE(SameSound(e, before));
  }
  // The block a car definition carries: the header alone, read back whole.
  {
    const std::string path = EnginePath("block");
    DataFile w;
    w.OpenWrite(nullptr, path, "VTLENG", 251);
    WriteEngine(source, w, 1);
    ASSERT_TRUE(w.Close());
    EXPECT_EQ(testsupport::ReadFileBytes(path).size(), 8u + 36u);
    DataFile f;
    int32_t version = 0;
    f.OpenRead(nullptr, path, "VTLENG", version, 251, false);
    Engine e;
    ASSERT_EQ(ReadEngine(e, f, &e, 1), 1);
    EXPECT_EQ(f.BytesLeft(), 0u);
    EXPECT_TRUE(SameDescription(e, source));
  }
  // Inner version 7: the sound comes too, seven waves of it.
  FileImage f;
  f.Header("VTLENG", 251);
  MarkedHeader(f, 0, 7);
  for (int s = 0; s < 7; ++s) Wave(f, 20 + s, {0.5f});
  // Twenty-five values with four dropped; word 28 is absent, so the target keeps its own.
  Words(f, {8, 10, 11, 12, 13, 14, 16, 17, 18, 19, 20, -1, -1, -1, 21, 22, 23, 24, 25, 26, 27, -1, 30, 32, 33});
  ImageReader r(f);
  Engine e = SampleEngine(0);
  const Engine before = e;
  // The last argument still asks for the header only, yet at this version the read goes on to the
  // end of the image.
  ASSERT_EQ(ReadEngine(e, r.file, &e, 1), 1);
  EXPECT_EQ(r.file.BytesLeft(), 0u);
  EXPECT_EQ(e.waves[6].tag, 26);
  EXPECT_EQ(e.waves[7].samples, before.waves[7].samples);
  EXPECT_EQ(e.sound.words[33], 1033.0f);
  EXPECT_EQ(e.sound.words[28], before.sound.words[28]);
}

TEST_F(EngineFiles, FailedReadChangesNeitherRecord) {
  Engine source = SampleEngine(kEngineTurbo);
  ASSERT_EQ(SaveEngineFile(source, "cut", nullptr), 1);
  const std::vector<uint8_t> whole = testsupport::ReadFileBytes(EnginePath("cut"));
  const char* kEngineText = "Could not read engine";
  const char* kWaveText = "Could not read wave";
  // The cuts walk through the record in reading order. The fourth leaves one of the first wave's
  // three samples, and the last loses only the final sound word, after every wave has been read.
  struct Case {
    size_t length;  // the file cut to this many bytes
    const char* message;
  } cuts[] = {
      {8 + 2, kEngineText},                 // in the flags
      {8 + 30, kEngineText},                // in the header
      {8 + 36 + 6, kWaveText},              // in the first wave's head
      {8 + 36 + 8 + 4, kWaveText},          // in its samples
      {whole.size() - 4, kEngineText},      // in the sound words
  };
  std::vector<std::pair<std::vector<uint8_t>, const char*>> cases;
  for (const Case& c : cuts)
    cases.emplace_back(std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(c.length)), c.message);
  std::vector<uint8_t> form4 = whole;
  // Skips two waves of 8 + 12 and 8 + 16 bytes from offset 44, so the third starts at 88 and its
  // form byte is at 90. The length is unchanged, so this read fails on the value, not on missing
  // data.
  size_t at = 8 + 36;
  for (int s = 0; s < 2; ++s) at += 8 + 4 * source.waves[s].Count();
  form4[at + 2] = 4;  // the third wave's form
  cases.emplace_back(form4, kWaveText);

  for (const auto& [bytes, message] : cases) {
    SCOPED_TRACE(bytes.size());
    reports_.messages.clear();
    DataFile f;
    int32_t version = 0;
    f.OpenMemory(bytes.data(), bytes.size(), version);
    Engine e = SampleEngine(0);
    // The source shares the sample's displacement and waves, so both are changed here; otherwise a
    // partly applied read would go unseen.
    e.displacement = 3333.0f;
    for (WaveSlot& w : e.waves) w.samples.assign(2, -1.0f);
    const Engine before = e;
    Engine target = SampleEngine(0);
    const Engine targetBefore = target;
    EXPECT_EQ(ReadEngine(e, f, &target, 0), 0);
    EXPECT_TRUE(SameDescription(e, before));
    EXPECT_TRUE(SameSound(e, before));
    EXPECT_TRUE(SameSound(target, targetBefore));
    // One failure gives exactly one message: a bad wave is not followed by the engine text.
    ASSERT_EQ(reports_.messages.size(), 1u);
    EXPECT_EQ(reports_.messages[0], message);
  }
}

TEST_F(EngineFiles, SoundGoesToItsOwnTarget) {
  Engine source = SampleEngine(kEngineTurbo);
  ASSERT_EQ(SaveEngineFile(source, "donor", nullptr), 1);
  Engine scratch;
  scratch.Init();
  Engine car;
  car.Init();
  car.displacement = 1234.0f;
  std::strcpy(car.sound.name, "was");
  const Engine carBefore = car;
  // The first argument takes the description and the last takes the sound, so the car keeps its
  // 1234 displacement while its waves, words and name change.
  ASSERT_EQ(LoadEngineFile(scratch, "donor", nullptr, &car), 1);
  EXPECT_TRUE(SameDescription(scratch, source));
  EXPECT_TRUE(SameDescription(car, carBefore));
  EXPECT_EQ(car.waves[3].samples, source.waves[3].samples);
  EXPECT_EQ(car.sound.words[20], source.sound.words[20]);
  EXPECT_EQ(car.sound.name[0], 0);
}

TEST_F(EngineFiles, OnlyPlainNamesAreOpened) {
  Engine e = SampleEngine(0);
  // Covers an empty name, both kinds of slash, a trailing dot and a name of 38 characters.
  for (const char* bad : {"", "../cfg", "..\\x", "a/b", "name.", "a_name_that_is_far_too_long_for_a_file"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(SaveEngineFile(e, bad, nullptr), 0);
    EXPECT_EQ(LoadEngineFile(e, bad, nullptr, &e), 0);
  }
  // A well-formed name with no file behind it fails with the same 0.
  EXPECT_EQ(LoadEngineFile(e, "missing", nullptr, &e), 0);
}

TEST_F(EngineFiles, CarTakesTheChosenSoundOrFallsBackToItsDefault) {
  Engine chosen = SampleEngine(kEngineTurbo);
  // Word 8 would be 2.0 in both files; distinct values show which one was loaded.
  chosen.sound.words[8] = 11.0f;
  ASSERT_EQ(SaveEngineFile(chosen, "loud", nullptr), 1);
  Engine fallback = SampleEngine(0);
  fallback.sound.words[8] = 22.0f;
  ASSERT_EQ(SaveEngineFile(fallback, "ARH_default", nullptr), 1);

  struct Case {
    const char* choice;
    float word8;
    const char* soundName;
    const char* choiceAfter;
  } cases[] = {
      {"loud", 11.0f, "loud", "loud"},
      {"gone", 22.0f, "", ""},
      {"../loud", 22.0f, "", ""},
      {"", 22.0f, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.choice);
    Car car;
    car.engine.Init();
    car.engine.displacement = 1500.0f;
    // Must be a writable buffer, since the call empties the choice when it falls back to the
    // default.
    char choice[32] = {};
    std::strcpy(choice, c.choice);
    // Falling back still counts as success; a sound name is recorded only when the chosen file
    // itself was loaded.
    EXPECT_EQ(car.LoadEngineSound("ARH", choice), 1);
    EXPECT_EQ(car.engine.sound.words[8], c.word8);
    EXPECT_STREQ(car.engine.sound.name, c.soundName);
    EXPECT_STREQ(choice, c.choiceAfter);
    EXPECT_EQ(car.engine.displacement, 1500.0f);  // the description stays the car's
  }
  Car car;
  // A null choice goes straight to the default, so with no BRC_default file nothing loads and the
  // result is 0.
  EXPECT_EQ(car.LoadEngineSound("BRC", nullptr), 0);  // no default file
}

}  // namespace
