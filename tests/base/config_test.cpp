/*
 * Exercises the keyed text configuration: reading with limits and masks, writing in table order,
 * values derived on reading, and passwords that are sealed with a key file. Most checks go through
 * the global gConfig and the table kConfigKeys, whose entries point at the fields they fill, so a
 * test changes the global state and reads it back through the same table. The fixture therefore
 * resets the defaults before each test and points the key file and the locale variables at values
 * of its own. A read starts again from the defaults, so cases in one loop do not leak into each
 * other.
 */
#include "base/config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/secret.h"
#include "platform/files.h"
#include "support/test_support.h"

#include "base/debuglog.h"

// "cfg.txt" carries the version text; build it once for every test here.
static const bool gVersionBuilt = (BuildVersionString(), true);

namespace {

// Keeps an environment variable as it was around a test.
class EnvVar {
 public:
  // Stores the pointer, not a copy of the name, so the name must outlive the object; string
  // literals do. The old value is copied, because the text getenv returns may change with the next
  // setenv.
  explicit EnvVar(const char* name) : name_(name) {
    if (const char* v = std::getenv(name)) old_ = v;
  }
  // A variable that was unset is removed again rather than left empty, since the two can mean
  // different things to the code that reads it.
  ~EnvVar() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }
  // Null removes the variable. Set can be called repeatedly, as the value to restore was taken in
  // the constructor.
  void Set(const char* value) {
    if (value)
      ::setenv(name_, value, 1);
    else
      ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// Gives each test a temporary folder, a private key file path and a neutral locale. Members are
// destroyed in reverse order, so the environment is restored before the folder they point into is
// removed.
class ConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Several cases compare a stored version with this text, and an empty one would make them
    // meaningless.
    if (gVersionText[0] == 0) std::strcpy(gVersionText, "0.5X36");
    keyFile_ = dir_ / "home/.config/vantrel/secret.key";
    // The folders in this path do not exist yet; sealing the first password has to create them.
    // Without the override, the tests would use the key file of whoever runs them.
    keyEnv_.Set(keyFile_.c_str());
    SetLocale("C");
    SetConfigDefaults();
  }
  // LC_ALL and LC_MESSAGES take precedence over LANG, so they are removed first; otherwise a
  // setting on the machine running the tests would decide the language.
  void SetLocale(const char* lang) {
    lcAll_.Set(nullptr);
    lcMessages_.Set(nullptr);
    lang_.Set(lang);
  }
  void ReadText(const std::string& text) { ReadConfigText(text.data(), text.size()); }
  std::string CfgPath() const { return dir_ / "cfg.txt"; }

  testsupport::TempDir dir_;
  std::string keyFile_;
  EnvVar keyEnv_{"VTL_SECRET_KEY_FILE"};
  EnvVar lcAll_{"LC_ALL"};
  EnvVar lcMessages_{"LC_MESSAGES"};
  EnvVar lang_{"LANG"};
};

// Looks a key up by its full text, which includes the trailing space, as in "Show FPS ". On a miss
// the test is marked as failed, and the first entry is returned because a reference must refer to
// something.
const KeyedTextKey& Key(const std::string& text) {
  for (const KeyedTextKey& k : kConfigKeys)
    if (text == k.key) return k;
  ADD_FAILURE() << "no key '" << text << "'";
  return kConfigKeys[0];
}

// The value of one key as WriteConfig writes it.
std::string Written(const std::string& key) {
  // Formats a table of one entry and cuts off the key and the final CR LF. "Min Frame Time 10"
  // with its line end is 19 characters; minus 15 for the key and 2 for the line end, that leaves
  // "10".
  std::string line = KeyedTextFile::Format({&Key(key), 1});
  return line.substr(key.size(), line.size() - key.size() - 2);
}

