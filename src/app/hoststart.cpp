#include "app/hoststart.h"

#include "net/connections.h"
#include "net/transport.h"
#include "platform/sockets.h"
#include "net/network.h"
#include "services/session.h"

bool StartLeastHost(ScreenBase* screen) {
  if (gMultiplayerOn && gNetInitialised) return true;
  if (!NetInit(true, screen)) {
    plat::NetCleanup(0);
    return false;
  }
  // The host alone: connection 0 of a session whose rings lead by D.
  ResetMultiplayerSession(1, 0);
  gIsHost = 1;
  SetMultiplayerMode(1);
  gPacketLead = 50;
  return true;
}

void LeastHostFrame() {
  if (!gMultiplayerOn || !gNetInitialised) return;
  // As the game session's frame does online: the network's frame, then the
  // steps that are due (the host's own blocks come back through its ring).
  NetworkFrame(0);
  while (gFramesDone + static_cast<uint32_t>(gFrameDelay) < gSessionFrame && AllConnectionsAhead())
    MultiplayerStep();
}

void StopLeastHost() {
  if (!gNetInitialised) return;
  SetMultiplayerMode(0);
  NetShutdown();
  plat::NetCleanup(0);
}
