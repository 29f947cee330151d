/*
 * Checks three small settings files: a car's view, the AI driver names and the function key
 * messages. Each test writes files, by the program's own save or byte by byte with FileImage,
 * loads them into the globals gCarView, gAiDrivers or gFunctionKeyMessages, and looks at the
 * result. The loaders use fixed relative paths, so the fixture gives each test a temporary working
 * directory. Several steps rely on what the load before them left in the globals, so their order
 * matters.
 */
#include "base/smallfiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

using testsupport::FileImage;
using testsupport::ReadFileBytes;

// The members are made before SetUp runs, so its relative folders land in the temporary directory.
// dir_ must stay declared before cwd_, which is built from its path and destroyed first.
class SmallFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories("data/views");
    std::filesystem::create_directories("data/misc");
    gCarView = CarViewSettings{};
  }
  void TearDown() override {
    gCarView = CarViewSettings{};
  }
  testsupport::TempDir dir_;
  testsupport::ScopedCwd cwd_{dir_.path()};
};

TEST_F(SmallFiles, CarViewCurrentVersion) {
  // The code is cut to its first three letters, which also name the file saved below.
  LoadCarView("ARHX");  // no file: the defaults, car "ARH"
  EXPECT_STREQ(gCarView.car, "ARH");
  EXPECT_EQ(HasCustomCarView(), 1);
  EXPECT_FLOAT_EQ(gCarView.customFov, 90.0f);
  EXPECT_FLOAT_EQ(gCarView.customWideFov, 120.0f);
  EXPECT_EQ(gCarView.customClocksMode, 2);
  gCarView.customDrawMode = 2;
  gCarView.customLookFunction = 3;
  gCarView.customEyeY = -1.5f;
  gCarView.cockpitEyeY = 0.1f;
  gCarView.cockpitMirrorVertical = 0.05f;
  ASSERT_TRUE(SaveCarView());
  const std::vector<uint8_t> file = ReadFileBytes("data/views/ARH.cvw");
  ASSERT_EQ(file.size(), 84u);
  EXPECT_EQ(file[9], 0);
  EXPECT_EQ(file[10], 1);
  // Offset 16 is the ninth byte after the 8-byte header: the look function set above.
  EXPECT_EQ(file[16], 3);
  LoadCarView("ARH");
  EXPECT_EQ(gCarView.customDrawMode, 2);
  EXPECT_FLOAT_EQ(gCarView.customEyeY, -1.5f);
  EXPECT_FLOAT_EQ(gCarView.cockpitEyeY, 0.1f);
  EXPECT_FLOAT_EQ(gCarView.cockpitMirrorVertical, 0.05f);
  ASSERT_TRUE(SaveCarView());
  // Loading and saving again without a change must give the same bytes.
  EXPECT_EQ(ReadFileBytes("data/views/ARH.cvw"), file);

  // A 2-character code changes nothing; no loaded view: nothing is saved.
  LoadCarView("BR");
  EXPECT_STREQ(gCarView.car, "ARH");
  gCarView = CarViewSettings{};
  // With no car set there is nothing to write, and that counts as success.
  EXPECT_TRUE(SaveCarView());
  EXPECT_EQ(HasCustomCarView(), 0);
}

