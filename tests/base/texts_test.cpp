/*
 * Checks the table of translatable texts and the language files that are loaded over it. The plain
 * tests look at the table and its lookups; the LanguageFiles tests write small files, load them
 * and read the results back through the slots. Slots, the language buffer and the current and
 * fallback names are globals shared by the whole program, so the fixture resets them around its
 * tests. The loader works with paths relative to the working directory, which is why the fixture
 * also moves that.
 */
#include "base/texts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "base/debuglog.h"
#include "support/test_support.h"

namespace {

using testsupport::TempDir;

// Moves the process to another working directory for its lifetime. The initialiser of old runs
// before the constructor's body, so it holds the folder that was current before the change.
struct CwdGuard {
  std::string old = std::filesystem::current_path().string();
  explicit CwdGuard(const std::string& dir) { std::filesystem::current_path(dir); }
  ~CwdGuard() { std::filesystem::current_path(old); }
};

// A data folder with data/language in a fresh temporary folder, made the
// working directory; texts reset to English before and after.
class LanguageFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir_ / "data/language");
    // From here on relative paths such as data/language or deb.log lead into the temporary folder,
    // so the folder must exist first.
    cwd_ = std::make_unique<CwdGuard>(dir_.path());
    ResetTexts();
    // A zero in the first byte makes the name an empty string, so a language selected by one test
    // is not still current in the next.
    gCurrentLanguage[0] = 0;
    gFallbackLanguage[0] = 0;
  }
  void TearDown() override {
    ResetTexts();
    gCurrentLanguage[0] = 0;
    gFallbackLanguage[0] = 0;
    // Leaves the temporary folder before dir_ is destroyed; some platforms refuse to remove a
    // folder that is still the working directory.
    cwd_.reset();
  }
  void WriteLanguage(const std::string& name, const std::string& bytes) {
    testsupport::WriteFileText(dir_ / ("data/language/" + name + ".txt"), bytes);
  }
  // Tells a text that was read from a file from an English one with the same characters, by asking
  // whether the pointer lies within the loaded bytes. The end of the buffer is excluded.
  bool InBuffer(const char* p) const {
    return !gLanguageBuffer.empty() && p >= gLanguageBuffer.data() &&
           p < gLanguageBuffer.data() + gLanguageBuffer.size();
  }
  // Compares pointers, not characters: a slot counts as English only when it points at the table's
  // own text, so a loaded copy with equal letters gives false.
  bool AllEnglish() const {
    for (const TranslatedText& e : gTranslations) {
      if (*e.slot != e.english) return false;
    }
    return true;
  }

  TempDir dir_;
  // Declared after dir_, so it is destroyed before it even when TearDown did not run.
  std::unique_ptr<CwdGuard> cwd_;
  TextsMessages messages_;
};

