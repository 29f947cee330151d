/*
 * Gives callers of the multiplayer globals and functions something to link against and run with
 * when there is no session: the flags describe a host with no connections, the senders do nothing,
 * and most queries give zero, null or empty text. A few calls still compute a result, among them
 * the connection name lookup, the flood limit and the local address test.
 */
#include "net/cmd_standins.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/clock.h"

// Weak definitions: the real ones replace them as soon as they are linked in.
[[gnu::weak]] int32_t gMultiplayerOn = 0;
[[gnu::weak]] int32_t gIsHost = 1;
[[gnu::weak]] int32_t gConnectedToHost = 0;
[[gnu::weak]] int32_t gGuestConnecting = 0;
[[gnu::weak]] int32_t gDedicatedHost = 0;
[[gnu::weak]] int32_t gConnectionCount = 0;
// Twenty bits set: cars 0 to 19 are allowed until SetAllowedCars replaces the mask.
[[gnu::weak]] int32_t gAllowedCarMask = 0xFFFFF;
[[gnu::weak]] int32_t gRestartMinDelay = 0;
[[gnu::weak]] int32_t gRestartEndDelay = 0;
[[gnu::weak]] char gDirectJoinAddress[16] = "";
[[gnu::weak]] char gDirectJoinPort[8] = "";
[[gnu::weak]] int32_t gStartModeWord = 0;

[[gnu::weak]] char gConnectionNames[kMaxConnections][24] = {};

[[gnu::weak]] const char* ConnectionName(int index) {
  if (index < 0 || index >= gConnectionCount || index >= kMaxConnections) return "";
  // Ends a name that fills its field, so at most 23 characters come back.
  gConnectionNames[index][23] = 0;
  return gConnectionNames[index];
}
[[gnu::weak]] int32_t LocalPlayerId() { return 0; }
[[gnu::weak]] void SetAllowedCars(int32_t mask) { gAllowedCarMask = mask; }
[[gnu::weak]] void LoadWelcomeText(const char*) {}
[[gnu::weak]] void TrackCode(char* out, size_t size) {
  if (out && size) out[0] = 0;
}
[[gnu::weak]] int32_t SettingRaceLaps(int32_t raceLength) { return raceLength; }
[[gnu::weak]] int32_t SettingRaceHours(int32_t raceLength) { return raceLength - 190; }
[[gnu::weak]] const char* JoinedHostName() { return ""; }
[[gnu::weak]] int32_t ExecuteHostCommand(const char*, int32_t) { return 0; }
[[gnu::weak]] const char* HostCommandReplyText() { return ""; }
[[gnu::weak]] void SendImmediatePacket(int, const uint8_t*, int) {}
[[gnu::weak]] int32_t SettledConnectionCount() { return 0; }
[[gnu::weak]] void QueueGamePacket(const uint8_t*, int) {}

[[gnu::weak]] bool MessageFloodCheck() {
  static bool any = false;
  static uint32_t last = 0;
  if (gIsHost) return true;
  const uint32_t now = plat::TimeMs();
  // Unsigned subtraction stays right when the clock wraps, and a refused call does not restart the
  // wait: after a pass at 1000, 1500 is refused and 1501 passes.
  if (any && now - last < 501) return false;
  any = true;
  last = now;
  return true;
}

[[gnu::weak]] void SendPlayerFlags(RaceSlot*) {}
[[gnu::weak]] void SendPlayerUpdate() {}
[[gnu::weak]] void SendAiJoinRequest(int) {}
[[gnu::weak]] void TryJoinRace() {}
[[gnu::weak]] void GuestLeave() {}
[[gnu::weak]] void SendSpectateRequest(int) {}
[[gnu::weak]] const char* CheckActionBlocked(const char*) { return nullptr; }
[[gnu::weak]] void MprStashCommandPacket(uint32_t, int, int, const uint8_t*) {}

[[gnu::weak]] bool IsLanAddress(const char* text) {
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
