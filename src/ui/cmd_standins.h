// Message-line services the text commands call before the message lines
// exist. Stand-ins with the least behaviour: the texts go to the message
// stand-in (ShowMessage) so that callers and tests can see them.
#pragma once

#include <cstdint>

extern int32_t gMessageBlock;         // 0 show all, 1 hide other players, 2 hide all
extern int32_t gShowMessageHistory;   // the history lines are drawn too

void ShowMessageEcho(const char* text, uint32_t colour);  // the user's own typed line (hidden)
// A chat record (its text 4 bytes in) of the player of a connection.
void ShowMessageFromPlayer(const uint8_t* record, int connection);
// "%s : ^L%s" with the translated "Could not load file" and the name.
void ShowMessageLoadError(const char* fileName);
