#include "ui/standins.h"

#include <cstdio>

#include "platform/files.h"

namespace {
std::vector<std::string> gShown;
}

void ShowMessage(const char* text, uint32_t) {
  gShown.emplace_back(text ? text : "");
  if (gShown.size() > 20) gShown.erase(gShown.begin());
}

const std::vector<std::string>& ShownMessages() { return gShown; }

uint32_t UiPaletteFailureColour() { return 250u | 140u << 8 | 120u << 16; }

bool LoadFontFile(const char* path) {
  FILE* f = plat::OpenFile(path, "rb");
  if (!f) return false;
  std::fclose(f);
  return true;
}

void FreeFont() {}
void SelectTranslationCodePage(int) {}
void SelectKeyboardCodePage(int) {}
void ReadInterfaceConfig() {}
bool WriteInterfaceConfig() { return true; }
void ClearButtons() {}
void DrawMessagesAndInterface() {}
