/*
 * Carries packets between the copies of a session and plays them step by step. QueueGamePacket
 * gathers packets in gOutgoingBlock; FlushGamePackets stamps the block, sends it to the clients
 * and writes it to the own ring. HostReceiveTcp sorts arriving messages: frame blocks go to the
 * sender's ring, immediate packets are applied on arrival, and the host passes on what guests send
 * each other. MultiplayerStep takes one entry from each ring per 10 ms step. A connection's
 * nextStep is the step its next entry will belong to, and AllConnectionsAhead compares it with
 * gFramesDone, the steps played.
 */
#include "net/transport.h"

#include <cstdio>
#include <cstring>

#include "base/debuglog.h"
#include "base/frame.h"
#include "base/report.h"
#include "platform/clock.h"
#include "net/admission.h"
#include "net/catalogue.h"
#include "net/connections.h"
#include "net/floodlimits.h"
#include "services/session.h"

// How many steps beyond gSessionFrame a flush fills the own ring.
uint32_t gPacketLead = 0;
uint32_t gLastStamp = 0;
int32_t gHostLost = 0;
int32_t gSessionEnded = 0;
uint8_t gRecentIds[kRecentIdCount] = {};
uint8_t gOutgoingBlock[256] = {};
// The head's bytes are kept free in front and filled in at the flush.
int32_t gOutgoingUsed = kFrameBlockHead;

template <>
PositionBatchProvider& Provider<PositionBatchProvider>::Null() {
  static NullPositionBatches null;
  return null;
}

template <>
PacketProcessorProvider& Provider<PacketProcessorProvider>::Null() {
  static NullPacketProcessors null;
  return null;
}

