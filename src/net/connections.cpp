/*
 * Carries the game's TCP and UDP traffic and keeps the table of open connections. Clients fill
 * gClients from index 0 upwards and joiners, accepted by the host but not yet clients, fill it
 * from the top downwards. A guest's connection is made on a worker thread, which reports through a
 * connect slot and enters the table under gNetLock. On TCP each message is a length byte and its
 * payload; received bytes are cut into messages for a handler, and what cannot be sent at once may
 * wait in the record's store. NetInit comes before any connecting, since workers treat an
 * uninitialised network as a cancellation.
 */
#include "net/connections.h"

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "base/checksum.h"
#include "base/config.h"
#include "base/frame.h"
#include "base/report.h"
#include "base/runstate.h"
#include "base/textutil.h"
#include "net/admission.h"
#include "platform/clock.h"
#include "platform/thread.h"

NetClient gClients[kNetClientCount];
GameConnection gConnections[kMaxConnections];
int32_t gClientCount = 0;
int32_t gJoinerCount = 0;
int32_t gJoinerState = JS_NONE;
int32_t gOwnConnection = 0;
int32_t gNetInitialised = 0;
int32_t gNetLog = 0;
ConnectSlot gConnectSlots[kConnectSlotCount];
// Guards what the connect workers share with the rest: the client and joiner counts, the connect
// slots and gNetInitialised. It is not recursive, so a function that takes it, such as
// LockedClientCount, must not be called while it is held.
std::mutex gNetLock;
plat::SocketHandle gListenSocket = plat::kNoSocket;
// On the host this is bound to the game port and each datagram names its peer; on a guest
// UDPConnect ties it to the host, so sends need no address.
plat::SocketHandle gUdpSocket = plat::kNoSocket;
uint32_t gLastUdpSendMs = 0;
int32_t gUdpConfirmed = 0;
NetClient gMasterLink;
int32_t gMasterLinkState[2] = {};
uint32_t gMasterRequestNumber = 0;
uint32_t gMasterUserId = 0;
uint16_t gMasterSession[2] = {};
char gMasterUserName[24] = {};

template <>
AdmissionProvider& Provider<AdmissionProvider>::Null() {
  static NullAdmission null;
  return null;
}

// With this provider a joiner is closed as soon as it is accepted. RemoveJoiner finds it because
// HostAcceptJoiners raises gJoinerCount before it calls here.
void NullAdmission::JoinerAccepted(int32_t index) { RemoveJoiner(index); }