// Number of bytes behind an entry's target. For the text forms, hi is the size of the field
// including the terminator; for the numeric forms it is a limit or mask and says nothing about
// size.
size_t TargetSize(const KeyedTextKey& k) {
  switch (k.form) {
    case KeyForm::Byte: return 1;
    case KeyForm::FourInts: return 16;
    case KeyForm::Text:
    case KeyForm::FileName:
    case KeyForm::Secret: return static_cast<size_t>(k.hi);
    default: return 4;
  }
}

// A value other than the default that the written form keeps.
void SetNonDefault(const KeyedTextKey& k, int index) {
  void* t = k.target;
  switch (k.form) {
    // A limit is inside the allowed range by definition, so reading does not change it. The upper
    // one is used unless it is already the default.
    case KeyForm::Int: *static_cast<int32_t*>(t) = k.idef[0] != k.hi ? k.hi : k.lo; break;
    case KeyForm::Byte: *static_cast<uint8_t*>(t) = static_cast<uint8_t>(k.idef[0] != k.hi ? k.hi : k.lo); break;
    // For this form hi is the mask: every permitted bit is flipped against the default and no
    // other bit is set, so masking on reading takes nothing away.
    case KeyForm::Masked: *static_cast<int32_t*>(t) = (k.idef[0] ^ k.hi) & k.hi; break;
    case KeyForm::PlainInt: *static_cast<int32_t*>(t) = k.idef[0] + 12345; break;
    case KeyForm::Float: *static_cast<float*>(t) = k.fdef != k.fhi ? k.fhi : k.flo; break;
    case KeyForm::Text:
    case KeyForm::FileName:
    case KeyForm::Secret: {
      char* field = static_cast<char*>(t);
      std::memset(field, 0, static_cast<size_t>(k.hi));
      // Fills the field up to its last byte, which stays zero as the terminator. The start letter
      // moves with the index, so neighbouring entries differ and a mixed-up pair shows. Letters
      // alone also pass the file name filter.
      for (int i = 0; i + 1 < k.hi; ++i) field[i] = static_cast<char>('A' + (index + i) % 26);
      break;
    }
    case KeyForm::Colour:
      *static_cast<uint32_t*>(t) = MakeColourWord(k.idef[0] ^ 0x5A, k.idef[1] ^ 0x5A, k.idef[2] ^ 0x5A);
      break;
    case KeyForm::FourInts:
      // Adding i makes the offsets differ, so swapped positions are noticed as well.
      for (int i = 0; i < 4; ++i) static_cast<int32_t*>(t)[i] = k.idef[i] + 1000 + i;
      break;
  }
}

struct ValueCase {
  std::string file;
  std::vector<std::pair<std::string, std::string>> want;  // key, written value
};