TEST(TranslationTable, ShapeKeysAndLengths) {
  // The entry count is pinned with ASSERT because the loop below and the sums of the prefix counts
  // depend on it.
  ASSERT_EQ(kTranslationCount, 1575);
  std::set<std::string> keys;
  std::map<std::string, int> prefixes;
  const std::set<int> lengthClasses = {4, 8, 12, 16, 20, 24, 32, 36, 40, 48, 52, 60, 64, 80, 84, 96, 120};
  std::set<int> reasonIndices;
  for (int i = 0; i < kTranslationCount; ++i) {
    const TranslatedText& e = gTranslations[i];
    const std::string key = e.key;
    // The length must hold before the checks below, which read key[0] to key[2] and pass 11 to
    // FindTextByKey.
    ASSERT_EQ(key.size(), 11u) << key;
    EXPECT_TRUE(keys.insert(key).second) << "duplicate " << key;
    const bool header = key.compare(0, 3, "tx_") == 0;
    // A key begins with "tx_" or with a digit, a small letter and an underscore, such as "3a_".
    EXPECT_TRUE(header || (key[0] >= '0' && key[0] <= '9' && key[1] >= 'a' && key[1] <= 'z' && key[2] == '_'))
        << key;
    ++prefixes[key.substr(0, 3)];
    EXPECT_TRUE(lengthClasses.count(e.maxLength)) << key;
    // The lookup has to lead back to the entry's own index, so an index from FindTextByKey can be
    // used directly on gTranslations.
    EXPECT_EQ(FindTextByKey(e.key, 11), i) << key;
    if (i < kFirstReasonEntry) {
      ASSERT_NE(e.english, nullptr) << key;
      // maxLength counts the terminating zero, hence "less than": a limit of 32 leaves 31
      // characters.
      EXPECT_LT(strlen(e.english), e.maxLength) << key;
      EXPECT_EQ(e.slot, &gTextSlots[i]) << key;
    } else {
      EXPECT_EQ(e.maxLength, 64) << key;
      // Two entries with one reason index would share a slot, and the later translation would
      // overwrite the earlier one.
      EXPECT_TRUE(reasonIndices.insert(e.reasonIndex).second) << key;
      EXPECT_LT(strlen(gReasonTexts[e.reasonIndex]), 64u) << key;
    }
  }
  // The seven counts add up to the 1575 entries, so a key with another prefix cannot slip in
  // unnoticed.
  EXPECT_EQ(prefixes, (std::map<std::string, int>{{"3a_", 929}, {"3g_", 438}, {"3h_", 130}, {"3b_", 42},
                                                  {"3e_", 19}, {"3d_", 14}, {"tx_", 3}}));
  // Reason indices 0..54 without 5, 9, 12, 23, 24, 27, 28, 29.
  std::set<int> expected;
  for (int r = 0; r < kReasonCount; ++r) expected.insert(r);
  // With indices 0 to 54 and eight of them unused, 47 reason entries remain at the end of the
  // table.
  for (int unused : {5, 9, 12, 23, 24, 27, 28, 29}) expected.erase(unused);
  EXPECT_EQ(reasonIndices, expected);
  // A key is matched whole and with its case: ten of the eleven characters find nothing, and
  // neither does the key in capitals.
  EXPECT_EQ(FindTextByKey("3a_tit_ban", 10), -1);
  EXPECT_EQ(FindTextByKey("3A_TIT_BANS", 11), -1);
}

TEST(TranslationTable, QuotedTextsAndHeaderEntries) {
  ResetTexts();
  // A max of 0 means that the case checks only the text and leaves the limit open.
  struct Case { TextId id; uint8_t max; const char* text; } cases[] = {
      {TX_tx_codepage, 8, "1252"},
      {TX_tx_langname, 24, "English"},
      {TX_tx_noun_adj, 4, "an"},
      {TX_3a_tit_bans, 32, "Ban Editor"},
      {TX_3a_nocrtfil, 64, "Could not create file :"},
      {TX_3a_cnocolon, 64, "Could not open file :"},
      {TX_3a_filenohc, 64, "File failed header check :"},
      {TX_3a_latervfl, 64, "File was created by a later version :"},
      {TX_3h_s_coln_s, 8, "%s : %s"},
      {TX_3h_n_coln_s, 12, "%s^8 : %s"},
      {TX_3a_etn_4cyl, 16, " 4"},
      {TX_3a_trbochrg, 20, " turbocharged"},
      {TX_3a_spcpres1, 32, " (press 1)"},
      {TX_3a_newvalfx, 0, "Enter new value for %s"},
      {TX_3a_unkntype, 0, "unknown"},
      {TX_3g_wth_clou, 0, "Cloudy"},
      {TX_3a_racefull, 64, "Race is full"},
      {TX_3e_kbnoload, 64, "Could not load file"},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(Tx(c.id), c.text) << gTranslations[c.id].key;
    if (c.max) {
      EXPECT_EQ(gTranslations[c.id].maxLength, c.max) << gTranslations[c.id].key;
    }
  }
  // A TextId is also the index of its entry in gTranslations. The first, third and last are pinned
  // here, since an entry added to only one of the two lists would shift the texts after it.
  EXPECT_EQ(TX_tx_codepage, 0);
  EXPECT_EQ(TX_tx_noun_adj, 2);
  EXPECT_EQ(TX_3g_pplracin, kTranslationCount - 1);
  // Exactly these twenty English texts begin with a blank.
  const std::set<std::string> blankLed = {
      "3a_hlvcthis", "3a_hlvcnext", "3a_hlvcstlp", "3a_hlvcmodi", "3a_clikjoin", "3a_trbochrg", "3a_etl_inli",
      "3a_etl_flat", "3a_etl_veng", "3a_etn_qcyl", "3a_etn_1cyl", "3a_etn_2cyl", "3a_etn_3cyl", "3a_etn_4cyl",
      "3a_etn_5cyl", "3a_etn_6cyl", "3a_etn_8cyl", "3a_etn10cyl", "3a_etn12cyl", "3a_spcpres1"};
  std::set<std::string> found;
  for (const TranslatedText& e : gTranslations) {
    // These texts need care because a language file has one blank between key and text. The loader
    // has to know from the English text that this blank belongs to the translation as well.
    if (e.english[0] == ' ') found.insert(e.key);
  }
  EXPECT_EQ(found, blankLed);
}

