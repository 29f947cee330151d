#include "ui/cmd_standins.h"

#include <string>

#include "ui/standins.h"
#include "ui/texts.h"

// Weak definitions: the real ones replace them as soon as they are linked in.
[[gnu::weak]] int32_t gMessageBlock = 0;
[[gnu::weak]] int32_t gShowMessageHistory = 0;

[[gnu::weak]] void ShowMessageEcho(const char*, uint32_t) {}

[[gnu::weak]] void ShowMessageFromPlayer(const uint8_t* record, int) {
  if (record) ShowMessage(reinterpret_cast<const char*>(record + 4), 0x00FF00u);
}

[[gnu::weak]] void ShowMessageLoadError(const char* fileName) {
  std::string text = std::string(ReasonText(51)) + " : ^L" + (fileName ? fileName : "");
  ShowMessage(text.c_str(), UiPaletteFailureColour());
}