TEST_F(SmallFiles, CarViewOlderVersionsAndClamps) {
  // Version 5: 72 bytes, no cockpit eye adjustments.
  FileImage v5;
  v5.Header("VTLCVW", 5).U8(7).U8(0).U8(1).U8(0).U8(3).U8(1).U8(1).U8(0).U8(2).U8(0).U8(0).U8(0);
  for (float f : {100.0f, 130.0f, 0.5f, 5.0f, -0.9f, 0.1f, 0.2f, 0.3f, 0.4f, 0.05f, 0.06f, 0.07f, 0.08f}) v5.F32(f);
  // 8 bytes of header, 12 single bytes and 13 floats. The current version's 84 bytes have 12 more.
  ASSERT_EQ(v5.b.size(), 72u);
  v5.Write("data/views/BRC.cvw");
  LoadCarView("BRC");
  EXPECT_EQ(gCarView.customDrawMode, 2);  // 7 reads as 2
  EXPECT_EQ(gCarView.customClocksMode, 3);
  EXPECT_EQ(gCarView.customLookFunction, 2);
  EXPECT_FLOAT_EQ(gCarView.customFov, 100.0f);
  EXPECT_FLOAT_EQ(gCarView.customEyeY, 3.0f);   // 5.0 held to 3
  EXPECT_FLOAT_EQ(gCarView.customEyeZ, -0.6f);  // -0.9 held to -0.6
  EXPECT_FLOAT_EQ(gCarView.cockpitPitch, 0.3f);
  EXPECT_FLOAT_EQ(gCarView.cockpitRotation, 0.4f);
  EXPECT_FLOAT_EQ(gCarView.customMirrorLateral, 0.05f);
  EXPECT_FLOAT_EQ(gCarView.cockpitMirrorVertical, 0.08f);
  EXPECT_FLOAT_EQ(gCarView.cockpitEyeY, 0.0f);

  // Version 3: no look function or fields of view, no cockpit mirror offsets.
  FileImage v3;
  v3.Header("VTLCVW", 3).U8(1).U8(0).U8(1).U8(0).U8(1).U8(2).U8(3).U8(0);
  for (float f : {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f}) v3.F32(f);
  v3.Write("data/views/CIT.cvw");
  LoadCarView("CIT");
  EXPECT_EQ(gCarView.customMirrorMode, 3);
  // The load before this one set 100, so 90 shows that loading starts from the defaults and not
  // from the previous car's values.
  EXPECT_FLOAT_EQ(gCarView.customFov, 90.0f);
  EXPECT_FLOAT_EQ(gCarView.customRotation, 0.5f);
  EXPECT_FLOAT_EQ(gCarView.customMirrorVertical, 0.9f);
  EXPECT_FLOAT_EQ(gCarView.cockpitMirrorLateral, 0.0f);

  // Version 4: as version 3, with the cockpit mirror offsets.
  FileImage v4;
  v4.Header("VTLCVW", 4).U8(0).U8(0).U8(1).U8(0).U8(0).U8(0).U8(0).U8(1);
  for (float f : {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 0.25f, 0.35f}) v4.F32(f);
  ASSERT_EQ(v4.b.size(), 60u);
  v4.Write("data/views/CIT.cvw");
  LoadCarView("CIT");
  EXPECT_EQ(gCarView.customDrawMode, 0);
  EXPECT_FLOAT_EQ(gCarView.customFov, 90.0f);
  EXPECT_FLOAT_EQ(gCarView.cockpitPitch, 0.6f);
  EXPECT_FLOAT_EQ(gCarView.cockpitMirrorLateral, 0.25f);
  EXPECT_FLOAT_EQ(gCarView.cockpitMirrorVertical, 0.35f);

  // Too old, too new, or cut short: the defaults stay.
  for (int version : {2, 7}) {
    FileImage f;
    f.Header("VTLCVW", version).U8(0);
    for (int i = 0; i < 20; ++i) f.F32(1.0f);
    f.Write("data/views/DUR.cvw");
    LoadCarView("DUR");
    EXPECT_EQ(gCarView.customDrawMode, 1) << version;
  }
  FileImage cut = v5;
  // 60 bytes would do for version 4 but not for version 5. The draw mode and field of view lie
  // within what is left, yet the defaults remain: a short file is not applied in part.
  cut.b.resize(60);
  cut.Write("data/views/ESK.cvw");
  LoadCarView("ESK");
  EXPECT_EQ(gCarView.customDrawMode, 1);
  EXPECT_FLOAT_EQ(gCarView.customFov, 90.0f);
}