TEST(TranslationTable, ReasonEntriesAndLookups) {
  ResetTexts();
  ResetTexts();  // a second reset keeps the links
  EXPECT_STREQ(ReasonEnglish(0), "Host is full");
  EXPECT_STREQ(ReasonEnglish(33), "Race is full");
  EXPECT_STREQ(ReasonEnglish(51), "Could not load file");
  EXPECT_STREQ(ReasonEnglish(54), "Some people are still racing");
  for (int unused : {5, 9, 12, 23, 24, 27, 28, 29}) {
    // An unused index gives an empty string, not null, so the result can be printed without a
    // check; only the entry pointer is null.
    EXPECT_STREQ(ReasonEnglish(unused), "") << unused;
    EXPECT_EQ(gReasonEntries[unused], nullptr) << unused;
  }
  // Indices just outside 0 to 54 give the empty text too.
  EXPECT_STREQ(ReasonText(-1), "");
  EXPECT_STREQ(ReasonText(55), "");
  ASSERT_NE(gReasonEntries[33], nullptr);
  EXPECT_STREQ(gReasonEntries[33]->key, "3a_racefull");
  EXPECT_EQ(gReasonEntries[33]->slot, &gReasonSlots[33]);
  // The slot of a reason entry lies in gReasonSlots, so Tx by id and ReasonText by index read the
  // same pointer and a translation reaches both.
  EXPECT_EQ(TxSlot(TX_3a_racefull), &gReasonSlots[33]);
  EXPECT_EQ(FindReasonIndex("Race is full"), 33);
  EXPECT_EQ(FindReasonIndex("race is full"), -1);  // case matters
  EXPECT_EQ(FindReasonIndex(""), -1);              // unused indices never match
  // "Ban Editor" is in the table but is no reason, so the search covers the reason texts only.
  EXPECT_EQ(FindReasonIndex("Ban Editor"), -1);
}