// Feeds short texts to the reader and compares the written form of the keys, so limits, masks and
// number formatting are checked together. A key missing from the text shows its default.
TEST_F(ConfigTest, ReaderClampsMasksAndFindsKeysByExactText) {
  // Limits pull a value to the nearest end: Min Frame Time 5 becomes 10 and 250 becomes 100. Masks
  // drop bits instead: 4095 under the mask 1023 gives 1023. An overlong Server IP is cut to 15
  // characters, and the "Show FPS 0" glued to the rest is still found.
  const ValueCase cases[] = {
      {"Min Frame Time 5", {{"Min Frame Time ", "10"}}},
      {"Min Frame Time abc", {{"Min Frame Time ", "10"}}},
      {"Min Frame Time 250", {{"Min Frame Time ", "100"}}},
      {"Mip Bias 1.5", {{"Mip Bias ", "0.00"}}},
      {"Mip Bias -9", {{"Mip Bias ", "-4.00"}}},
      {"FV Angle 0.2094395", {{"FV Angle ", "0.21"}}},
      {"Fuel Start 0\nTyre Limit 200", {{"Fuel Start ", "1"}, {"Tyre Limit ", "90"}}},
      {"Next Shot 123456789", {{"Next Shot ", "99999999"}}},
      {"TrackEd Speed -7", {{"TrackEd Speed ", "-7"}}},
      // Masks keep only their bits.
      {"MP Rules 2097151", {{"MP Rules ", "1048575"}}},
      {"MP Flags 4095", {{"MP Flags ", "1023"}}},
      {"MP Filter 255", {{"MP Filter ", "220"}}},
      {"Screen Flags -1", {{"Screen Flags ", "522238"}}},
      {"Editor Options 65535", {{"Editor Options ", "33183"}}},
      // Anywhere in a line, exact case, the later value wins.
      {"xyzShow FPS 2", {{"Show FPS ", "2"}}},
      {"show fps 2\nSHOW FPS 0", {{"Show FPS ", "1"}}},
      {"Show FPS 2 Show FPS 0", {{"Show FPS ", "0"}}},
      {"Editor Options 5", {{"Editor Options ", "5"}, {"Options ", "1"}}},
      {"Options 5", {{"Editor Options ", "1"}, {"Options ", "5"}}},
      {"Background 1 2 3", {{"Background ", "1 2 3"}, {"Ground ", "100 100 100"}}},
      {"LSPG 0.05\nFSPG 0.2", {{"LSPG ", "0.050"}, {"FSPG ", "0.100"}}},
      // Texts: cut at the field, the rest read as text; file names lose
      // the characters a file name cannot hold.
      {"Server IP 123456789012345678Show FPS 0", {{"Server IP ", "123456789012345"}, {"Show FPS ", "0"}}},
      {"Welcome X30 0\nSetup Name a/b:c", {{"Setup Name ", "abc"}}},
      {"Ply Name Dr<i>ver|1", {{"Ply Name ", "Driver1"}}},
      {"Sun Colour 1 2 3\nINFO_F9 0 60 1920 1080", {{"Sun Colour ", "1 2 3"}, {"INFO_F9 ", "0 60 1920 1080"}}},
      // "Helmet Skins " follows "Auto Get Skins " unless the file has it.
      {"Auto Get Skins 2", {{"Helmet Skins ", "2"}}},
      {"Auto Get Skins 2\nHelmet Skins 0", {{"Helmet Skins ", "0"}}},
      {"", {{"Helmet Skins ", "1"}}},
  };
  for (const ValueCase& c : cases) {
    ReadText(c.file);
    for (const auto& [key, value] : c.want) EXPECT_EQ(value, Written(key)) << "file: " << c.file << ", key " << key;
  }
}

// The four saved names are accepted only if a Welcome value of 0 has already been read, so the
// order of lines in the file matters. With 1, or with the line still to come, the names stay
// empty.
TEST_F(ConfigTest, SavedNamesWaitForTheWelcomeOfThisVersion) {
  const std::string names = "Selected Car XRT\nMap Name Site\nSetup Name su\nColours Name co\n";
  struct Case {
    std::string file;
    bool taken;
  } cases[] = {
      {"Welcome X30 0\n" + names, true},
      {"Welcome X30 1\n" + names, false},
      {names, false},                    // the default is 1
      {names + "Welcome X30 0\n", false},  // it counts at the moment the name is read
  };
  for (const Case& c : cases) {
    ReadText(c.file);
    EXPECT_EQ(c.taken ? "XRT" : "", std::string(gConfig.selectedCar)) << c.file;
    EXPECT_EQ(c.taken ? "Site" : "", std::string(gConfig.mapName)) << c.file;
    EXPECT_EQ(c.taken ? "su" : "", std::string(gConfig.setupName)) << c.file;
    EXPECT_EQ(c.taken ? "co" : "", std::string(gConfig.coloursName)) << c.file;
  }
}

