// Interface services the spine calls before the interface framework, the
// fonts and the message lines exist. Stand-ins with the least behaviour; the
// interface issues move each one to its real home.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Message lines: the stand-in keeps the texts of the last 20 lines (newest
// last) so that callers and tests can see what would be shown.
void ShowMessage(const char* text, uint32_t colour);
const std::vector<std::string>& ShownMessages();
// Light red (250, 140, 120), the failure colour, as a colour word.
uint32_t UiPaletteFailureColour();

bool LoadFontFile(const char* path);  // the stand-in only checks that the file opens
void FreeFont();
void SelectTranslationCodePage(int index);
void SelectKeyboardCodePage(int index);
void ReadInterfaceConfig();   // "interface_cfg.txt"
bool WriteInterfaceConfig();  // true: nothing to write yet
void ClearButtons();
void DrawMessagesAndInterface();