namespace {

constexpr uint32_t kNetTextColour = 0xFFC0C0C0u;
constexpr uint8_t kVersionMajor = 5;
constexpr uint8_t kVersionLetter = 'X';
constexpr uint8_t kVersionPatch = 36;
constexpr uint8_t kProtocolNumber = 29;
constexpr uint16_t kGameCode = 20022;

// The record whose buffer is being parsed, and whether its parse was stopped
// because the record was closed from inside the handler.
NetClient* gParsing = nullptr;
bool gParseStopped = false;

void NetLine(const char* text) { Reports().ShowMessage(text, kNetTextColour); }

void NetLogLine(const char* text) {
  if (gNetLog) NetLine(text);
}

// Without graphics (run modes 2 and 3) errors are message lines, else boxes.
void NetErrorBox(ScreenBase* screen, const char* first, const char* second = nullptr) {
  if (!RunModeHasGraphics()) {
    if (second)
      Reports().ShowMessagePair(first, second, kNetTextColour);
    else
      NetLine(first);
    return;
  }
  if (second)
    Reports().ShowMessageBoxJoined(screen, first, second);
  else
    Reports().ShowMessageBox(screen, first);
}

// Low byte first whatever the machine's own order: 20022 (0x4E36) is written as 36 4E in hex.
void PutU16(uint8_t* at, uint32_t v) {
  at[0] = static_cast<uint8_t>(v);
  at[1] = static_cast<uint8_t>(v >> 8);
}

void PutU32(uint8_t* at, uint32_t v) {
  PutU16(at, v);
  PutU16(at + 2, v >> 16);
}

bool Usable(const NetClient& c) { return c.socket != plat::kNoSocket && !c.fatal; }

// The parameter block shared by StartConnectThread and its worker.
struct ConnectParams {
  char address[64] = {};
  char port[8] = {};
  uint16_t connectionIndex = 0;
  uint16_t sendHandshake = 0;
  uint32_t handshakeKind = 0;
  uint16_t handshakeArgument = 0;
  uint16_t seed = 0;  // for the password proof, stepped from gRandom by the starter
};
// One block serves every worker, so StartConnectThread is for one caller at a time. gHandOver is 1
// from the moment the block is ready until the worker has its own copy.
ConnectParams gConnectParams;
std::atomic<uint32_t> gHandOver{0};

void FreeStore(NetClient& c) {
  // Unlinked one node at a time so a long store does not recurse.
  while (c.store) c.store = std::move(c.store->next);
  c.storeCount = 0;
}

// Appends a framed message (its first `sent` bytes already on the wire).
// False, with nothing appended, when the store already holds 64.
bool AppendToStore(NetClient& c, const uint8_t* message, int32_t sent) {
  if (c.storeCount >= kOverflowStoreLimit) return false;
  auto node = std::make_unique<OverflowNode>();
  // The stored size counts the length byte too: a payload of 10 makes 11 bytes.
  node->size = static_cast<uint16_t>(message[0] + 1);
  node->sent = static_cast<uint16_t>(sent);
  std::memcpy(node->bytes, message, node->size);
  // New messages go to the tail, because SendToJoiner sends from the head and the order on the
  // stream must hold.
  std::unique_ptr<OverflowNode>* tail = &c.store;
  while (*tail) tail = &(*tail)->next;
  *tail = std::move(node);
  ++c.storeCount;
  return true;
}

// Sends what is left of bytes[from..size); the count written or -1. A short
// write leaves NetLastError at WOULDBLOCK.
int32_t SendRest(NetClient& c, const uint8_t* bytes, int32_t size, int32_t* from) {
  const int32_t r = plat::SendBytes(c.socket, bytes + *from, size - *from);
  if (r < 0) return r;
  *from += r;
  // A short write is no error to the socket layer, so the last error is set here; callers pass it
  // to NetErrorText, which then sees a passing condition and not a stale code.
  if (*from < size) plat::SetNetLastError(plat::kNetWouldBlock);
  return r;
}

void CloseAsFatal(NetClient& c) {
  // The store is kept and the record stays in its place, marked fatal. RemoveClient, RemoveJoiner
  // or CloseAllClients frees the store later.
  CloseNetClient(c, false);
  c.fatal = 1;
}

// Stands in for the real handler when a connection index lies outside the table: the message is
// still taken off the stream, so the framing holds, but nothing acts on it.
void DropOutOfBounds(int32_t, int32_t, const uint8_t*) { NetLine("Player number out of bounds"); }

int32_t SendHandshakeSeeded(uint32_t kind, uint32_t value, uint16_t seed) {
  if (gClients[0].socket == plat::kNoSocket) return 0;
  // The guest's local-network handshake (kind 5) goes to a host that is not
  // listed: it carries no proof of the account password, seed and CRC 0.
  uint8_t bytes[52];
  const int32_t n = BuildHandshake(kind, value, seed, nullptr, bytes);
  const int32_t sent = SendHandshakeBytes(bytes, n);
  std::memset(bytes, 0, sizeof bytes);
  return sent;
}

void ClientConnect(void* slotArgument) {
  // The slot number travels inside the pointer value itself, so there is no argument block to
  // free.
  const int32_t slot = static_cast<int32_t>(reinterpret_cast<intptr_t>(slotArgument));
  // The copy must come before the flag is cleared: from then on the starter returns and may fill
  // the block again for another worker.
  const ConnectParams params = gConnectParams;
  gHandOver.store(0, std::memory_order_release);

  // Handed to ConnectTcp as its cancel test. It takes gNetLock itself, so the lock must not be
  // held during the connect. A network that was shut down counts as cancelled.
  auto cancelled = [slot] {
    std::lock_guard<std::mutex> lock(gNetLock);
    return gConnectSlots[slot].use == kSlotCancelled || !gNetInitialised;
  };
  // Error and free state change under one lock, so a reader never sees the slot free without its
  // error. A cancelled slot is freed with no error recorded.
  auto fail = [slot](uint8_t error) {
    std::lock_guard<std::mutex> lock(gNetLock);
    if (gConnectSlots[slot].use != kSlotCancelled) gConnectSlots[slot].error = error;
    gConnectSlots[slot].use = kSlotFree;
  };

  NetClient local;
  plat::NetAddress peer;
  if (!plat::ResolveAddress(params.address, params.port, &peer)) return fail(kConnectResolveFailed);
  local.socket = plat::OpenTcpSocket();
  if (local.socket == plat::kNoSocket) return fail(kConnectSocketFailed);
  plat::SetNoDelay(local.socket);
  if (plat::ConnectTcp(local.socket, peer, kConnectTimeoutMs, cancelled) != plat::kNetOk) {
    plat::CloseSocket(local.socket);
    return fail(kConnectFailed);
  }

  // Held to the end of the function, so nothing called below may take gNetLock.
  std::lock_guard<std::mutex> lock(gNetLock);
  ConnectSlot& s = gConnectSlots[slot];
  // Checked again because a cancel, a shutdown or other connections may have come in while the
  // connect ran unlocked. A full table is reported as kConnectFailed; a cancel or shutdown leaves
  // no error.
  if (s.use == kSlotCancelled || !gNetInitialised || gClientCount + gJoinerCount >= kMaxClientsAndJoiners) {
    plat::CloseSocket(local.socket);
    if (s.use != kSlotCancelled && gNetInitialised) s.error = kConnectFailed;
    s.use = kSlotFree;
    return;
  }
  s.progress = kConnected;
  local.tcpPeer = peer;
  local.connectionIndex = static_cast<uint8_t>(params.connectionIndex);
  plat::AddressText(peer, local.addressText);
  // The record is filled just past the counted clients and gClientCount is raised last, so
  // PollClients cannot reach it before the handshake has gone out. The handshake is sent through
  // gClients[0], so a caller asking for one needs an empty client table.
  const int32_t index = gClientCount;
  gClients[index] = std::move(local);
  // Polling needs no event selection here, so error 2 never arises.
  if (params.sendHandshake && !SendHandshakeSeeded(params.handshakeKind, params.handshakeArgument, params.seed)) {
    CloseNetClient(gClients[index], true);
    gClients[index] = NetClient{};
    s.error = kConnectHandshakeFailed;
    s.use = kSlotFree;
    return;
  }
  gClientCount = index + 1;
  // The slot is free again but keeps its progress and error for ReadConnectSlot until it is next
  // cleared.
  s.progress = kConnectFinished;
  s.use = kSlotFree;
}

}  // namespace