TEST_F(LanguageFiles, LinesReplaceSlotsAndTooLongTextsAreRefused) {
  // The file mixes "\r\n", "\n" and a lone "\r" as line ends; all three have to end a line. The
  // zero bytes are added as a std::string of given length because a literal would stop at the
  // first one.
  WriteLanguage("Test",
                "tx_codepage 1250\r\n"
                "3a_tit_sply Einzelspieler\r\n"
                "3a_exit_btn\n"                              // the key alone: nothing
                "3a_next_btn \r"                              // key and blank: empty text
                "3a_etn_4cyl 4\n"                             // leading blank restored
                "3a_etn_5cyl  fuenf\n"                        // its own blank is kept
                "3a_tit_bans " + std::string(31, 'k') + "\n"  // 31 of 32 accepted
                "3a_tit_bans " + std::string(32, 'c') + "\n"  // 32: refused by 1, the 31 stay
                "3a_small_no first\n3a_small_no second\n"     // the later line wins
                "3A_SMALLYES ja\n"                            // keys are exact
                "zz_unknown_ what\n\n\r\n" +
                std::string(2, '\0') +                       // zero bytes between lines
                "3a_racefull Rennen ist voll\n");
  // Refused or unknown lines do not make the load fail; the other lines still take effect.
  ASSERT_TRUE(LoadLanguage("Test", &messages_));
  EXPECT_STREQ(Tx(TX_tx_codepage), "1250");
  EXPECT_STREQ(Tx(TX_3a_tit_sply), "Einzelspieler");
  EXPECT_STREQ(Tx(TX_3a_exit_btn), "exit");
  EXPECT_STREQ(Tx(TX_3a_next_btn), "");
  // The empty text is a real translation from the file: its slot points into the buffer and not at
  // some default.
  EXPECT_TRUE(InBuffer(Tx(TX_3a_next_btn)));
  EXPECT_STREQ(Tx(TX_3a_etn_4cyl), " 4");
  EXPECT_STREQ(Tx(TX_3a_etn_5cyl), " fuenf");
  // 31 characters and the zero fill the 32 bytes exactly. The next line needs 33, is refused by 1
  // and leaves the slot as the line before set it.
  EXPECT_EQ(Tx(TX_3a_tit_bans), std::string(31, 'k'));
  EXPECT_STREQ(Tx(TX_3a_small_no), "second");
  EXPECT_STREQ(Tx(TX_3a_smallyes), "yes");
  EXPECT_STREQ(Tx(TX_3a_racefull), "Rennen ist voll");
  EXPECT_STREQ(ReasonText(33), "Rennen ist voll");
  // The English reason stays available beside the translation.
  EXPECT_STREQ(ReasonEnglish(33), "Race is full");
  // Only the text that is too long is reported; unknown keys, a key in capitals and a key without
  // a text pass silently.
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].text, "Too long : 3a_tit_bans (by 1)");
  EXPECT_EQ(messages_[0].red, 255);
  EXPECT_EQ(messages_[0].green, 210);
  EXPECT_EQ(messages_[0].blue, 160);
  // The leading blank counts: " 123456789012345" is 16 characters, limit 16.
  messages_.clear();
  WriteLanguage("Blank", "3a_etn_4cyl 123456789012345\n");
  SelectLanguage("Blank", &messages_);
  EXPECT_STREQ(Tx(TX_3a_etn_4cyl), " 4");
  ASSERT_EQ(messages_.size(), 1u);
  // The 15 digits would fit, but the restored blank makes 16 characters and the zero 17, one more
  // than the limit.
  EXPECT_EQ(messages_[0].text, "Too long : 3a_etn_4cyl (by 1)");
}

// Code formats with these texts: a translation whose conversions differ in
// kind or order from the English text's is refused and logged by its key.
TEST_F(LanguageFiles, TranslationsWithOtherConversionsAreRefused) {
  gLogFileName[0] = 0;  // the lines go to deb.log of the fresh folder
  WriteLanguage("Fmt",
                "3h_s_coln_s %s%s%n\n"                                   // one more, and a write
                "3g_refl_f_x Nachgetankt : %s Liter\n"                   // another kind
                "3a_rmvxbadc %d entfernt\n"                              // another kind
                "3a_trqnmlbr Couple : %+.1f Nm (%.0f lbft) a %.0f t/min\n"  // other precision: kept
                "3a_tit_sply Einzelspieler 100%%\n");                    // "%%" is no conversion
  ASSERT_TRUE(LoadLanguage("Fmt", &messages_));
  EXPECT_STREQ(Tx(TX_3h_s_coln_s), "%s : %s");
  EXPECT_STREQ(Tx(TX_3g_refl_f_x), "Finished refuelling : %.1f litres");
  EXPECT_STREQ(Tx(TX_3a_rmvxbadc), "removed %s^8 (bad connection)");
  // The sign flag and the precision may differ from the English text, because they do not change
  // the type of argument that is read.
  EXPECT_STREQ(Tx(TX_3a_trqnmlbr), "Couple : %+.1f Nm (%.0f lbft) a %.0f t/min");
  EXPECT_STREQ(Tx(TX_3a_tit_sply), "Einzelspieler 100%%");
  // Refused conversions go to the log only, unlike texts that are too long, which go to the
  // messages.
  EXPECT_TRUE(messages_.empty());
  EXPECT_EQ(testsupport::ReadFileText("deb.log"),
            "Translation refused : 3h_s_coln_s (its conversions differ from the English text)\n"
            "Translation refused : 3g_refl_f_x (its conversions differ from the English text)\n"
            "Translation refused : 3a_rmvxbadc (its conversions differ from the English text)\n");
}

