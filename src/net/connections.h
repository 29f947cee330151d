// The multiplayer transport below the game protocol: the host's listening
// TCP socket and its UDP socket, the guest's UDP socket, the connect workers
// that open a guest's stream to a host, the transport records (NetClient)
// with their receive buffers and overflow stores, and the game connections
// (GameConnection) the session protocol works on.
//
// Every TCP stream carries messages framed as [u8 n][n bytes], n 1 to 255.
// A NetClient carries one stream: on the host the connected guests from
// index 0 up and the joiners still being admitted from index 55 down; on a
// guest the stream to the host at index 0. A send that cannot go out (or
// goes out only in part) is kept in the record's overflow store and goes
// before any later message. Everything is main-thread data except what the
// connect workers write under gNetLock.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/sockets.h"
#include "net/network.h"

struct ScreenBase;

inline constexpr int kNetClientCount = 56;
inline constexpr int kTopJoinerIndex = 55;
inline constexpr int kMaxClientsAndJoiners = 55;
inline constexpr int kReceiveBufferBytes = 2048;
inline constexpr int kOverflowStoreLimit = 64;
inline constexpr int kConnectSlotCount = 8;
inline constexpr int kPacketRingBytes = 4096;
inline constexpr int kListenBacklog = 5;
inline constexpr int kHostUdpSendBuffer = 12288;
// A connect worker gives up after this long, so a cancelled slot always ends.
inline constexpr int32_t kConnectTimeoutMs = 10000;
inline constexpr size_t kConnectWorkerStack = 1 << 20;

// One message that could not be sent: the framed bytes ([n][n bytes]) and
// how many of them already went out.
struct OverflowNode {
  std::unique_ptr<OverflowNode> next;
  uint16_t size = 0;
  uint16_t sent = 0;
  uint8_t bytes[256] = {};
};

struct NetClient {
  uint8_t active = 0;           // may be sent to
  uint8_t connectionIndex = 0;  // the GameConnection this stream carries
  uint8_t fatal = 0;            // a fatal send or receive error happened
  plat::SocketHandle socket = plat::kNoSocket;
  plat::NetAddress tcpPeer;
  plat::NetAddress udpPeer;
  char addressText[16] = {};
  std::unique_ptr<OverflowNode> store;  // oldest first
  int32_t storeCount = 0;
  uint32_t lastError = 0;  // a repeated transient error is not shown again
  // Read and written by the admission of joiners.
  uint32_t udpTestWord = 0;
  uint16_t checkKey = 0;
  uint16_t versionCode = 0;
  uint8_t joinerState = 0;
  uint8_t welcomeFlag = 0;
  uint8_t requestStep = 0;
  uint8_t requestNumber = 0;
  uint8_t udpTestStep = 0;
  uint8_t positionsOverTcp = 0;
  uint8_t passwordAccepted = 0;
  uint32_t masterUserId = 0;
  char userName[24] = {};
  uint32_t stateTime = 0;
  // The password challenge sent to this joiner (0 once answered), and the
  // connection id its session settings (packet 19) gave it.
  uint32_t challengeWord = 0;
  uint8_t givenId = 0;
  // The receive buffer: bytes received and not yet parsed.
  int32_t received = 0;
  uint8_t receiveBuffer[kReceiveBufferBytes] = {};
};

// One participant of the multiplayer session (index 0 is the host). Its
// user name is gConnectionNames[index].
struct GameConnection {
  uint8_t id = 0;  // unique during the session; 0 = host
  uint8_t state = 0;
  uint8_t leaving = 0;
  uint8_t numberToForward = 0;
  uint8_t outsideLeaveReason = 0;
  uint8_t vote = 0;
  uint8_t rate = 0;
  uint8_t awaitingSync = 0;
  uint8_t remove = 0;
  uint8_t hasVoted = 0;
  uint8_t inRaceMark = 0;
  uint8_t trackLoadedMark = 0;
  uint8_t admin = 0;
  uint32_t nextStep = 0;
  uint32_t ringRead = 0;
  uint32_t ringWrite = 0;
  uint32_t lead = 0;
  char name[32] = {};
  char reportedSkins[2][20] = {};
  int16_t lagHere = 0;
  int16_t lagThere = 0;
  uint32_t firstStamp = 0;
  uint32_t masterId = 0;
  uint32_t masterKeepAlive = 0;
  uint8_t ring[kPacketRingBytes] = {};
  // The session packets (race/sessionpackets.cpp), read by the connection
  // list: the controller letter of the connection's driver ("W", "M",
  // "Kn", "Ks"; empty before its first driver record).
  char controlLetter[3] = {};
  // The state checks (race/statecheck.cpp): the first matching reply came;
  // the race-progress resyncs sent while joining (0..5).
  uint8_t inSync = 0;
  uint8_t resyncCount = 0;
  // The host's program check of the guest (race/integritycheck.cpp): 0 not
  // asked, 1 asked and waiting, 2 answered; the nonce asked with and the
  // answer the host's own copy gives.
  uint8_t programCheck = 0;
  uint32_t programCheckNonce = 0;
  uint32_t programCheckAnswer = 0;
};

enum ConnectSlotUse : uint8_t { kSlotFree = 0, kSlotBusy = 1, kSlotCancelled = 2 };
enum ConnectProgress : uint8_t { kConnected = 1, kConnectFinished = 2 };
// Connect errors, each with its text (ShowConnectError).
enum ConnectError : uint8_t {
  kConnectFailed = 1,
  kConnectSelectFailed = 2,
  kConnectHandshakeFailed = 3,
  kConnectResolveFailed = 4,
  kConnectSocketFailed = 5,
};
struct ConnectSlot {
  uint8_t use = kSlotFree;
  uint8_t progress = 0;
  uint8_t error = 0;
};

