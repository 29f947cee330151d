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

void ReadInterfaceConfig() {}
bool WriteInterfaceConfig() { return true; }
void ClearButtons() {}
void DrawMessagesAndInterface() {}