// ---- start and end ----

int32_t NetInit(bool asHost, ScreenBase* screen) {
  // A second call succeeds without changing anything, not even the host or guest role; NetShutdown
  // must come first for that.
  if (gNetInitialised) return 1;
  if (!plat::NetStartup(0)) {
    NetErrorBox(screen, "Init : WSAStartup failed");
    return 0;
  }
  {
    std::lock_guard<std::mutex> lock(gNetLock);
    for (ConnectSlot& s : gConnectSlots) s = ConnectSlot{};
    for (NetClient& c : gClients) c = NetClient{};
    gClientCount = 0;
    gJoinerCount = 0;
  }
  ResetMasterLinkRecord();
  gMasterRequestNumber = StepRandom();
  gJoinerState = JS_NONE;
  // Only the guest path writes gIsHost; the host path relies on it being 1 already, as NetShutdown
  // leaves it.
  if (!asHost) {
    gIsHost = 0;
  } else if (!HostListen(screen)) {
    if (!RunModeHasGraphics()) NetErrorBox(screen, "error");
    CloseNetClient(gMasterLink, true);
    return 0;
  }
  gLastUdpSendMs = 0;
  gUdpConfirmed = 0;
  std::lock_guard<std::mutex> lock(gNetLock);
  // Set last, once the tables are cleared and the sockets stand, because a worker that finds it 0
  // gives up.
  gNetInitialised = 1;
  return 1;
}

void NetShutdown() {
  if (!gNetInitialised) return;
  plat::CloseSocket(gListenSocket);
  gListenSocket = plat::kNoSocket;
  plat::CloseSocket(gUdpSocket);
  gUdpSocket = plat::kNoSocket;
  gParsing = nullptr;
  // The clients are closed and gNetInitialised cleared in one locked stretch, so a worker still
  // connecting finds the flag at 0 afterwards and closes its own socket instead of adding a
  // client.
  std::lock_guard<std::mutex> lock(gNetLock);
  CloseAllClients();
  CloseNetClient(gMasterLink, true);
  gIsHost = 1;
  gJoinerState = JS_NONE;
  gNetInitialised = 0;
}

int32_t HostListen(ScreenBase* screen) {
  plat::NetAddress address;
  // Only a gameIp starting with a digit is used. Any other text, or one that does not resolve,
  // leaves the default address to bind.
  if (std::isdigit(static_cast<unsigned char>(gConfig.gameIp[0]))) {
    // One byte longer than the setting and zero-filled, so a value that fills its whole field
    // still ends in NUL. The port below is copied the same way.
    char ip[sizeof gConfig.gameIp + 1] = {};
    std::memcpy(ip, gConfig.gameIp, sizeof gConfig.gameIp);
    if (!plat::ResolveAddress(ip, nullptr, &address)) address = plat::NetAddress{};
  }
  char port[sizeof gConfig.gamePort + 1] = {};
  std::memcpy(port, gConfig.gamePort, sizeof gConfig.gamePort);
  // Set after the address is resolved, since both the resolve and its fallback write the whole
  // address.
  address.port = static_cast<uint16_t>(ParseInt(port));

  const char* failure = nullptr;
  gListenSocket = plat::OpenTcpSocket();
  if (gListenSocket == plat::kNoSocket)
    failure = "could not create socket";
  else if (!plat::BindSocket(gListenSocket, address))
    failure = "bind failed";
  else if (!plat::ListenSocket(gListenSocket, kListenBacklog))
    failure = "listen failed";
  if (failure) {
    NetErrorBox(screen, "TCP Socket :", failure);
    plat::CloseSocket(gListenSocket);
    gListenSocket = plat::kNoSocket;
    return 0;
  }
  gUdpSocket = plat::OpenUdpSocket();
  if (gUdpSocket == plat::kNoSocket)
    failure = "could not create socket";
  else if (!plat::BindSocket(gUdpSocket, address))
    failure = "bind failed";
  // Both sockets or neither: a UDP failure closes the TCP listener too, so NetInit can simply give
  // up. UDP shares the port number with TCP, which is allowed as the two protocols have separate
  // ports.
  if (failure) {
    NetErrorBox(screen, "UDP Socket :", failure);
    plat::CloseSocket(gUdpSocket);
    gUdpSocket = plat::kNoSocket;
    plat::CloseSocket(gListenSocket);
    gListenSocket = plat::kNoSocket;
    return 0;
  }
  // A refused buffer size is only reported; hosting goes on with the size the system gave.
  if (!plat::SetSendBufferSize(gUdpSocket, kHostUdpSendBuffer))
    Reports().ShowMessagePair("UDP Socket :", "could not set SO_SNDBUF", kNetTextColour);
  return 1;
}

