// The game-packet transport on the established streams, and the stepping of
// the session.
//
// A message on a stream is [u8 n][u8 kind][n - 1 bytes]; the kind (masked
// with 0x7F) is 0 a frame block, 1 an immediate game packet, 2 a forwarded
// message, 3 a batch of 1 to 3 position packets:
//   kind 0: u16 stamp (the sender's frame), u16 lag there, then packets
//           [u8 length][length bytes]; at most 253 bytes with the length byte
//   kind 2: u8 connection id (to the host the target, from the host the
//           origin), then a whole inner body with its kind byte (0 or 1)
// Session packets are queued into one outgoing block and flushed once a
// frame, stamped with the current frame, to the host or the guests and into
// this copy's own ring. Every connection has a 4096-byte ring holding one
// block per session step ([u8 length][packets], 0 for a step without any);
// the multiplayer step applies, for every connection whose ring has reached
// past the session clock, that step's block through the session processor.
// The rings run D steps (gPacketLead) ahead of the stamps of their blocks.
//
// Single play is a session of one connection with D = 0: a packet queued in
// one step is flushed at the next frame and applied at the next step.
// Main thread only.
#pragma once

#include <cstdint>

#include "base/provider.h"
#include "platform/sockets.h"
#include "net/network.h"

struct GameConnection;

inline constexpr int32_t kFrameBlockLimit = 253;  // a frame block with its length byte
inline constexpr int32_t kFrameBlockHead = 6;     // [used][kind][u16 stamp][u16 lag there]
inline constexpr int32_t kBlockPacketsMax = kFrameBlockLimit - kFrameBlockHead;
inline constexpr int32_t kSendBacklogLimit = 2048;
inline constexpr int32_t kPositionPacketBytes = 68;
inline constexpr int32_t kRecentIdCount = 64;

enum MessageKind : uint8_t { kMsgFrameBlock = 0, kMsgImmediate = 1, kMsgForwarded = 2, kMsgPositions = 3 };

// D: the steps by which the rings run ahead of their blocks' stamps (0
// after a reset; 50 in a session with guests).
extern uint32_t gPacketLead;
// The stamp of the last flushed block.
extern uint32_t gLastStamp;
// A guest lost its host; the session cannot continue.
extern int32_t gHostLost;
extern int32_t gSessionEnded;
// The most recently freed or given ids, newest first (0 = empty).
extern uint8_t gRecentIds[kRecentIdCount];

// The outgoing block under construction: [used][0][stamp][lag there][packets].
extern uint8_t gOutgoingBlock[256];
extern int32_t gOutgoingUsed;  // bytes in use, the head included (6 when empty)

// Where position batches (kind 3) go, one 68-byte packet at a time, and
// each datagram of the UDP socket (up to 256 bytes, 0 for a keep-alive)
// with its sender; false stops the frame's UDP poll. The null object drops
// them all.
class PositionBatchProvider {
 public:
  virtual ~PositionBatchProvider() = default;
  virtual void TakePositionPacket(int32_t connection, const uint8_t* packet) = 0;
  virtual bool TakeDatagram(const uint8_t* bytes, int32_t n, const plat::NetAddress& from) = 0;
};
class NullPositionBatches : public PositionBatchProvider {
 public:
  void TakePositionPacket(int32_t, const uint8_t*) override {}
  bool TakeDatagram(const uint8_t*, int32_t, const plat::NetAddress&) override { return true; }
};
template <>
PositionBatchProvider& Provider<PositionBatchProvider>::Null();
inline PositionBatchProvider& PositionBatches() { return Provider<PositionBatchProvider>::Get(); }

