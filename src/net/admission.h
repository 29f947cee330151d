// The host's door for joiners: the ban list's answer for an address, whether
// the session takes new guests, and what happens to a joiner once accepted.
// The null object answers for an address from the ban list, takes every
// joiner in and closes it again at once (no admission is run).
#pragma once

#include <cstdint>

#include "base/provider.h"
#include "net/bans.h"
#include "platform/sockets.h"

class AdmissionProvider {
 public:
  virtual ~AdmissionProvider() = default;
  virtual bool IsBannedAddress(const char* addressText) = 0;
  virtual bool RefusesNewGuests() = 0;
  // A joiner was accepted into gClients[index].
  virtual void JoinerAccepted(int32_t index) = 0;
  // A message on the stream of the guest being admitted (its connection
  // index is the connection count); the null object drops it.
  virtual void GuestMessage(int32_t /*n*/, const uint8_t* /*body*/) {}
  // Once a frame on the host, after the clients' receive: the joiners'
  // messages, their time-outs and the removal of closed joiners.
  virtual void PollJoiners() {}
  // A datagram on the host's UDP socket; true when the admission took it
  // (a joiner's UDP probe), so it goes nowhere else.
  virtual bool TakeUdpProbe(const uint8_t* /*bytes*/, int32_t /*n*/, const plat::NetAddress& /*from*/) {
    return false;
  }
  // The session packets of a guest's admission as the host applies them:
  // 32 sends the new guest its guest list (and queues 33 when it cannot);
  // 20, for the connection just added at `index`, takes the newest client
  // into the session and sends it the start info and an empty block.
  virtual void SendGuestList() {}
  virtual void ConnectionAdded(int32_t /*index*/) {}
};

class NullAdmission : public AdmissionProvider {
 public:
  bool IsBannedAddress(const char* addressText) override { return IsBannedAddressText(addressText); }
  bool RefusesNewGuests() override { return false; }
  void JoinerAccepted(int32_t index) override;
};

template <>
AdmissionProvider& Provider<AdmissionProvider>::Null();
inline AdmissionProvider& Admission() { return Provider<AdmissionProvider>::Get(); }
