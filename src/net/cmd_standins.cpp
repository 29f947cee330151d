#include "net/cmd_standins.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/clock.h"

int32_t gMultiplayerOn = 0;
int32_t gIsHost = 1;
int32_t gConnectedToHost = 0;
int32_t gGuestConnecting = 0;
int32_t gDedicatedHost = 0;
int32_t gConnectionCount = 0;
int32_t gAllowedCarMask = 0xFFFFF;
int32_t gRestartMinDelay = 0;
int32_t gRestartEndDelay = 0;
char gDirectJoinAddress[16] = "";
char gDirectJoinPort[8] = "";
int32_t gStartModeWord = 0;

char gConnectionNames[kMaxConnections][24] = {};

const char* ConnectionName(int index) {
  if (index < 0 || index >= gConnectionCount || index >= kMaxConnections) return "";
  gConnectionNames[index][23] = 0;
  return gConnectionNames[index];
}
int32_t LocalPlayerId() { return 0; }
void SetAllowedCars(int32_t mask) { gAllowedCarMask = mask; }
void LoadWelcomeText(const char*) {}
void TrackCode(char* out, size_t size) {
  if (out && size) out[0] = 0;
}
int32_t SettingRaceLaps(int32_t raceLength) { return raceLength; }
int32_t SettingRaceHours(int32_t raceLength) { return raceLength - 190; }
const char* JoinedHostName() { return ""; }
int32_t ExecuteHostCommand(const char*, int32_t) { return 0; }
const char* HostCommandReplyText() { return ""; }
void SendImmediatePacket(int, const uint8_t*, int) {}
int32_t SettledConnectionCount() { return 0; }
void QueueGamePacket(const uint8_t*, int) {}

bool MessageFloodCheck() {
  static bool any = false;
  static uint32_t last = 0;
  if (gIsHost) return true;
  const uint32_t now = plat::TimeMs();
  if (any && now - last < 501) return false;
  any = true;
  last = now;
  return true;
}

void SendPlayerFlags(RaceSlot*) {}
void SendPlayerUpdate() {}
void SendAiJoinRequest(int) {}
void TryJoinRace() {}
void GuestLeave() {}
void SendSpectateRequest(int) {}
const char* CheckActionBlocked(const char*) { return nullptr; }
void MprStashCommandPacket(uint32_t, int, int, const uint8_t*) {}

bool IsLanAddress(const char* text) {
  if (!text) return false;
  int a, b, c, d;
  char tail;
  if (std::sscanf(text, "%d.%d.%d.%d%c", &a, &b, &c, &d, &tail) != 4) return false;
  for (int v : {a, b, c, d})
    if (v < 0 || v > 255) return false;
  if (a == 10) return true;
  if (a == 127 && b == 0 && c == 0 && d == 1) return true;
  if (a == 172 && b >= 16 && b <= 31) return true;
  return a == 192 && b == 168;
}
