// The system clipboard as plain text.
#pragma once

#include <string>

namespace plat {
// False when the clipboard cannot be set (no video subsystem).
bool SetClipboardText(const std::string& text);
// Empty when there is no text or no clipboard.
std::string GetClipboardText();
}  // namespace plat