namespace {

constexpr uint32_t kNetTextColour = 0xFFC0C0C0u;
// Masking works as a wrap only for a ring size that is a power of two.
constexpr int32_t kRingMask = kPacketRingBytes - 1;

void Line(const char* text) { Reports().ShowMessage(text, kNetTextColour); }
void LogLine(const char* text) {
  if (gNetLog) Line(text);
}
void LogLinef(const char* format, int32_t a, int32_t b = 0) {
  if (!gNetLog) return;
  char line[96];
  std::snprintf(line, sizeof line, format, a, b);
  Line(line);
}

uint16_t U16(const uint8_t* at) { return static_cast<uint16_t>(at[0] | at[1] << 8); }
void PutU16(uint8_t* at, uint32_t v) {
  at[0] = static_cast<uint8_t>(v);
  at[1] = static_cast<uint8_t>(v >> 8);
}

bool InTable(int32_t connection) { return connection >= 0 && connection < kMaxConnections; }

// The processors get only what passed the gate.
void ApplyImmediate(const uint8_t* packet, int32_t n, int32_t connection) {
  if (GateImmediatePacket(packet, n, connection) == kGatePass)
    PacketProcessors().ProcessGamePacket(packet, n, connection);
}

// The ring's overflow: the connection's client is closed as fatal and the
// write index goes back to where the block began.
bool Overflow(GameConnection& g, int32_t connection, uint32_t writeBefore, const char* what) {
  // A half-written entry must not stay: RingApplyNext would follow its size byte and read past the
  // data.
  g.ringWrite = writeBefore;
  ReportConnectionOverflow(what, connection);
  return false;
}

void RejectOrigin(int32_t connection) { ValidatePacketSender(connection, 0); }

void ReceiveFrameBlock(int32_t c, int32_t n, const uint8_t* body) {
  if (!FrameBlockWellFormed(body, n)) {
    RejectOrigin(c);
    return;
  }
  GameConnection& g = gConnections[c];
  if (g.leaving) return;
  const uint16_t stamp = U16(body + 1);
  // The stamp has 16 bits, so the difference is cut to 16 bits too: sent at step 65540 the stamp
  // is 4, and at step 65550 the lag is still 10.
  g.lagHere = static_cast<int16_t>(static_cast<uint16_t>(gSessionFrame - stamp));
  if (gIsHost) {
    const int32_t clients = LockedClientCount();
    if (g.numberToForward > clients) {
      g.numberToForward = static_cast<uint8_t>(clients);
      LogLinef("Corrected %d's NumToForward", c);
    }
    for (int32_t i = 0; i < g.numberToForward; ++i) {
      const int32_t k = gClients[i].connectionIndex;
      if (k == c || gClients[i].fatal || (InTable(k) && gConnections[k].leaving)) continue;
      const uint8_t was = gClients[i].active;
      // FlushGamePackets skips clients that are not active; a forwarded block goes to them all the
      // same, and the flag is then put back.
      gClients[i].active = 1;
      SendForwarded(i, g.id, n, body);
      gClients[i].active = was;
    }
  }
  // The sender's own lagHere, which its FlushGamePackets wrote behind the stamp.
  g.lagThere = static_cast<int16_t>(U16(body + 3));
  if (gFramesDone == 0 && g.nextStep == 0) {
    g.firstStamp = stamp;
    g.nextStep = stamp;
    LogLinef("SET Deduct %d", stamp);
  }
  // The sender fills its own ring up to stamp + lead, and this repeats it. With lead 10, nextStep
  // 110 and stamp 103 the gap is 3: the block and two blanks bring nextStep to 113.
  const int16_t gap = static_cast<int16_t>(static_cast<uint16_t>(gPacketLead - g.nextStep + stamp));
  if (!RingWriteBlock(body + 5, n - 5, c)) return;
  for (int32_t i = 1; i < gap; ++i)
    if (!RingWriteEmpty(c)) return;
}

void ReceivePositions(int32_t c, int32_t n, const uint8_t* body) {
  const int32_t bytes = n - 1;
  if (bytes != kPositionPacketBytes && bytes != 2 * kPositionPacketBytes && bytes != 3 * kPositionPacketBytes) {
    Line("Bad position batch");
    return;
  }
  for (int32_t at = 1; at < n; at += kPositionPacketBytes) PositionBatches().TakePositionPacket(c, body + at);
}

// An inner message (kind 0 or 1) and the plain kinds 0, 1 and 3.
void ReceiveMessage(int32_t c, int32_t n, const uint8_t* body, bool forwarded) {
  const uint8_t kind = body[0] & 0x7F;
  if (kind == kMsgImmediate && n >= 2) {
    if (!HostFloodAllows(c, body[1])) return;
    ApplyImmediate(body + 1, n - 1, c);
  } else if (kind == kMsgFrameBlock) {
    ReceiveFrameBlock(c, n, body);
  } else if (kind == kMsgPositions && !forwarded) {
    ReceivePositions(c, n, body);
  } else {
    Line("Unknown packet type");
  }
}

void HostForward(int32_t c, int32_t n, const uint8_t* body) {
  // body[1] is the target's id and the inner message begins at body[2].
  const uint8_t inner = body[2] & 0x7F;
  if (inner != kMsgFrameBlock && inner != kMsgImmediate) {
    Line("Unknown packet type");
    return;
  }
  const int32_t targetId = body[1];
  int32_t target = FindConnectionIndexById(targetId);
  int32_t client = -1;
  if (target == 0) {
    if (gJoinerState == JS_NONE) {
      char line[48];
      std::snprintf(line, sizeof line, "No guest with UCID %d", targetId);
      Line(line);
      return;
    }
    // The guest being admitted has no entry yet: its index will be gConnectionCount and its client
    // is the last one.
    target = gConnectionCount;
    client = LockedClientCount() - 1;
    LogLinef("Forwarding from %d to new guest", c);
  } else {
    client = FindClientForConnection(target, "FORWARD");
    LogLinef("Forwarding from %d to %d", c, target);
  }
  if (client < 0 || !InTable(target)) return;
  // The sender still writes to a guest that is going, so it is told again with a bye packet
  // carrying that guest's id.
  if (target < gConnectionCount && gConnections[target].leaving) {
    const uint8_t reminder[4] = {TypeByte(PacketType::kBye), gConnections[target].id, 0, 0};
    SendImmediatePacket(FindClientForConnection(c, "REMIND"), reminder, 4);
    LogLine("Sent client leave packet again");
    return;
  }
  if (gClients[client].fatal) {
    Line("Won't forward to guest with fatal error");
    return;
  }
  if (inner == kMsgImmediate && n >= 4 && !HostFloodAllows(c, body[3])) return;
  // From here on ReceiveFrameBlock passes this sender's blocks to that many clients, a guest being
  // admitted among them.
  gConnections[c].numberToForward = static_cast<uint8_t>(LockedClientCount());
  const uint8_t was = gClients[client].active;
  gClients[client].active = 1;
  // The target's id is replaced by the sender's, so the receiver knows whose ring to use.
  SendForwarded(client, gConnections[c].id, n - 2, body + 2);
  gClients[client].active = was;
}

int32_t OwnRing() { return InTable(gOwnConnection) ? gOwnConnection : 0; }

}  // namespace