// Windowed Link is forced to 1 when the stored version is different or absent, even if the file
// says 0. The case with a 9 appended shows that the whole version text has to match, not just its
// beginning.
TEST_F(ConfigTest, VersionChangeSetsWindowedLink) {
  const std::string current = std::string("Version ") + gVersionText + "\n";
  struct Case {
    std::string file;
    int windowedLink;
  } cases[] = {
      {current + "Windowed Link 0", 0},
      {"Version 0.5V\nWindowed Link 0", 1},
      {"Windowed Link 0", 1},
      {"Version " + std::string(gVersionText) + "9\nWindowed Link 0", 1},
  };
  for (const Case& c : cases) {
    ReadText(c.file);
    EXPECT_EQ(c.windowedLink, gConfig.windowedLink) << c.file;
  }
  // A missing file returns false but still leaves the defaults in place, so a caller can go on
  // after the failure.
  EXPECT_FALSE(ReadConfig(dir_ / "missing_cfg.txt"));
  EXPECT_EQ(1, gConfig.windowedLink);
  EXPECT_EQ(10, gConfig.minFrameTime);
}

// A language named in the file normally wins over the locale, and an empty string stands for
// English, which is why "english" under a German locale gives "". Under the Slovenian locale,
// Deutsch is replaced when the file is from 0.5V but kept when it is from 0.5W.
TEST_F(ConfigTest, LanguageComesFromTheLocaleWhenUnset) {
  struct Case {
    const char* locale;
    std::string file;
    std::string want;
  } cases[] = {
      {"it_IT.UTF-8", "", "Italiano"},
      {"it_IT.UTF-8", "Language Dansk", "Dansk"},
      {"de_DE.UTF-8", "Language english", ""},
      {"en_GB.UTF-8", "", ""},
      // A user of 0x24 coming from 0.5V chooses again.
      {"sl_SI.UTF-8", "Version 0.5V\nLanguage Deutsch", "Slovenski"},
      {"sl_SI.UTF-8", "Version 0.5W\nLanguage Deutsch", "Deutsch"},
      {"de_DE.UTF-8", "Version 0.5V\nLanguage Dansk", "Dansk"},
  };
  for (const Case& c : cases) {
    // The locale has to be in place before the read, because the language is settled while
    // reading.
    SetLocale(c.locale);
    ReadText(c.file);
    EXPECT_EQ(c.want, std::string(gConfig.language)) << c.locale << " / " << c.file;
  }
}

// Goes from locale name to language id to language name. Encoding suffixes and modifiers such as
// "@latin" do not affect the match, and a null result means that English is used.
TEST_F(ConfigTest, LanguageTableScoresPrimaryAndSubLanguage) {
  struct Case {
    const char* locale;
    const char* want;  // null: English
  } cases[] = {
      {"de_DE.UTF-8", "Deutsch"},   {"pt_BR.UTF-8", "Brazilian"}, {"pt_PT", "Portuguese"},
      {"pt", "Portuguese"},         {"hr_HR.UTF-8", "Croatian"},  {"hr_BA", "Croatian"},
      {"sr_RS", "Serbian"},         {"sr_RS@latin", "Serbian"},   {"es_ES", "Castellano"},
      {"nb_NO.UTF-8", "Norsk"},     {"gl_ES", "Galego"},          {"be_BY", "Belarussian"},
      {"en_US.UTF-8", nullptr},     {"C", nullptr},               {"POSIX", nullptr},
      {"ja_JP.UTF-8", nullptr},     {"", nullptr},
  };
  for (const Case& c : cases) {
    const char* got = LanguageForLangId(LangIdFromLocale(c.locale));
    EXPECT_STREQ(c.want, got) << c.locale;
  }
  // Sub-language 0 matches the unlisted (0) bytes of a record: both records
  // of 22 score 2 and the first wins; Serbian lists four sub-languages, so
  // only Croatian scores 2 for 26.
  EXPECT_STREQ("Portuguese", LanguageForLangId(22));
  EXPECT_STREQ("Croatian", LanguageForLangId(26));

  SetLocale("de_DE.UTF-8");
  // LANG still says German here, so French proves that LC_ALL is consulted first.
  lcAll_.Set("fr_FR.UTF-8");
  EXPECT_STREQ("French", LanguageForLangId(UserDefaultLangId()));
}

