// Multiplayer services the program spine calls before the networking code
// exists. Stand-ins: each keeps the contract the callers rely on with the
// least behaviour (no connections, no bans, no host list, no downloads); the
// networking issues move each one to its real home.
#pragma once

#include <cstdint>

extern int32_t gNetHoldWord;  // views draw nothing while non-zero
extern int32_t gNetHoldFlag;
extern bool gDownloadedSkinWaiting;  // a finished skin download waits for the main thread

bool IsActiveHost();       // never: no multiplayer yet
void RemoveAllGuests();    // no guests to remove
void LoadBans();           // "data\misc\bans.ban": nothing read yet
void InitDownloadLocks();  // the downloader's locks
void FreeHostList();
void TakeDownloadedSkin();
void DedicatedConsoleInit();   // headless run modes: the console line
void RefreshStatusWindow();    // run mode "nogfx": once a frame
void DedicatedHostPaint();     // run mode "nogfx": paint the status window