// What the session above the transport does with the game packets: the
// immediate processor on arrival, the session processor at each step (each
// gets only what passed the gate of net/catalogue.h); the connection that
// owns a player id (for the gate's sender classes and the new connection
// ids); the session's work after each multiplayer step; and a new session.
// The race layer's own is installed at start-up; the null object applies
// nothing and knows no player.
class PacketProcessorProvider {
 public:
  virtual ~PacketProcessorProvider() = default;
  virtual int32_t ProcessGamePacket(const uint8_t* packet, int32_t length, int32_t connection) = 0;
  virtual int32_t ProcessSessionPacket(const uint8_t* packet, int32_t length, int32_t connection) = 0;
  // The connection of the participant with that player id; -1 when no
  // participant has it.
  virtual int32_t PlayerConnection(int32_t playerId) = 0;
  virtual void StepDone() = 0;
  virtual void SessionReset() = 0;
};
class NullPacketProcessors : public PacketProcessorProvider {
 public:
  int32_t ProcessGamePacket(const uint8_t*, int32_t, int32_t) override { return 0; }
  int32_t ProcessSessionPacket(const uint8_t*, int32_t, int32_t) override { return 0; }
  int32_t PlayerConnection(int32_t) override { return -1; }
  void StepDone() override {}
  void SessionReset() override {}
};
template <>
PacketProcessorProvider& Provider<PacketProcessorProvider>::Null();
inline PacketProcessorProvider& PacketProcessors() { return Provider<PacketProcessorProvider>::Get(); }

// ---- queue and flush ----

// Appends [n][packet] to the outgoing block (n 1..247); nothing while a
// multiplayer replay plays. A packet that would take the block past 253
// bytes first sends what is queued ("Emergency send").
void QueueGamePacket(const uint8_t* packet, int32_t n);
// The same, and into the single-player replay being recorded.
void QueueAndRecordGamePacket(const uint8_t* packet, int32_t n);
// True when the own ring's bytes, the outgoing block and n + 1 reach 2048.
bool SendBacklogFull(int32_t n);
// Queues unless the backlog is full ("Avoiding buffer overflow"); 1 queued.
int32_t QueueGamePacketIfRoom(const uint8_t* packet, int32_t n);
// Stamps the block with the current frame, sends it to every client that
// may get it, writes its packets into the own ring and fills the own ring
// with empty steps up to the current frame + D.
void FlushGamePackets(int32_t force);

// ---- immediate senders ----

// [n + 1][1][packet] to one client; client -1 sends nothing.
void SendImmediatePacket(int32_t client, const uint8_t* packet, int32_t n);
// A guest sends to the host; the host applies it at once as its own.
void SendToHost(const uint8_t* packet, int32_t n);
// To the game connection of that index: applied here at once when it is this
// copy's own, else to the client carrying it.
void SendImmediateOnConnection(int32_t connection, const uint8_t* packet, int32_t n);
// Host only: id 0 applies locally, else to the client of the connection with
// that id.
void SendToConnection(const uint8_t* packet, int32_t n, int32_t id);
// Host only: applied locally, then sent to every client.
void HostBroadcastPacket(const uint8_t* packet, int32_t n);
// [n + 2][2][id][body] to a client (not kept when the inner kind is 3).
void SendForwarded(int32_t client, int32_t id, int32_t n, const uint8_t* body);
// A guest's first block to a new connection, through the host: an empty
// frame block stamped with the last flushed frame, forwarded to that id.
void ForwardStartBlock(int32_t id);

// ---- finders ----

// The index (1 and above) of the connection with that id; 0 when none.
int32_t FindConnectionIndexById(int32_t id);
// The record of that id: from index 1 up, else connection 0's when its id
// matches; null when none.
GameConnection* FindConnectionById(int32_t id);
// The client carrying the connection index; -1, and with a tag
// "<tag> : Could not find client for connection <index>", when none.
int32_t FindClientForConnection(int32_t index, const char* tag);
// The client whose connection (1 and above) has that id; -1 when none.
int32_t FindClientByConnectionId(int32_t id);
// The game vote of connection `index` (0 none; 1 end race, 2 restart, 3
// qualify), 0 outside the connections in use; the index of the connection
// with that id, -1 when none has it (a copy playing alone is connection 0
// with id 0).
int32_t ConnectionGameVote(int32_t index);
int32_t ConnectionIndexOfId(int32_t id);
// This copy's own game connection (0 on the host and in single play).
int32_t OwnConnectionId();
// The game connections whose clients have settled (net/connections.h).
int32_t SettledConnectionCount();