// These fields have no keys of their own; reading computes them from the keys given. A field of
// view of 90 degrees gives 2 * tan(45) = 2, and 60 degrees gives 2 * tan(30), about 1.155.
TEST_F(ConfigTest, DerivedValues) {
  ReadText("User FOV 90\nEditor FOV 60\nMain LOD 0.5\nShadow Mode 1");
  EXPECT_NEAR(2.0f, gConfig.fovFactor, 1e-5f);
  EXPECT_NEAR(2.0f * std::tan(3.14159265f / 6.0f), gConfig.editorFovFactor, 1e-5f);
  EXPECT_FLOAT_EQ(2.0f, gConfig.lodScale);
  EXPECT_EQ(32, gConfig.shadowTextureSize);
  ReadText("Shadow Mode 2");
  EXPECT_EQ(64, gConfig.shadowTextureSize);
}

// Round trip through a real file: every entry after the first gets a value unlike its default, its
// raw bytes are recorded, and the bytes must be the same after writing, resetting and reading.
TEST_F(ConfigTest, WriteThenReadKeepsEveryValue) {
  // A key added to the table changes this number, and the line count in the next test with it.
  ASSERT_EQ(185, static_cast<int>(std::size(kConfigKeys)));
  // Entry 0 is the version. It is skipped because a foreign version text makes the reader change
  // other values, such as Windowed Link.
  for (int i = 1; i < kConfigKeyCount; ++i) SetNonDefault(kConfigKeys[i], i);
  std::vector<std::vector<unsigned char>> before;
  for (const KeyedTextKey& k : kConfigKeys) {
    const unsigned char* p = static_cast<const unsigned char*>(k.target);
    before.emplace_back(p, p + TargetSize(k));
  }
  ASSERT_TRUE(WriteConfig(CfgPath()));
  // Without this reset the values would still be in memory, and the comparison would pass even if
  // nothing had been read.
  SetConfigDefaults();
  ASSERT_TRUE(ReadConfig(CfgPath()));
  EXPECT_STREQ(gVersionText, gConfig.version);
  for (int i = 1; i < kConfigKeyCount; ++i) {
    const KeyedTextKey& k = kConfigKeys[i];
    const unsigned char* p = static_cast<const unsigned char*>(k.target);
    EXPECT_EQ(before[i], std::vector<unsigned char>(p, p + TargetSize(k))) << k.key;
  }
}

TEST_F(ConfigTest, WritesEveryKeyInTableOrder) {
  ASSERT_TRUE(WriteConfig(CfgPath()));
  const std::string text = testsupport::ReadFileText(CfgPath());
  std::vector<std::string> lines;
  size_t pos = 0;
  for (size_t end; (end = text.find("\r\n", pos)) != std::string::npos; pos = end + 2)
    lines.push_back(text.substr(pos, end - pos));
  // pos stands just past the last CR LF, so it equals the size only if no unfinished line follows.
  EXPECT_EQ(text.size(), pos) << "every line ends in CR LF";
  ASSERT_EQ(185u, lines.size());
  EXPECT_EQ(std::string("Version ") + gVersionText, lines.front());
  EXPECT_EQ("SCREEN_YMUL 1.00", lines.back());
  // rfind with position 0 can match at the start alone, so this tests that the line begins with
  // its key.
  for (size_t i = 0; i < lines.size(); ++i)
    EXPECT_EQ(0u, lines[i].rfind(kConfigKeys[i].key, 0)) << i << ": " << lines[i];
  // Fixed positions in the table: inserting a key ahead of one of them moves it.
  EXPECT_EQ("Min Frame Time 10", lines[142]);
  EXPECT_EQ("Language English", lines[91]);
  EXPECT_EQ("Server Pass ", lines[85]) << "an empty password stays empty";
  EXPECT_FALSE(std::filesystem::exists(keyFile_)) << "no key is made for empty passwords";
}

