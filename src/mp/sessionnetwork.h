// The network provider of a copy that takes part in sessions: the answers
// the guest's side of a session gives the layers below. What it does not
// answer keeps the null object's answer (net/network.h).
#pragma once

#include "net/network.h"

class SessionNetwork : public NullNetwork {
 public:
  // In a session, the player id of the local driver's slot; 0 without one
  // and offline.
  int32_t LocalPlayerId() override;
  // The name of the host this guest joined ("" on a host and offline).
  const char* JoinedHostName() override;
  // A guest says goodbye to its host; the host answers by removing it.
  void GuestLeave() override;
};

SessionNetwork& ProgramSessionNetwork();
// The host's name as the connection result gave it (kept for the session).
void SetJoinedHostName(const char* name);