// ---- queue and flush ----

void QueueGamePacket(const uint8_t* packet, int32_t n) {
  if (gMprPlaying) return;
  if (!packet || n < 1 || n > kBlockPacketsMax - 1) {
    DebugLog("game packet not queued: bad length");
    return;
  }
  // A full block is sent first, which empties it, so packets keep their order and none is split.
  if (gOutgoingUsed + n + 1 > kFrameBlockLimit) {
    LogLine("Emergency send");
    FlushGamePackets(0);
  }
  // A size byte goes before each packet; ApplyBlockPackets walks the block by these.
  gOutgoingBlock[gOutgoingUsed] = static_cast<uint8_t>(n);
  std::memcpy(gOutgoingBlock + gOutgoingUsed + 1, packet, static_cast<size_t>(n));
  gOutgoingUsed += n + 1;
}

void QueueAndRecordGamePacket(const uint8_t* packet, int32_t n) {
  QueueGamePacket(packet, n);
  if (gSprRecording && packet && n > 0) Session().SprRecordPacket(packet, n);
}

// Counts what waits in the own ring and in the open block; a 68-byte packet needs 69 with its size
// byte.
bool SendBacklogFull(int32_t n) { return RingBytesUsed(OwnRing()) + gOutgoingUsed + n + 1 >= kSendBacklogLimit; }

int32_t QueueGamePacketIfRoom(const uint8_t* packet, int32_t n) {
  if (gMprPlaying) return 0;
  if (SendBacklogFull(n)) {
    Line("Avoiding buffer overflow");
    return 0;
  }
  QueueGamePacket(packet, n);
  return 1;
}

void FlushGamePackets(int32_t /*force*/) {
  uint8_t* b = gOutgoingBlock;
  b[1] = kMsgFrameBlock;
  PutU16(b + 2, gSessionFrame);
  gLastStamp = gSessionFrame;
  // The size byte does not count itself: 20 bytes used give 19.
  b[0] = static_cast<uint8_t>(gOutgoingUsed - 1);
  const int32_t clients = LockedClientCount();
  if (gMultiplayerOn && clients > 0 && !gHostLost && !gSessionEnded) {
    for (int32_t i = 0; i < clients; ++i) {
      NetClient& c = gClients[i];
      if (!c.active) continue;
      const int32_t k = c.connectionIndex;
      if (InTable(k) && gConnections[k].leaving) {
        LogLine("Won't send to leaving guest");
        continue;
      }
      if (c.fatal) {
        LogLine("Won't send to guest with fatal error");
        continue;
      }
      // The lag differs from client to client, so these two bytes are written again before each
      // send.
      PutU16(b + 4, InTable(k) ? static_cast<uint16_t>(gConnections[k].lagHere) : 0u);
      SendToJoiner(i, b, false);
    }
  }
  const int32_t own = OwnRing();
  // The own packets go through a ring as well, without the head, so they wait for their step like
  // those of others.
  RingWriteBlock(b + kFrameBlockHead, gOutgoingUsed - kFrameBlockHead, own);
  ++gFlushedFrame;
  // The stream needs one entry a step. With frame 100, lead 10 and gFlushedFrame at 105 before the
  // flush, the block makes 106 and four blanks reach 110.
  while (gFlushedFrame < gSessionFrame + gPacketLead) {
    RingWriteEmpty(own);
    ++gFlushedFrame;
  }
  gOutgoingUsed = kFrameBlockHead;
}

// ---- immediate senders ----