enum JoinerStateWord : int32_t { JS_NONE = 0 };

// Handshake kinds (the guest's first message).
enum HandshakeKind : uint32_t {
  kHandshakeJoin = 0,
  kHandshakeNameRequest = 1,
  kHandshakePing = 2,
  kHandshakeJoinWithPassword = 3,
  kHandshakeLocalGuest = 5,
};

extern NetClient gClients[kNetClientCount];
extern GameConnection gConnections[kMaxConnections];
extern int32_t gClientCount;
extern int32_t gJoinerCount;
extern int32_t gJoinerState;
extern int32_t gOwnConnection;
extern int32_t gNetInitialised;
extern int32_t gNetLog;  // network debug messages
extern ConnectSlot gConnectSlots[kConnectSlotCount];
// Guards the client table, gClientCount and the connect slots while connect
// workers may run.
extern std::mutex gNetLock;
extern plat::SocketHandle gListenSocket;
extern plat::SocketHandle gUdpSocket;  // the host's, or the guest's connected one
extern uint32_t gLastUdpSendMs;
extern int32_t gUdpConfirmed;
// The link to the master server and its two state words.
extern NetClient gMasterLink;
extern int32_t gMasterLinkState[2];
extern uint32_t gMasterRequestNumber;
// What the master server gave at the user's log-in (read by the handshake).
extern uint32_t gMasterUserId;
extern uint16_t gMasterSession[2];
extern char gMasterUserName[24];

// Start and end of the network. NetInit: 1 when initialised (or already).
int32_t NetInit(bool asHost, ScreenBase* screen);
void NetShutdown();
int32_t HostListen(ScreenBase* screen);
int32_t UDPConnect(const char* addressText, const char* portText);

// Connect slots and workers.
int32_t FindFreeConnectSlot();
int32_t StartConnectThread(int32_t slot, const char* addressText, const char* portText, int32_t connectionIndex,
                           bool sendHandshake, uint32_t handshakeKind, uint16_t handshakeArgument);
void CancelConnectSlot(int32_t slot);
// The slot as the main thread sees it (read under gNetLock).
ConnectSlot ReadConnectSlot(int32_t slot);
void ShowConnectError(ScreenBase* screen, int32_t slot);

// The guest's first message on client 0: 1 when it went out. `value` is the
// password answer of kind 3.
int32_t SendHandshake(uint32_t kind, uint32_t value);
// The bytes SendHandshake sends (12, 20 or 52); kind 5 carries the seed and
// the proof of the password (both 0 without one).
int32_t BuildHandshake(uint32_t kind, uint32_t value, uint16_t seed, const char* password, uint8_t out[52]);

int32_t FindClientById(int32_t connectionIndex);
void RemoveClient(int32_t index);
int32_t SettledConnectionCount();
// gClientCount read under gNetLock.
int32_t LockedClientCount();

// The handler of the messages of one stream: (argument, n, the n bytes).
using MessageHandler = void (*)(int32_t argument, int32_t n, const uint8_t* bytes);
// Adds newBytes received bytes to the record's count and hands every whole
// message to the handler. 1 when a message of length 0 came (the caller
// closes the record), else 0.
int32_t ParseReceivedMessages(NetClient& record, int32_t argument, int32_t newBytes, MessageHandler handler);
// One frame's receive of a stream: one poll, a receive into the free end of
// the buffer, the parse. A receive of 0 bytes, a receive error, a close
// event or a message of length 0 closes the record: a client with fatal
// set, its store kept; a joiner's socket only. 0 when the record was closed.
int32_t ReceiveOnClient(int32_t index, int32_t argument, MessageHandler handler);
// The same for any record (the master link too): asClient chooses how it is
// closed.
int32_t ReceiveOnRecord(NetClient& record, bool asClient, int32_t argument, MessageHandler handler);
// Receives on every connected client, with its connection index as the
// argument; a client whose index lies outside the connection table gets
// "Player number out of bounds" and its messages are dropped.
void PollClients(MessageHandler handler);
// The host's listening socket: accepts every waiting joiner.
void HostAcceptJoiners();
// Closes the joiner at `index` and closes the gap at the top of the table.
void RemoveJoiner(int32_t index);

// Sends. `message` is framed ([n][n bytes]).
int32_t SendToJoiner(int32_t index, const uint8_t* message, bool noStore);
int32_t SendFramedTcp(NetClient& record, const uint8_t* bytes, int32_t n);
int32_t SendRawToJoiner(int32_t index, const uint8_t* bytes, int32_t n);
int32_t SendHandshakeBytes(const uint8_t* bytes, int32_t n);
int32_t SendUdpToClient(NetClient& record, int32_t tag, const uint8_t* bytes, int32_t n);
int32_t SendUdpToHost(const uint8_t* bytes, int32_t n);

void CloseNetSocket(NetClient& record);
void CloseNetClient(NetClient& record, bool dropStore);
void CloseAllClients();
void ResetMasterLinkRecord();

// Names the error of a failed send (result 0: nothing sent) and shows it
// with the prefix; 1 for a fatal error.
int32_t NetErrorText(int32_t result, uint32_t* lastError, bool always, const char* prefix);
// The name of an error number ("WOULDBLOCK", "UNKNOWN", ...) and whether it
// is fatal.
const char* NetErrorName(int32_t error);
bool NetErrorIsFatal(int32_t error);
