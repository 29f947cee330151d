#include "ui/cmd_standins.h"

#include <string>

#include "ui/standins.h"
#include "ui/texts.h"

int32_t gMessageBlock = 0;
int32_t gShowMessageHistory = 0;

void ShowMessageEcho(const char*, uint32_t) {}

void ShowMessageFromPlayer(const uint8_t* record, int) {
  if (record) ShowMessage(reinterpret_cast<const char*>(record + 4), 0x00FF00u);
}

void ShowMessageLoadError(const char* fileName) {
  std::string text = std::string(ReasonText(51)) + " : ^L" + (fileName ? fileName : "");
  ShowMessage(text.c_str(), UiPaletteFailureColour());
}