int32_t UDPConnect(const char* addressText, const char* portText) {
  plat::NetAddress host;
  // The old socket is closed even when this fails, so after a return of 0 gUdpSocket is kNoSocket.
  // A failed resolve shows as "connect failed".
  const bool resolved = plat::ResolveAddress(addressText, portText, &host);
  plat::CloseSocket(gUdpSocket);
  gUdpSocket = plat::OpenUdpSocket();
  if (gUdpSocket == plat::kNoSocket) {
    NetLine("UDPConnect : could not create socket");
    return 0;
  }
  if (!resolved || !plat::ConnectUdp(gUdpSocket, host)) {
    NetLine("UDPConnect : connect failed");
    plat::CloseSocket(gUdpSocket);
    gUdpSocket = plat::kNoSocket;
    return 0;
  }
  return 1;
}

// ---- connect slots ----

int32_t FindFreeConnectSlot() {
  std::lock_guard<std::mutex> lock(gNetLock);
  for (int32_t i = 0; i < kConnectSlotCount; ++i) {
    if (gConnectSlots[i].use == kSlotFree) {
      // Clears the last attempt's error but does not reserve the slot: a second call before
      // StartConnectThread gives the same index, and ShowConnectError must run before this.
      gConnectSlots[i] = ConnectSlot{};
      return i;
    }
  }
  return -1;
}

int32_t StartConnectThread(int32_t slot, const char* addressText, const char* portText, int32_t connectionIndex,
                           bool sendHandshake, uint32_t handshakeKind, uint16_t handshakeArgument) {
  if (slot < 0 || slot >= kConnectSlotCount) return 0;
  ConnectParams& p = gConnectParams;
  p = ConnectParams{};
  std::snprintf(p.address, sizeof p.address, "%s", addressText ? addressText : "");
  std::snprintf(p.port, sizeof p.port, "%s", portText ? portText : "");
  p.connectionIndex = static_cast<uint16_t>(connectionIndex);
  p.sendHandshake = sendHandshake ? 1 : 0;
  p.handshakeKind = handshakeKind;
  p.handshakeArgument = handshakeArgument;
  if (sendHandshake && handshakeKind == kHandshakeLocalGuest) p.seed = static_cast<uint16_t>(StepRandom());
  {
    std::lock_guard<std::mutex> lock(gNetLock);
    // Marked busy before the thread exists, so CancelConnectSlot works at once and the slot is not
    // handed out again.
    gConnectSlots[slot] = ConnectSlot{kSlotBusy, 0, 0};
  }
  if (gNetLog) {
    char line[32];
    std::snprintf(line, sizeof line, "Thread slot %d", slot);
    NetLine(line);
  }
  // Raised before the thread starts; otherwise the worker could clear it first and the wait below
  // would never end. The wait lasts only until the worker has copied the block, not until it has
  // connected.
  gHandOver.store(1, std::memory_order_release);
  if (!plat::StartDetachedThread(ClientConnect, reinterpret_cast<void*>(static_cast<intptr_t>(slot)),
                                 kConnectWorkerStack)) {
    gHandOver.store(0);
    std::lock_guard<std::mutex> lock(gNetLock);
    gConnectSlots[slot] = ConnectSlot{};
    return 0;
  }
  while (gHandOver.load(std::memory_order_acquire)) plat::SleepMs(1);
  return 1;
}

void CancelConnectSlot(int32_t slot) {
  if (slot < 0 || slot >= kConnectSlotCount) return;
  std::lock_guard<std::mutex> lock(gNetLock);
  // Only asks: the slot stays taken until the worker notices and frees it, so it cannot be reused
  // while the worker still writes to it.
  if (gConnectSlots[slot].use == kSlotBusy) gConnectSlots[slot].use = kSlotCancelled;
}