void SendImmediatePacket(int32_t client, const uint8_t* packet, int32_t n) {
  // n + 1 must fit the size byte, so 254 is the longest packet; SendForwarded has one more head
  // byte and stops at 253.
  if (client < 0 || client >= kNetClientCount || !packet || n < 1 || n > 254) return;
  uint8_t message[256];
  message[0] = static_cast<uint8_t>(n + 1);
  message[1] = kMsgImmediate;
  std::memcpy(message + 2, packet, static_cast<size_t>(n));
  SendToJoiner(client, message, false);
}

void SendToHost(const uint8_t* packet, int32_t n) {
  // On the host the packet is applied directly as connection 0, before the call returns.
  if (gIsHost)
    ApplyImmediate(packet, n, 0);
  else
    SendImmediatePacket(0, packet, n);
}

void SendToConnection(const uint8_t* packet, int32_t n, int32_t id) {
  if (!gIsHost) return;
  if (id == 0) {
    ApplyImmediate(packet, n, 0);
    return;
  }
  SendImmediatePacket(FindClientByConnectionId(id), packet, n);
}

void HostBroadcastPacket(const uint8_t* packet, int32_t n) {
  if (!gIsHost) return;
  ApplyImmediate(packet, n, 0);
  const int32_t clients = LockedClientCount();
  for (int32_t i = 0; i < clients; ++i) SendImmediatePacket(i, packet, n);
}

void SendForwarded(int32_t client, int32_t id, int32_t n, const uint8_t* body) {
  if (client < 0 || client >= kNetClientCount || !body || n < 1 || n > 253) return;
  uint8_t message[256];
  message[0] = static_cast<uint8_t>(n + 2);
  message[1] = kMsgForwarded;
  message[2] = static_cast<uint8_t>(id);
  std::memcpy(message + 3, body, static_cast<size_t>(n));
  SendToJoiner(client, message, (body[0] & 0x7F) == kMsgPositions);
}

void ForwardStartBlock(int32_t id) {
  // Five bytes are a block without packets. It brings the last stamp to the guest with this id,
  // where ReceiveFrameBlock can take it as the ring's first step.
  if (gIsHost || LockedClientCount() < 1) return;
  const uint8_t inner[5] = {kMsgFrameBlock, static_cast<uint8_t>(gLastStamp), static_cast<uint8_t>(gLastStamp >> 8), 0,
                            0};
  SendForwarded(0, id, 5, inner);
}

// ---- finders ----

int32_t OwnConnectionId() { return gOwnConnection; }

int32_t FindConnectionIndexById(int32_t id) {
  const int32_t count = gConnectionCount < kMaxConnections ? gConnectionCount : kMaxConnections;
  // Starts at 1, so 0 can mean not found; the id of connection 0 must be looked for with
  // FindConnectionById.
  for (int32_t i = 1; i < count; ++i)
    if (gConnections[i].id == id) return i;
  return 0;
}

GameConnection* FindConnectionById(int32_t id) {
  const int32_t index = FindConnectionIndexById(id);
  if (index > 0) return &gConnections[index];
  return gConnections[0].id == id ? &gConnections[0] : nullptr;
}

int32_t FindClientForConnection(int32_t index, const char* tag) {
  const int32_t client = FindClientById(index);
  if (client < 0 && tag) {
    char line[96];
    std::snprintf(line, sizeof line, "%s : Could not find client for connection %d", tag, index);
    Line(line);
  }
  return client;
}

int32_t FindClientByConnectionId(int32_t id) {
  const int32_t clients = LockedClientCount();
  for (int32_t i = 0; i < clients; ++i) {
    const int32_t k = gClients[i].connectionIndex;
    if (k >= 1 && k < gConnectionCount && k < kMaxConnections && gConnections[k].id == id) return i;
  }
  return -1;
}

// ---- receive ----

bool FrameBlockWellFormed(const uint8_t* body, int32_t n) {
  if (!body || n < 5 || n > kFrameBlockLimit - 1) return false;
  // Each size byte leads to the next and the last packet must end exactly at n. With n = 12,
  // packets of 2 and 3 bytes go 5, 8, 12; a second size of 4 would give 13 and fail.
  int32_t at = 5;
  while (at < n) at += 1 + body[at];
  return at == n;
}