// Some fields hold a state of the current run and must not reach the file as they are. WriteConfig
// resets the two modes and restores the saved speedup value in gConfig itself, while Start
// Windowed is replaced in the written text alone.
TEST_F(ConfigTest, RunStatesAreNotSaved) {
  gConfig.kinecastMode = 3;
  gConfig.dialcastMode = 3;
  gConfig.mpSpeedupOpt = 0;
  gConfig.exolinkSavedSpeedup = 1;  // the user's value before an outside program changed it
  ASSERT_TRUE(WriteConfig(CfgPath()));
  EXPECT_EQ(0, gConfig.kinecastMode);
  EXPECT_EQ(0, gConfig.dialcastMode);
  EXPECT_EQ(1, gConfig.mpSpeedupOpt);
  const std::string text = testsupport::ReadFileText(CfgPath());
  EXPECT_NE(std::string::npos, text.find("\r\nKinecast Mode 0\r\n"));
  EXPECT_NE(std::string::npos, text.find("\r\nDialcast Mode 0\r\n"));
  EXPECT_NE(std::string::npos, text.find("\r\nMP Speedup Opt 1\r\n"));

  // A run mode without graphics starts windowed; the user's value is saved.
  for (const int32_t user : {0, 1}) {
    SetConfigDefaults();
    // The user's value has to be set before the forced start, which remembers it for the file and
    // then puts 1 in its place.
    gConfig.startWindowed = user;
    ForceStartWindowed();
    EXPECT_EQ(1, gConfig.startWindowed);
    ASSERT_TRUE(WriteConfig(CfgPath()));
    EXPECT_EQ(1, gConfig.startWindowed) << "it stays in force for the run";
    EXPECT_NE(std::string::npos,
              testsupport::ReadFileText(CfgPath()).find("\r\nStart Windowed " + std::to_string(user) + "\r\n"));
  }
}

// Writes three passwords of 7, 6 and 15 characters and checks that none is readable in the file,
// that all have the same written length, and that they come back in full.
TEST_F(ConfigTest, PasswordsAreWrittenProtectedAndReadBack) {
  std::strcpy(gConfig.serverPass, "hunter2");
  std::strcpy(gConfig.gamePass, "s3cret");
  std::strcpy(gConfig.gameAdmin, "adm1n-pass-1234");  // 15 characters, the most a field holds
  ASSERT_TRUE(WriteConfig(CfgPath()));
  const std::string text = testsupport::ReadFileText(CfgPath());
  for (const char* plain : {"hunter2", "s3cret", "adm1n-pass"}) EXPECT_EQ(std::string::npos, text.find(plain));
  std::vector<size_t> lengths;
  for (const char* key : {"Server Pass ", "Game Pass ", "Game Admin "}) {
    size_t at = text.find(std::string("\r\n") + key);
    ASSERT_NE(std::string::npos, at) << key;
    // Skips the CR LF that was part of the search text, and then the key, to reach the first
    // character of the value.
    size_t value = at + 2 + std::strlen(key);
    EXPECT_EQ(0u, text.compare(value, std::strlen(kProtectedPrefix), kProtectedPrefix)) << key;
    lengths.push_back(text.find("\r\n", value) - value);
  }
  EXPECT_EQ(lengths[0], lengths[1]) << "the protected form does not tell the length";
  EXPECT_EQ(lengths[0], lengths[2]);

  struct stat st;
  ASSERT_EQ(0, ::stat(keyFile_.c_str(), &st));
  // Owner access alone, for the key file and below for its folder: sealing must create both
  // without rights for group or others.
  EXPECT_EQ(0600u, st.st_mode & 0777);
  EXPECT_EQ(0, ::stat((dir_ / "home/.config/vantrel").c_str(), &st));
  EXPECT_EQ(0700u, st.st_mode & 0777);

  SetConfigDefaults();
  ASSERT_TRUE(ReadConfig(CfgPath()));
  EXPECT_STREQ("hunter2", gConfig.serverPass);
  EXPECT_STREQ("s3cret", gConfig.gamePass);
  EXPECT_STREQ("adm1n-pass-1234", gConfig.gameAdmin);
}