ConnectSlot ReadConnectSlot(int32_t slot) {
  if (slot < 0 || slot >= kConnectSlotCount) return ConnectSlot{};
  std::lock_guard<std::mutex> lock(gNetLock);
  return gConnectSlots[slot];
}

void ShowConnectError(ScreenBase* screen, int32_t slot) {
  static const char* const kTexts[6] = {nullptr,
                                        "ClientConnect : connect failed",
                                        "ClientConnect : WSAEventSelect failed",
                                        "ClientConnect : failed to send handshake",
                                        "ClientConnect : Cannot resolve address",
                                        "ClientConnect : Error opening socket"};
  // Error 0 means nothing went wrong and shows nothing. The order of the texts has to follow the
  // values of the connect errors.
  const uint8_t error = ReadConnectSlot(slot).error;
  if (error >= 1 && error <= 5) NetErrorBox(screen, kTexts[error]);
}

// ---- handshake ----

int32_t BuildHandshake(uint32_t kind, uint32_t value, uint16_t seed, const char* password, uint8_t out[52]) {
  // All 52 bytes are cleared first, so fields a kind does not use go out as zero. The result is
  // the length to send: 20 for the two join kinds, 52 for the local guest, 12 for the rest.
  std::memset(out, 0, 52);
  out[0] = 2;
  out[1] = kVersionMajor;
  out[2] = kVersionLetter;
  out[3] = kVersionPatch;
  out[4] = kProtocolNumber;
  out[5] = static_cast<uint8_t>(kind);
  PutU16(out + 6, kGameCode);
  if (kind == kHandshakeJoinWithPassword) PutU32(out + 8, value);
  if (kind == kHandshakeJoin || kind == kHandshakeJoinWithPassword) {
    PutU32(out + 12, gMasterUserId);
    PutU16(out + 16, gMasterSession[0]);
    PutU16(out + 18, gMasterSession[1]);
    return 20;
  }
  if (kind == kHandshakeLocalGuest) {
    // The name takes bytes 12 to 35 with the last forced to NUL. Seed and checksum, at 46 and 48,
    // stay zero without a password.
    std::memcpy(out + 12, gMasterUserName, sizeof gMasterUserName);
    out[12 + sizeof gMasterUserName - 1] = 0;
    if (password && password[0]) {
      PutU16(out + 46, seed);
      PutU32(out + 48, CrcAddString(seed, password));
    }
    return 52;
  }
  return 12;
}

int32_t SendHandshake(uint32_t kind, uint32_t value) {
  // Only the local guest kind steps the random sequence; the others leave it where it was.
  const uint16_t seed = kind == kHandshakeLocalGuest ? static_cast<uint16_t>(StepRandom()) : 0;
  return SendHandshakeSeeded(kind, value, seed);
}

// ---- the client table ----

int32_t FindClientById(int32_t connectionIndex) {
  // The result is a table position, not a connection index, and goes stale as soon as RemoveClient
  // shifts the table.
  const int32_t count = LockedClientCount();
  for (int32_t i = 0; i < count; ++i)
    if (gClients[i].connectionIndex == connectionIndex) return i;
  return -1;
}

void RemoveClient(int32_t index) {
  std::lock_guard<std::mutex> lock(gNetLock);
  if (index < 0 || index >= gClientCount) return;
  CloseNetClient(gClients[index], true);
  // Keeps the clients packed from 0: removing 1 of 4 moves 2 and 3 down to 1 and 2 and clears 3.
  // Positions change, but each record carries its connectionIndex along.
  for (int32_t i = index; i + 1 < gClientCount; ++i) gClients[i] = std::move(gClients[i + 1]);
  gClients[gClientCount - 1] = NetClient{};
  --gClientCount;
}

int32_t LockedClientCount() {
  std::lock_guard<std::mutex> lock(gNetLock);
  return gClientCount;
}

int32_t SettledConnectionCount() {
  const int32_t count = LockedClientCount();
  // In joiner states from 2 up one client is left out of the count: three clients give 2.
  return gJoinerState >= 2 ? count - 1 : count;
}

// ---- receive ----