void HostReceiveTcp(int32_t c, int32_t n, const uint8_t* body) {
  if (!body || n < 1) return;
  // An index equal to the count is the guest being admitted, who has no entry yet.
  if (c == gConnectionCount && gIsHost) {
    Admission().GuestMessage(n, body);
    return;
  }
  if (c < 0 || c >= gConnectionCount || !InTable(c)) {
    Line("Player number out of bounds");
    return;
  }
  const uint8_t kind = body[0] & 0x7F;
  if (kind != kMsgForwarded) {
    ReceiveMessage(c, n, body, false);
    return;
  }
  if (n < 3) {
    Line("Unknown packet type");
    return;
  }
  if (gIsHost) {
    HostForward(c, n, body);
    return;
  }
  int32_t origin = -1;
  for (int32_t i = 0; i < gConnectionCount && i < kMaxConnections; ++i)
    if (gConnections[i].id == body[1]) {
      origin = i;
      break;
    }
  if (origin < 0) {
    Line("Packet for unknown connection");
    return;
  }
  if (gFramesDone == 0) LogLinef("Got forwarded packet from %d", origin);
  // The two head bytes come off, and the rest is handled as if the origin had sent it here
  // directly, except that positions are refused.
  ReceiveMessage(origin, n - 2, body + 2, true);
}

// ---- rings ----

int32_t RingFree(int32_t connection) {
  if (!InTable(connection)) return 0;
  const GameConnection& g = gConnections[connection];
  // One byte stays unused, because equal indices mean empty. In a ring of 16 with read 5 and write
  // 3 one byte is free.
  return static_cast<int32_t>((g.ringRead - g.ringWrite - 1) & kRingMask);
}

int32_t RingBytesUsed(int32_t connection) { return kPacketRingBytes - 1 - RingFree(connection); }

bool RingWriteEmpty(int32_t connection) {
  if (!InTable(connection)) return false;
  GameConnection& g = gConnections[connection];
  // An entry for a step already played is counted but not stored; otherwise later entries would be
  // played at the wrong step.
  if (g.nextStep < gFramesDone) {
    ++g.nextStep;
    return true;
  }
  const uint32_t before = g.ringWrite;
  g.ring[g.ringWrite] = 0;
  g.ringWrite = (g.ringWrite + 1) & kRingMask;
  // Write meeting read would look like an empty ring, so it counts as an overflow.
  if (g.ringWrite == g.ringRead) return Overflow(g, connection, before, "BLANK");
  ++g.nextStep;
  return true;
}

bool RingWriteBlock(const uint8_t* bytes, int32_t n, int32_t connection) {
  if (n <= 0) return RingWriteEmpty(connection);
  if (!InTable(connection) || n > 255) return false;
  GameConnection& g = gConnections[connection];
  if (g.nextStep < gFramesDone) {
    ++g.nextStep;
    return true;
  }
  const uint32_t before = g.ringWrite;
  g.ring[g.ringWrite] = static_cast<uint8_t>(n);
  g.ringWrite = (g.ringWrite + 1) & kRingMask;
  if (g.ringWrite == g.ringRead) return Overflow(g, connection, before, "SIZE");
  for (int32_t i = 0; i < n; ++i) {
    g.ring[g.ringWrite] = bytes[i];
    g.ringWrite = (g.ringWrite + 1) & kRingMask;
    if (g.ringWrite == g.ringRead) return Overflow(g, connection, before, "STORE");
  }
  ++g.nextStep;
  return true;
}

void RingApplyNext(int32_t connection) {
  if (!InTable(connection)) return;
  GameConnection& g = gConnections[connection];
  if (g.ringRead == g.ringWrite) return;  // nothing stored (an overflow took it)
  const int32_t n = g.ring[g.ringRead];
  g.ringRead = (g.ringRead + 1) & kRingMask;
  if (n == 0) return;
  // Copied out first: an entry can wrap round the ring's end, and with ringRead moved on a handler
  // may write to this ring, as QueueLateStopPenalty does through its flush.
  uint8_t block[256];
  for (int32_t i = 0; i < n; ++i) {
    block[i] = g.ring[g.ringRead];
    g.ringRead = (g.ringRead + 1) & kRingMask;
  }
  ApplyBlockPackets(connection, n, block);
}

