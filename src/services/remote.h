// Remote control (Exolink) and the telemetry outputs (Dialcast, Kinecast) as
// the rest of the program sees them. The program installs no provider of its
// own, so the null object answers: it never opens a socket.
#pragma once

#include <cstdint>

#include "base/provider.h"

extern int32_t gExolinkActive;  // 1 while the remote-control output is open

class RemoteProvider {
 public:
  virtual ~RemoteProvider() = default;
  // Opens the link on the port of gExolinkPortText.
  virtual void ExolinkOpen() = 0;
  // The link's status line.
  virtual void ExolinkShowStatus() = 0;
  // 1 when the character code is the id of a remote-control program; 0 for
  // code 0.
  virtual int32_t IsExolinkId(int32_t code) = 0;
  // A message line to the remote-control programs (connection id and player
  // id, or -1 and 0 for lines that are not a player's).
  virtual void ExolinkSendMessageOut(int32_t connectionId, int32_t playerId, int32_t userType,
                                     int32_t prefixLength, const char* text) = 0;
  // Closes every remote-control socket.
  virtual void ExolinkShutdown() = 0;
  virtual void KinecastClose() = 0;
  virtual void DialcastClose() = 0;
  // A participant left the race (told while the link is open).
  virtual void ExolinkPlayerLeft(int32_t /*playerId*/) {}
  // The short notice of a sub-type to the remote-control programs (21: the
  // layout was cleared), told while the link is open.
  virtual void ExolinkSendTiny(int32_t /*subType*/) {}
  // The buttons remote-control programs placed on the screens: cleared (0
  // the local programs', 1 the host's), the sides they cover (bit 4 the
  // left side) and drawn over the current screen. Null: there are none.
  virtual void ExolinkClearButtons(int32_t /*hostButtons*/) {}
  virtual int32_t ExolinkButtonCover() { return 0; }
  virtual void ExolinkDrawButtons() {}
};

// The null object, for providers and test fakes that build on it.
class NullRemote : public RemoteProvider {
 public:
  void ExolinkOpen() override {}
  void ExolinkShowStatus() override {}
  int32_t IsExolinkId(int32_t) override { return 0; }
  void ExolinkSendMessageOut(int32_t, int32_t, int32_t, int32_t, const char*) override {}
  void ExolinkShutdown() override { gExolinkActive = 0; }
  void KinecastClose() override {}
  void DialcastClose() override {}
};

template <>
RemoteProvider& Provider<RemoteProvider>::Null();
inline RemoteProvider& Remote() { return Provider<RemoteProvider>::Get(); }