TEST_F(SmallFiles, DriverNames) {
  LoadDriverNames();  // no file
  EXPECT_STREQ(gAiDrivers[0].name, "AI 1");
  EXPECT_EQ(std::memcmp(gAiDrivers[19].plate, "AI 20", 5), 0);

  FileImage f;
  // After the header come the record count and three more bytes, then 36 bytes a record: name 24,
  // plate 8, gender and three kept bytes.
  f.Header("QMAINM", 247).U8(5).U8(0).U8(0).U8(0);
  for (int i = 0; i < 5; ++i) {
    // The name of record 1 fills its field with no end mark, so loading must cut it to 23 letters.
    // Record 2 has gender 9, which reads as 1.
    f.Text(i == 1 ? std::string(24, 'L') : "Racer " + std::to_string(i), 24).Text("PL" + std::to_string(i), 8);
    f.U8(i == 2 ? 9 : 0).U8(1).U8(2).U8(3);
  }
  f.Write("data/misc/drv.nam");
  LoadDriverNames();
  EXPECT_STREQ(gAiDrivers[0].name, "Racer 0");
  EXPECT_EQ(std::string(gAiDrivers[1].name), std::string(23, 'L'));
  EXPECT_EQ(gAiDrivers[2].gender, 1);
  EXPECT_EQ(gAiDrivers[2].kept[2], 3);
  EXPECT_STREQ(gAiDrivers[5].name, "AI 6");
  EXPECT_STREQ(gAiDrivers[19].name, "AI 20");
  // The search ignores letter case. An unknown name gives 0, the same as the first driver.
  EXPECT_EQ(FindDriverName("racer 4"), 4);
  EXPECT_EQ(FindDriverName("nobody"), 0);

  ASSERT_TRUE(SaveDriverNames());
  const std::vector<uint8_t> file = ReadFileBytes("data/misc/drv.nam");
  // Saving writes the full 20 records, although the file loaded held 5.
  ASSERT_EQ(file.size(), 12u + 20u * 36u);
  EXPECT_EQ(file[8], 20);
  // The table is put back to its defaults first, so that the names checked next can only come from
  // the file.
  SetDefaultDriverNames();
  LoadDriverNames();
  EXPECT_STREQ(gAiDrivers[3].name, "Racer 3");
  EXPECT_EQ(gAiDrivers[3].kept[0], 1);

  // A count above what the file holds reads only the records that are there.
  FileImage lying;
  lying.Header("QMAINM", 246).U8(20).U8(0).U8(0).U8(0).Text("Only", 24).Text("", 8).U8(0).U8(0).U8(0).U8(0);
  lying.Write("data/misc/drv.nam");
  LoadDriverNames();
  EXPECT_STREQ(gAiDrivers[0].name, "Only");
  EXPECT_STREQ(gAiDrivers[1].name, "AI 2");
  FileImage old;
  old.Header("QMAINM", 245).U8(1);
  old.Write("data/misc/drv.nam");
  LoadDriverNames();
  // The name "Only" from the previous load is gone: a refused file leaves the defaults, not the
  // earlier names.
  EXPECT_STREQ(gAiDrivers[0].name, "AI 1");
}

TEST_F(SmallFiles, FunctionKeyMessages) {
  LoadFunctionKeyMessages();
  EXPECT_STREQ(gFunctionKeyMessages[0], ":)");
  EXPECT_STREQ(gFunctionKeyMessages[19], "/press right");
  EXPECT_STREQ(gFunctionKeyMessages[23], "/exit");
  // Index 32 is one past the last message and gives an empty text.
  EXPECT_STREQ(FunctionKeyMessage(32), "");

  std::strcpy(gFunctionKeyMessages[31], "last one");
  ASSERT_TRUE(SaveFunctionKeyMessages());
  // 8 bytes of header and 32 messages of 64 bytes.
  ASSERT_EQ(ReadFileBytes("data/misc/fkeys.msg").size(), 2056u);
  std::strcpy(gFunctionKeyMessages[31], "changed");
  LoadFunctionKeyMessages();
  EXPECT_STREQ(gFunctionKeyMessages[31], "last one");

  // Version 249: messages 0..19 from the file, 20..23 the defaults.
  FileImage f;
  f.Header("QMAINM", 249);
  for (int m = 0; m < 20; ++m) f.Text(m == 5 ? std::string(64, 'x') : "file " + std::to_string(m), 64);
  f.Write("data/misc/fkeys.msg");
  // Overwritten beforehand, so the check below shows that loading puts the default back into a
  // slot the file does not hold.
  std::strcpy(gFunctionKeyMessages[23], "something else");
  LoadFunctionKeyMessages();
  EXPECT_STREQ(gFunctionKeyMessages[19], "file 19");
  EXPECT_EQ(std::string(gFunctionKeyMessages[5]), std::string(63, 'x'));  // always ends in its field
  EXPECT_STREQ(gFunctionKeyMessages[23], "/exit");
  EXPECT_STREQ(gFunctionKeyMessages[31], "last one");  // 24..31 keep their text

  // Version 248: function keys 1 to 8 alone and with Ctrl; 247 is too old.
  FileImage v248;
  v248.Header("QMAINM", 248);
  for (int m = 0; m < 16; ++m) v248.Text("old " + std::to_string(m), 64);
  v248.Write("data/misc/fkeys.msg");
  LoadFunctionKeyMessages();
  EXPECT_STREQ(gFunctionKeyMessages[15], "old 15");
  // The previous load left "file 16" here; a version 248 file stops at message 15 and the default
  // takes over.
  EXPECT_STREQ(gFunctionKeyMessages[16], "/press up");
  FileImage v247;
  v247.Header("QMAINM", 247).Text("too old", 64);
  v247.Write("data/misc/fkeys.msg");
  LoadFunctionKeyMessages();
  EXPECT_STREQ(gFunctionKeyMessages[0], ":)");
}

}  // namespace