TEST_F(LanguageFiles, OnlyTheFirst127CharactersOfALineCount) {
  const std::string text(188, 'x');  // 11 + 1 + 188 = 200 characters
  WriteLanguage("Long", "3h_tip_pesc " + text + "\n3a_tit_bans short\n");
  ASSERT_TRUE(LoadLanguage("Long", &messages_));
  // 127 characters less 11 for the key and 1 for the blank leave 115.
  EXPECT_EQ(Tx(TX_3h_tip_pesc), std::string(115, 'x'));
  // The remaining characters of the long line are skipped up to its end, so they are not taken for
  // a new line and the next key is still found.
  EXPECT_STREQ(Tx(TX_3a_tit_bans), "short");
  EXPECT_TRUE(messages_.empty());
}

TEST_F(LanguageFiles, EnglishFileRoundTrip) {
  ASSERT_TRUE(CreateEnglishFile(&messages_));
  EXPECT_TRUE(messages_.empty());  // no duplicate, nothing too long
  const std::string file = testsupport::ReadFileText(dir_ / "data/language/English.txt");
  // The heading takes 34 characters and the two line ends 4, which gives the 38 compared here.
  EXPECT_EQ(file.compare(0, 38, "English.txt - Generated by Vantrel\r\n\r\n"), 0);
  // The English text " 4" begins with a blank, and that blank serves as the separator. With a
  // second one the text would come back as "  4".
  EXPECT_NE(file.find("\r\n3a_etn_4cyl 4\r\n"), std::string::npos);
  EXPECT_NE(file.find("\r\n3a_nocrtfil Could not create file :\r\n"), std::string::npos);
  EXPECT_NE(file.find("\r\n3g_pplracin Some people are still racing\r\n"), std::string::npos);
  size_t lines = 0;
  for (size_t p = 0; (p = file.find("\r\n", p)) != std::string::npos; p += 2) ++lines;
  // One line for an entry, plus the heading and the empty line below it: 1577 line ends.
  EXPECT_EQ(lines, static_cast<size_t>(kTranslationCount) + 2);
  EXPECT_EQ(file.find('\n', 0), file.find("\r\n") + 1);  // no bare line feeds before the first line end

  // Read back as a language: every slot now points into the loaded file and
  // holds the same text as the table.
  testsupport::WriteFileText(dir_ / "data/language/Copy.txt", file);
  ASSERT_TRUE(LoadLanguage("Copy", &messages_));
  EXPECT_TRUE(messages_.empty());
  for (const TranslatedText& e : gTranslations) {
    // Equal text alone would prove nothing, since the slots held it before the load; the pointer
    // shows that the file was used.
    EXPECT_TRUE(InBuffer(*e.slot)) << e.key;
    EXPECT_STREQ(*e.slot, e.english) << e.key;
  }
  // Freeing the file puts every slot back on its English text.
  FreeLanguages();
  EXPECT_TRUE(gLanguageBuffer.empty());
  EXPECT_TRUE(AllEnglish());
}

TEST_F(LanguageFiles, EnglishFileThatCannotBeCreated) {
  // The function does not create a missing folder; it reports the failure in one message and
  // returns false.
  std::filesystem::remove_all(dir_ / "data/language");
  EXPECT_FALSE(CreateEnglishFile(&messages_));
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].text, "Could not create English file");
  EXPECT_EQ(messages_[0].red, 250);
  EXPECT_EQ(messages_[0].green, 140);
  EXPECT_EQ(messages_[0].blue, 120);
}