int32_t ParseReceivedMessages(NetClient& record, int32_t argument, int32_t newBytes, MessageHandler handler) {
  // The new bytes already lie behind the old ones. With 7 bytes 3 a b c 5 x y, the handler gets a
  // b c, then 5 asks for more than is there, so the last 3 bytes move to the front and wait. A
  // handler must not start another parse, as gParsing and gParseStopped follow one record at a
  // time.
  record.received += newBytes;
  gParsing = &record;
  gParseStopped = false;
  int32_t start = 0;
  while (record.received - start >= 1) {
    const int32_t n = record.receiveBuffer[start];
    // No message is empty, so a zero length means the framing is lost; the 1 returned makes
    // ReceiveOnRecord close the connection.
    if (n == 0) {
      gParsing = nullptr;
      return 1;
    }
    if (record.received - start < n + 1) break;
    // The payload pointer leads into the receive buffer and is good only during the call, since
    // the leftover bytes are moved over it afterwards.
    handler(argument, n, record.receiveBuffer + start + 1);
    if (gParseStopped) {
      // Closed from inside the handler, which may also have moved other
      // records into this one: the record is not touched again.
      gParsing = nullptr;
      return 0;
    }
    start += n + 1;
  }
  if (start > 0) {
    std::memmove(record.receiveBuffer, record.receiveBuffer + start, static_cast<size_t>(record.received - start));
    record.received -= start;
  }
  gParsing = nullptr;
  return 0;
}

int32_t ReceiveOnClient(int32_t index, int32_t argument, MessageHandler handler) {
  if (index < 0 || index >= kNetClientCount) return 0;
  // Joiners hold the top gJoinerCount places: with two of them, kTopJoinerIndex and the one below.
  // They only lose their socket on failure, while a client is also marked fatal.
  const bool joiner = index > kTopJoinerIndex - gJoinerCount;
  return ReceiveOnRecord(gClients[index], !joiner, argument, handler);
}

int32_t ReceiveOnRecord(NetClient& c, bool asClient, int32_t argument, MessageHandler handler) {
  if (c.socket == plat::kNoSocket) return 0;
  auto close = [&] {
    if (asClient) {
      CloseAsFatal(c);
    } else {
      CloseNetSocket(c);
    }
    return 0;
  };
  const plat::SocketEvents events = plat::PollSocket(c.socket);
  // Reading comes before the close event, so messages that arrived ahead of the peer's close are
  // still handled.
  if (events.read) {
    int32_t got = 0;
    if (c.received < kReceiveBufferBytes) {
      got = plat::ReceiveBytes(c.socket, c.receiveBuffer + c.received, kReceiveBufferBytes - c.received);
      // Zero bytes from a stream socket means the peer has ended it; an error counts as a close
      // unless it is only "would block".
      if (got == 0) return close();
      if (got < 0) {
        if (plat::NetLastError() != plat::kNetWouldBlock) return close();
        got = 0;
      }
    }
    if (ParseReceivedMessages(c, argument, got, handler)) return close();
    // The handler itself may have closed this connection during the parse.
    if (c.socket == plat::kNoSocket) return 0;
  } else if (events.close) {
    return close();
  }
  return 1;
}

void PollClients(MessageHandler handler) {
  // The count is read afresh on every round because a handler may remove clients.
  for (int32_t i = 0; i < LockedClientCount(); ++i) {
    const int32_t c = gClients[i].connectionIndex;
    // An index equal to gConnectionCount still passes: with a count of 3, connection 3 reaches the
    // handler and 4 does not.
    const bool inTable = c <= gConnectionCount && c < kMaxConnections;
    ReceiveOnClient(i, c, inTable ? handler : DropOutOfBounds);
  }
}

void HostAcceptJoiners() {
  if (gListenSocket == plat::kNoSocket) return;
  for (;;) {
    plat::NetAddress peer;
    const plat::SocketHandle s = plat::AcceptSocket(gListenSocket, &peer);
    if (s == plat::kNoSocket) {
      // "Would block" is the normal end of the loop: nobody else is waiting.
      if (plat::NetLastError() != plat::kNetWouldBlock) NetLogLine("Accept failed");
      return;
    }
    char text[16];
    plat::AddressText(peer, text);
    if (Admission().IsBannedAddress(text)) {
      plat::CloseSocket(s);
      NetLine("Banned IP address rejected");
      continue;
    }
    // Clients and joiners share one table from opposite ends, so the limit is on their sum.
    if (Admission().RefusesNewGuests() || LockedClientCount() + gJoinerCount >= kMaxClientsAndJoiners) {
      plat::CloseSocket(s);
      NetLogLine("Too many clients");
      continue;
    }
    // The place just below the lowest joiner: with two present, kTopJoinerIndex - 2.
    const int32_t index = kTopJoinerIndex - gJoinerCount;
    NetClient& j = gClients[index];
    j = NetClient{};
    j.socket = s;
    j.tcpPeer = peer;
    if (!plat::SetNoDelay(s)) NetLine("Joiner : could not set TCP_NODELAY");
    std::memcpy(j.addressText, text, sizeof text);
    j.joinerState = 1;
    j.stateTime = gGameClock.gameTimeMs;
    {
      std::lock_guard<std::mutex> lock(gNetLock);
      // Locked because a connect worker reads this count when it checks for room.
      ++gJoinerCount;
    }
    Admission().JoinerAccepted(index);
  }
}

