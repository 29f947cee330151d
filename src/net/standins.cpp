/*
 * Defines three shared flags and functions that answer false or do nothing, except
 * TakeDownloadedSkin, which clears its waiting flag.
 */
#include "net/standins.h"

int32_t gNetHoldWord = 0;
int32_t gNetHoldFlag = 0;
bool gDownloadedSkinWaiting = false;

bool IsActiveHost() { return false; }
void RemoveAllGuests() {}
void LoadBans() {}
void InitDownloadLocks() {}
void FreeHostList() {}
void TakeDownloadedSkin() { gDownloadedSkinWaiting = false; }
void DedicatedConsoleInit() {}
void RefreshStatusWindow() {}
void DedicatedHostPaint() {}