TEST_F(LanguageFiles, BadFilesAreRefusedWithoutHarm) {
  std::string junk;
  uint32_t x = 12345;
  for (int i = 0; i < 4096; ++i) {
    // A linear congruential generator with a fixed start gives the same junk on each run. Unsigned
    // arithmetic wraps by definition, and the top byte is taken because the low bits of such a
    // generator repeat quickly.
    x = x * 1103515245u + 12345u;
    junk += static_cast<char>(x >> 24);
  }
  struct Case { const char* name; std::string bytes; } cases[] = {
      {"Empty", ""},
      {"Truncated", "3a_tit_ba"},
      {"KeyOnly", "3a_tit_bans"},
      {"NoKeys", "This file has no keys at all\r\nand a second line of words\r\n"},
      {"Junk", junk},
      {"Zeros", std::string(300, '\0')},
  };
  for (const Case& c : cases) {
    ResetTexts();
    messages_.clear();
    WriteLanguage(c.name, c.bytes);
    // A file that can be opened counts as loaded even when it is empty or holds no usable line;
    // false is kept for files that cannot be read.
    EXPECT_TRUE(LoadLanguage(c.name, &messages_)) << c.name;
    EXPECT_TRUE(AllEnglish()) << c.name;
    EXPECT_TRUE(messages_.empty()) << c.name;
    for (const TranslatedText& e : gTranslations) EXPECT_LT(strlen(*e.slot), e.maxLength) << c.name;
  }
  // A missing file: the load-error line, the texts stay as they are.
  ResetTexts();
  messages_.clear();
  EXPECT_FALSE(LoadLanguage("Nope", &messages_));
  ASSERT_EQ(messages_.size(), 1u);
  // The message shows the path with backslashes, whatever separator the platform uses on disk.
  EXPECT_EQ(messages_[0].text, "Could not load file : ^Ldata\\language\\Nope.txt");
  EXPECT_EQ(messages_[0].red, 250);
  EXPECT_TRUE(AllEnglish());
}

TEST_F(LanguageFiles, NamesThatAreNotPlainFileNamesAreRefused) {
  // This file and the one with the long name really exist, so the loads below fail because of the
  // name and not because nothing is there.
  testsupport::WriteFileText(dir_ / "data/secret.txt", "3a_tit_bans stolen\n");
  const std::string tooLong(32, 'a');
  WriteLanguage(tooLong, "3a_tit_bans long\n");
  for (const std::string& name : {std::string("..\\secret"), std::string("../secret"), tooLong, std::string()}) {
    messages_.clear();
    EXPECT_FALSE(LoadLanguage(name.c_str(), &messages_)) << name;
    EXPECT_EQ(messages_.size(), 1u) << name;
    EXPECT_STREQ(Tx(TX_3a_tit_bans), "Ban Editor") << name;
  }
  SelectLanguage("..\\secret", &messages_);
  // A refused name does not become current, unlike a plain name whose file is missing, as
  // "Deutsch" in the next test.
  EXPECT_STREQ(gCurrentLanguage, "");
  EXPECT_STREQ(Tx(TX_3a_tit_bans), "Ban Editor");
}

TEST_F(LanguageFiles, SelectLanguageAndFallbacks) {
  WriteLanguage("Portuguese", "3a_tit_bans Editor de banimentos\n");
  SelectLanguage("Portuguese", &messages_);
  EXPECT_STREQ(gCurrentLanguage, "Portuguese");
  // Some languages bring a second one to fall back on: Portuguese has Brazilian, Serbian has
  // Croatian.
  EXPECT_STREQ(gFallbackLanguage, "Brazilian");
  EXPECT_STREQ(Tx(TX_3a_tit_bans), "Editor de banimentos");
  // A language without a record of its own file still becomes current.
  SelectLanguage("Deutsch", &messages_);
  EXPECT_STREQ(gCurrentLanguage, "Deutsch");
  EXPECT_STREQ(gFallbackLanguage, "");
  // The Portuguese text is gone although no Deutsch file replaced it, so texts of two languages do
  // not mix.
  EXPECT_STREQ(Tx(TX_3a_tit_bans), "Ban Editor");
  ASSERT_EQ(messages_.size(), 1u);  // the Deutsch file is missing
  SelectLanguage("Serbian", &messages_);
  EXPECT_STREQ(gFallbackLanguage, "Croatian");
  SelectLanguage("english", &messages_);
  // English is recognised in any case and is stored as an empty current name.
  EXPECT_STREQ(gCurrentLanguage, "");
  EXPECT_STREQ(gFallbackLanguage, "");
  EXPECT_TRUE(AllEnglish());
  EXPECT_TRUE(LoadLanguage("ENGLISH", &messages_));  // nothing is read for English
  EXPECT_TRUE(gLanguageBuffer.empty());
}