void RemoveJoiner(int32_t index) {
  const int32_t bottom = kNetClientCount - gJoinerCount;
  // Accepts only places joiners hold now, so an outdated index outside them does nothing.
  if (index < bottom || index > kTopJoinerIndex) return;
  CloseNetClient(gClients[index], true);
  // Closes the gap from below: with three joiners, removing the top one moves the other two up a
  // place and clears the lowest.
  for (int32_t i = index; i > bottom; --i) gClients[i] = std::move(gClients[i - 1]);
  gClients[bottom] = NetClient{};
  std::lock_guard<std::mutex> lock(gNetLock);
  --gJoinerCount;
}

// ---- send ----

int32_t SendToJoiner(int32_t index, const uint8_t* message, bool noStore) {
  if (index < 0 || index >= kNetClientCount) return 0;
  NetClient& c = gClients[index];
  // An empty message is refused because the receiving parser takes a zero length as broken
  // framing.
  if (!c.active || message[0] == 0) return 0;
  const int32_t size = message[0] + 1;
  // Stored messages go first, or the new one would overtake them or land in the middle of one sent
  // in part. The result is 1 only when this message went out whole; 0 also covers one that was
  // stored.
  if (c.store) {
    while (c.store) {
      OverflowNode& node = *c.store;
      int32_t from = node.sent;
      const int32_t r = SendRest(c, node.bytes, node.size, &from);
      // Remembers how far the node got, so the next call resumes at the right byte.
      if (r > 0) node.sent = static_cast<uint16_t>(from);
      if (r < 0 || from < node.size) {
        // Still blocked: the new message queues behind the others, or is dropped when noStore is
        // set. Only a full store counts as overflow, which ends the connection.
        const bool overflow = !noStore && !AppendToStore(c, message, 0);
        if (overflow) NetLine("TCP ERROR : overflow store full");
        const int32_t fatal = NetErrorText(r < 0 ? -1 : 1, &c.lastError, false, "TCP ERROR :");
        if (fatal || overflow) CloseAsFatal(c);
        return 0;
      }
      // This frees the node, so `node` must not be used after it.
      c.store = std::move(node.next);
      --c.storeCount;
    }
    NetLine("TCP : Cleared emergency store");
  }
  int32_t from = 0;
  const int32_t r = SendRest(c, message, size, &from);
  if (from == size) return 1;
  // What went out in part must be completed before anything else, even for
  // a message that is not otherwise kept.
  bool overflow = false;
  // If 4 of 11 bytes went out, the node starts with sent at 4 and the other 7 follow on a later
  // call.
  if (from > 0 || !noStore) overflow = !AppendToStore(c, message, from);
  if (overflow) NetLine("TCP ERROR : overflow store full");
  const int32_t fatal = NetErrorText(r < 0 ? -1 : 1, &c.lastError, false, "TCP ERROR :");
  if (fatal || overflow) CloseAsFatal(c);
  return 0;
}

int32_t SendFramedTcp(NetClient& record, const uint8_t* bytes, int32_t n) {
  // The length byte holds 1 to 255, which with the byte itself fills the 256 of `framed`.
  if (n < 1 || n > 255 || record.socket == plat::kNoSocket) return 0;
  uint8_t framed[256];
  framed[0] = static_cast<uint8_t>(n);
  std::memcpy(framed + 1, bytes, static_cast<size_t>(n));
  int32_t from = 0;
  const int32_t r = SendRest(record, framed, n + 1, &from);
  if (from == n + 1) return 1;
  // Nothing is kept for these records: a message cut short would break the
  // framing, so any failure ends the stream.
  NetErrorText(r < 0 ? -1 : 1, &record.lastError, false, "NET ERROR :");
  CloseNetSocket(record);
  record.fatal = 1;
  return 0;
}

int32_t SendRawToJoiner(int32_t index, const uint8_t* bytes, int32_t n) {
  if (n < 1 || n > 255) return 0;
  uint8_t framed[256];
  framed[0] = static_cast<uint8_t>(n);
  std::memcpy(framed + 1, bytes, static_cast<size_t>(n));
  return SendToJoiner(index, framed, false);
}

int32_t SendHandshakeBytes(const uint8_t* bytes, int32_t n) {
  NetClient& c = gClients[0];
  const uint8_t wasActive = c.active;
  // SendToJoiner refuses an inactive record, so record 0 is made active for this one send and then
  // put back.
  c.active = 1;
  SendRawToJoiner(0, bytes, n);
  c.active = wasActive;
  // Judged by the record's state, not the send's result, since a handshake waiting in the store
  // gives 0 there and is still on its way.
  return Usable(c) ? 1 : 0;
}

