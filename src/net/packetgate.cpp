// The gate in front of the packet processors: lengths, inner counts and who
// may send what; and the rejection of a connection that broke the rules.
#include <cstdio>

#include "base/report.h"
#include "net/catalogue.h"
#include "net/connections.h"
#include "net/transport.h"
#include "net/network.h"

namespace {

constexpr uint32_t kErrorColour = 0xFFFF6060u;

enum class Sender { kAllowed, kUnknownId, kRefused };

Sender OwnsPlayer(uint8_t playerId, int32_t origin) {
  if (origin == 0) return Sender::kAllowed;
  const int32_t owner = PacketProcessors().PlayerConnection(playerId);
  if (owner < 0) return Sender::kUnknownId;
  return owner == origin ? Sender::kAllowed : Sender::kRefused;
}

bool IsAdmin(int32_t origin) { return origin == 0 || gConnections[origin].admin != 0; }

Sender Host(int32_t origin) { return origin == 0 ? Sender::kAllowed : Sender::kRefused; }
Sender Admin(int32_t origin) { return IsAdmin(origin) ? Sender::kAllowed : Sender::kRefused; }

// The player records of 3 and 4: the connection index at packet offset 36
// must be the origin's (the host may name any connection it has); a guest's
// 4 must also name a player id it already owns.
Sender PlayerInfoSender(const uint8_t* p, int32_t origin) {
  const int32_t named = p[4 + 32];
  if (origin == 0) {
    const int32_t count = gConnectionCount < 1 ? 1 : gConnectionCount;
    return named < count ? Sender::kAllowed : Sender::kRefused;
  }
  if (named != origin) return Sender::kRefused;
  return PacketTypeOf(p) == PacketType::kJoinRequest ? Sender::kAllowed : OwnsPlayer(p[4 + 37], origin);
}

// The types whose class depends on a sub-type byte.
Sender SplitSender(const uint8_t* p, int32_t origin) {
  switch (PacketTypeOf(p)) {
    case PacketType::kRaceSetupChange:  // 0 remove a participant; 1 swap, 2 clear all
      return p[1] == 0 ? OwnsPlayer(p[2], origin) : Admin(origin);
    case PacketType::kSessionRequest:  // 0..2 votes; 7 spectate, 9 removal by the car's own race
                                       // rules, 10 to the pit lane; the rest the host's
      if (p[1] <= 2) return Sender::kAllowed;
      if (p[1] == 7 || p[1] == 9 || p[1] == 10) return OwnsPlayer(p[2], origin);
      return Host(origin);
    case PacketType::kTimeAdded:  // by the car's own race rules (plain, wrong route, false start)
      return OwnsPlayer(p[1], origin);
    case PacketType::kPenalty:  // penalties of the car's own race rules; one given by an administrator the host's
      return p[3] != 1 ? OwnsPlayer(p[1], origin) : Host(origin);
    default:
      return Host(origin);
  }
}

Sender CheckSender(const uint8_t* p, int32_t origin, bool stream) {
  const PacketSpec& spec = PacketSpecOf(p[0]);
  if (PacketTypeOf(p) == PacketType::kJoinRequest || PacketTypeOf(p) == PacketType::kPlayerInfo)
    return PlayerInfoSender(p, origin);
  switch (stream ? spec.streamSender : spec.immSender) {
    case kSendOwn:
      return Sender::kAllowed;
    case kSendHost:
      return Host(origin);
    case kSendAdmin:
      return Admin(origin);
    case kSendOwner:
      return OwnsPlayer(p[spec.ownerAt], origin);
    default:
      return SplitSender(p, origin);
  }
}

GateVerdict Reject(int32_t origin, int32_t type) {
  ValidatePacketSender(origin, type);
  return kGateReject;
}

// A refused sender is cut by the host; other copies only drop the packet.
GateVerdict SenderVerdict(const uint8_t* p, int32_t origin, bool stream) {
  switch (CheckSender(p, origin, stream)) {
    case Sender::kAllowed:
      return kGatePass;
    case Sender::kUnknownId:
      return kGateDrop;
    default:
      return gIsHost ? Reject(origin, p[0]) : kGateDrop;
  }
}

bool OriginInTable(int32_t origin) { return origin >= 0 && origin < kMaxConnections; }

}  // namespace

bool SenderAllowed(const uint8_t* packet, int32_t length, int32_t origin, bool stream) {
  if (!OriginInTable(origin)) return false;
  if (stream ? !StreamPacketWellFormed(packet, length) : !ImmediatePacketWellFormed(packet, length)) return false;
  return CheckSender(packet, origin, stream) == Sender::kAllowed;
}

GateVerdict GateStreamPacket(const uint8_t* packet, int32_t length, int32_t origin) {
  if (!packet || length < 1 || !OriginInTable(origin)) return kGateDrop;
  if (!StreamPacketWellFormed(packet, length)) return Reject(origin, packet[0]);
  return SenderVerdict(packet, origin, true);
}

GateVerdict GateImmediatePacket(const uint8_t* packet, int32_t length, int32_t origin) {
  if (!packet || length < 1 || !OriginInTable(origin)) return kGateDrop;
  const PacketSpec& spec = PacketSpecOf(packet[0]);
  if (!(spec.channels & kChImmediate)) return kGateDrop;
  if (!ImmediatePacketWellFormed(packet, length)) {
    return gIsHost && spec.immStrict ? Reject(origin, packet[0]) : kGateDrop;
  }
  return SenderVerdict(packet, origin, false);
}

void ValidatePacketSender(int32_t connection, int32_t type) {
  char line[96];
  const int32_t client = FindClientById(connection);
  if (client < 0) {
    std::snprintf(line, sizeof line, "Invalid (%d) - could not find connection", type);
    Reports().ShowMessage(line, kErrorColour);
    return;
  }
  std::snprintf(line, sizeof line, "Invalid (%d) - rejecting (%d)", type, connection);
  Reports().ShowMessage(line, kErrorColour);
  CloseNetClient(gClients[client], false);
  gClients[client].fatal = 1;
}

void ReportConnectionOverflow(const char* what, int32_t connection) {
  char nickname[33] = {};
  if (OriginInTable(connection)) {
    for (int i = 0; i < 32; ++i) nickname[i] = gConnections[connection].name[i];
  }
  char line[160];
  std::snprintf(line, sizeof line, "%s : OVERFLOW - %s", what ? what : "", nickname);
  Reports().ShowMessage(line, kErrorColour);
  const int32_t client = OriginInTable(connection) ? FindClientById(connection) : -1;
  if (client < 0) return;
  CloseNetClient(gClients[client], false);
  gClients[client].fatal = 1;
}
