// Keyboard settings files and key names.
//
// A keyboard settings file "data\misc\%s.kbs" (magic "VTLKBS", version 0)
// keeps the eight settings that shape keyboard driving, so a player can keep
// several keyboard set-ups. Key names turn a key code of the assignments into
// a display name, and a typed key word into a virtual-key code.
#pragma once

#include <cstdint>

// Writes "data\misc\<name>.kbs": 1 written, 0 not (also for a name that is
// not a plain file name).
int WriteKeyboardSettings(const char* name);
// Reads it and replaces the eight settings, each held to its range: 1 read,
// 0 not (nothing changed).
int ReadKeyboardSettings(const char* name);

// The display name of a key code: the translated name of the special codes,
// else the code's character. Writes at most size - 1 characters.
void KeyName(int code, char* out, int size);
// The virtual-key code of a key word ("F1".."F12", "up", "esc", ...), without
// regard to case; 0 for any other word.
int KeyCodeByName(const char* word);