// ---- receive ----

// The handler of every message on an established stream (host and guest):
// the connection index of the stream, the message length and its bytes.
void HostReceiveTcp(int32_t connection, int32_t n, const uint8_t* body);
// A frame block (a message body of kind 0) is well formed: 5 to 252 bytes
// and its [length][packet] entries end inside it.
bool FrameBlockWellFormed(const uint8_t* body, int32_t n);

// ---- rings ----

int32_t RingFree(int32_t connection);
int32_t RingBytesUsed(int32_t connection);
// False after an overflow ("BLANK"), which closes the connection's client.
bool RingWriteEmpty(int32_t connection);
// False after an overflow ("SIZE" or "STORE"): the block is lost and the
// ring stays as it was before it.
bool RingWriteBlock(const uint8_t* bytes, int32_t n, int32_t connection);
// Takes the next step's block off the ring and applies its packets.
void RingApplyNext(int32_t connection);
// The session processor for each [length][packet] of the bytes.
void ApplyBlockPackets(int32_t connection, int32_t n, const uint8_t* bytes);

// ---- stepping ----

// The current frame (gSessionFrame) from the game time and the session start.
void UpdateSessionFrame();
// The frame's network work: accepts and receives on every stream, flushes
// when the own ring holds blocks for fewer steps than the current frame + D
// (or with force), then takes what waits on the UDP socket.
void NetworkFrame(int32_t force);
// Hands every waiting datagram of the UDP socket to the positions provider.
void PollUdp();
// True unless some connection that is not leaving has no block for the
// session clock's step yet.
bool AllConnectionsAhead();
// Applies the step's block of every connection that has it, then advances
// the session clock.
void MultiplayerStep();

// This copy hosts a session that has guests or may get them.
bool IsActiveHost();
bool IsMultiplayerHost();
bool IsHostNotReplay();
bool IsOwnAdmin();
// The host's allowed cars, bit i = car i.
void SetAllowedCars(int32_t mask);

// ---- session ----

// Clears the session: every connection record and ring, the clocks (the
// session start is now), the packet delay, D, the lost flags and the
// recently used ids; `connections` in use, this copy at `own`; game mode 1;
// the outgoing block empty; connection 0 is an administrator.
void ResetMultiplayerSession(int32_t connections, int32_t own);
void SetMultiplayerMode(int32_t on);
// The lowest id from 1 that no participant, no connection and no recently
// used id has; it becomes the newest recent id. 0 when all are taken.
int32_t NewConnectionId();
void PushRecentId(int32_t id);
// The host admits a guest: the next index of the table, its record cleared
// and given a new id (NewConnectionId). The index, or -1 when the table is
// full or no id is free.
int32_t AddGuestConnection();
// The connection of a connection record (packets 7 and 20) appended at the
// end of the table; its index, or -1 when the table is full.
struct ConnectionPacket;
int32_t AppendConnectionRecord(const ConnectionPacket& record);

// ---- the race setup screen's multiplayer half (net/setupnet.cpp) ----

// A game connection as the setup screen's connection list shows it.
struct ConnectionView {
  uint8_t id = 0;
  uint8_t admin = 0;
  const char* playerName = "";
};

// Connection `index` of the session (id, admin flag, player name); false
// outside the connections in use.
bool DescribeConnection(int32_t index, ConnectionView* out);
// The guest's goodbye to its host.
void SendBye();
// Whether every guest connection has its track loaded; clearing those marks.
bool AllGuestsHaveTrack();
void ClearTrackLoadedMarks();