TEST_F(LanguageFiles, LanguageHeaderForTheLanguageList) {
  const uint16_t withCyrillic[] = {1252, 1250, 1254, 1257, 932, 1251, 1253};
  const uint16_t withoutCyrillic[] = {1252, 1250, 1254};
  const uint16_t duplicates[] = {1251, 1250, 1251};
  char name[kLanguageNameSize];
  WriteLanguage("Russian", "English.txt - header\r\n\r\ntx_codepage 1251\r\ntx_langname Russian\r\n");
  // The code page is searched in the given table and its index picks the escape: 1251 stands at
  // index 5, which gives "^C".
  ASSERT_TRUE(ReadLanguageHeader("Russian", name, withCyrillic, 7, &messages_));
  EXPECT_STREQ(name, "^CRussian");
  ASSERT_TRUE(ReadLanguageHeader("Russian", name, withoutCyrillic, 3, &messages_));
  // A code page that is not in the table is no error; the name just gets no escape.
  EXPECT_STREQ(name, "Russian");
  ASSERT_TRUE(ReadLanguageHeader("Russian", name, duplicates, 3, &messages_));
  EXPECT_STREQ(name, "^TRussian");  // the last of equal tables counts
  // Here the name comes before the code page, so the order of the two lines does not matter.
  WriteLanguage("Latin", "tx_langname Latina\ntx_codepage 1252\n");
  ASSERT_TRUE(ReadLanguageHeader("Latin", name, withCyrillic, 7, &messages_));
  EXPECT_STREQ(name, "Latina");  // table 0: no escape
  EXPECT_TRUE(messages_.empty());

  // Long names are cut to the 32-byte field.
  const std::string longName(40, 'n');
  WriteLanguage("LongName", "tx_codepage 1251\ntx_langname " + longName + "\n");
  ASSERT_TRUE(ReadLanguageHeader("LongName", name, withCyrillic, 7, &messages_));
  // The escape counts towards the field: 2 + 29 characters and the zero make 32 bytes. Without an
  // escape 31 characters of the name fit. LoadLanguage would refuse such a text, while the header
  // reader cuts it.
  EXPECT_EQ(std::string(name), "^C" + std::string(29, 'n'));
  ASSERT_TRUE(ReadLanguageHeader("LongName", name, withoutCyrillic, 3, &messages_));
  EXPECT_EQ(std::string(name), std::string(31, 'n'));

  // Not both texts (or a code page 0): the display name is not written.
  strcpy(name, "unchanged");
  WriteLanguage("NoName", "tx_codepage 1251\ntx_langname \n");
  EXPECT_FALSE(ReadLanguageHeader("NoName", name, withCyrillic, 7, &messages_));
  // "abc" holds no number and counts as code page 0.
  WriteLanguage("NoPage", "tx_codepage abc\ntx_langname Name\n");
  EXPECT_FALSE(ReadLanguageHeader("NoPage", name, withCyrillic, 7, &messages_));
  // English gives false without a message, whereas the missing file below is reported.
  EXPECT_FALSE(ReadLanguageHeader("English", name, withCyrillic, 7, &messages_));
  EXPECT_STREQ(name, "unchanged");
  EXPECT_TRUE(messages_.empty());
  EXPECT_FALSE(ReadLanguageHeader("Missing", name, withCyrillic, 7, &messages_));
  EXPECT_EQ(messages_.size(), 1u);
  EXPECT_STREQ(name, "unchanged");
}

}  // namespace