// Values without a valid seal are taken as plain text and cut to 15 characters, so older files
// keep working. A value that has the sealed form but cannot be opened with the current key gives
// an empty password.
TEST_F(ConfigTest, PasswordReaderAcceptsOldPlainValuesAndRefusesForeignForms) {
  std::string sealedByOther;
  {
    // A second guard on the same variable: it remembers the fixture's path and puts it back at the
    // end of the block, so "mine" below is sealed with the fixture's key again.
    EnvVar other("VTL_SECRET_KEY_FILE");
    other.Set((dir_ / "other.key").c_str());
    ASSERT_TRUE(ProtectText("theirs", 16, sealedByOther));
  }
  std::string sealed;
  ASSERT_TRUE(ProtectText("mine", 16, sealed));
  std::string tampered = sealed;
  // Changes one character near the end and keeps the length, so the value still looks sealed and
  // has to fail when it is opened. Choosing between A and B makes sure it really changes.
  tampered[tampered.size() - 3] = tampered[tampered.size() - 3] == 'A' ? 'B' : 'A';
  struct Case {
    std::string value;
    std::string want;
  } cases[] = {
      {"oldplain", "oldplain"},
      {"1234567890123456789", "123456789012345"},
      {sealed, "mine"},
      {sealedByOther, ""},
      {tampered, ""},
      {std::string(kProtectedPrefix) + "%%%", std::string(kProtectedPrefix) + "%%%"},  // short: a plain value
      {kProtectedPrefix, ""},  // the prefix alone: no password
      {std::string(kProtectedPrefix) + "not-base64-and-long", ""},
  };
  for (const Case& c : cases) {
    ReadText("Game Pass " + c.value + "\nShow FPS 2");
    EXPECT_EQ(c.want, std::string(gConfig.gamePass)) << c.value;
    EXPECT_EQ(2, gConfig.showFps) << "the next line is still read after " << c.value;
  }
}

// A key file that others may read is not used, neither for opening nor for sealing.
TEST_F(ConfigTest, KeyFileNotPrivateIsRefused) {
  std::string sealed;
  // Sealing creates the key file, so it must come before the chmod.
  ASSERT_TRUE(ProtectText("pw", 16, sealed));
  ASSERT_EQ(0, ::chmod(keyFile_.c_str(), 0644));
  std::string plain;
  EXPECT_FALSE(UnprotectText(sealed, plain));
  EXPECT_TRUE(plain.empty());
  std::strcpy(gConfig.serverPass, "pw");
  // The write as a whole still succeeds; the password alone is left blank.
  ASSERT_TRUE(WriteConfig(CfgPath()));
  EXPECT_NE(std::string::npos, testsupport::ReadFileText(CfgPath()).find("\r\nServer Pass \r\n"))
      << "a password that cannot be protected is not written at all";
}

// Losing access to the key must not destroy a password that is already stored. The reader keeps
// the sealed text it could not open, and the writer puts it back until the key is available again.
TEST_F(ConfigTest, StoredPasswordIsKeptWhenNoKeyCanBeMadeOrRead) {
  std::strcpy(gConfig.gamePass, "hostpass");
  ASSERT_TRUE(WriteConfig(CfgPath()));
  const std::string text = testsupport::ReadFileText(CfgPath());
  // 12 is the length of the search text: CR LF and the ten characters of "Game Pass ".
  const size_t at = text.find("\r\nGame Pass ") + 12;
  const std::string stored = text.substr(at, text.find("\r\n", at) - at);
  ASSERT_EQ(0u, stored.rfind(kProtectedPrefix, 0));

  // No key file can be read or made (its folder cannot be created).
  testsupport::WriteFileText(dir_ / "blocker", "a file, not a folder");
  keyEnv_.Set((dir_ / "blocker/secret.key").c_str());
  SetConfigDefaults();
  // Reading succeeds although one password cannot be opened; the field is simply empty.
  ASSERT_TRUE(ReadConfig(CfgPath()));
  EXPECT_STREQ("", gConfig.gamePass);
  EXPECT_EQ(stored, Written("Game Pass ")) << "the value that could not be opened is written back";
  // A value changed in memory cannot be sealed either: the stored one stays,
  // never the new one in clear.
  std::strcpy(gConfig.gamePass, "newpass");
  EXPECT_EQ(stored, Written("Game Pass "));
  ASSERT_TRUE(WriteConfig(CfgPath()));
  EXPECT_EQ(std::string::npos, testsupport::ReadFileText(CfgPath()).find("newpass"));

  // With the key back, the password is there.
  keyEnv_.Set(keyFile_.c_str());
  SetConfigDefaults();
  ASSERT_TRUE(ReadConfig(CfgPath()));
  EXPECT_STREQ("hostpass", gConfig.gamePass);
}

