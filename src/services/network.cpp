#include "services/network.h"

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
int32_t gNetHoldWord = 0;
int32_t gNetHoldFlag = 0;
bool gDownloadedSkinWaiting = false;
char gConnectionNames[kMaxConnections][24] = {};

const char* ConnectionName(int index) {
  if (index < 0 || index >= gConnectionCount || index >= kMaxConnections) return "";
  gConnectionNames[index][23] = 0;
  return gConnectionNames[index];
}

namespace {

class NullNetwork final : public NetworkProvider {
 public:
  int32_t LocalPlayerId() override { return 0; }
  bool IsActiveHost() override { return false; }
  void RemoveAllGuests() override {}
  void SetAllowedCars(int32_t mask) override { gAllowedCarMask = mask; }
  void LoadWelcomeText(const char*) override {}
  const char* JoinedHostName() override { return ""; }
  int32_t ExecuteHostCommand(const char*, int32_t) override { return 0; }
  const char* HostCommandReplyText() override { return ""; }
  void SendImmediatePacket(int32_t, const uint8_t*, int32_t) override {}
  int32_t SettledConnectionCount() override { return 0; }
  void QueueGamePacket(const uint8_t*, int32_t) override {}
  bool MessageFloodCheck() override {
    if (gIsHost) return true;
    const uint32_t now = plat::TimeMs();
    if (floodAny_ && now - floodLast_ < 501) return false;
    floodAny_ = true;
    floodLast_ = now;
    return true;
  }
  void SendPlayerFlags(RaceSlot*) override {}
  void SendPlayerUpdate() override {}
  void SendAiJoinRequest(int32_t) override {}
  void TryJoinRace() override {}
  void GuestLeave() override {}
  void SendSpectateRequest(int32_t) override {}
  const char* CheckActionBlocked(const char*) override { return nullptr; }
  void MprStashCommandPacket(uint32_t, int32_t, int32_t, const uint8_t*) override {}
  bool RequestTcpPositionUpdates() override { return false; }
  int32_t ToggleNetLog() override { return 0; }
  void LoadBans() override {}
  void InitDownloadLocks() override {}
  void FreeHostList() override {}
  void TakeDownloadedSkin() override { gDownloadedSkinWaiting = false; }
  void DedicatedConsoleInit() override {}
  void DedicatedConsoleInput(int32_t) override {}
  void RefreshStatusWindow() override {}
  void DedicatedHostPaint() override {}

 private:
  bool floodAny_ = false;
  uint32_t floodLast_ = 0;
};

}  // namespace

template <>
NetworkProvider& Provider<NetworkProvider>::Null() {
  static NullNetwork null;
  return null;
}