void ApplyBlockPackets(int32_t connection, int32_t n, const uint8_t* bytes) {
  int32_t at = 0;
  while (at < n) {
    const int32_t length = bytes[at];
    // A size that runs past the block drops the rest; the packets before it have already been
    // handled.
    if (at + 1 + length > n) return;
    if (GateStreamPacket(bytes + at + 1, length, connection) == kGatePass)
      PacketProcessors().ProcessSessionPacket(bytes + at + 1, length, connection);
    at += 1 + length;
  }
}

// ---- stepping ----

void UpdateSessionFrame() {
  const uint32_t now = gGameClock.gameTimeMs;
  // Steps are 10 ms; the signed test gives 0 when the start stamp is later than the clock.
  gSessionFrame = static_cast<int32_t>(now - gSessionStartMs) > 0 ? (now - gSessionStartMs) / 10u : 0u;
}

void NetworkFrame(int32_t force) {
  UpdateSessionFrame();
  // Joiners are accepted and messages read before the flush, so a packet queued by a handler can
  // leave in the same frame.
  if (gIsHost) HostAcceptJoiners();
  PollClients(HostReceiveTcp);
  if (gIsHost) Admission().PollJoiners();
  // Once a frame: the own ring holds blocks up to the current frame + D
  // after each flush, so a flush is due when it holds fewer.
  if (gFlushedFrame < gSessionFrame + gPacketLead || force) FlushGamePackets(1);
  PollUdp();
}

void PollUdp() {
  if (gUdpSocket == plat::kNoSocket) return;
  uint8_t datagram[256];
  for (;;) {
    plat::NetAddress from;
    const int32_t n = plat::ReceiveDatagram(gUdpSocket, datagram, sizeof datagram, &from);
    if (n < 0) return;
    if (gIsHost && Admission().TakeUdpProbe(datagram, n, from)) continue;
    // A datagram that is no probe goes on to the position batches; their false ends the reading
    // for this call.
    if (!PositionBatches().TakeDatagram(datagram, n, from)) return;
  }
}

bool AllConnectionsAhead() {
  const int32_t count = gConnectionCount < kMaxConnections ? gConnectionCount : kMaxConnections;
  for (int32_t i = 0; i < count; ++i) {
    const GameConnection& g = gConnections[i];
    // nextStep equal to gFramesDone means that the coming step's entry is missing, so the step
    // must wait. A leaving connection does not hold up the others.
    if (!g.leaving && g.nextStep <= gFramesDone) return false;
  }
  return true;
}

void MultiplayerStep() {
  // A packet may change the connection count; each index is read afresh. A
  // copy whose session was never reset plays alone: its own ring still counts.
  for (int32_t i = 0; i < (gConnectionCount > 1 ? gConnectionCount : 1) && i < kMaxConnections; ++i)
    if (gConnections[i].nextStep > gFramesDone) RingApplyNext(i);
  // Raised after all rings are read, because both ring writers and the loop above compare with the
  // step being played.
  ++gFramesDone;
  PacketProcessors().StepDone();
}

bool IsActiveHost() { return gMultiplayerOn && gIsHost && !gMprPlaying; }

void SetAllowedCars(int32_t mask) { gAllowedCarMask = mask; }
bool IsMultiplayerHost() { return gMultiplayerOn && gIsHost; }
bool IsHostNotReplay() { return gIsHost && !gMprPlaying; }
bool IsOwnAdmin() {
  if (!gMultiplayerOn || gMprPlaying || !InTable(gOwnConnection)) return false;
  return gConnections[gOwnConnection].admin != 0;
}

// ---- session ----

