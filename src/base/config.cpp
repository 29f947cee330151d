/*
 * Loads, completes and saves the settings block gConfig and derives the user's language from the
 * locale. Both readers work in a fixed order: defaults first, so that a key absent from the text
 * keeps its default, then the parse, then FinishRead, which settles values that depend on other
 * keys, the running version or the locale. WriteConfig puts the user's own choices in place of
 * temporary run-time overrides before it saves. The update file is read separately, but its
 * version is checked by the same comparison.
 */
#include "base/config.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

#include "platform/files.h"

ConfigBlock gConfig;
int32_t gUpdateMode = 1;

namespace {

constexpr uint16_t kLangEnglishUs = 0x09 | 1 << 10;
constexpr int kPrimarySlovenian = 0x24;

// Languages offered for the user's default language: primary identifier,
// up to four sub-languages (unlisted ones are 0), and the language file name.
struct LanguageChoice {
  uint8_t primary;
  uint8_t sub[4];
  const char* name;
};

constexpr LanguageChoice kLanguageChoices[25] = {
    {7, {}, "Deutsch"},         {22, {2}, "Portuguese"},          {12, {}, "French"},
    {11, {}, "Suomi"},          {20, {}, "Norsk"},                {19, {}, "Nederlands"},
    {3, {}, "Catalan"},         {31, {}, "Turkish"},              {10, {}, "Castellano"},
    {16, {}, "Italiano"},       {6, {}, "Dansk"},                 {5, {}, "Czech"},
    {25, {}, "Russian"},        {37, {}, "Estonian"},             {26, {2, 3, 6, 7}, "Serbian"},
    {8, {}, "Greek"},           {21, {}, "Polski"},               {26, {1, 4}, "Croatian"},
    {14, {}, "Hungarian"},      {22, {1}, "Brazilian"},           {29, {}, "Swedish"},
    {27, {}, "Slovak"},         {86, {}, "Galego"},               {36, {}, "Slovenski"},
    {35, {}, "Belarussian"},
};

// Locale language codes and the primary language identifiers they stand for.
struct LocaleLanguage {
  const char* code;
  uint8_t primary;
};

constexpr LocaleLanguage kLocaleLanguages[] = {
    {"ca", 0x03}, {"cs", 0x05}, {"da", 0x06}, {"de", 0x07}, {"el", 0x08}, {"en", 0x09}, {"es", 0x0A},
    {"fi", 0x0B}, {"fr", 0x0C}, {"hu", 0x0E}, {"it", 0x10}, {"nl", 0x13}, {"nb", 0x14}, {"nn", 0x14},
    {"no", 0x14}, {"pl", 0x15}, {"pt", 0x16}, {"ru", 0x19}, {"hr", 0x1A}, {"sr", 0x1A}, {"bs", 0x1A},
    {"sk", 0x1B}, {"sv", 0x1D}, {"tr", 0x1F}, {"be", 0x23}, {"sl", 0x24}, {"et", 0x25}, {"gl", 0x56},
};

char gUpdateVersion[8];

constinit const KeyedTextKey kUpdateKeys[] = {
    TextKey("Version ", gUpdateVersion, ""),
    IntKey("Update ", &gUpdateMode, 0, 255, 1),
};

// The field may lack a terminator, so the comparison stops at its size. The length test rejects a
// running version too long to fit with its terminator, which could otherwise match on its first
// bytes alone.
bool SameVersion(const char* field, size_t size) {
  return std::strncmp(field, gVersionText, size) == 0 && std::strlen(gVersionText) < size;
}

// Dividing by 360 instead of 180 halves the angle while turning it into radians: 90 degrees gives
// 2 tan(45°) = 2.
float FovFactor(float degrees) {
  return static_cast<float>(2.0 * std::tan(static_cast<double>(degrees) * 3.14159265358979323846 / 360.0));
}

// Steps after the file: version change, derived values, language.
void FinishRead(bool fileRead) {
  ConfigBlock& c = gConfig;
  uint16_t userLang = UserDefaultLangId();
  if (fileRead) {
    if (!SameVersion(c.version, sizeof c.version)) c.windowedLink = 1;
    // Clearing the language here, before the test for an empty one below, makes this start choose
    // it again from the locale.
    if (std::strncmp(c.version, "0.5V", sizeof c.version) == 0 && (userLang & 0x3FF) == kPrimarySlovenian)
      std::memset(c.language, 0, sizeof c.language);
  }
  c.lodScale = 1.0f / c.mainLod;
  c.fovFactor = FovFactor(c.userFov);
  c.editorFovFactor = FovFactor(c.editorFov);
  // -1 lies outside the key's range 0..2 and marks a value the file did not supply. This has to
  // follow the parse, when "Auto Get Skins " is final.
  if (c.helmetSkins == -1) c.helmetSkins = c.autoGetSkins;
  if (c.language[0] == 0) {
    if (const char* name = LanguageForLangId(userLang)) {
      std::memset(c.language, 0, sizeof c.language);
      std::memcpy(c.language, name, std::min(std::strlen(name), sizeof c.language - 1));
    }
  } else if (strncasecmp(c.language, "English", sizeof c.language) == 0) {
    // The word "English" in the file means an explicit choice of the built-in texts, held in
    // memory as an empty name. Since this is the else branch, the locale cannot override it.
    std::memset(c.language, 0, sizeof c.language);
  }
  c.shadowTextureSize = c.shadowMode == 1 ? 32 : 64;
}

}  // namespace

