// Interface services the spine calls before the interface framework, the
// fonts and the message lines exist. Stand-ins with the least behaviour; the
// interface issues move each one to its real home.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gfx/colour.h"  // UiPaletteFailureColour
#include "ui/font.h"     // LoadFontFile, FreeFont, the code-page selections

// Message lines: the stand-in keeps the texts of the last 20 lines (newest
// last) so that callers and tests can see what would be shown.
void ShowMessage(const char* text, uint32_t colour);
const std::vector<std::string>& ShownMessages();

void ReadInterfaceConfig();   // "interface_cfg.txt"
bool WriteInterfaceConfig();  // true: nothing to write yet
void ClearButtons();
void DrawMessagesAndInterface();