void ResetMultiplayerSession(int32_t connections, int32_t own) {
  connections = connections < 1 ? 1 : (connections > kMaxConnections ? kMaxConnections : connections);
  own = own < 0 || own >= connections ? 0 : own;
  gSessionEnded = 0;
  gHostLost = 0;
  PacketProcessors().SessionReset();
  gNetHoldWord = 0;  // an exit while hosting holds the views until the next session
  gNetHoldFlag = 0;
  std::memset(gRecentIds, 0, sizeof gRecentIds);
  // nextStep goes to 0 together with gFramesDone, which lets ReceiveFrameBlock take its first
  // stamp.
  for (GameConnection& g : gConnections) g = GameConnection{};
  std::memset(gConnectionNames, 0, sizeof gConnectionNames);
  gSessionStartMs = gGameClock.gameTimeMs;
  gSessionFrame = 0;
  gFramesDone = 0;
  gFlushedFrame = 0;
  gLastStamp = 0;
  gFrameDelay = 0;
  gPacketLead = 0;
  gGuestConnecting = 0;
  gConnectionCount = connections;
  gOwnConnection = own;
  gGameMode = GameMode::kRaceStopped;
  // Packets queued but not flushed belong to the old session and are dropped.
  gOutgoingUsed = kFrameBlockHead;
  gConnections[0].admin = 1;
  ResetFloodBuckets();
}

void SetMultiplayerMode(int32_t on) {
  on = on ? 1 : 0;
  if (gMultiplayerOn == on) return;
  gMultiplayerOn = on;
}

void PushRecentId(int32_t id) {
  // memmove, as the ranges overlap; the oldest id falls off the end.
  std::memmove(gRecentIds + 1, gRecentIds, sizeof gRecentIds - 1);
  gRecentIds[0] = static_cast<uint8_t>(id);
}

int32_t NewConnectionId() {
  bool used[256] = {};
  for (int32_t id = 1; id < 256; ++id) used[id] = PacketProcessors().PlayerConnection(id) >= 0;
  for (int32_t i = 0; i < gConnectionCount && i < kMaxConnections; ++i) used[gConnections[i].id] = true;
  // Ids given out lately are skipped, so a late packet for a former holder does not reach a new
  // one.
  for (uint8_t id : gRecentIds) used[id] = true;
  for (int32_t id = 1; id < 256; ++id) {
    if (used[id]) continue;
    PushRecentId(id);
    ResetFloodBucketsOf(id);
    return id;
  }
  return 0;
}

int32_t AddGuestConnection() {
  if (gConnectionCount < 1 || gConnectionCount >= kMaxConnections) return -1;
  // The id comes before the entry is added: on failure the count and the table stay as they were.
  const int32_t id = NewConnectionId();
  if (id == 0) return -1;
  const int32_t index = gConnectionCount;
  gConnections[index] = GameConnection{};
  std::memset(gConnectionNames[index], 0, sizeof gConnectionNames[index]);
  gConnections[index].id = static_cast<uint8_t>(id);
  gConnectionCount = index + 1;
  return index;
}

int32_t AppendConnectionRecord(const ConnectionPacket& record) {
  const int32_t c = gConnectionCount;
  if (c < 0 || c >= kMaxConnections) return -1;
  gConnections[c] = GameConnection{};
  gConnections[c].id = record.connectionId;
  gConnections[c].admin = record.admin ? 1 : 0;
  // The copy may fill the field to its last byte, so the end is set after it.
  std::memcpy(gConnections[c].name, record.nickname, sizeof gConnections[c].name);
  gConnections[c].name[sizeof gConnections[c].name - 1] = 0;
  std::memcpy(gConnectionNames[c], record.userName, sizeof gConnectionNames[c]);
  gConnectionNames[c][sizeof gConnectionNames[c] - 1] = 0;
  gConnectionCount = c + 1;
  return c;
}

void SendImmediateOnConnection(int32_t connection, const uint8_t* packet, int32_t length) {
  if (connection == gOwnConnection) {
    ApplyImmediate(packet, length, connection);
    return;
  }
  ::SendImmediatePacket(FindClientForConnection(connection, "IMMEDIATE"), packet, length);
}

int32_t ConnectionGameVote(int32_t index) {
  return index >= 0 && index < gConnectionCount && InTable(index) ? gConnections[index].vote : 0;
}

int32_t ConnectionIndexOfId(int32_t id) {
  // A copy whose session was never reset plays alone as connection 0.
  const GameConnection* c = FindConnectionById(id);
  return c ? static_cast<int32_t>(c - gConnections) : -1;
}