void SetConfigDefaults() {
  KeyedTextFile::SetDefaults(kConfigKeys);
  gConfig.lodScale = 1.0f / gConfig.mainLod;
  gConfig.fovFactor = FovFactor(gConfig.userFov);
  gConfig.editorFovFactor = FovFactor(gConfig.editorFov);
  gConfig.shadowTextureSize = 64;
  gConfig.exolinkSavedSpeedup = -1;
  gConfig.userStartWindowed = -1;
}

void ForceStartWindowed() {
  // The test keeps a second call from saving the forced 1 as the user's own value.
  if (gConfig.userStartWindowed < 0) gConfig.userStartWindowed = gConfig.startWindowed;
  gConfig.startWindowed = 1;
}

bool ReadConfig(const std::string& programPath) {
  SetConfigDefaults();
  std::vector<uint8_t> data;
  bool read = plat::ReadWholeFile(programPath, data);
  if (read) KeyedTextFile::Parse(data.data(), data.size(), kConfigKeys);
  FinishRead(read);
  return read;
}

void ReadConfigText(const void* data, size_t size) {
  SetConfigDefaults();
  KeyedTextFile::Parse(data, size, kConfigKeys);
  FinishRead(true);
}

bool WriteConfig(const std::string& programPath) {
  ConfigBlock& c = gConfig;
  if (c.exolinkSavedSpeedup >= 0) {
    c.mpSpeedupOpt = c.exolinkSavedSpeedup;
    c.exolinkSavedSpeedup = -1;
  }
  // 3 marks a mode set from outside for this run and exceeds the key's range 0..2, so it is reset
  // and not saved.
  if (c.kinecastMode == 3) c.kinecastMode = 0;
  if (c.dialcastMode == 3) c.dialcastMode = 0;
  // The run mode's own choice stays in force for the rest of the run.
  const int32_t running = c.startWindowed;
  if (c.userStartWindowed >= 0) c.startWindowed = c.userStartWindowed;
  const bool written = KeyedTextFile::Write(programPath, kConfigKeys);
  c.startWindowed = running;
  return written;
}

void ResetPitStrategyDefaults() { gConfig.pit = PitStrategy{50, 30, 30, 1}; }

uint16_t LangIdFromLocale(const char* locale) {
  if (!locale) return kLangEnglishUs;
  // language[_territory][.codeset][@modifier]
  std::string s(locale);
  std::string modifier;
  // The modifier is taken off first, because it follows the codeset: cutting "sr_RS.UTF-8@latin"
  // at the dot first would lose "latin".
  if (size_t at = s.find('@'); at != std::string::npos) {
    modifier = s.substr(at + 1);
    s.resize(at);
  }
  if (size_t dot = s.find('.'); dot != std::string::npos) s.resize(dot);
  std::string lang = s, territory;
  if (size_t us = s.find('_'); us != std::string::npos) {
    lang = s.substr(0, us);
    territory = s.substr(us + 1);
  }
  int primary = -1;
  for (const LocaleLanguage& l : kLocaleLanguages)
    if (strcasecmp(lang.c_str(), l.code) == 0) primary = l.primary;
  if (primary < 0) return kLangEnglishUs;
  int sub = 1;
  bool latin = strcasecmp(modifier.c_str(), "latin") == 0;
  bool bosnia = strcasecmp(territory.c_str(), "BA") == 0;
  if (lang == "pt") sub = strcasecmp(territory.c_str(), "BR") == 0 ? 1 : 2;
  if (lang == "hr") sub = bosnia ? 4 : 1;
  // For "sr_RS@latin" the sub-language is 2, giving 0x1A | 2 << 10 = 0x081A; without the modifier
  // it is 3, giving 0x0C1A.
  if (lang == "sr") sub = bosnia ? (latin ? 6 : 7) : (latin ? 2 : 3);
  if (lang == "bs") sub = latin || modifier.empty() ? 5 : 8;
  return static_cast<uint16_t>(primary | sub << 10);
}

uint16_t UserDefaultLangId() {
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(var);
    if (v && *v) return LangIdFromLocale(v);
  }
  return kLangEnglishUs;
}

const char* LanguageForLangId(uint16_t langId) {
  int primary = langId & 0x3FF;
  int sub = (langId >> 10) & 0x3F;
  const char* best = nullptr;
  int bestScore = 0;
  for (const LanguageChoice& c : kLanguageChoices) {
    if (c.primary != primary) continue;
    // A matching primary language scores 1, a listed sub-language 2, and a tie keeps the earlier
    // row. So 0x0416 picks "Brazilian" over "Portuguese", while Bosnian sub-language 5, listed in
    // neither row of primary 26, falls to "Serbian".
    int score = 1;
    for (uint8_t s : c.sub)
      if (s == sub) score = 2;
    if (score > bestScore) {
      bestScore = score;
      best = c.name;
    }
  }
  return best;
}

bool UpdateConfig::Read(const std::string& programPath) {
  bool read = KeyedTextFile::Read(programPath, kUpdateKeys);
  if (read && !SameVersion(gUpdateVersion, sizeof gUpdateVersion)) gUpdateMode = 1;
  return read;
}