// The order is the explicit variable, then XDG_CONFIG_HOME, then .config under HOME. The fixture's
// override has to be removed first, since it would hide the other two.
TEST_F(ConfigTest, KeyFileLocation) {
  EnvVar xdg("XDG_CONFIG_HOME");
  EnvVar home("HOME");
  keyEnv_.Set(nullptr);
  xdg.Set("/x/conf");
  home.Set("/h");
  EXPECT_EQ("/x/conf/vantrel/secret.key", SecretKeyFilePath());
  xdg.Set(nullptr);
  EXPECT_EQ("/h/.config/vantrel/secret.key", SecretKeyFilePath());
  keyEnv_.Set("/t/k");
  EXPECT_EQ("/t/k", SecretKeyFilePath());
}

// One path lies in a folder that does not exist, the other is itself a folder. Both writes must
// return false, and the existing cfg.txt beside them must keep its content.
TEST_F(ConfigTest, FailedWriteIsReported) {
  testsupport::WriteFileText(CfgPath(), "Show FPS 2\r\n");
  std::filesystem::create_directory(dir_ / "cfg_folder");
  const std::string cases[] = {dir_ / "no_such_folder/cfg.txt", dir_ / "cfg_folder"};
  for (const std::string& path : cases) EXPECT_FALSE(WriteConfig(path)) << path;
  EXPECT_EQ("Show FPS 2\r\n", testsupport::ReadFileText(CfgPath()));
}

// The stored update mode counts only if the file carries the current version, and the version line
// may come after it. Otherwise the mode is 1. Values above 255 are cut to 255.
TEST_F(ConfigTest, UpdateConfigFollowsTheVersion) {
  const std::string current = std::string("Version ") + gVersionText + "\n";
  struct Case {
    std::optional<std::string> file;
    int want;
  } cases[] = {
      {std::nullopt, 1},
      {"Version 0.5A\nUpdate 0", 1},
      {"Update 0", 1},
      {current + "Update 0", 0},
      {"Update 7\n" + current, 7},
      {current + "Update 300", 255},
      {current, 1},
  };
  for (const Case& c : cases) {
    const std::string path = dir_ / "update_cfg.txt";
    // Removes what the previous case wrote, so that the case without a file really has none.
    std::filesystem::remove(path);
    if (c.file) testsupport::WriteFileText(path, *c.file);
    // A value that no case expects, so a Read that leaves the variable alone is noticed.
    gUpdateMode = 99;
    EXPECT_EQ(c.file.has_value(), UpdateConfig::Read(path));
    EXPECT_EQ(c.want, gUpdateMode) << c.file.value_or("(no file)");
  }
}

TEST_F(ConfigTest, PitStrategyDefaults) {
  // None of these numbers is 50 or 30, so the fuel and tyre checks below cannot pass on leftovers.
  gConfig.pit = PitStrategy{1, 2, 3, 0};
  ResetPitStrategyDefaults();
  EXPECT_EQ(50, gConfig.pit.fuelStart);
  EXPECT_EQ(30, gConfig.pit.fuelPit);
  EXPECT_EQ(30, gConfig.pit.tyreLimit);
  EXPECT_EQ(1, gConfig.pit.strategy);
}

}  // namespace