int32_t SendUdpToClient(NetClient& record, int32_t tag, const uint8_t* bytes, int32_t n) {
  const int32_t r = plat::SendDatagram(gUdpSocket, bytes, n, record.udpPeer);
  // A failed datagram is at most logged; the record stays open and the caller gets the result.
  if (r < 0 && gNetLog) {
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "UDP ERROR (%d) :", tag);
    NetErrorText(r, &record.lastError, false, prefix);
  }
  return r;
}

int32_t SendUdpToHost(const uint8_t* bytes, int32_t n) {
  const int32_t r = plat::SendBytes(gUdpSocket, bytes, n);
  // The time is noted even when the send fails.
  gLastUdpSendMs = gGameClock.gameTimeMs;
  return r;
}

// ---- close ----

void CloseNetSocket(NetClient& record) {
  plat::CloseSocket(record.socket);
  record.socket = plat::kNoSocket;
  // Losing a connection in the middle of its UDP test also ends the join sequence.
  if (record.udpTestStep && gJoinerState >= 1) {
    record.udpTestStep = 0;
    gJoinerState = JS_NONE;
  }
}

void CloseNetClient(NetClient& record, bool dropStore) {
  CloseNetSocket(record);
  // Tells the parse loop further up the stack that its record is gone; it then returns without
  // touching the buffer.
  if (&record == gParsing) {
    NetLine("Avoiding buffer crash (OK)");
    gParseStopped = true;
  }
  if (dropStore) FreeStore(record);
  // The fatal mark is left as it is, so a record closed as fatal keeps it.
  record.active = 0;
  record.lastError = 0;
}

void CloseAllClients() {
  // Walks the whole table, so joiners at the top are closed too. It changes both counts without
  // locking; NetShutdown holds gNetLock around it.
  for (NetClient& c : gClients) {
    if (c.socket != plat::kNoSocket || c.store) CloseNetClient(c, true);
    c = NetClient{};
  }
  gClientCount = 0;
  gJoinerCount = 0;
}

void ResetMasterLinkRecord() {
  // Store and socket are released before the record is overwritten, as the assignment would lose
  // the handle and free a long store recursively.
  FreeStore(gMasterLink);
  plat::CloseSocket(gMasterLink.socket);
  gMasterLink = NetClient{};
  gMasterLinkState[0] = gMasterLinkState[1] = 0;
}

// ---- errors ----

const char* NetErrorName(int32_t error) {
  // Winsock error numbers. NetErrorIsFatal treats "UNKNOWN" as not fatal, so naming another code
  // here makes it fatal unless it is added to the exceptions there.
  switch (error) {
    case 10004: return "INTR";
    case 10013: return "ACCES";
    case 10014: return "FAULT";
    case 10022: return "INVAL";
    case 10035: return "WOULDBLOCK";
    case 10036: return "INPROGRESS";
    case 10038: return "NOTSOCK";
    case 10040: return "MSGSIZE";
    case 10045: return "OPNOTSUPP";
    case 10050: return "NETDOWN";
    case 10052: return "NETRESET";
    case 10053: return "CONNABORTED";
    case 10054: return "CONNRESET";
    case 10055: return "NOBUFS";
    case 10057: return "NOTCONN";
    case 10058: return "SHUTDOWN";
    case 10060: return "TIMEDOUT";
    case 10065: return "HOSTUNREACH";
    case 10093: return "NOTINITIALISED";
    default: return "UNKNOWN";
  }
}

bool NetErrorIsFatal(int32_t error) {
  switch (error) {
    // Conditions that may pass, so the connection is kept. Of the rest, named codes such as 10054
    // are fatal and unnamed ones are not.
    case 10004: case 10035: case 10036: case 10055: case 10065: return false;
    default: return std::strcmp(NetErrorName(error), "UNKNOWN") != 0;
  }
}

int32_t NetErrorText(int32_t result, uint32_t* lastError, bool always, const char* prefix) {
  char line[96];
  // A result of 0 never looks at the last error. Callers that sent only part pass 1 to have it
  // examined.
  if (result == 0) {
    std::snprintf(line, sizeof line, "%s NO DATA SENT", prefix);
    NetLine(line);
    return 0;
  }
  const int32_t error = plat::NetLastError();
  const char* name = NetErrorName(error);
  if (always) {
    std::snprintf(line, sizeof line, "%s %s", prefix, name);
    NetLine(line);
    return 0;
  }
  if (NetErrorIsFatal(error)) {
    std::snprintf(line, sizeof line, "FATAL %s %s", prefix, name);
    NetLine(line);
    if (lastError) *lastError = static_cast<uint32_t>(error);
    return 1;
  }
  // A passing error prints once until a different one comes: three WOULDBLOCKs in a row make one
  // line. Without lastError it prints every time.
  if (!lastError || *lastError != static_cast<uint32_t>(error)) {
    std::snprintf(line, sizeof line, "%s %s", prefix, name);
    NetLine(line);
  }
  if (lastError) *lastError = static_cast<uint32_t>(error);
  return 0;
}
