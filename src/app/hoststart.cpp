#include "app/hoststart.h"

#include "net/connections.h"
#include "platform/sockets.h"
#include "services/network.h"

namespace {

// The one place multiplayer is switched for the least host.
void SwitchMultiplayer(bool on) { gMultiplayerOn = on ? 1 : 0; }

}  // namespace

bool StartLeastHost(ScreenBase* screen) {
  if (gMultiplayerOn && gNetInitialised) return true;
  if (!NetInit(true, screen)) {
    plat::NetCleanup(0);
    return false;
  }
  SwitchMultiplayer(true);
  return true;
}

void LeastHostFrame() {
  if (!gMultiplayerOn || !gNetInitialised) return;
  HostAcceptJoiners();
}

void StopLeastHost() {
  if (!gNetInitialised) return;
  SwitchMultiplayer(false);
  NetShutdown();
  plat::NetCleanup(0);
}
