/*
 * Tests saving and loading keyboard settings as .kbs files under data/misc, and the lookup between
 * key codes and key names. The settings tests work through the global gConfig: they set it, write
 * a file, put the defaults back and read the file again, so the values have to come from the file.
 * Files built by hand then bring values out of range, another version, a short file and names that
 * leave the folder.
 */
#include "input/kbsettings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/config.h"
#include "base/texts.h"
#include "support/test_support.h"

namespace {

class KeyboardSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories("data/misc");
    SetConfigDefaults();
  }
  testsupport::TempDir dir_;
  // Declared after dir_ because it is built from dir_.path(); members are destroyed in reverse, so
  // this one goes first.
  testsupport::ScopedCwd cwd_{dir_.path()};
};

void WriteKbs(const std::string& path, int version, const std::vector<float>& values) {
  testsupport::FileImage f;
  f.Header("VTLKBS", version);
  for (float v : values) f.F32(v);
  f.Write(path);
}

TEST_F(KeyboardSettings, RoundTripAndClamps) {
  gConfig.thrBrkRate = 3.5f;
  gConfig.kbLimitMul = 1.1f;
  gConfig.halfReduceSpeedKb = 77.0f;
  ASSERT_EQ(WriteKeyboardSettings("mine"), 1);
  // An 8-byte header and eight 4-byte floats: 8 + 8 * 4 = 40.
  EXPECT_EQ(std::filesystem::file_size("data/misc/mine.kbs"), 40u);
  SetConfigDefaults();
  ASSERT_EQ(ReadKeyboardSettings("mine"), 1);
  EXPECT_FLOAT_EQ(gConfig.thrBrkRate, 3.5f);
  EXPECT_FLOAT_EQ(gConfig.kbLimitMul, 1.1f);
  EXPECT_FLOAT_EQ(gConfig.halfReduceSpeedKb, 77.0f);

  WriteKbs("data/misc/wild.kbs", 0, {25.0f, -1.0f, 0.5f, 0.0f, 2.0f, 0.1f, 0.5f, 500.0f});
  ASSERT_EQ(ReadKeyboardSettings("wild"), 1);
  EXPECT_FLOAT_EQ(gConfig.thrBrkRate, 10.0f);
  EXPECT_FLOAT_EQ(gConfig.kbSteerRate, 0.0f);
  EXPECT_FLOAT_EQ(gConfig.kbFastMul, 1.0f);
  EXPECT_FLOAT_EQ(gConfig.kbSlowMul, 1.0f);
  EXPECT_FLOAT_EQ(gConfig.kbLimitMul, 0.4f);
  EXPECT_FLOAT_EQ(gConfig.halfReduceSpeedKb, 200.0f);

  WriteKbs("data/misc/v1.kbs", 1, std::vector<float>(8, 5.0f));
  EXPECT_EQ(ReadKeyboardSettings("v1"), 0);
  // Two floats where eight are needed. The first is 5.0, so a reader that stored values before it
  // had them all would change thrBrkRate from 10 to 5.
  WriteKbs("data/misc/short.kbs", 0, {5.0f, 0.5f});
  EXPECT_EQ(ReadKeyboardSettings("short"), 0);
  EXPECT_FLOAT_EQ(gConfig.thrBrkRate, 10.0f);  // unchanged
  EXPECT_EQ(ReadKeyboardSettings("missing"), 0);
  EXPECT_EQ(ReadKeyboardSettings("../../mine"), 0);
  EXPECT_EQ(WriteKeyboardSettings("../out"), 0);
  EXPECT_FALSE(std::filesystem::exists("data/out.kbs"));
}

TEST(KeyNames, NamesAndWords) {
  ResetTexts();
  char name[32];
  KeyName(75, name, sizeof name);
  EXPECT_STREQ(name, "K");
  KeyName(-1, name, sizeof name);
  EXPECT_STREQ(name, "[none]");
  KeyName(261, name, sizeof name);
  EXPECT_STREQ(name, "Page Down");
  KeyName(32, name, sizeof name);
  EXPECT_STREQ(name, "Space");
  EXPECT_EQ(KeyCodeByName("ESC"), 27);
  EXPECT_EQ(KeyCodeByName("f12"), 123);
  EXPECT_EQ(KeyCodeByName("less"), 188);
  EXPECT_EQ(KeyCodeByName("home"), 0);
  EXPECT_EQ(KeyCodeByName(nullptr), 0);
}

}  // namespace
