/*
 * Saves and loads the eight keyboard driving settings of gConfig, and translates between key codes
 * and names. Writing and reading both walk the table built by KbSettings, so that table alone
 * fixes the file order and the ranges.
 */
#include "input/kbsettings.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "base/config.h"
#include "base/datafile.h"
#include "base/texts.h"
#include "base/textsafe.h"

namespace {

constexpr char kKbsMagic[] = "VTLKBS";

struct KbSetting {
  // Points into gConfig, so storing through it changes the live setting.
  float* value;
  float lo, hi;
};

// The eight settings in file order with the ranges reading enforces.
void KbSettings(KbSetting (&out)[8]) {
  ConfigBlock& c = gConfig;
  // The position in this table is the position in the file: moving a row would make existing files
  // load values into the wrong settings.
  const KbSetting s[8] = {
      {&c.thrBrkRate, 2.0f, 10.0f},       {&c.kbSteerRate, 0.0f, 1.0f},
      {&c.kbReturnRate, 0.0f, 1.0f},      {&c.kbFastMul, 1.0f, 3.0f},
      {&c.kbSlowMul, 0.0f, 1.0f},         {&c.kbLimitMul, 0.4f, 1.2f},
      {&c.speedSteerReductionKb, 0.0f, 1.0f}, {&c.halfReduceSpeedKb, 10.0f, 200.0f},
  };
  for (int i = 0; i < 8; ++i) out[i] = s[i];
}

bool KbsPath(const char* name, char* path, size_t size) {
  // The 31-character limit keeps the path within the callers' 64 bytes: 10 for the folders, 31 for
  // the name, 4 for the extension and the terminator make 46.
  if (!IsPlainFileName(name, 31)) return false;
  std::snprintf(path, size, "data\\misc\\%s.kbs", name);
  return true;
}

}  // namespace

int WriteKeyboardSettings(const char* name) {
  char path[64];
  if (!KbsPath(name, path, sizeof path)) return 0;
  DataFile f;
  f.OpenWrite(nullptr, path, kKbsMagic, 0);
  if (!f.IsOpen()) return 0;
  KbSetting s[8];
  KbSettings(s);
  for (const KbSetting& k : s) f.WriteF32(*k.value);
  return f.Close() ? 1 : 0;
}

int ReadKeyboardSettings(const char* name) {
  char path[64];
  if (!KbsPath(name, path, sizeof path)) return 0;
  DataFile f;
  int32_t version = 0;
  f.OpenRead(nullptr, path, kKbsMagic, version, 0, false);
  if (!f.IsOpen()) return 0;
  // Eight values of four bytes must be present before any is read.
  if (version != 0 || !f.HasBytes(8, 4)) return 0;
  KbSetting s[8];
  KbSettings(s);
  float values[8];
  // The values are gathered first and stored in gConfig only after the file is closed. Each is
  // clamped on the way in: a kbFastMul of 5 becomes 3.
  for (int i = 0; i < 8; ++i) values[i] = f.ReadF32Clamped(s[i].lo, s[i].hi);
  f.Close();
  for (int i = 0; i < 8; ++i) *s[i].value = values[i];
  return 1;
}

void KeyName(int code, char* out, int size) {
  if (!out || size < 1) return;
  static const struct {
    int code;
    TextId text;
  } kNames[] = {
      {-1, TX_3a_oht_none},  {0, TX_3a_ass_zero},   {1, TX_3a_ass_mlft},   {2, TX_3a_ass_mrgt},
      {3, TX_3a_ass_mmid},   {4, TX_3a_ass_whup},   {5, TX_3a_ass_whdn},   {32, TX_3a_ass_spac},
      {256, TX_3a_ass_upar}, {257, TX_3a_ass_dnar}, {258, TX_3a_ass_rtar}, {259, TX_3a_ass_ltar},
      {260, TX_3a_ass_pgup}, {261, TX_3a_ass_pgdn},
  };
  for (const auto& n : kNames) {
    if (n.code == code) {
      std::snprintf(out, static_cast<size_t>(size), "%s", Tx(n.text));
      return;
    }
  }
  // Any other code is shown as the character of its low byte, so 65 gives "A".
  std::snprintf(out, static_cast<size_t>(size), "%c", static_cast<char>(code));
}

// These codes are not the ones KeyName takes: "up" gives 38 here, which KeyName would show as "&".
// A null word gives 0, like an unknown one.
int KeyCodeByName(const char* word) {
  if (!word) return 0;
  static const struct {
    const char* word;
    int code;
  } kWords[] = {
      {"F1", 112},  {"F2", 113},  {"F3", 114},   {"F4", 115},  {"F5", 116},   {"F6", 117},
      {"F7", 118},  {"F8", 119},  {"F9", 120},   {"F10", 121}, {"F11", 122},  {"F12", 123},
      {"up", 38},   {"down", 40}, {"right", 39}, {"left", 37}, {"less", 188}, {"more", 190},
      {"space", 32}, {"enter", 13}, {"esc", 27}, {"tab", 9},
  };
  for (const auto& w : kWords)
    if (strcasecmp(w.word, word) == 0) return w.code;
  return 0;
}
