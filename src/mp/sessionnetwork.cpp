/*
 * Answers the network layer's questions on the guest's side from the session globals, the local
 * driver's slot and the host name that SetJoinedHostName stored.
 */
#include "mp/sessionnetwork.h"

#include <cstdio>

#include "net/connections.h"
#include "net/transport.h"
#include "race/racestate.h"

namespace {
char gJoinedHostName[32] = {};
}  // namespace

void SetJoinedHostName(const char* name) {
  // A longer name is cut to 31 characters, and null is stored as empty.
  std::snprintf(gJoinedHostName, sizeof gJoinedHostName, "%s", name ? name : "");
}

int32_t SessionNetwork::LocalPlayerId() {
  if (!gMultiplayerOn) return 0;
  const RaceSlot* slot = gRaceState.FindLocalDriverSlot();
  return slot ? slot->info.playerId : 0;
}

const char* SessionNetwork::JoinedHostName() { return gIsHost ? "" : gJoinedHostName; }

void SessionNetwork::GuestLeave() { SendBye(); }

SessionNetwork& ProgramSessionNetwork() {
  static SessionNetwork network;
  return network;
}
